#include "app/tabs/pane_draw_env.h"

#include "agent/last_conversation.h"
#include "pane/prompt/prompt_box.h"
#include "settings/data_dirs.h"
#include "settings/settings_store.h"

namespace drav::app {

pane::HintsEnv window_hints_env() {
  pane::HintsEnv env;
  env.last_conversation = []() -> std::optional<pane::ConversationRef> {
    auto path = agent::last_conversation();
    if (!path) return std::nullopt;
    return pane::ConversationRef{path->stem().string(), 0};
  };
  return env;
}

pane::ZeroStateEnv window_zero_state_env() {
  pane::ZeroStateEnv env;
  const settings::ConversationFolderCounts c = settings::conversation_folder_counts();
  env.counts = pane::OutsideConversationCounts{c.other_conversations, c.other_accounts, c.local_conversations,
                                               c.legacy_conversations};
  env.signed_in = settings::has_current_account_key();
  env.settings = *settings::settings_snapshot();
  env.commit = [](const settings::DravSettings& s) { settings::commit_settings(s); };
  return env;
}

pane::PaneDrawEnv window_pane_draw_env(std::span<const pane::InputEvent> input) {
  pane::PaneDrawEnv env;
  env.input = input;
  env.prompt = pane::current_prompt_env();
  env.hints = window_hints_env();
  env.zero_state = [] { return window_zero_state_env(); };
  return env;
}

}  // namespace drav::app
