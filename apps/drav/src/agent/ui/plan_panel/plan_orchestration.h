#pragma once
// The plan panel's plan-mode band with "Exit plan mode", and the orchestration card that stores
// on the session how an approved plan is to be carried out.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "drav/ui/painter.h"

namespace drav::agent {

struct AgentSession;
struct PlanPanelState;

// The band's message: the first of three texts that fits, else the last one cut.
inline constexpr std::string_view kPlanModeTexts[] = {
    "Plan mode is on \xE2\x80\x94 Drav reads and plans; nothing changes until you approve.",
    "Plan mode is on \xE2\x80\x94 nothing changes until you approve.", "Plan mode is on."};

struct PlanModeBandLayout {
  float button_left = 0, button_right = 0;
  float message_width = 0;  // the room for the message, at least 40
  int text = 0;             // index into kPlanModeTexts; 3: the last one cut to message_width
};
// With the label's and the texts' widths in the band's fonts.
PlanModeBandLayout plan_mode_band_layout(float x0, float x1, float label_width, std::span<const float, 3> text_widths);

// Draws the 36-point band at top; whether "Exit plan mode" was clicked.
bool draw_plan_mode_band(ui::Painter& p, float top, float x0, float x1, std::uint64_t salt);

// Draws the card from `top` down within the panel's x0..x1; its bottom.
float draw_orchestration_card(AgentSession& s, PlanPanelState& panel, ui::Painter& p, ui::Rect r, float top);

struct PlanChoiceRow {
  std::string_view label;
};
struct ChoiceOutcome {
  enum class Kind : std::uint8_t { Open, Chosen, Dismissed } kind = Kind::Open;
  std::size_t row = 0;
};
// A popup list under the anchor (a dropdown, whose own click is not an outside press).
ChoiceOutcome plan_choice_list(ui::Rect anchor, const char* id, std::uint64_t salt, std::span<const PlanChoiceRow> rows,
                               std::size_t current);
bool plan_dropdown(ui::Painter& p, ui::Rect r, std::string_view label, const char* id, std::uint64_t salt);

std::span<const PlanChoiceRow> harness_choices();
std::string_view location_label(std::uint8_t location);

}  // namespace drav::agent
