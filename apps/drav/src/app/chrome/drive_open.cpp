/*
 * Brings up the Drive tab of the tools panel, then routes an object by its kind: a prompt goes
 * back to the caller, the rest to the editor reached through the panel's state.
 */
#include "app/chrome/drive_open.h"

#include "agent/drive/prompt_object.h"
#include "tools/drive.h"
#include "tools/drive_editor.h"
#include "tools/mod.h"

namespace drav::app {

namespace {

void show_drive_tab(App& app) {
  ToolsPanelState& t = app.window.tools_panel;
  t.open = true;
  t.tab = tools::ToolsTab::Drive;
}

}  // namespace

tools::DriveEditor& drive_editor(App& app) { return tools::drive_editor(app.window.tools_panel); }

std::optional<library::PromptObj> open_drive_object(App& app, const std::filesystem::path& path, agent::DriveKind kind) {
  show_drive_tab(app);
  app.window.tools_panel.drive_path = path.string();
  // Tested after the tab is shown, so a prompt brings it up too.
  if (kind == agent::DriveKind::Prompt) return agent::open_prompt_object(path);
  (void)drive_editor(app).open_path(path, kind);
  return std::nullopt;
}

void drive_create_workflow(App& app) {
  show_drive_tab(app);
  drive_editor(app).open_workflow(std::nullopt);
}

}  // namespace drav::app
