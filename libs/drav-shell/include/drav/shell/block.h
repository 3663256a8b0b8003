#pragma once
// One command run in a pane: its command, folder, capped raw output and outcome.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drav/shell/ansi.h"

namespace drav::shell {

enum class BlockState : std::uint8_t { Running, Succeeded, Failed };

inline constexpr std::size_t kBlockOutputCap = 1'000'000;

struct CommandBlock {
  std::uint64_t id = 0;
  std::string command;
  std::string cwd;
  std::string output;  // raw, escape sequences included; at most the cap + 3 bytes
  bool truncated = false;
  std::optional<StyledLines> lines;  // only while it matches a finished output
  // The lines of the output so far, extended as it grows (block_update_lines), so that
  // finishing a large output styles only its last line instead of all of it at once.
  AnsiLineCache running_lines;
  std::optional<std::int32_t> exit_code;
  BlockState state = BlockState::Running;
  std::optional<std::chrono::steady_clock::time_point> started;
  std::optional<std::uint64_t> duration_ms;
};

// A running block started now.
CommandBlock block_new(std::uint64_t id, std::string command, std::string cwd,
                       std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

// Returns whether the output changed.
bool block_append_output(CommandBlock& block, std::string_view text);
void block_finish(CommandBlock& block, std::int32_t code,
                  std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

// Brings running_lines up to the output, styling at most about kLinesPerFrameBytes of it, so a
// burst of output is styled over a few frames; the owner calls it once per frame while the
// block runs. The finish styles whatever is left.
inline constexpr std::size_t kLinesPerFrameBytes = 64 * 1024;
void block_update_lines(CommandBlock& block);

std::string format_duration_ms(std::uint64_t ms);

}  // namespace drav::shell
