#pragma once
// The permissions set-up window: help on folder access for the agent, shown over a dimmed
// window until the user closes it.
#include <string_view>

namespace drav::app {

inline constexpr std::string_view kPermissionsSetupTitle = "Permissions setup";

// Would open the system's Full Disk Access settings; that page exists only on macOS, so on this
// system it starts nothing.
void open_full_disk_access_settings();

// Closing writes permissions_ack in the configuration folder; errors are ignored.
void acknowledge_permissions_setup();

// Draws the window; whether it stays open. "Got it", Escape and a click on the backdrop
// close it.
bool show_permissions_setup(bool escape);

}  // namespace drav::app
