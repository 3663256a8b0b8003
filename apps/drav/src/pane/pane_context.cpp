/*
 * Runs one toolchain probe on the calling thread and sends its result as a pane context, with the
 * branch name and Node version copied out.
 */
#include "pane/pane_context.h"

namespace drav::pane {

PaneContext pane_context_of(agent::ToolchainInfo info) {
  PaneContext c;
  if (info.branch) c.git_branch = info.branch->name;
  if (info.node) c.node_version = info.node->version;
  // Moved last, because the copies above still read info.
  c.toolchains = std::move(info);
  return c;
}

void collect_pane_context(core::Sender<PaneContext> tx, std::filesystem::path cwd,
                          std::optional<std::string> nvm_version, std::optional<PaneContext> previous) {
  auto [reply, answer] = core::make_channel<agent::ToolchainInfo>(1);
  agent::ToolchainProbeRequest request{std::move(reply), std::move(cwd), std::move(nvm_version), std::nullopt};
  if (previous) request.previous = std::move(previous->toolchains);
  agent::probe_toolchains(std::move(request));
  // With no answer to take, an empty ToolchainInfo stands in, so a context is still sent.
  auto info = answer.try_recv();
  (void)tx.send(pane_context_of(info ? std::move(*info) : agent::ToolchainInfo{}));  // a closed pane has dropped its end
}

}  // namespace drav::pane
