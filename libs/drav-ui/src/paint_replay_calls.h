#pragma once
// What the painter and the measures call into while a paint replay pass runs.
#include <optional>
#include <string_view>

#include "drav/ui/paint_replay.h"

struct ImDrawList;
struct ImFont;

namespace drav::ui::replay {

enum class Kind : std::uint32_t { ToolkitText = 1, PainterText, Rect, Circle, Line };

// One painting call: what it depends on beyond the draw list's state.
struct Call {
  Kind kind{};
  const ImFont* font = nullptr;
  float size = 0, wrap = 0;
  float geom[8] = {};
  std::uint32_t col[2] = {};
  bool fine_clip = false;
  std::string_view text;
};

// The pass running on this thread, null outside one (and inside a call being recorded).
PaintReplay::Impl* current();

// True when the call was appended from the last pass. Otherwise the caller paints it between
// begin_fresh and end_fresh, and it is kept.
bool replayed(PaintReplay::Impl& r, ImDrawList* list, const Call& call);
struct Fresh {
  int vtx = 0, idx = 0, cmds = 0;
  unsigned current_idx = 0, vtx_offset = 0;
};
Fresh begin_fresh(PaintReplay::Impl& r, ImDrawList* list);
// `reserve` is the most vertices the fresh paint can have asked for at once (below 0: what it
// added, for shapes that ask for exactly what they add).
void end_fresh(PaintReplay::Impl& r, ImDrawList* list, const Call& call, const Fresh& f, int reserve);

// text_width's measure kept from the last pass.
std::optional<float> kept_width(PaintReplay::Impl& r, const ImFont* font, float size, std::string_view text);
void keep_width(PaintReplay::Impl& r, const ImFont* font, float size, std::string_view text, float width);

}  // namespace drav::ui::replay
