#pragma once
// Which pixels of the window a frame changes: the draw lists are folded, triangle by
// triangle in drawing order, into a hash per tile of the framebuffer, and a tile whose hash
// differs from the frame on screen is damaged. Rendering and presenting only the damaged
// rectangle then puts on screen what a full redraw would.
#include <cstdint>
#include <vector>

struct ImDrawData;

namespace drav::ui {

// Framebuffer pixels, top-left origin.
struct PixelRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const PixelRect&) const = default;
};

class FrameDamage {
 public:
  enum class Change {
    none,     // the frame draws what is on screen
    partial,  // only `rect` differs
    full,     // redraw everything
  };
  struct Verdict {
    Change change = Change::full;
    PixelRect rect;
  };

  // Compares `d` with the frame last recorded and records `d` as the one on screen. `fill` is
  // the clear colour, `textures` a count that moves whenever any texture's pixels change.
  Verdict next(const ImDrawData& d, int fb_width, int fb_height, std::uint32_t fill, std::uint64_t textures);
  // The window's pixels were lost or are not known: the next frame is full.
  void forget() { valid_ = false; }

  static constexpr int kTile = 16;

 private:
  struct Key {
    int fb_width = 0, fb_height = 0;
    std::uint32_t fill = 0;
    std::uint64_t textures = 0;
    float pos_x = 0, pos_y = 0, scale_x = 0, scale_y = 0;
    bool operator==(const Key&) const = default;
  };
  Key key_;
  std::vector<std::uint64_t> last_, next_;
  int tiles_x_ = 0, tiles_y_ = 0;
  bool valid_ = false;
};

// Narrows every command's clip rect of `d` to `rect`, so rendering `d` writes only inside it
// and there exactly what the full frame writes. False when the rect's edges cannot be given
// exactly in the draw data's units (the frame is then rendered whole).
bool clip_draw_data(ImDrawData& d, const PixelRect& rect);

}  // namespace drav::ui
