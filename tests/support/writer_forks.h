#pragma once
// A writer loop tool started once, which then forks each writer to be killed: a kill test
// starts hundreds of writers, and loading the tool's libraries anew for each is most of a
// round's time on a loaded machine. Each fork goes on from the tool's start as a fresh process
// would, with its own arguments.
//
// Tool side: serve_writer_forks(argc, argv) first thing in main. With WRITER_FORKS_FDS="IN OUT"
// set, the process reads one request per line on IN (the arguments after the tool's name,
// tab-separated), forks a writer for it with ATOMIC_WRITE_READY_FD set, and answers on OUT
// "R PID" once that writer finished its first change (or "F PID" when it never did within a
// minute: it is ended), then "S STATUS" once the writer ended (its wait status). It returns
// only in the forked writers, with argc and argv set to the request's; without the variable it
// returns at once.
//
// Test side: WriterForks.
#include <poll.h>
#include <sys/prctl.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace drav::test {

namespace writer_forks_detail {

// A line from `fd` without its newline; false at the end or on a timeout.
inline bool read_line(int fd, std::string& line, int timeout_ms) {
  line.clear();
  for (char ch;;) {
    if (timeout_ms >= 0) {
      pollfd pfd{fd, POLLIN, 0};
      if (::poll(&pfd, 1, timeout_ms) != 1) return false;
    }
    const ssize_t n = ::read(fd, &ch, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n != 1) return false;
    if (ch == '\n') return true;
    line += ch;
  }
}

inline void write_all(int fd, const std::string& s) {
  for (std::size_t at = 0; at < s.size();) {
    const ssize_t n = ::write(fd, s.data() + at, s.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    at += static_cast<std::size_t>(n);
  }
}

}  // namespace writer_forks_detail

inline void serve_writer_forks(int& argc, char**& argv) {
  namespace d = writer_forks_detail;
  const char* fds = std::getenv("WRITER_FORKS_FDS");
  if (fds == nullptr) return;
  int in = -1, out = -1;
  if (std::sscanf(fds, "%d %d", &in, &out) != 2) std::_Exit(2);
  ::unsetenv("WRITER_FORKS_FDS");
  const std::string tool = argv[0];
  for (std::string line;;) {
    if (!d::read_line(in, line, -1)) std::_Exit(0);
    int ready[2];
    if (::pipe(ready) != 0) std::_Exit(1);
    const pid_t self = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) std::_Exit(1);
    if (pid == 0) {
      ::close(in), ::close(out), ::close(ready[0]);
      // Never outlives the tool that forked it.
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::getppid() != self) std::_Exit(1);
      ::setenv("ATOMIC_WRITE_READY_FD", std::to_string(ready[1]).c_str(), 1);
      static std::vector<std::string> words;
      static std::vector<char*> ptrs;
      words = {tool};
      for (std::size_t at = 0; !line.empty() && at <= line.size();) {
        const std::size_t tab = std::min(line.find('\t', at), line.size());
        words.push_back(line.substr(at, tab - at));
        at = tab + 1;
      }
      for (auto& w : words) ptrs.push_back(w.data());
      ptrs.push_back(nullptr);
      argc = static_cast<int>(words.size());
      argv = ptrs.data();
      return;
    }
    ::close(ready[1]);
    pollfd pfd{ready[0], POLLIN, 0};
    char byte = 0;
    const bool signalled = ::poll(&pfd, 1, 60'000) == 1 && ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    if (!signalled) ::kill(pid, SIGKILL);
    d::write_all(out, std::string(signalled ? "R " : "F ") + std::to_string(pid) + "\n");
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    d::write_all(out, "S " + std::to_string(status) + "\n");
  }
}

// The test's end of a tool serving forks (see above).
class WriterForks {
 public:
  // With `capture_output`, what the writers print comes to output_line rather than to the
  // test's own output.
  explicit WriterForks(const std::string& tool, bool capture_output = false) {
    int req[2], rep[2], printed[2] = {-1, -1};
    if (::pipe2(req, O_CLOEXEC) != 0) return;
    if (::pipe2(rep, O_CLOEXEC) != 0) {
      ::close(req[0]), ::close(req[1]);
      return;
    }
    if (capture_output && ::pipe2(printed, O_CLOEXEC) != 0) {
      ::close(req[0]), ::close(req[1]), ::close(rep[0]), ::close(rep[1]);
      return;
    }
    std::vector<std::string> env_words;
    for (char** e = environ; *e; ++e)
      if (!std::string(*e).starts_with("WRITER_FORKS_FDS=")) env_words.push_back(*e);
    env_words.push_back("WRITER_FORKS_FDS=" + std::to_string(req[0]) + " " + std::to_string(rep[1]));
    std::vector<char*> env;
    for (auto& w : env_words) env.push_back(w.data());
    env.push_back(nullptr);
    std::string path = tool;
    char* args[] = {path.data(), nullptr};
    server_ = ::fork();
    if (server_ == 0) {
      // Ends with the test, so no writer is left running after a test that died.
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      ::fcntl(req[0], F_SETFD, 0);
      ::fcntl(rep[1], F_SETFD, 0);
      if (printed[1] >= 0) ::dup2(printed[1], 1);
      ::execve(path.c_str(), args, env.data());
      ::_exit(127);
    }
    ::close(req[0]), ::close(rep[1]);
    if (printed[1] >= 0) ::close(printed[1]);
    requests_ = req[1], replies_ = rep[0], printed_ = printed[0];
    if (server_ < 0) close_all();
  }
  ~WriterForks() {
    close_all();
    if (server_ > 0) {
      int status = 0;
      ::waitpid(server_, &status, 0);
    }
  }
  WriterForks(const WriterForks&) = delete;
  WriterForks& operator=(const WriterForks&) = delete;

  // A writer with these arguments, once it finished its first change: its pid, or -1 when it
  // could not start or never got that far within a minute (it is ended, and wait_status is
  // not to be called).
  pid_t start_when_ready(const std::vector<std::string>& args) {
    namespace d = writer_forks_detail;
    if (requests_ < 0) return -1;
    std::string line;
    for (std::size_t i = 0; i < args.size(); ++i) line += (i ? "\t" : "") + args[i];
    d::write_all(requests_, line + "\n");
    if (!d::read_line(replies_, line, 90'000) || line.size() < 3) return -1;
    const pid_t pid = std::atoi(line.c_str() + 2);
    if (line[0] == 'R' && pid > 0) return pid;
    (void)wait_status();
    return -1;
  }
  // The next line the writers printed (with `capture_output`); empty when none came in time.
  std::string output_line() {
    std::string line;
    if (printed_ < 0 || !writer_forks_detail::read_line(printed_, line, 90'000)) return {};
    return line;
  }
  // The wait status of the writer last started, once it has ended; none when the tool gave none.
  std::optional<int> wait_status() {
    std::string line;
    if (!writer_forks_detail::read_line(replies_, line, 90'000) || !line.starts_with("S ")) return std::nullopt;
    return std::atoi(line.c_str() + 2);
  }

 private:
  void close_all() {
    if (requests_ >= 0) ::close(requests_);
    if (replies_ >= 0) ::close(replies_);
    if (printed_ >= 0) ::close(printed_);
    requests_ = replies_ = printed_ = -1;
  }
  pid_t server_ = -1;
  int requests_ = -1, replies_ = -1, printed_ = -1;
};

}  // namespace drav::test
