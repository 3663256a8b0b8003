#pragma once
// The prepared-command record and its start: every child process of Drav goes through here.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "drav/core/result.h"

namespace drav::platform {

// An owned file descriptor, closed on destruction.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& o) noexcept : fd_(o.release()) {}
  UniqueFd& operator=(UniqueFd&& o) noexcept {
    if (this != &o) reset(o.release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  explicit operator bool() const { return valid(); }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

// A close-on-exec pipe: first the read end, then the write end.
Result<std::pair<UniqueFd, UniqueFd>> make_pipe();

// What one standard stream of the child is connected to.
struct Stdio {
  enum class Kind : std::uint8_t { Inherit, Null, Pipe, Fd };
  Kind kind = Kind::Inherit;
  UniqueFd fd;  // for Kind::Fd: the descriptor handed to the child (Drav's copy closes at start)

  static Stdio inherit() { return {}; }
  static Stdio null() { return Stdio{Kind::Null, {}}; }
  static Stdio piped() { return Stdio{Kind::Pipe, {}}; }
  static Stdio from_fd(UniqueFd f) { return Stdio{Kind::Fd, std::move(f)}; }
};

// How a child ended. `code()` is the exit status, or 128 + signal for a killed child.
struct ExitStatus {
  int raw = 0;  // as waitpid reports it
  bool exited() const;
  std::optional<int> exit_code() const;
  std::optional<int> signal() const;
  int code() const;
  bool success() const { return exit_code() == 0; }
};

// A started child. Dropping it neither kills nor waits.
class Child {
 public:
  Child() = default;
  Child(pid_t pid, std::uint64_t start_time) : pid_(pid), start_time_(start_time) {}
  Child(Child&&) noexcept = default;
  Child& operator=(Child&&) noexcept = default;

  pid_t pid() const { return pid_; }
  // Start time in clock ticks since boot (from /proc), so a reused pid is never mistaken for it.
  std::uint64_t start_time() const { return start_time_; }
  bool reaped() const { return status_.has_value(); }
  // Started by a Command with new_session(): it leads a session of its own.
  bool leads_session() const { return leads_session_; }
  void set_leads_session(bool on) { leads_session_ = on; }

  // Blocks until the child ends (EINTR retried). A second call repeats the first answer.
  Result<ExitStatus> wait();
  // The status when the child has ended, nothing while it runs.
  std::optional<ExitStatus> try_wait();
  // Whether the child has ended, leaving it unreaped: its pid, process group and session stay
  // reserved until wait, so nothing new can take them meanwhile. True when it cannot be asked.
  bool ended_unreaped() const;

  UniqueFd stdin_pipe;   // write end when stdin was Stdio::piped()
  UniqueFd stdout_pipe;  // read end when stdout was Stdio::piped()
  UniqueFd stderr_pipe;  // read end when stderr was Stdio::piped()

 private:
  pid_t pid_ = -1;
  std::uint64_t start_time_ = 0;
  bool leads_session_ = false;
  std::optional<ExitStatus> status_;
};

// Output of a command run to its end.
struct Output {
  ExitStatus status;
  std::string stdout_text;
  std::string stderr_text;
};

// One change to the child's environment relative to Drav's own, applied in order.
struct EnvChange {
  std::string name;
  std::optional<std::string> value;  // nothing: remove
};

class Command {
 public:
  explicit Command(std::string program) : program_(std::move(program)) {}
  Command(Command&&) noexcept = default;
  Command& operator=(Command&&) noexcept = default;

  Command& arg(std::string a) {
    args_.push_back(std::move(a));
    return *this;
  }
  Command& args(const std::vector<std::string>& more) {
    args_.insert(args_.end(), more.begin(), more.end());
    return *this;
  }
  Command& env(std::string name, std::string value) {
    env_.push_back({std::move(name), std::move(value)});
    return *this;
  }
  Command& env_remove(std::string name) {
    env_.push_back({std::move(name), std::nullopt});
    return *this;
  }
  Command& current_dir(std::filesystem::path dir) {
    cwd_ = std::move(dir);
    return *this;
  }
  // The child leads a process group of its own, so its whole group can be signalled.
  Command& own_process_group(bool on = true) {
    own_group_ = on;
    return *this;
  }
  // The child leads a session (and so a process group) of its own: everything it starts stays in
  // that session unless it leaves on purpose, so the session can be ended after the child.
  Command& new_session(bool on = true) {
    new_session_ = on;
    return *this;
  }
  // The child gets this signal when the thread that started it ends (PR_SET_PDEATHSIG), so it
  // cannot outlive its parent; start such children from one long-lived thread.
  Command& parent_death_signal(int sig) {
    death_signal_ = sig;
    return *this;
  }
  // Removes the session secrets (in any letter case) after every other change, at start.
  Command& scrub_secrets(bool on = true) {
    scrub_ = on;
    return *this;
  }
  // Hands the child one more descriptor, after its three streams: the first is its fd 3, the
  // next fd 4, and so on. Drav's copy closes at start, as a given stream's does.
  Command& pass_fd(UniqueFd fd) {
    extra_fds_.push_back(std::move(fd));
    return *this;
  }
  Command& set_stdin(Stdio s) {
    stdin_ = std::move(s);
    return *this;
  }
  Command& set_stdout(Stdio s) {
    stdout_ = std::move(s);
    return *this;
  }
  Command& set_stderr(Stdio s) {
    stderr_ = std::move(s);
    return *this;
  }

  const std::string& program() const { return program_; }
  void set_program(std::string p) { program_ = std::move(p); }
  const std::vector<std::string>& arguments() const { return args_; }
  const std::vector<EnvChange>& env_changes() const { return env_; }
  const std::optional<std::filesystem::path>& working_dir() const { return cwd_; }
  bool own_group() const { return own_group_; }
  bool scrubs_secrets() const { return scrub_; }
  Stdio::Kind stdin_kind() const { return stdin_.kind; }
  Stdio::Kind stdout_kind() const { return stdout_.kind; }
  Stdio::Kind stderr_kind() const { return stderr_.kind; }

  // The value this command gives a variable in the child (after every change).
  std::optional<std::string> env_value(std::string_view name) const;
  // Drav's environment with the changes applied, as NAME=value entries.
  std::vector<std::string> child_environment() const;

  // Starts the child. Given descriptors are consumed (closed in Drav) whatever the outcome.
  // A missing program or working folder is an error here.
  Result<Child> spawn();
  // Runs to the end with stdin null (unless set) and stdout/stderr captured.
  Result<Output> output();

 private:
  std::string program_;
  std::vector<std::string> args_;
  std::vector<EnvChange> env_;
  std::optional<std::filesystem::path> cwd_;
  bool own_group_ = false;
  bool new_session_ = false;
  bool scrub_ = false;
  int death_signal_ = 0;
  Stdio stdin_, stdout_, stderr_;
  std::vector<UniqueFd> extra_fds_;
};

// The variable names no child may see (compared without regard to letter case).
bool is_session_secret_name(std::string_view name);

// Start time (clock ticks since boot) of a live process, nothing when it is gone.
std::optional<std::uint64_t> process_start_time(pid_t pid);

// Writes all bytes; EPIPE is returned as an error without raising SIGPIPE in this process.
Status write_all(int fd, std::string_view bytes);

}  // namespace drav::platform
