#pragma once
// The about window's wordmark: one picture per theme compiled in, uploaded as a texture the
// first time that theme paints it and kept for the process.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "drav/ui/painter.h"

namespace drav::app {

// The theme's PNG bytes.
std::string_view wordmark_png(bool light);

// Paints the current theme's wordmark centred on the point, `height` tall and as wide as its
// aspect asks; the rectangle painted, empty at the point when the picture could not be made
// (tried again on the next call).
ui::Rect wordmark_texture(ui::Vec2 centre, float height);

namespace testing {
using WordmarkUploader = std::function<std::optional<std::uint64_t>(int w, int h, std::span<const std::uint8_t> rgba)>;
// Replaces the GL upload (empty: the real one) and forgets both slots.
void set_wordmark_uploader(WordmarkUploader upload);
// Pictures decoded so far.
int wordmark_decodes();
}  // namespace testing

}  // namespace drav::app
