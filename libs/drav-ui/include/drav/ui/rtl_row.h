#pragma once
// Controls laid from a right edge towards the left: each control gives its size first and is
// placed left of the one before, vertically centred on the row's centre line.
#include "drav/ui/painter.h"

namespace drav::ui {

class RightToLeftRow {
 public:
  RightToLeftRow(float right, float centre_y, float spacing) : right_(right), centre_y_(centre_y), spacing_(spacing) {}
  // The rectangle of the next control; moves the toolkit's cursor to its top left corner.
  Rect place(Vec2 size);
  // The left edge of what was placed so far (the right edge while nothing was).
  float left() const { return right_; }
  float centre_y() const { return centre_y_; }

 private:
  float right_;
  float centre_y_;
  float spacing_;
  bool first_ = true;
};

}  // namespace drav::ui
