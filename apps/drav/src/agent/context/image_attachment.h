#pragma once
// Pixels and files turned into attachments of the message being written: the clipboard's
// screenshot, scaled to the model's image limits and encoded within the message's budget,
// and picked or dropped files.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "drav/core/result.h"

namespace drav::agent {

inline constexpr std::uint64_t kMaxPastedPixels = 50'000'000;
inline constexpr std::uint32_t kMaxImageSide = 1568;
inline constexpr std::uint32_t kThumbSide = 96;
inline constexpr std::size_t kImagesPerMessage = 10;
inline constexpr std::uint64_t kMessageAttachmentBudget = 10'485'760;

struct RgbaImage {
  std::vector<std::uint8_t> pixels;  // 4 bytes a pixel, rows top to bottom
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const RgbaImage&) const = default;
};

struct ImageAttachment {
  std::string name;
  std::string media_type;  // "image/png" or "image/jpeg" for prepared images
  std::string data;        // standard base64
  RgbaImage thumbnail;     // fits 96 × 96
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::optional<std::string> note;
};

Result<RgbaImage> read_clipboard_image();
// The pixels as the clipboard answered them, for tests and the other readers.
Result<RgbaImage> clipboard_image_from_png(std::span<const std::uint8_t> png);

Result<ImageAttachment> prepare_image_attachment(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                                 std::uint32_t height, std::string name,
                                                 std::uint64_t budget, bool has_alpha = true);

struct LoadedAttachments {
  std::vector<ImageAttachment> attachments;
  std::vector<std::string> errors;
  std::vector<std::string> notes;
};
LoadedAttachments load_attachment_files(const std::vector<std::filesystem::path>& paths, std::size_t allowed,
                                        std::uint64_t budget, bool pdf_allowed);
// One file from disk: an image (prepared as a pasted one) or a PDF as it stands.
Result<ImageAttachment> load_image_attachment(const std::filesystem::path& path, std::string name,
                                              std::uint64_t budget, bool pdf_allowed);
// An image file's bytes, `ext` its lower-case extension with the dot: the header's size is
// checked before any decoding.
Result<ImageAttachment> image_attachment_from_bytes(std::span<const std::uint8_t> raw, std::string_view ext,
                                                    std::string name, std::uint64_t budget);

struct EncodedImage {
  std::string media_type;
  std::string data;  // empty when the pixels are short or encoding failed
};
EncodedImage encode_png_base64(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height);

bool is_attachable_image_path(const std::filesystem::path& path, bool pdf_allowed);
std::vector<std::string> parse_test_attach_value(std::string_view value);

// Scaling with the triangle filter; `pixels` must hold width × height × 4 bytes.
RgbaImage resize_triangle(std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height,
                          std::uint32_t new_width, std::uint32_t new_height);
// The largest size within the box with the aspect ratio kept, each side rounded.
std::pair<std::uint32_t, std::uint32_t> fit_within(std::uint32_t width, std::uint32_t height, std::uint32_t box_w,
                                                   std::uint32_t box_h);
std::string base64_text(std::span<const std::uint8_t> bytes);

}  // namespace drav::agent
