/*
 * Sends library content to the focused pane of the active tab, either as text or as a prompt to be
 * filled in. An object whose text parses as a prompt form opens the launcher, and other text is
 * pasted. A named prompt goes to the pane's agent, which loads it, or is sent as a slash command
 * when the pane has no agent yet.
 */
#include "app/services/library_run.h"

#include <fmt/format.h>

#include "agent/session/prompt_run.h"
#include "app/app.h"
#include "app/services/text_into_panes.h"
#include "app/tabs/agent_panes.h"
#include "app/tabs/new_session_menu.h"
#include "app/window/pane_intents.h"
#include "drav/core/unicode.h"
#include "drav/ui/repaint.h"
#include "library/cache.h"

namespace drav::app {
namespace {

// The pointer leads into the tab's pane tree, so use it at once and do not keep it across changes
// to the tabs.
Pane* focused_pane_in_tree(App& app) {
  if (app.active_tab >= app.tabs.size()) return nullptr;
  Tab& tab = app.tabs[app.active_tab];
  return find_pane(tab.root, tab.focused);
}

}  // namespace

void run_drive_object(App& app, std::string_view title, std::string_view text) {
  if (app.active_tab >= app.tabs.size()) return;
  // The launcher gets the pane's id, not a pointer, since it is filled in later, when the pane may
  // be gone.
  const std::uint64_t target = app.tabs[app.active_tab].focused;
  const std::optional<agent::PromptForm> form = agent::prompt_form_from_text(title, text);
  if (!form) {
    // A pane closed meanwhile takes nothing.
    if (Pane* p = focused_pane_in_tree(app)) paste_into_pane(*p, std::string(text));
    return;
  }
  std::vector<std::string> names;
  for (const agent::PromptInput& input : form->inputs) names.push_back(input.name);
  app.tab_config_launcher = build_prompt_launcher(form->title, form->body, names, true, target);
}

void run_library_prompt(App& app, std::string_view name) {
  Pane* p = focused_pane_in_tree(app);
  if (!p) {
    app.window_notice.set(fmt::format("Open a pane to run /{}.", name));
    return;
  }
  std::string text = "/" + std::string(name);
  if (!p->agent) {
    send_prompt_to_agent(*p, std::move(text));
    return;
  }
  // The conversation it shows takes the filled prompt, now or after the running turn.
  library::SlashPromptRequest request;
  // Without a cached library for the pane's folder the request goes out with its items left as
  // they were built.
  if (auto index = library::cached_library_for(p->cwd)) request.items = index->items;
  request.name = std::string(name);
  p->agent->start_prompt_load(std::move(request), p->cwd);
  ui::request_repaint_after(std::chrono::milliseconds(0));
}

}  // namespace drav::app
