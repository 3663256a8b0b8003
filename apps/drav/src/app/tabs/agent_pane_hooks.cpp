/*
 * Registers the callbacks through which the agent code reaches the window's own drawing and
 * account fetch. They capture nothing, so they hold no reference to the app or to a pane.
 */
#include "app/tabs/agent_pane_hooks.h"

#include "agent/relay_client/account/account_cache.h"
#include "agent/ui/rows/composer_rows.h"
#include "agent/ui_menu/model_menu.h"
#include "app/account/identity.h"
#include "app/sidebar/key_hint_row.h"
#include "app/tabs/pane_tree_view.h"
#include "settings/session.h"

namespace drav::app {

void install_agent_pane_hooks() {
  agent::set_model_menu_key_hints([] { draw_key_hint_row(); });
  agent::set_split_divider([](const std::string& id, ui::Rect area, bool vertical, float position) {
    // The area's two corners become the window's own rectangle type, and the result goes back as a
    // pair: dragged first, ratio second.
    const DividerDrag d =
        split_divider_handle(id, Rect{area.min.x, area.min.y, area.max.x, area.max.y}, vertical, position);
    return std::pair<bool, float>{d.dragged, d.ratio};
  });
  // Signed out there is nobody to ask.
  agent::set_account_fetch([] {
    if (settings::relay_token()) (void)fetch_account_info();
  });
}

}  // namespace drav::app
