// The composer's image loader on any bytes, the first byte choosing the extension: no crash,
// and an attachment it makes fits the model's image limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "agent/context/image_attachment.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace drav::agent;
  if (size == 0) return 0;
  static constexpr std::string_view kExts[] = {".png", ".jpg", ".jpeg", ".gif", ".webp"};
  const std::string_view ext = kExts[data[0] % std::size(kExts)];
  auto a = image_attachment_from_bytes(std::span<const std::uint8_t>(data + 1, size - 1), ext, "fuzz", kMessageAttachmentBudget);
  if (!a) return 0;
  if (!a->width || !a->height || a->width > kMaxImageSide || a->height > kMaxImageSide) std::abort();
  if (a->data.empty() || a->data.size() > kMessageAttachmentBudget) std::abort();
  if (a->thumbnail.pixels.size() != std::size_t(a->thumbnail.width) * a->thumbnail.height * 4) std::abort();
  return 0;
}
