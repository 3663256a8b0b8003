/*
 * Decides where a failed paste is reported and turns the answer to the voice consent card into a
 * stored consent and a started dictation. handle_paste_failure gathers facts from the app,
 * route_paste_failure chooses from those facts alone, and the window notice is the last resort.
 * take_consent_requests picks the pane that gets the card; answer_dictation_consent works on the
 * id waiting in app.dictation_consent.
 */
#include "app/services/paste_consent.h"
#include "app/chrome/window_openers.h"

#include "app/services/attachments.h"
#include "app/window/frame_loop.h"
#include "app/tabs/pane_tree.h"
#include "app/services/text_into_panes.h"
#include "app/window/toasts.h"
#include "app/services/voice_consent_card.h"
#include "drav/core/log_clipboard.h"
#include "pane/dictation.h"
#include "settings/settings_store.h"
#include "voice/mod.h"

namespace drav::app {

// Matches fixed lower-case phrases, so an error worded or capitalised differently is treated as an
// ordinary failure.
bool clipboard_has_other_format(std::string_view error) {
  for (std::string_view needle : {"requested format is not available", "requested format not available",
                                  "mime type is not available", "mime type not available", "no compatible format",
                                  "content is not available", "content not available"}) {
    if (error.find(needle) != std::string_view::npos) return true;
  }
  return false;
}

std::string paste_failed_text(std::string_view error) {
  return "Paste failed \u2014 the clipboard could not be read (" + std::string(error) +
         "). Try copying again, or paste into a plain text editor and re-copy.";
}

// With an image on the clipboard and an agent taking input, the image is attached; with an overlay
// open as well, the same failure goes to the window notice. An interactive program also sends it
// there.
PasteFailureRoute route_paste_failure(std::string_view error, const PasteFailureFacts& f) {
  const bool window_free = !f.overlay_open && !f.review_has_focus;
  if (clipboard_has_other_format(error) && window_free && f.agent_takes_input) return PasteFailureRoute::AttachToAgent;
  if (window_free && !f.program_running) return PasteFailureRoute::PaneNotice;
  return PasteFailureRoute::WindowNotice;
}

std::optional<std::uint64_t> take_consent_requests(const std::vector<pane::Pane*>& panes) {
  std::optional<std::uint64_t> first;
  for (pane::Pane* p : panes) {
    if (!p || !p->voice_consent_request) continue;
    // Cleared for every pane, not just the first, so the others' requests lapse and don't bring up
    // the card later.
    p->voice_consent_request = false;
    if (!first) first = p->id;
  }
  return first;
}

std::optional<std::string> take_paste_failure() {
  auto e = core::take_clipboard_paste_error();
  if (!e) return std::nullopt;
  return std::move(e->reason);
}

void handle_paste_failure(App& app, std::string_view error) {
  Pane* pane = active_pane(app);
  PasteFailureFacts f;
  f.overlay_open = settings_page_covers_panes(app) || app.window.runs_dashboard_open;
  f.review_has_focus = app.code_review && app.code_review->has_keyboard_focus;
  f.agent_takes_input = pane && is_plain_agent_conversation(*pane) && !pane->agent->waits_for_user();
  f.program_running = pane && pane->interactive;
  switch (route_paste_failure(error, f)) {
    case PasteFailureRoute::AttachToAgent:
      // This route needs agent_takes_input, which is set only when there is a pane with an agent,
      // so both dereferences hold.
      if (auto refusal = attach_clipboard_to_agent(*pane->agent)) pane::set_pane_notice(*pane, std::move(*refusal));
      return;
    case PasteFailureRoute::PaneNotice:
      // With no focused pane the route breaks out to the window notice, so the failure is still
      // shown.
      if (pane) {
        pane::set_pane_notice(*pane, paste_failed_text(error));
        return;
      }
      break;
    case PasteFailureRoute::WindowNotice:
      break;
  }
  app.window_notice.set(paste_failed_text(error));
}

void answer_dictation_consent(App& app, ConsentAnswer answer, std::uint64_t now_secs) {
  if (answer == ConsentAnswer::None || !app.dictation_consent) return;
  // Emptied before acting on it, so one card is answered once.
  const std::uint64_t id = *std::exchange(app.dictation_consent, std::nullopt);
  if (answer == ConsentAnswer::NotNow) {
    push_toast_text(kVoiceOffText);
    return;
  }
  // Saved before the pane is looked up, so the consent stands even if that pane has closed.
  settings::update_settings([&](settings::DravSettings& s) {
    s.voice_cloud_consent = settings::ConsentRecord{now_secs, 1};
  });
  // All tabs are searched, since the waiting pane need not be in the active one.
  for (Tab& tab : app.tabs) {
    if (Pane* p = find_pane(tab.root, id)) {
      pane::start_dictation(*p, std::nullopt);
      return;
    }
  }
  push_toast_text(kConsentPaneClosedText);
}

}  // namespace drav::app
