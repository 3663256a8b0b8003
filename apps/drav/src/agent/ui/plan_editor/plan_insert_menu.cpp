#include "agent/ui/plan_editor/plan_insert_menu.h"

#include "agent/ui/plan_editor/plan_editor_state.h"

namespace drav::agent {

void toggle_insert_menu(PlanEditorState&, std::uint64_t, float, float) {}

void draw_insert_menu(PlanEditorState&, std::vector<PlanEdit>&) {}

bool apply_insert_choice(PlanEditorState&, const InsertEntry&) { return false; }

bool apply_insert_choice(PlanEditorState&, const PlanBlockKind&, const std::string&) { return false; }

}  // namespace drav::agent
