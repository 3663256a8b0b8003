/*
 * Starts child processes, wires their streams and collects their exit status. spawn does the work
 * for every start: it finds the program, makes the pipes and starts the child through posix_spawn,
 * or through a hand-written fork when a parent-death signal is wanted. Both ways give the child
 * default signal handling, an empty signal mask and no descriptors beyond its streams and those
 * handed on. output builds on spawn, reads both streams to their end and then waits. A Child reaps
 * its process once and keeps the status.
 */
#include "drav/platform/command.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>
#include <cstring>
#include <ctime>

#include "drav/platform/path_search.h"
#include "drav/platform/process_tree.h"
#include "own_starts.h"

extern char** environ;

namespace drav::platform {
namespace {

// Folds ASCII letters only, so the result does not depend on the locale.
bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// The name ends at the first equals sign, as a value may hold more of them; an entry without one
// is all name.
std::string_view entry_name(std::string_view entry) {
  auto eq = entry.find('=');
  return eq == std::string_view::npos ? entry : entry.substr(0, eq);
}

// Searched when the child would have no PATH at all.
constexpr const char* kDefaultSearchPath = "/usr/local/bin:/usr/bin:/bin";

// posix_spawn's attribute and action objects, released on every path.
struct SpawnObjects {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  // Destroying an object that was never initialised is undefined, so each flag is set only after
  // its init succeeded.
  bool have_actions = false, have_attr = false;
  ~SpawnObjects() {
    if (have_actions) posix_spawn_file_actions_destroy(&actions);
    if (have_attr) posix_spawnattr_destroy(&attr);
  }
};

}  // namespace

void UniqueFd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

Result<std::pair<UniqueFd, UniqueFd>> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(Error::from_errno(errno, ""));
  // Both ends are owned from here on, so the error return below closes them.
  UniqueFd ends[2] = {UniqueFd(fds[0]), UniqueFd(fds[1])};
  // Kept above the standard descriptors, so wiring a child's streams never clobbers an end
  // (Drav may have been started with one of them closed).
  for (auto& end : ends) {
    if (end.get() > 2) continue;
    // The copy gets the lowest free number from 3 up, and reset then closes the low original.
    int moved = ::fcntl(end.get(), F_DUPFD_CLOEXEC, 3);
    if (moved < 0) return std::unexpected(Error::from_errno(errno, ""));
    end.reset(moved);
  }
  return std::pair<UniqueFd, UniqueFd>{std::move(ends[0]), std::move(ends[1])};
}

bool ExitStatus::exited() const { return WIFEXITED(raw); }
std::optional<int> ExitStatus::exit_code() const {
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  return std::nullopt;
}
std::optional<int> ExitStatus::signal() const {
  if (WIFSIGNALED(raw)) return WTERMSIG(raw);
  return std::nullopt;
}
// One number for both endings, as shells give it: an exit with 3 is 3, a death by SIGKILL (9) is
// 137.
int ExitStatus::code() const {
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
  return -1;
}

Result<ExitStatus> Child::wait() {
  // Once reaped, the pid may belong to another process, so the stored status answers every later
  // call.
  if (status_) return *status_;
  if (pid_ <= 0) return fail("no child to wait for", IoKind::InvalidInput);
  int st = 0;
  for (;;) {
    pid_t r = ::waitpid(pid_, &st, 0);
    if (r == pid_) break;
    if (r < 0 && errno == EINTR) continue;
    return std::unexpected(Error::from_errno(errno, ""));
  }
  status_ = ExitStatus{st};
  return *status_;
}

// An empty result means still running, no child, or a failed waitpid.
std::optional<ExitStatus> Child::try_wait() {
  if (status_) return status_;
  if (pid_ <= 0) return std::nullopt;
  int st = 0;
  pid_t r;
  do r = ::waitpid(pid_, &st, WNOHANG);
  while (r < 0 && errno == EINTR);
  if (r == pid_) status_ = ExitStatus{st};
  return status_;
}

// WNOWAIT leaves an ended child unreaped, so its pid cannot pass to another process until wait or
// try_wait collects it.
bool Child::ended_unreaped() const {
  if (status_ || pid_ <= 0) return true;
  siginfo_t info{};
  int r;
  do r = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
  while (r < 0 && errno == EINTR);
  // When nothing has ended, waitid succeeds and si_pid stays 0, which is why info starts zeroed.
  // An error counts as ended, so a caller does not go on waiting for a child that cannot be
  // observed.
  return r < 0 || info.si_pid == pid_;
}

bool is_session_secret_name(std::string_view name) {
  return iequals(name, "DRAV_TOKEN") || iequals(name, "DRAV_API_KEY");
}

Status write_all(int fd, std::string_view bytes) {
  // Block SIGPIPE on this thread so a closed reader gives EPIPE, and swallow the pending
  // signal we caused, whatever the process's own SIGPIPE disposition.
  sigset_t pipe_set, old_mask;
  sigemptyset(&pipe_set);
  sigaddset(&pipe_set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_set, &old_mask);
  sigset_t pending;
  sigpending(&pending);
  // A SIGPIPE that was already pending came from elsewhere, so it must not be swallowed below.
  bool was_pending = sigismember(&pending, SIGPIPE) == 1;
  Status result;
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // A write that returns 0 makes no progress; treating it as EIO keeps the loop from spinning.
    int err = n < 0 ? errno : EIO;
    if (err == EPIPE && !was_pending) {
      // A zero timeout takes the pending signal without waiting. This must happen before the old
      // mask returns, or the signal would be delivered then.
      struct timespec zero {};
      while (sigtimedwait(&pipe_set, nullptr, &zero) < 0 && errno == EINTR) {
      }
    }
    result = std::unexpected(Error::from_errno(err, ""));
    break;
  }
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  return result;
}

// Gives the value the child will see, not Drav's own. Later settings of a name override earlier
// ones, and a setting without a value means removed.
std::optional<std::string> Command::env_value(std::string_view name) const {
  if (scrub_ && is_session_secret_name(name)) return std::nullopt;
  std::optional<std::string> value;
  if (const char* v = std::getenv(std::string(name).c_str())) value = v;
  for (const auto& c : env_)
    if (c.name == name) value = c.value;
  return value;
}

std::vector<std::string> Command::child_environment() const {
  std::vector<std::string> out;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) out.emplace_back(*e);
  for (const auto& c : env_) {
    // The old entry goes first, so a name never appears twice.
    std::erase_if(out, [&](const std::string& entry) { return entry_name(entry) == c.name; });
    if (c.value) out.push_back(c.name + "=" + *c.value);
  }
  // Scrubbing comes last, so a secret name is removed even when it was set explicitly on the
  // command.
  if (scrub_)
    std::erase_if(out, [](const std::string& entry) { return is_session_secret_name(entry_name(entry)); });
  return out;
}

namespace {

// Descriptors handed on as fd 3, 4, ... are first copied this high, above any target.
constexpr int kHandedFdFloor = 64;

// posix_spawn cannot set a parent-death signal, so these children are forked by hand. Only
// async-signal-safe calls run between fork and exec; exec failures come back over a pipe.
int fork_exec_with_death_signal(pid_t* pid_out, const char* path, char* const* argv, char* const* envp,
                                const char* cwd, const Stdio::Kind kinds[3], const int fds[3], bool own_group,
                                bool new_session, int death_signal, const std::vector<int>& extra) {
  int errpipe[2];
  if (::pipe2(errpipe, O_CLOEXEC) != 0) return errno;
  // Above every descriptor the child is given, so placing those never clobbers the error pipe.
  if (!extra.empty() && errpipe[1] < kHandedFdFloor) {
    // Only the write end moves. The child never reads this pipe, so its copy of the read end may
    // be overwritten.
    const int moved = ::fcntl(errpipe[1], F_DUPFD_CLOEXEC, kHandedFdFloor);
    // Saved at once, since close may change errno.
    const int e = errno;
    ::close(errpipe[1]);
    if (moved < 0) {
      ::close(errpipe[0]);
      return e;
    }
    errpipe[1] = moved;
  }
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) {
    int e = errno;
    ::close(errpipe[0]);
    ::close(errpipe[1]);
    return e;
  }
  if (pid == 0) {
    // Sends the error number to the parent. _exit skips the exit handlers and buffered output
    // copied from the parent.
    auto die = [&](int e) {
      ssize_t w = ::write(errpipe[1], &e, sizeof e);
      (void)w;
      ::_exit(127);
    };
    sigset_t empty;
    sigemptyset(&empty);
    // Handlers go back to the default before the mask is cleared, so a signal arriving now cannot
    // run one of the parent's handlers in the child.
    for (int s = 1; s < NSIG; ++s)
      if (s != SIGKILL && s != SIGSTOP) ::signal(s, SIG_DFL);
    ::pthread_sigmask(SIG_SETMASK, &empty, nullptr);
    if (::prctl(PR_SET_PDEATHSIG, death_signal) != 0) die(errno);
    // A parent that died before prctl took effect would never trigger the signal. A changed parent
    // pid shows that case, and nobody is left to read an error.
    if (::getppid() != parent) ::_exit(127);
    // A session leader already leads a group of its own, so setpgid is not needed as well.
    if (new_session) {
      if (::setsid() < 0) die(errno);
    } else if (own_group && ::setpgid(0, 0) != 0) {
      die(errno);
    }
    if (cwd != nullptr && ::chdir(cwd) != 0) die(errno);
    for (int i = 0; i < 3; ++i) {
      if (kinds[i] == Stdio::Kind::Inherit) continue;
      int fd = fds[i];
      // A negative number stands for a null stream or a descriptor that was not valid; both get
      // /dev/null.
      if (fd < 0) fd = ::open("/dev/null", i == 0 ? O_RDONLY : O_WRONLY);
      if (fd < 0 || ::dup2(fd, i) < 0) die(errno);
    }
    for (std::size_t i = 0; i < extra.size(); ++i)
      if (::dup2(extra[i], static_cast<int>(3 + i)) < 0) die(errno);
    // Everything above the given descriptors closes but the error pipe, which exec closes itself.
    const unsigned first = 3 + static_cast<unsigned>(extra.size());
    // With two descriptors handed on, first is 5; if the error pipe is 66, then 5 to 65 and 67
    // upwards are closed.
    const unsigned keep = static_cast<unsigned>(errpipe[1]);
    if (keep > first) ::close_range(first, keep - 1, 0);
    ::close_range(std::max(keep + 1, first), ~0U, 0);
    ::execve(path, argv, envp);
    die(errno);
  }
  ::close(errpipe[1]);
  // The parent's write end had to close first, or this read would never end. A successful exec
  // closes the child's end and gives 0 bytes, while a failure gives one whole int.
  int child_err = 0;
  ssize_t r;
  do r = ::read(errpipe[0], &child_err, sizeof child_err);
  while (r < 0 && errno == EINTR);
  ::close(errpipe[0]);
  if (r == static_cast<ssize_t>(sizeof child_err)) {
    // The child failed before exec and no Child will own it, so it is reaped here.
    int st = 0;
    ::waitpid(pid, &st, 0);
    return child_err;
  }
  *pid_out = pid;
  return 0;
}

}  // namespace

// Uses up the stream settings and the handed-on descriptors: a second spawn of the same command
// inherits its streams unless they are set again. Any early return closes the descriptors opened
// so far through their owners.
Result<Child> Command::spawn() {
  // Descriptors handed to the child; closed in Drav when this function returns.
  UniqueFd given[3] = {std::move(stdin_.fd), std::move(stdout_.fd), std::move(stderr_.fd)};
  const Stdio::Kind kinds[3] = {stdin_.kind, stdout_.kind, stderr_.kind};
  stdin_ = Stdio::inherit();
  stdout_ = Stdio::inherit();
  stderr_ = Stdio::inherit();

  std::string resolved = program_;
  if (program_.find('/') == std::string::npos) {
    // The search uses the PATH the child will get, so a PATH set on the command also decides which
    // program runs.
    auto path = env_value("PATH");
    auto found = find_on_path(program_, path ? *path : kDefaultSearchPath);
    if (!found) return std::unexpected(Error::from_errno(ENOENT, ""));
    resolved = found->string();
  }

  UniqueFd parent_end[3];
  UniqueFd child_end[3];
  for (int i = 0; i < 3; ++i) {
    if (kinds[i] != Stdio::Kind::Pipe) continue;
    auto p = make_pipe();
    if (!p) return std::unexpected(p.error());
    // The child reads its input and writes its outputs, so the ends are swapped for stdin.
    if (i == 0) {
      child_end[i] = std::move(p->first);
      parent_end[i] = std::move(p->second);
    } else {
      parent_end[i] = std::move(p->first);
      child_end[i] = std::move(p->second);
    }
  }

  SpawnObjects so;
  if (int e = posix_spawn_file_actions_init(&so.actions)) return std::unexpected(Error::from_errno(e, ""));
  so.have_actions = true;
  if (int e = posix_spawnattr_init(&so.attr)) return std::unexpected(Error::from_errno(e, ""));
  so.have_attr = true;

  std::string cwd_text;
  if (cwd_) {
    cwd_text = cwd_->string();
    posix_spawn_file_actions_addchdir_np(&so.actions, cwd_text.c_str());
  }
  for (int i = 0; i < 3; ++i) {
    switch (kinds[i]) {
      case Stdio::Kind::Inherit: break;
      case Stdio::Kind::Null:
        posix_spawn_file_actions_addopen(&so.actions, i, "/dev/null", i == 0 ? O_RDONLY : O_WRONLY, 0);
        break;
      case Stdio::Kind::Pipe: posix_spawn_file_actions_adddup2(&so.actions, child_end[i].get(), i); break;
      case Stdio::Kind::Fd:
        if (given[i]) posix_spawn_file_actions_adddup2(&so.actions, given[i].get(), i);
        else posix_spawn_file_actions_addopen(&so.actions, i, "/dev/null", i == 0 ? O_RDONLY : O_WRONLY, 0);
        break;
    }
  }
  // Copied high first, so placing one at 3, 4, ... never overwrites another still to be placed.
  std::vector<UniqueFd> handed;
  std::vector<int> handed_fds;
  for (auto& fd : extra_fds_) {
    const int high = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, kHandedFdFloor);
    if (high < 0) return std::unexpected(Error::from_errno(errno, ""));
    handed.emplace_back(high);
    handed_fds.push_back(high);
    fd.reset();
  }
  extra_fds_.clear();
  for (std::size_t i = 0; i < handed_fds.size(); ++i)
    posix_spawn_file_actions_adddup2(&so.actions, handed_fds[i], static_cast<int>(3 + i));
  // Nothing of Drav's leaks into the child beyond its streams and the descriptors handed on.
  posix_spawn_file_actions_addclosefrom_np(&so.actions, static_cast<int>(3 + handed_fds.size()));

  // Blocked and ignored signals would otherwise carry over through exec. SIGKILL and SIGSTOP are
  // left out because their handling cannot be changed.
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  sigset_t empty, all;
  sigemptyset(&empty);
  sigfillset(&all);
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  posix_spawnattr_setsigmask(&so.attr, &empty);
  posix_spawnattr_setsigdefault(&so.attr, &all);
  if (new_session_) {
    flags |= POSIX_SPAWN_SETSID;
  } else if (own_group_) {
    flags |= POSIX_SPAWN_SETPGROUP;
    // Group 0 means a new group named after the child's own pid.
    posix_spawnattr_setpgroup(&so.attr, 0);
  }
  posix_spawnattr_setflags(&so.attr, flags);

  std::vector<std::string> argv_text;
  argv_text.push_back(program_);
  argv_text.insert(argv_text.end(), args_.begin(), args_.end());
  std::vector<char*> argv;
  // Pointers are taken only once the list is complete, because growing it could move the strings.
  // The name as given, not the resolved path, is the child's argv[0].
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text = child_environment();
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  int err = 0;
  // An owner that takes back orphans reaps the ended ones as it starts more, not on a timer.
  reap_adopted_orphans();
  const auto started = own_starts::hold();
  if (death_signal_ != 0) {
    const char* cwd_c = cwd_ ? cwd_text.c_str() : nullptr;
    int fds[3];
    for (int i = 0; i < 3; ++i)
      fds[i] = kinds[i] == Stdio::Kind::Pipe ? child_end[i].get() : kinds[i] == Stdio::Kind::Fd ? given[i].get() : -1;
    err = fork_exec_with_death_signal(&pid, resolved.c_str(), argv.data(), envp.data(), cwd_c, kinds, fds, own_group_,
                                      new_session_, death_signal_, handed_fds);
  } else {
    err = posix_spawn(&pid, resolved.c_str(), &so.actions, &so.attr, argv.data(), envp.data());
  }
  if (err != 0) return std::unexpected(Error::from_errno(err, ""));
  own_starts::note(pid, started);

  Child child(pid, process_start_time(pid).value_or(0));
  child.set_leads_session(new_session_);
  // The child's ends close when this function returns. If Drav kept a write end open, a reader of
  // these pipes would never see the end of output.
  child.stdin_pipe = std::move(parent_end[0]);
  child.stdout_pipe = std::move(parent_end[1]);
  child.stderr_pipe = std::move(parent_end[2]);
  return child;
}

// Runs the command to its end and gathers its output. An inherited stdin becomes /dev/null, so the
// child cannot take Drav's input. A stderr the caller has already redirected stays so, and its
// text is then empty.
Result<Output> Command::output() {
  if (stdin_.kind == Stdio::Kind::Inherit) stdin_ = Stdio::null();
  stdout_ = Stdio::piped();
  if (stderr_.kind == Stdio::Kind::Inherit) stderr_ = Stdio::piped();
  auto child = spawn();
  if (!child) return std::unexpected(child.error());
  child->stdin_pipe.reset();  // the child sees end of input at once
  Output out;
  UniqueFd* fds[2] = {&child->stdout_pipe, &child->stderr_pipe};
  std::string* sinks[2] = {&out.stdout_text, &out.stderr_text};
  char buf[8192];
  // Both pipes are watched together. Reading one to its end first could block for good while the
  // child waits on the other, full one.
  for (;;) {
    pollfd p[2];
    int n = 0;
    int which[2];
    for (int i = 0; i < 2; ++i) {
      if (!fds[i]->valid()) continue;
      p[n] = {fds[i]->get(), POLLIN, 0};
      which[n++] = i;
    }
    // Both streams have ended. Since poll has no timeout, this takes until every holder of a write
    // end has closed it, grandchildren included.
    if (n == 0) break;
    if (::poll(p, static_cast<nfds_t>(n), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int k = 0; k < n; ++k) {
      // A hang-up also sets revents, and the read that follows returns 0 and closes that end.
      if (p[k].revents == 0) continue;
      ssize_t r = ::read(p[k].fd, buf, sizeof buf);
      if (r > 0) sinks[which[k]]->append(buf, static_cast<std::size_t>(r));
      else if (r == 0 || errno != EINTR) fds[which[k]]->reset();
    }
  }
  child->stdout_pipe.reset();
  child->stderr_pipe.reset();
  // The wait comes after the reading, because a child blocked on a full pipe could not exit.
  auto st = child->wait();
  if (!st) return std::unexpected(st.error());
  out.status = *st;
  return out;
}

}  // namespace drav::platform
