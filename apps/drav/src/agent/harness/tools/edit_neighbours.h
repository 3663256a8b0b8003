#pragma once
// Least forms of the executor's file services the edit tool leans on (the file ledger check
// and record, the diff counts and tally); the file-tools owner's versions replace these.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "agent/relay_client/turn_executor.h"

namespace drav::relay {

// The ledger key of a tool's `path`, none when it is empty once trimmed.
std::optional<TargetKey> edit_target_key(const ToolArgs& args, const ToolCallContext& ctx);

namespace ledger_check {
struct Go {
  std::optional<FileVersion> version;
};
struct Refused {
  std::string text;
};
}  // namespace ledger_check
using LedgerCheck = std::variant<ledger_check::Go, ledger_check::Refused>;

LedgerCheck check_edit_target_unchanged(SessionJournal* ledger, const std::optional<TargetKey>& key,
                                        std::string_view path, const ToolCallContext& ctx, bool after_approval);
void observe_edit_target(SessionJournal* ledger, const std::optional<TargetKey>& key, std::string_view path,
                         const ToolCallContext& ctx, std::string_view call_id);

struct LineCounts {
  std::uint32_t added = 0;
  std::uint32_t deleted = 0;
};
// The changed block of lines once common leading and trailing lines are set aside.
LineCounts changed_line_counts(std::string_view old_text, std::string_view new_text);

}  // namespace drav::relay
