/*
 * Builds the bundle of values and callbacks through which panes read window state as they draw.
 * Prompt settings and hints are set up with the bundle, while the empty-pane counts, chord labels,
 * press tests and handoff codes are worked out when a pane calls for them. Labels, bound checks
 * and press tests all resolve bindings through resolve_keybinding, so they agree on the same
 * chords.
 */
#include "app/tabs/pane_draw_env.h"

#include "agent/saved/last_conversation.h"
#include "app/sidebar/session_menu.h"
#include "app/window/keybindings.h"
#include "pane/prompt/prompt_box.h"
#include "settings/data_dirs.h"
#include "settings/settings_store.h"

namespace drav::app {

pane::HintsEnv window_hints_env() {
  pane::HintsEnv env;
  env.last_conversation = []() -> std::optional<pane::ConversationRef> {
    auto path = agent::last_conversation();
    if (!path) return std::nullopt;
    // The stem serves as the conversation's id: a path ending in abc.json gives "abc".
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
  env.update = [](const std::function<void(settings::DravSettings&)>& change) { settings::update_settings(change); };
  return env;
}

pane::PaneDrawEnv window_pane_draw_env(std::span<const pane::InputEvent> input) {
  pane::PaneDrawEnv env;
  env.input = input;
  env.keys_from_input = true;
  env.prompt = pane::current_prompt_env();
  env.hints = window_hints_env();
  env.zero_state = [] { return window_zero_state_env(); };
  env.chord_label = [](std::string_view action) { return action_chord_label(action); };
  env.chord_bound = [](pane::Key key, pane::KeyMods mods) { return chord_is_bound(key, mods); };
  // The capture copies the span, not the events, so the frame's event storage must outlive every
  // use of this callback.
  env.action_pressed = [input](std::string_view action) {
    if (input.empty()) return false;  // an idle frame resolves no binding
    const std::vector<KeyChord> chords = resolve_keybinding(action);
    for (const pane::InputEvent& e : input)
      for (const KeyChord& chord : chords)
        if (chord_matches(e, chord)) return true;
    return false;
  };
  // Zero means handoff is available; the other codes name the reason it is not. The switch has no
  // default, so a new HandoffReason needs its own case, or it falls to the last return and reads
  // as available.
  env.handoff_code = [](const agent::AgentSession& s) -> std::uint8_t {
    switch (handoff_availability(s, current_handoff_facts())) {
      case HandoffReason::NotSignedIn: return 1;
      case HandoffReason::NoPhoneLinked: return 3;
      case HandoffReason::TermsNotAccepted: return 4;
      case HandoffReason::TurnRunning: return 5;
      case HandoffReason::EmptyConversation: return 6;
      case HandoffReason::LiveOnPhone: return 7;
      case HandoffReason::Available: return 0;
    }
    return 0;
  };
  return env;
}

std::string action_chord_label(std::string_view action) {
  const std::vector<KeyChord> chords = resolve_keybinding(action);
  if (chords.empty()) return {};
  std::string out;
  for (const std::string& part : format_key_chord(chords.front())) {
    if (!out.empty()) out += '+';
    out += part;
  }
  return out;
}

bool chord_is_bound(pane::Key key, pane::KeyMods mods) {
  // A made-up press lets this check use the same chord_matches as action_pressed does for real
  // events.
  pane::InputEvent press = pane::InputEvent::press(key, mods);
  for (const ActionRow& row : action_registry())
    for (const KeyChord& chord : resolve_keybinding(row.id))
      if (chord_matches(press, chord)) return true;
  return false;
}

}  // namespace drav::app
