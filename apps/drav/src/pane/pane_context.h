#pragma once
// What the background probe found about a pane's working folder.
#include <filesystem>
#include <optional>
#include <string>

#include "drav/core/channel.h"

namespace drav::pane {

struct PaneContext {
  std::optional<std::string> git_branch;
  std::optional<std::string> node_version;
  friend bool operator==(const PaneContext&, const PaneContext&) = default;
};

// Body of the probe thread: sends one context for `cwd`, then returns.
void collect_pane_context(core::Sender<PaneContext> tx, std::filesystem::path cwd,
                          std::optional<std::string> nvm_version, std::optional<PaneContext> previous);

}  // namespace drav::pane
