/*
 * Checks that a file is still as the conversation last saw it before an edit goes ahead, and
 * counts the lines an edit changed. A tool's path becomes a key, observations are stored in the
 * ledger under it, and the check compares the file's present state with the stored one. The line
 * counts stand apart and need only the two texts.
 */
#include "agent/harness/tools/edit_neighbours.h"

#include <vector>

#include "agent/harness/tools/fs.h"
#include "drav/core/unicode.h"

namespace drav::relay {

std::optional<TargetKey> edit_target_key(const ToolArgs& args, const ToolCallContext& ctx) {
  const std::string path = text_arg(args, "path");
  std::string_view p = core::trim(path);
  if (p.empty()) return std::nullopt;
  // The scope is part of the key, so the same path on a remote target and on this machine has
  // separate ledger entries.
  if (ctx.remote) return TargetKey{TargetScope(ctx.remote->target), remote_target_path(p)};
  std::filesystem::path full{std::string(p)};
  if (!full.is_absolute()) full = ctx.cwd / full;
  return TargetKey{TargetScope(target_scope::Local{}), local_target_path(full)};
}

// The result depends on whether the file exists now and what was last recorded. Absent now and not
// recorded as present goes on; present but unrecorded gives FS_NOT_OBSERVED; any other mismatch
// gives FS_STALE_VERSION. With no ledger, an existing file counts as unrecorded.
LedgerCheck check_edit_target_unchanged(SessionJournal* ledger, const std::optional<TargetKey>& key,
                                        std::string_view path, const ToolCallContext& ctx, bool after_approval) {
  if (!key) return ledger_check::Go{};
  const FileStat now = stat_file_for_tool(path, ctx);
  if (now.unreachable()) return ledger_check::Go{};
  const Observation* recorded = nullptr;
  if (ledger) {
    if (auto it = ledger->observed().find(*key); it != ledger->observed().end()) recorded = &it->second;
  }
  const FileVersion* v = now.version();
  std::string code, detail;
  const std::string p(path);
  if (!v) {
    if (!recorded || !recorded->present()) return ledger_check::Go{};
    code = "FS_STALE_VERSION";
    detail = p + " existed when it was last observed and is gone now";
  } else if (!recorded) {
    code = "FS_NOT_OBSERVED";
    detail = ledger ? p + " exists and has not been read in this conversation"
                    : p + " exists and there is no observation on record for this conversation (the ledger beside it "
                          "could not be opened, so only what was read in this turn counts)";
  } else if (!recorded->present()) {
    code = "FS_STALE_VERSION";
    detail = p + " did not exist when it was last observed and does now";
  } else if (!same_content(*recorded, Observation(*v))) {
    code = "FS_STALE_VERSION";
    detail = p + " changed since it was read (was " + std::to_string(recorded->version()->len) + " bytes, is " +
             std::to_string(v->len) + " bytes)";
  } else {
    // Only this path hands back a version; the other Go results leave it empty, so callers must
    // test for it.
    return ledger_check::Go{*v};
  }
  if (after_approval) detail += ". \xE2\x80\x94 it changed while the approval card was up";
  const char* advice = code == "FS_NOT_OBSERVED" ? "read it first, then retry" : "re-read it, then retry";
  return ledger_check::Refused{"<error: " + code + " \xE2\x80\x94 " + detail + " \xE2\x80\x94 " + advice + ">"};
}

void observe_edit_target(SessionJournal* ledger, const std::optional<TargetKey>& key, std::string_view path,
                         const ToolCallContext& ctx, std::string_view call_id) {
  if (!key || !ledger) return;
  const FileStat now = stat_file_for_tool(path, ctx);
  if (now.unreachable()) return;
  // Absence is recorded too, so a file that appears later is refused as stale, not as unobserved.
  Observation o = now.version() ? Observation(*now.version()) : Observation(observation::Absent{});
  ledger->record_fs_observed(std::string(call_id), *key, std::move(o));
}

LineCounts changed_line_counts(std::string_view old_text, std::string_view new_text) {
  auto split = [](std::string_view t) {
    std::vector<std::string_view> out;
    // Empty text has no lines, and a final "\n" adds none: "a\n" and "a" both give one.
    if (t.empty()) return out;
    std::size_t at = 0;
    while (at <= t.size()) {
      const std::size_t nl = t.find('\n', at);
      if (nl == std::string_view::npos) {
        if (at < t.size()) out.push_back(t.substr(at));
        break;
      }
      out.push_back(t.substr(at, nl - at));
      at = nl + 1;
    }
    return out;
  };
  const auto a = split(old_text), b = split(new_text);
  std::size_t head = 0;
  while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
  // The tail stops where the head ended, so no line is counted twice and the subtractions below
  // cannot wrap. For "a\na" against "a", head is 1 and tail 0: one deleted, none added.
  std::size_t tail = 0;
  while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) ++tail;
  // Old "a\nb\nc" and new "a\nx\ny\nc" share one line at each end, giving 4 - 2 = 2 added and 3 -
  // 2 = 1 deleted. Equal lines between two changes count on both sides.
  return LineCounts{static_cast<std::uint32_t>(b.size() - head - tail),
                    static_cast<std::uint32_t>(a.size() - head - tail)};
}

}  // namespace drav::relay
