#include "agent/session/composer_attachment.h"

#include <algorithm>

#include "agent/agent_session.h"
#include "agent/context/image_attachment.h"

namespace drav::agent {

ComposerAttachment composer_attachment(ImageAttachment a) {
  ComposerAttachment c{std::move(a.name), std::move(a.media_type), {}, std::move(a.data), {}};
  if (a.thumbnail.width) c.thumb_b64 = encode_png_base64(a.thumbnail.pixels, a.thumbnail.width, a.thumbnail.height).data;
  // The composer shows an image by its preview and anything else as a file with its size.
  c.file = !c.media_type.starts_with("image/");
  if (c.file) {
    const std::string& d = c.data_b64;
    const std::size_t pad = d.ends_with("==") ? 2 : d.ends_with("=") ? 1 : 0;
    c.size = d.size() / 4 * 3 - pad;
  } else if (a.width > 0 && a.height > 0 && a.width <= a.thumbnail.width && a.height <= a.thumbnail.height &&
             a.thumbnail.pixels.size() == std::size_t(a.thumbnail.width) * a.thumbnail.height * 4) {
    // The preview of a picture smaller than the preview is an enlargement; the chip shows it
    // at its own size, so take it back down.
    c.width = a.width;
    c.height = a.height;
    c.rgba.resize(std::size_t(a.width) * a.height * 4);
    for (std::uint32_t y = 0; y < a.height; ++y)
      for (std::uint32_t x = 0; x < a.width; ++x) {
        const std::size_t from = (std::size_t(y * a.thumbnail.height / a.height) * a.thumbnail.width +
                                  x * a.thumbnail.width / a.width) * 4;
        std::copy_n(a.thumbnail.pixels.begin() + std::ptrdiff_t(from), 4,
                    c.rgba.begin() + std::ptrdiff_t((std::size_t(y) * a.width + x) * 4));
      }
  } else {
    c.width = a.thumbnail.width;
    c.height = a.thumbnail.height;
    c.rgba = std::move(a.thumbnail.pixels);
  }
  return c;
}

}  // namespace drav::agent
