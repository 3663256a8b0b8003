/*
 * Keeps the user's list of git repositories in repos.json and asks git about folders, branches and
 * worktrees. Folders are reduced to their repository's top level before they are stored, so adding
 * two subfolders of one repository yields one entry. The worktree worker builds on the same
 * helpers and reports through a channel instead of returning a value.
 */
#include "app/tabs/repos.h"

#include <algorithm>
#include <system_error>

#include "app/tabs/file_util.h"
#include "app/tabs/tab_layout.h"
#include "drav/core/atomic_file.h"
#include "drav/core/file_read.h"
#include "drav/core/json/record.h"
#include "drav/core/log.h"
#include "drav/platform/child_commands.h"
#include "drav/shell/login_env.h"
#include "settings/data_dirs.h"

namespace drav::app {

namespace fs = std::filesystem;

namespace {

fs::path repos_file() { return settings::config_dir() / "repos.json"; }

std::string trim_copy(std::string_view s) {
  auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return {};
  auto e = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(b, e - b + 1));
}

// A missing result means the command could not be run, while a git error still gives a result with
// a failing status, so callers check both.
Result<platform::Output> run_git(const fs::path& folder, std::vector<std::string> args) {
  auto cmd = platform::git_command(folder);
  cmd.args(args);
  return cmd.output();
}

}  // namespace

// A file that cannot be read or parsed counts as an empty list, so callers see no error.
std::vector<fs::path> load_repos() {
  auto text = core::read_whole_file(repos_file());
  if (!text) return {};
  auto list = json::from_json<std::vector<std::string>>(*text);
  if (!list) return {};
  return {list->begin(), list->end()};
}

// Rereads the whole list, adds the top level if it is not there yet, sorts, and replaces the file
// in one step. Adding a known repository succeeds and still rewrites the file.
Status add_repo(const fs::path& folder) {
  auto top = repo_toplevel(folder);
  if (!top) return fail("not a git repository", IoKind::NotFound);
  std::vector<std::string> list;
  for (auto& p : load_repos()) list.push_back(p.string());
  if (std::find(list.begin(), list.end(), top->string()) == list.end()) list.push_back(top->string());
  std::sort(list.begin(), list.end());
  std::error_code ec;
  // The error code is not checked here; if the folder could not be made, the write below fails and
  // reports it.
  fs::create_directories(repos_file().parent_path(), ec);
  auto written = core::replace_file_atomically(repos_file(), json::to_json_pretty(list));
  if (!written) return fail("could not write repos.json", IoKind::Other);
  return {};
}

std::optional<fs::path> repo_toplevel(const fs::path& folder) {
  auto out = run_git(folder, {"rev-parse", "--show-toplevel"});
  if (!out || !out->status.success()) return std::nullopt;
  auto text = trim_copy(out->stdout_text);
  if (text.empty()) return std::nullopt;
  return fs::path(text);
}

std::vector<std::string> list_branches(const std::string& repo) {
  auto out = run_git(repo, {"branch", "--format=%(refname:short)"});
  if (!out || !out->status.success()) return {};
  std::vector<std::string> names;
  std::size_t start = 0;
  const auto& t = out->stdout_text;
  while (start < t.size()) {
    auto nl = t.find('\n', start);
    // The last line may lack a newline. For "main\ndev" the first pass takes 0 to 4, the second 5
    // to 8, and start becomes 9, which ends the loop.
    if (nl == std::string::npos) nl = t.size();
    auto line = trim_copy(std::string_view(t).substr(start, nl - start));
    if (!line.empty()) names.push_back(line);
    start = nl + 1;
  }
  return names;
}

std::string repo_display_path(const fs::path& path) { return shell::display_path(path.string()); }

// Unlike repo_toplevel, this tells a git that could not be run (true) from a folder that gave no
// repository (false), the difference git_missing_notice puts into words.
std::expected<fs::path, GitToplevelFailure> git_toplevel(const fs::path& folder) {
  auto out = run_git(folder, {"rev-parse", "--show-toplevel"});
  if (!out) return std::unexpected(GitToplevelFailure{true});
  // 127: the shell-less exec failed to find git.
  if (out->status.exit_code() == 127) return std::unexpected(GitToplevelFailure{true});
  if (!out->status.success()) return std::unexpected(GitToplevelFailure{false});
  auto text = trim_copy(out->stdout_text);
  if (text.empty()) return std::unexpected(GitToplevelFailure{false});
  return fs::path(text);
}

std::string git_missing_notice(bool git_missing, const fs::path& folder) {
  if (git_missing) return "Code review needs git, which isn't installed or isn't on PATH";
  return "No git repository in " + shell::display_path(folder.string()) +
         " — cd into your project, then try again";
}

// Sends exactly one answer on every path, so a new exit from this function must send one too.
void create_worktree_worker(core::Sender<Result<fs::path>> tx, std::string repo) {
  // The window may have stopped waiting (closed, or a newer request); the answer goes nowhere then.
  auto answer = [&tx](Result<fs::path> r) { (void)tx.send(std::move(r)); };
  auto top = repo_toplevel(repo);
  if (!top) {
    answer(fail(repo + " is not a git repository", IoKind::NotFound));
    return;
  }
  auto name = top->filename().string();
  for (int n = 1; n < 1000; ++n) {
    auto branch = "worktree-" + std::to_string(n);
    // The worktree lands beside the repository: /src/app gives /src/app-worktree-1 on branch
    // worktree-1. Numbers run from 1 to 999.
    auto target = top->parent_path() / (name + "-" + branch);
    if (path_taken(target)) continue;
    auto out = run_git(*top, {"worktree", "add", "-b", branch, target.string()});
    if (!out) {
      answer(std::unexpected(out.error()));
      return;
    }
    if (!out->status.success()) {
      // The folder can be free while the branch name is taken; git's message shows that, and the
      // next number is tried.
      if (out->stderr_text.find("already exists") != std::string::npos) continue;
      answer(fail("git worktree add failed: " + trim_copy(out->stderr_text), IoKind::Other));
      return;
    }
    // The worktree stands even when the list of repositories could not take it.
    if (auto added = add_repo(target); !added) log::warn("drav::repos", added.error().message);
    answer(target);
    return;
  }
  answer(fail("no free worktree name", IoKind::AlreadyExists));
}

}  // namespace drav::app
