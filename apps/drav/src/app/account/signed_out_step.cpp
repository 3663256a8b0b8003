// The permissions set-up window and the signed-out conversations card.
#include <imgui.h>

#include "app/account/auth_cards.h"
#include "app/chrome/external_open.h"
#include "app/window/frame_steps.h"
#include "app/chrome/permissions_window.h"
#include "app/account/signed_out_conversations.h"
#include "app/tabs/tab_ops.h"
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
  // Set before the marker is read, so an account that declined is not looked up again on later
  // frames.
  app.adoption_checked = true;
  if (!adoption_declined()) app.adoption_prompt = AdoptionOffer{AdoptionKind::Waiting, waiting};
}

}  // namespace

void follow_adopted_files(App& app, const std::vector<agent::AdoptedMove>& moved) {
  if (moved.empty()) return;
  const std::string key = settings::current_account_key().value_or("");
  auto moved_to = [&](const std::filesystem::path& p) -> const std::filesystem::path* {
    // Paths are compared as normalised text, so "a/./b.json" matches "a/b.json". A check on disk
    // would not do, because the file has already left its old path by now.
    for (const auto& m : moved)
      if (m.from.lexically_normal() == p.lexically_normal()) return &m.to;
    return nullptr;
  };
  for (Tab& tab : app.tabs)
    for_each_pane(tab.root, [&](Pane& p) {
      // The pane's own path is updated before the agent is looked at, so a pane without an agent
      // follows its file too.
      if (p.current_conversation_file)
        if (const auto* to = moved_to(*p.current_conversation_file)) p.current_conversation_file = *to;
      // An agent whose conversation already has an owner is left as it is; the account is given to
      // ownerless ones.
      if (!p.agent || !p.agent->conversation_file || !p.agent->owner.empty()) return;
      const auto* to = moved_to(*p.agent->conversation_file);
      if (!to) return;
      p.agent->conversation_file = *to;
      p.agent->owner = key;
      // File and owner have both changed, so the fingerprint taken for the earlier state is not
      // carried over.
      p.agent->save_fingerprint.reset();
      agent::hold_conversation_path(*to);
    });
}

void signed_out_step(App& app, FrameEnv& env) {
  if (app.permissions_setup_open) {
    const bool escape = take_escape(env);
    // When nothing is drawn, Escape is the one thing that can close the set-up window.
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
    // The position is set in every drawn frame with a pivot of one half, so the card stays centred
    // when the window is resized or the card's text changes its height.
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Always,
                            ImVec2(0.5f, 0.5f));
    begin_card("##signed_out_card", {ui::card_fill_color(), ui::border_color(), 10, {22, 18}});
    choice = signed_out_conversations_prompt(account, *app.adoption_prompt);
    ImGui::End();
  }
  const SignedOutAnswer answer = answer_signed_out_card(*app.adoption_prompt, choice, account);
  // Has to follow the answer, which fills the list of moves. In frames where nothing was moved in,
  // the list is empty and the call returns at once.
  follow_adopted_files(app, answer.moved);
  if (answer.notice) app.window_notice.set(*answer.notice);
  if (backdrop || escape || answer.close) {
    app.adoption_prompt.reset();
    // The card took the keyboard; the pane behind it gets it back.
    refocus_active_pane(app);
  }
}

}  // namespace drav::app
