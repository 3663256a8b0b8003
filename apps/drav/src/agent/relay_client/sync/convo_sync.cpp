// The "convo-sync" worker: debounced uploads, full reconciliation passes, and what each
// upload's outcome asks for (retry, lease wait, refresh from the relay's copy).
#include "agent/relay_client/sync/convo_sync.h"

#include <algorithm>
#include <atomic>
#include <expected>
#include <map>
#include <mutex>

#include "drav/core/file_read.h"
#include "drav/core/log_sink.h"
#include "drav/core/panic.h"
#include "drav/core/thread.h"
#include "settings/data_dirs.h"
#include "settings/session.h"

namespace drav::relay {

namespace fs = std::filesystem;
using std::chrono::steady_clock;

namespace {

// The mutex guards ids. The atomic any mirrors whether ids is non-empty, so callers can poll it
// without taking the lock; whoever changes ids must update it before unlocking.
struct Refreshed {
  std::mutex m;
  std::vector<std::string> ids;
  std::atomic<bool> any{false};
};
Refreshed& refreshed() {
  static Refreshed r;
  return r;
}

struct SenderSlot {
  std::once_flag once;
  core::Sender<SyncCommand> tx;
};
SenderSlot& sender_slot() {
  static SenderSlot s;
  return s;
}

// The first command creates the channel and starts the worker. Concurrent first callers wait in
// call_once until tx is set, so no send can use an unset sender. If the thread cannot be started
// the program panics.
void send_command(SyncCommand cmd) {
  auto& slot = sender_slot();
  std::call_once(slot.once, [&slot] {
    auto [tx, rx] = core::unbounded_channel<SyncCommand>();
    if (!core::spawn_named("convo-sync", [rx = std::move(rx)]() mutable { convo_sync_loop(std::move(rx)); }))
      panic("spawn convo-sync worker");
    slot.tx = std::move(tx);
  });
  (void)slot.tx.send(std::move(cmd));
}

// A clock set before 1970 gives a negative count, which is clamped to 0 rather than wrapping to a
// huge unsigned value.
std::uint64_t unix_secs(const core::Clock& clock) {
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(clock.system_now().time_since_epoch()).count();
  return static_cast<std::uint64_t>(s < 0 ? 0 : s);
}

// The id is the file name without its extension, so "abc.json" gives "abc", provided
// is_safe_relay_id accepts it.
std::optional<std::string> id_of(const fs::path& path) {
  if (!path.has_stem()) return std::nullopt;
  std::string id = path.stem().string();
  if (!is_safe_relay_id(id)) return std::nullopt;
  return id;
}

// The pass may go on only while the same account stays signed in.
bool still_signed_in_as(const std::string& key) {
  if (!settings::relay_token()) return false;
  auto now = settings::current_account_key();
  return now && *now == key;
}

}  // namespace

// Holds one entry per account and path. A repeat moves the due time instead of adding an entry,
// which is what debounces saves: saves at 0 s and 1.5 s lead to one upload due at 3.5 s.
void ConvoSyncLoop::insert(std::string key, fs::path path, steady_clock::time_point due) {
  for (auto& e : pending_)
    if (e.account_key == key && e.path == path) {
      e.due = due;
      return;
    }
  pending_.push_back(Entry{std::move(key), std::move(path), due});
}

std::optional<steady_clock::time_point> ConvoSyncLoop::due_of(const fs::path& path) const {
  for (const auto& e : pending_)
    if (e.path == path) return e.due;
  return std::nullopt;
}

void ConvoSyncLoop::on_command(SyncCommand cmd, steady_clock::time_point now) {
  if (auto* s = std::get_if<sync::Saved>(&cmd)) {
    insert(std::move(s->account_key), std::move(s->path), now + std::chrono::seconds(2));
  } else if (std::holds_alternative<sync::SignedOut>(cmd)) {
    // Sign-out drops both the queued uploads and the planned deletion pass, so the worker can go
    // back to blocking on its channel.
    pending_.clear();
    deletion_due_.reset();
  } else {
    full_pass(now);
  }
}

// Reconciles both sides by updated_at, the newer copy winning. With local 100 and remote 120 the
// conversation is pulled, with the values swapped it is pushed, and with equal values nothing
// moves; one that exists on a single side is copied to the other. A failed remote listing ends the
// pass, since an absent list must not be taken for an empty one.
void ConvoSyncLoop::full_pass(steady_clock::time_point now) {
  deletion_due_ = delete_remote_conversation(*clock_);
  if (!settings::relay_token()) return;
  const auto key = settings::current_account_key();
  if (!key) return;
  std::erase_if(pending_, [&](const Entry& e) { return e.account_key != *key; });
  auto remote = list_remote_conversations();
  if (!remote) return;
  auto local = scan_local_conversations(settings::account_conversations_dir());
  const Book book = load_account_tombstones();
  // Tombstoned ids leave both lists, so a deleted conversation is neither pulled back nor uploaded
  // again.
  std::erase_if(*remote, [&](const RemoteConversationEntry& e) { return is_tombstoned(book, e.id); });
  std::erase_if(local, [&](const LocalConversationEntry& e) { return is_tombstoned(book, e.id); });
  std::map<std::string, std::uint64_t, std::less<>> remote_at, local_at;
  for (const auto& e : *remote) remote_at[e.id] = e.updated_at;
  for (const auto& e : local) local_at[e.id] = e.updated_at;
  std::vector<std::string> pulls;
  for (const auto& e : *remote) {
    auto it = local_at.find(e.id);
    if (it == local_at.end() || e.updated_at > it->second) pulls.push_back(e.id);
  }
  std::vector<fs::path> pushes;
  for (const auto& e : local) {
    // A file owned by another account is not uploaded; one without an owner counts as belonging to
    // the current account.
    if (!e.owner_uid.empty() && e.owner_uid != *key) continue;
    auto it = remote_at.find(e.id);
    if (it == remote_at.end() || e.updated_at > it->second) pushes.push_back(e.path);
  }
  bool stored = false;
  for (const auto& id : pulls) {
    if (!still_signed_in_as(*key)) return;
    // The compound assignment calls pull_conversation for every id; a short-circuiting || would
    // stop pulling after the first success.
    stored |= pull_conversation(id);
  }
  if (stored) note_conversation_list_changed();
  for (auto& path : pushes) {
    if (!still_signed_in_as(*key)) return;
    // Due at once, so the tick that follows this command in the loop takes the uploads up.
    insert(*key, std::move(path), now);
  }
}

// Replaces the local file with the relay's copy. The log line, the list change and the refreshed
// mark come only after the copy is stored, so a failed fetch or store announces nothing.
void ConvoSyncLoop::refresh_from_relay(const fs::path& path) {
  const auto id = id_of(path);
  if (!id) return;
  auto remote = fetch_conversation_body(*id);
  if (!remote) return;
  const StoreResult r = replace_with_relay_copy(*id, *remote);
  if (!r.stored) return;
  core::write_log_line("{\"event\":\"convo_refreshed\",\"bytes\":" + std::to_string(remote->size()) +
                       ",\"superseded\":" + (r.superseded ? "true" : "false") + "}");
  note_conversation_list_changed();
  add_refreshed_conversation(*id);
}

void ConvoSyncLoop::tick(steady_clock::time_point now) {
  if (deletion_due_ && now >= *deletion_due_) deletion_due_ = delete_remote_conversation(*clock_);
  // The due entries are copied out first because remove and later modify pending_ inside the loop,
  // which would invalidate iterators into it.
  std::vector<std::pair<std::string, fs::path>> due;
  for (const auto& e : pending_)
    if (e.due <= now) due.emplace_back(e.account_key, e.path);
  for (auto& [key, path] : due) {
    auto remove = [&] {
      std::erase_if(pending_, [&](const Entry& e) { return e.account_key == key && e.path == path; });
    };
    auto later = [&](std::chrono::seconds by) { insert(key, path, now + by); };
    // An entry of an account that is no longer signed in is dropped, not postponed.
    if (!still_signed_in_as(key)) {
      remove();
      continue;
    }
    const PushOutcome outcome = push_conversation(key, path);
    if (std::holds_alternative<push::NotStored>(outcome)) {
      refresh_from_relay(path);
      remove();
    } else if (auto* l = std::get_if<push::Leased>(&outcome)) {
      const std::uint64_t expires = l->expires_at.value_or(0);
      const auto at = clock_->system_now().time_since_epoch();
      std::uint64_t remaining = 0;
      if (at.count() < 0) remaining = expires;
      else if (const std::uint64_t t = unix_secs(*clock_); expires > t) remaining = expires - t;
      // Waits for the lease to run out, within 5 to 120 seconds. With expiry 1000, a clock at 970
      // waits 30 s and a clock at 1010 waits 5 s; an expiry 4000 s ahead waits 120 s. A missing
      // expiry counts as 0 and so also gives 5 s when the clock is past 1970.
      const std::uint64_t secs = std::min<std::uint64_t>(std::max<std::uint64_t>(remaining, 5), 120);
      core::write_log_line("{\"event\":\"convo_lease_backoff\",\"seconds\":" + std::to_string(secs) + "}");
      later(std::chrono::seconds(secs));
    } else if (auto* r = std::get_if<push::Rejected>(&outcome)) {
      // Server errors such as 503 are tried again after a minute. Other rejections, such as 404,
      // leave the queue until a new save or full pass queues the file again.
      if (r->status >= 500) later(std::chrono::seconds(60));
      else remove();
    } else if (std::holds_alternative<push::Unreachable>(outcome)) {
      later(std::chrono::seconds(60));
    } else {
      remove();
    }
  }
}

void convo_sync_loop(core::Receiver<SyncCommand> rx) {
  ConvoSyncLoop loop;
  for (;;) {
    // A tick with no upload pending and no deletion pass due has nothing to do: the worker then
    // sleeps until the next command, so an idle program is not woken every second.
    std::expected<SyncCommand, core::RecvTimeoutError> got = std::unexpected(core::RecvTimeoutError::Timeout);
    if (loop.pending_count() == 0 && !loop.deletion_pass_due()) {
      auto cmd = rx.recv();
      if (!cmd) return;
      got = std::move(*cmd);
    } else {
      // The one-second timeout is what drives tick while work is pending, so an upload can start
      // up to about a second after its due time.
      got = rx.recv_timeout(std::chrono::seconds(1));
    }
    if (!got && got.error() == core::RecvTimeoutError::Disconnected) return;
    const auto now = steady_clock::now();
    if (got) loop.on_command(std::move(*got), now);
    // The clock is read again because a full pass may have taken a while; uploads queued with the
    // earlier time are then already due.
    loop.tick(steady_clock::now());
  }
}

void notify_conversation_saved(const fs::path& path) {
  if (!convo_sync_on()) return;
  // Without a current account the save is queued under an empty key, and tick discards it if still
  // nobody is signed in.
  send_command(sync::Saved{settings::current_account_key().value_or(std::string()), path});
}

void wake_convo_sync() {
  if (!convo_sync_on()) return;
  send_command(sync::Resync{});
}

// Unlike the other two notifications this one does not check convo_sync_on, so queued work is
// cleared even after syncing was switched off.
void notify_convo_sync_sign_out() { send_command(sync::SignedOut{}); }

// Keeps an id once, in order of arrival, and drops the oldest when the list exceeds
// kRefreshedLimit.
void add_refreshed_conversation(std::string id) {
  auto& r = refreshed();
  std::lock_guard g(r.m);
  if (std::find(r.ids.begin(), r.ids.end(), id) == r.ids.end()) {
    r.ids.push_back(std::move(id));
    if (r.ids.size() > kRefreshedLimit) r.ids.erase(r.ids.begin());
  }
  r.any.store(true, std::memory_order_release);
}

// Consumes the mark: the first call for a marked id returns true, and the next returns false
// unless the id was added again.
bool take_refreshed_conversation(std::string_view id) {
  auto& r = refreshed();
  std::lock_guard g(r.m);
  auto it = std::find(r.ids.begin(), r.ids.end(), id);
  if (it == r.ids.end()) return false;
  r.ids.erase(it);
  r.any.store(!r.ids.empty(), std::memory_order_release);
  return true;
}

// Lock-free check whose acquire load pairs with the release stores above. It is only a hint, as
// another thread may take the last id right after; take_refreshed_conversation decides under the
// lock.
bool any_refreshed_conversation() { return refreshed().any.load(std::memory_order_acquire); }

void clear_refreshed_conversations_for_tests() {
  auto& r = refreshed();
  std::lock_guard g(r.m);
  r.ids.clear();
  r.any.store(false);
}

}  // namespace drav::relay
