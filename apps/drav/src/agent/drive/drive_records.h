#pragma once
// The Drive's JSON objects (workflows and environment sets) and its Markdown files: strict
// readers that give the empty record for anything unreadable, and the one pretty layout the
// writers produce.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <optional>

#include "agent/relay_client/wire/records/env_value.h"

namespace drav::agent {

struct Workflow {
  std::string name;
  std::string description;
  std::string command;
  bool operator==(const Workflow&) const = default;
};

struct EnvSet {
  std::string title;
  std::string description;
  std::vector<relay::EnvVar> vars;
};

// The parsed text, or none when it is not valid for the record.
std::optional<Workflow> parse_workflow(std::string_view text);
std::optional<EnvSet> parse_env_set(std::string_view text);

// The empty record for a missing, unreadable, non-UTF-8 or invalid file.
Workflow read_workflow(const std::filesystem::path& path);
EnvSet read_env_set(const std::filesystem::path& path);
// The whole file as UTF-8 text; empty when it cannot be read or is not UTF-8.
std::string read_drive_text(const std::filesystem::path& path);

std::string workflow_text(const Workflow& workflow);
std::string env_set_text(const EnvSet& set);

// Whole-file writes through the atomic writer; false when the bytes did not land.
bool write_workflow(const std::filesystem::path& path, const Workflow& workflow);
bool write_env_set(const std::filesystem::path& path, const EnvSet& set);
bool write_drive_text(const std::filesystem::path& path, std::string_view text);

// Moves an unreadable file out of the way before it is overwritten: "<name>.corrupt", then
// "<name>.corrupt.1", … The new name, or none when nothing was moved.
std::optional<std::filesystem::path> set_aside_unreadable(const std::filesystem::path& path);

}  // namespace drav::agent
