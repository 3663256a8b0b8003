#pragma once
// The agent conversation pane: one call per frame draws it and carries out what the user does
// there; what only the pane's owner can do is left in the session as one-shot requests.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "agent/state/composer_state.h"
#include "agent/state/transcript_requests.h"
#include "drav/ui/painter.h"

namespace drav::agent {

struct AgentSession;
struct ChatItem;
struct TranscriptFollow;
struct HeightCache;

// What the interactive session view asked for in one frame.
struct InteractiveViewOutcome {
  bool open_explorer = false;
  bool view_changes = false;
  bool toggle_voice = false;
  // The pane's shell reached another machine over SSH.
  std::optional<std::string> ssh_host;
  std::vector<std::string> ssh_args;
};
// Draws the pane's interactive session (a full-screen program) into the rectangle.
using InteractiveView = std::function<InteractiveViewOutcome(ui::Rect)>;

// What the pane's owner read of this frame's input for the pane.
struct AgentPaneInput {
  bool copy_event = false;         // Ctrl+C or Ctrl+Insert arrived
  bool fast_forward = false;       // the named shortcuts
  bool background_agent = false;
  bool toggle_plan = false;
  std::uint8_t handoff_code = 0;   // why the conversation can't go to the phone; 0 it can
  InteractiveView interactive;     // set while the pane runs a full-screen program
};

// False when the user left the agent view for the terminal.
bool draw_agent_pane(AgentSession& s, ui::Rect pane, const std::filesystem::path& folder,
                     const std::optional<std::string>& branch, bool focused, const DictationState& dictation,
                     const AgentPaneInput& input);

// ---- header and conversation menu ----
// True when the escape button was clicked.
bool draw_agent_header(AgentSession& s, ui::Rect column, std::uint8_t handoff_code);
// 0 open, 1 closed, 2 export, 3 hand-off.
std::uint8_t draw_agent_menu(std::uint64_t pane_key, ui::Rect anchor, std::uint8_t handoff_code);
bool draw_continue_on_phone_item(const char* id, const std::optional<std::string>& reason, float width);
// The text under the phone row for an availability code; none when available.
std::optional<std::string> handoff_reason_text(std::uint8_t code);
void paint_phone_icon(ui::Painter& p, ui::Rgba colour, ui::Vec2 c);
void paint_share_icon(ui::Painter& p, ui::Rgba colour, ui::Vec2 c);

// ---- sign-in gate ----
float sign_in_card_width(float column_width);
void draw_sign_in_gate(AgentSession& s, ui::Rect column, float pane_bottom);

// ---- jobs ----
// Turns finished plan saves into toasts and records; true while one is still out.
bool poll_plan_save_jobs(AgentSession& s);
// Takes a finished attachment read into the session: its files, and its problems or notes
// as the composer's status line.
void poll_attachment_job(AgentSession& s);

// ---- transcript ----
// True when the cache still holds for this pass (false right after a rebuild).
bool refresh_height_cache(HeightCache& cache, std::size_t item_count, float available_width);

// The drag record at the start of a pass; returns hold (stay where the view is).
struct DragFacts {
  bool selection_in_progress = false;
  bool button_down = false;
  bool pressed = false;
  std::optional<ui::Vec2> press_pos;
};
bool track_selection_drag(TranscriptFollow& f, const DragFacts& d, ui::Rect area, bool scroll_to_latest);
// A decision that waits (approval or question item) newly added is brought into view: pins the
// view to the end and returns true, unless the user scrolled up within the last few seconds.
std::optional<std::size_t> waiting_decision_item(const AgentSession& s);
bool reveal_decision(TranscriptFollow& f, std::optional<std::size_t> decision, double now);
// Records a scroll up by the user (the offset fell while the content did not shrink).
void note_user_scroll(TranscriptFollow& f, float offset, float max_offset, double now);
// Once the scroll area has begun, before anything is drawn: a view that followed and is no
// longer at the end of what the last frame drew was scrolled by the user (wheel, scroll bar,
// keys, a selection drag that carried it) and stops following; one at the end follows again.
void follow_at_start(TranscriptFollow& f, float offset, float max_offset);
// The bookkeeping after the scroll area; true when the jump button shows.
bool follow_after_pass(TranscriptFollow& f, bool follow, float content_h, float viewport_h, float offset);
// The auto-scroll of a selection drag: the new offset, or none; `notice` is set once per drag
// when the view has been held at the limit for 0.6 s.
struct AutoscrollStep {
  std::optional<float> offset;
  bool notice = false;
  bool repaint = false;
};
AutoscrollStep selection_autoscroll(TranscriptFollow& f, float pointer_y, ui::Rect area, float dt);

void apply_settled_edit(AgentSession& s, TranscriptRequests& r);
void apply_transcript_requests(AgentSession& s, TranscriptRequests& r);

void draw_transcript_area(AgentSession& s, ui::Rect body, const std::filesystem::path& folder);

// ---- select-text window ----
std::uint32_t select_text_box_id(std::uint64_t session_key);
void draw_select_text_window(AgentSession& s, bool copy_event);

}  // namespace drav::agent
