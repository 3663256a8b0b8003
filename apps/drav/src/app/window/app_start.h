#pragma once
// Window start: the theme from the settings, and the application object built in its order.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "drav/ui/font_id.h"
#include "settings/settings_record.h"

struct ImGuiContext;

namespace drav::app {

// The settings' font size as applied: clamped to 12..20 points.
float clamp_font_size(float size);
// Dark or light for a theme preference; "system" follows the desktop (dark when it says
// nothing, as under a bare X server).
std::uint8_t theme_mode_for(settings::ThemePreference pref, std::optional<bool> desktop_prefers_light);
// Stores the mode, applies the style at the clamped size and logs skipped fonts.
void apply_theme(ImGuiContext* ctx, settings::ThemePreference pref, float font_size,
                 std::optional<bool> desktop_prefers_light);

// What the first window draws beside the text styles at the default font size (title bar,
// tabs, the first pane's prompt, hints and chips, or the agent's landing page), baked before
// its first frame so that frame is drawn at these sizes and no rebuild of the font texture
// follows it while the user starts typing.
std::vector<ui::FontId> first_window_fonts(float font_size);
// The prompt's Enter hint, the shell pane's history hint, and the agent landing page's marks.
inline constexpr std::u32string_view kFirstWindowCodePoints = U"\u21B5\u2191\u207A\u25C8";
// The window's toolkit context before its first font build: the theme and the fonts above.
void prepare_window_style(ImGuiContext* ctx, const settings::DravSettings& s, std::optional<bool> desktop_prefers_light);

// The download page an offered update points to.
inline constexpr const char* kDownloadPage = "https://drav.dev/download";

struct AppStartHooks {
  // Starts the detached account fetch; asked only when a session token exists.
  std::function<void()> start_account_fetch;
  // Starts the update checker; none leaves the status as it is.
  std::function<void(App&)> start_update_check;
};

// App::new: conversation sync woken, the account fetch, tab configs, the first pane (an agent session when `agent_first`), the tools
// panel, the default tab config, repositories, tab settings, then the update status.
App make_window_app(const AppStartHooks& hooks = {});

}  // namespace drav::app
