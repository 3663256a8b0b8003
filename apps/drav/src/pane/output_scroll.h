#pragma once
// Where the pane's output area is scrolled: it follows the newest output while it sits at the
// bottom, and stays where the user put it after a scroll up until they return to the bottom.
// Plain numbers only, so the rules run without a window.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

namespace drav::pane {

struct OutputScroll {
  bool follow = true;
  // What the last frame saw: the scroll offset, the largest offset its content allows, the
  // visible height, and the content's height.
  float y = 0;
  float max = 0;
  float page = 0;
  float content = 0;
  // The newest block the last frame drew; a different one means a command was just submitted.
  std::size_t block_count = 0;
  std::uint64_t last_block_id = 0;
  // A span of the block list to bring into view in the next frame (from the list's top), as
  // a newly opened filter bar asks.
  std::optional<std::pair<float, float>> reveal;
};

enum class ScrollKey : std::uint8_t { None, PageUp, PageDown, Top, Bottom };

struct ScrollAsk {
  float wheel = 0;  // notches this frame, positive = up (toward older output)
  ScrollKey key = ScrollKey::None;
  bool new_block = false;
  std::optional<std::pair<float, float>> reveal = std::nullopt;  // top and bottom in the area's content
};

inline constexpr float kWheelLines = 3.0f;

// The offset to use this frame, decided before the area is drawn; none keeps it where it is.
std::optional<float> plan_output_scroll(OutputScroll& s, const ScrollAsk& ask, float line_height);

struct ScrollSeen {
  float y = 0;         // the offset the area was drawn at
  float visible = 0;   // its height
  float content = 0;   // its content's height
  bool user_moved = false;  // the scroll bar was dragged or a selection drag scrolled it
};

// Notes what the frame drew; true when the area must be drawn again to reach the bottom it
// follows (its content grew this frame).
bool note_output_scroll(OutputScroll& s, const ScrollSeen& seen);

}  // namespace drav::pane
