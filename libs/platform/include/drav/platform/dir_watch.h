#pragma once
// Folders watched for entries that appear, go or are renamed (inotify), so a listing kept in
// memory knows when to read the disk again.
#include <cstdint>
#include <filesystem>
#include <set>

#include "drav/platform/command.h"

namespace drav::platform {

class DirWatch {
 public:
  // `writes`: a file written in place counts as a change too, not only entries that come and go.
  explicit DirWatch(bool writes = false);

  // False when the system gave no watcher: every listing must then be read again.
  bool ok() const { return fd_.valid(); }
  // For poll(2): readable while changes wait to be taken.
  int fd() const { return fd_.get(); }
  // Watches the folder (once); false when it cannot be watched.
  bool watch(const std::filesystem::path& folder);
  // Whether anything changed in a watched folder since the last call; never waits.
  bool take_changes();
  // Forgets every watch.
  void clear();

 private:
  UniqueFd fd_;
  std::uint32_t events_;
  std::set<std::filesystem::path> watched_;
};

}  // namespace drav::platform
