#pragma once
// What the background probe found about a pane's working folder.
#include <filesystem>
#include <optional>
#include <string>

#include "agent/context/toolchain_probe.h"
#include "drav/core/channel.h"

namespace drav::pane {

struct PaneContext {
  std::optional<std::string> git_branch = {};
  std::optional<std::string> node_version = {};
  agent::ToolchainInfo toolchains = {};  // the whole answer, for the chips and the next probe
  friend bool operator==(const PaneContext&, const PaneContext&) = default;
};

PaneContext pane_context_of(agent::ToolchainInfo info);

// Body of the probe thread: sends one context for `cwd`, then returns.
void collect_pane_context(core::Sender<PaneContext> tx, std::filesystem::path cwd,
                          std::optional<std::string> nvm_version, std::optional<PaneContext> previous);

}  // namespace drav::pane
