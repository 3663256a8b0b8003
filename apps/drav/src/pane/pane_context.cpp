#include "pane/pane_context.h"

namespace drav::pane {

void collect_pane_context(core::Sender<PaneContext> tx, std::filesystem::path /*cwd*/,
                          std::optional<std::string> /*nvm_version*/, std::optional<PaneContext> /*previous*/) {
  (void)tx.send(PaneContext{});  // a pane closed meanwhile has dropped its end
}

}  // namespace drav::pane
