/*
 * Gives a test an X display, either by joining a running server named in a file or by forking an
 * Xvfb of its own, and acts on its windows through shell tools such as xdotool, xprop and import.
 * DISPLAY goes into the process environment before the window manager is started or probed,
 * because child processes and shell commands find the server through it. Each process started here
 * leads its own process group, so the stored pid also serves to signal its descendants at
 * teardown.
 */
#include "support/x_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>

namespace drav::test {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Calls `done` at least once, even with a zero deadline. Time is checked only between calls, so a
// slow `done` can overrun the deadline.
bool poll_until(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (true) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(20ms);
  }
}

// The exit status is dropped and a failed popen gives an empty string, so callers judge success by
// the text alone.
std::string command_output(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  std::array<char, 4096> buf{};
  for (std::size_t n; (n = std::fread(buf.data(), 1, buf.size(), p)) > 0;) out.append(buf.data(), n);
  ::pclose(p);
  return out;
}

namespace {

// The parent gets the pid, or -1 when fork fails. A failed chdir or exec shows only later, as exit
// status 127 of the child. `argv` needs at least the program name.
pid_t spawn_x(const std::vector<std::string>& argv, const fs::path& cwd, const fs::path& log) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  ::setpgid(0, 0);
  const int fd = ::open(log.empty() ? "/dev/null" : log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  if (fd >= 0) {
    ::dup2(fd, 1);
    ::dup2(fd, 2);
    ::close(fd);
  }
  const int in = ::open("/dev/null", O_RDONLY);
  if (in >= 0) ::dup2(in, 0);
  if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(127);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  ::execvp(args[0], args.data());
  ::_exit(127);
}

// A true answer also reaps the child, so it comes once per process: asking again about the same
// pid makes waitpid fail and gives false.
bool exited(pid_t pid) {
  int status = 0;
  return ::waitpid(pid, &status, WNOHANG) == pid;
}

}  // namespace

XSession::XSession(bool with_window_manager, const std::string& screen) {
  if (with_window_manager && take_shared(screen)) {
    ::setenv("DISPLAY", display_.c_str(), 1);
    ready_ = true;
    return;
  }
  if (!start_server(screen)) {
    problem_ = "Xvfb did not start";
    return;
  }
  ::setenv("DISPLAY", display_.c_str(), 1);
  if (with_window_manager) {
    // Programs started before the window manager owns the screen never see its features. On a
    // loaded machine openbox can take long to come up, and it is started again if it gave up.
    int starts = 0;
    const bool wm_up = poll_until(
        [&] {
          // Runs on each poll: starts openbox the first time and again after an exit, three starts
          // at most. The root property read below appears once a window manager has announced
          // itself, so a live process alone does not count as up.
          if (wm_ <= 0 || exited(wm_)) {
            if (starts == 3) return false;
            ++starts;
            wm_ = spawn_x({"openbox"}, {}, {});
          }
          return command_output("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null").find("window id") !=
                 std::string::npos;
        },
        std::chrono::seconds(90));
    if (!wm_up) {
      problem_ = "openbox did not take " + display_ + " (started " + std::to_string(starts) + " times)";
      return;
    }
  }
  ready_ = true;
}

XSession::~XSession() {
  // Clients go before the window manager and the server they depend on. On a shared server `wm_`
  // and `server_` are still -1, so the two last stops do nothing and that server keeps running.
  for (auto& p : programs_) stop(p);
  if (shared_) {
    // The next test on this server starts as on a fresh one: no button held, pointer centred.
    xdotool("mouseup 1 mouseup 2 mouseup 3 mousemove 640 400");
  }
  stop(wm_);
  stop(server_);
}

bool XSession::take_shared(const std::string& screen) {
  const char* file = std::getenv("DRAV_X_DISPLAY_FILE");
  if (file == nullptr || *file == '\0' || screen != "1280x800x24") return false;
  std::string name = command_output("cat '" + std::string(file) + "' 2>/dev/null");
  while (!name.empty() && (name.back() == '\n' || name.back() == ' ')) name.pop_back();
  // The name must be a colon and digits, such as ":215", since it is pasted unquoted into the next
  // shell command.
  if (name.size() < 2 || name[0] != ':' ||
      name.find_first_not_of("0123456789", 1) != std::string::npos)
    return false;
  // Only a server whose window manager is still up; else the test starts its own.
  if (command_output("DISPLAY=" + name + " xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null").find("window id") ==
      std::string::npos)
    return false;
  display_ = name;
  shared_ = true;
  return true;
}

bool XSession::start_server(const std::string& screen) {
  const int first = 200 + int(::getpid() % 700);
  for (int i = 0; i < 40; ++i) {
    // Walks 40 numbers within 200 to 899, wrapping at the top. With pid % 700 = 690, `first` is
    // 890; i = 9 gives 899 and i = 10 gives 200 + 700 % 700 = 200.
    const int n = 200 + (first - 200 + i) % 700;
    // Only a quick filter: another server can still take the number after this check, and then the
    // pipe below reports the failure.
    if (fs::exists("/tmp/.X" + std::to_string(n) + "-lock")) continue;
    const std::string name = ":" + std::to_string(n);
    // The server writes its number on the pipe once it takes connections; a number another
    // server holds makes it exit, which closes the pipe instead.
    int ready[2];
    // Close-on-exec drops the original ends in the server, which keeps just the copy at descriptor
    // 3. The parent closes its write end too; otherwise a server that exits would never show as
    // end of file.
    if (::pipe2(ready, O_CLOEXEC) != 0) return false;
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::setpgid(0, 0);
      ::dup2(ready[1], 3);
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
      // -noreset: by default the server resets once its last client leaves, and drops a client
      // that connects meanwhile (a program starting while a probe disconnects).
      ::execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp", "-noreset",
               "-displayfd", "3", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(ready[1]);
    std::string said;
    pollfd fd{ready[0], POLLIN, 0};
    const auto end = std::chrono::steady_clock::now() + 15s;
    // The number may arrive in pieces, so only the newline counts as ready. A read of 0 means the
    // server exited, and the next number is tried without using up the 15 seconds.
    while (said.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) {
      if (::poll(&fd, 1, 100) <= 0) continue;
      char buf[32];
      const ssize_t got = ::read(ready[0], buf, sizeof buf);
      if (got <= 0) break;
      said.append(buf, std::size_t(got));
    }
    ::close(ready[0]);
    if (said.find('\n') != std::string::npos) {
      server_ = pid;
      display_ = name;
      return true;
    }
    // stop() overwrites its argument with -1, hence the copy of the const pid.
    pid_t group = pid;
    stop(group);
  }
  return false;
}

// Asks the whole group to end, waits up to 5 seconds for its leader, then kills the group. The
// guard matters because of the negation: 0 would signal the caller's own group, and -1 would turn
// into pid 1. Resetting to -1 makes a second stop harmless.
void XSession::stop(pid_t& group) {
  if (group <= 0) return;
  ::kill(-group, SIGTERM);
  if (!poll_until([&] { return exited(group); }, 5s)) {
    ::kill(-group, SIGKILL);
    ::waitpid(group, nullptr, 0);
  }
  group = -1;
}

pid_t XSession::launch(const std::vector<std::string>& argv, const fs::path& cwd, const fs::path& log) {
  const pid_t pid = spawn_x(argv, cwd, log);
  // The session keeps the pid and stops it in the destructor. A -1 from a failed fork is stored as
  // well, and stop() skips it.
  programs_.push_back(pid);
  return pid;
}

std::optional<std::string> XSession::wait_for_window(const std::string& name_pattern,
                                                     std::chrono::milliseconds deadline) {
  std::string id;
  // The pattern sits inside single quotes in a shell command, so it must not contain one.
  poll_until([&] {
    const std::string out =
        command_output("xdotool search --onlyvisible --name '" + name_pattern + "' 2>/dev/null | head -1");
    id = out.substr(0, out.find('\n'));
    return !id.empty();
  }, deadline);
  if (id.empty()) return std::nullopt;
  return id;
}

std::optional<WindowGeometry> XSession::geometry(const std::string& window) const {
  std::istringstream in(command_output("xdotool getwindowgeometry --shell " + window + " 2>/dev/null"));
  WindowGeometry g;
  int seen = 0;
  for (std::string line; std::getline(in, line);) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    const int value = std::atoi(line.c_str() + eq + 1);
    if (key == "X") g.x = value, ++seen;
    else if (key == "Y") g.y = value, ++seen;
    else if (key == "WIDTH") g.width = value, ++seen;
    else if (key == "HEIGHT") g.height = value, ++seen;
  }
  // All four keys must have been read. A window that is gone prints none of them and gives nullopt
  // rather than a zero geometry.
  if (seen != 4) return std::nullopt;
  return g;
}

std::string XSession::window_state(const std::string& window) const {
  return command_output("xprop -id " + window + " _NET_WM_STATE WM_STATE 2>/dev/null");
}

std::string XSession::pixel(const std::string& window, int x, int y) const {
  // "0,0: (5,5,5)  #050505  srgb(5,5,5)"
  const std::string out = command_output("import -window " + window + " -crop 1x1+" + std::to_string(x) + "+" +
                                         std::to_string(y) + " +repage txt:- 2>/dev/null");
  // The search starts after the first newline because the header line of the txt format begins
  // with '#' itself. The seven characters from the next '#' are the colour, here "#050505"; lower
  // case lets tests compare strings directly.
  const auto hash = out.find('#', out.find('\n'));
  if (hash == std::string::npos || hash + 7 > out.size()) return "";
  std::string hex = out.substr(hash, 7);
  for (auto& c : hex) c = char(std::tolower(static_cast<unsigned char>(c)));
  return hex;
}

void XSession::xdotool(const std::string& args) const {
  (void)std::system(("xdotool " + args + " >/dev/null 2>&1").c_str());
}

}  // namespace drav::test
