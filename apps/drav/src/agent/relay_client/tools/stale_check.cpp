/*
 * Works out which file a tool call names, looks at that file as it is now, and compares it with
 * the latest observation kept for the same key in the session journal. tool_target_key builds the
 * key, check_file_unchanged uses it before a change, and observe_file_after_access stores a fresh
 * observation under it afterwards. Both sides must use the same key, since a record under any
 * other spelling is not found. The journal is the only state shared between calls.
 */
#include "agent/relay_client/tools/stale_check.h"

#include <nlohmann/json.hpp>

#include "agent/relay_client/guards/tool_path.h"
#include "agent/relay_client/tools/fs.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"

namespace drav::relay {
namespace fs = std::filesystem;

namespace {

// An observation recorded since the journal was opened wins over one loaded at opening. The loaded
// one counts only while the journal is healthy and has a writer that is not volatile.
std::optional<Observation> last_observation(SessionJournal& journal, const TargetKey& key) {
  if (auto it = journal.observed().find(key); it != journal.observed().end()) return it->second;
  const bool open = journal.health() == JournalHealth::Healthy && journal.writer() && !journal.writer()->is_volatile;
  if (open)
    if (auto it = journal.observed_at_open().find(key); it != journal.observed_at_open().end()) return it->second;
  return std::nullopt;
}

bool journal_is_open(SessionJournal& journal) {
  return journal.health() == JournalHealth::Healthy && journal.writer() && !journal.writer()->is_volatile;
}

}  // namespace

// A remote path is keyed by the SSH target and its trimmed text, so the same path on two hosts
// gives two keys. A local path is first made absolute against the call's folder.
std::optional<TargetKey> tool_target_key(const ToolArgs& args, const ToolCallContext& ctx) {
  const std::string arg = text_arg(args, "path");
  const std::string_view text = core::ascii_trim(arg);
  if (text.empty()) return std::nullopt;
  if (ctx.remote) return TargetKey{TargetScope(ctx.remote->target), remote_target_path(text)};
  fs::path p(text);
  if (!p.is_absolute()) p = ctx.cwd / p;
  std::string s = core::from_utf8_lossy(p.native());
  if (core::char_count(s) >= 2) {
    if (s.starts_with("./")) s.erase(0, 2);
    // Trailing slashes go so that "/w/a/" and "/w/a" share one key, while a lone "/" stays.
    if (core::char_count(s) >= 2)
      while (s.size() > 1 && s.ends_with('/')) s.pop_back();
  }
  return TargetKey{TargetScope(target_scope::Local{}), local_target_path(s)};
}

// A missing file is itself an observation (Absent), which lets a later check notice that the file
// has appeared. Only an unreachable file gives none.
std::optional<Observation> observe_file_now(std::string_view path, const ToolCallContext& ctx) {
  const FileStat now = stat_file_for_tool(path, ctx);
  if (now.unreachable()) return std::nullopt;
  if (const FileVersion* v = now.version()) return Observation(*v);
  return Observation(observation::Absent{});
}

// The verdict has three shapes: `same` set for unchanged content, `code` set for a refusal, and
// neither when there is no file to protect, as when it is absent now and was never seen or was
// absent before.
ObservationVerdict compare_observations(const std::optional<Observation>& last, const Observation& now,
                                        std::string_view path, bool journal_open) {
  const std::string p = shown_path(path);
  ObservationVerdict v;
  auto stale = [&](std::string m) {
    v.code = "FS_STALE_VERSION";
    v.message = std::move(m);
    return v;
  };
  if (!last) {
    if (!now.present()) return v;
    v.code = "FS_NOT_OBSERVED";
    v.message = journal_open ? p + " exists and has not been read in this conversation"
                             : p + " exists and there is no observation on record for this conversation (the ledger "
                                   "beside it could not be opened, so only what was read in this turn counts)";
    return v;
  }
  if (!last->present()) {
    if (!now.present()) return v;
    return stale(p + " did not exist when it was last observed and does now");
  }
  if (!now.present()) return stale(p + " existed when it was last observed and is gone now");
  if (same_content(*last, now)) {
    v.same = *last->version();
    return v;
  }
  return stale(p + " changed since it was read (was " + std::to_string(last->version()->len) + " bytes, is " +
               std::to_string(now.version()->len) + " bytes)");
}

StaleCheck check_file_unchanged(SessionJournal* journal, const std::optional<TargetKey>& key, std::string_view path,
                                const ToolCallContext& ctx, bool after_approval) {
  if (!key) return stale::NoBase{};
  auto now = observe_file_now(path, ctx);
  if (!now) return stale::NoBase{};
  std::optional<Observation> last;
  bool open = false;
  if (journal) {
    // The journal has to be open before its records are read below.
    journal->ensure_open();
    last = last_observation(*journal, *key);
    open = journal_is_open(*journal);
  }
  ObservationVerdict v = compare_observations(last, *now, path, open);
  if (v.same) return *v.same;
  // Neither a match nor a code means the file does not exist, so the caller has no base version to
  // hold the change to.
  if (!v.code) return stale::NoBase{};
  std::string message = std::move(v.message);
  if (after_approval) message += " \xE2\x80\x94 it changed while the approval card was up";
  const std::string hint = *v.code == "FS_NOT_OBSERVED" ? "read it first, then retry" : "re-read it, then retry";
  return stale::Error{"<error: " + *v.code + " \xE2\x80\x94 " + message + " \xE2\x80\x94 " + hint + ">"};
}

void observe_file_after_access(SessionJournal* journal, const std::optional<TargetKey>& key, std::string_view path,
                               const ToolCallContext& ctx, std::string_view call_id) {
  if (!key || !journal) return;
  auto now = observe_file_now(path, ctx);
  if (!now) return;
  journal->record_fs_observed(std::string(call_id), *key, std::move(*now));
}

}  // namespace drav::relay
