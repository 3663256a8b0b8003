#include "app/window/app_start.h"

#include <imgui.h>

#include <algorithm>
#include <cstdlib>

#include "agent/neighbours.h"
#include "drav/ui/font_atlas.h"
#include "agent/remote/handoff.h"
#include "agent/ui/helpers/link_feedback.h"
#include "agent/ui/transcript/transcript.h"
#include "agent/ui/transcript/transcript_rules.h"
#include "app/account/identity.h"
#include "app/chrome/panel_parts.h"
#include "drav/ui/painter.h"
#include "app/chrome/external_open.h"
#include "app/services/handoff_git.h"
#include "app/tabs/agent_panes.h"
#include "repos/repos.h"
#include "app/tabs/tab_config_folder.h"
#include "app/tabs/tab_settings.h"
#include "drav/ui/color.h"
#include "drav/ui/fonts.h"
#include "drav/ui/theme.h"
#include "logsink/events.h"
#include "settings/hooks.h"
#include "settings/session.h"
#include "settings/settings_store.h"
#include "tools/preview.h"

namespace drav::app {

namespace {

// The account's avatar on a transcript message row: the photo or the initials; a dimmed
// (queued) row gets the initials on a faded disc.
void paint_transcript_avatar(ui::Rect square, float opacity) {
  // The initials' size follows the display name, read again once a second rather than each frame.
  static double checked = -10;
  static float size = 9.0f;
  const double now = ImGui::GetTime();
  if (now - checked >= 1.0 || now < checked) {
    checked = now;
    const std::optional<std::string> name = account_profile_display_name();
    size = agent::avatar_initials_size(name ? std::string_view(*name) : std::string_view());
  }
  const std::string initials = account_initials();
  if (opacity >= 1.0f) {
    draw_account_avatar(size, square, initials, ui::account_accent_color());
    return;
  }
  auto p = ui::window_painter();
  p.circle(square.center(), square.width() / 2, ui::account_accent_color().faded(opacity), {});
  p.text(square.center(), initials, ui::proportional_font(size), ui::ink_on_fill_color().faded(opacity));
}

}  // namespace

float clamp_font_size(float size) { return std::clamp(size, 12.0f, 20.0f); }

std::uint8_t theme_mode_for(settings::ThemePreference pref, std::optional<bool> desktop_prefers_light) {
  switch (pref) {
    case settings::ThemePreference::Dark: return 0;
    case settings::ThemePreference::Light: return 1;
    case settings::ThemePreference::System: return desktop_prefers_light.value_or(false) ? 1 : 0;
  }
  return 0;
}

void apply_theme(ImGuiContext* ctx, settings::ThemePreference pref, float font_size,
                 std::optional<bool> desktop_prefers_light) {
  ui::set_theme_mode(theme_mode_for(pref, desktop_prefers_light));
  ui::apply_style(ctx, clamp_font_size(font_size));
  for (const ui::SkippedFont& s : ui::take_skipped_fonts()) logsink::log_font_skipped_event(s.list, s.slot, s.bytes);
}

std::vector<ui::FontId> first_window_fonts(float font_size) {
  return {ui::proportional_font(9.0f),
          ui::proportional_font(9.5f),
          ui::proportional_font(11.5f),
          ui::proportional_font(13.0f),
          ui::FontId{11.0f, ui::FontFamily::Medium},
          ui::FontId{20.0f, ui::FontFamily::Bold},
          ui::monospace_font(12.0f),
          ui::monospace_font(13.0f),
          ui::monospace_font(clamp_font_size(font_size))};
}

void prepare_window_style(ImGuiContext* ctx, const settings::DravSettings& s, std::optional<bool> desktop_prefers_light) {
  apply_theme(ctx, s.theme, s.font_size, desktop_prefers_light);
  ui::bake_with_defaults(ctx, first_window_fonts(s.font_size), kFirstWindowCodePoints);
}

App make_window_app(const AppStartHooks& hooks) {
  const settings::SettingsSnapshot snap = settings::settings_snapshot();
  App app;
  // Links opened from the agent's views go through the window's one opener.
  agent::set_link_opener([](std::string_view target) { return open_external(target); });
  // A PDF the agent created opens in the desktop's viewer; a failure to open leaves it listed.
  agent::set_pdf_opener([](const std::filesystem::path& pdf) { open_external_quietly(pdf.string()); });
  // The transcript's message rows show the account's avatar.
  agent::set_account_avatar_painter(&paint_transcript_avatar);
  // The take-back fetches the branch the cloud pushed with the window's git helpers.
  relay::set_handoff_branch_fetcher([](const std::filesystem::path& folder, const std::string& branch,
                                       const std::string& id) {
    const TakeBackFetch f = fetch_handoff_branch(folder, branch, id);
    return relay::BranchFetch{f.count_known, f.count, f.handoff_branch_exists};
  });
  // Conversation sync catches up (its hook does nothing while sync is off).
  settings::wake_convo_sync();
  // The account record; the thread reads the token again itself.
  if (hooks.start_account_fetch && settings::relay_token()) hooks.start_account_fetch();
  // Tab configs of the configuration folder.
  LoadedTabConfigs loaded = load_tab_configs();
  app.tab_configs = std::move(loaded.configs);
  app.tab_config_stamp = std::move(loaded.stamp);
  for (TabConfigLoadError& e : loaded.errors)
    app.window.tab_config_errors.emplace_back(std::move(e.file_name), std::move(e.message));
  // The first pane and its tab.
  Pane first = pane::new_pane(app.take_pane_id());
  if (snap->agent_first) send_prompt_to_agent(first, std::nullopt);
  app.tabs.push_back(make_tab(std::move(first)));
  // The tools panel as the settings left it.
  app.window.tools_panel = tools::ToolsPanel::create(*snap);
  tools::set_preview_opener([](std::string_view target) { return open_external(target); });
  app.default_tab_config_file = read_default_tab_config();
  app.repos = repos::load_repos();
  app.tab_settings = load_tab_settings();
  // A pretended update offer, or the real check.
  const char* fake = std::getenv("DRAV_FAKE_UPDATE");
  if (fake && *fake) {
    app.window.update_status = UpdateStatus{UpdateState::Offer, fake, kDownloadPage, {}};
  } else {
    app.window.update_status = UpdateStatus{UpdateState::Checking, {}, {}, {}};
    if (hooks.start_update_check) hooks.start_update_check(app);
  }
  return app;
}

}  // namespace drav::app
