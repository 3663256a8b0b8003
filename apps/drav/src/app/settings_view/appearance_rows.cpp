#include "app/settings_view/appearance_rows.h"

#include "app/settings_view/widgets.h"

namespace drav::app {

void dim_inactive_panes_row(bool& dim_inactive_panes, bool& changed) {
  if (settings_toggle_row("Dim inactive panes", "Reduce brightness of panes without focus.", dim_inactive_panes, false))
    changed = true;
}

}  // namespace drav::app
