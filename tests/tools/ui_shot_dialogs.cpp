// The framed windows of the main window in ui-shot: the sign-in card's form ("signin_form")
// and its code ("signin_code"), the signed-out conversations card, the voice consent card,
// the account menu, the about window, the permissions set-up and the link confirmation.
#include <imgui.h>

#include <memory>

#include "app/account/account_menu.h"
#include "app/account/sign_in.h"
#include "app/account/signed_out_conversations.h"
#include "app/app.h"
#include "app/chrome/external_open.h"
#include "app/chrome/permissions_window.h"
#include "app/chrome/small_windows.h"
#include "app/services/voice_consent_card.h"
#include "app/window/frame_steps.h"
#include "ui_shot.h"

namespace {

using namespace drav::app;

// The sign-in card as the window opens it, its relay out of reach.
App& card_app() {
  static App app = [] {
    App a = App::make();
    open_sign_in_dialog(a);
    a.sign_in_card.form->providers_requested = true;
    a.sign_in_card.form->providers = {"google", "github"};
    return a;
  }();
  return app;
}

void card_frame(App& app) {
  static FrameInput input;
  FrameEnv env{input};
  sign_in_card_step(app, env);
  input.begin_frame();
}

void signin_form(drav::shot::ShotContext& ctx) {
  App& app = card_app();
  card_frame(app);
  // Inside the card, left of the title: the card's fill.
  ctx.mark("card", 640, 100);
}

void signin_code(drav::shot::ShotContext&) {
  App& app = card_app();
  AuthForm& form = *app.sign_in_card.form;
  if (!form.browser_job) {
    auto [tx, rx] = drav::core::make_channel<BrowserSignInEvent>(std::nullopt);
    form.browser_job.emplace(BrowserSignInJob{std::move(rx), std::nullopt, std::chrono::steady_clock::now(),
                                              std::make_shared<std::atomic<bool>>(false), {}});
    (void)tx.try_send({BrowserSignInKind::CodeIssued, DeviceCode{"WXYZ9876", "dt", "https://drav.dev/activate", 545}, {}});
  }
  card_frame(app);
}

void signed_out(drav::shot::ShotContext&) {
  static App app = [] {
    App a = App::make();
    a.adoption_checked = true;
    a.adoption_prompt = AdoptionOffer{AdoptionKind::Waiting, 3};
    return a;
  }();
  static FrameInput input;
  FrameEnv env{input};
  signed_out_step(app, env);
  input.begin_frame();
}

void voice(drav::shot::ShotContext&) { (void)draw_voice_consent_card(); }

void account_menu(drav::shot::ShotContext&) {
  static bool open = true;
  open = true;
  AccountMenuView view;
  view.update = {UpdateState::UpToDate, "", "", ""};
  view.last_checked = "2 hours ago";
  (void)show_account_menu(AccountMenuState{open, {900, 44}}, false, view);
}

void about(drav::shot::ShotContext&) {
  static bool open = true;
  open = true;
  show_about_window(open, false);
}

void permissions(drav::shot::ShotContext&) { (void)show_permissions_setup(false); }

void link_confirm(drav::shot::ShotContext&) {
  static LinkState link{.pending_link = "https://example.invalid/" + std::string(180, 'p') + "?q=1", .notice = std::nullopt};
  (void)confirm_open_link(link);
}

const bool dialog_scenes_registered = [] {
  drav::shot::register_scene("signin_form", signin_form);
  drav::shot::register_scene("signin_code", signin_code);
  drav::shot::register_scene("signed_out_card", signed_out);
  drav::shot::register_scene("voice_card", voice);
  drav::shot::register_scene("account_menu", account_menu);
  drav::shot::register_scene("about", about);
  drav::shot::register_scene("permissions", permissions);
  drav::shot::register_scene("link_confirm", link_confirm);
  return true;
}();

}  // namespace
