/*
 * Prepares a git command for a folder by finding which keys its repository's own configuration
 * sets and overriding them through the environment. harden_git_command looks upward for the
 * repository, takes a cached scan if it is recent and its file stamps still match, and otherwise
 * scans the configuration and the submodules afresh. The keys go to apply_safe_git_settings, and a
 * configuration that includes a file from the work tree makes the command use kRefusedGitDir. The
 * cache, clock and log sink are shared by all threads under one lock, which is not held while git
 * runs or files are examined.
 */
#include "drav/platform/git_scan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include <algorithm>
#include <map>
#include <mutex>
#include <sstream>

#include "drav/core/file_read.h"
#include "drav/core/utf8.h"

#include "drav/core/log_sink.h"
#include "drav/platform/safe_git.h"

namespace drav::platform {
namespace {

// A gitdir pointer is one line; anything far larger is not one.
constexpr std::uint64_t kGitPointerFileMaxBytes = 1 << 16;

// The outcome of one scan, with the stamps of the files it depended on and the time it finished.
struct GitScanEntry {
  std::vector<std::string> keys;
  bool refused = false;
  std::vector<FileStamp> stamps;
  std::chrono::steady_clock::time_point checked_at;
};

struct ScanCache {
  std::mutex lock;
  std::map<std::filesystem::path, GitScanEntry> entries;
  std::function<std::chrono::steady_clock::time_point()> clock;
  std::function<void(std::string_view)> log_sink;
};

ScanCache& cache() {
  static ScanCache* c = new ScanCache();  // never destroyed: detached threads may harden late
  return *c;
}

std::chrono::steady_clock::time_point now() {
  auto& c = cache();
  std::function<std::chrono::steady_clock::time_point()> clock;
  {
    std::lock_guard g(c.lock);
    // The function is copied and called after the lock is released, so a clock that itself uses
    // this module cannot deadlock. write_diag_line does the same with its sink.
    clock = c.clock;
  }
  return clock ? clock() : std::chrono::steady_clock::now();
}

void write_diag_line(std::string_view line) {
  auto& c = cache();
  std::function<void(std::string_view)> sink;
  {
    std::lock_guard g(c.lock);
    sink = c.log_sink;
  }
  if (sink) sink(line);
  else core::write_log_line(std::string(line));
}

// A `.git` file or `commondir` of a folder the user opened: never wait on a FIFO there.
std::optional<std::string> read_text(const std::filesystem::path& p) {
  auto text = core::read_whole_file(p, kGitPointerFileMaxBytes);
  if (!text) return std::nullopt;
  return std::move(*text);
}

std::string_view trim(std::string_view s) {
  const char* ws = " \t\r\n\f\v";
  auto b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  auto e = s.find_last_not_of(ws);
  return s.substr(b, e - b + 1);
}

// Normal form without a trailing separator, so equal folders give equal cache keys.
std::filesystem::path normal(const std::filesystem::path& p) {
  auto n = p.lexically_normal();
  // "/main/.git/worktrees/w/../.." normalises to "/main/.git/", which has no file name, so its
  // parent "/main/.git" is taken. The root has no file name either and is left as it is.
  if (!n.has_filename() && n.has_parent_path() && n != n.root_path()) n = n.parent_path();
  return n;
}

// The pieces are views into the input, which has to outlive them. A final NUL adds no empty piece,
// while two in a row give an empty one in between, which keeps the fields of an entry in step.
std::vector<std::string_view> split_nul(std::string_view bytes) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (start < bytes.size()) {
    auto end = bytes.find('\0', start);
    if (end == std::string_view::npos) end = bytes.size();
    out.push_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

}  // namespace

// A missing file gets a stamp too, so its later appearance counts as a change.
std::vector<FileStamp> stamp_files(const std::vector<std::filesystem::path>& paths) {
  std::vector<FileStamp> out;
  for (const auto& p : paths) {
    FileStamp s;
    s.path = p;
    struct stat st {};
    if (::stat(p.c_str(), &st) == 0) {
      s.present = true;
      s.modified_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
      s.size = static_cast<std::uint64_t>(st.st_size);
    }
    out.push_back(std::move(s));
  }
  return out;
}

bool stamp_matches(const FileStamp& then) {
  struct stat st {};
  bool present = ::stat(then.path.c_str(), &st) == 0;
  // Absent then and now is a match; appearing or vanishing is not.
  if (!present || !then.present) return present == then.present;
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec == then.modified_ns &&
         static_cast<std::uint64_t>(st.st_size) == then.size;
}

// The index is watched because it lists the submodules. Changes outside these files are picked up
// when the cached scan reaches its age limit.
std::vector<std::filesystem::path> watched_git_files(const GitRepo& repo) {
  return {repo.common_dir / "config", repo.git_dir / "config.worktree", repo.git_dir / "index"};
}

// Looks in this one folder only; harden_git_command does the walk upward. A .git folder is used
// directly, while a .git file, as in linked work trees and submodules, is followed to the folder
// it names.
std::optional<GitRepo> find_git_dir(const std::filesystem::path& folder) {
  auto dot_git = folder / ".git";
  struct stat st {};
  if (::stat(dot_git.c_str(), &st) != 0) return std::nullopt;
  GitRepo repo;
  repo.work_tree = folder;
  if (S_ISDIR(st.st_mode)) {
    repo.git_dir = dot_git;
  } else {
    auto text = read_text(dot_git);
    if (!text) return std::nullopt;
    std::optional<std::filesystem::path> dir;
    std::string_view rest = *text;
    while (!rest.empty()) {
      auto nl = rest.find('\n');
      std::string_view line = rest.substr(0, nl);
      rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (line.starts_with("gitdir:")) {
        // Joining keeps a relative pointer relative to the folder and lets an absolute one replace
        // it. In /w, "gitdir: ../main/.git/worktrees/w" gives /main/.git/worktrees/w once
        // normalised.
        dir = folder / std::string(trim(line.substr(7)));
        break;
      }
    }
    if (!dir) return std::nullopt;
    repo.git_dir = normal(*dir);
    repo.linked = true;
  }
  // A repository without a commondir file is its own common folder. In a linked work tree that
  // file leads to the main repository, where the shared config lies.
  repo.common_dir = repo.git_dir;
  if (auto common = read_text(repo.git_dir / "commondir")) {
    auto t = trim(*common);
    if (!t.empty()) repo.common_dir = normal(repo.git_dir / std::string(t));
  }
  return repo;
}

GitConfigScan scan_git_config(const std::filesystem::path& folder) {
  auto cmd = plain_git_command(folder);
  std::string pattern = "(" + std::string(git_driver_key_pattern) + ")|(" + std::string(git_include_key_pattern) + ")";
  cmd.args({"config", "--show-scope", "--show-origin", "--includes", "--null", "--get-regexp", pattern});
  auto out = cmd.output();
  GitConfigScan scan;
  // git config also exits with a failure status when no key matches, so an empty scan is the usual
  // result for a plain repository.
  if (!out || !out->status.success()) return scan;
  auto fields = split_nul(out->stdout_text);
  // Each entry is scope, origin, then key and value joined by a line feed.
  for (std::size_t i = 0; i + 2 < fields.size(); i += 3) {
    // Only what the repository itself sets is of interest; system, global and command-line
    // settings are passed over.
    if (fields[i] != "local" && fields[i] != "worktree") continue;
    std::string_view entry = fields[i + 2];
    auto nl = entry.find('\n');
    std::string_view key = entry.substr(0, nl);
    std::string_view value = nl == std::string_view::npos ? std::string_view() : entry.substr(nl + 1);
    // Section and variable names are not case-sensitive, so the test uses a lowered copy. The
    // reported key keeps its case, because the subsection in the middle is case-sensitive.
    std::string lower(key);
    for (char& c : lower)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    bool include = lower == "include.path" || (lower.starts_with("includeif.") && lower.ends_with(".path"));
    if (!include) {
      // The standard programs are what git runs anyway.
      if (is_remote_program_key(key) && (value == "git-upload-pack" || value == "git-receive-pack")) continue;
      scan.keys.push_back(core::from_utf8_lossy(key));
      continue;
    }
    if (value.empty()) continue;
    std::string_view origin = fields[i + 1];
    if (origin.starts_with("file:")) origin.remove_prefix(5);
    // Copies are stored because the views end with the command output. The fields "local",
    // "file:.git/config" and "include.path\n../extra" give the pair ".git/config" and "../extra".
    scan.includes.push_back({std::string(origin), std::string(value)});
  }
  return scan;
}

std::vector<std::string> scan_git_config_for_drivers(const std::filesystem::path& folder) {
  return scan_git_config(folder).keys;
}

// True when an include points at a file in the work tree outside the git folders, where
// checked-out content could supply configuration. For ".git/config" with "../extra" in /w, the
// target is /w/.git/../extra, that is /w/extra, so the answer is true.
bool include_reaches_work_tree(const GitRepo& repo, const std::vector<GitInclude>& includes) {
  auto real = [](const std::filesystem::path& p) {
    std::error_code ec;
    // Resolves links as far as the path exists and keeps the rest, so an include of a file that is
    // not there yet is judged too.
    auto r = std::filesystem::weakly_canonical(p, ec);
    return ec ? normal(std::filesystem::absolute(p, ec)) : normal(r);
  };
  auto under = [](const std::filesystem::path& p, const std::filesystem::path& dir) {
    // Compares whole path parts: /w2/a seen from /w is "../w2/a" and is outside. The folder itself
    // gives "." and counts as inside.
    auto rel = p.lexically_relative(dir);
    return !rel.empty() && *rel.begin() != "..";
  };
  auto tree = real(repo.work_tree), git_dir = real(repo.git_dir), common = real(repo.common_dir);
  for (const auto& inc : includes) {
    std::filesystem::path target;
    if (inc.value.starts_with("~/")) {
      const char* home = std::getenv("HOME");
      target = std::filesystem::path(home ? home : "") / inc.value.substr(2);
    } else {
      target = inc.value;
    }
    if (target.is_relative()) {
      // Relative to the folder of the file holding the include; git names that file relative
      // to the top of the work tree.
      std::filesystem::path holder = inc.origin;
      // Without a holding file there is nothing to resolve a relative include against.
      if (holder.empty()) continue;
      if (holder.is_relative()) holder = repo.work_tree / holder;
      target = holder.parent_path() / target;
    }
    auto p = real(target);
    // The git folder usually lies inside the work tree, so it and the common folder have to be
    // excepted explicitly.
    if (under(p, tree) && !under(p, git_dir) && !under(p, common)) return true;
  }
  return false;
}

// Mode 160000 marks a submodule in the index. The path is what follows the tab in "160000 <object>
// <stage>\t<path>"; other records give nothing.
std::optional<std::string> parse_gitlink_entry(std::string_view record) {
  auto tab = record.find('\t');
  if (tab == std::string_view::npos || !record.starts_with("160000 ")) return std::nullopt;
  return core::from_utf8_lossy(record.substr(tab + 1));
}

std::vector<std::string> parse_ls_files_gitlinks(std::string_view bytes) {
  std::vector<std::string> out;
  for (auto rec : split_nul(bytes))
    if (auto p = parse_gitlink_entry(rec)) out.push_back(std::move(*p));
  return out;
}

// Adds the keys and stamps of nested submodules to the caller's lists, since one git command may
// go on to work inside them. The budget is passed by reference and so is shared by the whole tree,
// not granted anew at each level. refused may be null and is only ever set to true.
void bounded_submodule_scan(const GitRepo& repo, int depth, int& budget, std::vector<std::string>& keys,
                            std::vector<FileStamp>& stamps, bool* refused) {
  auto cmd = plain_git_command(repo.work_tree);
  cmd.args({"ls-files", "-s", "-z"});
  auto out = cmd.output();
  if (!out || !out->status.success()) return;
  for (const auto& path : parse_ls_files_gitlinks(out->stdout_text)) {
    auto sub = repo.work_tree / path;
    auto sub_repo = find_git_dir(sub);
    // A submodule that is not checked out has no .git entry, and is skipped without using the
    // budget.
    if (!sub_repo) continue;
    if (depth > kGitSubmoduleMaxDepth || budget == 0) {
      write_diag_line("{\"event\":\"gitspawn_submodule_bound\",\"submodules\":" +
                      std::to_string(kGitSubmoduleBudget - budget) + ",\"depth\":" + std::to_string(depth) + "}");
      continue;
    }
    --budget;
    // Stamped before the scan, so an edit made while git runs leaves an outdated stamp and forces
    // a rescan next time.
    auto more = stamp_files(watched_git_files(*sub_repo));
    stamps.insert(stamps.end(), more.begin(), more.end());
    auto found = scan_git_config(sub);
    keys.insert(keys.end(), found.keys.begin(), found.keys.end());
    if (refused && include_reaches_work_tree(*sub_repo, found.includes)) *refused = true;
    bounded_submodule_scan(*sub_repo, depth + 1, budget, keys, stamps, refused);
  }
}

void harden_git_command(Command& cmd, const std::filesystem::path& folder, bool hooks_allowed) {
  std::error_code ec;
  std::filesystem::path start = std::filesystem::absolute(folder, ec);
  if (ec) start = folder;
  start = normal(start);

  std::optional<GitRepo> repo;
  for (std::filesystem::path f = start;; f = f.parent_path()) {
    repo = find_git_dir(f);
    // The root is its own parent, which ends the walk when no repository is found.
    if (repo || f == f.parent_path() || f.empty()) break;
  }
  // Keying by git folder lets all subfolders of a repository share one entry. Outside a repository
  // the entry has no stamps and lives by age alone; a repository created there later gets a
  // different key.
  std::filesystem::path key = repo ? repo->git_dir : folder;

  auto& c = cache();
  std::optional<std::vector<std::string>> keys;
  bool refused = false;
  auto t = now();
  {
    std::unique_lock g(c.lock);
    auto it = c.entries.find(key);
    if (it != c.entries.end() &&
        std::chrono::duration_cast<std::chrono::seconds>(t - it->second.checked_at).count() <= kGitScanMaxAgeSecs) {
      // The entry is copied because another thread may clear the cache once the lock is released.
      GitScanEntry entry = it->second;
      g.unlock();
      // Stamps are compared outside the lock; only file metadata is read.
      if (std::all_of(entry.stamps.begin(), entry.stamps.end(), stamp_matches)) {
        keys = std::move(entry.keys);
        refused = entry.refused;
      }
    }
  }
  if (!keys) {
    std::vector<FileStamp> stamps;
    if (repo) stamps = stamp_files(watched_git_files(*repo));
    auto scan = scan_git_config(folder);
    std::vector<std::string> found = std::move(scan.keys);
    if (repo) {
      refused = include_reaches_work_tree(*repo, scan.includes);
      int budget = kGitSubmoduleBudget;
      bounded_submodule_scan(*repo, 0, budget, found, stamps, &refused);
    }
    std::sort(found.begin(), found.end());
    // A key set in several submodules is needed once, and unique only removes neighbours, hence
    // the sort before it.
    found.erase(std::unique(found.begin(), found.end()), found.end());
    // Read again because the scan takes time, and the age should count from its end.
    auto checked_at = now();
    {
      std::lock_guard g(c.lock);
      // The cache is emptied as a whole instead of choosing an entry to evict; the cost is a
      // rescan per repository.
      if (c.entries.size() > kGitScanCacheLimit) c.entries.clear();
      c.entries[key] = GitScanEntry{found, refused, std::move(stamps), checked_at};
    }
    keys = std::move(found);
  }
  for (auto& [k, v] : apply_safe_git_settings(std::move(*keys), hooks_allowed)) cmd.env(k, v);
  // Set after the other settings, so that it overrides any GIT_DIR among them.
  if (refused) cmd.env("GIT_DIR", std::string(kRefusedGitDir));
}

// An empty function brings back the steady clock.
void set_git_scan_clock(std::function<std::chrono::steady_clock::time_point()> clock) {
  auto& c = cache();
  std::lock_guard g(c.lock);
  c.clock = std::move(clock);
}

// Drops the scans only; the clock and the log sink stay as set.
void clear_git_scan_cache() {
  auto& c = cache();
  std::lock_guard g(c.lock);
  c.entries.clear();
}

std::size_t git_scan_cache_size() {
  auto& c = cache();
  std::lock_guard g(c.lock);
  return c.entries.size();
}

// An empty sink sends the lines to the core log again.
void set_git_scan_log_sink(std::function<void(std::string_view)> sink) {
  auto& c = cache();
  std::lock_guard g(c.lock);
  c.log_sink = std::move(sink);
}

}  // namespace drav::platform
