#pragma once
// The window's zoom: sizes stay in points and one point covers zoom × content scale pixels.
namespace drav::ui {

float zoom_factor();  // 1.0 until set
void set_zoom_factor(float zoom);

}  // namespace drav::ui
