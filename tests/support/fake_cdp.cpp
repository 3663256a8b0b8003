/*
 * Runs the Python server as a child process for the lifetime of the object. The constructor writes
 * the script to a private folder, spawns the child and waits for the line that announces its port;
 * a port of 0 means the start failed. Stopping ends the child and waits for it, after which its
 * log can be read until the destructor removes the folder.
 */
#include "support/fake_cdp.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>

#include "support/test_dirs.h"

namespace drav::test {

FakeCdp::FakeCdp(const std::string& script_json) {
  std::random_device rd;
  // The process id and a random number keep servers of parallel tests, or several in one test, in
  // separate folders.
  dir_ = std::filesystem::temp_directory_path() /
         ("drav-fake-cdp-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
  std::filesystem::create_directories(dir_);
  std::ofstream(dir_ / "script.json") << script_json;
  platform::Command cmd(kPython3);
  cmd.arg((std::filesystem::path(DRAV_SOURCE_DIR) / "tests/support/fake_cdp.py").string())
      .arg("--script").arg((dir_ / "script.json").string())
      .arg("--log").arg((dir_ / "cdp.log").string());
  // Standard output is piped because the port arrives there, while errors go straight to the
  // test's own output.
  cmd.set_stdin(platform::Stdio::null()).set_stdout(platform::Stdio::piped()).set_stderr(platform::Stdio::inherit());
  auto child = cmd.spawn();
  if (!child) return;
  child_ = std::move(*child);
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The line may arrive in several reads, so pieces are collected until a newline. Polling for 200
  // ms at a time lets the 30 second deadline be noticed when the child stays silent.
  while (std::chrono::steady_clock::now() < deadline && line.find('\n') == std::string::npos) {
    pollfd p{child_.stdout_pipe.get(), POLLIN, 0};
    if (::poll(&p, 1, 200) <= 0) continue;
    char buf[256];
    const ssize_t n = ::read(child_.stdout_pipe.get(), buf, sizeof buf);
    if (n <= 0) break;
    line.append(buf, static_cast<std::size_t>(n));
  }
  // The prefix is ten characters long, so "listening 41234" is parsed from offset 10 and gives
  // 41234.
  if (line.starts_with("listening ")) port_ = static_cast<std::uint16_t>(std::atoi(line.c_str() + 10));
}

FakeCdp::~FakeCdp() {
  // The child must be gone before its folder is removed, as it logs there. The error code overload
  // keeps a failed removal from throwing out of the destructor.
  stop();
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

std::string FakeCdp::ws_url() const { return "ws://127.0.0.1:" + std::to_string(port_) + "/devtools/browser/fake"; }

void FakeCdp::stop() {
  // A second call does nothing. The pid check matters because kill with 0 or a negative pid
  // signals a whole group of processes.
  if (stopped_ || child_.pid() <= 0) return;
  stopped_ = true;
  ::kill(child_.pid(), SIGTERM);
  (void)child_.wait();
}

std::vector<std::string> FakeCdp::log_lines() const {
  std::vector<std::string> out;
  std::ifstream in(dir_ / "cdp.log");
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

}  // namespace drav::test
