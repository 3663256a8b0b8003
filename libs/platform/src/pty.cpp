/*
 * Starts a program on a new pseudo terminal and gives the caller the master end, with helpers to
 * resize it, read its input mode and turn a wait status into an exit code. Spawning prepares all
 * strings and descriptors first, then forks, and the child makes the slave its controlling
 * terminal before exec. A close-on-exec pipe tells the parent the outcome: a full record means a
 * step failed, end of file means that exec closed it. The lock shared with the orphan scans is
 * held from before the fork until the child is noted.
 */
#include "drav/platform/pty.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "drav/platform/path_search.h"
#include "own_starts.h"

extern char** environ;

namespace drav::platform {
namespace {

// The part before the first '=': "PATH=/bin" gives "PATH", and an entry without '=' is returned
// whole.
std::string_view entry_name(std::string_view entry) {
  auto eq = entry.find('=');
  return eq == std::string_view::npos ? entry : entry.substr(0, eq);
}

// What the child reports over the error pipe before it dies.
struct ChildFailure {
  int stage;  // 1 chdir, 2 exec, 3 terminal set-up
  int err;
};

// Runs in the vforked child, on the parent's memory: _exit skips the exit handlers and stream
// flushes that would otherwise act on the parent's state.
[[noreturn]] void child_fail(int fd, int stage) {
  ChildFailure f{stage, errno};
  ssize_t ignored = ::write(fd, &f, sizeof f);
  (void)ignored;  // unreported, the parent sees the exit instead
  ::_exit(127);
}

}  // namespace

// Follows the shell's convention: exit(3) gives 3, death by SIGKILL (9) gives 137. A status that
// is neither, such as a stop, gives -1.
int exit_code_from_status(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

Status resize_pty(int master_fd, std::uint16_t rows, std::uint16_t cols) {
  struct winsize ws {};
  ws.ws_row = rows;
  ws.ws_col = cols;
  if (::ioctl(master_fd, TIOCSWINSZ, &ws) != 0) return std::unexpected(Error::from_errno(errno, ""));
  return {};
}

std::optional<PtyInputMode> pty_input_mode(int master_fd) {
  struct termios t {};
  if (::tcgetattr(master_fd, &t) != 0) return std::nullopt;
  return PtyInputMode{(t.c_lflag & ECHO) != 0, (t.c_lflag & ICANON) != 0};
}

Result<PtyProcess> spawn_pty(const PtyCommand& cmd, std::uint16_t rows, std::uint16_t cols) {
  auto contains_nul = [](const std::string& s) { return s.find('\0') != std::string::npos; };
  // exec reads each string up to its first NUL, so an embedded one would silently cut the argument
  // short.
  for (const auto& a : cmd.args)
    if (contains_nul(a)) return fail("invalid encoding for raw command line text ", IoKind::InvalidInput);
  if (contains_nul(cmd.program)) return fail("invalid encoding for raw command line text ", IoKind::InvalidInput);

  // Everything the child needs is built before fork: after it only async-signal-safe calls.
  std::vector<std::string> env_text;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    std::string_view entry(*e);
    if (!is_session_secret_name(entry_name(entry))) env_text.emplace_back(entry);
  }
  for (const auto& [name, value] : cmd.env) {
    // Drops the inherited entry first, so a name never appears twice and the last value given for
    // it wins.
    std::erase_if(env_text, [&](const std::string& entry) { return entry_name(entry) == name; });
    if (!is_session_secret_name(name)) env_text.push_back(name + "=" + value);
  }
  std::string resolved = cmd.program;
  if (cmd.program.find('/') == std::string::npos) {
    std::string path = "/usr/local/bin:/usr/bin:/bin";
    // The search uses the PATH the child will get, including an override from cmd.env; the fixed
    // list serves only when none is set.
    for (const auto& e : env_text)
      if (entry_name(e) == "PATH") path = e.substr(5);
    auto found = find_on_path(cmd.program, path);
    if (!found) return fail("failed to start " + cmd.program + ": " + std::strerror(ENOENT), IoKind::NotFound);
    resolved = found->string();
  }
  std::vector<std::string> argv_text{cmd.program};
  argv_text.insert(argv_text.end(), cmd.args.begin(), cmd.args.end());
  // These point into argv_text and env_text, which must not change from here until exec.
  std::vector<char*> argv, envp;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string cwd = cmd.cwd ? cmd.cwd->string() : std::string();

  UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!master) return std::unexpected(Error::from_errno(errno, "failed to open a pseudo terminal"));
  if (::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0)
    return std::unexpected(Error::from_errno(errno, "failed to open a pseudo terminal"));
  char slave_name[128];
  if (::ptsname_r(master.get(), slave_name, sizeof slave_name) != 0)
    return std::unexpected(Error::from_errno(errno, "failed to open a pseudo terminal"));
  UniqueFd slave(::open(slave_name, O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!slave) return std::unexpected(Error::from_errno(errno, "failed to open a pseudo terminal"));
  struct termios tio {};
  if (::tcgetattr(slave.get(), &tio) == 0) {
    tio.c_iflag |= IUTF8;
    ::tcsetattr(slave.get(), TCSANOW, &tio);
  }
  if (auto r = resize_pty(master.get(), rows, cols); !r)
    return std::unexpected(Error::from_errno(r.error().os_code, "failed to size the pseudo terminal"));

  auto errpipe = make_pipe();
  if (!errpipe) return std::unexpected(errpipe.error());
  // Both must sit above the three standard descriptors the child is about to replace
  // (Drav may have been started with one of them closed).
  for (UniqueFd* fd : {&slave, &errpipe->second}) {
    // Left at 0 to 2, the error pipe would be overwritten by the dup2 calls, and a slave
    // duplicated onto its own number would keep close-on-exec and vanish at exec.
    if (fd->get() > 2) continue;
    int moved = ::fcntl(fd->get(), F_DUPFD_CLOEXEC, 3);
    if (moved < 0) return std::unexpected(Error::from_errno(errno, "failed to open a pseudo terminal"));
    fd->reset(moved);
  }
  const int err_fd = errpipe->second.get();
  const int slave_fd = slave.get();

  // vfork: the child borrows this process's memory until it execs, so a large window process
  // neither copies its page tables nor takes copy-on-write faults on every write afterwards.
  // Signals stay blocked until the child has reset every handler, so none of ours runs in it.
  sigset_t all, old_mask;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old_mask);
  // Held until the child is noted, so a scan under the same lock cannot take it for an orphan and
  // end or reap it.
  const auto started = own_starts::hold();
  pid_t pid = ::vfork();
  if (pid == 0) {
    sigset_t none;
    sigemptyset(&none);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &dfl, nullptr);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // TIOCSCTTY needs a session leader without a controlling terminal, which setsid provides; the
    // child's pid thereby also becomes its session and group id.
    if (::setsid() < 0 || ::ioctl(slave_fd, TIOCSCTTY, 0) != 0) child_fail(err_fd, 3);
    for (int fd = 0; fd < 3; ++fd)
      if (::dup2(slave_fd, fd) < 0) child_fail(err_fd, 3);
    // Close every other descriptor but the error pipe (close-on-exec, so exec closes it).
    if (err_fd > 3) ::syscall(SYS_close_range, 3u, static_cast<unsigned>(err_fd - 1), 0u);
    ::syscall(SYS_close_range, static_cast<unsigned>(err_fd + 1), UINT_MAX, 0u);
    // Comes before exec, so a relative program path containing '/' is resolved against the new
    // directory.
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) child_fail(err_fd, 1);
    ::execve(resolved.c_str(), argv.data(), envp.data());
    child_fail(err_fd, 2);
  }
  // Saved at once, since later calls may overwrite errno.
  const int fork_errno = errno;
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  if (pid < 0) return std::unexpected(Error::from_errno(fork_errno, "failed to start " + cmd.program));

  slave.reset();
  // While the parent held this write end, the read below would never see end of file after a
  // successful exec.
  errpipe->second.reset();
  ChildFailure f{};
  ssize_t n;
  do n = ::read(errpipe->first.get(), &f, sizeof f);
  while (n < 0 && errno == EINTR);
  // The failed child is reaped here and never noted, so no caller has to wait for it.
  if (n == static_cast<ssize_t>(sizeof f)) {
    int st = 0;
    while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    return std::unexpected(
        Error{"failed to start " + cmd.program + ": " + std::strerror(f.err), io_kind_from_errno(f.err), f.err});
  }
  own_starts::note(pid, started);
  PtyProcess proc;
  proc.pid = pid;
  // Stored with the pid to tell this process from a later one reusing the number; 0 means it could
  // not be read.
  proc.start_time = process_start_time(pid).value_or(0);
  proc.master = std::move(master);
  return proc;
}

}  // namespace drav::platform
