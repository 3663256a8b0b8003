#pragma once
// What kind of project a pane's folder belongs to and which tools serve it, found by a
// short-lived worker and sent back to the pane once.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "drav/core/channel.h"
#include "drav/platform/limited_run.h"

namespace drav::agent {

struct NodeInfo {
  std::string version;
  std::vector<std::string> installed;  // newest first
  bool operator==(const NodeInfo&) const = default;
};
struct PythonInfo {
  std::string version;
  std::string interpreter;
  std::optional<std::string> venv;
  bool operator==(const PythonInfo&) const = default;
};
struct RustInfo {
  std::string version;
  std::vector<std::string> toolchains;
  std::string default_toolchain;
  bool operator==(const RustInfo&) const = default;
};
struct GoInfo {
  std::string version;
  std::string path;
  bool operator==(const GoInfo&) const = default;
};
struct BranchInfo {
  std::string name;
  std::uint32_t changed = 0;
  std::vector<std::string> branches;
  bool operator==(const BranchInfo&) const = default;
};

struct ToolchainInfo {
  std::optional<NodeInfo> node;
  std::optional<PythonInfo> python;
  std::optional<RustInfo> rust;
  std::optional<GoInfo> go;
  std::optional<BranchInfo> branch;
  bool operator==(const ToolchainInfo&) const = default;
};

struct ToolchainProbeRequest {
  core::Sender<ToolchainInfo> reply;
  std::filesystem::path folder;
  std::optional<std::string> chosen_node;
  std::optional<ToolchainInfo> previous;
  // How long each tool may take to answer (the fact-gathering limit unless a test shortens it).
  std::chrono::milliseconds limit = platform::kFactChildLimit;
};

void probe_toolchains(ToolchainProbeRequest request);
// The program found on PATH with one argument; its trimmed stdout when it exits 0 within the
// fact-gathering limit and prints something.
std::optional<std::string> run_probe_command(const std::string& program, const std::string& argument,
                                             std::chrono::milliseconds limit = platform::kFactChildLimit);
std::optional<std::string> run_git_probe(const std::filesystem::path& folder, const std::vector<std::string>& args,
                                         std::chrono::milliseconds limit = platform::kFactChildLimit);
std::uint64_t version_number_part(std::string_view part);
std::tuple<std::uint64_t, std::uint64_t, std::uint64_t> version_sort_key(std::string_view text);

}  // namespace drav::agent
