// The permissions set-up window and the signed-out conversations card.
#include <imgui.h>

#include "app/account/auth_cards.h"
#include "app/chrome/external_open.h"
#include "app/window/frame_steps.h"
#include "app/chrome/permissions_window.h"
#include "app/account/signed_out_conversations.h"
#include "drav/ui/color.h"
#include "settings/data_dirs.h"
#include "settings/session.h"

namespace drav::app {
namespace {

// Someone is signed in and conversations wait in the signed-out folder: offer them once a run.
void look_for_signed_out_conversations(App& app) {
  if (app.adoption_checked || app.adoption_prompt) return;
  if (!settings::has_current_account_key()) return;
  const std::uint64_t waiting = settings::conversation_folder_counts().local_conversations;
  if (waiting == 0) return;
  app.adoption_checked = true;
  if (!adoption_declined()) app.adoption_prompt = AdoptionOffer{AdoptionKind::Waiting, waiting};
}

}  // namespace

void signed_out_step(App& app, FrameEnv& env) {
  if (app.permissions_setup_open) {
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
    begin_card("##signed_out_card", {ui::card_fill_color(), ui::border_color(), 10, {22, 18}});
    choice = signed_out_conversations_prompt(account, *app.adoption_prompt);
    ImGui::End();
  }
  const SignedOutAnswer answer = answer_signed_out_card(*app.adoption_prompt, choice, account);
  if (answer.notice) app.window_notice.set(*answer.notice);
  if (backdrop || escape || answer.close) app.adoption_prompt.reset();
}

}  // namespace drav::app
