#include "drav/platform/login_shell.h"

#include <unistd.h>

#include <cstdlib>

#include "drav/platform/command.h"
#include "drav/platform/limited_run.h"

namespace drav::platform {
namespace {

bool executable_file(const char* path) { return access(path, X_OK) == 0; }

}  // namespace

std::string login_shell_program() {
  const char* shell = std::getenv("SHELL");
  if (shell && shell[0] == '/' && executable_file(shell)) return shell;
  if (executable_file("/bin/bash")) return "/bin/bash";
  return "/bin/sh";
}

Result<std::string> run_login_shell(const std::string& shell, std::string_view script,
                                    std::chrono::milliseconds limit) {
  Command cmd(shell);
  cmd.args({"-l", "-i", "-c", std::string(script)}).scrub_secrets();
  // As every fact look-up: its own group, so a profile's commands end with it, and a fact child
  // that dies with this thread and ends with an ending program rather than being left to init.
  auto out = output_within(std::move(cmd), limit);
  if (!out) {
    if (out.error().kind == IoKind::TimedOut) return fail("the login shell did not finish in time", IoKind::TimedOut);
    return std::unexpected(Error::from_errno(out.error().os_code, "failed to start " + shell));
  }
  if (!out->status.success()) return fail("the login shell failed");
  return std::move(out->stdout_text);
}

}  // namespace drav::platform
