#pragma once
// Which browser program Drav drives, for the agent's browser tools and the live preview alike:
// DRAV_BROWSER when set, else the first Chromium-family program on PATH.
#include <filesystem>
#include <optional>
#include <string_view>

namespace drav::platform {

// The Chromium-family programs looked for on PATH, in order.
inline constexpr std::string_view kBrowserCommandNames[] = {"chromium",       "chromium-browser",     "google-chrome",
                                                            "google-chrome-stable", "microsoft-edge",
                                                            "microsoft-edge-stable"};

// A program named by an absolute path, or a name looked up in each PATH folder in turn; a
// leading "~/" is the home folder (HOME, else USERPROFILE). Links are followed to an executable
// regular file.
std::optional<std::filesystem::path> resolve_executable_path(std::string_view name);

// DRAV_BROWSER when it is set: its value trimmed and resolved, and nothing when that finds
// nothing (the names are then not tried, so a mistyped choice is not replaced by another
// browser). Unset: the first of kBrowserCommandNames on PATH. Reads the environment each call.
std::optional<std::filesystem::path> look_up_browser();

}  // namespace drav::platform
