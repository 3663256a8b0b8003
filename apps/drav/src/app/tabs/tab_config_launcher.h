#pragma once
// The small modal window that asks for a tab config's (or a library prompt's) parameters.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/tabs/tab_config.h"
#include "drav/core/result.h"

namespace drav::app {

enum class LauncherMode : std::uint8_t { RunPrompt = 0, InsertPrompt = 1, OpenTabConfig = 2 };

struct LauncherParamRow {
  std::string name;
  std::string value;
  std::vector<std::pair<std::string, std::string>> options;  // label, value
  std::optional<std::string> description;
  bool required = false;
  ParamType kind = ParamType::Text;
};

struct TabConfigLauncher {
  TabConfig source;
  LauncherMode mode = LauncherMode::OpenTabConfig;
  std::string prompt_text;          // prompt modes only
  std::uint64_t prompt_pane_id = 0;  // prompt modes only
  std::vector<LauncherParamRow> rows;
  std::string repo_input;
  std::filesystem::path base_folder;
  std::optional<std::string> repo_path;
  std::optional<std::string> repo_error;
};

struct LauncherOutcome {
  bool confirmed = false;
  std::map<std::string, std::string> values;
};

// The state for opening `config`, with the tracked repositories and the new tab's folder.
TabConfigLauncher build_tab_config_launcher(const TabConfig& config,
                                            const std::vector<std::filesystem::path>& repos,
                                            const std::filesystem::path& base_folder);

// The labelled options for the tracked repositories.
std::vector<std::pair<std::string, std::string>> repo_choices(
    const std::vector<std::filesystem::path>& repos);

// The notice that keeps the action button disabled, or none.
std::optional<std::string> blank_param_message(const TabConfigLauncher& state);

// The folder to track for `input`, or the message shown under the input.
Result<std::filesystem::path> validate_repo_path(const std::string& input, const std::filesystem::path& base);

// The "Add" click: validates, tracks the repository and reloads the options, all at once.
void add_repo_from_input(TabConfigLauncher& state);
// After the rows: a new first repository replaces the branch options (and values).
void refresh_branches_after_repo_change(TabConfigLauncher& state, const std::optional<std::string>& noted);

std::map<std::string, std::string> collect_param_values(const TabConfigLauncher& state);

// The heading for the mode, e.g. "Open: Review".
std::string launcher_heading(const TabConfigLauncher& state);
std::string launcher_button_label(LauncherMode mode);

// Draws the contents for one frame; the outcome once the user decided.
std::optional<LauncherOutcome> tab_config_launcher_contents(TabConfigLauncher& state, float width,
                                                            float screen_height);
// The framed panel with the contents, placed by the caller's window.
std::optional<LauncherOutcome> launcher_panel(TabConfigLauncher& state, float screen_height);

}  // namespace drav::app
