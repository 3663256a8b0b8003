#pragma once
// The headless browser tools: one browser run per call with a throw-away profile, the page's
// DOM turned into text, or a PNG screenshot with a check for a picture of one colour.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drav/core/result.h"
#include "drav/platform/browser_lookup.h"
#include "drav/platform/command.h"

namespace drav::relay {

inline constexpr std::chrono::seconds kBrowserRunLimit{30};
inline constexpr std::chrono::milliseconds kBrowserPoll{50};
inline constexpr std::size_t kPageTextChars = 24'000;
inline constexpr std::uint32_t kShotMaxWidth = 3840;
inline constexpr std::uint32_t kShotMaxHeight = 8192;

extern const std::string_view kBrowserUnavailable;

Result<std::string> check_browser_url(std::string_view url);
Result<std::filesystem::path> check_screenshot_path(std::string_view path,
                                                    const std::filesystem::path& working_folder,
                                                    bool tools_flag);

std::string browser_tool(std::string_view url, std::chrono::milliseconds limit = kBrowserRunLimit);
std::string browser_screenshot_tool(std::string_view url, const std::filesystem::path& path, std::uint32_t width,
                                    std::uint32_t height);

// Standard output of the run, or the refusal text; the limit is the product's outside tests.
Result<std::string> launch_headless_browser(platform::Command command,
                                                                 std::chrono::milliseconds limit = kBrowserRunLimit);
std::vector<std::string> headless_browser_args(const std::filesystem::path& profile_folder);
std::filesystem::path make_profile_dir();

using platform::resolve_executable_path;
// platform::look_up_browser, looked up once per process.
const std::optional<std::filesystem::path>& find_browser_executable();

// The visible text of a page's HTML.
std::string html_to_text(std::string_view html);
// " ⚠ EVERY PIXEL ..." when every pixel of the image file has one colour, else empty.
std::string one_colour_warning(const std::filesystem::path& image_file);

}  // namespace drav::relay
