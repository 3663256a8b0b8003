#pragma once
// Keeping the account's saved conversations in step with the relay: the deletion book and its
// pass, the conversation requests (list, fetch, upload) with their local side, and the
// "convo-sync" worker that drives them.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "drav/core/channel.h"
#include "drav/core/clock.h"

namespace drav::json {
struct TypeDesc;
template <class T>
struct Tag;
}  // namespace drav::json

namespace drav::relay {

// ---- limits of the account requests (tests shorten them) ----
struct AccountLimits {
  std::chrono::milliseconds conversations{20000};  // conversations, deletions, jobs
  std::chrono::milliseconds leases{10000};
  std::chrono::milliseconds share{30000};
};
AccountLimits account_limits();
void set_account_limits(AccountLimits limits);

// A relay id becomes a file name and a URL segment, so only one safe path component is
// taken: 1 to 200 bytes of UTF-8 without "/", "\", NUL or control characters, not led by ".".
bool is_safe_relay_id(std::string_view id);

// ---- the deletion book ----
struct Pending {
  std::string id;
  std::string uid;
  std::uint64_t at = 0;
};
struct Settled {
  std::string h;
  std::uint64_t at = 0;
};
struct Book {
  std::vector<Pending> pending;
  std::vector<Settled> settled;
};
const json::TypeDesc& json_desc(json::Tag<Pending>);
const json::TypeDesc& json_desc(json::Tag<Settled>);
const json::TypeDesc& json_desc(json::Tag<Book>);

inline constexpr std::size_t kSettledLimit = 2000;
inline constexpr std::string_view kBookName = "deleted.tombstones";

std::string hex_string(std::string_view bytes, std::size_t n);
std::string tombstone_key(std::string_view id);
// The written form: pretty, keys in declaration order, no final line feed.
std::string write_book(const Book& book);
// Never fails: a missing file is empty; an unparsable one is quarantined and its last good
// copy (the ".bak" beside it) is read instead.
Book load_tombstones(const std::filesystem::path& path);
Book load_account_tombstones();
bool is_tombstoned(const Book& book, std::string_view id);
std::vector<std::string> pending_deletion_ids(std::string_view account_key);
void settle_delete_tombstones(std::string_view account_key, std::string_view id);
// Adds {id, uid, at} for the signed-in account under the book lock (once per id), then asks
// the sync worker for a pass. False when nobody is signed in or the book was not written.
bool record_pending_deletion(std::string_view id);
// One pass over the signed-in account's pending deletions: the time of the next pass when
// one of them should be tried again.
std::optional<std::chrono::steady_clock::time_point> delete_remote_conversation(
    const core::Clock& clock = core::system_clock());

// ---- the conversation requests ----
struct RemoteConversationEntry {
  std::string id;
  std::uint64_t updated_at = 0;
};
struct LocalConversationEntry {
  std::string id;
  std::string owner_uid;
  std::uint64_t updated_at = 0;
  std::filesystem::path path;
};

namespace push {
struct Stored {};
struct NotStored {};
struct Leased {
  std::string holder;
  std::optional<std::uint64_t> expires_at;
};
struct SignedOut {};
struct Skipped {
  std::string reason;
};
struct Rejected {
  std::uint16_t status = 0;
  std::string message;
};
struct Unreachable {
  std::string text;
};
struct SyncOff {};
}  // namespace push
using PushOutcome = std::variant<push::Stored, push::NotStored, push::Leased, push::SignedOut, push::Skipped,
                                 push::Rejected, push::Unreachable, push::SyncOff>;

inline constexpr std::size_t kUploadCap = 8'000'000;
// Decompressed downloads and fetch bodies stop here.
inline constexpr std::size_t kDownloadCap = std::size_t{64} << 20;

bool convo_sync_disabled_by_env();
// The setting and the variable together.
bool convo_sync_on();

// The top-level `updated_at` when it is a positive integer, else the file's change time.
std::uint64_t conversation_updated_at(const std::filesystem::path& path, std::optional<std::uint64_t> field);

// gzip at `level` into memory; none when the stream fails.
std::optional<std::string> gzip_bytes(std::string_view bytes, int level = 6);
// The whole gzip stream, none when it is broken or inflates past `cap`.
std::optional<std::string> gunzip_bytes(std::string_view gz, std::size_t cap = kDownloadCap);
// The PUT body of a file's bytes, none when compression fails.
std::optional<std::string> conversation_upload_body(std::string_view bytes, std::string_view title,
                                                    std::uint64_t updated_at);

PushOutcome push_conversation(std::string_view account_key, const std::filesystem::path& path);
PushOutcome push_conversation_now(const std::filesystem::path& path);
std::optional<std::vector<RemoteConversationEntry>> list_remote_conversations();
std::optional<std::string> fetch_conversation_body(std::string_view id);
// Puts the relay's copy in place of `<id>.json`, setting the local file aside first when it
// does not parse or the copy does not extend it. `superseded` tells whether it was.
struct StoreResult {
  bool stored = false;
  bool superseded = false;
};
StoreResult replace_with_relay_copy(std::string_view id, std::string_view remote);
bool store_pulled_conversation(std::string_view id, std::string_view bytes);
bool pull_conversation(std::string_view id);
bool pull_conversation_now(std::string_view id);
// Moves the file to the first free `<id>.superseded[.N]`; the new path, or none.
std::optional<std::filesystem::path> superseded_copy_path(const std::filesystem::path& path);
bool remote_extends_local(std::string_view local, std::string_view remote);
// The folder's conversations in listing order; unreadable or unparsable files are left out.
std::vector<LocalConversationEntry> scan_local_conversations(const std::filesystem::path& folder);
std::string push_outcome_text(const PushOutcome& o);  // "Stored", "Skipped(the file is gone)", ...

// ---- the sync worker ----
namespace sync {
struct Saved {
  std::string account_key;
  std::filesystem::path path;
};
struct Resync {};
struct SignedOut {};
}  // namespace sync
using SyncCommand = std::variant<sync::Saved, sync::Resync, sync::SignedOut>;

// The worker's state and decisions; the thread feeds it commands and ticks, tests step it.
class ConvoSyncLoop {
 public:
  explicit ConvoSyncLoop(const core::Clock& clock = core::system_clock()) : clock_(&clock) {}
  void on_command(SyncCommand cmd, std::chrono::steady_clock::time_point now);
  void tick(std::chrono::steady_clock::time_point now);
  void full_pass(std::chrono::steady_clock::time_point now);

  std::size_t pending_count() const { return pending_.size(); }
  std::optional<std::chrono::steady_clock::time_point> due_of(const std::filesystem::path& path) const;
  std::optional<std::chrono::steady_clock::time_point> deletion_pass_due() const { return deletion_due_; }

 private:
  struct Entry {
    std::string account_key;
    std::filesystem::path path;
    std::chrono::steady_clock::time_point due;
  };
  void insert(std::string key, std::filesystem::path path, std::chrono::steady_clock::time_point due);
  void refresh_from_relay(const std::filesystem::path& path);

  const core::Clock* clock_;
  std::vector<Entry> pending_;
  std::optional<std::chrono::steady_clock::time_point> deletion_due_;
};

// The thread's body: one command or one second, then a tick, until the channel closes.
void convo_sync_loop(core::Receiver<SyncCommand> rx);

void notify_conversation_saved(const std::filesystem::path& path);
void wake_convo_sync();
void notify_convo_sync_sign_out();

// Conversations whose file the worker replaced with the relay's copy, at most 64.
inline constexpr std::size_t kRefreshedLimit = 64;
void add_refreshed_conversation(std::string id);
bool take_refreshed_conversation(std::string_view id);
// Read every frame without the lock.
bool any_refreshed_conversation();
void clear_refreshed_conversations_for_tests();

// The conversation store's listing cache, reached through the store's own calls.
struct ConvoStoreLinks {
  std::function<void()> list_changed;     // mark_conversation_list_changed
  std::function<void()> invalidate_list;  // invalidate_conversation_list_cache
};
void set_convo_store_links(ConvoStoreLinks links);
void note_conversation_list_changed();

}  // namespace drav::relay
