/*
 * Runs a Python relay script as a child process for the lifetime of a FakeRelay object. The
 * constructor writes the scenario into a fresh folder, spawns the script with that file and a log
 * path, and takes the port from the child's stdout; a port still at 0 means it did not start. The
 * log readers open the log anew on each call, so they show what had been written by then. stop()
 * ends the child and keeps its exit code, and the destructor calls it before deleting the folder.
 */
#include "support/fake_relay.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "drav/core/json/value.h"
#include "settings/session.h"
#include "support/temp_home.h"
#include "support/test_dirs.h"

namespace drav::test {
namespace {

// The process id and a random number in the name keep test processes that run side by side out of
// each other's folders.
std::filesystem::path fresh_dir(const char* stem) {
  std::random_device rd;
  auto dir = std::filesystem::temp_directory_path() /
             (std::string(stem) + std::to_string(getpid()) + "-" + std::to_string(rd()));
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace

std::filesystem::path fake_relay_script() {
  return std::filesystem::path(DRAV_SOURCE_DIR) / "tests" / "relay" / "fake_relay.py";
}

FakeRelay::FakeRelay(FakeRelayOptions options) : options_(std::move(options)), dir_(fresh_dir("drav-fake-relay-")) {
  {
    // The temporary stream closes at the end of this statement, so the whole scenario is on disk
    // before the child is spawned.
    std::ofstream(dir_ / "scenario.json") << options_.scenario_json;
  }
  platform::Command cmd(kPython3);
  cmd.arg(fake_relay_script().string())
      .arg("--scenario").arg((dir_ / "scenario.json").string())
      .arg("--log").arg(log_path().string())
      .arg("--host").arg(options_.host);
  if (options_.tls) cmd.arg("--tls").arg(options_.cert.string()).arg(options_.key.string());
  cmd.set_stdin(platform::Stdio::null()).set_stdout(platform::Stdio::piped()).set_stderr(platform::Stdio::inherit());
  auto child = cmd.spawn();
  if (!child) return;
  child_ = std::move(*child);
  // "listening PORT" within a generous start-up time on a loaded machine.
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // One read may bring only part of the line, so bytes are gathered until a newline. The 200 ms
  // poll lets the deadline be checked even while the child prints nothing.
  while (std::chrono::steady_clock::now() < deadline && line.find('\n') == std::string::npos) {
    pollfd p{child_.stdout_pipe.get(), POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) continue;
    char buf[256];
    ssize_t n = read(child_.stdout_pipe.get(), buf, sizeof buf);
    // Zero bytes means the child closed its stdout, as when it exits early; waiting longer would
    // be pointless.
    if (n <= 0) break;
    line.append(buf, static_cast<std::size_t>(n));
  }
  // The prefix is 10 characters long, so "listening 40123\n" gives 40123; atoi stops at the
  // newline.
  if (line.starts_with("listening ")) port_ = static_cast<std::uint16_t>(std::atoi(line.c_str() + 10));
}

FakeRelay::~FakeRelay() {
  stop();
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

std::string FakeRelay::ws_url() const {
  // An IPv6 address needs brackets in a URL, or its colons would run into the port's.
  std::string host = options_.host == "::1" ? "[::1]" : options_.host;
  return std::string(options_.tls ? "wss://" : "ws://") + host + ":" + std::to_string(port_) + "/v1/turn";
}

int FakeRelay::stop() {
  // After the first stop the process has been waited for, so its id must not be signalled again;
  // later calls return the kept code.
  if (exit_code_) return *exit_code_;
  if (child_.pid() <= 0) return -1;
  ::kill(child_.pid(), SIGTERM);
  auto st = child_.wait();
  exit_code_ = st && st->exit_code() ? *st->exit_code() : -1;
  return *exit_code_;
}

std::vector<std::string> FakeRelay::log_lines() const {
  std::vector<std::string> out;
  std::ifstream in(log_path());
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

std::vector<json::Value> FakeRelay::received_frames(const std::string& type) const {
  std::vector<json::Value> out;
  for (const std::string& line : log_lines()) {
    auto entry = json::parse_value(line);
    if (!entry || !entry->is_object()) continue;
    auto ev = entry->find("event"), kind = entry->find("kind"), data = entry->find("data");
    if (ev == entry->end() || *ev != "recv" || kind == entry->end() || *kind != "text" || data == entry->end())
      continue;
    // The log entry's data is the frame's own JSON text held in a string, so it takes a second
    // parse.
    auto frame = json::parse_value(data->get<std::string>());
    if (!frame || !frame->is_object()) continue;
    if (auto t = frame->find("type"); t != frame->end() && *t == type) out.push_back(std::move(*frame));
  }
  return out;
}

bool sign_in_at(TempHome& home, const FakeRelay& relay, const std::string& token) {
  home.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(relay.port()));
  home.set_env("DRAV_DISABLE_CONVO_SYNC", "1");
  return settings::save_session(token, "ada@example.com").has_value();
}

}  // namespace drav::test
