#include "app/account/sign_in.h"

#include "agent/neighbours.h"
#include "agent/relay_client/channel/relay_http.h"
#include "agent/relay_client/team_shared/team_shared.h"
#include "app/account/identity.h"
#include "app/account/local_wipe.h"
#include "app/account/sign_out_stores.h"
#include "app/chrome/window_surfaces.h"
#include "drav/core/thread.h"
#include "settings/data_dirs.h"
#include "settings/hooks.h"
#include "settings/session.h"

namespace drav::app {

void open_sign_in_dialog(App& app) {
  app.window.sign_in_open = true;
  app.sign_in_card.last_height = 0;
  // The form lives on between openings, so the e-mail and the provider list stay.
  if (!app.sign_in_card.form) app.sign_in_card.form.emplace();
  reset_sign_in_form(*app.sign_in_card.form);
}

void close_sign_in_dialog(App& app) {
  app.window.sign_in_open = false;
  if (!app.sign_in_card.form) return;
  AuthForm& form = *app.sign_in_card.form;
  take_sign_in_result(form);
  // A closed card keeps no password and hears no late answer.
  form.password_job.reset();
  form.busy = false;
  platform::wipe_secret(form.password.str());
}

void announce_sign_in(App& app, std::string_view email) {
  app.window_notice.set(signed_in_notice(email));
  start_account_fetch();
  for (Tab& tab : app.tabs)
    for_each_pane(tab.root, [](Pane& p) {
      if (!p.agent) return;
      p.agent->focus_input = true;
      // Back in the account that started it: the pane knows its file again.
      agent::take_back_conversation_file(*p.agent);
    });
}

std::string sign_out_notice(std::size_t keys, std::size_t sign_ins) {
  const std::string k = std::to_string(keys), c = std::to_string(sign_ins);
  if (keys > 0 && sign_ins > 0)
    return "Signed out \u2014 history hidden, " + k + " saved API key(s) and " + c + " connector sign-in(s) removed";
  if (keys > 0) return "Signed out \u2014 history hidden, " + k + " saved API key(s) removed";
  if (sign_ins > 0) return "Signed out \u2014 history hidden, " + c + " connector sign-in(s) removed";
  return "Signed out \u2014 history hidden";
}

void sign_out(App& app) {
  // The account's own record, while its folder is still the current one.
  if (settings::current_account_key()) clear_last_conversation();
  // The team's shared items stay with the team, not on a machine nobody is signed in to.
  relay::forget_team_shared_data();
  // The relay may take seconds to answer; the window does not wait for it.
  if (auto token = settings::relay_token())
    core::spawn_named_or_log("sign-out", [token = *token] { relay::send_sign_out(token, relay::kSignOutTimeout); });
  settings::forget_saved_session();
  const std::size_t keys = forget_provider_keys();
  const std::size_t sign_ins = forget_connector_sign_ins();
  for (Tab& tab : app.tabs)
    for_each_pane(tab.root, [](Pane& p) {
      forget_pane_conversation_files(p);
      if (p.agent) agent::hide_conversation_file(*p.agent);
    });
  settings::invalidate_conversation_list_cache();
  app.window_notice.set(sign_out_notice(keys, sign_ins));
}

}  // namespace drav::app
