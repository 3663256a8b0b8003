/*
 * Gives the JSON form of the session context and the records nested in it, and writes a whole
 * context into a caller's string. The description of SessionContext reaches the others through its
 * env field, so a new member needs an entry in its own record's description to be written.
 * Optional parts are mostly marked both defaulted and skipped, which lets a reader accept the
 * omission that the writer makes.
 */
#include "agent/relay_client/session_context.h"

#include "drav/core/json/writer.h"

namespace drav::relay {

// Only name is required. A record with an empty version and both flags false is written with its
// name alone, and the defaulted marks let it be read back to the same value.
const json::TypeDesc& json_desc(json::Tag<ToolRecord>) {
  static const json::TypeDesc d = json::record<ToolRecord>("ToolRecord")
                                      .field<&ToolRecord::name>("name")
                                      .field<&ToolRecord::version>("version", json::defaulted, json::skip_if_empty)
                                      .field<&ToolRecord::missing>("missing", json::defaulted, json::skip_if_false)
                                      .field<&ToolRecord::project>("project", json::defaulted, json::skip_if_false)
                                      .done();
  return d;
}

// The words follow the order of the enumerators: Absent is "absent", NotRunning is "not_running",
// Running is "running". Reordering the enum without this list would swap their meanings.
const json::TypeDesc& json_desc(json::Tag<DockerState>) {
  static const json::TypeDesc d = json::words<DockerState>("DockerState", {"absent", "not_running", "running"});
  return d;
}

const json::TypeDesc& json_desc(json::Tag<RepoState>) {
  static const json::TypeDesc d = json::record<RepoState>("RepoState")
                                      .field<&RepoState::branch>("branch")
                                      .field<&RepoState::changed>("changed")
                                      .done();
  return d;
}

// The fields os and docker carry no skip mark, so they are written even at their default values; a
// machine without Docker still reports "absent". The two counters are left out at zero, and git
// and repo when they hold no value.
const json::TypeDesc& json_desc(json::Tag<SessionEnv>) {
  static const json::TypeDesc d =
      json::record<SessionEnv>("SessionEnv")
          .field<&SessionEnv::os>("os")
          .field<&SessionEnv::kernel>("kernel", json::defaulted, json::skip_if_empty)
          .field<&SessionEnv::arch>("arch", json::defaulted, json::skip_if_empty)
          .field<&SessionEnv::shell_version>("shell_version", json::defaulted, json::skip_if_empty)
          .field<&SessionEnv::command_shell>("command_shell", json::defaulted, json::skip_if_empty)
          .field<&SessionEnv::runtimes>("runtimes", json::defaulted, json::skip_if_empty)
          .field<&SessionEnv::package_managers>("package_managers", json::defaulted, json::skip_if_empty)
          .field<&SessionEnv::docker>("docker")
          .field<&SessionEnv::docker_version>("docker_version", json::defaulted, json::skip_if_empty)
          .field<&SessionEnv::checkers>("checkers", json::defaulted, json::skip_if_empty)
          .field<&SessionEnv::git>("git", json::defaulted, json::skip_if_none)
          .field<&SessionEnv::repo>("repo", json::defaulted, json::skip_if_none)
          .field<&SessionEnv::entries>("entries", json::defaulted, json::skip_if_empty)
          .field<&SessionEnv::entries_more>("entries_more", json::defaulted, json::skip_if_default)
          .field<&SessionEnv::entries_withheld>("entries_withheld", json::defaulted, json::skip_if_default)
          .done();
  return d;
}

// The two optionals differ on purpose of format: shell has no skip mark and appears as null, while
// env is omitted altogether when it is empty.
const json::TypeDesc& json_desc(json::Tag<SessionContext>) {
  static const json::TypeDesc d = json::record<SessionContext>("SessionContext")
                                      .field<&SessionContext::date>("date")
                                      .field<&SessionContext::shell>("shell")
                                      .field<&SessionContext::git>("git")
                                      .field<&SessionContext::instructions>("instructions")
                                      .field<&SessionContext::check>("check", json::defaulted, json::skip_if_empty)
                                      .field<&SessionContext::env>("env", json::defaulted, json::skip_if_none)
                                      .done();
  return d;
}

// The writer is bound to the caller's string, so the JSON ends up in out and nothing is returned.
void SessionContext::write(const SessionContext& c, std::string& out) {
  json::Writer w(out);
  json::to_json(c, w);
}

}  // namespace drav::relay
