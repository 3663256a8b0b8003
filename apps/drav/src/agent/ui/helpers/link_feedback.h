#pragma once
// The toast queue for the whole window, the stable key of two texts, the link opener that
// reports what it did, the check that keyboard copy is free for the pane, and the automatic
// scrolling while a selection is dragged past the transcript's edge.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "drav/core/result.h"

struct ImGuiContext;

namespace drav::agent {

// Any thread; the frame loop takes the texts (platform::take_toasts).
void push_toast(std::string text);
void push_toast_text(std::string_view text);

struct TextPair {
  std::string_view first;
  std::string_view second;
};
// SipHash-1-3 (zero keys) of first, 0xFF, second, 0xFF.
std::uint64_t stable_pair_hash(const TextPair& pair);

// The link itself up to 72 characters, else its first 52, "…" and its last 16.
std::string link_display_text(std::string_view link);

// What opens a link with the system's handler; the window installs its own.
using LinkOpener = std::function<Status(std::string_view)>;
void set_link_opener(LinkOpener opener);
// Opens the link and leaves "Opening …" or "Could not open … — error" as the link notice.
// Opens through the window's opener without a notice; with none set up it fails.
Status open_link(std::string_view link);
void open_link_with_feedback(std::string_view link);
// The notice text for an outcome.
std::string link_feedback_text(std::string_view link, const Status& outcome);

// True when the prompt box ("agent_input" in the current id stack) has no selected
// characters, no label text is selected and the pane's own widget does not hold the focus.
bool no_text_selection_active(std::uint64_t pane_key);

// The scroll step (points, positive towards the end) for a selection drag at pointer_y.
float selection_autoscroll_step(float pointer_y, float top, float bottom, float frame_time);
// The step limited so the drag's anchor stays 4 points inside the view.
float clamp_autoscroll_step(float step, float anchor_y, float top, float bottom);

}  // namespace drav::agent
