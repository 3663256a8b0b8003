#pragma once
// The pane's text selection across command blocks: anchor and head, drags, edge scrolling
// and the word under a character.
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "block_view/select/text_position.h"

namespace drav::block_view {

struct Viewport {
  float left = 0, top = 0, right = 0, bottom = 0;
};

struct Point {
  float x = 0, y = 0;
};

// A laid-out row's text as the selection needs it: a point to a character and its end.
class RowHitText {
 public:
  virtual ~RowHitText() = default;
  virtual std::uint64_t char_at(float x, float y) const = 0;
  virtual std::uint64_t end_char() const = 0;
};

struct LaidOutRow {
  std::uint64_t block = 0;
  std::optional<std::uint64_t> row;  // none: the command row
  std::shared_ptr<const RowHitText> text;
  float left = 0;    // hit-test origin
  float origin_top = 0;
  float top = 0;     // vertical extent
  float bottom = 0;
};

struct SelectPress {
  TextPosition at;
  bool extend = false;
};
struct SelectClick {
  TextPosition at;
  bool extend = false;
};
struct SelectRange {
  TextPosition start, end;
};
using SelectEvent = std::variant<std::monostate, SelectPress, SelectClick, SelectRange>;

struct PointerEvent {
  SelectEvent event;
  bool press_on_content = false;
};

struct PointerState {
  std::optional<Point> pos;
  float dt = 0;
  bool primary_down = false;
  bool primary_pressed = false;
};

struct OutputSelection {
  std::optional<TextPosition> anchor;
  std::optional<TextPosition> head;
  bool scroll_pending = false;
  float scroll_to = 0;
  Viewport viewport;
  float scroll_offset = 0;
  float max_scroll = 0;
  std::optional<Point> pointer;
  bool dragging = false;
  // Filled while the block list draws: the rows on screen in drawing order and the one event
  // they reported; finish_output_selection consumes both.
  std::vector<LaidOutRow> frame_rows;
  PointerEvent frame_event;
};

// Speed of edge scrolling, points per second (negative: up); 0 inside the band.
float edge_scroll_speed(const Viewport& viewport, float y);

bool update_output_selection(OutputSelection& selection, const PointerEvent& event,
                             const std::vector<LaidOutRow>& rows, const PointerState& pointer,
                             const Viewport& viewport, float scroll_offset, float max_scroll);

// update_output_selection with this frame's rows and event, which are then cleared.
bool finish_output_selection(OutputSelection& selection, const PointerState& pointer,
                             const Viewport& viewport, float scroll_offset, float max_scroll);

std::optional<std::pair<TextPosition, TextPosition>> selection_range(const OutputSelection& selection);

std::optional<TextPosition> row_cursor_at(const std::vector<LaidOutRow>& rows, const Viewport& viewport,
                                          float x, float y);

// 0 white space, 1 word characters (letters, digits, path and address punctuation), 2 other.
int word_char_class(char32_t c);

// Character range of the word (or run of one class) at character i.
std::pair<std::uint64_t, std::uint64_t> word_range_at(std::string_view text, std::uint64_t i);

}  // namespace drav::block_view
