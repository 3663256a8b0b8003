#pragma once
// Starts tests/relay/fake_relay.py on loopback with a scenario, reads its port, and stops it.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "drav/core/json/value_fwd.h"
#include "drav/platform/command.h"

namespace drav::test {

struct FakeRelayOptions {
  std::string scenario_json;  // the scenario itself, written to a file beside the log
  bool tls = false;           // serve wss with the test certificate below
  std::filesystem::path cert;
  std::filesystem::path key;
  std::string host = "127.0.0.1";
};

class FakeRelay {
 public:
  explicit FakeRelay(FakeRelayOptions options);
  ~FakeRelay();
  FakeRelay(const FakeRelay&) = delete;
  FakeRelay& operator=(const FakeRelay&) = delete;

  bool started() const { return port_ != 0; }
  std::uint16_t port() const { return port_; }
  // The relay's process, for a window script that takes the relay away mid-run.
  int pid() const { return child_.pid(); }
  std::string ws_url() const;  // ws://HOST:PORT/v1/turn (wss with TLS)
  // SIGTERM and wait; the exit code (non-zero when an expectation was unmet).
  int stop();
  // The log's JSON lines so far.
  std::vector<std::string> log_lines() const;
  // The client's text frames of one type that the relay received, read back as objects.
  std::vector<json::Value> received_frames(const std::string& type) const;
  std::filesystem::path log_path() const { return dir_ / "relay.log"; }

 private:
  FakeRelayOptions options_;
  std::filesystem::path dir_;
  platform::Child child_;
  std::uint16_t port_ = 0;
  std::optional<int> exit_code_;
};

std::filesystem::path fake_relay_script();

// A scenario of one connection whose one turn is answered "Hello there" and completed.
inline constexpr const char* kHelloTurnScenario = R"({"connections":[{"upgrade":{"status":101,"protocol":"23"},"steps":[
      {"expect":"turn_start","timeout_ms":60000},
      {"send":{"type":"stream","part":"text","text":"Hello there"}},
      {"send":{"type":"turn_end","reason":{"reason":"completed"}}}]}]})";

class TempHome;
// The home's Drav talks to `relay` signed in with `token`, its conversation sync off: what a
// window test of a turn needs before it starts the window. False when the session was not saved.
[[nodiscard]] bool sign_in_at(TempHome& home, const FakeRelay& relay, const std::string& token);

}  // namespace drav::test
