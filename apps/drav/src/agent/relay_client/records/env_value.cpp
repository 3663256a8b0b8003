/*
 * Finds the value of an environment variable by its source: the stored text itself, or the trimmed
 * output of a command that is run on each call.
 */
#include "agent/relay_client/records/env_value.h"

#include "agent/relay_client/records/search_hits.h"
#include "drav/core/utf8.h"
#include "drav/platform/child_commands.h"

namespace drav::relay {

std::string run_env_value_command(const EnvVar& var, const EnvCommand& command) {
  platform::Command cmd = std::holds_alternative<EnvCommandLine>(command)
                              ? platform::shell_command(std::get<EnvCommandLine>(command).line)
                              : platform::command_for_program(std::get<EnvProgram>(command).program);
  if (const auto* p = std::get_if<EnvProgram>(&command)) cmd.args(p->args);
  auto out = cmd.output();
  // A command that cannot start and one that exits non-zero give the same text, which names the
  // source but not the reason.
  if (!out || !out->status.success()) return "<error: " + var.source + " failed>";
  return std::string(trim_unicode_space(core::from_utf8_lossy(out->stdout_text)));
}

std::string resolve_env_value(const EnvVar& var) {
  // No shell strips quotes from these arguments, so quotes left in place would reach the program
  // as part of the reference.
  auto reference = [&var] {
    std::string r;
    for (char c : var.value)
      if (c != '\'') r += c;
    return r;
  };
  if (var.source == "1password") return run_env_value_command(var, EnvProgram{"op", {"read", reference()}});
  if (var.source == "lastpass")
    return run_env_value_command(var, EnvProgram{"lpass", {"show", "--password", reference()}});
  if (var.source == "command") return run_env_value_command(var, EnvCommandLine{var.value});
  return var.value;
}

}  // namespace drav::relay
