#pragma once
// The new-session menu under the title bar's button and what its choices do, and the tab
// config launcher's answers: a tab from a config, or a prompt filled with its inputs.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"

namespace drav::app {

enum class NewSessionChoice : std::uint8_t {
  None,
  NewSession,
  NewTerminalTab,
  TabConfig,
  NewTabConfigFile,
  TeamTabConfig,
  Worktree,
  TrackFolder,
  DefaultTabConfig,
};

struct NewSessionAnswer {
  NewSessionChoice choice = NewSessionChoice::None;
  std::size_t index = 0;  // into tab_configs, the team's configs or repos
  friend bool operator==(const NewSessionAnswer&, const NewSessionAnswer&) = default;
};

inline constexpr const char* kTeamConfigGone = "That team tab config isn't shared any more.";
inline constexpr const char* kTabConfigFileFailed = "Could not create the tab config file";
inline constexpr const char* kPromptPaneClosed = "The pane that asked for this prompt is closed \u2014 nothing was sent.";

// The team's shared tab configs as last mirrored; none when there is no mirror.
using TeamTabConfigs = std::optional<std::vector<TabConfig>>;

struct NewSessionMenuInputs {
  const TeamTabConfigs* team = nullptr;
  const std::vector<TabConfig>* tab_configs = nullptr;
  const std::vector<std::pair<std::string, std::string>>* errors = nullptr;  // file, message
  const std::vector<std::filesystem::path>* repos = nullptr;
  std::optional<std::filesystem::path> default_config;
  bool offer_track = false;  // the new-session folder's repository is not tracked
  std::string team_name;  // the heading of the shared configs
};
// One line of the menu, top to bottom.
struct NewTabMenuEntry {
  enum class Kind : std::uint8_t { Item, Divider, Heading, Problem, Hint } kind = Kind::Item;
  std::string icon = {};
  std::string label = {};
  std::string hint = {};  // Item: the shortcut; Problem: the error's first line, clipped
  NewSessionAnswer pick = {};
  bool toggles_default = false;  // a personal config: its right-click marks it the default
  bool shared = false;           // a team config
  friend bool operator==(const NewTabMenuEntry&, const NewTabMenuEntry&) = default;
};
std::vector<NewTabMenuEntry> new_tab_menu_entries(const NewSessionMenuInputs& in);

// The first line, trimmed; longer than `max` characters, its first max − 1 and "…".
std::string first_line_clipped(std::string_view text, std::size_t max);

// The menu's rows inside the current window; fills the answer with the click.
void new_tab_menu(const NewSessionMenuInputs& in, NewSessionAnswer& answer);

// How often opening the menu looks at the tab config folder at most.
inline constexpr std::chrono::milliseconds kTabConfigLookInterval{1000};

// A config saved in the editor or changed on disk is what the menu lists and launches: unless
// the last look was less than kTabConfigLookInterval ago, compares the folder with the stamp
// of the configs held and reads them again when it moved. True when they were read again.
bool reload_changed_tab_configs(App& app, std::chrono::steady_clock::time_point now);

// Opens the menu at the anchor (the default place when none), with the configs as on disk.
void open_new_session_menu(App& app, std::optional<ui::Vec2> anchor);

// Backdrop and the menu at the stored anchor; a backdrop click closes it with no answer.
NewSessionAnswer show_new_session_menu(App& app, const TeamTabConfigs& team);

// Carries out a choice; out-of-range indices do nothing.
void apply_new_session_answer(App& app, const NewSessionAnswer& answer, const TeamTabConfigs& team);

// A launcher in prompt mode for the pane, one row per input.
TabConfigLauncher build_prompt_launcher(const std::string& name, const std::string& text,
                                        const std::vector<std::string>& inputs, bool insert, std::uint64_t pane_id);

// The filled prompt becomes the conversation's next message.
void run_prompt_in_agent(agent::AgentSession& session, const std::string& text,
                         const std::map<std::string, std::string>& values, const std::filesystem::path& folder);

// The backdrop and the centred panel; a cancelled outcome for a backdrop click or Escape.
std::optional<LauncherOutcome> show_tab_config_launcher(TabConfigLauncher& launcher);

// Closes the launcher and carries out a confirmed outcome by the launcher's mode.
void apply_launcher_outcome(App& app, const LauncherOutcome& outcome);

}  // namespace drav::app
