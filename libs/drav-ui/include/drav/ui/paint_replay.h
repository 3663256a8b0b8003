#pragma once
// Painting that repeats itself frame after frame answers from the last frame: inside a
// PaintReplayScope, each text run the toolkit lays out, each text and rectangle the draw-list
// painter paints and each text_width measure is matched, in order, against the same call of the
// scope's last pass; an exact match (the same text bytes, font, size, colour, position, wrap,
// clip, draw-list state and atlas) appends the vertices and indices it produced then instead of
// building them again, so the draw list ends up byte for byte as a fresh draw leaves it. Any
// difference draws afresh and is kept for the next pass. Storage is reused from pass to pass.
#include <cstddef>
#include <cstdint>
#include <memory>

struct ImGuiContext;

namespace drav::ui {

class PaintReplay {
 public:
  PaintReplay();
  ~PaintReplay();
  PaintReplay(PaintReplay&&) noexcept;
  PaintReplay& operator=(PaintReplay&&) noexcept;

  struct Stats {
    std::size_t replayed = 0, drawn = 0, widths_reused = 0, widths_measured = 0;
  };
  // What the last (or the running) pass did.
  Stats stats() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
  friend class PaintReplayScope;
};

// Starts a pass of `replay` for the current thread while it lives; scopes nest.
class PaintReplayScope {
 public:
  explicit PaintReplayScope(PaintReplay& replay);
  ~PaintReplayScope();
  PaintReplayScope(const PaintReplayScope&) = delete;
  PaintReplayScope& operator=(const PaintReplayScope&) = delete;

 private:
  PaintReplay::Impl* previous_;
};

}  // namespace drav::ui
