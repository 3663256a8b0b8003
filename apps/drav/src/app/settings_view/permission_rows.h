#pragma once
// Row groups of the Profiles page's "Permissions" section and the SSH page's "Remote agent".
#include "settings/settings_record.h"

namespace drav::app {

void permissions_rows(settings::PermissionPolicy& perm_edits, settings::PermissionPolicy& perm_commands,
                      bool& ask_readonly_commands, bool& changed);
void ssh_melt_row(bool& ssh_melt, bool& changed);

}  // namespace drav::app
