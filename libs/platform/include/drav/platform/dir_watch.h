#pragma once
// Folders watched for entries that appear, go or are renamed (inotify), so a listing kept in
// memory knows when to read the disk again.
#include <filesystem>
#include <set>

namespace drav::platform {

class DirWatch {
 public:
  DirWatch();
  ~DirWatch();
  DirWatch(const DirWatch&) = delete;
  DirWatch& operator=(const DirWatch&) = delete;

  // False when the system gave no watcher: every listing must then be read again.
  bool ok() const { return fd_ >= 0; }
  // Watches the folder (once); false when it cannot be watched.
  bool watch(const std::filesystem::path& folder);
  // Whether anything changed in a watched folder since the last call; never waits.
  bool take_changes();
  // Forgets every watch.
  void clear();

 private:
  int fd_ = -1;
  std::set<std::filesystem::path> watched_;
};

}  // namespace drav::platform
