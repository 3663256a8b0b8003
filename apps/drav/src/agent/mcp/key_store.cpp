#include "agent/mcp/key_store.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <fstream>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "drav/core/atomic_file.h"
#include "drav/core/file_read.h"
#include "drav/core/json/document.h"
#include "drav/core/json/writer.h"
#include "drav/platform/credential_store.h"
#include "drav/platform/file_io.h"
#include "drav/platform/process_tree.h"
#include "drav/platform/stale_temps.h"
#include "logsink/events.h"
#include "settings/data_dirs.h"

namespace drav::agent::mcp {
namespace {

namespace fs = std::filesystem;
using platform::wipe_secret;
using State = CachedSecret::State;

constexpr auto kRefreshInterval = std::chrono::seconds(1);

bool blank(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  });
}

void wipe_entry(CachedSecret& e) { wipe_secret(e.value); }

void wipe_map(std::map<std::string, std::string>& keys) {
  for (auto& [name, value] : keys) wipe_secret(value);
}

struct KeyStore {
  // Look-ups share it; writes, drops and refreshes hold it alone.
  std::shared_mutex cache_mutex;
  std::unordered_map<std::string, CachedSecret> cache;
  std::unordered_map<std::string, std::uint64_t> write_counters;
  std::uint64_t cache_epoch = 0;

  std::mutex generation_mutex;
  std::optional<std::string> last_token;
  // When the next refresh is due (steady clock ticks; 0 before the first): a look-up before
  // then takes no lock but the cache's, shared.
  std::atomic<std::chrono::steady_clock::rep> next_check{0};

  std::mutex lookup_mutex;
  std::atomic<std::uint8_t> has_provider_keys{255};
  std::atomic<std::uint64_t> token_counter{0};
  // Whether the last read the credential store was asked found no store there at all.
  std::atomic<bool> credential_store_missing{false};

  // The caller holds generation_mutex.
  void refresh(bool force) {
    const auto now = std::chrono::steady_clock::now();
    if (!force && now.time_since_epoch().count() < next_check.load(std::memory_order_relaxed)) return;
    next_check.store((now + kRefreshInterval).time_since_epoch().count(), std::memory_order_relaxed);
    // Never waits on a FIFO planted at the path; a token is at most 64 bytes.
    auto text = core::read_whole_file(keys_generation_path(), 4096);
    if (!text) return;
    std::string_view token = std::string_view(*text).substr(0, 65);
    while (!token.empty() && blank(token.substr(0, 1))) token.remove_prefix(1);
    while (!token.empty() && blank(token.substr(token.size() - 1))) token.remove_suffix(1);
    if (token.empty() || token.size() > 64) return;
    if (last_token && *last_token == token) return;
    last_token = std::string(token);
    std::lock_guard lock(cache_mutex);
    for (auto it = cache.begin(); it != cache.end();) {
      if (it->second.state == State::refused) {
        ++it;
        continue;
      }
      wipe_entry(it->second);
      it = cache.erase(it);
    }
    ++cache_epoch;
  }

  void cache_put(const std::string& name, std::optional<CachedSecret> entry) {
    std::lock_guard lock(cache_mutex);
    ++write_counters[name];
    auto it = cache.find(name);
    if (it != cache.end()) wipe_entry(it->second);
    if (entry) cache[name] = std::move(*entry);
    else if (it != cache.end()) cache.erase(it);
  }
};

KeyStore& store() {
  static KeyStore* s = new KeyStore;  // lives until the process ends
  return *s;
}

std::string new_token(KeyStore& s) {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto nanos = since.count() < 0 ? 0 : std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  char buf[80];
  std::snprintf(buf, sizeof buf, "%llx-%llx-%llx", static_cast<unsigned long long>(platform::process_id()),
                static_cast<unsigned long long>(nanos), static_cast<unsigned long long>(s.token_counter++));
  return buf;
}

int put(const std::string& name, const std::string& value, bool provider) {
  KeyStore& s = store();
  if (platform::credential_write(name, value)) {
    s.cache_put(name, CachedSecret{State::present, value});
    keys_file_remove(name);
    if (provider) s.has_provider_keys = 1;
    bump_keys_generation();
    return kStoredInCredentials;
  }
  s.cache_put(name, std::nullopt);
  if (!keys_file_insert(name, value)) return kNotStored;
  if (provider) s.has_provider_keys = 1;
  bump_keys_generation();
  return kStoredInKeysFile;
}

}  // namespace

fs::path keys_file_path() { return settings::config_dir() / "keys.json"; }
fs::path keys_generation_path() { return settings::config_dir() / "keys.gen"; }

namespace {

// What the file gave: its map, or that an existing file could not be read at all (then no
// write may replace it, or the secrets it holds would be lost).
struct KeysFile {
  std::map<std::string, std::string> keys;
  bool unreadable = false;
};

struct SetAside {
  std::mutex mu;
  std::optional<fs::path> latest;
  std::atomic<std::uint64_t> count{0};
  std::atomic<void (*)()> wake{nullptr};
};

SetAside& set_asides() {
  static auto* s = new SetAside;  // lives until the process ends
  return *s;
}

// A file that does not parse, or a folder in its place, is set aside under a dated name, so an
// insert never overwrites secrets a person may still recover by hand. A name already taken (two
// set asides in one second) is never replaced: ".1", ".2", … follow.
void set_aside(const fs::path& path) {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  fs::path base = path;
  base += std::string(".unreadable-") + stamp;
  for (int i = 0; i < 100; ++i) {
    fs::path aside = base;
    if (i > 0) aside += "." + std::to_string(i);
    auto moved = platform::rename_no_replace(path, aside);
    if (!moved) {
      if (moved.error().kind == IoKind::AlreadyExists) continue;
      return;
    }
    SetAside& s = set_asides();
    {
      std::lock_guard lock(s.mu);
      s.latest = std::move(aside);
    }
    s.count.fetch_add(1);
    if (auto* wake = s.wake.load()) wake();
    return;
  }
}

// Held from the load of keys.json to the write of its change, so two changes at once, from
// two threads or two processes, never write back a copy missing the other's secret. The lock is
// on the folder: keys.json itself is replaced on every write, and no extra file is left there.
class KeysFileLock {
 public:
  KeysFileLock() : in_process_(mutex()) {
    const fs::path dir = keys_file_path().parent_path();
    std::error_code ec;
    fs::create_directories(dir, ec);
    fd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ >= 0)
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
  }
  ~KeysFileLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  KeysFileLock(const KeysFileLock&) = delete;
  KeysFileLock& operator=(const KeysFileLock&) = delete;

 private:
  static std::mutex& mutex() {
    static auto* m = new std::mutex;  // writers may run at exit
    return *m;
  }
  std::lock_guard<std::mutex> in_process_;
  int fd_ = -1;
};

KeysFile load_keys_file() {
  KeysFile out;
  const fs::path path = keys_file_path();
  // A writer killed before its rename left its temporary beside the file.
  platform::sweep_temporaries_once(path.parent_path());
  auto text = core::read_whole_file(path);
  if (!text) {
    if (text.error().kind == IoKind::IsADirectory) set_aside(path);
    std::error_code ec;
    out.unreadable = fs::symlink_status(path, ec).type() != fs::file_type::not_found;
    return out;
  }
  KeysText read = read_keys_text(*text);
  wipe_secret(*text);
  out.keys = std::move(read.keys);
  if (!read.whole) {
    wipe_map(out.keys);
    out.keys.clear();
    set_aside(path);
    std::error_code ec;
    out.unreadable = fs::exists(path, ec);  // still there: the rename failed
  }
  return out;
}

}  // namespace

KeysText read_keys_text(std::string_view text) {
  KeysText out;
  json::Document doc;
  auto root = doc.parse(text);
  if (!root || !(*root)->is_object()) return out;
  out.whole = true;
  for (const auto& m : (*root)->object()) {
    if (!m.value.is_string()) {
      out.whole = false;
      continue;
    }
    auto& slot = out.keys[std::string(m.key)];
    wipe_secret(slot);
    slot = std::string(m.value.str);
  }
  return out;
}

std::map<std::string, std::string> read_keys_file() { return load_keys_file().keys; }

bool write_keys_file(const std::map<std::string, std::string>& keys) {
  const fs::path path = keys_file_path();
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  std::string text;
  json::Writer w(text, true);
  w.begin_object();
  for (const auto& [name, value] : keys) {
    w.key(name);
    w.string(value);
  }
  w.end_object();
  core::AtomicWriteOptions options{core::kSecretFileMode};
  options.fixed_mode = true;
  options.reusable_temp = true;  // a writer killed midway leaves one temporary, not one per write
  const bool ok = core::replace_file_atomically(path, text, options).has_value();
  wipe_secret(text);
  return ok;
}

std::optional<std::string> keys_file_has(const std::string& name) {
  auto keys = read_keys_file();
  std::optional<std::string> out;
  if (auto it = keys.find(name); it != keys.end() && !blank(it->second)) out = it->second;
  wipe_map(keys);
  return out;
}

bool keys_file_insert(const std::string& name, const std::string& value) {
  KeysFileLock lock;
  KeysFile file = load_keys_file();
  if (file.unreadable) return false;
  auto& keys = file.keys;
  auto& slot = keys[name];
  wipe_secret(slot);
  slot = value;
  const bool ok = write_keys_file(keys);
  wipe_map(keys);
  return ok;
}

bool keys_file_remove(const std::string& name) {
  KeysFileLock lock;
  KeysFile file = load_keys_file();
  if (file.unreadable) return false;
  auto& keys = file.keys;
  auto it = keys.find(name);
  if (it == keys.end()) {
    wipe_map(keys);
    return false;
  }
  wipe_secret(it->second);
  keys.erase(it);
  const bool ok = write_keys_file(keys);
  wipe_map(keys);
  return ok;
}

std::vector<std::string> saved_provider_key_ids(std::string_view prefix) {
  auto keys = read_keys_file();
  std::vector<std::string> out;
  for (const auto& [name, value] : keys)
    if (name.starts_with(prefix)) out.push_back(name);
  wipe_map(keys);
  return out;  // the map's order is ascending bytes already
}

CachedSecret keystore_get(const std::string& name) {
  KeyStore& s = store();
  if (std::chrono::steady_clock::now().time_since_epoch().count() >= s.next_check.load(std::memory_order_relaxed)) {
    std::lock_guard g(s.generation_mutex);
    s.refresh(false);
  }
  {
    std::shared_lock lock(s.cache_mutex);
    if (auto it = s.cache.find(name); it != s.cache.end()) return it->second;
  }
  std::lock_guard lookup(s.lookup_mutex);
  std::uint64_t counter = 0, epoch = 0;
  {
    std::lock_guard lock(s.cache_mutex);
    if (auto it = s.cache.find(name); it != s.cache.end()) return it->second;
    if (auto c = s.write_counters.find(name); c != s.write_counters.end()) counter = c->second;
    epoch = s.cache_epoch;
  }
  CachedSecret got;
  platform::KeyRead read = platform::credential_read(name);
  s.credential_store_missing.store(read.no_store, std::memory_order_relaxed);
  switch (read.status) {
    case platform::KeyRead::Status::found: got = {State::present, std::move(read.secret)}; break;
    case platform::KeyRead::Status::not_found: got = {State::absent, {}}; break;
    case platform::KeyRead::Status::failed:
      got = {State::refused, {}};
      logsink::log_keychain_refused_event("read", name, platform::key_error_text(read.kind));
      break;
  }
  std::lock_guard lock(s.cache_mutex);
  const auto c = s.write_counters.find(name);
  const bool unchanged = (c == s.write_counters.end() ? 0 : c->second) == counter && s.cache_epoch == epoch;
  if (unchanged) {
    s.cache[name] = got;
    return got;
  }
  // Written, deleted or dropped meanwhile: the cache's word is newer than this read.
  if (auto it = s.cache.find(name); it != s.cache.end()) {
    wipe_entry(got);
    return it->second;
  }
  return got;
}

int keystore_put(const std::string& name, const std::string& value) {
  if (blank(value)) {
    const bool removed = keystore_delete(name);
    store().has_provider_keys = 255;
    if (removed) bump_keys_generation();
    return kNotStored;
  }
  return put(name, value, true);
}

int keystore_put_scoped(const std::string& name, const std::string& value) {
  if (name.find(':') == std::string::npos || blank(value)) return kNotStored;
  return put(name, value, false);
}

bool keystore_delete(const std::string& name) {
  KeyStore& s = store();
  platform::KeyErrorKind kind{};
  bool removed = false;
  switch (platform::credential_delete(name, &kind)) {
    case platform::KeyDelete::deleted:
      removed = true;
      s.cache_put(name, CachedSecret{State::absent, {}});
      break;
    case platform::KeyDelete::no_entry: s.cache_put(name, CachedSecret{State::absent, {}}); break;
    case platform::KeyDelete::failed:
      logsink::log_keychain_refused_event("delete", name, platform::key_error_text(kind));
      s.cache_put(name, CachedSecret{State::refused, {}});
      break;
  }
  if (keys_file_remove(name)) removed = true;
  return removed;
}

void bump_keys_generation() {
  KeyStore& s = store();
  std::lock_guard g(s.generation_mutex);
  s.refresh(true);
  const std::string token = new_token(s);
  std::error_code ec;
  fs::create_directories(keys_generation_path().parent_path(), ec);
  if (core::replace_file_atomically(keys_generation_path(), token)) {
    s.last_token = token;
    // The rename itself must reach the disk, or a crash can bring the old token back.
    const int dir = ::open(keys_generation_path().parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      (void)::fsync(dir);
      ::close(dir);
    }
  }
}

std::optional<std::string> server_secret_lookup(std::string_view prefix, std::string_view variable) {
  const std::string name = std::string(prefix) + std::string(variable);
  CachedSecret got = keystore_get(name);
  if (got.state == State::present) return std::move(got.value);
  return keys_file_has(name);
}

std::optional<fs::path> key_file_kept_as() {
  SetAside& s = set_asides();
  std::lock_guard lock(s.mu);
  return s.latest;
}

std::string key_file_unreadable_text(const fs::path& kept_as) {
  return "Drav couldn't read your key file; it was kept as " + kept_as.string() + " \u2014 save your keys again.";
}

std::uint64_t key_files_set_aside() { return set_asides().count.load(); }

void set_key_file_aside_wake(void (*wake)()) { set_asides().wake.store(wake); }

bool credential_store_missing() { return store().credential_store_missing.load(std::memory_order_relaxed); }

std::uint8_t has_provider_keys() { return store().has_provider_keys; }
void set_has_provider_keys(std::uint8_t v) { store().has_provider_keys = v; }

CachedSecret::State keystore_cached_state(const std::string& name) {
  KeyStore& s = store();
  std::lock_guard lock(s.cache_mutex);
  auto it = s.cache.find(name);
  return it == s.cache.end() ? State::absent : it->second.state;
}

void reset_key_store_for_tests() {
  KeyStore& s = store();
  std::scoped_lock lock(s.generation_mutex, s.cache_mutex);
  for (auto& [name, e] : s.cache) wipe_entry(e);
  s.cache.clear();
  s.write_counters.clear();
  s.cache_epoch = 0;
  s.last_token.reset();
  s.next_check.store(0, std::memory_order_relaxed);
  s.has_provider_keys = 255;
  s.credential_store_missing = false;
  SetAside& a = set_asides();
  std::lock_guard aside_lock(a.mu);
  a.latest.reset();
  a.count.store(0);
}

}  // namespace drav::agent::mcp
