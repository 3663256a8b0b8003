#pragma once
// Starts tests/support/fake_cdp.py on loopback with a script, reads its port, and stops it.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "drav/platform/command.h"

namespace drav::test {

class FakeCdp {
 public:
  explicit FakeCdp(const std::string& script_json);
  ~FakeCdp();
  FakeCdp(const FakeCdp&) = delete;
  FakeCdp& operator=(const FakeCdp&) = delete;

  bool started() const { return port_ != 0; }
  std::uint16_t port() const { return port_; }
  // ws://127.0.0.1:PORT/devtools/browser/fake
  std::string ws_url() const;
  void stop();
  // The commands received, one JSON text each; complete once stop() has returned.
  std::vector<std::string> log_lines() const;
  std::filesystem::path log_path() const { return dir_ / "cdp.log"; }

 private:
  std::filesystem::path dir_;
  platform::Child child_;
  std::uint16_t port_ = 0;
  bool stopped_ = false;
};

}  // namespace drav::test
