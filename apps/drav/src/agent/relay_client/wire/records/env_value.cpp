/*
 * Resolves an environment variable to its text, running a shell command or a password manager when
 * its source asks for one. The source selects the command; the runner then spawns it, reads its
 * stdout to the end and waits for its exit, both under one deadline. Output is read before the
 * wait because a child blocked on a full pipe would not exit. Failures come back as marker text in
 * place of the value, not as a separate error.
 */
#include "agent/relay_client/wire/records/env_value.h"

#include "agent/relay_client/wire/records/search_hits.h"
#include "drav/core/utf8.h"
#include "drav/platform/child_commands.h"
#include "drav/platform/file_io.h"
#include "drav/platform/process_tree.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <thread>

namespace drav::relay {

namespace {

using Clock = std::chrono::steady_clock;

// Reads the child's stdout to its end or the deadline; false when the deadline came first.
bool read_until(int fd, Clock::time_point deadline, std::string& out) {
  char buf[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // The time left is worked out again on each pass, so interrupted waits or slowly arriving
    // output cannot stretch the limit.
    if (left <= 0) return false;
    // One wait lasts at most 1000 ms, which also keeps the cast to int in range. A wait that ends
    // with nothing to read loops back to the deadline check.
    const auto ready = platform::wait_readable(fd, static_cast<int>(std::min<long long>(left, 1000)));
    if (!ready && ready.error().os_code == EINTR) continue;
    if (!ready) return true;  // treated as the end of the output
    if (!*ready) continue;
    const auto n = platform::read_some(fd, buf, sizeof buf);
    // These two codes mean no bytes yet, not the end, so the read is tried again.
    if (!n && (n.error().os_code == EINTR || n.error().os_code == EAGAIN)) continue;
    if (!n || *n == 0) return true;
    out.append(buf, *n);
  }
}

std::optional<platform::ExitStatus> wait_until(platform::Child& child, Clock::time_point deadline) {
  for (;;) {
    // The status is checked before the clock, so a child that has already exited is reported even
    // when the deadline has just passed.
    if (auto st = child.try_wait()) return st;
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

std::string run_secret_reference_command(const EnvVar& var, const EnvCommand& command,
                                         std::chrono::milliseconds limit) {
  const std::string failed = "<error: " + var.source + " failed>";
  platform::Command cmd = std::holds_alternative<EnvCommandLine>(command)
                              ? platform::shell_command(std::get<EnvCommandLine>(command).line)
                              : platform::command_for_program(std::get<EnvProgram>(command).program);
  if (const auto* p = std::get_if<EnvProgram>(&command)) cmd.args(p->args);
  // A group of its own lets the timeout path end helpers the command started without touching this
  // process's group.
  cmd.own_process_group().set_stdin(platform::Stdio::null()).set_stdout(platform::Stdio::piped());
  cmd.set_stderr(platform::Stdio::null());
  auto child = cmd.spawn();
  if (!child) return failed;
  const auto deadline = Clock::now() + limit;
  std::string out;
  const bool ended = read_until(child->stdout_pipe.get(), deadline, out);
  // Nothing reads the pipe from here on. With this end closed, a child that still writes gets an
  // error instead of blocking.
  child->stdout_pipe.reset();
  // The deadline is shared, not restarted: output that ends after 29 s of a 30 s limit leaves 1 s
  // for the exit.
  const auto status = ended ? wait_until(*child, deadline) : std::nullopt;
  if (!status) {
    // The leader is not reaped yet, so its group id still names this group only.
    (void)platform::kill_group(child->pid());
    platform::kill_child_tree(*child);
    return failed;
  }
  if (!status->success()) return failed;
  return std::string(trim_unicode_space(core::from_utf8_lossy(out)));
}

std::string resolve_env_value(const EnvVar& var, std::chrono::milliseconds limit) {
  auto reference = [&var] {
    std::string r;
    for (char c : var.value)
      if (c != '\'') r += c;
    return r;
  };
  if (var.source == "1password") return run_secret_reference_command(var, EnvProgram{"op", {"read", reference()}}, limit);
  if (var.source == "lastpass")
    return run_secret_reference_command(var, EnvProgram{"lpass", {"show", "--password", reference()}}, limit);
  if (var.source == "command") return run_secret_reference_command(var, EnvCommandLine{var.value}, limit);
  // "literal" and any source not matched above give the value unchanged, without starting a
  // process.
  return var.value;
}

}  // namespace drav::relay
