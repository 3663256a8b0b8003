// The permissions set-up window, the signed-out conversations card and the sign-in card.
#include <imgui.h>

#include "app/chrome/external_open.h"
#include "app/window/frame_steps.h"
#include "app/chrome/permissions_window.h"
#include "app/account/sign_in.h"
#include "app/account/signed_out_conversations.h"
#include "app/chrome/window_surfaces.h"
#include "drav/ui/color.h"
#include "settings/data_dirs.h"
#include "settings/session.h"

namespace drav::app {
namespace {

using ui::rgb;
using ui::themed;

// True when at least one Escape press was taken from this frame's input. Releases don't match, and
// several presses in one frame count as a single dismissal.
bool take_escape(FrameEnv& env) {
  return env.input.consume([](const InputEvent& e) { return e.is_press() && e.key == Key::Escape; }) > 0;
}

struct CardFrame {
  ui::Rgba fill, border;
  float rounding;
  ImVec2 padding;
};

// A floating card above the backdrops; call ImGui::End() after its contents.
void begin_card(const char* id, const CardFrame& frame, ImGuiWindowFlags extra = 0) {
  // Begin reads the window colours, rounding, border and padding, so they are pushed before it.
  // They are popped straight after, which keeps them off the card's contents; the pop counts must
  // match the three style variables and two colours pushed here.
  ImGui::PushStyleColor(ImGuiCol_WindowBg, frame.fill.packed());
  ImGui::PushStyleColor(ImGuiCol_Border, frame.border.packed());
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, frame.rounding);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, frame.padding);
  ImGui::SetNextWindowFocus();
  ImGui::Begin(id, nullptr,
               ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize |
                   extra);
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor(2);
}

// Someone is signed in and conversations wait in the signed-out folder: offer them once a run.
void look_for_signed_out_conversations(App& app) {
  // The flag is set once a count above zero is found. Signed out, or with nothing waiting, the
  // look is repeated on the next call, so someone who signs in later in the run still gets the
  // offer.
  if (app.adoption_checked || app.adoption_prompt) return;
  if (!settings::current_account_key()) return;
  const std::uint64_t waiting = settings::conversation_folder_counts().local_conversations;
  if (waiting == 0) return;
  app.adoption_checked = true;
  if (!adoption_declined()) app.adoption_prompt = AdoptionOffer{AdoptionKind::Waiting, waiting};
}

bool card_close_button(ImVec2 at) {
  ImGui::SetCursorScreenPos(at);
  ImGui::InvisibleButton("auth_card_close", ImVec2(22, 22));
  const bool hovered = ImGui::IsItemHovered();
  // IsItemClicked answers on the press of the mouse button, not on its release.
  const bool clicked = ImGui::IsItemClicked(ImGuiMouseButton_Left);
  if (hovered) ImGui::SetTooltip("Close (Esc)");
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // Half of the 22-pixel button gives the centre. The arms reach 4.5 each way, so the cross is 9
  // wide inside a hover disc of radius 11, and the disc is drawn first to stay beneath the
  // strokes.
  const ImVec2 c(at.x + 11, at.y + 11);
  if (hovered) dl->AddCircleFilled(c, 11, themed(rgb(235, 236, 239), rgb(32, 32, 32)).packed());
  const ImU32 ink = (hovered ? ui::strong_text_color() : ui::muted_text_color()).packed();
  dl->AddLine(ImVec2(c.x - 4.5f, c.y - 4.5f), ImVec2(c.x + 4.5f, c.y + 4.5f), ink, 1.4f);
  dl->AddLine(ImVec2(c.x - 4.5f, c.y + 4.5f), ImVec2(c.x + 4.5f, c.y - 4.5f), ink, 1.4f);
  return clicked;
}

}  // namespace

void signed_out_step(App& app, FrameEnv& env) {
  if (app.permissions_setup_open) {
    // Escape is taken for the set-up window first. While that window stays open the step returns
    // before the card, and when it closes the card can follow in the same frame without the same
    // press dismissing it too.
    const bool escape = take_escape(env);
    const bool open = env.draw ? show_permissions_setup(escape) : !escape;
    if (!open) acknowledge_permissions_setup();
    app.permissions_setup_open = open;
    if (open) return;
  }
  look_for_signed_out_conversations(app);
  if (!app.adoption_prompt) return;
  const bool escape = take_escape(env);
  bool backdrop = false;
  SignedOutChoice choice = SignedOutChoice::None;
  const std::string account = settings::signed_in_email().value_or("this account");
  if (env.draw) {
    backdrop = modal_backdrop("##signed_out_backdrop", 150);
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Always,
                            ImVec2(0.5f, 0.5f));
    begin_card("##signed_out_card",
               {themed(rgb(255, 255, 255), rgb(17, 17, 17)), themed(rgb(216, 217, 220), rgb(30, 30, 30)), 10, {22, 18}});
    choice = signed_out_conversations_prompt(account, *app.adoption_prompt);
    ImGui::End();
  }
  // This runs in undrawn frames as well, where the choice is still None and nothing is carried
  // out. It has to come before the reset below, because it reads and may rewrite the offer.
  const SignedOutAnswer answer = answer_signed_out_card(*app.adoption_prompt, choice, account);
  if (answer.notice) app.window_notice.set(*answer.notice);
  if (backdrop || escape || answer.close) app.adoption_prompt.reset();
}

void sign_in_card_step(App& app, FrameEnv& env) {
  if (!app.window.sign_in_open) return;
  SignInCardState& card = app.sign_in_card;
  if (!card.form) card.form.emplace();
  AuthForm& form = *card.form;
  // While the form is busy, the && skips take_escape, so the press is left in the input instead of
  // being swallowed here.
  bool dismissed = !form.busy && take_escape(env);
  SignInOutcome outcome;
  if (env.draw) {
    // The compound assignment evaluates its right side even when Escape has already dismissed the
    // card, so the backdrop is submitted in each drawn frame.
    dismissed |= modal_backdrop("##sign_in_backdrop", 140);
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    const SignInCardPlacement at = sign_in_card_placement(vp->Pos.x, vp->Pos.y, vp->Pos.x + vp->Size.x,
                                                          vp->Pos.y + vp->Size.y, card.last_height);
    ImGui::SetNextWindowPos(ImVec2(at.left, at.top));
    // Equal minimum and maximum widths fix the width, while the height may follow the contents
    // from 0 up to max_height.
    ImGui::SetNextWindowSizeConstraints(ImVec2(at.width, 0), ImVec2(at.width, at.max_height));
    begin_card("##sign_in_card",
               {themed(rgb(255, 255, 255), rgb(22, 22, 22)), themed(rgb(216, 217, 220), rgb(30, 30, 30)), 11, {24, 22}});
    outcome = sign_in_dialog(form, true);
    if (card_close_button(ImVec2(at.close_x, at.close_y))) dismissed = true;
    // A card that fits its contents is measured only once it has been laid out.
    if (!ImGui::IsWindowAppearing()) card.last_height = ImGui::GetWindowHeight();
    ImGui::End();
  } else if (auto done = poll_sign_in_form(form)) {
    // In a frame that is not drawn the jobs are still polled, so a finished sign-in closes the
    // card without waiting for the next drawing.
    outcome = *done;
  }
  // A completed sign-in wins over a dismissal in the same frame. The outcome holds its own copy of
  // the e-mail, so closing the dialog first does not disturb the announcement.
  if (outcome.kind == SignInOutcomeKind::SignedIn) {
    close_sign_in_dialog(app);
    announce_sign_in(app, outcome.email);
  } else if (dismissed || outcome.kind == SignInOutcomeKind::Dismissed) {
    close_sign_in_dialog(app);
  }
}

}  // namespace drav::app
