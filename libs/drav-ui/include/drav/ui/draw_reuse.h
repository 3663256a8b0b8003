#pragma once
// A stretch of a window that would draw exactly what it drew last frame takes last frame's
// output whole instead: its vertices and indices are appended to the draw list and the window's
// layout cursor, content extent and last item are left as the stretch left them, so the
// toolkit's next frame (scroll range, hover, focus) sees what a real draw leaves.
//
// Only when nothing it could depend on moved: no input event this frame and no key or button
// held, the same mouse position, hovered window, focus, style, fonts, atlas, window rectangle,
// scroll, clip and layout cursor, the same caller state, and last frame drew it for real or
// took it whole. A stretch is kept for reuse only when its real draw stayed inside the draw
// list's current command, asked for no repaint, hovered, activated, focused or routed nothing,
// opened no window and left the caller state as it found it; otherwise the next frame draws
// afresh too.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace drav::ui {

// What a caller draws from beyond the toolkit, folded into one number (64 bits).
class StateHash {
 public:
  StateHash& add(std::string_view bytes);
  StateHash& add_u64(std::uint64_t v);
  StateHash& add_f32(float v);
  std::uint64_t value() const { return h_; }

 private:
  std::uint64_t h_ = 0xcbf29ce484222325ull;
};

class DrawReuse {
 public:
  DrawReuse();
  ~DrawReuse();
  DrawReuse(DrawReuse&&) noexcept;
  DrawReuse& operator=(DrawReuse&&) noexcept;

  // True: last frame's output was taken whole and the caller draws nothing. False: the caller
  // draws the stretch now and then calls end() with its state as the draw left it.
  bool begin(std::uint64_t state);
  void end(std::uint64_t state);

  struct Stats {
    std::size_t reused = 0, drawn = 0, kept = 0;
  };
  Stats stats() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace drav::ui
