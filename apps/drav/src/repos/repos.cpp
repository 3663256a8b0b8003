/*
 * Keeps the list of tracked repositories in repos.json, asks git about folders and branches, and
 * makes worktrees under the configuration folder. The list is read and rewritten as a whole, so
 * both paths to it take g_repos_file_lock, and add_repo also takes a file lock against other
 * windows. create_worktree_worker ties the parts together: it lists the branches, draws a name
 * against them, creates the worktree and then tracks the repository. repo_toplevel reduces a
 * failed look-up to an empty optional, while git_toplevel itself says whether git was missing.
 */
#include "repos/repos.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <mutex>
#include <string_view>
#include <system_error>

#include "drav/core/atomic_file.h"
#include "drav/core/file_read.h"
#include "drav/core/json/record.h"
#include "drav/core/utf8.h"
#include "drav/platform/child_commands.h"
#include "drav/shell/login_env.h"
#include "settings/data_dirs.h"

namespace drav::repos {

namespace fs = std::filesystem;

namespace {

// Two words appear twice; the draws index all 80 entries.
constexpr std::array<std::string_view, 80> kWords = {
    "canyon",   "ridge",    "mesa",      "butte",    "dune",       "arroyo",   "basin",     "plateau",
    "gulch",    "wash",     "bluff",     "summit",   "valley",     "oasis",    "spring",    "delta",
    "saguaro",  "cactus",   "yucca",     "agave",    "ocotillo",   "mesquite", "juniper",   "sage",
    "creosote", "palm",     "joshua",    "prickly",  "cholla",     "barrel",   "coyote",    "roadrunner",
    "javelina", "scorpion", "tortoise",  "gila",     "hawk",       "raven",    "falcon",    "lizard",
    "rattler",  "vulture",  "bobcat",    "puma",     "quartz",     "copper",   "turquoise", "obsidian",
    "granite",  "sandstone", "gypsum",   "mica",     "jasper",     "agate",    "flint",     "pyrite",
    "amber",    "amber",    "sunset",    "mirage",   "monsoon",    "haboob",   "ember",     "dusk",
    "dawn",     "crimson",  "ochre",     "sienna",   "umber",      "rust",     "golden",    "scarlet",
    "pyrite",   "cobalt",   "indigo",    "azure",    "verde",      "rojo",     "sol",       "luna",
};

// Both workers may add at once; each reads and rewrites the whole file.
std::mutex g_repos_file_lock;

std::string trimmed(std::string_view s) {
  const auto b = s.find_first_not_of(" \t\r\n\f\v");
  if (b == std::string_view::npos) return {};
  const auto e = s.find_last_not_of(" \t\r\n\f\v");
  return std::string(s.substr(b, e - b + 1));
}

// Compares whole components rather than characters, so /a/bc does not count as lying under /a/b,
// while /a/b/c and /a/b itself do.
bool starts_with_components(const fs::path& path, const fs::path& prefix) {
  auto p = path.begin();
  for (auto q = prefix.begin(); q != prefix.end(); ++q, ++p) {
    if (q->empty()) continue;  // a trailing separator
    if (p == path.end() || *p != *q) return false;
  }
  return true;
}

// Each step is made of shifts and XORs, so a state of zero stays zero; a seed must be non-zero to
// give varied draws.
struct Xorshift {
  std::uint64_t x;
  std::uint64_t next() {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
  }
};

// The caller holds g_repos_file_lock; std::mutex is not recursive, so add_repo calls this and not
// load_repos. A file that cannot be read or parsed gives an empty list.
std::vector<fs::path> load_repos_unlocked() {
  auto text = core::read_whole_file(repos_file());
  if (!text) return {};
  auto list = json::from_json<std::vector<std::string>>(*text);
  if (!list) return {};
  std::vector<fs::path> out;
  for (const std::string& entry : *list) {
    std::error_code ec;
    (void)fs::status(entry, ec);
    if (!ec) out.emplace_back(entry);
  }
  return out;
}

// A generated or given name becomes a folder name and a git argument: one plain component.
bool usable_branch_name(const std::string& name) {
  // git would take a name with a leading dash as an option, and the dot names would leave the
  // intended folder level.
  if (name.empty() || name == "." || name == ".." || name.front() == '-') return false;
  // The explicit length of 3 takes in the NUL character, where a plain literal would end before
  // it.
  return name.find_first_of(std::string_view("/\\\0", 3)) == std::string::npos;
}

}  // namespace

fs::path repos_file() { return settings::config_dir() / "repos.json"; }

// Walks both paths side by side and skips empty components, so /a/b/ equals /a/b. The comparison
// is by text alone: a link and the folder it names are different here.
bool same_folder(const fs::path& a, const fs::path& b) {
  auto x = a.begin(), y = b.begin();
  for (;;) {
    while (x != a.end() && x->empty()) ++x;
    while (y != b.end() && y->empty()) ++y;
    if (x == a.end() || y == b.end()) return x == a.end() && y == b.end();
    if (*x != *y) return false;
    ++x, ++y;
  }
}

std::vector<fs::path> load_repos() {
  std::lock_guard lock(g_repos_file_lock);
  return load_repos_unlocked();
}

void add_repo(const fs::path& folder) {
  // git runs before either lock is taken, so a slow child process does not hold up other users of
  // the list.
  const fs::path top = repo_toplevel(folder).value_or(folder);
  std::lock_guard lock(g_repos_file_lock);
  // Another window may add its folder meanwhile; a failed lock goes on, as a failed write does.
  const auto file_lock = core::lock_for_update(repos_file());
  // Read again under the locks, so an entry added by another holder since the last load is kept.
  std::vector<fs::path> list = load_repos_unlocked();
  // Removing before inserting moves a known folder to the front instead of listing it twice:
  // adding B to A, B gives B, A.
  std::erase_if(list, [&](const fs::path& p) { return same_folder(p, top); });
  list.insert(list.begin(), top);
  std::vector<std::string> texts;
  for (const fs::path& p : list) texts.push_back(p.string());
  std::error_code ec;
  fs::create_directories(settings::config_dir(), ec);
  (void)core::replace_file_atomically(repos_file(), json::to_json_pretty(texts));  // failures are ignored
}

std::optional<fs::path> repo_toplevel(const fs::path& folder) {
  auto top = git_toplevel(folder);
  if (!top) return std::nullopt;
  return std::move(*top);
}

std::vector<std::string> list_branches(const fs::path& repo) {
  auto out = platform::git_command(repo).args({"branch", "--format=%(refname:short)"}).output();
  if (!out || !out->status.success()) return {};
  std::vector<std::string> names;
  const std::string text = core::from_utf8_lossy(out->stdout_text);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t nl = text.find('\n', start);
    if (nl == std::string::npos) nl = text.size();
    std::string line = trimmed(std::string_view(text).substr(start, nl - start));
    if (!line.empty()) names.push_back(std::move(line));
    start = nl + 1;
  }
  return names;
}

std::string repo_display_path(const fs::path& folder) { return shell::display_path(folder.string()); }

std::string repo_dir_name(const fs::path& repo) {
  std::string text = repo.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  // With the trailing slashes gone, /src/app/ gives app; the root / keeps its one character, has
  // an empty filename and becomes repo.
  const std::string last = core::from_utf8_lossy(fs::path(text).filename().string());
  // "." and ".." would put the worktree outside its folder.
  if (last.empty() || last == "." || last == ".." || last == "/") return "repo";
  return last;
}

fs::path managed_worktrees_dir() { return settings::config_dir() / "worktrees"; }

bool is_managed_worktree(const fs::path& folder) {
  const fs::path root = managed_worktrees_dir();
  if (starts_with_components(folder, root)) return true;
  // git prints resolved folders; the configuration folder may sit behind a link.
  std::error_code ec;
  const fs::path real = fs::weakly_canonical(root, ec);
  return !ec && real != root && starts_with_components(folder, real);
}

std::string new_worktree_branch_name(const std::set<std::string>& taken) {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  // Setting the lowest bit keeps a clock-based seed from being zero.
  return new_worktree_branch_name(taken, ns < 0 ? kBranchSeedBeforeEpoch : (std::uint64_t(ns) | 1u));
}

// Tries three candidates of two words, then three each of three, four and five, and returns the
// first that is not taken. The same seed and taken set give the same name.
std::string new_worktree_branch_name(const std::set<std::string>& taken, std::uint64_t seed) {
  Xorshift rng{seed};
  for (std::size_t want = 2; want <= 5; ++want) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      std::vector<std::string_view> words;
      // The cap ends the loop when the draws keep repeating: with a seed of zero each draw is
      // canyon, so the candidate is that one word.
      for (int draws = 0; draws < 64 && words.size() < want; ++draws) {
        const std::string_view w = kWords[rng.next() % kWords.size()];
        if (std::find(words.begin(), words.end(), w) == words.end()) words.push_back(w);
      }
      std::string candidate;
      for (std::string_view w : words) {
        if (!candidate.empty()) candidate += '-';
        candidate += w;
      }
      if (!taken.contains(candidate)) return candidate;
    }
  }
  // Reached after twelve taken candidates; the number lies between 0 and 99999.
  return "worktree-" + std::to_string(rng.next() % 100000);
}

WorktreeResult create_worktree(const fs::path& repo, const std::string& branch, const std::optional<std::string>& base) {
  if (!usable_branch_name(branch)) return fail("Not a usable branch name: \u201c" + branch + "\u201d");
  // A blank base counts as none, and git then starts the branch at the repository's HEAD.
  const bool has_base = base && !trimmed(*base).empty();
  if (has_base && base->front() == '-') return fail("Not a usable base revision: \u201c" + *base + "\u201d");
  const fs::path target = managed_worktrees_dir() / repo_dir_name(repo) / branch;
  std::error_code ec;
  // Only the parent is made here, as git creates the worktree folder itself; a failure at this
  // step is left for git to report.
  fs::create_directories(target.parent_path(), ec);
  platform::Command cmd = platform::git_command_with_hooks(repo);
  cmd.args({"worktree", "add", "-b", branch, target.string()});
  if (has_base) cmd.arg(*base);
  auto out = cmd.output();
  if (!out) return std::unexpected(out.error());
  if (!out->status.success()) return fail(trimmed(core::from_utf8_lossy(out->stderr_text)));
  return target;
}

void create_worktree_worker(fs::path repo, core::Sender<WorktreeAnswer> tx) {
  const std::vector<std::string> branches = list_branches(repo);
  const std::set<std::string> taken(branches.begin(), branches.end());
  WorktreeAnswer answer;
  answer.branch = new_worktree_branch_name(taken);
  answer.result = create_worktree(repo, answer.branch);
  // Tracked only after the worktree exists, so a failed request leaves the list as it was.
  if (answer.result) add_repo(repo);
  (void)tx.send(std::move(answer));  // the window stopped waiting: the answer goes nowhere
}

void repo_toplevel_worker(fs::path folder, core::Sender<ToplevelAnswer> tx) {
  auto top = repo_toplevel(folder);
  (void)tx.send(ToplevelAnswer{std::move(folder), std::move(top)});
}

std::expected<fs::path, GitToplevelFailure> git_toplevel(const fs::path& folder) {
  auto out = platform::git_command(folder).args({"rev-parse", "--show-toplevel"}).output();
  if (!out) return std::unexpected(GitToplevelFailure{true});
  // 127: the exec found no git.
  if (out->status.exit_code() == 127) return std::unexpected(GitToplevelFailure{true});
  // git started but refused, as it does outside a repository.
  if (!out->status.success()) return std::unexpected(GitToplevelFailure{false});
  std::string text = trimmed(core::from_utf8_lossy(out->stdout_text));
  if (text.empty()) return std::unexpected(GitToplevelFailure{false});
  return fs::path(std::move(text));
}

std::string git_missing_notice(bool git_missing, const fs::path& folder) {
  if (git_missing) return "Code review needs git, which isn't installed or isn't on PATH";
  return "No git repository in " + shell::display_path(folder.string()) + " \u2014 cd into your project, then try again";
}

}  // namespace drav::repos
