// Image headers and decoding on any bytes: no crash, the decode budget holds, and a decoded
// picture has the size its header claims and as many samples as its type says.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "agent/relay_client/tools/image_attach.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace drav::relay;
  const std::span<const std::uint8_t> bytes(data, size);
  const auto header = image_header_size(bytes);
  auto img = decode_image_bytes(bytes);
  if (!img) return 0;
  if (!header || header->width != img->width || header->height != img->height) std::abort();
  const std::uint64_t samples = std::uint64_t(img->width) * img->height * std::uint64_t(pixel_channels(img->type)) *
                                std::uint64_t(pixel_sample_bytes(img->type));
  if (samples != img->data.size() || samples > kImageDecodeBudget) std::abort();
  if (img->width && img->height && img->width <= 64 && img->height <= 64) {
    auto enc = encode_image_for_model(*img);
    if (!enc) std::abort();
  }
  return 0;
}
