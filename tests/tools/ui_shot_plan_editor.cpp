// The plan editor scenes of ui-shot: every block kind ("plan_editor.kinds"), every inline mark
// with its markers hidden ("plan_editor.marks"), and a focused empty block with its hint and
// caret ("plan_editor.focus").
#include <imgui.h>

#include <string>

#include "agent/ui/markdown_view/markdown_view.h"
#include "agent/ui/plan_editor/plan_editor.h"
#include "ui_shot.h"

namespace {

using namespace drav::agent;

constexpr float kLeft = 40.0f, kWidth = 600.0f;

void editor_at(const char* name, PlanEditorState& state, const std::string& md, float top, float height,
               MarkdownViewCache* tables) {
  ImGui::SetCursorScreenPos(ImVec2(kLeft, top));
  ImGui::BeginChild(name, ImVec2(kWidth, height), false);
  (void)draw_plan_editor(state, md, true, std::hash<std::string>{}(name), tables);
  ImGui::EndChild();
}

void kinds_scene(drav::shot::ShotContext& ctx) {
  static PlanEditorState todo, code, rest;
  static MarkdownViewCache tables = load_syntax_assets();
  editor_at("todo", todo, "- [x] checked to-do", 20, 40, &tables);
  // The box of a to-do: 27 + 24 - 14 from the block's left, 0.62 × 13 below its top; a point
  // inside it clear of the check mark.
  ctx.mark("todo_box", kLeft + 37.0f + 3.5f, 20.0f + 8.06f + 4.0f);
  editor_at("code", code, "```sh\nmake dist\n```", 70, 60, &tables);
  // The code frame starts 27 right of the block's left; its first 12 points hold no text.
  ctx.mark("code_frame", kLeft + 27.0f + 5.0f, 70.0f + 20.0f);
  editor_at("rest", rest,
            "# Heading one\n\n## Heading two\n\n###### Heading six\n\nA paragraph with **bold** text.\n\n"
            "- bulleted\n    - nested ring\n1. first\n2. second\n- [ ] open to-do\n\n> a quote\n> on two lines\n\n"
            "```command\ncargo test\n```\n\n[Drav Drive: Release checklist](<drive/release.rules.md>)\n\n---\n\n"
            "| step | owner |\n|---|---|\n| tag | ada |",
            140, 640, &tables);
}

void marks_scene(drav::shot::ShotContext& ctx) {
  static PlanEditorState marks;
  editor_at("marks", marks,
            "Plain, **bold**, _italic_, ***bold italic***, ~~struck~~, <u>underlined</u>, `code span`, "
            "[a link](https://example.com/hidden) and \\*escaped\\*.\n\n"
            "## A **bold** heading with `code`\n\n- [x] ~~done~~ and _noted_",
            20, 400, nullptr);
  ctx.mark("panel", 4.0f, 4.0f);
}

void focus_scene(drav::shot::ShotContext& ctx) {
  static PlanEditorState focus;
  editor_at("focus", focus, "", 20, 200, nullptr);
  if (!focus.blocks.empty() && !focus.active_block && ctx.frame() < 2)
    focus.focus_request = PlanFocusRequest{focus.blocks[0].id, 0, 0};
  // The caret: 2 wide in the accent at the text column's left (27 from the block's left).
  ctx.mark("caret", kLeft + 27.0f, 20.0f + 8.0f);
}

const bool plan_scenes_registered = [] {
  drav::shot::register_scene("plan_editor.kinds", kinds_scene);
  drav::shot::register_scene("plan_editor.marks", marks_scene);
  drav::shot::register_scene("plan_editor.focus", focus_scene);
  return true;
}();

}  // namespace
