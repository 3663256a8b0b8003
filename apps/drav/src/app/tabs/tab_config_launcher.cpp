/*
 * Turns the parameters of a tab config into form rows, then reads and changes that state as the
 * user fills it in. Branch options belong to the repository held in repo_path, which starts as the
 * first repository parameter's value or the first tracked one. Once the rows have been edited or a
 * repository added, refresh_branches_after_repo_change has to run with the value noted beforehand,
 * or the branches would still be those of the former repository. The button may be used when
 * blank_param_message returns nothing, and collect_param_values then yields the result.
 */
#include "app/tabs/tab_config_launcher.h"

#include <algorithm>

#include "app/tabs/file_util.h"
#include "app/tabs/tab_config_folder.h"
#include "app/chrome/window_openers.h"
#include "drav/core/utf8.h"
#include "repos/repos.h"

namespace drav::app {

namespace fs = std::filesystem;

namespace {

bool blank(const std::string& s) { return s.find_first_not_of(" \t\r\n\f\v") == std::string::npos; }

std::string trim_input(const std::string& s) {
  auto b = s.find_first_not_of(" \t\r\n\f\v");
  if (b == std::string::npos) return {};
  auto e = s.find_last_not_of(" \t\r\n\f\v");
  return s.substr(b, e - b + 1);
}

// First sort key of the rows: repositories come before the branches that depend on them, and free
// text comes last.
int kind_rank(ParamType t) {
  switch (t) {
    case ParamType::Repo: return 0;
    case ParamType::Branch: return 1;
    case ParamType::Text: return 2;
  }
  return 2;
}

std::vector<std::pair<std::string, std::string>> branch_options(const std::optional<std::string>& repo) {
  std::vector<std::pair<std::string, std::string>> out;
  if (!repo) return out;
  for (auto& b : repos::list_branches(*repo)) out.emplace_back(b, b);
  return out;
}

// The pointer goes into s.rows and is valid only while that vector does not grow. Null when the
// config has no repository parameter.
LauncherParamRow* first_repo_row(TabConfigLauncher& s) {
  for (auto& r : s.rows)
    if (r.kind == ParamType::Repo) return &r;
  return nullptr;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> repo_choices(const std::vector<fs::path>& repos) {
  std::vector<std::pair<std::string, std::string>> out;
  // The value is the path as text, converted just as the preselected value is, so comparing
  // strings finds the matching option.
  for (const auto& r : repos) out.emplace_back(repos::repo_display_path(r), core::from_utf8_lossy(r.native()));
  return out;
}

TabConfigLauncher build_tab_config_launcher(const TabConfig& config, const std::vector<fs::path>& repos,
                                            const fs::path& base_folder) {
  TabConfigLauncher s;
  s.source = config;
  s.mode = LauncherMode::OpenTabConfig;
  s.base_folder = base_folder;
  auto repo_options = repo_choices(repos);
  std::optional<std::string> first_repo;
  if (!repos.empty()) first_repo = core::from_utf8_lossy(repos.front().native());

  std::vector<std::pair<std::string, const Param*>> params;
  for (const auto& [name, p] : config.params) params.emplace_back(name, &p);
  // Kind decides first, then the name without regard to case: text "alpha", branch "base" and
  // repository "repo" come out as repo, base, alpha.
  std::stable_sort(params.begin(), params.end(), [](const auto& a, const auto& b) {
    if (kind_rank(a.second->type) != kind_rank(b.second->type))
      return kind_rank(a.second->type) < kind_rank(b.second->type);
    return name_less(a.first, b.first);
  });

  // Branches come from the first repository parameter's default, else from the first tracked
  // repository, even when the config has no repository parameter at all. Later repository
  // parameters have no influence.
  std::optional<std::string> chosen = first_repo;
  for (const auto& [name, p] : params)
    if (p->type == ParamType::Repo) {
      if (p->default_value) chosen = p->default_value;
      break;
    }
  auto branches = branch_options(chosen);

  for (const auto& [name, p] : params) {
    LauncherParamRow row;
    row.name = name;
    row.kind = p->type;
    row.description = p->description;
    // Any default, even an empty one, makes the row optional, so the user may blank it without
    // disabling the button.
    row.required = !p->default_value;
    switch (p->type) {
      case ParamType::Text: row.value = p->default_value.value_or(""); break;
      case ParamType::Branch:
        row.options = branches;
        // A default is taken as it stands, even when no such branch is among the options.
        row.value = p->default_value ? *p->default_value : !branches.empty() ? branches.front().second : "";
        break;
      case ParamType::Repo:
        row.options = repo_options;
        row.value = p->default_value ? *p->default_value : first_repo.value_or("");
        break;
    }
    s.rows.push_back(std::move(row));
  }
  s.repo_path = chosen;
  return s;
}

std::optional<std::string> blank_param_message(const TabConfigLauncher& s) {
  bool repo_has_options = std::any_of(s.rows.begin(), s.rows.end(), [](const LauncherParamRow& r) {
    return r.kind == ParamType::Repo && !r.options.empty();
  });
  for (const auto& r : s.rows) {
    // Rows are checked in display order and the first blank required one decides the message. A
    // value of spaces alone counts as blank.
    if (!r.required || !blank(r.value)) continue;
    switch (r.kind) {
      case ParamType::Text: return "Enter a value for “" + r.name + "”.";
      case ParamType::Branch:
        if (!r.options.empty()) return "Choose a branch for “" + r.name + "”.";
        // An empty branch list has three causes, told apart in this order: the known repository
        // has no branches, none is selected though some are tracked, or none is tracked.
        if (s.repo_path) return "No branches found in " + repos::repo_display_path(*s.repo_path) + ".";
        if (repo_has_options) return std::string("No branches found in the selected repository.");
        return std::string("No repositories tracked yet — add one below to continue.");
      case ParamType::Repo:
        if (!r.options.empty()) return "Choose a repository for “" + r.name + "”.";
        return std::string("No repositories tracked yet — add one below to continue.");
    }
  }
  return std::nullopt;
}

Result<fs::path> validate_repo_path(const std::string& input, const fs::path& base) {
  auto t = trim_input(input);
  if (t.empty()) return fail("Enter a path to a repository.", IoKind::InvalidInput);
  auto path = expand_home_path(t, base);
  auto shown = core::from_utf8_lossy(path.native());
  std::error_code ec;
  // The error_code overload reports a failed lookup as a message in the form instead of throwing.
  auto st = fs::status(path, ec);
  if (ec || !fs::exists(st)) return fail(shown + " does not exist.", IoKind::NotFound);
  if (!fs::is_directory(st)) return fail(shown + " is not a directory.", IoKind::NotADirectory);
  // The result is the top of the working tree, not the typed folder: entering /work/app/src inside
  // a repository at /work/app yields /work/app.
  auto top = repos::repo_toplevel(path);
  if (!top) return fail(shown + " is not a git repository.", IoKind::NotFound);
  return *top;
}

void add_repo_from_input(TabConfigLauncher& s) {
  // Relative input is resolved against the new tab's folder. Prompt modes, or an empty base
  // folder, use the process's current directory instead.
  auto base = s.mode == LauncherMode::OpenTabConfig ? s.base_folder : fs::path();
  if (base.empty()) {
    std::error_code ec;
    base = fs::current_path(ec);
  }
  auto top = validate_repo_path(s.repo_input, base);
  if (!top) {
    s.repo_error = top.error().message;
    return;
  }
  repos::add_repo(*top);
  // Reading the list back confirms the write; this relies on a newly added repository standing
  // first.
  auto tracked = repos::load_repos();
  // Adding ignores a failed write; the form must not pretend the repository is tracked.
  if (tracked.empty() || tracked.front() != *top) {
    s.repo_error = "could not write repos.json";
    return;
  }
  // Cleared only on success, so rejected text stays in the field for correction.
  s.repo_input.clear();
  s.repo_error.reset();
  auto options = repo_choices(tracked);
  for (auto& r : s.rows) {
    if (r.kind != ParamType::Repo) continue;
    r.options = options;
    // Rows that already have a value keep it. A blank one takes the new repository, which the
    // later branch refresh notices as a change.
    if (blank(r.value) && !tracked.empty()) r.value = core::from_utf8_lossy(tracked.front().native());
  }
}

void refresh_branches_after_repo_change(TabConfigLauncher& s, const std::optional<std::string>& noted) {
  auto* repo = first_repo_row(s);
  // An unchanged first repository leaves the branch rows alone, so this can run each frame without
  // listing branches again or undoing the user's choice.
  if (!repo || (noted && repo->value == *noted)) return;
  auto options = branch_options(repo->value);
  for (auto& r : s.rows) {
    if (r.kind != ParamType::Branch) continue;
    r.options = options;
    // The former branch may not exist in the new repository, so even a default is replaced by the
    // first option, or by nothing.
    r.value = options.empty() ? "" : options.front().second;
  }
  s.repo_path = repo->value;
}

std::map<std::string, std::string> collect_param_values(const TabConfigLauncher& s) {
  std::map<std::string, std::string> out;
  // Optional rows left blank are included with an empty value.
  for (const auto& r : s.rows) out[r.name] = r.value;
  return out;
}

std::string launcher_button_label(LauncherMode mode) {
  switch (mode) {
    case LauncherMode::RunPrompt: return "Run";
    case LauncherMode::InsertPrompt: return "Insert";
    case LauncherMode::OpenTabConfig: return "Open Tab";
  }
  return {};
}

std::string launcher_heading(const TabConfigLauncher& s) {
  std::string name;
  // One line: runs of line breaks and tabs become one space.
  bool gap = false;
  // A gap is written only before the next ordinary character, so breaks at either end vanish:
  // "\nFix\r\n\tbuild\n" becomes "Fix build".
  for (char c : s.source.name) {
    if (c == '\n' || c == '\r' || c == '\t') {
      gap = true;
      continue;
    }
    if (gap && !name.empty()) name += ' ';
    gap = false;
    name += c;
  }
  switch (s.mode) {
    case LauncherMode::RunPrompt: return "Run prompt: " + name;
    case LauncherMode::InsertPrompt: return "Fill in: " + name;
    case LauncherMode::OpenTabConfig: return "Open: " + name;
  }
  return name;
}

}  // namespace drav::app
