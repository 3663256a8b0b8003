#pragma once
// The plan column beside a conversation: header with status chip, title, more and close
// buttons, then the plan (as editable blocks) or an opened Markdown document.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "drav/ui/painter.h"

namespace drav::agent {

struct AgentSession;
struct PlanPanelState;
struct PlanEditorState;
struct SidePanelItem;

// The prompt on one line with single spaces, cut to 160 characters plus "…".
std::string plan_prompt_excerpt(std::string_view prompt);

// "Awaiting your approval" and the rest; empty for an unknown status.
std::string_view plan_status_text(std::uint8_t status);
// The chip's text: the status (with its glyph) for a plan, "Document · <file name>" for a document.
std::string plan_chip_text(const SidePanelItem& plan);

// Where the header puts the chip and the title between x0 and x1.
struct PlanHeaderLayout {
  bool chip = false;
  float chip_right = 0;
  float title_left = 0, title_right = 0;
  bool title = false;
};
PlanHeaderLayout plan_header_layout(float x0, float x1, float chip_text_width);

// The title's centre and whether it must be cut to title_right − title_left.
struct PlanTitlePlace {
  float centre = 0;
  bool cut = false;
};
PlanTitlePlace plan_title_place(float x0, float x1, float left, float right, float title_width);

// Whether the plan's body begins with its own heading (then the title is not shown above it).
bool plan_starts_with_heading(std::string_view markdown);

// The more-menu's entries, in their order; a document has no "Remove plan".
enum class PlanMenuEntry : std::uint8_t { ShowInDrive, CopyMarkdown, SaveMarkdownFile, AttachToSession, RemovePlan };
std::span<const PlanMenuEntry> plan_menu_entries(bool document);
std::string_view plan_menu_label(PlanMenuEntry entry);

// Hides this plan text (a revised plan shows again) and drops the editor's and panel's transients.
void hide_plan(PlanPanelState& panel, PlanEditorState& editor, const SidePanelItem& plan);

// The session's plan editor, kept in the toolkit's per-id memory beside the pane.
PlanEditorState& plan_editor_state(const AgentSession& s);

// Draws the panel in r (screen points); effects go to the session and to toasts.
void draw_plan_panel(AgentSession& s, ui::Rect r);

}  // namespace drav::agent
