/*
 * Delivers the files dropped in this frame: a view covering the panes refuses them with a notice,
 * a plain agent conversation attaches what it can, and other paths are added to the active pane.
 */
#include <fmt/format.h>

#include "agent/state/model_catalogue.h"
#include "app/chrome/window_openers.h"
#include "app/services/attachments.h"
#include "app/window/frame_helpers.h"
#include "app/window/frame_steps.h"
#include "app/window/pane_intents.h"
#include "app/tabs/pane_tree.h"
#include "app/services/text_into_panes.h"

namespace drav::app {

void dropped_files_step(App& app, FrameEnv& env) {
  std::vector<std::string> paths = dropped_file_paths(env.input);
  if (paths.empty()) return;
  const char* view = nullptr;
  if (settings_page_covers_panes(app)) view = "Settings";
  else if (app.window.runs_dashboard_open) view = "Runs";
  else if (app.code_review) view = "Code Review";
  if (view) {
    app.window_notice.set(fmt::format("Close {} to attach a file", view));
    return;
  }
  Pane* pane = active_pane(app);
  if (!pane) {
    app.window_notice.set("Nothing to attach that to \u2014 no terminal pane is open");
    return;
  }
  if (is_plain_agent_conversation(*pane)) {
    // What counts as attachable depends on whether the agent's current model reads documents.
    AttachableSplit split = split_attachable_paths(paths, agent::model_reads_documents(pane->agent->model));
    if (!split.attachable.empty())
      if (auto refusal = attach_dropped_files(*pane->agent, std::move(split.attachable)))
        pane::set_pane_notice(*pane, std::move(*refusal));
    // Paths that cannot be attached are not lost: they replace the list and go through the loop
    // below, as they would in a terminal pane.
    paths = std::move(split.rest);
  }
  for (const std::string& p : paths) add_path_to_pane(*pane, p);
}

}  // namespace drav::app
