// The team-shared mirror kept in step with the relay: one conditional list request, the
// changed items fetched one by one, and the refresh gate that keeps two refreshes apart.
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "agent/relay_client/channel/relay_http.h"
#include "agent/relay_client/team_shared/team_shared.h"
#include "agent/relay_client/team_shared/team_shared_http.h"
#include "drav/core/atomic_file.h"
#include "drav/core/json/value.h"
#include "drav/core/log_sink.h"
#include "drav/core/shared_cell.h"
#include "drav/core/thread.h"
#include "drav/core/unicode.h"
#include "drav/core/url_encode.h"
#include "settings/hooks.h"
#include "settings/session.h"

namespace drav::relay {
namespace fs = std::filesystem;

namespace {

using Kind = TeamSharedOutcome::Kind;

TeamSharedOutcome failed(std::string error) { return {Kind::Failed, 0, std::move(error)}; }
TeamSharedOutcome outcome(Kind kind, std::size_t items = 0) { return {kind, items, {}}; }

// The refresh gate, true while a refresh runs. Whoever gets it from try_begin_team_shared_refresh
// must see that end_team_shared_refresh is called on every way out, or no later refresh can start.
core::SharedCell<bool>& running_cell() {
  static core::SharedCell<bool> cell;
  return cell;
}
// When the latest refresh began. No value makes the next frame check due at once, which is how
// other code asks for a refresh.
core::SharedCell<std::optional<TeamRefreshClock::time_point>>& time_cell() {
  static core::SharedCell<std::optional<TeamRefreshClock::time_point>> cell;
  return cell;
}

std::mutex g_hooks_lock;
TeamRefreshHooks g_hooks;
// Read before g_hooks_lock is taken, so a frame check without hooks does not touch that mutex.
std::atomic<bool> g_hooks_set{false};

// Unsigned numbers are tested first, because one above the signed maximum cannot be held:
// 9223372036854775808 gives nothing instead of a negative version. Fractions and other types give
// nothing too.
std::optional<std::int64_t> i64_of(const json::Value& v) {
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<std::int64_t>();
  return std::nullopt;
}

std::string string_or_empty(const json::Value& obj, const char* key) {
  auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}
std::int64_t i64_or_zero(const json::Value& obj, const char* key) {
  auto it = obj.find(key);
  return it != obj.end() ? i64_of(*it).value_or(0) : 0;
}
std::optional<std::string> string_or_none(const json::Value& obj, const char* key) {
  auto it = obj.find(key);
  if (it != obj.end() && it->is_string()) return it->get<std::string>();
  return std::nullopt;
}

// The tag is sent back as a header value, where a line break or another control character would
// spoil the request. The caller drops an unusable tag, and the next request then asks for the full
// list.
bool usable_etag(std::string_view tag) {
  return std::all_of(tag.begin(), tag.end(), [](char c) { return c == '\t' || (c >= 0x20 && c <= 0x7E); });
}

// One entry of the list answer, without name or body. Those come from the item's own request, or
// from the earlier copy when the version has not changed.
struct ObjectMeta {
  std::string id;
  std::string kind;
  std::int64_t version = 0;
  std::optional<std::string> updated_by;
  std::int64_t updated_at = 0;
};

bool same_account(const std::string& email) { return settings::signed_in_email() == std::optional(email); }

bool folder_exists(const fs::path& p) {
  // lstat does not follow links, so a link counts as present even when its target is gone.
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0;
}

// Removes the local copy after an answer that means there is no team sharing. The account is
// checked first, because the folder belongs to whoever was signed in when the request began. With
// no snapshot and no folder there is nothing to remove, so the outcome is Unchanged and not
// another Dropped.
TeamSharedOutcome dropped_path(const std::string& email, const fs::path& folder) {
  if (!same_account(email)) return outcome(Kind::Abandoned);
  if (!team_shared_items() && !folder_exists(folder)) {
    set_team_shared_etag(std::nullopt);
    return outcome(Kind::Unchanged);
  }
  std::error_code ec;
  fs::remove_all(folder, ec);
  publish_team_shared_items(nullptr);
  set_team_shared_etag(std::nullopt);
  config_files_seen();
  return outcome(Kind::Dropped);
}

std::size_t snapshot_items() {
  auto snap = team_shared_items();
  return snap ? snap->mirror.items.size() : 0;
}

// A failure here fails the whole refresh. The size is checked before parsing, so an answer over
// 524,288 bytes is not parsed. Only the id is required; other members that are missing or of the
// wrong type become empty or 0.
Result<Item> fetch_item(const std::string& base, const std::string& id) {
  auto answer = team_relay_request("GET", base + "/v1/team/shared/" + core::percent_encode(id), {}, {},
                                   team_request_limits().fetch, kTeamItemMaxBytes);
  if (!answer) return fail("the relay could not be reached");
  if (answer->status != 200) return fail(fmt::format("an item answered {}", answer->status));
  if (answer->total > kTeamItemMaxBytes) return fail(fmt::format("an item was {} bytes", answer->total));
  auto v = json::parse_value(answer->body);
  if (!v || !v->is_object()) return fail("an item was not JSON");
  Item item;
  item.id = string_or_empty(*v, "id");
  if (item.id.empty()) return fail("an item had no id");
  item.kind = string_or_empty(*v, "kind");
  item.name = string_or_empty(*v, "name");
  item.version = i64_or_zero(*v, "version");
  item.updated_at = i64_or_zero(*v, "updated_at");
  item.updated_by = string_or_none(*v, "updated_by");
  if (auto it = v->find("body"); it != v->end()) item.body = json::FreeValue(*it);
  return item;
}

// Runs the refresh body on a detached thread; the gate is already held.
void start_refresh_thread(std::function<void()> body) {
  const drav::Status started = core::spawn_named("drav-team-shared", [body = std::move(body)] {
    body();
    end_team_shared_refresh();
    core::release_thread_http();
  });
  // The thread opens the gate itself when the body is done. If it never started, nobody else
  // would, so the gate is opened here.
  if (!started) end_team_shared_refresh();
}

bool snapshot_exists() {
  if (g_hooks_set.load(std::memory_order_acquire)) {
    std::lock_guard lock(g_hooks_lock);
    // The hook runs while the mutex is held, so it must not call set_team_refresh_hooks.
    if (g_hooks.has_snapshot) return g_hooks.has_snapshot();
  }
  return team_shared_items() != nullptr;
}

void fetch_and_log() { log_team_shared_outcome(fetch_team_shared()); }

// Sign-in and sign-out: no snapshot, no tag, and the next frame refreshes for the new account.
const bool kResetHook = [] {
  // Registered by the initialiser of a namespace-scope constant, so no start-up code has to call
  // it.
  settings::set_account_reset_hook(settings::AccountResetStep::TeamSharedMirror, [] {
    publish_team_shared_items(nullptr);
    set_team_shared_etag(std::nullopt);
    note_team_shared_refresh(std::nullopt);
  });
  return true;
}();

}  // namespace

// The caller holds the refresh gate, as this rewrites the mirror folder. The new mirror is built
// in local variables and reaches the disk only when every changed item has arrived. A failure at
// any step leaves the published snapshot and the tag as they were, so the next request compares
// against the old state again.
TeamSharedOutcome fetch_team_shared() {
  const std::optional<std::string> email = settings::signed_in_email();
  if (!email) return outcome(Kind::Abandoned);
  const fs::path folder = team_shared_dir();
  const std::optional<std::string> tag = team_shared_etag();
  const std::string base = relay_base_url();

  core::HttpHeaders headers;
  if (tag) headers.emplace_back("if-none-match", *tag);
  auto answer =
      team_relay_request("GET", base + "/v1/team/shared", std::move(headers), {}, team_request_limits().fetch,
                         kTeamListMaxBytes);
  if (!answer) return failed("the relay could not be reached");
  if (answer->status == 304) {
    // The relay has nothing newer, but there may be no snapshot in memory yet; the mirror on disk
    // then fills it before the items are counted.
    if (!team_shared_items()) load_team_shared_mirror();
    return outcome(Kind::Unchanged, snapshot_items());
  }
  if (answer->status == 404 || answer->status == 501) return dropped_path(*email, folder);
  if (answer->status != 200) return failed(fmt::format("the relay answered {}", answer->status));

  std::optional<std::string> new_tag;
  if (auto t = answer->header("etag"); t && usable_etag(*t)) new_tag = std::string(*t);
  if (answer->total > kTeamListMaxBytes) return failed(fmt::format("the answer was {} bytes", answer->total));
  auto list = json::parse_value(answer->body);
  if (!list) return failed("the answer was not JSON");
  const json::Value* team = nullptr;
  std::string access;
  bool enabled = false;
  if (list->is_object()) {
    if (auto it = list->find("enabled"); it != list->end() && it->is_boolean()) enabled = it->get<bool>();
    if (auto it = list->find("team"); it != list->end() && it->is_object()) team = &*it;
    access = string_or_empty(*list, "access");
  }
  // A 200 answer can also mean no sharing: the feature is off, there is no team object, or the
  // access is neither "read" nor "write".
  if (!enabled || !team || (access != "read" && access != "write")) return dropped_path(*email, folder);

  std::vector<ObjectMeta> metas;
  if (auto objs = list->find("objects"); objs != list->end() && objs->is_array()) {
    for (const json::Value& o : *objs) {
      if (!o.is_object()) continue;
      ObjectMeta m;
      m.id = string_or_empty(o, "id");
      if (m.id.empty()) continue;
      m.kind = string_or_empty(o, "kind");
      m.version = i64_or_zero(o, "version");
      m.updated_by = string_or_none(o, "updated_by");
      m.updated_at = i64_or_zero(o, "updated_at");
      metas.push_back(std::move(m));
    }
  }
  Mirror next;
  next.team_id = string_or_empty(*team, "id");
  next.team_name = string_or_empty(*team, "name");
  next.role = string_or_empty(*list, "role");
  next.access = access == "write" ? TeamAccess::Write : TeamAccess::Read;

  // The earlier mirror to compare with: the published one, or the one on disk when nothing is
  // published. One from another team is thrown away, since its versions say nothing about this
  // team's items.
  std::optional<Mirror> old;
  if (auto snap = team_shared_items())
    old = snap->mirror;
  else
    old = read_team_shared_mirror(folder);
  if (old && old->team_id != next.team_id) old.reset();

  std::vector<std::string> to_fetch;
  for (const ObjectMeta& m : metas) {
    const Item* prev = nullptr;
    if (old)
      for (const Item& i : old->items)
        if (i.id == m.id) {
          prev = &i;
          break;
        }
    // An item held at version 3 and listed at 3 is reused without a request; listed at 4 it is
    // fetched. Who changed it and when come from the list in both cases of a match. Held items
    // that are no longer listed are not copied, which is how removals take effect.
    if (prev && prev->version == m.version) {
      Item reused = *prev;
      reused.updated_by = m.updated_by;
      reused.updated_at = m.updated_at;
      next.items.push_back(std::move(reused));
    } else {
      to_fetch.push_back(m.id);
    }
  }
  for (const std::string& id : to_fetch) {
    auto item = fetch_item(base, id);
    // One failed item ends the refresh before anything is written, so the mirror does not end up
    // with part of the list.
    if (!item) return failed(std::move(item.error().message));
    next.items.push_back(std::move(*item));
  }
  std::vector<std::string> lowered;
  // Indexes are sorted instead of items, so that each lower-cased name, made once, still belongs
  // to its item during the sort. The order is kind, name without case, then id. Without it,
  // fetched items would stand behind reused ones, and the numbers given to files with equal names
  // would depend on what had changed.
  std::vector<std::size_t> order(next.items.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    order[i] = i;
    lowered.push_back(core::to_lower(next.items[i].name));
  }
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const Item &x = next.items[a], &y = next.items[b];
    if (x.kind != y.kind) return x.kind < y.kind;
    if (lowered[a] != lowered[b]) return lowered[a] < lowered[b];
    return x.id < y.id;
  });
  std::vector<Item> sorted;
  sorted.reserve(order.size());
  for (std::size_t i : order) sorted.push_back(std::move(next.items[i]));
  next.items = std::move(sorted);

  // Checked again because the requests take time: after a switch of accounts, this team's items
  // must not be written and published for the new user.
  if (!same_account(*email)) return outcome(Kind::Abandoned);
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec)
    return failed(fmt::format("could not create the mirror ({})", io_kind_description(io_kind_from_errno(ec.value()))));
  auto text = write_team_shared_mirror(next);
  if (!text) return failed(std::move(text.error().message));
  if (auto w = core::replace_file_atomically(folder / "mirror.json", *text); !w)
    return failed(fmt::format("could not save the mirror ({})", io_kind_description(w.error().kind)));
  auto snapshot = write_shared_items_to_disk(folder, next);
  if (!snapshot) return failed(std::move(snapshot.error().message));
  const std::size_t count = snapshot->mirror.items.size();
  publish_team_shared_items(std::make_shared<const TeamSharedSnapshot>(std::move(*snapshot)));
  // The tag is stored last. If it were set before a step that then failed, the relay could answer
  // 304 next time and the missed changes would stay missed. An answer without a usable tag clears
  // the old one.
  set_team_shared_etag(std::move(new_tag));
  return outcome(Kind::Updated, count);
}

std::string team_shared_outcome_line(const TeamSharedOutcome& o) {
  // Indexed by the value of the outcome's kind, so the words must stay in the order of that enum.
  static constexpr std::string_view kWords[] = {"failed", "unchanged", "updated", "dropped", "abandoned"};
  const bool counted = o.kind == Kind::Unchanged || o.kind == Kind::Updated;
  return fmt::format(R"({{"event":"team_shared","outcome":"{}","items":{}}})", kWords[static_cast<int>(o.kind)],
                     counted ? o.items : 0);
}

void log_team_shared_outcome(const TeamSharedOutcome& o) { core::write_log_line(team_shared_outcome_line(o)); }

// The test and the set happen under one lock, so of two threads arriving together only one gets
// true. A poisoned gate refuses everyone.
bool try_begin_team_shared_refresh() {
  auto g = running_cell().lock();
  if (g.was_poisoned() || *g) return false;
  *g = true;
  return true;
}

void end_team_shared_refresh() { *running_cell().lock() = false; }

void note_team_shared_refresh(std::optional<TeamRefreshClock::time_point> at) {
  auto g = time_cell().lock();
  if (g.was_poisoned()) return;
  *g = at;
}

std::optional<TeamRefreshClock::time_point> last_team_shared_refresh() {
  auto g = time_cell().lock();
  if (g.was_poisoned()) return std::nullopt;
  return *g;
}

void refresh_team_shared() {
  // The gate comes first, so a refresh the first frame started and this load never rewrite
  // the same folders at once; a damaged gate lets no refresh run, so only the load is done.
  while (!try_begin_team_shared_refresh()) {
    if (running_cell().is_poisoned()) {
      load_team_shared_mirror();
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  load_team_shared_mirror();
  // Noted before the fetch and also when signed out, so the interval counts from the start and a
  // failed fetch is not repeated on the next frame.
  note_team_shared_refresh(TeamRefreshClock::now());
  if (settings::signed_in_email()) fetch_and_log();
  end_team_shared_refresh();
}

void team_shared_refresh_thread_main() {
  refresh_team_shared();
  core::release_thread_http();
}

void refresh_team_shared_if_due() { refresh_team_shared_if_due(TeamRefreshClock::now()); }

void refresh_team_shared_if_due(TeamRefreshClock::time_point now) {
  if (const auto last = last_team_shared_refresh()) {
    // With a snapshot and a last refresh at 0 s, a frame at 899 s returns and one at 900 s goes
    // on; without a snapshot the wait is 3600 s.
    const auto interval = snapshot_exists() ? kTeamRefreshWithSnapshot : kTeamRefreshWithout;
    if (now - *last < interval) return;
  }
  if (!try_begin_team_shared_refresh()) return;
  note_team_shared_refresh(now);
  if (g_hooks_set.load(std::memory_order_acquire)) {
    std::function<void()> body;
    {
      std::lock_guard lock(g_hooks_lock);
      body = g_hooks.refresh;
    }
    // The installed body replaces the signed-in check as well as the fetch.
    if (body) {
      start_refresh_thread(std::move(body));
      return;
    }
  }
  if (!settings::signed_in_email()) {
    // No thread will run to open the gate, so it is opened here. The time noted above stays, so
    // signed-out frames wait out the interval before trying again.
    end_team_shared_refresh();
    return;
  }
  start_refresh_thread(fetch_and_log);
}

void refresh_team_shared_now() {
  if (try_begin_team_shared_refresh()) {
    // Without a tag the request is unconditional, so the full list comes back instead of a 304.
    // The fetch runs on the calling thread and is finished when this returns.
    set_team_shared_etag(std::nullopt);
    note_team_shared_refresh(TeamRefreshClock::now());
    fetch_and_log();
    end_team_shared_refresh();
    return;
  }
  // The running refresh is left alone; the next frame finds no time and refreshes in full.
  set_team_shared_etag(std::nullopt);
  note_team_shared_refresh(std::nullopt);
}

void set_team_refresh_hooks(TeamRefreshHooks hooks) {
  {
    std::lock_guard lock(g_hooks_lock);
    // The flag and the hooks change under one lock, so a reader that already sees the flag waits
    // for the mutex and then finds the new hooks. Passing empty hooks turns the flag off again.
    g_hooks_set.store(hooks.has_snapshot || hooks.refresh, std::memory_order_release);
    g_hooks = std::move(hooks);
  }
  note_team_shared_refresh(std::nullopt);
  // Opens the gate whoever holds it, so hooks should be changed only while no refresh is running.
  end_team_shared_refresh();
}

namespace testing {
void poison_team_refresh_gate(bool poisoned) {
  if (poisoned) {
    running_cell().lock().poison();
    time_cell().lock().poison();
  } else {
    running_cell().clear_poison();
    time_cell().clear_poison();
  }
}
}  // namespace testing

}  // namespace drav::relay
