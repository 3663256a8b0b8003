#include "drav/platform/limited_run.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "drav/platform/process_tree.h"

namespace drav::platform {

Result<Output> output_within(Command cmd, std::chrono::milliseconds limit) {
  using clock = std::chrono::steady_clock;
  const auto deadline = clock::now() + limit;
  cmd.set_stdin(Stdio::null()).set_stdout(Stdio::piped()).set_stderr(Stdio::null()).own_process_group();
  auto child = cmd.spawn();
  if (!child) return std::unexpected(child.error());
  Output out;
  auto remaining_ms = [&] {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
  };
  auto timed_out = [&]() -> Result<Output> {
    kill_child_tree(*child);
    return fail("timed out", IoKind::TimedOut);
  };
  char buf[8192];
  while (child->stdout_pipe.valid()) {
    pollfd p{child->stdout_pipe.get(), POLLIN, 0};
    const int left = remaining_ms();
    if (left == 0) return timed_out();
    const int r = ::poll(&p, 1, left);
    if (r < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (r == 0) return timed_out();
    const ssize_t n = ::read(p.fd, buf, sizeof buf);
    if (n > 0) out.stdout_text.append(buf, static_cast<std::size_t>(n));
    else if (n == 0 || errno != EINTR) child->stdout_pipe.reset();
  }
  // Output closed: the child is ending; still bounded, as it may have closed stdout early.
  for (;;) {
    if (auto st = child->try_wait()) {
      out.status = *st;
      return out;
    }
    if (remaining_ms() == 0) return timed_out();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace drav::platform
