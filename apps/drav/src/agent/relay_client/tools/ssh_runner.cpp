/*
 * Runs commands on a remote host through the local ssh program and reports results as text.
 * run_ssh starts the child, sets a thread on each pipe, then polls for a stop, the exit or the
 * deadline, and collects the output last. run_remote_command appends a marker line with the exit
 * code, which parse_remote_exit takes off again. probe_remote_workdir uses similar markers to tell
 * a folder from a file or nothing.
 */
#include "agent/relay_client/tools/ssh_runner.h"

#include <charconv>
#include <future>
#include <thread>

#include "drav/core/thread.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "drav/platform/child_commands.h"
#include "drav/platform/process_tree.h"

namespace drav::relay {
namespace {

constexpr std::chrono::milliseconds kSshPoll{60};

std::string whole_seconds(std::chrono::milliseconds d) { return std::to_string(d.count() / 1000); }

// The pipe's whole text, read on a thread of its own.
Result<std::future<std::string>> drain_ssh_pipe(platform::UniqueFd fd) {
  // The promise moves into the thread and the future stays with the caller. Dropping such a future
  // doesn't wait for the reader, so an early return isn't held up by an open pipe.
  std::promise<std::string> p;
  auto f = p.get_future();
  auto started = core::spawn_named("ssh-reader", [fd = std::move(fd), p = std::move(p)]() mutable {
    p.set_value(platform::read_pipe_then_drain(std::optional<platform::UniqueFd>(std::move(fd))));
  });
  if (!started) return std::unexpected(std::move(started.error()));
  return f;
}

}  // namespace

SshRun run_ssh(const RemoteTarget& remote, const std::string& command, const std::optional<std::string>& input,
               const SshLimits& limits) {
  SshRun out;
  platform::Command cmd = platform::scrubbed_command("ssh");
  // BatchMode makes ssh fail instead of asking for a password nobody could type, and
  // ConnectTimeout bounds the connection attempt to 8 seconds. Both stand before remote.args
  // because ssh keeps the first value it gets for an option.
  cmd.arg("-o").arg("BatchMode=yes").arg("-o").arg("ConnectTimeout=8").args(remote.args).arg(remote.target).arg(command);
  // Its own group, so a stop ends ssh and whatever it started here.
  cmd.own_process_group();
  cmd.set_stdin(input ? platform::Stdio::piped() : platform::Stdio::null());
  cmd.set_stdout(platform::Stdio::piped());
  cmd.set_stderr(platform::Stdio::piped());
  auto child = cmd.spawn();
  if (!child) {
    out.text = "<ssh error: " + child.error().message + ">";
    return out;
  }
  // Both pipes are read while the child runs; if one filled up, the child would block on writing
  // and the loop below would not see it exit.
  auto so = drain_ssh_pipe(std::move(child->stdout_pipe));
  auto se = drain_ssh_pipe(std::move(child->stderr_pipe));
  drav::Status fed;
  if (input) {
    // Writing on a separate thread, with its own copy of the input, leaves the loop free to notice
    // a stop or the deadline while a large input is still going out.
    fed = core::spawn_named("ssh-input", [fd = std::move(child->stdin_pipe), data = *input]() mutable {
      (void)platform::write_all(fd.get(), data);  // a remote command that stops reading is not an error
    });
  }
  if (!so || !se || !fed) {
    // The child is already running when a thread fails to start, so it has to be ended before the
    // error is returned.
    platform::kill_child_tree(*child);
    out.text = "<ssh error: " + (!so ? so.error() : !se ? se.error() : fed.error()).message + ">";
    return out;
  }
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    // Tested before the exit, so a run that ends just as the stop arrives is reported as stopped.
    if (agent::flag_set(limits.stop)) {
      platform::kill_child_tree(*child);
      out.stopped = true;
      break;
    }
    if (child->try_wait()) break;
    // Without a deadline the loop runs until the exit or a stop. The poll interval means a timeout
    // is noticed about 60 ms late at most, plus scheduling.
    if (limits.deadline && std::chrono::steady_clock::now() - start > *limits.deadline) {
      platform::kill_child_tree(*child);
      out.timed_out = true;
      break;
    }
    std::this_thread::sleep_for(kSshPoll);
  }
  // Reached after a kill as well, so the child is collected in each case. Its status value isn't
  // used here; the remote exit code travels in the output.
  if (auto st = child->wait(); !st) {
    out.text = "<ssh failed: " + st.error().message + ">";
    return out;
  }
  // get() waits for the reader to finish. All of stdout comes first, then stderr, so their order
  // in time is lost.
  std::string text = core::from_utf8_lossy(so->get());
  text += core::from_utf8_lossy(se->get());
  out.text = std::string(core::truncate_chars(text, kSshOutputChars));
  return out;
}

// Has no deadline and drops the stopped and timed_out flags; a caller sees just the text.
std::string run_ssh_command(const RemoteTarget& remote, const std::string& command,
                            const std::optional<std::string>& input, const agent::SharedFlag& stop) {
  return run_ssh(remote, command, input, SshLimits{stop, std::nullopt}).text;
}

RemoteRun parse_remote_exit(std::string_view output) {
  constexpr std::string_view kMarker = "__DRAV_RC=";
  // The last marker counts, because the command itself may have printed the same words earlier.
  // With none, the output is returned unchanged with code -1.
  const auto at = output.rfind(kMarker);
  if (at == std::string_view::npos) return {std::string(output), -1};
  std::string_view rest = core::trim(output.substr(at + kMarker.size()));
  rest = rest.substr(0, std::min(rest.find('\n'), rest.size()));
  if (rest.ends_with('\r')) rest.remove_suffix(1);
  std::int32_t code = -1;
  std::string_view digits = rest;
  // from_chars doesn't accept a leading plus, so it is taken off here; the later "+-" test stops
  // "+-5" from passing as -5.
  if (digits.starts_with('+')) digits.remove_prefix(1);
  std::int32_t v = 0;
  auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  // The whole rest must be a number: "3" gives 3, while "3x", an empty rest or an overflow leaves
  // -1.
  if (!digits.empty() && ec == std::errc() && p == digits.data() + digits.size() && !rest.starts_with("+-"))
    code = v;
  return {std::string(core::trim_end(output.substr(0, at))), code};
}

RemoteRun run_remote_command(const RemoteTarget& remote, const std::string& command, const SshLimits& limits) {
  // The semicolon lets printf run after a failed command too, while `$?` still holds that
  // command's status. The leading line break puts the marker on its own line even if the output
  // ended without one.
  SshRun run = run_ssh(remote, command + "; printf '\\n__DRAV_RC=%s\\n' \"$?\"", std::nullopt, limits);
  // An interrupted run is not searched for a marker; its partial output is kept with a closing
  // line and code -1.
  if (run.stopped) return {run.text + "\n<stopped>\n", -1};
  if (run.timed_out)
    return {run.text + "\n<command timed out after " + whole_seconds(*limits.deadline) + "s>\n", -1};
  return parse_remote_exit(run.text);
}

std::string wrap_command_in_workdir(std::string_view command, std::string_view folder) {
  // `--` allows a folder name starting with a dash, and `&&` skips the command if cd fails. The
  // line break before the brace keeps a trailing comment in the command from swallowing it.
  return "cd -- " + shell_single_quote(folder) + " && {\n" + std::string(command) + "\n}";
}

// An empty result means the folder exists and the command may run; otherwise the text says why it
// was not run.
std::optional<std::string> probe_remote_workdir(const RemoteTarget& remote, const std::string& workdir,
                                                std::string_view note) {
  const std::string q = shell_single_quote(workdir);
  // The answer is a printed word, not an exit code, so a failed connection can't be mistaken for a
  // missing folder.
  const std::string out = run_ssh_command(remote, "if [ -d " + q + " ]; then echo __DRAV_DIR=dir; elif [ -e " + q +
                                                      " ]; then echo __DRAV_DIR=file; else echo __DRAV_DIR=none; fi",
                                          std::nullopt);
  const std::string& host = remote.target;
  if (out.find("__DRAV_DIR=dir") != std::string::npos) return std::nullopt;
  if (out.find("__DRAV_DIR=file") != std::string::npos)
    return "<run_command was not run: workdir \"" + workdir + "\" is not a folder on " + host +
           ". Pass the folder the command should run in.>";
  if (out.find("__DRAV_DIR=none") != std::string::npos)
    return "<run_command was not run: workdir \"" + workdir + "\" does not exist on " + host +
           " (a relative folder is read from the ssh login folder)" + std::string(note) +
           ". Create it first or use a folder that exists.>";
  const std::string_view trimmed = core::trim(out);
  // With no marker ssh itself probably failed, so the first line of its output serves as the
  // reason.
  const std::string reason =
      trimmed.empty() ? "ssh returned nothing" : std::string(trimmed.substr(0, std::min(trimmed.find('\n'), trimmed.size())));
  return "<run_command was not run: Drav could not check workdir \"" + workdir + "\" on " + host + ": " + reason + ">";
}

}  // namespace drav::relay
