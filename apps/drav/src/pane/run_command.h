#pragma once
// From a typed command to a running session in the pane, and keeping the pane's folder in
// step with a finished `cd`.
#include <cstdint>
#include <string>
#include <string_view>

#include "pane/pane.h"
#include "pane/pane_ui.h"

namespace drav::pane {

inline constexpr std::uint16_t kCommandRows = 50;
inline constexpr std::uint16_t kCommandMinCols = 20;
inline constexpr std::uint16_t kInteractiveRows = 40;
inline constexpr std::uint16_t kInteractiveMinCols = 40;
inline constexpr std::uint16_t kMaxCols = 500;
inline constexpr std::uint64_t kMinBlocksKept = 100;
inline constexpr std::uint64_t kMaxBlocksKept = 5000;

struct ConsoleSize {
  std::uint16_t cols = 0;
  std::uint16_t rows = 0;
  friend bool operator==(const ConsoleSize&, const ConsoleSize&) = default;
};

ConsoleSize console_size(float output_width, float char_width, bool interactive);

// The `max_blocks` setting clamped to what a pane keeps.
std::uint64_t blocks_limit(std::uint64_t max_blocks);

struct RunLine {
  std::string line;
  std::size_t skipped_exports = 0;  // pairs whose names the shell cannot take
};

// The line the shell runs: the Node version's PATH first, then the exports, then `line`.
RunLine build_run_line(std::string_view line, const std::vector<std::pair<std::string, std::string>>& exports,
                       const std::optional<std::string>& nvm_version);

bool is_shell_name(std::string_view name);
bool is_node_version_name(std::string_view version);

void run_pane_command(Pane& pane, std::string_view command, std::string_view line, PaneUi& ui);

void follow_cd_command(Pane& pane, std::string_view command);

}  // namespace drav::pane
