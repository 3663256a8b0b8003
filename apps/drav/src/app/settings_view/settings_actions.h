#pragma once
// What the main window does with the action a frame of the settings window handed back.
#include "app/settings_view/settings_view.h"

namespace drav::app {

struct App;

// Closes the window for Close, the editor actions and a library prompt run.
void apply_settings_action(App& app, SettingsAction action);
void close_settings_window(App& app);

}  // namespace drav::app
