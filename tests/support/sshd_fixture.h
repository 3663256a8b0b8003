#pragma once
// A throw-away SSH server on 127.0.0.1 for remote-run tests: fresh host and user keys, a
// known-hosts file holding the host key, a second listener that accepts and never speaks, and
// a third that accepts, says nothing and hangs up after a second. All stop when the fixture ends.
#include <sys/types.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_home.h"

namespace drav::test {

class SshdFixture {
 public:
  // `extra_config`: more sshd_config lines (a ForceCommand wrapper, say).
  explicit SshdFixture(const std::string& extra_config = {});
  ~SshdFixture();
  SshdFixture(const SshdFixture&) = delete;
  SshdFixture& operator=(const SshdFixture&) = delete;

  // Empty when the server came up; otherwise why not.
  const std::string& error() const { return error_; }
  std::string destination() const { return "127.0.0.1"; }
  // -p, -i, -o UserKnownHostsFile=..., -o IdentitiesOnly=yes
  std::vector<std::string> ssh_args() const;
  // The same, aimed at the listener that never answers.
  std::vector<std::string> silent_args() const;
  // The same, aimed at the listener that hangs up unanswered after a second: a host that fails
  // ssh at once, where the silent one holds it for its whole connect timeout.
  std::vector<std::string> hang_up_args() const;
  int port() const { return port_; }

 private:
  bool run(const std::vector<std::string>& argv);
  TempDir dir_;
  std::string error_;
  int port_ = 0;
  int silent_port_ = 0;
  int hang_up_port_ = 0;
  pid_t sshd_ = -1;
  int silent_fd_ = -1;
  int hang_up_fd_ = -1;
  std::atomic<bool> stop_{false};
  std::thread silent_;
};

}  // namespace drav::test
