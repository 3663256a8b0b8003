#pragma once
// Configuration overrides carried by every hardened git child: hooks off unless kept, and
// neutral values for the repository's own keys that name programs.
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "drav/platform/command.h"

namespace drav::platform {

using EnvPairs = std::vector<std::pair<std::string, std::string>>;

inline constexpr std::array<std::pair<std::string_view, std::string_view>, 5> SAFE_GIT_CONFIG{{
    {"core.fsmonitor", "false"},
    {"core.pager", "cat"},
    {"core.alternateRefsCommand", ""},
    {"protocol.ext.allow", "never"},
    {"log.showSignature", "false"},
}};

inline constexpr std::array<std::pair<std::string_view, std::string_view>, 4> SAFE_GIT_ENV{{
    {"GIT_OPTIONAL_LOCKS", "0"},
    {"GIT_TERMINAL_PROMPT", "0"},
    {"GIT_PAGER", "cat"},
    {"GIT_PROXY_COMMAND", ""},
}};

// The neutral value for a found configuration key, nothing when no rule covers it.
std::optional<std::string> neutral_git_value(std::string_view key);

// remote.<name>.uploadpack or .receivepack: a program git runs for fetches and pushes.
bool is_remote_program_key(std::string_view key);

// GIT_CONFIG_COUNT, the numbered key/value pairs, then SAFE_GIT_ENV, in that order. A found
// remote program key adds "protocol.file.allow" = "never" after the neutral values.
EnvPairs apply_safe_git_settings(std::vector<std::string> found_keys, bool hooks_allowed);

// "git" in `folder` with the fixed overrides and hooks off, stdin and stderr to the null
// device; no repository scan (the scans themselves run through it).
Command plain_git_command(const std::filesystem::path& folder);

}  // namespace drav::platform
