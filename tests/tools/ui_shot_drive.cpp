// The Drive scenes of ui-shot, over a Drive made in the data folder of the run's HOME: the tab
// with an open folder and the workflow card ("drive.tab"), and the editor holding a workflow
// ("drive.workflow"), an environment set ("drive.env") and a notebook with its slash menu open
// ("drive.notebook").
#include <imgui.h>

#include <filesystem>

#include "agent/drive/drive_objects.h"
#include "agent/drive/drive_records.h"
#include "tools/drive.h"
#include "tools/drive_editor.h"
#include "tools/mod.h"
#include "ui_shot.h"

namespace {

namespace fs = std::filesystem;
using namespace drav;

// Writes a small Drive to disk once, then draws either its tab or its editor from one shared
// panel. The first call to panel() makes the starters, the ops folder and its two files; later
// calls return the same object. Each scene picks its card or opens its document on frame 0 and
// only draws after that, so the panel's state carries over between frames.
tools::ToolsPanel& panel() {
  static tools::ToolsPanel p = [] {
    tools::ToolsPanel made;
    made.drive.root = agent::ensure_drive_starters();
    const fs::path ops = made.drive.root / "Personal" / "ops";
    // Must come before the two writes, which need the folder. It accepts a folder that already
    // exists, so a second run over the same HOME works.
    fs::create_directories(ops);
    (void)agent::write_workflow(ops / "Deploy.workflow.json",
                                {"Deploy", "Ship the current branch", "make deploy ENV={env} TARGET={target}"});
    (void)agent::write_env_set(ops / "Staging.env.json",
                               {"Staging", "", {{"API_URL", "https://staging.example.com", "literal", ""},
                                                {"TOKEN", "op://vault/staging/token", "1password", ""}}});
    made.drive.open_folders.insert(ops);
    made.drive.open_folders.insert(made.drive.root / "Personal" / "Starter workflows");
    return made;
  }();
  return p;
}

void tab_scene(shot::ShotContext& ctx) {
  tools::ToolsPanel& p = panel();
  // Set on frame 0 only; the path has to match the file panel() wrote.
  if (ctx.frame() == 0) p.drive.card = p.drive.root / "Personal" / "ops" / "Deploy.workflow.json";
  (void)tools::show_drive_tab(p, ui::Rect{{0, 0}, {320, ImGui::GetIO().DisplaySize.y}});
  ctx.mark("background", 300, ImGui::GetIO().DisplaySize.y - 6);
}

// 0 opens the workflow, 1 the environment set and 2 the notebook; another value opens nothing and
// draws the editor as it stands.
void editor_scene(shot::ShotContext& ctx, int which) {
  tools::ToolsPanel& p = panel();
  tools::DriveEditor& e = tools::drive_editor(p);
  if (ctx.frame() == 0) {
    const fs::path ops = p.drive.root / "Personal" / "ops";
    if (which == 0) e.open_workflow(ops / "Deploy.workflow.json");
    if (which == 1) e.open_env_set(ops / "Staging.env.json");
    if (which == 2) {
      e.open_markdown(p.drive.root / "Personal" / "Getting started with Notebooks.notebook.md");
      // std::get throws if the editor does not hold Markdown, so the notebook has to be opened
      // first. The slash goes on a line of its own, and the menu flag is set by hand because no
      // key is typed.
      auto& m = std::get<tools::MarkdownContent>(e.content());
      m.text += "\n/";
      m.slash_open = true;
    }
  }
  (void)e.show(ui::Rect{{0, 0}, {390, ImGui::GetIO().DisplaySize.y}});
  ctx.mark("background", 380, ImGui::GetIO().DisplaySize.y - 4);
}

const bool drive_scenes_registered = [] {
  shot::register_scene("drive.tab", tab_scene);
  shot::register_scene("drive.workflow", [](shot::ShotContext& c) { editor_scene(c, 0); });
  shot::register_scene("drive.env", [](shot::ShotContext& c) { editor_scene(c, 1); });
  shot::register_scene("drive.notebook", [](shot::ShotContext& c) { editor_scene(c, 2); });
  return true;
}();

}  // namespace
