#pragma once
// The entries of a conversation export: the saved file, transcript, usage table, metadata,
// protocol messages from the journal, kept-aside tool outputs, a debug-log tail and a guide.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/services/export_redaction.h"
#include "app/services/export_transcript.h"
#include "drav/core/result.h"

namespace drav::agent {
struct SavedConversation;
}
namespace drav::relay {
struct JournalLine;
struct WireMessage;
}  // namespace drav::relay

namespace drav::app {

struct ExportBundle {
  ExportEntries entries;  // by name, in byte order
  std::uint64_t item_count = 0;
};

inline constexpr std::uint64_t kEvictedBudget = 52'428'800;
inline constexpr std::size_t kDebugTailLines = 2'000;

Result<ExportBundle> build_export_bundle(std::string_view saved_bytes,
                                         std::string_view conversation_id, bool mask_secrets,
                                         bool replace_paths, std::uint64_t exported_at);

std::string write_usage_csv(const agent::SavedConversation& c);
// The compact JSON line of one message (keys sorted, empty parts left out).
std::string wire_message_line(const relay::WireMessage& m, const std::string* call_name = nullptr,
                              const std::string* call_arguments = nullptr);
TurnToolCalls tool_calls_by_turn(const std::vector<relay::JournalLine>& records);

// The last `lines` lines of the file (read from its end, at most 16 MiB of it), joined by "\n";
// none when it cannot be read or that window is not UTF-8.
std::optional<std::string> debug_log_tail(const std::string& path, std::size_t lines = kDebugTailLines);

// The plan name of the account's last answer; empty until the account fetch fills it.
std::optional<std::string> cached_plan_name();
void set_cached_plan_name(std::optional<std::string> plan);

}  // namespace drav::app
