#include "settings/data_dirs.h"

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <system_error>

#include "startup/carry_over.h"
#include "drav/core/clock.h"
#include "drav/core/file_read.h"
#include "drav/core/sha256.h"
#include "drav/core/unicode.h"
#include "settings/guarded_cell.h"
#include "settings/hooks.h"
#include "settings/text_util.h"

namespace drav::settings {
namespace fs = std::filesystem;
namespace {

// Not computed, signed out (nullopt inside), or a key.
using KeyState = std::optional<std::optional<std::string>>;

detail::GuardedCell<KeyState>& key_cell() {
  static detail::GuardedCell<KeyState> cell;
  return cell;
}

struct CountsCache {
  ConversationFolderCounts counts;
  std::optional<std::chrono::steady_clock::time_point> computed_at;
};

detail::GuardedCell<CountsCache>& counts_cell() {
  static detail::GuardedCell<CountsCache> cell;
  return cell;
}

detail::GuardedCell<LastConversationCache>& last_conversation_cell() {
  static detail::GuardedCell<LastConversationCache> cell;
  return cell;
}

std::atomic<const core::Clock*> g_counts_clock{nullptr};
std::atomic<std::uint64_t> g_key_changes{0};

std::chrono::steady_clock::time_point counts_now() {
  const core::Clock* clock = g_counts_clock.load();
  return clock ? clock->steady_now() : core::system_clock().steady_now();
}

fs::path compute_data_root() {
  return user_data_root_from(detail::env_nonempty("XDG_DATA_HOME"), detail::env_nonempty("HOME"),
                             detail::env_nonempty("APPDATA"), detail::env_nonempty("USERPROFILE"));
}

fs::path compute_config_dir() {
  return resolve_config_dir(detail::env_nonempty("APPDATA"), detail::env_nonempty("HOME"),
                            detail::env_nonempty("USERPROFILE"));
}

bool is_key_text(std::string_view key) {
  if (key.size() != 16) return false;
  for (char c : key) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace

namespace {

// A migration that looks the folder up again on its own thread gets the folder without
// waiting for itself.
thread_local bool t_migrating = false;

template <class F>
void run_once(std::once_flag& flag, F&& step) {
  if (t_migrating) return;
  std::call_once(flag, [&] {
    t_migrating = true;
    step();
    t_migrating = false;
  });
}

}  // namespace

fs::path user_data_root_from(const std::optional<std::string>& xdg_data_home, const std::optional<std::string>& home,
                             const std::optional<std::string>& appdata,
                             const std::optional<std::string>& userprofile) {
  if (xdg_data_home) return fs::path(*xdg_data_home) / "drav";
  if (appdata) return fs::path(*appdata) / "drav";
  if (home) return fs::path(*home) / ".local" / "share" / "drav";
  if (userprofile) return fs::path(*userprofile) / ".local" / "share" / "drav";
  return fs::path(".") / ".local" / "share" / "drav";
}

fs::path resolve_config_dir(const std::optional<std::string>& appdata, const std::optional<std::string>& home,
                            const std::optional<std::string>& userprofile) {
  if (appdata) return fs::path(*appdata) / "drav" / "config";
  if (home) return fs::path(*home) / ".drav";
  if (userprofile) return fs::path(*userprofile) / ".drav";
  return fs::path(".drav");
}

namespace {

// A folder worked out from the environment once and kept while the variables it depends on
// hold the same text. Every folder handed out stays alive, so a reference stays good after a
// change of the variables (only tests change them).
class EnvFolder {
 public:
  template <class Compute>
  const fs::path& get(Compute&& compute) {
    std::lock_guard g(lock_);
    if (!values_.empty() && same_env()) return values_.back();
    for (std::size_t i = 0; i < kVars.size(); ++i) {
      const char* v = std::getenv(kVars[i]);
      seen_[i] = v ? std::optional<std::string>(v) : std::nullopt;
    }
    values_.push_back(compute());
    return values_.back();
  }

 private:
  static constexpr std::array<const char*, 4> kVars{"XDG_DATA_HOME", "APPDATA", "HOME", "USERPROFILE"};
  bool same_env() const {
    for (std::size_t i = 0; i < kVars.size(); ++i) {
      const char* v = std::getenv(kVars[i]);
      if (bool(v) != seen_[i].has_value()) return false;
      if (v && std::strcmp(v, seen_[i]->c_str()) != 0) return false;
    }
    return true;
  }
  std::mutex lock_;
  std::array<std::optional<std::string>, 4> seen_;
  std::deque<fs::path> values_;
};

}  // namespace

// Never destroyed: a worker thread still running at exit may ask for the folder after the
// statics are gone.
const fs::path& config_dir() {
  static EnvFolder& folder = *new EnvFolder;
  const fs::path& dir = folder.get(compute_config_dir);
  static std::once_flag migrated;
  run_once(migrated, [&] { app::legacy_config_carry_over(dir); });
  return dir;
}

const fs::path& user_data_root() {
  static EnvFolder& folder = *new EnvFolder;  // never destroyed, as above
  const fs::path& root = folder.get(compute_data_root);
  static std::once_flag legacy;
  static std::once_flag conversations;
  run_once(legacy, [&] { app::legacy_data_carry_over(root); });
  run_once(conversations, [&] { migrate_conversations_to_account(root); });
  return root;
}

std::string account_dir_key(std::string_view email) {
  const std::string lowered = core::to_lower(core::trim(email));
  return core::sha256_hex(lowered).substr(0, 16);
}

std::optional<std::string> account_key_from_session(const fs::path& folder) {
  std::error_code ec;
  (void)fs::status(folder / "auth_token", ec);  // only whether the token file can be reached counts
  if (ec) return std::nullopt;
  const std::string email = core::read_utf8_file(folder / "auth_email").value_or(std::string());
  const std::string_view trimmed = core::trim(email);
  if (trimmed.empty()) return std::nullopt;
  return account_dir_key(trimmed);
}

std::optional<std::string> current_account_key() {
  // The first data-root lookup runs the one-time migrations, which may ask for the account:
  // never run them under the key lock.
  const fs::path& root = user_data_root();
  std::optional<std::string> answer;
  key_cell().with([&](KeyState& state) {
    if (!state) state = account_key_from_session(root);
    answer = *state;
  });
  return answer;
}

bool has_current_account_key() {
  const fs::path& root = user_data_root();
  bool answer = false;
  key_cell().with([&](KeyState& state) {
    if (!state) state = account_key_from_session(root);
    answer = state->has_value();
  });
  return answer;
}

std::uint64_t account_key_changes() { return g_key_changes.load(std::memory_order_acquire); }

void set_current_account_key(std::optional<std::string> key) {
  bool changed = false;
  const bool ok = key_cell().with([&](KeyState& state) {
    changed = !state.has_value() || state->has_value() != key.has_value() ||
              (key.has_value() && **state != *key);
    state = std::move(key);
  });
  if (!ok || !changed) return;
  g_key_changes.fetch_add(1, std::memory_order_acq_rel);
  // The key lock is released here: the follow-up steps take their own locks one at a time.
  invalidate_conversation_list_cache();
  forget_conversation_folder_counts();
  last_conversation_cell().with([](LastConversationCache& cache) { cache.loaded = false; });
}

std::string account_folder_name(const std::optional<std::string>& key) {
  if (key && is_key_text(*key)) return *key;
  return "local";
}

fs::path account_dir() { return user_data_root() / "accounts" / account_folder_name(current_account_key()); }

fs::path account_conversations_dir() {
  fs::path dir = account_dir() / "conversations";
  std::error_code ec;
  fs::create_directories(dir, ec);
  return dir;
}

std::uint64_t count_json_files(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return 0;
  std::uint64_t n = 0;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    if (it->path().extension() == ".json") ++n;
  }
  return n;
}

ConversationFolderCounts conversation_folder_counts() {
  ConversationFolderCounts answer;
  counts_cell().with([&](CountsCache& cache) {
    const auto now = counts_now();
    if (cache.computed_at &&
        std::chrono::duration_cast<std::chrono::seconds>(now - *cache.computed_at) < kConversationCountsTtl) {
      answer = cache.counts;
      return;
    }
    const std::string mine = account_folder_name(current_account_key());
    const fs::path root = user_data_root();
    ConversationFolderCounts counts;
    counts.legacy_conversations = count_json_files(root / "conversations");
    std::error_code ec;
    fs::directory_iterator it(root / "accounts", ec);
    if (!ec) {
      for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        // Only ASCII names can equal `mine` or "local", so raw bytes compare like the lossy text.
        const std::string name = it->path().filename().string();
        std::error_code type_ec;
        if (name == mine || !it->is_directory(type_ec)) continue;
        const std::uint64_t n = count_json_files(it->path() / "conversations");
        if (n == 0) continue;
        if (name == "local") {
          counts.local_conversations += n;
        } else {
          counts.other_conversations += n;
          counts.other_accounts += 1;
        }
      }
    }
    cache.counts = counts;
    cache.computed_at = now;
    answer = counts;
  });
  return answer;
}

void forget_conversation_folder_counts() {
  counts_cell().with([](CountsCache& cache) { cache.computed_at.reset(); });
}

bool with_last_conversation_cache(const std::function<void(LastConversationCache&)>& fn) {
  return last_conversation_cell().with(fn);
}

namespace testing {
void set_counts_clock(const core::Clock* clock) { g_counts_clock.store(clock); }
void reset_account_cells() {
  key_cell().reset_for_test(KeyState{});
  g_key_changes.fetch_add(1, std::memory_order_acq_rel);
  counts_cell().reset_for_test(CountsCache{});
  last_conversation_cell().reset_for_test(LastConversationCache{});
}
void poison_current_key_cell() { key_cell().poison_for_test(); }
void poison_counts_cache() { counts_cell().poison_for_test(); }
}  // namespace testing

}  // namespace drav::settings
