#include "drav/platform/wake_fd.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace drav::platform {

Result<WakeFd> WakeFd::open() {
  const int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (fd < 0) return std::unexpected(Error::from_errno(errno, "eventfd"));
  return WakeFd(UniqueFd(fd));
}

void WakeFd::raise() const {
  const std::uint64_t one = 1;
  // A full counter (EAGAIN) is still raised; nothing else can fail on a valid eventfd.
  while (::write(fd_.get(), &one, sizeof one) < 0 && errno == EINTR) {
  }
}

bool WakeFd::drain() const {
  std::uint64_t count = 0;
  for (;;) {
    const ssize_t n = ::read(fd_.get(), &count, sizeof count);
    if (n == sizeof count) return count > 0;
    if (n < 0 && errno == EINTR) continue;
    return false;  // EAGAIN: not raised
  }
}

}  // namespace drav::platform
