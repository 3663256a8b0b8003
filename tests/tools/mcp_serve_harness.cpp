// mcp-serve-harness --task-program PROG [ARG...]: the real `drav mcp serve` loop on this
// process's standard streams, with the production launcher starting PROG ARG... as each task.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "agent/mcp_serve/server.h"
#include "drav/core/clock.h"
#include "startup/session_secrets.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() < 2 || args[0] != "--task-program") {
    std::fputs("usage: mcp-serve-harness --task-program PROG [ARG...]\n", stderr);
    return 2;
  }
  drav::app::capture_credential_env();
  auto launcher = std::make_shared<drav::mcp_serve::ProcessLauncher>(
      drav::core::system_clock(), args[1], std::vector<std::string>(args.begin() + 2, args.end()));
  return drav::mcp_serve::serve_mcp(launcher, nullptr);
}
