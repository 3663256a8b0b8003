#pragma once
// What the user's computer offers the agent in one working folder.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drav/core/json/record.h"

namespace drav::app {

struct ToolInfo {
  std::string name;
  std::string version;
  bool missing = false;
  bool project = false;
  bool operator==(const ToolInfo&) const = default;
};

enum class DockerState { absent, not_running, running };

struct RepoSummary {
  std::string branch;
  std::uint32_t changed = 0;
  bool operator==(const RepoSummary&) const = default;
};

struct EnvFacts {
  std::string os;
  std::string kernel;
  std::string arch;
  std::string shell_version;
  std::string command_shell;
  std::vector<ToolInfo> runtimes;
  std::vector<ToolInfo> package_managers;
  DockerState docker = DockerState::absent;
  std::string docker_version;
  std::vector<ToolInfo> checkers;
  std::optional<ToolInfo> git;
  std::optional<RepoSummary> repo;
  std::vector<std::string> entries;
  std::uint32_t entries_more = 0;
  std::uint32_t entries_withheld = 0;
  bool operator==(const EnvFacts&) const = default;
};

// JSON descriptions: the `env` object of the session context, empty members left out.
const json::TypeDesc& json_desc(json::Tag<ToolInfo>);
const json::TypeDesc& json_desc(json::Tag<DockerState>);
const json::TypeDesc& json_desc(json::Tag<RepoSummary>);
const json::TypeDesc& json_desc(json::Tag<EnvFacts>);

// The first dotted version number in a command's output ("3.12.1" from "Python 3.12.1").
std::optional<std::string> extract_version(std::string_view output);
// Control characters become "?", long names are cut to 63 characters and "…".
std::string tidy_entry_name(std::string_view name);
// A checker installed in the folder's own tool folders (node_modules/.bin, .venv/bin).
bool is_project_local_tool(const std::filesystem::path& folder, std::string_view name);

struct FolderListing {
  std::vector<std::string> entries;
  std::uint32_t more = 0;
  std::uint32_t withheld = 0;
};
// The folder's top level, secret-holding folders withheld, at most 30 entries.
FolderListing list_folder_entries(const std::filesystem::path& folder, bool folder_withheld);

// The process-wide list of folders whose contents the probe must not list.
void add_withheld_folder(const std::filesystem::path& folder);
bool is_withheld_folder(const std::filesystem::path& folder);

}  // namespace drav::app

#include <chrono>
#include <functional>

#include "drav/platform/command.h"

namespace drav::app {

// How one probe runs its commands.
struct ProbeContext {
  std::optional<std::string> path;  // absolute entries only
  std::chrono::milliseconds time_limit{2000};
  std::chrono::milliseconds grace{500};
  // Makes the child command for an absolute program path and its arguments.
  std::function<platform::Command(const std::filesystem::path&, const std::vector<std::string>&)> command;
};

ProbeContext make_probe_context(const std::filesystem::path& folder);

struct ProbeOutcome {
  enum class Kind { Finished, TimedOut, Failed };
  Kind kind = Kind::Failed;
  std::string output;  // the first 4096 bytes of stdout and stderr together, lossily decoded
  bool success = false;
};
ProbeOutcome run_probe_command(platform::Command cmd, std::chrono::steady_clock::time_point deadline);

// Runs one probe to completion; never fails.
EnvFacts probe_environment(const std::filesystem::path& folder, const ProbeContext& ctx);

// The clock the 600 s refresh is measured on, and what a probe runs; tests replace both.
using EnvProbeClock = std::function<std::chrono::steady_clock::time_point()>;
using EnvProbeRunner = std::function<EnvFacts(const std::string& folder)>;
void set_env_probe_clock(EnvProbeClock clock);
void set_env_probe_runner(EnvProbeRunner runner);

// Starts a probe of `folder` unless a fresh one exists or one is running; returns at once.
void spawn_env_probe_worker(const std::string& folder);
// The folder's facts from the cache (starting a probe when needed), or none yet.
std::optional<EnvFacts> cached_env_facts(const std::string& folder);

namespace testing {
// Waits up to `limit` until no probe thread runs; false when some still do.
bool wait_env_probes(std::chrono::milliseconds limit);
}  // namespace testing

}  // namespace drav::app
