/*
 * Removes evicted conversation folders that have been quiet for longer than a given age. A sweep
 * lists the places where such folders can be, skips a place whose last two levels are not real
 * folders, then dates each subfolder by the newest time on itself or its direct entries and
 * deletes the old ones whole. Filesystem errors are passed over rather than reported, so one
 * unreadable folder does not stop the rest.
 */
#include "settings/evicted_sweep.h"

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "drav/core/clock.h"
#include "drav/core/thread.h"
#include "settings/data_dirs.h"

namespace drav::settings {
namespace fs = std::filesystem;
namespace {

using TimePoint = std::chrono::system_clock::time_point;

// lstat describes a link itself, not its target, so a link to a folder fails the folder checks
// built on this.
std::optional<struct stat> lstat_of(const fs::path& p) {
  struct stat st{};
  if (::lstat(p.c_str(), &st) != 0) return std::nullopt;
  return st;
}

bool is_real_dir(const fs::path& p) {
  auto st = lstat_of(p);
  return st && S_ISDIR(st->st_mode);
}

TimePoint mtime_of(const struct stat& st) {
  return TimePoint(std::chrono::duration_cast<TimePoint::duration>(
      std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
}

// Folder's own time and its direct entries' times; deeper changes do not count.
TimePoint newest_time(const fs::path& dir, const struct stat& own) {
  // The folder's own time is the floor: an empty or unreadable folder is judged by it alone.
  TimePoint newest = mtime_of(own);
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return newest;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    if (auto st = lstat_of(it->path())) newest = std::max(newest, mtime_of(*st));
  }
  return newest;
}

std::vector<fs::path> evicted_folders(const fs::path& root) {
  std::vector<fs::path> out;
  // Added without checking that it exists; the sweep tests each path before opening it.
  out.push_back(root / "conversations" / "evicted");
  std::error_code ec;
  fs::directory_iterator it(root / "accounts", ec);
  if (ec) return out;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    if (is_real_dir(it->path())) out.push_back(it->path() / "conversations" / "evicted");
  }
  return out;
}

// Walking through a linked `conversations` or `evicted` folder would delete outside the data root.
bool path_within_is_plain(const fs::path& evicted) {
  return is_real_dir(evicted) && is_real_dir(evicted.parent_path());
}

}  // namespace

std::size_t sweep_evicted_conversations(std::chrono::nanoseconds max_age) {
  return sweep_evicted_conversations(max_age, core::system_clock());
}

std::size_t sweep_evicted_conversations(std::chrono::nanoseconds max_age, const core::Clock& clock) {
  std::size_t deleted = 0;
  for (const fs::path& evicted : evicted_folders(user_data_root())) {
    if (!path_within_is_plain(evicted)) continue;
    std::error_code ec;
    fs::directory_iterator it(evicted, ec);
    if (ec) continue;
    const TimePoint current = clock.system_now();
    // Paths are collected first so that remove_all does not change the folder while it is being
    // iterated.
    std::vector<fs::path> entries;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      entries.push_back(it->path());
    }
    for (const fs::path& entry : entries) {
      auto st = lstat_of(entry);
      if (!st || !S_ISDIR(st->st_mode)) continue;
      const TimePoint newest = newest_time(entry, *st);
      // A time ahead of the clock counts as recent, so the folder stays.
      if (newest > current) continue;
      // The limit itself is still kept: with the 30-day age, a folder last changed exactly
      // 2,592,000 seconds ago stays and one a second older goes.
      if (current - newest > max_age) {
        std::error_code rm_ec;
        fs::remove_all(entry, rm_ec);
        if (!rm_ec) ++deleted;
      }
    }
  }
  return deleted;
}

// The count is for tests; a sweep that missed something tries again at the next start.
void evicted_sweep_thread_main() { (void)sweep_evicted_conversations(kEvictedMaxAge); }

void start_evicted_sweep_thread() { core::spawn_named_or_log("evicted-sweep", &evicted_sweep_thread_main); }

}  // namespace drav::settings
