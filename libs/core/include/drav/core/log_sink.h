#pragma once
// The support log ("support.log" in the data root, rotated at 256 KiB with one
// predecessor) and the optional debug log named by DRAV_DEBUG_LOG. Both hold one JSON
// object per line. Lines are written with a single unbuffered write(2) on a file opened
// O_APPEND, so lines from several threads and processes stay whole.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "drav/core/log.h"

namespace drav::core {

inline constexpr std::uint64_t kSupportLogRotateBytes = 262'144;
inline constexpr std::uint64_t kSlowFrameMs = 250;

// None when DRAV_SUPPORT_LOG says "0", "false" or "off" (trimmed, any case).
std::optional<std::filesystem::path> support_log_path(const std::filesystem::path& data_root);
// The support log's predecessor: the same path with the extension "log.1".
std::filesystem::path support_log_predecessor(const std::filesystem::path& log_path);
// DRAV_DEBUG_LOG_LEVEL as 1 (error) .. 5 (trace); anything else is 3 (info).
std::uint8_t debug_log_level();
// DRAV_DEBUG_LOG as it is set, unless blank.
std::optional<std::string> debug_log_path();

// Creates the parent folders and opens the file for appending; -1 on failure.
int open_log_file_append(const std::filesystem::path& path);

// The one-time set-up: opens both logs and installs the leveled logger. Later calls
// do nothing. Returns whether the logger could be installed.
bool open_debug_log(const std::filesystem::path& data_root);

// Appends one line (without its line feed) to both logs. Never fails.
void write_log_line(std::string line);

// The leveled logger's handler: clipboard capture, quiet-target filter, then a "log"
// line in the debug log with the message masked.
void log_record(log::Level level, std::string_view target, std::string_view message);
bool is_quiet_log_target(std::string_view target);

// The frame loop names the phase it is in; a slow frame line reports the last one.
void set_frame_phase(std::string_view phase);
std::string_view frame_phase();
void log_slow_frame(std::uint64_t tabs, std::uint64_t panes,
                    std::chrono::steady_clock::time_point began,
                    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

// Appends `s` as a JSON string (quotes included); invalid UTF-8 becomes U+FFFD.
void append_json_string(std::string& out, std::string_view s);

// Tests only: close both logs and allow a fresh set-up.
void reset_log_sink_for_tests();

}  // namespace drav::core
