/*
 * Fills the slot with a fresh item whose empty prompt and status 2 mark a completed document.
 */
#include "agent/state/side_panel_item.h"

#include <utility>

namespace drav::agent {

void hold_document(std::optional<SidePanelItem>& slot, std::string title, std::string markdown, std::string file) {
  slot.reset();
  slot.emplace(SidePanelItem{std::move(title), std::move(markdown), {}, std::move(file), false, 2});
}

}  // namespace drav::agent
