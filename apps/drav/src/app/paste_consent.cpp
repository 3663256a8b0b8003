/*
 * Chooses where a failed clipboard read is reported or retried, and collects the panes' voice
 * consent requests. The kind of failure is told from the wording of the error alone.
 */
#include "app/paste_consent.h"

namespace drav::app {

bool clipboard_has_other_format(std::string_view error) {
  // Matched as case-sensitive substrings, so surrounding text does not matter but a capital letter
  // does.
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

PasteFailureRoute route_paste_failure(std::string_view error, const PasteFailureFacts& f) {
  const bool window_free = !f.overlay_open && !f.review_has_focus;
  // With an overlay open or the review focused, neither this route nor the next applies, and the
  // failure becomes a window notice.
  if (clipboard_has_other_format(error) && window_free && f.agent_takes_input) return PasteFailureRoute::AttachToAgent;
  if (window_free && !f.program_running) return PasteFailureRoute::PaneNotice;
  return PasteFailureRoute::WindowNotice;
}

std::optional<std::uint64_t> take_consent_requests(const std::vector<pane::Pane*>& panes) {
  std::optional<std::uint64_t> first;
  for (pane::Pane* p : panes) {
    if (!p || !p->voice_consent_request) continue;
    // Each pending flag is cleared, though only the first id is returned: requests in panes 4 and
    // 6 give 4 and leave neither flag set.
    p->voice_consent_request = false;
    if (!first) first = p->id;
  }
  return first;
}

}  // namespace drav::app
