#include "drav/platform/login_shell.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <strings.h>
#include <vector>

#include "own_starts.h"

extern char** environ;

namespace drav::platform {
namespace {

bool is_secret_var(const char* entry) {
  const char* eq = std::strchr(entry, '=');
  std::size_t len = eq ? static_cast<std::size_t>(eq - entry) : std::strlen(entry);
  auto same = [&](const char* name) { return len == std::strlen(name) && strncasecmp(entry, name, len) == 0; };
  return same("DRAV_TOKEN") || same("DRAV_API_KEY");
}

bool executable_file(const char* path) { return access(path, X_OK) == 0; }

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

// Captures still running, by process group: a program that ends while its capture waits on a
// slow profile takes the capture with it rather than leaving it under init.
std::mutex g_live_lock;
std::set<pid_t>& live_groups() {
  static std::set<pid_t> groups;
  return groups;
}

void end_live_captures() {
  std::lock_guard lock(g_live_lock);
  for (pid_t group : live_groups()) kill(-group, SIGKILL);
}

struct LiveCapture {
  pid_t group;
  explicit LiveCapture(pid_t g) : group(g) {
    // The set is made before the handler is registered, so it is still there when the handler runs.
    live_groups();
    static const bool registered = std::atexit(end_live_captures) == 0;
    (void)registered;
    std::lock_guard lock(g_live_lock);
    live_groups().insert(group);
  }
  ~LiveCapture() {
    std::lock_guard lock(g_live_lock);
    live_groups().erase(group);
  }
  LiveCapture(const LiveCapture&) = delete;
  LiveCapture& operator=(const LiveCapture&) = delete;
};

}  // namespace

std::string login_shell_program() {
  const char* shell = std::getenv("SHELL");
  if (shell && shell[0] == '/' && executable_file(shell)) return shell;
  if (executable_file("/bin/bash")) return "/bin/bash";
  return "/bin/sh";
}

Result<std::string> run_login_shell(const std::string& shell, std::string_view script,
                                    std::chrono::milliseconds limit) {
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return std::unexpected(Error::from_errno(errno, "pipe"));
  Fd read_end{pipe_fds[0]};
  Fd write_end{pipe_fds[1]};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, write_end.fd, 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  sigset_t all_default;
  sigemptyset(&all_default);
  sigaddset(&all_default, SIGPIPE);
  sigaddset(&all_default, SIGINT);
  sigaddset(&all_default, SIGQUIT);
  sigaddset(&all_default, SIGHUP);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all_default);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> env;
  for (char** e = environ; e && *e; ++e)
    if (!is_secret_var(*e)) env.push_back(*e);
  env.push_back(nullptr);

  std::string script_text(script);
  std::string shell_arg0 = shell;
  char dash_l[] = "-l";
  char dash_i[] = "-i";
  char dash_c[] = "-c";
  char* argv[] = {shell_arg0.data(), dash_l, dash_i, dash_c, script_text.data(), nullptr};

  pid_t pid = -1;
  auto started = own_starts::hold();
  int rc = posix_spawn(&pid, shell.c_str(), &actions, &attr, argv, env.data());
  if (rc == 0) own_starts::note(pid, started);
  started.unlock();
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return std::unexpected(Error::from_errno(rc, "failed to start " + shell));
  const LiveCapture live(pid);
  close(write_end.fd);
  write_end.fd = -1;

  const auto deadline = std::chrono::steady_clock::now() + limit;
  auto remaining_ms = [&]() -> int {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
  };
  auto kill_group = [&] {
    kill(-pid, SIGKILL);
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  };

  std::string out;
  char buf[8192];
  while (true) {
    int left = remaining_ms();
    if (left == 0) {
      kill_group();
      return fail("the login shell did not finish in time", IoKind::TimedOut);
    }
    pollfd pfd{read_end.fd, POLLIN, 0};
    int ready = poll(&pfd, 1, left);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    ssize_t got = read(read_end.fd, buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    out.append(buf, static_cast<std::size_t>(got));
  }

  // Output ended; give the shell the rest of the limit to exit.
  int status = 0;
  while (true) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) return std::unexpected(Error::from_errno(errno, "waitpid"));
    if (remaining_ms() == 0) {
      kill_group();
      return fail("the login shell did not finish in time", IoKind::TimedOut);
    }
    usleep(5000);
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return fail("the login shell failed");
  return out;
}

}  // namespace drav::platform
