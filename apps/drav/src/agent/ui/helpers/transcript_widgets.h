#pragma once
// The transcript's small shared widgets: the fading painter, wash and thumb buttons, the
// sliding fold, the new-item test, the chevron, the check mark, the dot spinner and the
// "Select text…" context menu.
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "drav/ui/painter.h"
#include "agent/ui/helpers/function_ref.h"

namespace drav::agent {

// A text kept under a widget id and made again only when its key changes, so a row drawn
// every frame formats its text once.
struct TextMemo {
  std::uint32_t key = 0;
  bool set = false;
  std::string text;
};
std::string_view memo_text(std::uint32_t id, std::uint32_t key, FunctionRef<std::string()> make);
// The toolkit's hash of a run of bytes, seeded.
std::uint32_t hash_bytes(const void* data, std::size_t size, std::uint32_t seed = 0);
inline std::uint32_t hash_text(std::string_view s, std::uint32_t seed = 0) { return hash_bytes(s.data(), s.size(), seed); }

// Everything drawn inside multiplies its opacity by `f` (clamped to [0, 1]; a value that is
// not finite leaves it as it is): the painters below and the toolkit's own widgets.
class OpacityScope {
 public:
  explicit OpacityScope(float f);
  ~OpacityScope();
  OpacityScope(const OpacityScope&) = delete;
  OpacityScope& operator=(const OpacityScope&) = delete;

 private:
  float saved_;
};
float transcript_opacity();
// The current window's painter, faded by the area and the transcript's opacity.
ui::DrawListPainter faded_painter();

struct ButtonResponse {
  bool clicked = false;
  bool hovered = false;
  ui::Rect rect;
};

// The fills and label colour of a wash button with hover strength t.
struct WashLook {
  ui::Rgba fill, outline, label;
};
WashLook wash_button_look(bool selected, bool hovered, float t);
ButtonResponse wash_button(std::uint32_t id, std::string_view label, bool selected);

// The thumb figure on (cx, cy); `up` false mirrors it top to bottom.
void paint_thumb(ui::Painter& p, ui::Rgba colour, float cx, float cy, bool up);
// Paints the whole button with hover strength t.
void paint_thumb_button(ui::Painter& p, ui::Rect r, bool selected, bool hovered, float t, bool up);
ButtonResponse thumb_button(std::uint32_t id, bool selected, std::string_view tooltip, bool up, float size);

// The body under the caller's open flag, sliding over about 0.1 s; nothing while closed.
// Returns whether the body was drawn.
bool fold_body(std::uint32_t id, bool open, FunctionRef<void(float)> body);

// Whether item `index` came after the conversation's fade baseline was fixed.
bool fade_baseline(std::uint64_t key_a, std::uint64_t key_b, std::size_t index);

// ">" turned clockwise by openness × 90°.
void paint_chevron(ui::Painter& p, ui::Rgba colour, ui::Vec2 c, float openness);
// The two-stroke check mark in a 14-point area centred on c.
void paint_check_mark(ui::Painter& p, ui::Rgba colour, ui::Vec2 c);
void paint_dot_spinner(ui::Painter& p, ui::Rgba colour, ui::Vec2 c, float radius, double time);

// Right-click menu of the last item; true in the frame "Select text…" was chosen.
bool text_context_menu(std::uint32_t id);

// A sub-id ("wash", "fold", "chevron") of an id.
std::uint32_t sub_id(std::uint32_t id, std::string_view key);
// The spinner dot i's brightness at t seconds.
float dot_spinner_brightness(int i, double t);

}  // namespace drav::agent
