#pragma once
// The keys of the agent composer's slash-command menu, taken before the prompt sees them.
#include <cstddef>

namespace drav::slash {

// Down and Up move `selected` over `count` entries, wrapping around (nothing while there are
// none); Escape sets `close`. Each key is taken only with no modifier held.
void slash_menu_keys(std::size_t count, std::size_t& selected, bool& close);

}  // namespace drav::slash
