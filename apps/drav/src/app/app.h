#pragma once
// The window's application object: what the tab, pane and tab config operations read and change.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/tabs/last_conversation.h"
#include "app/tabs/pane_tree.h"
#include "app/account/sign_in_form.h"
#include "app/tabs/tab_config.h"
#include "app/tabs/tab_config_folder.h"
#include "app/tabs/tab_config_launcher.h"
#include "app/tabs/tab_settings.h"
#include "app/window/firewall.h"
#include "app/window/frame_state.h"
#include "app/chrome/chrome_state.h"
#include "app/services/session_surfaces.h"
#include "palette/palette_state.h"
#include "app/chrome/window_openers.h"
#include "drav/core/channel.h"
#include "drav/core/result.h"
#include "repos/refresh.h"
#include "repos/repos.h"
#include "review/mod.h"

namespace drav::app {

struct RenameEditor {
  bool active = false;
  std::uint64_t pane_id = 0;
  std::string text;
  bool focus_request = false;
};

struct WindowNotice {
  std::optional<std::string> pending;
  std::optional<std::string> shown;
  std::optional<std::chrono::steady_clock::time_point> shown_at;
  void set(std::string text) { pending = std::move(text); }
  // The latest text asked for (pending first), for checks.
  std::optional<std::string> text() const { return pending ? pending : shown; }
};

struct App {
  App() = default;
  // Out of line: the app holds every tab, pane and window state, so its move and destroy code
  // is the slowest of all to compile, and every file that reads this header would build it again.
  App(App&&);
  App& operator=(App&&) noexcept;
  ~App();

  std::vector<Tab> tabs;
  std::uint64_t active_tab = 0;
  std::uint64_t next_pane_id = 0;

  RenameEditor rename_editor;
  WindowNotice window_notice;
  std::map<std::uint64_t, std::uint64_t> worker_substitutions;
  std::vector<agent::TextureHandle> textures_to_release;
  std::optional<core::Receiver<repos::WorktreeAnswer>> worktree_job;
  std::optional<std::filesystem::path> worktree_repo;
  std::optional<review::ReviewPanel> code_review;

  std::vector<TabConfig> tab_configs;
  // The folder as tab_configs was read from it, and the last look at it from the "+" menu.
  TabConfigFolderStamp tab_config_stamp;
  std::optional<std::chrono::steady_clock::time_point> tab_configs_looked_at;
  std::optional<std::filesystem::path> default_tab_config_file;
  std::optional<TabConfigLauncher> tab_config_launcher;
  std::vector<std::filesystem::path> repos;
  TabSettings tab_settings;
  // The worker that re-reads the tab configs and repositories for the new-session folder.
  repos::ReposRefresh repos_refresh;
  std::uint64_t context_probe_frames = 0;  // frames before the session context probes may start
  std::optional<AdoptionOffer> adoption_prompt;
  // The sign-in card's form (the card is open while window.sign_in_open is set), the
  // permissions set-up window, and this run's one look for signed-out conversations.
  SignInCardState sign_in_card;
  bool permissions_setup_open = false;
  bool adoption_checked = false;

  // The pane waiting for the user's answer to the cloud transcription question.
  std::optional<std::uint64_t> dictation_consent;

  // Panels, dialogs and notices the frame loop keeps between frames.
  FrameWindowState window;
  // The title bar, the central area's chrome and the account menu.
  ChromeState chrome;
  // The session menu, details card companions, cloud jobs, export and hand-off dialogs.
  SessionSurfaces sessions;
  // Failures caught in frames, and whether the recovery window replaces the frame.
  FrameFirewall firewall;

  // The command palette's query, rows' sources and file worker; the settings window's
  // working copy while it is open.
  PaletteState palette;
  std::optional<SettingsView> settings_view;

  // One tab with pane 0.
  static App make();

  Tab& active() { return tabs.at(active_tab); }
  std::uint64_t take_pane_id() { return next_pane_id++; }
};

}  // namespace drav::app
