/*
 * Loads, saves, lists and moves conversation files, and keeps a shared listing of the current
 * account's folder. Callers get the last finished listing at once, while a background thread
 * rescans when it is old or marked stale. Loading may itself rename a damaged file and empty that
 * listing, so scans run before the cache lock is taken. Migration and adoption move a file first,
 * then write its owner into it, and finally drop the cached listing and folder counts. The
 * listing, the paths already handed out and the unreadable files already reported each have their
 * own lock.
 */
#include "agent/saved/conversation_store.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <limits>
#include <mutex>
#include <unordered_set>

#include "agent/saved/checkpoint.h"
#include "agent/relay_client/sync/convo_sync.h"
#include "drav/core/log.h"
#include "drav/core/atomic_file.h"
#include "drav/core/file_read.h"
#include "drav/core/thread.h"
#include "drav/core/utf8.h"
#include "drav/platform/file_io.h"
#include "drav/platform/stale_temps.h"
#include "logsink/events.h"
#include "settings/data_dirs.h"
#include "settings/hooks.h"

namespace drav::agent {

namespace fs = std::filesystem;
using std::chrono::system_clock;

namespace {

constexpr auto kListMaxAge = std::chrono::seconds(15);

// The list's clock: the steady clock plus however far a test has moved it on.
std::atomic<std::int64_t> g_list_clock_ahead_ms{0};
std::chrono::steady_clock::time_point list_clock_now() {
  return std::chrono::steady_clock::now() + std::chrono::milliseconds(g_list_clock_ahead_ms.load());
}
constexpr std::size_t kUnreadableMemory = 256;
// Seconds that still fit the clock's nanosecond count; a larger time counts as absent.
constexpr std::uint64_t kMaxListedSeconds = 9'000'000'000ull;

// On failure the reason stays in errno, which set_aside reads to tell a taken name from a real
// error.
bool rename_no_replace(const fs::path& from, const fs::path& to) {
  return core::rename_no_replace(from.c_str(), to.c_str()) == 0;
}

// Renames the file to the first free corrupt name; false when none is free or the rename fails.
bool set_aside(const fs::path& path) {
  for (int n = 0; n <= 99; ++n) {
    fs::path candidate = path;
    // "chat.json" becomes "chat.corrupt", then "chat.corrupt.1" and so on up to "chat.corrupt.99",
    // a hundred names in all.
    candidate.replace_extension(n == 0 ? std::string("corrupt") : "corrupt." + std::to_string(n));
    if (rename_no_replace(path, candidate)) return true;
    // Only a taken name leads to the next number. Any other error ends the search, with errno left
    // for the caller to inspect.
    if (errno != EEXIST) return false;
  }
  return false;
}

struct Unreadable {
  std::mutex lock;
  std::deque<std::pair<std::string, std::uint64_t>> seen;
};
// Allocated once and not freed, so a list thread still running at program exit does not meet a
// destroyed object.
Unreadable& unreadable_reported() {
  static Unreadable* u = new Unreadable();
  return *u;
}

void report_unreadable(const fs::path& path, std::uint64_t size, const json::ReadError& e) {
  // This name belongs to the adoption record, which is not a conversation.
  if (path.filename() == "adopted_from_local.json") return;
  auto& u = unreadable_reported();
  {
    std::lock_guard l(u.lock);
    // The size is part of the key: a rescan of the same damaged file stays quiet, while one that
    // has changed in size is reported again.
    const std::pair<std::string, std::uint64_t> key{path.native(), size};
    if (std::find(u.seen.begin(), u.seen.end(), key) != u.seen.end()) return;
    // Dropping the oldest entry first keeps the memory at 256 pairs; a file forgotten this way can
    // be reported once more.
    if (u.seen.size() > kUnreadableMemory - 1) u.seen.pop_front();
    u.seen.push_back(key);
  }
  logsink::log_conversation_unreadable_event(size, e.line, e.column);
}

// Sticks at the maximum instead of wrapping: 4294967290 + 10 gives 4294967295, so a huge total
// cannot show up as a tiny one.
std::uint32_t sat_add32(std::uint32_t a, std::uint64_t b) {
  const std::uint64_t s = std::uint64_t(a) + b;
  return s > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                        : std::uint32_t(s);
}
std::uint64_t sat_add64(std::uint64_t a, std::uint64_t b) {
  // The room left is compared before adding, because the 64-bit sum itself would wrap.
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

std::optional<system_clock::time_point> epoch_plus(std::uint64_t secs) {
  // Zero stands for "not recorded". The upper limit of 9'000'000'000 s is 9.0e18 ns, just under
  // the signed 64-bit maximum of about 9.22e18.
  if (secs == 0 || secs > kMaxListedSeconds) return std::nullopt;
  return system_clock::time_point(std::chrono::seconds(static_cast<std::int64_t>(secs)));
}

// The number before the first "-" of a file stem ("86400-abc" -> 86400), when it is one.
std::optional<std::uint64_t> stem_seconds(const fs::path& file) {
  const std::string stem = file.stem().native();
  if (!core::is_valid_utf8(stem)) return std::nullopt;
  std::string_view head(stem);
  head = head.substr(0, head.find('-'));
  // One leading plus sign is accepted, so "+5-x" gives 5. A stem without "-" is taken whole and
  // must then be all digits.
  if (!head.empty() && head.front() == '+') head.remove_prefix(1);
  if (head.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : head) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t d = std::uint64_t(c - '0');
    // Checked before multiplying: v * 10 + d fits exactly when v is at most (max - d) / 10.
    if (v > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

// Tries the update time, the creation time, the number in the file name and last the file's own
// write time. With both stored times 0, "86400-abc.json" is listed one day after the epoch. If
// even the write time cannot be read, the epoch itself is returned.
system_clock::time_point listed_time(const SavedConversation& c, const fs::directory_entry& entry) {
  if (auto t = epoch_plus(c.updated_at)) return *t;
  if (auto t = epoch_plus(c.created_epoch)) return *t;
  if (auto s = stem_seconds(entry.path()); s && *s != 0)
    if (auto t = epoch_plus(*s)) return *t;
  std::error_code ec;
  auto ft = entry.last_write_time(ec);
  if (ec) return {};
  return std::chrono::file_clock::to_sys(ft);
}

// `refreshing` admits one background scan at a time. `stale` asks for another scan whatever the
// age, and a missing `refreshed_at` does the same. All fields are guarded by `lock`.
struct ListCache {
  std::mutex lock;
  // The vector is immutable and shared. A refresh swaps the pointer, so a caller still reading an
  // older listing keeps it intact.
  ConversationList entries = std::make_shared<const std::vector<ConversationListEntry>>();
  std::optional<std::chrono::steady_clock::time_point> refreshed_at;
  bool refreshing = false;
  bool stale = false;
  std::condition_variable refreshed;  // a refresh thread has ended
};
ListCache& list_cache() {
  static ListCache* c = new ListCache();
  return *c;
}

// Paths given to conversations that may not have a file yet; the disk alone could not show that
// those names are in use.
struct Held {
  std::mutex lock;
  std::unordered_set<std::string> paths;
};
Held& held_paths() {
  static Held* h = new Held();
  return *h;
}

// Record entries come from a file: only plain names inside the two folders count.
bool bare_name(const std::string& name) {
  // Refuses anything with a slash, such as "../x.json", so that joining the name to a folder
  // cannot lead out of it.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

bool exists_or_unknown(const fs::path& p) { return platform::link_info(p).has_value(); }

// The saves below go on whatever the disk says; a lost one is at least in the log.
void log_store_write_failure(const fs::path& path, const core::WriteFailure& f) {
  std::string message = "could not write " + core::from_utf8_lossy(path.native()) + ": " +
                        std::string(core::write_stage_name(f.stage)) + " " + std::string(io_kind_name(f.kind));
  if (f.os_code != 0) message += " (os error " + std::to_string(f.os_code) + ")";
  log::warn("drav::conversations", message);
}

}  // namespace

// ---------------------------------------------------------------- one file

std::optional<SavedConversation> load_conversation_file(const fs::path& path) {
  auto text = core::read_whole_file(path);
  // A file that cannot be read at all is left alone and not reported; only content that was read
  // can be judged damaged.
  if (!text) return std::nullopt;
  auto read = read_saved_conversation_bytes(*text);
  if (read) return std::move(*read);
  const json::ReadError& e = read.error();
  const std::uint64_t size = text->size();
  // Errors of this category leave the file in place and report it. The other categories rename it
  // out of the listing, so that later scans do not parse it again.
  if (e.category == json::Category::Data) {
    report_unreadable(path, size, e);
    return std::nullopt;
  }
  if (!set_aside(path)) {
    // Every corrupt name is taken: the file stays, reported as an unreadable one.
    if (errno == EEXIST) report_unreadable(path, size, e);
    return std::nullopt;
  }
  logsink::log_conversation_quarantined_event(size, e.line, e.column);
  // This takes the list cache lock, so no caller of this function may already hold it. During a
  // background scan it also leaves `stale` set, and the next snapshot scans again.
  invalidate_conversation_list_cache();
  return std::nullopt;
}

core::WriteResult replace_store_file(const fs::path& path, std::string_view bytes, bool no_replace) {
  // The file is readable and writable by its owner only.
  core::AtomicWriteOptions options{0600, no_replace};
  options.reusable_temp = true;
  // The writer sweeps a killed writer's temporaries of this file itself.
  return core::replace_file_atomically(path, bytes, options);
}

// Looks one level down, at each account's "conversations" folder. Without an "accounts" folder
// there is nothing to sweep.
void sweep_conversation_folders(const fs::path& root) {
  std::error_code ec;
  fs::directory_iterator it(root / "accounts", ec);
  if (ec) return;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    platform::sweep_temporaries(it->path() / "conversations");
  }
}

void write_conversation_file(const fs::path& path, const SavedConversation& c) {
  auto text = write_saved_conversation(c);
  // When the conversation cannot be serialised nothing is written, and the existing file keeps its
  // content.
  if (!text) return;
  if (auto written = replace_store_file(path, *text); !written)
    log_store_write_failure(path, written.error());
}

// ---------------------------------------------------------------- listing

std::vector<std::string> list_json_file_names(const fs::path& folder) {
  // Names come in directory order, which is unspecified; callers that depend on the order sort
  // them.
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return names;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path& p = it->path();
    // Compares the last extension only, so "a.corrupt" and "a.events.jsonl" are left out.
    if (p.extension() == ".json" && p.stem() != "") names.push_back(p.filename().native());
  }
  return names;
}

std::optional<ConversationListEntry> conversation_list_entry(const fs::directory_entry& entry) {
  auto c = load_conversation_file(entry.path());
  if (!c) return std::nullopt;
  // Files without an owner are listed for everyone. When signed out the key is empty, so every
  // file that has an owner is hidden.
  if (!c->owner_uid.empty() && c->owner_uid != settings::current_account_key().value_or("")) return std::nullopt;
  ConversationListEntry e;
  e.path = entry.path();
  e.title = c->title;
  e.cwd = c->cwd;
  e.source = c->source;
  e.time = listed_time(*c, entry);
  // Sums usage over the assistant items that carry it. The last named model and the context
  // percentage are overwritten on each pass and end up with the latest values, while `models`
  // keeps each name once in order of first use.
  for (const ChatItem& item : c->items) {
    const auto* a = item.as<chat::Assistant>();
    if (!a || !a->usage) continue;
    const UsageView& u = *a->usage;
    if (!u.model.empty()) {
      e.last_model = u.model;
      if (std::find(e.models.begin(), e.models.end(), u.model) == e.models.end()) e.models.push_back(u.model);
    }
    e.tool_calls = sat_add32(e.tool_calls, u.tool_calls);
    e.context_used = u.context_used_pct;
    e.files_changed = sat_add32(e.files_changed, u.files_changed);
    e.lines_added = sat_add32(e.lines_added, u.diff_adds);
    e.lines_deleted = sat_add32(e.lines_deleted, u.diff_dels);
    e.commands_run = sat_add32(e.commands_run, u.commands_executed);
    e.total_ms = sat_add64(e.total_ms, u.total_ms);
    // Widened before adding, so two large 32-bit token counts are capped by sat_add32 and do not
    // wrap first.
    e.tokens = sat_add32(e.tokens, std::uint64_t(u.prompt_tokens) + u.completion_tokens);
    e.turns = sat_add32(e.turns, 1);
  }
  return e;
}

std::vector<ConversationListEntry> collect_conversation_list_entries(const fs::path& folder) {
  std::vector<ConversationListEntry> out;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return out;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    if (it->path().extension() != ".json" || it->path().stem() == "") continue;
    if (auto e = conversation_list_entry(*it)) out.push_back(std::move(*e));
  }
  return out;
}

std::vector<ConversationListEntry> list_conversations() {
  auto entries = collect_conversation_list_entries(settings::account_conversations_dir());
  // Newest first; entries with equal times keep the order in which the folder returned them.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const ConversationListEntry& a, const ConversationListEntry& b) { return a.time > b.time; });
  return entries;
}

// ---------------------------------------------------------------- the cache

void refresh_conversation_list() {
  // Stays null if the scan throws, which is how the code below knows to keep the old entries.
  ConversationList fresh;
  try {
    fresh = std::make_shared<const std::vector<ConversationListEntry>>(list_conversations());
  } catch (const std::exception& e) {
    // A listing that fails keeps the old entries and waits the usual 15 s before the next try;
    // escaping this worker would end the program.
    log::warn("drav::conversations", std::string("conversation list refresh failed: ") + e.what());
  }
  ListCache& c = list_cache();
  {
    std::lock_guard l(c.lock);
    if (fresh) c.entries = std::move(fresh);
    // `stale` is deliberately untouched here: a change marked while the scan was running may have
    // been missed by it, and must still cause another one.
    c.refreshed_at = list_clock_now();
    c.refreshing = false;
  }
  c.refreshed.notify_all();
}

// Returns what is cached, without waiting for the scan it may start, so the first call gives an
// empty list. With a refresh finished at 100 s, a call at 114 s only returns the cache and one at
// 115 s also starts a scan.
ConversationList conversation_list_snapshot() {
  ListCache& c = list_cache();
  std::lock_guard l(c.lock);
  const auto now = list_clock_now();
  if (!c.refreshing && (c.stale || !c.refreshed_at || now - *c.refreshed_at >= kListMaxAge)) {
    c.refreshing = true;
    // Cleared before the thread starts, so any mark set from now on refers to a change this scan
    // might not see.
    c.stale = false;
    if (!core::spawn_named("drav-convo-list", [] { refresh_conversation_list(); })) {
      // No thread: try again on a later call rather than never.
      c.refreshing = false;
      c.stale = true;
    }
  }
  return c.entries;
}

void invalidate_conversation_list_cache() {
  ListCache& c = list_cache();
  std::lock_guard l(c.lock);
  // The entries go at once, so after an account change the previous listing is not shown while the
  // new scan runs.
  c.entries = std::make_shared<const std::vector<ConversationListEntry>>();
  c.refreshed_at.reset();
  c.stale = true;
}

// Scans on the calling thread and has the result in place on return. The lock is taken only after
// the scan, because loading a damaged file locks the cache too.
void refresh_conversation_list_now() {
  auto fresh = std::make_shared<const std::vector<ConversationListEntry>>(list_conversations());
  ListCache& c = list_cache();
  std::lock_guard l(c.lock);
  c.entries = std::move(fresh);
  c.refreshed_at = list_clock_now();
  c.stale = false;
}

// Unlike an invalidation, this keeps the present entries visible until the next scan replaces
// them.
void mark_conversation_list_changed() {
  ListCache& c = list_cache();
  std::lock_guard l(c.lock);
  c.stale = true;
}

void notify_conversation_saved(const fs::path& path) { relay::notify_conversation_saved(path); }

// Gives settings and sync their callbacks into this store. It has to run before an account change,
// a sync or a migration is expected to reach it.
void install_conversation_store_hooks() {
  settings::set_conversation_list_invalidator([] { invalidate_conversation_list_cache(); });
  settings::set_wake_convo_sync_hook([] { relay::wake_convo_sync(); });
  settings::set_convo_sync_sign_out_hook([] { relay::notify_convo_sync_sign_out(); });
  relay::set_convo_store_links({[] { mark_conversation_list_changed(); }, [] { invalidate_conversation_list_cache(); }});
  settings::set_conversation_migration([](const fs::path& root) { migrate_conversations_to_account(root); });
}

// ---------------------------------------------------------------- folders

fs::path signed_out_conversations_dir() { return settings::user_data_root() / "accounts" / "local" / "conversations"; }

void hold_conversation_path(const fs::path& path) {
  std::lock_guard l(held_paths().lock);
  // Normalised as in free_conversation_path, so "a/./b.json" and "a/b.json" count as the same
  // path.
  held_paths().paths.insert(path.lexically_normal().native());
}

// The lock covers both the search and the insertion, so two callers asking for the same stem
// cannot receive the same path. The names run "chat", "chat-2", "chat-3".
fs::path free_conversation_path(const fs::path& folder, const std::string& stem) {
  std::lock_guard l(held_paths().lock);
  for (std::uint32_t n = 1;; ++n) {
    const std::string name = n == 1 ? stem : stem + "-" + std::to_string(n);
    const fs::path json = folder / (name + ".json");
    // A leftover checkpoint or event log also makes a name taken; otherwise a new conversation
    // would pick up files belonging to an earlier one.
    const bool taken = held_paths().paths.contains(json.lexically_normal().native()) || exists_or_unknown(json) ||
                       exists_or_unknown(folder / (name + ".ckpt")) ||
                       exists_or_unknown(folder / (name + ".events.jsonl"));
    // At the largest number the name is returned even if taken, which ends the loop before `n`
    // wraps.
    if (!taken || n == std::numeric_limits<std::uint32_t>::max()) {
      held_paths().paths.insert(json.lexically_normal().native());
      return json;
    }
  }
}

// ---------------------------------------------------------------- the one-time move

void migrate_conversations_to_account(const fs::path& root) {
  sweep_conversation_folders(root);
  const fs::path accounts = root / "accounts";
  const fs::path legacy = root / "conversations";
  std::vector<std::string> names = list_json_file_names(legacy);
  std::sort(names.begin(), names.end());
  std::error_code ec;
  // With nothing to move, only the conversations folder is prepared, and that also when no account
  // key is found.
  if (names.empty()) {
    const auto key = settings::account_key_from_session(root);
    fs::create_directories(accounts / settings::account_folder_name(key) / "conversations", ec);
    return;
  }
  const auto key = settings::account_key_from_session(root);
  // Without an account there is no owner to assign, so the old files stay put and a later run can
  // still move them.
  if (!key) return;
  const fs::path acct = accounts / *key;
  const fs::path target = acct / "conversations";
  fs::create_directories(target, ec);
  std::uint64_t moved = 0, identical = 0, renamed = 0;
  for (const std::string& name : names) {
    const fs::path src = legacy / name;
    const fs::path dst = target / name;
    // A free name is a plain move. An identical file at the target makes the source redundant, and
    // a different one sends the source to "chat-from-legacy.json". If that name is taken as well,
    // the source stays in the old folder.
    if (!exists_or_unknown(dst)) {
      if (move_file(src, dst)) ++moved;
      continue;
    }
    auto a = core::read_whole_file(src);
    auto b = core::read_whole_file(dst);
    // Both files must have been read for this comparison; if either read failed, the source is
    // treated as different and not deleted.
    if (a && b && *a == *b) {
      if (fs::remove(src, ec)) ++identical;
      continue;
    }
    std::string stem = fs::path(name).stem().native();
    if (stem.empty()) stem = "conversation";
    const fs::path alt = target / (stem + "-from-legacy.json");
    if (!exists_or_unknown(alt) && move_file(src, alt)) ++renamed;
  }
  if (fs::is_directory(legacy / "evicted", ec)) {
    fs::rename(legacy / "evicted", target / "evicted", ec);
    if (ec && copy_dir_recursive(legacy / "evicted", target / "evicted")) fs::remove_all(legacy / "evicted", ec);
  }
  // Each of these is moved only if the account has none yet, so an account's existing file wins.
  for (const char* file : {"memory_consent", "memories_export.jsonl"}) {
    if (exists_or_unknown(root / file) && !exists_or_unknown(acct / file) && !move_file(root / file, acct / file))
      log::warn("drav::conversations", std::string("could not move ") + file + " into the account folder");
  }
  // Covers the whole target folder, not just the files moved in this pass, so ownerless files left
  // by an interrupted run are claimed too. Files that already have an owner are not rewritten.
  for (const std::string& name : list_json_file_names(target)) {
    auto c = load_conversation_file(target / name);
    if (!c || !c->owner_uid.empty()) continue;
    c->owner_uid = *key;
    write_conversation_file(target / name, *c);
  }
  const std::string text = "Drav moved saved conversations into per-account folders (QA31-07).\n"
                           "They now live in:  accounts/" + *key + "/conversations/\n"
                           "Last pass: " + std::to_string(moved) + " moved, " + std::to_string(identical) +
                           " already present (identical copy removed),\n" + std::to_string(renamed) +
                           " kept under a `-from-legacy` name because a different file\n"
                           "already had that name.\n"
                           "This folder is kept empty so older builds fail visibly rather than\n"
                           "silently re-uploading one account's history under another's name.\n";
  // Opened for overwriting, so the counts describe the latest pass. The move does not depend on
  // this note, and a failure to open it is ignored.
  if (std::FILE* f = std::fopen((legacy / kMigratedFileName).c_str(), "wb")) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  invalidate_conversation_list_cache();
  settings::forget_conversation_folder_counts();
}

// ---------------------------------------------------------------- files

bool move_file(const fs::path& from, const fs::path& to) {
  // A rename is tried first. If it fails for another reason than a taken name, for instance
  // because the folders are on different file systems, the file is copied, checked and then
  // removed from its old place.
  if (core::rename_no_replace(from.c_str(), to.c_str()) == 0) return true;
  if (errno == EEXIST) return false;  // never over an existing file
  auto src = platform::file_info(from);
  if (!src) return false;
  auto in = platform::open_for_read(from);
  if (!in) return false;
  auto out = platform::create_new_file(to, src->permissions);
  if (!out) return false;
  auto copied = platform::copy_file_contents(in->get(), out->get());
  bool ok = copied.has_value();
  in->reset();
  // The copy is flushed to disk before the source is removed; otherwise a power loss in between
  // could cost both. A failing close counts as well, since some write errors surface only there.
  if (!platform::sync_file(out->get())) ok = false;
  if (!platform::close_file(std::move(*out))) ok = false;
  // `ok` is tested first because `copied` holds a count only on success. A count that differs from
  // the size taken beforehand also catches a source that changed during the copy.
  if (!ok || *copied != src->size) {
    (void)platform::remove_file(to);  // a partial copy goes; the move reports its failure either way
    return false;
  }
  if (auto dst = platform::file_info(to); !dst || dst->size != src->size) {
    (void)platform::remove_file(to);  // a partial copy goes; the move reports its failure either way
    return false;
  }
  (void)platform::remove_file(from);  // the checked copy is whole; a source left behind only repeats it
  return true;
}

Status copy_dir_recursive(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::create_directories(to, ec);
  if (ec) return fail(ec.message(), io_kind_from_errno(ec.value()));
  fs::directory_iterator it(from, ec);
  if (ec) return fail(ec.message(), io_kind_from_errno(ec.value()));
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path dest = to / it->path().filename();
    // Errors of a single entry go into their own code, apart from `ec`, which belongs to the
    // iteration.
    std::error_code tec;
    if (it->is_directory(tec)) {
      if (auto r = copy_dir_recursive(it->path(), dest); !r) return r;
    } else {
      // Without an overwrite option an existing target file is an error. That ends the copy, and
      // what was already copied remains.
      fs::copy_file(it->path(), dest, tec);
      if (tec) return fail(tec.message(), io_kind_from_errno(tec.value()));
    }
  }
  return {};
}

// ---------------------------------------------------------------- adoption

std::vector<AdoptedFile> read_adopted_files() {
  auto text = core::read_whole_file(settings::account_dir() / "adopted_from_local.json");
  if (!text) return {};
  auto list = read_adopted_files_text(*text);
  if (!list) return {};
  return std::move(*list);
}

namespace {
// Replaces the whole record, so callers pass the earlier entries along with the new ones.
void write_adopted_record(const std::vector<AdoptedFile>& files) {
  const fs::path record = settings::account_dir() / "adopted_from_local.json";
  if (auto written = replace_store_file(record, write_adopted_files(files)); !written)
    log_store_write_failure(record, written.error());
}
}  // namespace

namespace {

// Moves one ownerless signed-out file into the account folder under its name, else under
// "{stem}-adopted.json"; the record entry, or none when it stays where it is.
std::optional<AdoptedFile> adopt_one(const fs::path& from, const fs::path& mine, const std::string& key) {
  // Only a file that loads and names an owner is refused here. If loading has just renamed a
  // damaged file, the move below finds no source and fails.
  if (auto c = load_conversation_file(from); c && !c->owner_uid.empty()) return std::nullopt;
  const std::string name = from.filename().native();
  std::string dest = name;
  if (exists_or_unknown(mine / dest)) {
    std::string stem = from.stem().native();
    if (stem.empty()) stem = "conversation";
    // A taken "chat.json" becomes "chat-adopted.json"; if that exists too, the file stays in the
    // signed-out folder.
    dest = stem + "-adopted.json";
    if (exists_or_unknown(mine / dest)) return std::nullopt;
  }
  const fs::path to = mine / dest;
  if (!move_file(from, to)) return std::nullopt;
  // Empty jobs delete the checkpoints at both paths. One newer than the moved file would otherwise
  // be preferred on reopening and bring back a state without the new owner.
  queue_checkpoint_save(from, std::nullopt);
  queue_checkpoint_save(to, std::nullopt);
  // The owner is written after the move. A file that does not load is still recorded as adopted,
  // so it can be moved back.
  if (auto c = load_conversation_file(to)) {
    c->owner_uid = key;
    write_conversation_file(to, *c);
  }
  return AdoptedFile{name, dest};
}

void adopted_files_changed() {
  invalidate_conversation_list_cache();
  settings::forget_conversation_folder_counts();
}

}  // namespace

Result<std::uint64_t> adopt_local_conversations(std::vector<AdoptedMove>* moved) {
  const auto key = settings::current_account_key();
  if (!key) return fail("Sign in first — there is no account to move these into.");
  const fs::path local = signed_out_conversations_dir();
  const fs::path mine = settings::account_conversations_dir();
  if (local.lexically_normal() == mine.lexically_normal())
    return fail("Those conversations are already in this account.");
  // Read before anything moves, so that the entries of earlier adoptions are carried into the
  // rewritten record.
  std::vector<AdoptedFile> record = read_adopted_files();
  std::error_code ec;
  // No signed-out folder means nothing to adopt, which is a count of 0 and not an error.
  if (!fs::is_directory(local, ec)) return 0;
  std::vector<std::string> names = list_json_file_names(local);
  std::sort(names.begin(), names.end());
  std::uint64_t count = 0;
  for (const std::string& name : names) {
    const fs::path from = local / name;
    auto entry = adopt_one(from, mine, *key);
    if (!entry) continue;
    // The optional list receives full old and new paths, so a caller can redirect anything that
    // still refers to the old file.
    if (moved) moved->push_back(AdoptedMove{from, mine / entry->to});
    record.push_back(std::move(*entry));
    ++count;
  }
  // When nothing moved, the record, the declined marker and the caches are left as they were.
  if (count == 0) return 0;
  write_adopted_record(record);
  fs::remove(settings::account_dir() / "local_adoption_declined", ec);
  adopted_files_changed();
  return count;
}

// Adopts one file, which must lie directly in the signed-out folder, and returns its new path.
// None means that the file was not moved and its old path still applies.
std::optional<fs::path> adopt_signed_out_file(const fs::path& file) {
  const auto key = settings::current_account_key();
  if (!key) return std::nullopt;
  const fs::path local = signed_out_conversations_dir().lexically_normal();
  const fs::path mine = settings::account_conversations_dir();
  if (local == mine.lexically_normal() || file.lexically_normal().parent_path() != local) return std::nullopt;
  if (file.extension() != ".json") return std::nullopt;
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return std::nullopt;
  fs::create_directories(mine, ec);
  auto entry = adopt_one(file, mine, *key);
  if (!entry) return std::nullopt;
  const fs::path to = mine / entry->to;
  std::vector<AdoptedFile> record = read_adopted_files();
  record.push_back(std::move(*entry));
  write_adopted_record(record);
  adopted_files_changed();
  return to;
}

Result<std::uint64_t> move_back_adopted() {
  const std::vector<AdoptedFile> record = read_adopted_files();
  if (record.empty()) return fail("There is nothing to move back.");
  const fs::path local = signed_out_conversations_dir();
  const fs::path mine = settings::account_conversations_dir();
  std::error_code ec;
  fs::create_directories(local, ec);
  std::vector<AdoptedFile> kept;
  std::uint64_t count = 0;
  for (const AdoptedFile& e : record) {
    // Entries with unusable names are dropped from the record and not retried.
    if (!bare_name(e.to) || !bare_name(e.from)) continue;
    const fs::path copy = mine / e.to;
    const fs::path back = local / e.from;
    // The adopted file is gone, so there is nothing to return and its entry is dropped.
    if (!exists_or_unknown(copy)) continue;
    // If the old name is in use again or the move fails, the entry is kept, and a later call can
    // try again.
    if (exists_or_unknown(back) || !move_file(copy, back)) {
      kept.push_back(e);
      continue;
    }
    queue_checkpoint_save(copy, std::nullopt);
    queue_checkpoint_save(back, std::nullopt);
    if (auto c = load_conversation_file(back)) {
      // Without an owner the file is visible when signed out and can be adopted again, which
      // adopt_one refuses for owned files.
      c->owner_uid.clear();
      write_conversation_file(back, *c);
    }
    ++count;
  }
  if (!kept.empty())
    write_adopted_record(kept);
  else
    fs::remove(settings::account_dir() / "adopted_from_local.json", ec);
  adopted_files_changed();
  return count;
}

namespace testing {
void reset_conversation_store() {
  {
    ListCache& c = list_cache();
    std::unique_lock l(c.lock);
    // A refresh still running would put the previous test's listing back afterwards.
    c.refreshed.wait_for(l, std::chrono::seconds(30), [&] { return !c.refreshing; });
    // Emptied only after the wait. Each of the three locks is released before the next is taken,
    // so none are nested.
    c.entries = std::make_shared<const std::vector<ConversationListEntry>>();
    c.refreshed_at.reset();
    c.stale = false;
    c.refreshing = false;
  }
  g_list_clock_ahead_ms = 0;
  {
    std::lock_guard l(unreadable_reported().lock);
    unreadable_reported().seen.clear();
  }
  std::lock_guard l(held_paths().lock);
  held_paths().paths.clear();
}
// Moves the list clock without sleeping: advancing it by 15000 ms makes a fresh listing old enough
// for the next snapshot to rescan.
void advance_conversation_list_clock(std::chrono::milliseconds by) { g_list_clock_ahead_ms += by.count(); }
}  // namespace testing

}  // namespace drav::agent
