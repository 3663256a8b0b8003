#pragma once
// The height of one line of interactive widgets (a button or a text field) in the current
// style and font.
namespace drav::ui {

float interactive_row_height();

}  // namespace drav::ui
