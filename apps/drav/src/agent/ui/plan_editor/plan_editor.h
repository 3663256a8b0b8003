#pragma once
// The plan block editor: one frame draws the plan's blocks, collects the user's edits, applies
// them after drawing and hands back the new Markdown when it changed.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "agent/ui/plan_editor/plan_editor_state.h"
#include "drav/ui/font_id.h"

namespace drav::ui {
struct FontDefinitions;
}

namespace drav::agent {

class MarkdownViewCache;

struct PlanEditResult {
  std::optional<std::string> markdown;
  std::optional<std::string> open_embed;
};

// Draws at the current position of the current window. `tables` draws table blocks as grids
// (null: they show their source).
PlanEditResult draw_plan_editor(PlanEditorState& state, std::string_view markdown, bool editable,
                                std::uint64_t id_salt, MarkdownViewCache* tables);

ui::FontFamily named_font_family(const ui::FontDefinitions& defs, std::string_view name, ui::FontFamily fallback);

// The widget id of a block's part, from (name, id_salt, block id) on the id stack.
std::uint32_t plan_widget_id(const char* name, std::uint64_t id_salt, std::uint64_t block);

}  // namespace drav::agent
