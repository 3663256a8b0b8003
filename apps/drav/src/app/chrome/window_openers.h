#pragma once
// Geometry and small operations of the secondary windows (the settings window's opening is
// its own): what's new, the tab config launcher, the permissions acknowledgement, the tools panel's stored state, typed folders.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "drav/ui/painter.h"
#include "app/settings_view/mod.h"
#include "settings/settings_record.h"

namespace drav::app {

struct App;

// Width min(360, 42 % of the screen), right edge on the screen's, top 35 below its top.
ui::Rect whats_new_rect(ui::Rect screen);
// Width 460, centred, top max(40, 18 % of the height).
ui::Rect tab_config_launcher_rect(ui::Rect screen);

// Trimmed; empty → base; "~" → home; "~/rest" → home/rest; absolute → itself; else base/text.
std::filesystem::path expand_home_path(std::string_view text, const std::filesystem::path& base,
                                       const std::filesystem::path& home);
std::filesystem::path expand_home_path(std::string_view text, const std::filesystem::path& base);

// Writes "1" to permissions_ack in the folder (parents made); errors are ignored.
void write_permissions_ack(const std::filesystem::path& config_folder);

}  // namespace drav::app
