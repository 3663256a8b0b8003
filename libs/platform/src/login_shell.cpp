#include "drav/platform/login_shell.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>

#include "drav/platform/command.h"
#include "drav/platform/limited_run.h"
#include "drav/platform/process_tree.h"

namespace drav::platform {
namespace {

bool executable_file(const char* path) { return access(path, X_OK) == 0; }

}  // namespace

std::string login_shell_program() {
  const char* shell = std::getenv("SHELL");
  if (shell && shell[0] == '/' && executable_file(shell)) return shell;
  if (executable_file("/bin/bash")) return "/bin/bash";
  return "/bin/sh";
}

Result<std::string> run_login_shell(const std::string& shell, std::string_view script,
                                    std::chrono::milliseconds limit) {
  Command cmd(shell);
  cmd.args({"-l", "-i", "-c", std::string(script)}).scrub_secrets();
  // Its own group, so a profile's commands end with it; it dies with this thread, which waits for
  // it, and counts as a fact child, so an ending program ends it rather than leaving it to init.
  cmd.set_stdin(Stdio::null()).set_stdout(Stdio::piped()).set_stderr(Stdio::null()).own_process_group();
  cmd.parent_death_signal(SIGKILL);
  auto child = cmd.spawn();
  if (!child) return std::unexpected(Error::from_errno(child.error().os_code, "failed to start " + shell));
  const FactChildMark live(*child);

  const auto deadline = std::chrono::steady_clock::now() + limit;
  auto remaining_ms = [&]() -> int {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
  };
  auto timed_out = [&]() -> Result<std::string> {
    kill_child_tree(*child);
    return fail("the login shell did not finish in time", IoKind::TimedOut);
  };

  std::string out;
  char buf[8192];
  const int read_end = child->stdout_pipe.get();
  while (true) {
    int left = remaining_ms();
    if (left == 0) return timed_out();
    pollfd pfd{read_end, POLLIN, 0};
    int ready = poll(&pfd, 1, left);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    ssize_t got = read(read_end, buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    out.append(buf, static_cast<std::size_t>(got));
  }
  child->stdout_pipe.reset();

  // Output ended; give the shell the rest of the limit to exit.
  std::optional<ExitStatus> status;
  while (!(status = child->try_wait())) {
    if (remaining_ms() == 0) return timed_out();
    usleep(5000);
  }
  if (!status->success()) return fail("the login shell failed");
  return out;
}

}  // namespace drav::platform
