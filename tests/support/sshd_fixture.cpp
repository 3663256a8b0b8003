/*
 * Runs sshd as a child process on a loopback port, with its keys and config in a temporary folder,
 * and one background thread that serves two listeners which accept and never speak. The
 * constructor goes in order: keys, config, spawn, wait until a connection succeeds, then the
 * listeners and their thread. A failed key, an early exit or a timeout leaves its reason in error_
 * and returns at once, so the thread exists only after sshd has answered. The destructor therefore
 * checks which parts exist before stopping them.
 */
#include "support/sshd_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>

namespace drav::test {
namespace fs = std::filesystem;
namespace {

// The address leaves the port at 0, so the kernel picks a free one and getsockname reads it back.
// When bind or listen fails, the result is -1 and `port` keeps its old value.
int listen_loopback(int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 16) != 0) {
    ::close(fd);
    return -1;
  }
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  port = ntohs(a.sin_port);
  return fd;
}

bool connects(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The child leaves through _exit when exec fails, so it runs none of the exit handlers it
// inherited from the test program; the parent then sees status 127.
pid_t spawn(const std::vector<std::string>& argv) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::vector<char*> a;
    for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    ::execvp(a[0], a.data());
    ::_exit(127);
  }
  return pid;
}

}  // namespace

// Blocks until the command ends. Only a normal exit with status 0 counts, so death by a signal is
// a failure too.
bool SshdFixture::run(const std::vector<std::string>& argv) {
  const pid_t pid = spawn(argv);
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    error_ = argv[0] + " failed";
    return false;
  }
  return true;
}

SshdFixture::SshdFixture(const std::string& extra_config) {
  const fs::path d = dir_.path();
  if (!run({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", (d / "host_key").string()}) ||
      !run({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", (d / "user_key").string()}))
    return;
  fs::copy_file(d / "user_key.pub", d / "authorized_keys");
  fs::create_directories(d / "home");
  // A free port: bound, noted, released for sshd.
  const int probe = listen_loopback(port_);
  ::close(probe);
  {
    std::ofstream k(d / "known_hosts");
    k << "[127.0.0.1]:" << port_ << " " << slurp(d / "host_key.pub");
  }
  {
    std::ofstream c(d / "sshd_config");
    c << "ListenAddress 127.0.0.1\nHostKey " << (d / "host_key").string() << "\nAuthorizedKeysFile "
      << (d / "authorized_keys").string() << "\nStrictModes no\nUsePAM no\nPasswordAuthentication no\n"
      << "KbdInteractiveAuthentication no\nPermitRootLogin prohibit-password\nPidFile " << (d / "sshd.pid").string()
      << "\nLogLevel ERROR\n"
      // A home of its own, so the login shell reads no start-up files of this machine's user.
      << "SetEnv HOME=" << (d / "home").string() << "\n"
      << extra_config;
  }
  // Run as root, sshd wants its privilege-separation folder.
  if (::geteuid() == 0) fs::create_directories("/run/sshd");
  const char* sshd = fs::exists("/usr/sbin/sshd") ? "/usr/sbin/sshd" : "sshd";
  // -D keeps sshd in the foreground, so this pid stays the one to wait for and to signal.
  sshd_ = spawn({sshd, "-D", "-e", "-f", (d / "sshd_config").string(), "-p", std::to_string(port_)});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!connects(port_)) {
    int status = 0;
    if (::waitpid(sshd_, &status, WNOHANG) == sshd_) {
      // The child has just been reaped; clearing the pid keeps the destructor from signalling a
      // number that may belong to another process by then.
      sshd_ = -1;
      error_ = "sshd exited at start";
      return;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      // Here sshd_ stays set, so the destructor still ends the process.
      error_ = "sshd did not listen";
      return;
    }
    ::poll(nullptr, 0, 20);
  }
  silent_fd_ = listen_loopback(silent_port_);
  hang_up_fd_ = listen_loopback(hang_up_port_);
  silent_ = std::thread([this] {
    // Held open until the thread ends, so a client stays connected and waits for a banner that
    // never comes.
    std::vector<int> held;
    std::vector<std::pair<int, std::chrono::steady_clock::time_point>> hanging;
    while (!stop_) {
      pollfd p[2] = {{silent_fd_, POLLIN, 0}, {hang_up_fd_, POLLIN, 0}};
      // The 50 ms limit bounds how long the loop takes to notice stop_, and with it the join in
      // the destructor.
      if (::poll(p, 2, 50) > 0) {
        if (p[0].revents & POLLIN)
          if (const int c = ::accept4(silent_fd_, nullptr, nullptr, SOCK_CLOEXEC); c >= 0) held.push_back(c);
        if (p[1].revents & POLLIN)
          if (const int c = ::accept4(hang_up_fd_, nullptr, nullptr, SOCK_CLOEXEC); c >= 0)
            hanging.emplace_back(c, std::chrono::steady_clock::now() + std::chrono::seconds(1));
      }
      // Runs after a poll that timed out as well: a connection accepted at 0 ms is due at 1000 ms
      // and is closed on the first pass after that, about 50 ms later at most.
      std::erase_if(hanging, [](const auto& h) {
        if (std::chrono::steady_clock::now() < h.second) return false;
        ::close(h.first);
        return true;
      });
    }
    for (int c : held) ::close(c);
    for (const auto& h : hanging) ::close(h.first);
  });
}

SshdFixture::~SshdFixture() {
  // The thread must be joined before its listeners are closed, or it could poll descriptor numbers
  // that are already closed or reused.
  stop_ = true;
  if (silent_.joinable()) silent_.join();
  if (silent_fd_ >= 0) ::close(silent_fd_);
  if (hang_up_fd_ >= 0) ::close(hang_up_fd_);
  if (sshd_ > 0) {
    ::kill(sshd_, SIGTERM);
    ::waitpid(sshd_, nullptr, 0);
  }
}

std::vector<std::string> SshdFixture::ssh_args() const {
  const fs::path d = dir_.path();
  // The port must stay the second element: silent_args and hang_up_args replace a[1] to aim
  // elsewhere.
  return {"-p", std::to_string(port_), "-i", (d / "user_key").string(), "-o",
          "UserKnownHostsFile=" + (d / "known_hosts").string(), "-o", "IdentitiesOnly=yes"};
}

std::vector<std::string> SshdFixture::silent_args() const {
  auto a = ssh_args();
  a[1] = std::to_string(silent_port_);
  return a;
}

std::vector<std::string> SshdFixture::hang_up_args() const {
  auto a = ssh_args();
  a[1] = std::to_string(hang_up_port_);
  return a;
}

}  // namespace drav::test
