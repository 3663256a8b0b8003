#pragma once
// The card that asks before the first recording goes to cloud transcription.
#include <cstdint>

#include "drav/ui/painter.h"

namespace drav::app {

enum class ConsentAnswer : std::uint8_t { None, Allow, NotNow };

// The card's words and its two buttons, inside a window the caller began.
ConsentAnswer voice_consent_prompt();

// A dimming layer over the window (clicks on it do nothing) with the card centred on it.
ConsentAnswer draw_voice_consent_card();

// Where the last drawn card put its buttons (tests click them).
struct VoiceConsentButtons {
  ui::Rect allow;
  ui::Rect not_now;
};
VoiceConsentButtons last_voice_consent_buttons();

}  // namespace drav::app
