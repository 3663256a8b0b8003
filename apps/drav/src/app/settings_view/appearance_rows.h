#pragma once
// Row groups of the Appearance page.

namespace drav::app {

// "Dim inactive panes": a switch bound to the field; sets `changed` on a flip.
void dim_inactive_panes_row(bool& dim_inactive_panes, bool& changed);

}  // namespace drav::app
