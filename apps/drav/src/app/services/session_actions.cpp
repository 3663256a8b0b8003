/*
 * Turns requests about a pane's conversation into window state: a dialog to show, a share to start
 * or a notice that explains a refusal. Export, share and hand-off look the pane up by id first,
 * because the id may no longer name one, and save the conversation before they pass its file or
 * text on. Dialogs are kept in app.sessions, while a flag in app.window marks them open.
 */
#include "app/services/session_actions.h"

#include <algorithm>

#include "agent/relay_client/sync/share_link.h"
#include "app/tabs/new_session_menu.h"
#include "app/window/pane_walks.h"
#include "app/services/share_worker.h"
#include "app/account/identity.h"
#include "drav/core/unicode.h"

namespace drav::app {

void open_export_for_pane(App& app, std::uint64_t pane_id) {
  Pane* p = find_pane_anywhere(app, pane_id);
  // A conversation that has no file yet gets the same notice as a missing pane.
  if (!p || !p->agent || !p->agent->conversation_file) {
    app.window_notice.set(kNothingToExport);
    return;
  }
  // The dialog is given the conversation file, not the transcript, so the save has to come before
  // it.
  p->agent->save_conversation();
  app.sessions.export_dialog = open_export_dialog(*p->agent->conversation_file, p->agent->conversation_title);
  app.window.export_dialog_open = true;
}

std::string share_transcript_text(const agent::AgentSession& s) {
  relay::ShareSnapshot snap;
  snap.title = s.conversation_title;
  snap.conversation_id = s.current_conversation_id();
  for (const auto& item : s.transcript) {
    // Blank entries are left out by the same test share_conversation uses to decide whether there
    // is anything to share. The kept text goes in untrimmed.
    if (core::trim(item.text).empty()) continue;
    snap.items.push_back((item.from_user ? "**You**\n\n" : "**Drav**\n\n") + item.text);
  }
  return relay::render_share_markdown(snap);
}

void share_conversation(App& app, std::uint64_t pane_id) {
  Pane* p = find_pane_anywhere(app, pane_id);
  const bool any = p && p->agent &&
                   std::any_of(p->agent->transcript.begin(), p->agent->transcript.end(),
                               [](const agent::TranscriptEntry& e) { return !core::trim(e.text).empty(); });
  if (!any) {
    app.window_notice.set(relay::share_outcome_text(relay::share::NothingToShare{}));
    return;
  }
  // The shared copy is the saved one.
  p->agent->save_conversation();
  // Scrubbing runs once over the rendered Markdown, not entry by entry.
  std::string transcript = relay::scrub_share_transcript(share_transcript_text(*p->agent));
  std::optional<std::string> notice;
  start_share(app.window, notice, p->agent->conversation_title.value_or(""), std::move(transcript));
  if (notice) app.window_notice.set(*notice);
}

void open_handoff_for_pane(App& app, std::uint64_t pane_id) {
  open_handoff_for_pane(app, pane_id, current_handoff_facts());
}

void open_handoff_for_pane(App& app, std::uint64_t pane_id, const HandoffFacts& facts) {
  Pane* p = find_pane_anywhere(app, pane_id);
  if (!p) {
    app.window_notice.set(kHandoffPaneGone);
    return;
  }
  // Stays empty for a pane without an agent; handoff_reason_text receives that empty value too,
  // and a notice is set only if it returns text.
  std::optional<HandoffReason> reason;
  if (p->agent) {
    p->agent->save_conversation();
    reason = handoff_availability(*p->agent, facts);
  }
  // Available can only have been set inside the agent check above, so the agent pointer is valid
  // in this branch.
  if (reason == HandoffReason::Available && p->agent->conversation_file) {
    HandoffOpening o;
    o.pane_id = pane_id;
    o.conversation_file = *p->agent->conversation_file;
    o.working_folder = p->cwd;
    o.title = p->agent->conversation_title.value_or("");
    o.carried_text = p->agent->model;
    o.cloud_rate = compute_credits_per_hour_limit();
    app.sessions.handoff_dialog = open_handoff_dialog(std::move(o));
    app.window.handoff_dialog_open = true;
    return;
  }
  // Eligible with nothing saved reads as an empty conversation, like a pane without one.
  if (reason == HandoffReason::Available) reason = HandoffReason::EmptyConversation;
  if (auto text = handoff_reason_text(reason)) app.window_notice.set(*text);
}

void toggle_session_details(App& app, std::uint64_t pane_id) {
  DetailsCard& card = app.window.details_card;
  // With the card shown for pane 3, a call for 3 hides it, while a call for 5 keeps it shown and
  // moves it to 5. A hidden card is shown whichever pane it held last.
  card.shown = !(card.shown && card.pane == pane_id);
  card.pane = pane_id;
}

void open_prompt_launcher(App& app, const PromptLaunch& launch) {
  app.tab_config_launcher = build_prompt_launcher(launch.name, launch.prompt, launch.inputs, launch.insert, launch.pane);
}

void record_handoff_in_pane(App& app, std::uint64_t pane_id, const Handoff& record) {
  Pane* p = find_pane_anywhere(app, pane_id);
  if (!p || !p->agent) return;
  p->agent->handoff = record;
  p->agent->handoff_state = 0;
  // From here on is_plain_agent_conversation is false for the pane, so dropped paths no longer
  // reach its composer. The save comes after all three assignments.
  p->agent->on_phone = true;
  p->agent->save_conversation();
}

}  // namespace drav::app
