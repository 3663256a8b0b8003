#pragma once
// The window's actions on one pane's conversation, whichever surface asked for them: export,
// share, hand-off to the phone, the details card and a prompt's launcher.
#include <cstdint>

#include "app/app.h"
#include "app/window/pane_intents.h"
#include "app/sidebar/session_menu.h"

namespace drav::app {

inline constexpr const char* kHandoffPaneGone = "Open a conversation first \u2014 there is nothing to continue.";

void open_export_for_pane(App& app, std::uint64_t pane_id);
void share_conversation(App& app, std::uint64_t pane_id);
void open_handoff_for_pane(App& app, std::uint64_t pane_id);
void open_handoff_for_pane(App& app, std::uint64_t pane_id, const HandoffFacts& facts);
// The same pane hides a shown card, any other pane shows it.
void toggle_session_details(App& app, std::uint64_t pane_id);
void open_prompt_launcher(App& app, const PromptLaunch& launch);

// The conversation as Markdown for a public link: its title and id, then the user's and
// Drav's messages in order.
std::string share_transcript_text(const agent::AgentSession& session);

// A finished hand-off goes into the pane's conversation, which is saved.
void record_handoff_in_pane(App& app, std::uint64_t pane_id, const Handoff& record);

}  // namespace drav::app
