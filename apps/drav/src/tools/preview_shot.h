#pragma once
// The Preview tab's screenshot loader: the file the agent's browser tool wrote, read and decoded
// off the interface thread. Apart from the tab so that its fuzz target builds without the window.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

namespace drav::tools {

struct ScreenshotImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};
using ScreenshotAnswer = std::variant<ScreenshotImage, std::string>;

inline constexpr std::uint64_t kMaxScreenshotPixels = 64ull * 1000 * 1000;
// Reads the PNG header first and refuses a picture above 64 megapixels before any allocation.
ScreenshotAnswer load_screenshot_file(const std::filesystem::path& path);
// Exactly width × height × 4 bytes, and the product does not overflow.
bool screenshot_bytes_fit(std::uint64_t width, std::uint64_t height, std::size_t bytes);

}  // namespace drav::tools
