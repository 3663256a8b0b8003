#pragma once
// Images and PDFs for the model: checked from the cheapest test to the dearest (metadata,
// extension, header size, read, decode, encode, budget), shrunk or re-encoded to fit the
// model's limits, sent as standard Base64 with a small RGBA thumbnail for the pane.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "agent/relay_client/wire/records/wire_message.h"
#include "drav/core/result.h"

namespace drav::relay {

inline constexpr std::uint64_t kImageFileLimit = 134'217'728;
inline constexpr std::uint64_t kImagePixelLimit = 50'000'000;
inline constexpr std::uint32_t kModelImageSide = 1'568;
inline constexpr std::uint64_t kImageDecodeBudget = 267'108'864;
inline constexpr int kModelJpegQuality = 85;
inline constexpr std::uint32_t kThumbnailBox = 96;
inline constexpr std::uint64_t kToolImageBudget = 4'194'304;

struct ImageAttachment {
  std::string name;
  std::string media_type;
  std::string data_b64;
  std::vector<std::uint8_t> thumbnail;  // RGBA, 8 bits a channel
  std::optional<std::string> note;
  std::uint64_t size = 0;
  std::uint32_t thumbnail_width = 0;
  std::uint32_t thumbnail_height = 0;
  bool is_pdf = false;
};

enum class PixelType : std::uint8_t { L8, La8, Rgb8, Rgba8, L16, La16, Rgb16, Rgba16, Rgb32F, Rgba32F };

struct PixelImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  PixelType type = PixelType::Rgba8;
  std::vector<std::uint8_t> data;  // rows top to bottom, samples in native byte order
};

struct ImageSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct EncodedImage {
  std::string bytes;
  std::string media_type;
};

int pixel_channels(PixelType t);
int pixel_sample_bytes(PixelType t);
bool pixel_has_alpha(PixelType t);

Result<ImageAttachment> load_image_attachment(const std::filesystem::path& path, std::string name,
                                              std::uint64_t max_b64_bytes, bool pdf_allowed);
Result<ImageAttachment> load_image_for_tool(const std::filesystem::path& path,
                                            std::uint64_t max_b64_bytes);
// Nothing when switched off, without a path, or when the file does not load.
std::optional<WireImage> attach_tool_image(const std::optional<std::string>& path, bool enabled);

// From the header only, the format told by the first bytes.
Result<ImageSize> read_image_dimensions(const std::filesystem::path& path);
// The size a header claims; none for an unknown format or a short header.
std::optional<ImageSize> image_header_size(std::span<const std::uint8_t> head);

Result<PixelImage> decode_image_bytes(std::span<const std::uint8_t> bytes);
Result<EncodedImage> encode_image_for_model(const PixelImage& image);

// The image in another size, triangle filter, same pixel type.
PixelImage resize_pixels(const PixelImage& image, std::uint32_t width, std::uint32_t height);
// 8-bit RGB or RGBA copies.
std::vector<std::uint8_t> to_rgb8(const PixelImage& image);
std::vector<std::uint8_t> to_rgba8(const PixelImage& image);

// Standard alphabet, "=" padding.
std::string base64_standard(std::span<const std::uint8_t> bytes);

}  // namespace drav::relay
