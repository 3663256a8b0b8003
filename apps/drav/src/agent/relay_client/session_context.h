/*
 * Holds the working folder's context as plain value types that own their strings and lists.
 * SessionContext may contain a SessionEnv, which in turn groups tool records, the Docker state and
 * the repository state. Comparison is by value throughout, and the json_desc overloads declared at
 * the end connect the types to the JSON layer.
 */
#pragma once
// The session context of the working folder, as the turn start carries it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "drav/core/json/record.h"

namespace drav::relay {

struct ToolRecord {
  std::string name;
  std::string version;
  bool missing = false;
  bool project = false;
  bool operator==(const ToolRecord&) const = default;
};

// The order of the enumerators is tied to the word list in the json_desc for this type.
enum class DockerState : std::uint8_t { Absent, NotRunning, Running };

struct RepoState {
  std::string branch;
  std::uint32_t changed = 0;
  bool operator==(const RepoState&) const = default;
};

struct SessionEnv {
  std::string os = "linux";
  std::string kernel;
  std::string arch;
  std::string shell_version;
  std::string command_shell;
  std::vector<ToolRecord> runtimes;
  std::vector<ToolRecord> package_managers;
  DockerState docker = DockerState::Absent;
  std::string docker_version;
  std::vector<ToolRecord> checkers;
  std::optional<ToolRecord> git;
  std::optional<RepoState> repo;
  std::vector<std::string> entries;
  std::uint32_t entries_more = 0;
  std::uint32_t entries_withheld = 0;
  bool operator==(const SessionEnv&) const = default;
};

// The defaulted comparison covers all members, including those inside env, so a newly added member
// takes part in equality without further work.
struct SessionContext {
  std::string date;
  std::optional<std::string> shell;  // written as null when absent
  std::string git;
  std::string instructions;
  std::string check;
  std::optional<SessionEnv> env;
  bool operator==(const SessionContext&) const = default;

  static void write(const SessionContext& c, std::string& out);
};

const json::TypeDesc& json_desc(json::Tag<ToolRecord>);
const json::TypeDesc& json_desc(json::Tag<DockerState>);
const json::TypeDesc& json_desc(json::Tag<RepoState>);
const json::TypeDesc& json_desc(json::Tag<SessionEnv>);
const json::TypeDesc& json_desc(json::Tag<SessionContext>);

}  // namespace drav::relay
