#include "settings/settings_store.h"

#include <fcntl.h>
#include <stdio.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <system_error>

#include "drav/core/log.h"
#include "drav/core/json/value.h"
#include "drav/core/shared_cell.h"
#include "settings/data_dirs.h"
#include "settings/session_file_writer.h"
#include "settings/text_util.h"

namespace drav::settings {
namespace fs = std::filesystem;
namespace {

constexpr int kCorruptNames = 100;  // settings.corrupt, settings.corrupt.1 … .99

struct Store {
  std::mutex fill_mu;
  std::atomic<bool> filled{false};
  // Poisoned when a holder of the write lock fails; only tests clear it.
  core::SharedRwCell<SettingsSnapshot> cell;
  std::mutex commit_mu;  // one change at a time: update_settings reads and commits under it
  std::mutex fault_mu;
  std::function<void()> fault;
};

Store& store() {
  static Store s;
  return s;
}

fs::path settings_path() { return config_dir() / "settings.json"; }

void ensure_filled(Store& s) {
  if (s.filled.load(std::memory_order_acquire)) return;
  std::lock_guard lock(s.fill_mu);
  if (s.filled.load(std::memory_order_relaxed)) return;
  auto first = std::make_shared<const DravSettings>(load_settings_file());
  *s.cell.write() = std::move(first);
  s.filled.store(true, std::memory_order_release);
}

// A file that exists but does not read is kept under the first free corrupt name, so the
// commit that replaces it loses nothing. False when it had to stay (all names taken).
bool move_unreadable_aside(const fs::path& path) {
  std::error_code ec;
  const auto st = fs::symlink_status(path, ec);
  if (ec || !fs::exists(st)) return true;
  if (auto text = detail::read_text_file(path); text && settings_text_reads(*text)) return true;
  for (int i = 0; i < kCorruptNames; ++i) {
    const fs::path aside =
        path.parent_path() / (i == 0 ? std::string("settings.corrupt") : "settings.corrupt." + std::to_string(i));
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EEXIST) return false;
  }
  return false;
}

void commit_locked(Store& s, const DravSettings& settings) {
  save_settings_file(settings);
  ensure_filled(s);
  std::function<void()> fault;
  {
    std::lock_guard lock(s.fault_mu);
    fault = s.fault;
  }
  auto copy = std::make_shared<const DravSettings>(settings);
  auto guard = s.cell.write();
  if (guard.was_poisoned()) return;
  if (fault) fault();  // a throwing fault poisons the cell as the guard unwinds
  *guard = std::move(copy);
}

}  // namespace

DravSettings load_settings_file() {
  auto text = detail::read_text_file(settings_path());
  if (!text) return default_settings();
  auto record = read_settings_text(*text);
  if (!record) return default_settings();
  return std::move(*record);
}

void save_settings_file(const DravSettings& settings) {
  const fs::path path = settings_path();
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (!move_unreadable_aside(path)) return;
  if (auto r = write_file_atomically(path, write_settings_text(settings)); !r)
    log::warn("drav::settings", r.error().message);
}

fs::path settings_file_path(const DravSettings& settings) {
  const fs::path path = settings_path();
  std::error_code ec;
  (void)fs::symlink_status(path, ec);  // only whether anything is there counts, a dangling link included
  if (ec) save_settings_file(settings);
  return path;
}

SettingsSnapshot settings_snapshot() {
  Store& s = store();
  ensure_filled(s);
  auto guard = s.cell.read();
  if (guard.was_poisoned()) return std::make_shared<const DravSettings>(default_settings());
  return *guard;
}

void commit_settings(const DravSettings& settings) {
  Store& s = store();
  std::lock_guard commit(s.commit_mu);
  commit_locked(s, settings);
}

void update_settings(const std::function<void(DravSettings&)>& change) {
  Store& s = store();
  std::lock_guard commit(s.commit_mu);
  ensure_filled(s);
  DravSettings next;
  bool poisoned = false;
  {
    auto guard = s.cell.read();
    poisoned = guard.was_poisoned();
    if (!poisoned) next = **guard;
  }
  // A poisoned store hands out defaults; the file still holds the user's last record.
  if (poisoned) next = load_settings_file();
  change(next);
  commit_locked(s, next);
}

std::vector<std::string> json_string_items(std::span<const json::Value> items) {
  std::vector<std::string> out;
  for (const auto& v : items) {
    if (v.is_string()) out.push_back(v.get<std::string>());
  }
  return out;
}

namespace testing {
void reset_settings_store() {
  Store& s = store();
  std::lock_guard commit(s.commit_mu);
  std::lock_guard fill(s.fill_mu);
  auto guard = s.cell.write();
  guard->reset();
  guard.clear_poison();
  s.filled.store(false);
}
void set_commit_fault(std::function<void()> fault) {
  Store& s = store();
  std::lock_guard lock(s.fault_mu);
  s.fault = std::move(fault);
}
}  // namespace testing

}  // namespace drav::settings
