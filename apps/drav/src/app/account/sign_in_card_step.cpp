// The sign-in card.
#include <imgui.h>

#include "app/account/auth_cards.h"
#include "app/account/sign_in.h"
#include "app/chrome/external_open.h"
#include "app/chrome/window_surfaces.h"
#include "app/tabs/tab_ops.h"
#include "app/window/frame_steps.h"
#include "drav/ui/color.h"

namespace drav::app {
namespace {

bool card_close_button(ImVec2 at) {
  ImGui::SetCursorScreenPos(at);
  ImGui::InvisibleButton("auth_card_close", ImVec2(22, 22));
  const bool hovered = ImGui::IsItemHovered();
  const bool clicked = ImGui::IsItemClicked(ImGuiMouseButton_Left);
  if (hovered) ImGui::SetTooltip("Close (Esc)");
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 c(at.x + 11, at.y + 11);
  if (hovered) dl->AddCircleFilled(c, 11, ui::hover_fill_color().packed());
  const ImU32 ink = (hovered ? ui::strong_text_color() : ui::muted_text_color()).packed();
  dl->AddLine(ImVec2(c.x - 4.5f, c.y - 4.5f), ImVec2(c.x + 4.5f, c.y + 4.5f), ink, 1.4f);
  dl->AddLine(ImVec2(c.x - 4.5f, c.y + 4.5f), ImVec2(c.x + 4.5f, c.y - 4.5f), ink, 1.4f);
  return clicked;
}

}  // namespace

void sign_in_card_step(App& app, FrameEnv& env) {
  if (!app.window.sign_in_open) return;
  SignInCardState& card = app.sign_in_card;
  if (!card.form) card.form.emplace();
  AuthForm& form = *card.form;
  bool dismissed = !form.busy && take_escape(env);
  SignInOutcome outcome;
  if (env.draw) {
    dismissed |= modal_backdrop("##sign_in_backdrop", 140);
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    const SignInCardPlacement at = sign_in_card_placement(vp->Pos.x, vp->Pos.y, vp->Pos.x + vp->Size.x,
                                                          vp->Pos.y + vp->Size.y, card.last_height);
    ImGui::SetNextWindowPos(ImVec2(at.left, at.top));
    ImGui::SetNextWindowSizeConstraints(ImVec2(at.width, 0), ImVec2(at.width, at.max_height));
    begin_card("##sign_in_card",
               {ui::raised_card_fill_color(), ui::border_color(), 11, {24, 22}});
    outcome = sign_in_dialog(form, true);
    if (card_close_button(ImVec2(at.close_x, at.close_y))) dismissed = true;
    // A card that fits its contents is measured only once it has been laid out.
    if (!ImGui::IsWindowAppearing()) card.last_height = ImGui::GetWindowHeight();
    ImGui::End();
  } else if (auto done = poll_sign_in_form(form)) {
    outcome = *done;
  }
  if (outcome.kind == SignInOutcomeKind::SignedIn) {
    close_sign_in_dialog(app);
    announce_sign_in(app, outcome.email);
    refocus_active_pane(app);
  } else if (dismissed || outcome.kind == SignInOutcomeKind::Dismissed) {
    close_sign_in_dialog(app);
    // The card took the keyboard; the pane behind it gets it back.
    refocus_active_pane(app);
  }
}

}  // namespace drav::app
