/*
 * Reports texture id 0, meaning no icon, for every name.
 */
#include "agent/ui/connector_cards/pending_kit.h"

namespace drav::cards {

std::uintptr_t load_agent_icons(std::string_view) { return 0; }

}  // namespace drav::cards
