/*
 * Tells whether anything changed in a set of folders, using one non-blocking inotify descriptor.
 * Callers add folders with watch() and poll take_changes(), which drains the queue and answers yes
 * or no without decoding events; clear() starts again with no folders.
 */
#include "drav/platform/dir_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>

namespace drav::platform {

namespace {
constexpr std::uint32_t kEvents =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_Q_OVERFLOW;
}

DirWatch::DirWatch(bool writes)
    : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), events_(kEvents | (writes ? IN_CLOSE_WRITE : 0u)) {}

bool DirWatch::watch(const std::filesystem::path& folder) {
  if (!fd_) return false;
  if (watched_.contains(folder)) return true;
  // IN_ONLYDIR makes the kernel refuse a path that is not a folder. A failed add is not recorded,
  // so a later call tries again.
  if (inotify_add_watch(fd_.get(), folder.c_str(), events_ | IN_ONLYDIR) < 0) return false;
  watched_.insert(folder);
  return true;
}

bool DirWatch::take_changes() {
  // Without a descriptor changes cannot be seen, so the answer is always "changed".
  if (!fd_) return true;
  bool any = false;
  alignas(inotify_event) char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd_.get(), buf, sizeof buf);
    if (n > 0) {
      any = true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;  // EAGAIN: nothing more
  }
  return any;
}

void DirWatch::clear() {
  // A new descriptor drops the old watches and queued events together.
  fd_ = UniqueFd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  watched_.clear();
}

}  // namespace drav::platform
