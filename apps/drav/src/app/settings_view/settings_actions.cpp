#include "app/settings_view/settings_actions.h"

#include <fmt/format.h>

#include "app/account/sign_in.h"
#include "app/app.h"
#include "app/chrome/central_actions.h"
#include "app/chrome/external_open.h"
#include "app/chrome/update_worker.h"
#include "app/settings_view/billing.h"
#include "app/settings_view/mod.h"
#include "app/tabs/agent_panes.h"
#include "app/tabs/tab_ops.h"
#include "drav/ui/repaint.h"

namespace drav::app {

void close_settings_window(App& app) {
  app.settings_view.reset();
  app.window.settings_page.reset();
  app.window.settings_capturing_action_chord = false;
}

void apply_settings_action(App& app, SettingsAction action) {
  namespace A = settings_action;
  // The action lands after the settings window drew this frame; without a frame of its own the
  // window keeps showing what the action just replaced until the next input.
  ui::request_repaint_after(std::chrono::milliseconds(0));
  if (action.get<A::Close>()) {
    close_settings_window(app);
  } else if (const auto* open = action.get<A::OpenInEditor>()) {
    std::error_code ec;
    const std::filesystem::path here = std::filesystem::current_path(ec);
    open_in_review_editor(app, open->path, 0, here);
    close_settings_window(app);
  } else if (const auto* edit = action.get<A::EditLibraryFile>()) {
    const std::filesystem::path root = edit->path.has_parent_path() ? edit->path.parent_path() : edit->path;
    open_in_review_editor(app, edit->path, 0, root);
    close_settings_window(app);
  } else if (const auto* link = action.get<A::OpenLink>()) {
    open_external_quietly(link->url);
  } else if (action.get<A::RestartUpdateCheck>()) {
    check_for_updates_now(app);
  } else if (action.get<A::OpenShortcutReference>()) {
    app.window.shortcut_reference_open = true;
  } else if (const auto* run = action.get<A::RunLibraryPrompt>()) {
    close_settings_window(app);
    if (Pane* pane = focused_pane(app)) send_prompt_to_agent(*pane, "/" + run->name);
    else app.window_notice.set(fmt::format("Open a pane to run /{}.", run->name));
  } else if (const auto* request = action.get<A::SettingsRequest>()) {
    if (request->kind == "sign_out") {
      sign_out(app);
      if (app.settings_view) refresh_account_data(*app.settings_view);
    } else if (request->kind == "signed_in") {
      // The Account page's own form signed in: the steps the sign-in card takes after it.
      announce_sign_in(app, request->value);
    } else {
      (void)apply_billing_request(app, request->kind, request->value);
    }
  }
}

}  // namespace drav::app
