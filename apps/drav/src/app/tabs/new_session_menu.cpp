/*
 * Carries out what the new-session menu and the launcher answer. A reload replaces the configs,
 * their stamp, the load errors and the default together, so the menu lists one state of the
 * folder. The menu answers with an index into one of those lists, which is checked against the
 * list again before use. The launcher holds either a tab config or a prompt: its outcome opens a
 * tab, pastes text into a pane or adds a message to the pane's agent session.
 */
#include "app/tabs/new_session_menu.h"

#include "app/tabs/agent_panes.h"
#include "app/tabs/tab_config_folder.h"
#include "app/tabs/tab_ops.h"
#include "app/tabs/tabs_from_config.h"
#include "app/services/text_into_panes.h"
#include "app/chrome/window_surfaces.h"
#include "drav/core/log.h"
#include "repos/refresh.h"
#include "app/tabs/worktree_tab.h"

namespace drav::app {

namespace fs = std::filesystem;

namespace {

void open_new_tab_config_file(App& app) {
  const auto file = new_tab_config_file();
  if (!file) {
    app.window_notice.set(kTabConfigFileFailed);
    return;
  }
  // The new file opens in the review editor, in a panel for its own folder when none is open.
  if (!app.code_review) app.code_review = review::ReviewPanel::for_folder(file->parent_path());
  (void)app.code_review->request_open(*file, 1);
  app.code_review->editor_focused = false;
  app.repos_refresh.refresh_requested = true;
}

// Picking the present default clears it, and picking another replaces it. The default is
// remembered by its file, so a config without a path cannot become one.
void toggle_default_tab_config(App& app, const TabConfig& config) {
  if (!config.path) return;
  const bool is_default =
      app.default_tab_config_file && app.default_tab_config_file->lexically_normal() == config.path->lexically_normal();
  const std::optional<fs::path> next = is_default ? std::nullopt : config.path;
  // The stored choice and the one in memory change together, so the menu shows the new default
  // without waiting for a reload.
  write_default_tab_config(next);
  app.default_tab_config_file = next;
}

}  // namespace

bool reload_changed_tab_configs(App& app, std::chrono::steady_clock::time_point now) {
  if (app.tab_configs_looked_at && now - *app.tab_configs_looked_at < kTabConfigLookInterval) return false;
  // Noted even when nothing turns out to have changed, because the interval limits the looks and
  // not the reloads. After a look at 0 ms, a call at 400 ms returns without touching the folder
  // and one at 1000 ms looks again.
  app.tab_configs_looked_at = now;
  if (stamp_tab_config_folder() == app.tab_config_stamp) return false;
  LoadedTabConfigs loaded = load_tab_configs();
  app.tab_configs = std::move(loaded.configs);
  // The stamp that came with the loaded configs is kept, not the one compared above, so that it
  // belongs to the files that were read.
  app.tab_config_stamp = std::move(loaded.stamp);
  // Emptied first, so a file that now parses loses its old error.
  app.window.tab_config_errors.clear();
  for (TabConfigLoadError& e : loaded.errors)
    app.window.tab_config_errors.emplace_back(std::move(e.file_name), std::move(e.message));
  app.default_tab_config_file = read_default_tab_config();
  return true;
}

void open_new_session_menu(App& app, std::optional<ui::Vec2> anchor) {
  (void)reload_changed_tab_configs(app, std::chrono::steady_clock::now());
  app.window.new_session_menu_open = true;
  app.chrome.new_session_anchor = anchor;
}

void apply_new_session_answer(App& app, const NewSessionAnswer& a, const TeamTabConfigs& team) {
  switch (a.choice) {
    case NewSessionChoice::None: return;
    case NewSessionChoice::NewSession: open_agent_tab(app); return;
    case NewSessionChoice::NewTerminalTab: add_plain_tab(app); return;
    case NewSessionChoice::TabConfig:
      if (a.index < app.tab_configs.size()) open_tab_config(app, app.tab_configs[a.index]);
      return;
    case NewSessionChoice::NewTabConfigFile: open_new_tab_config_file(app); return;
    case NewSessionChoice::TeamTabConfig:
      // A missing team list and an index past its end both give the notice, unlike the personal
      // configs, where a stale index is passed over silently.
      if (team && a.index < team->size()) open_tab_config(app, (*team)[a.index]);
      else app.window_notice.set(kTeamConfigGone);
      return;
    case NewSessionChoice::Worktree:
      if (a.index < app.repos.size()) create_worktree_in_background(app, app.repos[a.index]);
      return;
    case NewSessionChoice::TrackFolder:
      // git runs on the refresh's worker; the lists come back with its result.
      if (const auto repo = app.repos_refresh.current_repo)
        repos::restart_repos_refresh(app.repos_refresh, new_session_folder(app), repo);
      return;
    case NewSessionChoice::DefaultTabConfig:
      if (a.index < app.tab_configs.size()) toggle_default_tab_config(app, app.tab_configs[a.index]);
      return;
  }
}

// Of the source only the name is filled in; it supplies the command named in the notice when the
// pane turns out to be busy.
TabConfigLauncher build_prompt_launcher(const std::string& name, const std::string& text,
                                        const std::vector<std::string>& inputs, bool insert, std::uint64_t pane_id) {
  TabConfigLauncher l;
  l.source.name = name;
  l.mode = insert ? LauncherMode::InsertPrompt : LauncherMode::RunPrompt;
  l.prompt_text = text;
  l.prompt_pane_id = pane_id;
  for (const std::string& input : inputs) {
    LauncherParamRow row;
    row.name = input;
    l.rows.push_back(std::move(row));
  }
  return l;
}

void run_prompt_in_agent(agent::AgentSession& session, const std::string& text,
                         const std::map<std::string, std::string>& values, const fs::path& folder) {
  agent::TranscriptEntry entry;
  entry.from_user = true;
  entry.text = fill_prompt_placeholders(text, values);
  session.transcript.push_back(std::move(entry));
  // Kept in step with the push, since start_agent_session reads a count of zero as a new, empty
  // conversation.
  ++session.transcript_items;
  session.working_folder = folder;
}

void apply_launcher_outcome(App& app, const LauncherOutcome& outcome) {
  if (!app.tab_config_launcher) return;
  // Moved out and closed before anything is carried out, so the launcher is gone after a cancel
  // and after every early return below.
  TabConfigLauncher launcher = std::move(*app.tab_config_launcher);
  app.tab_config_launcher.reset();
  if (!outcome.confirmed) return;
  if (launcher.mode == LauncherMode::OpenTabConfig) {
    open_tab_with_values(app, launcher.source, outcome.values);
    return;
  }
  // The launcher keeps the pane's id and not a pointer, because the pane may have been closed
  // while the launcher was open.
  Pane* pane = nullptr;
  for (Tab& t : app.tabs)
    if ((pane = find_pane(t.root, launcher.prompt_pane_id))) break;
  if (!pane) {
    app.window_notice.set(kPromptPaneClosed);
    return;
  }
  if (launcher.mode == LauncherMode::InsertPrompt) {
    // Inserting only pastes the filled text, so it does not need an agent session in the pane.
    paste_into_pane(*pane, fill_prompt_placeholders(launcher.prompt_text, outcome.values));
    return;
  }
  // Started without a prompt, because the filled text is added as a message just below; passing it
  // here as well would give it twice.
  if (!pane->agent) send_prompt_to_agent(*pane, std::nullopt);
  if (pane->agent) {
    run_prompt_in_agent(*pane->agent, launcher.prompt_text, outcome.values, pane->cwd);
    return;
  }
  app.window_notice.set("Drav is busy in that pane \u2014 run /" + launcher.source.name +
                        " again in the new conversation.");
}

}  // namespace drav::app
