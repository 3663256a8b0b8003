#pragma once
// Read before write: the key a file tool's path names, what the file holds now, and the check
// that a change still meets the file as the conversation last saw it.
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "agent/relay_client/tools/turn_executor.h"

namespace drav::relay {

// The file a tool's `path` names, or none for an empty path.
std::optional<TargetKey> tool_target_key(const ToolArgs& args, const ToolCallContext& ctx);

// What the file holds now (links followed); none when a remote host cannot be reached.
std::optional<Observation> observe_file_now(std::string_view path, const ToolCallContext& ctx);

namespace stale {
struct NoBase {};
struct Error {
  std::string text;
};
}  // namespace stale
// The version on record, no base, or the refusal text.
using StaleCheck = std::variant<FileVersion, stale::NoBase, stale::Error>;

struct ObservationVerdict {
  std::optional<FileVersion> same;        // the file is as on record
  std::optional<std::string> code;        // set with message on a mismatch
  std::string message;
};
ObservationVerdict compare_observations(const std::optional<Observation>& last, const Observation& now,
                                        std::string_view path, bool journal_open);

StaleCheck check_file_unchanged(SessionJournal* journal, const std::optional<TargetKey>& key, std::string_view path,
                                const ToolCallContext& ctx, bool after_approval);
void observe_file_after_access(SessionJournal* journal, const std::optional<TargetKey>& key, std::string_view path,
                               const ToolCallContext& ctx, std::string_view call_id);

}  // namespace drav::relay
