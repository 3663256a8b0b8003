// The plan panel scenes of ui-shot: a plan awaiting approval in plan mode with the card's
// details and its base-model list open ("plan_panel.awaiting"), an opened Markdown document
// ("plan_panel.document"), the popups (more-menu, insert menu, selection toolbar and Drive
// picker, "plan_panel.menus") and a panel too narrow for its band's texts ("plan_panel.narrow").
#include <imgui.h>

#include <memory>

#include "agent/agent_session.h"
#include "agent/ui/plan_editor/plan_editor.h"
#include "agent/ui/plan_editor/plan_toolbar.h"
#include "agent/ui/plan_panel/plan_panel.h"
#include "ui_shot.h"

namespace {

using namespace drav::agent;

// Draws the plan panel against the right edge of the display, with a separate session for each
// scene. A scene fills its session while it has no plan, so the setup happens once and later
// frames keep the panel's own state. The menus scene also draws two free-standing editors on the
// left. Its block-bound popups are set up on frame 1, after a draw, because they need the ids of
// blocks the editors already hold.
constexpr const char* kPlan =
    "## Steps\n\n- [ ] tag the release\n- [x] build every target\n\n```sh\nmake dist\n```\n\nAnnounce it **after** the "
    "upload.";

// Takes 0 to 3, with no range check. The reference points into a static array, so changes last
// from frame to frame and no scene sees another's session.
AgentSession& session(int which) {
  static AgentSession sessions[4];
  return sessions[which];
}

ImVec2 display() { return ImGui::GetIO().DisplaySize; }

void awaiting_scene(drav::shot::ShotContext& ctx) {
  AgentSession& s = session(0);
  if (!s.plan) {
    s.plan = SidePanelItem{"Release 2.4", kPlan, "ship release 2.4 once every runner is green", std::nullopt, false, 0};
    s.plan_mode = true;
    s.plan_panel.details_open = true;
    s.plan_panel.model_list_open = true;
    s.orchestration.use = true;
  }
  const ImVec2 d = display();
  // The panel is 600 wide and as high as the display: on a display 1280 wide it runs from x 680 to
  // 1280.
  draw_plan_panel(s, {{d.x - 600, 0}, {d.x, d.y}});
  ctx.mark("background", d.x - 8, d.y - 4);
  // The two chip marks are opposite corners of one area, measured from the panel's left edge: 12
  // to 180 across and 7 to 28 down.
  ctx.mark("chip_from", d.x - 600 + 12, 7);
  ctx.mark("chip_to", d.x - 600 + 180, 28);
}

void document_scene(drav::shot::ShotContext& ctx) {
  AgentSession& s = session(1);
  if (!s.plan)
    s.plan = SidePanelItem{"Weekly notes", "# Weekly notes\n\n- shipped 2.4\n- next: the installer\n\n| who | what |\n"
                           "|---|---|\n| ada | docs |",
                           "", std::string("/home/ada/notes/weekly-notes.md"), false, 2};
  const ImVec2 d = display();
  draw_plan_panel(s, {{d.x - 600, 0}, {d.x, d.y}});
  ctx.mark("background", d.x - 8, d.y - 4);
  ctx.mark("chip_from", d.x - 600 + 12, 7);
  ctx.mark("chip_to", d.x - 600 + 220, 28);
}

void menus_scene(drav::shot::ShotContext& ctx) {
  const ImVec2 d = display();
  // The panel with its more-menu and a "+" menu open.
  AgentSession& s = session(2);
  if (!s.plan) {
    s.plan = SidePanelItem{"Release 2.4", kPlan, "", std::nullopt, false, 1};
    s.plan_panel.more_menu_open = true;
  }
  draw_plan_panel(s, {{d.x - 560, 0}, {d.x, d.y}});
  PlanEditorState& panel_editor = plan_editor_state(s);
  // Toggling is done on one frame only, since a second call would act on a menu already open. It
  // comes after this frame's draw, so the menu first shows on frame 2, and a run needs at least
  // three frames.
  if (ctx.frame() == 1 && panel_editor.blocks.size() > 1)
    toggle_insert_menu(panel_editor, panel_editor.blocks[1].id, d.x - 560 + 40, 330);
  ctx.mark("background", d.x - 8, d.y - 4);

  // Beside it, two editors: one with its selection toolbar, one with the Drive picker.
  static PlanEditorState toolbar, picker;
  // Both editors end at x 30 + 520 = 550 and the panel starts at the display width less 560, so
  // they stay apart on displays at least 1110 wide.
  ImGui::SetCursorScreenPos(ImVec2(30, 30));
  ImGui::BeginChild("toolbar_editor", ImVec2(520, 200), false);
  (void)draw_plan_editor(toolbar, "Wrap **this** phrase in marks.", true, 71, nullptr);
  ImGui::EndChild();
  if (ctx.frame() == 1 && !toolbar.blocks.empty()) {
    // Counted in the Markdown source, 5 to 13 covers the word "this" together with its two
    // asterisks on either side.
    toolbar.selection = PlanSelection{toolbar.blocks[0].id, 5, 13};
    toolbar.toolbar = PlanToolbar::LinkField;
    // 30 is the child's left edge and 27 the offset of the text column within it.
    toolbar.toolbar_x = 30 + 27;
    toolbar.toolbar_y = 60;
  }
  ImGui::SetCursorScreenPos(ImVec2(30, 300));
  ImGui::BeginChild("picker_editor", ImVec2(520, 400), false);
  (void)draw_plan_editor(picker, "Embed a Drive object below.", true, 72, nullptr);
  ImGui::EndChild();
  if (ctx.frame() == 1 && !picker.blocks.empty()) {
    // The listing is filled by hand, so the picker has rows without these paths existing on disk.
    auto slot = std::make_shared<DriveListingSlot>();
    slot->objects = std::vector<DriveObject>{
        {"/d/Deploy.workflow.json", "Deploy", "workflow"},
        {"/d/prompts/Release notes.prompt.json", "Release notes", "prompt"},
        {"/d/Plans/Release 2.4.notebook.md", "Release 2.4 with a name long enough to be cut before its label",
         "notebook"},
        {"/d/house.rules.md", "house", "rules"},
    };
    picker.drive_scan = slot;
    picker.menu = PlanInsertMenu{PlanMenuMode::InsertAfter, picker.blocks[0].id, 30 + 10, 330, -1, true};
  }
}

void narrow_scene(drav::shot::ShotContext& ctx) {
  AgentSession& s = session(3);
  if (!s.plan) {
    s.plan = SidePanelItem{"A plan with a long title", kPlan, "", std::nullopt, false, 0};
    s.plan_mode = true;
  }
  const ImVec2 d = display();
  // Only 150 wide, a quarter of the awaiting scene's panel, with a long title to crowd the band.
  draw_plan_panel(s, {{d.x - 150, 0}, {d.x, d.y}});
  ctx.mark("background", d.x - 8, d.y - 4);
}

const bool plan_panel_scenes_registered = [] {
  drav::shot::register_scene("plan_panel.awaiting", awaiting_scene);
  drav::shot::register_scene("plan_panel.document", document_scene);
  drav::shot::register_scene("plan_panel.menus", menus_scene);
  drav::shot::register_scene("plan_panel.narrow", narrow_scene);
  return true;
}();

}  // namespace
