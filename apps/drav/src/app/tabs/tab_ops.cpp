/*
 * Changes the list of tabs and the pane tree inside each tab; app.active_tab and each tab's
 * focused id are the state these functions share. A new tab goes to the end and becomes active, so
 * open_tab can reach its pane through focused_pane straight after add_tab. Panes are named by id
 * and looked up again when needed, because a change to app.tabs or to a tree can move them.
 * Closing the last visible tab puts another one in its place.
 */
#include "app/tabs/tab_ops.h"

#include <stdexcept>
#include <system_error>

#include "app/tabs/agent_panes.h"
#include "app/services/pane_requests.h"
#include "repos/repos.h"
#include "app/tabs/tabs_from_config.h"
#include "app/window/pane_walks.h"
#include "drav/core/thread.h"
#include "drav/core/utf8.h"
#include "drav/shell/login_env.h"
#include "settings/settings_store.h"

namespace drav::app {

App::App(App&&) = default;
App& App::operator=(App&&) noexcept = default;
App::~App() = default;

namespace fs = std::filesystem;

namespace {

bool agent_first() { return settings::settings_snapshot()->agent_first; }

}  // namespace

App App::make() {
  App app;
  app.tabs.push_back(make_tab(pane::new_pane(app.take_pane_id())));
  return app;
}

// Null when active_tab is past the end, as with no tabs, or when the lookup of the tab's focused
// id finds no pane.
Pane* focused_pane(App& app) {
  if (app.active_tab >= app.tabs.size()) return nullptr;
  auto& tab = app.tabs[app.active_tab];
  return find_pane(tab.root, tab.focused);
}

// Tries the focused pane's folder, then the process's current folder, then the home folder, and
// settles for "/". The error_code form of current_path reports a deleted folder instead of
// throwing.
fs::path new_session_folder(const App& app) {
  if (app.active_tab < app.tabs.size())
    if (auto folder = focused_pane_folder(app.tabs[app.active_tab])) return *folder;
  std::error_code ec;
  auto cwd = fs::current_path(ec);
  if (!ec) return cwd;
  if (auto home = shell::home_dir()) return *home;
  return "/";
}

void add_plain_tab(App& app) {
  auto id = app.take_pane_id();
  app.tabs.push_back(make_tab(pane::new_pane(id)));
  app.active_tab = app.tabs.size() - 1;
}

void add_tab(App& app, const std::optional<fs::path>& folder) {
  add_plain_tab(app);
  auto& tab = app.tabs.back();
  auto* p = find_pane(tab.root, tab.focused);
  if (!p) return;
  if (folder) {
    p->cwd = *folder;
    p->context_refresh_requested = true;
  }
  // With agent_first set, a pane that has neither a start command nor an agent gets an agent
  // session without a prompt. The folder is set before this, so the session can start from it.
  if (!p->start_command && !p->agent && agent_first()) send_prompt_to_agent(*p, std::nullopt);
}

void open_tab(App& app, const NewSessionRequest& request) {
  add_tab(app, request.folder);
  auto* p = focused_pane(app);
  if (!p) return;
  // With agent_first set, add_tab may already have called send_prompt_to_agent on this pane
  // without a prompt; the call here brings the request's own prompt.
  switch (request.kind) {
    case NewSessionKind::Agent: send_prompt_to_agent(*p, request.prompt); break;
    case NewSessionKind::Orchestrator: start_orchestrator_in_pane(*p, request.prompt); break;
    case NewSessionKind::OrchestratorAgents: start_orchestrator_agents_in_pane(*p, request.prompt); break;
  }
}

void open_agent_tab(App& app) { open_tab(app, NewSessionRequest{new_session_folder(app), std::nullopt, NewSessionKind::Agent}); }

void split_focused_pane(App& app, bool down) {
  auto new_id = app.take_pane_id();  // spent even when nothing splits
  auto& tab = app.active();
  // Focus moves only after a successful split. Otherwise the lookup of new_id below finds nothing
  // and no agent is started.
  if (split_pane_in_tree(tab.root, tab.focused, down, new_id)) tab.focused = new_id;
  auto* p = find_pane(tab.root, new_id);
  if (p && !p->agent && !p->start_command && agent_first()) send_prompt_to_agent(*p, std::nullopt);
}

void close_pane(App& app, std::uint64_t id) {
  // The editor holds the pane's id, so it is shut before the pane goes and cannot rename one that
  // no longer exists.
  if (app.rename_editor.active && app.rename_editor.pane_id == id) {
    app.rename_editor.active = false;
    app.rename_editor.text.clear();
    app.rename_editor.focus_request = false;
  }
  std::size_t i = 0;
  for (; i < app.tabs.size(); ++i)
    if (pane_tree_contains(app.tabs[i].root, id)) break;
  if (i == app.tabs.size()) return;

  // Moves the pane's textures to app.textures_to_release while the pane still exists; once it is
  // erased from the tree or the tab, its list of them is gone.
  auto hand_over = [&](Pane& p) {
    auto t = pane::take_pane_textures(p);
    app.textures_to_release.insert(app.textures_to_release.end(), t.begin(), t.end());
  };
  auto& tab = app.tabs[i];
  if (pane_count(tab.root) > 1) {
    if (auto* p = find_pane(tab.root, id)) hand_over(*p);
    remove_pane_from_tree(tab.root, id);
    // A tab must not keep the id of a removed pane as its focus, or focused_pane would find
    // nothing.
    if (tab.focused == id) tab.focused = first_leaf(tab.root).id;
  } else {
    for_each_pane(tab.root, hand_over);
    std::size_t visible = 0;
    for (const auto& t : app.tabs) visible += t.hidden ? 0 : 1;
    const std::size_t n = app.tabs.size();
    // A hidden tab can go without a replacement, since the number of visible tabs stays the same.
    if (visible > 1 || tab.hidden) {
      app.tabs.erase(app.tabs.begin() + static_cast<std::ptrdiff_t>(i));
      // n is the count before the erase. With 4 tabs and tab 2 active, closing tab 0 makes the
      // active index 1, the same tab as before; closing the active last tab 3 gives 2, its left
      // neighbour. Closing an active tab further left keeps the index, which then means its right
      // neighbour.
      if (app.active_tab >= n - 1)
        app.active_tab = n >= 2 ? n - 2 : 0;
      else if (i < app.active_tab)
        --app.active_tab;
    } else {
      app.window_notice.set("Session closed — a fresh one took its place");
      app.tabs.erase(app.tabs.begin() + static_cast<std::ptrdiff_t>(i));
      if (n != 1 && app.active_tab >= n - 1) app.active_tab = n - 2;
      if (const auto* config = find_default_tab_config(app)) {
        // A config with parameters would open the launcher and leave the window without a new tab,
        // so a normal tab is added instead.
        if (!config->params.empty()) {
          add_tab(app, std::nullopt);
        } else {
          auto before = app.tabs.size();
          open_tab_config(app, *config);
          // open_tab_config adds no tab when the layout fails; an unchanged count shows that, and
          // a normal tab fills the gap.
          if (app.tabs.size() == before) add_tab(app, std::nullopt);
        }
      } else {
        add_tab(app, std::nullopt);
      }
    }
  }
  if (auto* p = focused_pane(app)) p->focus_prompt_request = true;
}

void close_focused_pane(App& app) { close_pane(app, app.active().focused); }

std::string pane_folder_label(const Pane& pane) { return shell::display_path(pane.cwd.string()); }

std::string tab_title(const Tab& tab) {
  if (tab.title) return *tab.title;
  const auto* p = find_pane(tab.root, tab.focused);
  if (!p) return "~";
  if (p->agent && p->agent->conversation_title) return *p->agent->conversation_title;
  return pane_folder_label(*p);
}

// The editor starts with the label the user sees: the tab's title for a lone pane, otherwise the
// pane's name, the conversation title or the folder, in that order. An unknown id gives an empty
// text.
void begin_rename_pane(App& app, std::uint64_t id) {
  std::string label;
  for (const auto& tab : app.tabs) {
    const auto* p = find_pane(tab.root, id);
    if (!p) continue;
    if (pane_count(tab.root) == 1)
      label = tab_title(tab);
    else if (p->name)
      label = *p->name;
    else if (p->agent && p->agent->conversation_title)
      label = *p->agent->conversation_title;
    else
      label = pane_folder_label(*p);
    break;
  }
  app.rename_editor = RenameEditor{true, id, std::move(label), true};
}

// The id is stored as the tab's focus without a check, so it must belong to that tab.
void activate_pane(App& app, std::uint64_t tab_index, std::uint64_t id) {
  if (tab_index >= app.tabs.size()) return;
  app.active_tab = tab_index;
  auto& tab = app.tabs[tab_index];
  tab.focused = id;
  if (auto* p = find_pane(tab.root, id)) {
    p->focus_prompt_request = true;
    if (p->agent && !p->agent->shows_terminal) p->agent->focus_input = true;
  }
}

void refocus_active_pane(App& app) {
  if (app.active_tab < app.tabs.size()) activate_pane(app, app.active_tab, app.tabs[app.active_tab].focused);
}

std::pair<std::uint64_t, bool> resolve_pane_alias(const App& app, std::uint64_t id) {
  const ResolvedTarget t = resolve_worker_target(app.worker_substitutions, id);
  return {t.pane_id, t.replaced};
}

void toggle_code_review(App& app) {
  if (app.code_review) {
    app.code_review.reset();
    return;
  }
  auto& tab = app.active();
  auto* p = find_pane(tab.root, tab.focused);
  if (!p) return;
  open_code_review(app, p->cwd.string());
}

void open_code_review(App& app, const std::string& folder) {
  // git runs on the panel's worker: the panel's first frame comes with the key.
  app.code_review = review::ReviewPanel::for_repository_of(
      folder, [](const std::filesystem::path& in) -> Result<std::filesystem::path> {
        auto top = repos::git_toplevel(in);
        // A missing git and a folder outside a repository both come back as NotFound; the notice
        // text tells them apart.
        if (!top) return fail(repos::git_missing_notice(top.error().git_missing, in), IoKind::NotFound);
        return std::move(*top);
      });
}

bool close_refused_review(App& app) {
  if (!app.code_review || !app.code_review->refused) return false;
  app.window_notice.set(*app.code_review->refused);
  app.code_review.reset();
  return true;
}

}  // namespace drav::app
