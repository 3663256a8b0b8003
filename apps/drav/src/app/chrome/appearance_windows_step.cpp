#include <imgui.h>

#include <cmath>

#include "agent/ui/helpers/ui_memory.h"
#include "app/account/account_menu.h"
#include "app/window/app_start.h"
#include "app/chrome/appearance.h"
#include "app/window/frame_steps.h"
#include "app/account/identity.h"
#include "app/window/notifications.h"
#include "app/window/pane_intents.h"
#include "app/chrome/shortcuts.h"
#include "app/chrome/small_windows.h"
#include "app/chrome/update_worker.h"
#include "app/chrome/whats_new.h"
#include "drav/ui/color.h"
#include "drav/ui/repaint.h"
#include "drav/ui/theme.h"
#include "drav/ui/zoom.h"
#include "settings/data_dirs.h"
#include "settings/session.h"
#include "settings/settings_store.h"

namespace drav::app {
namespace {

double seconds_of(FrameClock::time_point t) { return std::chrono::duration<double>(t.time_since_epoch()).count(); }

// Zoom, theme, cursor blink and font size follow the settings.
void follow_settings(App&, FrameEnv& env, const settings::DravSettings& s) {
  const float zoom = zoom_from_setting(s.zoom);
  if (zoom_needs_applying(ui::zoom_factor(), zoom)) ui::set_zoom_factor(zoom);
  std::optional<bool> desktop;
  if (s.theme == settings::ThemePreference::System) desktop = desktop_prefers_light_cached(seconds_of(env.now));
  const bool want_light = theme_mode_for(s.theme, desktop) == 1;
  if (want_light != ui::is_light_theme()) apply_theme(ImGui::GetCurrentContext(), s.theme, s.font_size, desktop);
  ImGuiIO& io = ImGui::GetIO();
  if (io.ConfigInputTextCursorBlink != s.cursor_blink) io.ConfigInputTextCursorBlink = s.cursor_blink;
  const float font = font_size_from_setting(s.font_size);
  if (std::fabs(ui::current_text_styles().body.size - font) > 0.01f) ui::apply_font_size(ImGui::GetCurrentContext(), font);
}

// A finished update check.
void take_update_check(App& app, FrameEnv& env) {
  if (!app.window.update_receiver) return;
  auto got = app.window.update_receiver->try_recv();
  if (!got) {
    if (got.error() == core::TryRecvError::Disconnected) {
      got = UpdateStatus{UpdateState::Failed, {}, {}, "the update check ended without an answer"};
    } else {
      ui::request_repaint_after(std::chrono::milliseconds(120));
      return;
    }
  }
  LastUpdateCheck last{app.chrome.last_check_done, app.chrome.last_check_time};
  const auto notice = take_update_result(app.window, last, std::move(*got), seconds_of(env.now));
  app.chrome.last_check_done = last.done;
  app.chrome.last_check_time = last.at;
  if (notice) {
    // Shown at once, not queued behind an older notice.
    app.window_notice.pending.reset();
    app.window_notice.shown = *notice;
    app.window_notice.shown_at = env.now;
  }
}

// The billing preferences save.
void take_billing_save(App& app) {
  if (!app.chrome.billing_save) return;
  auto got = app.chrome.billing_save->try_recv();
  if (!got) {
    if (got.error() == core::TryRecvError::Empty) {
      ui::request_repaint_after(std::chrono::milliseconds(150));
      return;
    }
    got = false;
  }
  app.window_notice.set(billing_save_notice(*got));
  app.chrome.billing_save.reset();
}

void open_settings_on(App& app, std::uint32_t page) { open_settings_window(app, page); }

}  // namespace

void apply_account_menu_action(App& app, const AccountMenuAction& a) {
  using C = AccountMenuChoice;
  switch (a.choice) {
    case C::InstallUpdate:
    case C::RestartToUpdate: start_update_install(app); break;
    case C::CheckForUpdates:
      check_for_updates_now(app);
      ui::request_repaint_after(std::chrono::milliseconds(0));
      break;
    case C::WhatsNew: app.chrome.whats_new_open = true; break;
    case C::Settings: open_settings_on(app, 0); break;
    case C::KeyboardShortcuts: app.window.shortcuts_open = true; break;
    case C::OpenLink: open_external_quietly(a.url); break;
    case C::ConfigFolder: open_external_quietly(settings::config_dir().string()); break;
    case C::Usage: open_settings_on(app, 14); break;
    case C::AiSettings: open_settings_on(app, 4); break;
    case C::SignIn: {
      PaneIntents in;
      in.open_sign_in = true;
      apply_pane_intents(app, in);
      break;
    }
    case C::SignOut: {
      PaneIntents in;
      in.sign_out = true;
      apply_pane_intents(app, in);
      break;
    }
  }
}

std::optional<std::string> account_menu_last_checked(const App& app, FrameClock::time_point now) {
  if (!app.chrome.last_check_done) return std::nullopt;
  // Both times are large; their difference carries rounding noise that would turn exactly
  // 7,200 seconds into 7,199.999… and "1 hour ago". Milliseconds are all the age needs.
  const double age = seconds_of(now) - app.chrome.last_check_time;
  return last_checked_text(std::round(age * 1000.0) / 1000.0);
}

void appearance_windows_step(App& app, FrameEnv& env) {
  const settings::SettingsSnapshot snap = settings::settings_snapshot();
  if (env.draw) follow_settings(app, env, *snap);
  take_update_check(app, env);
  take_billing_save(app);
  const bool escape = env.input.escape_pressed();

  // The account menu.
  if (env.draw && app.window.account_menu_open) {
    AccountMenuView view;
    view.email = settings::signed_in_email();
    if (view.email) view.display_name = account_profile_display_name();
    view.update = app.window.update_status;
    view.last_checked = account_menu_last_checked(app, env.now);
    const auto action =
        show_account_menu(AccountMenuState{app.window.account_menu_open, app.chrome.account_menu_anchor}, escape, view);
    if (action) apply_account_menu_action(app, *action);
  }

  // The conversation switcher belongs to the palette's code.

  // What's new, the two shortcut windows, about.
  if (env.draw) {
    show_whats_new_window(app.chrome.whats_new_open, escape);
    show_shortcuts_window(app.window.shortcuts_open, app.window.shortcuts_search, escape);
    show_shortcut_reference(app.window.shortcut_reference_open, escape);
    if (app.chrome.about_open) show_about_window(app.chrome.about_open, escape);
  }

  // The update worker.
  if (app.chrome.update_worker) {
    poll_update_worker(app);
    if (app.chrome.update_worker) ui::request_repaint_after(std::chrono::milliseconds(120));
  }

  // The link confirmation.
  if (env.draw) {
    if (auto text = confirm_open_link(agent::window_link_prompt())) app.window_notice.set(std::move(*text));
  }
}

}  // namespace drav::app
