#pragma once
// What the agent pane keeps in its session between frames: follow state of the transcript,
// the height cache, the select-text window, the plan panel's hidden mark and the pane's jobs.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "agent/state/edge_hold.h"
#include "agent/state/side_panel_item.h"
#include "drav/core/channel.h"

namespace drav::agent {

// The plan panel's hidden mark and its editing state (the plan editor owns the rest).
struct PlanPanelState {
  bool hidden = false;
  std::uint64_t hidden_plan_hash = 0;
  bool editing = false;
  bool more_menu_open = false;
  // The orchestration card's "View details" section and its two lists (at most one open).
  bool details_open = false;
  bool harness_list_open = false;
  bool model_list_open = false;
  std::optional<std::uint64_t> remove_confirm_hash;  // the plan text whose removal was asked
};

struct TranscriptFollow {
  bool at_end = true;
  bool pinned = false;
  bool stuck_at_end = true;
  bool selecting = false;
  float last_max_offset = 0;
  float last_offset = 0;
  // Where the press of a selection drag landed.
  float anchor_y = 0;
  float anchor_offset = 0;
  EdgeHoldState hold;         // blocked time; shown is drag mode 1
  std::uint8_t drag_mode = 2; // 0 limited, 1 limit notice shown, 2 not limited
  // The waiting decision (approval or question item) last brought into view, and when the
  // user last scrolled up: a decision does not pull the view away from what they read.
  std::optional<std::size_t> revealed;
  double scrolled_up_at = -1e9;
};

// Measured item heights, the renderer's; rebuilt here when its key changes.
struct HeightCache {
  std::vector<float> heights;
  std::size_t count = 0;
  std::uint32_t width_key = 0;
  bool valid = false;
};

struct SelectTextWindow {
  std::string title;
  std::string text;
  std::uint8_t focus_countdown = 2;
};

struct ComposerNotice {
  std::string text;
  std::uint8_t kind = 0;  // 0 problems, 1 notes
};

// The question card's keyboard cursor.
struct QuestionCursor {
  bool active = false;
  std::size_t item = 0;
  std::size_t option = 0;
};

// The open model panel (the chips' model chip opens it fresh).
struct ModelMenuState {
  std::string query;
  bool search_focused = false;
  // Shift+Tab switched the tab: the search asks for the keyboard in this many more frames it
  // holds it, as the toolkit's own tabbing moves the keyboard off it the frame after the key.
  std::uint8_t refocus_search = 0;
  std::size_t highlighted = 0;
  std::uint8_t tab = 0;  // 0 Standard, 1 Autonomous
};

// What a plan save reports: a failure text, or where the plan went.
struct PlanSaveOutcome {
  std::optional<std::string> failure;
  bool attached = false;  // to the active session, else saved to the Plans folder
  std::string path;
};
using PlanSaveJob = core::Receiver<PlanSaveOutcome>;

// One settled-rule gesture waiting for the next turn; an empty text drops the rule.
struct SettledGesture {
  std::optional<std::string> first;
  std::string key;
  std::string text;
  std::optional<std::string> value;
  std::uint8_t marker_a = 1;
  std::uint8_t marker_b = 2;
  bool operator==(const SettledGesture&) const = default;
};

// A rule of the conversation: one the user settled, or one the agent proposed and the user
// has not yet kept or dismissed.
struct ConversationRule {
  std::string key;
  std::string text;
  bool proposed = false;
  bool operator==(const ConversationRule&) const = default;
};

// A later rule under the same key replaces the earlier one, in its place.
void note_rule(std::vector<ConversationRule>& rules, ConversationRule rule);
// The pane's gestures applied to the rules: a text settles the rule, an empty text drops it.
void settle_gestures(std::vector<ConversationRule>& rules, const std::vector<SettledGesture>& gestures);

}  // namespace drav::agent
