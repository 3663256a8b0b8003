/*
 * Gathers the requests that panes have set on themselves and carries them out at window level.
 * take_pane_intents clears the requests as it walks the tabs and returns them as plain values, and
 * apply_pane_intents then opens the dialogs, pages and panel tabs, so no effect runs while the
 * pane trees are being walked. Agent starts are the exception: only the pane ids are collected,
 * and each pane is looked up again at the end. The remaining functions keep the tools panel in
 * step with the focused pane and find or focus panes by id.
 */
#include "app/window/pane_intents.h"

#include <imgui.h>

#include "app/tabs/agent_panes.h"
#include "app/services/session_actions.h"
#include "app/account/sign_in.h"
#include "app/window/pane_walks.h"
#include "app/window/window_requests.h"
#include "app/tabs/tab_ops.h"
#include "app/chrome/drive_open.h"
#include "app/chrome/window_openers.h"
#include "settings/settings_store.h"
#include "tools/preview.h"

namespace drav::app {
namespace {

// A fresh settings window on the page, dropping any open one's edits.
void open_settings_page(App& app, std::uint32_t page) { open_settings_window(app, page); }

}  // namespace

// Each request is exchanged for its empty value as it is read, so it is acted on once. When two
// panes ask for an export in the same frame, both requests are cleared but only the later pane's
// id is kept; the other isn't held for the next frame.
PaneIntents take_pane_intents(App& app) {
  PaneIntents in;
  for (Tab& tab : app.tabs) {
    for_each_pane(tab.root, [&](Pane& p) {
      if (std::exchange(p.sign_in_request, false)) in.open_sign_in = true;
      if (std::exchange(p.sign_out_request, false)) in.sign_out = true;
      if (std::exchange(p.export_request, false)) in.export_pane = p.id;
      if (std::exchange(p.phone_handoff_request, false)) in.handoff_pane = p.id;
      if (std::exchange(p.code_review_request, false)) in.code_review_folder = p.cwd.string();
      if (std::exchange(p.explorer_request, false)) in.files_tab = true;
      if (std::exchange(p.preview_request, false)) in.preview_tab = true;
      if (std::exchange(p.adopt_request, false)) in.adopt_conversations = true;
      if (std::exchange(p.drive_request, false)) in.drive_tab = true;
      if (std::exchange(p.conversation_picker_request, false)) in.conversation_switcher = true;
      if (auto launch = std::exchange(p.prompt_launch_request, std::nullopt))
        in.prompt_launcher = PromptLaunch{p.id, std::move(launch->prompt), std::move(launch->name),
                                          std::move(launch->inputs), launch->insert};
      if (std::exchange(p.session_details_request, false)) in.session_details = p.id;
      if (std::exchange(p.palette_request, false)) in.open_palette = true;
      if (auto path = std::exchange(p.drive_object_request, std::nullopt)) in.drive_object = std::move(*path);
      // A plan saved by "Show in Drav Drive", or a Drive embed clicked in the plan.
      if (p.agent)
        if (auto path = std::exchange(p.agent->drive_open_request, std::nullopt)) in.drive_object = std::move(*path);
      if (std::exchange(p.shortcuts_request, false)) in.shortcuts_window = true;
      if (auto text = std::exchange(p.text_for_focused_pane, std::nullopt)) in.text_for_focused_pane = std::move(*text);
      // A pane with an agent session gives the session's working folder, which may differ from the
      // pane's own current folder.
      if (std::exchange(p.memory_request, false))
        in.memory_tab = (p.agent ? p.agent->working_folder : p.cwd).string();
      if (std::exchange(p.permissions_page_request, false)) in.permissions_page = true;
      // The approval card's "Manage AI Autonomy permissions" link.
      if (p.agent && std::exchange(p.agent->permissions_settings_requested, false)) in.permissions_page = true;
      if (std::exchange(p.ai_page_request, false)) in.ai_page = true;
      // The model panel's "Default models": the AI page holds them.
      if (p.agent && std::exchange(p.agent->default_models_requested, false)) in.ai_page = true;
      // Read without being cleared, unlike the other requests, because start_requested_agent is
      // handed the pane itself later.
      if (p.agent_start_request) in.agent_starts.push_back(p.id);
    });
  }
  return in;
}

// The number is cast to tools::ToolsTab unchecked, so callers must pass a valid value. Reordering
// that enum would silently change which tabs the literals in apply_pane_intents open.
void open_tools_panel_on(App& app, std::uint32_t tab, bool persist) {
  tools::open_tools_panel_on(app.window.tools_panel, static_cast<tools::ToolsTab>(tab), persist);
}

// The order matters where effects share a target. Files, Preview, Drive and Memory requests all
// open the same tools panel, so with files_tab and memory_tab both set the panel ends on Memory.
// In the same way the AI page is opened after the permissions page.
void apply_pane_intents(App& app, const PaneIntents& in) {
  FrameWindowState& w = app.window;
  if (in.open_sign_in) open_sign_in_dialog(app);
  if (in.sign_out) sign_out(app);
  if (in.export_pane) open_export_for_pane(app, *in.export_pane);
  if (in.handoff_pane) open_handoff_for_pane(app, *in.handoff_pane);
  if (in.prompt_launcher) open_prompt_launcher(app, *in.prompt_launcher);
  if (in.session_details) toggle_session_details(app, *in.session_details);
  if (in.code_review_folder) open_code_review(app, *in.code_review_folder);
  if (in.files_tab) open_tools_panel_on(app, 1);
  if (in.preview_tab) open_tools_panel_on(app, 5);
  if (in.adopt_conversations)
    if (auto text = adopt_signed_out_conversations(app.adoption_prompt)) app.window_notice.set(*text);
  if (in.open_palette) request_command_palette(app, pane_folder(focused_pane(app)));
  if (in.drive_tab) open_tools_panel_on(app, 3);
  if (in.drive_object) {
    open_tools_panel_on(app, 3);
    w.tools_panel.drive_path = *in.drive_object;
    // The tab lists Personal only (a saved plan is in Plans): the editor opens the object.
    const std::filesystem::path path(*in.drive_object);
    // The other kinds open no editor; for them the path handed to the tools panel is all that
    // happens.
    switch (const agent::DriveKind kind = agent::drive_kind_of_path(path)) {
      case agent::DriveKind::Workflow:
      case agent::DriveKind::Notebook:
      case agent::DriveKind::EnvSet:
      case agent::DriveKind::Rules: (void)open_drive_object(app, path, kind); break;
      default: break;
    }
  }
  if (in.shortcuts_window) w.shortcuts_open = true;
  if (in.conversation_switcher) open_conversation_switcher(app);
  // Goes to the pane focused at this point, which need not be the pane that made the request. With
  // no focused pane the text is dropped.
  if (in.text_for_focused_pane) {
    if (Pane* p = focused_pane(app)) add_path_to_pane(*p, *in.text_for_focused_pane);
  }
  if (in.memory_tab) {  // not stored in the settings
    open_tools_panel_on(app, 4, false);
    w.tools_panel.focus_request = true;
    tools::spawn_project_identity_worker(w.tools_panel, *in.memory_tab);
  }
  if (in.permissions_page) open_settings_page(app, 7);
  if (in.ai_page) open_settings_page(app, 4);
  // Looked up by id because the effects above may have changed the tabs; a pane that is gone by
  // now is skipped.
  for (const std::uint64_t id : in.agent_starts)
    if (Pane* p = find_pane_anywhere(app, id)) start_requested_agent(*p);
}

// Keeps the panel's Preview and Memory tabs on the focused pane's agent session. The session owns
// the memory setting and the panel only mirrors it: a flip changes the session first and is then
// copied back, so with memory on, one click gives off in both places.
void track_focused_pane_in_tools_panel(App& app) {
  tools::MemoryTabState& m = app.window.tools_panel.memory;
  // Taken before the early return below, so a flip made while no agent is focused is dropped and
  // can't land on the next agent to get focus.
  const bool flipped = std::exchange(m.memory_switch_flipped, false);
  Pane* p = focused_pane(app);
  // The Preview tab follows the focused conversation's local page and the last screenshot its
  // browser tool wrote of it. Every frame does this, so nothing is copied unless it changed.
  static const std::optional<std::string> no_page;
  const std::optional<std::string>& page = p && p->agent ? p->agent->preview.url : no_page;
  const tools::PreviewTabState& shown = app.window.tools_panel.preview;
  // Stays empty both when the session has no screenshot and when the panel already shows that
  // path; it is filled only for a new one.
  std::optional<std::pair<std::filesystem::path, std::uint8_t>> shot;
  if (p && p->agent && p->agent->preview.label &&
      (!shown.screenshot_path || shown.screenshot_path->native() != *p->agent->preview.label))
    shot.emplace(std::filesystem::path(*p->agent->preview.label), 0);
  tools::set_preview_target(app.window.tools_panel.preview, page, shot);
  if (!p || !p->agent) {
    m.recalled.clear();
    m.memory_switch = true;
    return;
  }
  if (flipped) p->agent->memory_enabled = !p->agent->memory_enabled;
  m.memory_switch = p->agent->memory_enabled;
  // Compared first so that the list is copied only when it has changed.
  if (m.recalled != p->agent->memories) m.recalled = p->agent->memories;
}

// At each split only the first child is searched; a miss leads to the second child without a
// check. An id that is nowhere in the tree therefore still ends at some leaf, which is why the
// leaf's id is compared before it is returned. Null means the pane isn't in this tree.
Pane* find_pane_guided(PaneTree& tree, std::uint64_t id) {
  PaneTree* at = &tree;
  while (PaneSplit* s = at->split()) at = pane_tree_contains(*s->first, id) ? s->first.get() : s->second.get();
  Pane* leaf = at->leaf();
  return leaf && leaf->id == id ? leaf : nullptr;
}

void open_conversation_path_in_tab(App& app, const std::filesystem::path& path) { open_conversation_in_tab(app, path); }

// Sets the active tab, the tab's focused pane and the pane's prompt focus together, so keyboard
// input follows the switch. When no tab holds the pane, nothing is changed.
bool focus_pane_anywhere(App& app, std::uint64_t pane) {
  for (std::size_t i = 0; i < app.tabs.size(); ++i) {
    if (Pane* p = find_pane(app.tabs[i].root, pane)) {
      app.active_tab = i;
      app.tabs[i].focused = pane;
      p->focus_prompt_request = true;
      return true;
    }
  }
  return false;
}

}  // namespace drav::app
