#include "settings/settings_store.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <system_error>

#include "drav/core/atomic_file.h"
#include "drav/core/file_read.h"
#include "drav/core/log.h"
#include "drav/core/json/value.h"
#include "drav/core/shared_cell.h"
#include "drav/core/thread.h"
#include "drav/platform/file_io.h"
#include "drav/platform/process_tree.h"
#include "settings/data_dirs.h"
#include "settings/session_file_writer.h"
#include "settings/unsaved_files.h"

namespace drav::settings {
namespace fs = std::filesystem;
namespace {

constexpr int kCorruptNames = 100;  // settings.corrupt, settings.corrupt.1 … .99

struct PendingWrite {
  fs::path path;  // taken at the commit: the folders may be pointed elsewhere before the write
  SettingsSnapshot record;
};

// The disk side of the commits. A commit only replaces `latest`, so a burst of them costs
// one write: the thread always takes the newest record.
struct Writer {
  std::mutex mu;
  std::condition_variable changed;
  std::optional<PendingWrite> latest;  // the newest commit, kept until it is on disk
  std::uint64_t queued = 0;            // commits handed over so far
  std::uint64_t taken = 0;             // the newest the thread has picked up
  std::uint64_t written = 0;           // the newest the thread has finished
  bool running = false;
  std::function<void()> hook;
};

struct Store {
  std::mutex fill_mu;
  std::atomic<bool> filled{false};
  // Poisoned when a holder of the write lock fails; only tests clear it.
  core::SharedRwCell<SettingsSnapshot> cell;
  std::mutex commit_mu;  // one change at a time: update_settings reads and commits under it
  std::mutex fault_mu;
  std::function<void()> fault;
  Writer writer;
};

Store& store() {
  static Store* s = new Store;  // never destroyed: the writer thread may outlive main
  return *s;
}

fs::path settings_path() { return config_dir() / "settings.json"; }

void ensure_filled(Store& s) {
  if (s.filled.load(std::memory_order_acquire)) return;
  std::lock_guard lock(s.fill_mu);
  if (s.filled.load(std::memory_order_relaxed)) return;
  static std::once_flag swept;
  std::call_once(swept, [] {
    remove_stale_temporaries(config_dir());
    remove_stale_temporaries(config_dir() / "tab_configs");
  });
  auto first = std::make_shared<const DravSettings>(load_settings_file());
  *s.cell.write() = std::move(first);
  s.filled.store(true, std::memory_order_release);
}

// A file that exists but does not read is kept under the first free corrupt name, so the
// commit that replaces it loses nothing. False when it had to stay (all names taken).
bool move_unreadable_aside(const fs::path& link_or_file) {
  std::error_code ec;
  const auto st = fs::symlink_status(link_or_file, ec);
  if (ec || !fs::exists(st)) return true;
  // Through a link, the file it leads to is set aside beside itself: the link stays, and the
  // write that follows goes through it.
  fs::path path = link_or_file;
  if (fs::is_symlink(st)) {
    path = fs::canonical(link_or_file, ec);
    if (ec) return true;  // leads nowhere yet: nothing to keep
  }
  if (auto text = core::read_utf8_file(path); text && settings_text_reads(*text)) return true;
  for (int i = 0; i < kCorruptNames; ++i) {
    const fs::path aside =
        path.parent_path() / (i == 0 ? std::string("settings.corrupt") : "settings.corrupt." + std::to_string(i));
    auto moved = platform::rename_no_replace(path, aside);
    if (moved) return true;
    if (moved.error().kind != IoKind::AlreadyExists) return false;
  }
  return false;
}

void save_settings_file_to(const fs::path& path, const DravSettings& settings);


void write_loop(Writer& w) {
  std::unique_lock lock(w.mu);
  for (;;) {
    w.changed.wait(lock, [&] { return w.queued > w.taken; });
    const PendingWrite job = *w.latest;
    const std::uint64_t generation = w.queued;
    w.taken = generation;
    const std::function<void()> hook = w.hook;
    lock.unlock();
    try {
      if (hook) hook();
      save_settings_file_to(job.path, *job.record);
    } catch (...) {
      // A write that threw is a write that failed; the thread stays for the next commit.
    }
    lock.lock();
    w.written = generation;
    if (w.written == w.queued) w.latest.reset();
    w.changed.notify_all();
  }
}

void queue_write(Writer& w, fs::path path, SettingsSnapshot record) {
  std::lock_guard lock(w.mu);
  w.latest = PendingWrite{std::move(path), std::move(record)};
  ++w.queued;
  if (!w.running) w.running = core::spawn_named("drav-settings", [&w] { write_loop(w); }).has_value();
  if (w.running) {
    w.changed.notify_all();
    return;
  }
  // No thread to be had: writing here is slow, losing the change is worse.
  save_settings_file_to(w.latest->path, *w.latest->record);
  w.taken = w.written = w.queued;
  w.latest.reset();
}

// The newest commit for `path` that is not on disk yet.
SettingsSnapshot unwritten_record(Writer& w, const fs::path& path) {
  std::lock_guard lock(w.mu);
  if (w.latest && w.latest->path == path) return w.latest->record;
  return nullptr;
}

void commit_locked(Store& s, const DravSettings& settings) {
  ensure_filled(s);
  std::function<void()> fault;
  {
    std::lock_guard lock(s.fault_mu);
    fault = s.fault;
  }
  auto copy = std::make_shared<const DravSettings>(settings);
  // The file gets the record even when the snapshot below cannot take it.
  queue_write(s.writer, settings_path(), copy);
  auto guard = s.cell.write();
  if (guard.was_poisoned()) return;
  if (fault) fault();  // a throwing fault poisons the cell as the guard unwinds
  *guard = std::move(copy);
}

}  // namespace

DravSettings load_settings_file() {
  const fs::path path = settings_path();
  if (auto queued = unwritten_record(store().writer, path)) return *queued;
  auto text = core::read_utf8_file(path);
  if (!text) return default_settings();
  auto record = read_settings_text(*text);
  if (!record) return default_settings();
  return std::move(*record);
}

void save_settings_file(const DravSettings& settings) { save_settings_file_to(settings_path(), settings); }

namespace {
void save_settings_file_to(const fs::path& path, const DravSettings& settings) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  // Another Drav process writes the same file: one write at a time, and none waits unseen.
  auto lock = core::lock_for_update(path);
  if (lock && !move_unreadable_aside(path)) return;
  const core::WriteResult written =
      lock ? core::replace_file_atomically(path, write_settings_text(settings)) : std::unexpected(lock.error());
  if (written) return note_file_saved(path.filename().string());
  log::warn("drav::settings", "could not save " + core::write_refusal_words(path, written.error()));
  note_file_unsaved(path, written.error());
}
}  // namespace

void flush_settings_writes() {
  Writer& w = store().writer;
  std::unique_lock lock(w.mu);
  w.changed.wait(lock, [&] { return w.written == w.queued; });
}

fs::path settings_file_path(const DravSettings& settings) {
  const fs::path path = settings_path();
  // The caller opens the file next: a commit on its way there has to land first.
  if (unwritten_record(store().writer, path)) flush_settings_writes();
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
  flush_settings_writes();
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
void set_write_hook(std::function<void()> hook) {
  Writer& w = store().writer;
  std::lock_guard lock(w.mu);
  w.hook = std::move(hook);
}
}  // namespace testing

}  // namespace drav::settings
