#pragma once
// The short code of the browser sign-in, drawn large in the accent colour.
#include <string_view>

namespace drav::ui {
class Painter;
}

namespace drav::relay {

inline constexpr float kSignInCodeSize = 28.0f;

// One label in the current window; painted into `painter` when given, else the window.
void draw_sign_in_code(std::string_view text, ui::Painter* painter = nullptr);

}  // namespace drav::relay
