// exit-during-probe: returns from main while an environment probe is still redacting
// text and has yet to store its result, as the window does when it closes early.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "drav/core/redaction.h"
#include "startup/env_probe.h"

int main() {
  using Clock = std::chrono::steady_clock;
  static std::atomic<int> started{0};
  // Probes run one at a time: the last goes on redacting past the exit, where it is cut off,
  // so it is inside a match when the statics go; the others end soon so that it starts.
  constexpr int kWorkers = 4;
  drav::app::set_env_probe_runner([](const std::string&) {
    const bool last = ++started == kWorkers;
    drav::app::EnvFacts f;
    const auto until = Clock::now() + (last ? std::chrono::milliseconds(5000) : std::chrono::milliseconds(20));
    while (Clock::now() < until) {
      f.os = drav::core::redact_secrets("export API_TOKEN=abcdefghijklmnopqrstuvwxyz0123 sk-abcdefghijklmnopqrstu", false).text;
    }
    return f;
  });
  for (int i = 0; i < kWorkers; ++i) drav::app::spawn_env_probe_worker("/tmp/exit-during-probe/" + std::to_string(i));
  while (started < kWorkers) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return 0;
}
