#pragma once
// The toolkit's animation time: how long a window takes to fade in when it appears.

namespace drav::ui {

inline constexpr float kAnimationSeconds = 1.0f / 12.0f;
float animation_seconds();
// For screenshot tools and harnesses that read a window's colours in its first frames; 0 skips
// every fade to its end. The app never changes it.
void set_animation_seconds(float seconds);

}  // namespace drav::ui
