// Image headers and decoding on any bytes: no crash, the decode budget holds, and a decoded
// picture has the size its header claims and as many samples as its type says. The preview's
// screenshot loader, given the same bytes as a file, refuses a header above its pixel limit and
// otherwise gives a picture of the header's size or a refusal.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <variant>

#include "agent/relay_client/tools/image_attach.h"
#include "drav/core/image_decode.h"
#include "tools/preview_shot.h"

namespace {

void check_screenshot_loader(std::span<const std::uint8_t> bytes) {
  namespace fs = std::filesystem;
  static const fs::path file = fs::temp_directory_path() / ("fuzz_image_header_" + std::to_string(::getpid()) + ".png");
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  const auto answer = drav::tools::load_screenshot_file(file);
  std::error_code ec;
  fs::remove(file, ec);
  int w = 0, h = 0;
  const bool declared = drav::core::declared_image_size(bytes.first(std::min<std::size_t>(bytes.size(), 64)), w, h) &&
                        w > 0 && h > 0;
  if (declared && std::uint64_t(w) * std::uint64_t(h) > drav::tools::kMaxScreenshotPixels) {
    if (!std::holds_alternative<std::string>(answer) || std::get<std::string>(answer) != "the picture is too large")
      std::abort();
    return;
  }
  if (const auto* img = std::get_if<drav::tools::ScreenshotImage>(&answer)) {
    if (!declared || img->width != std::uint32_t(w) || img->height != std::uint32_t(h)) std::abort();
    if (img->rgba.size() != std::uint64_t(img->width) * img->height * 4) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace drav::relay;
  const std::span<const std::uint8_t> bytes(data, size);
  const auto header = image_header_size(bytes);
  check_screenshot_loader(bytes);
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
