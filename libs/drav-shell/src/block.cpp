#include "drav/shell/block.h"

#include <fmt/format.h>

namespace drav::shell {

CommandBlock block_new(std::uint64_t id, std::string command, std::string cwd,
                       std::chrono::steady_clock::time_point now) {
  CommandBlock block;
  block.id = id;
  block.command = std::move(command);
  block.cwd = std::move(cwd);
  block.started = now;
  return block;
}

bool block_append_output(CommandBlock& block, std::string_view text) {
  if (block.truncated) return false;
  if (block.output.size() >= kBlockOutputCap) {
    block.truncated = true;
    return false;
  }
  if (text.empty()) return false;
  const std::size_t room = kBlockOutputCap - block.output.size();
  // Whole characters that start before the cap; the first one is always taken.
  std::size_t take = text.size();
  if (take > room) {
    take = room;
    while (take < text.size() && (static_cast<unsigned char>(text[take]) & 0xC0) == 0x80) ++take;
    if (take == 0) take = 1;
  }
  block.output.append(text.data(), take);
  if (take < text.size()) block.truncated = true;
  block.lines.reset();
  return true;
}

void block_finish(CommandBlock& block, std::int32_t code, std::chrono::steady_clock::time_point now) {
  block.exit_code = code;
  block.state = code == 0 ? BlockState::Succeeded : BlockState::Failed;
  if (block.started) {
    auto elapsed = now - *block.started;
    block.started.reset();
    if (elapsed < std::chrono::steady_clock::duration::zero()) elapsed = {};
    block.duration_ms = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
  }
  // Appends grew the text by doubling; a finished block keeps only what it holds.
  block.output.shrink_to_fit();
  // The same lines as ansi_to_lines of the whole output; only what running_lines has not
  // seen yet is scanned.
  block.lines = block.running_lines.take(block.output);
}

void block_update_lines(CommandBlock& block) {
  if (block.lines) return;
  block.running_lines.update(block.output, kLinesPerFrameBytes);
}

std::string format_duration_ms(std::uint64_t ms) {
  if (ms < 10'000) return fmt::format("{}.{:03}s", ms / 1000, ms % 1000);
  if (ms < 60'000) {
    // One decimal, rounded as a float formatter would (59,999 ms shows as 60.0s).
    return fmt::format("{:.1f}s", static_cast<double>(ms) / 1000.0);
  }
  return fmt::format("{}m{}s", ms / 60'000, (ms / 1000) % 60);
}

}  // namespace drav::shell
