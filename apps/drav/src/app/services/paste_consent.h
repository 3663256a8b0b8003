#pragma once
// What the frame does with a paste that could not read text, and who gets the voice
// transcription consent card.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "pane/pane.h"

namespace drav::app {

inline constexpr std::string_view kVoiceOffText =
    "Voice input is off. Set $DRAV_VOICE_CMD to transcribe locally, or turn on cloud transcription in Settings \u25B8 AI.";
inline constexpr std::string_view kConsentPaneClosedText = "That pane closed \u2014 click the mic again to dictate.";

// The clipboard holds something, only not as text (an image, say).
bool clipboard_has_other_format(std::string_view error);
std::string paste_failed_text(std::string_view error);

struct PasteFailureFacts {
  bool overlay_open = false;         // settings window or agent runs dashboard
  bool review_has_focus = false;     // code review open and holding the keyboard
  bool agent_takes_input = false;    // focused pane: a conversation that accepts input
  bool program_running = false;      // focused pane: an interactive program runs
};
enum class PasteFailureRoute : std::uint8_t { AttachToAgent, PaneNotice, WindowNotice };
PasteFailureRoute route_paste_failure(std::string_view error, const PasteFailureFacts& facts);

// The reason a clipboard paste could not read text, taken out of its process-wide slot.
std::optional<std::string> take_paste_failure();

// Carries a paste failure to the agent (the clipboard's image), the focused pane's notice or
// the window notice.
void handle_paste_failure(App& app, std::string_view error);

// Takes every pane's one-shot consent request (in the order given); the first that asked waits.
std::optional<std::uint64_t> take_consent_requests(const std::vector<pane::Pane*>& panes_in_tab_order);

enum class ConsentAnswer : std::uint8_t;
// The card's answer (or Escape, as not now) for the waiting pane: allowing stores the consent
// with `now_secs` and starts that pane's dictation.
void answer_dictation_consent(App& app, ConsentAnswer answer, std::uint64_t now_secs);

}  // namespace drav::app
