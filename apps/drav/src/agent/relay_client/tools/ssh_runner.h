#pragma once
// Commands on the host of an SSH pane: the system's ssh, never prompting, with an exit-code
// marker after the command and a probe of the folder it should run in.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "agent/relay_client/wire/client_frame.h"
#include "agent/harness/turn_cells.h"
#include "drav/platform/child_commands.h"

namespace drav::relay {

inline constexpr std::size_t kSshOutputChars = 24'000;

struct SshLimits {
  agent::SharedFlag stop;
  std::optional<std::chrono::milliseconds> deadline;
};

struct SshRun {
  std::string text;
  bool stopped = false;
  bool timed_out = false;
};

// Everything the command printed (stdout, then stderr), cut to 24,000 characters, or an error
// text. A set stop flag or a passed deadline ends ssh and everything it started.
SshRun run_ssh(const RemoteTarget& remote, const std::string& command, const std::optional<std::string>& input,
               const SshLimits& limits = {});
std::string run_ssh_command(const RemoteTarget& remote, const std::string& command,
                            const std::optional<std::string>& input, const agent::SharedFlag& stop = {});

struct RemoteRun {
  std::string text;
  std::int32_t exit_code = -1;
};
// The command with the exit-code marker; the lines are for the pane once it has ended.
RemoteRun run_remote_command(const RemoteTarget& remote, const std::string& command, const SshLimits& limits);
// The exit code after the last marker and the text before it.
RemoteRun parse_remote_exit(std::string_view output);

using platform::shell_single_quote;
std::string wrap_command_in_workdir(std::string_view command, std::string_view folder);
// The refusal text, or none when the folder exists on the host.
std::optional<std::string> probe_remote_workdir(const RemoteTarget& remote, const std::string& workdir,
                                                std::string_view note);

}  // namespace drav::relay
