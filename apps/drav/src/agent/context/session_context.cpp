/*
 * Gathers what a turn is told about its working folder: git state, instruction files, a likely
 * check command, date and shell. build_session_context reads the texts from a cache keyed by
 * folder and never waits for git itself; a worker started by spawn_session_context_worker gathers
 * them and stores them whole. g_cache_lock guards both the cache and the hooks, and is released
 * before any hook or worker is started. The functions below the cache can also be called directly,
 * and then block while they run git or read files.
 */
#include "agent/context/session_context.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

#include "agent/context/library_index.h"
#include "drav/core/file_read.h"
#include "drav/core/json/value.h"
#include "drav/core/thread.h"
#include "drav/core/thread_count.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "drav/platform/child_commands.h"
#include "drav/platform/file_io.h"
#include "drav/platform/limited_run.h"
#include "drav/platform/process_tree.h"
#include "settings/data_dirs.h"
#include "startup/env_probe.h"
#include "startup/review_roots.h"

namespace drav::agent {
namespace fs = std::filesystem;

namespace {

// Keys are compared as written, not resolved: "/a/b" and "/a/b/" are two entries with two workers.
struct PathHash {
  std::size_t operator()(const fs::path& p) const noexcept { return fs::hash_value(p); }
};

// Never freed: a context worker may still be storing its answer while the program's statics
// are torn down.
std::mutex& g_cache_lock = *new std::mutex;
// Guarded by g_cache_lock, as g_hooks is.
auto& g_cache = *new std::unordered_map<fs::path, SessionContextEntry, PathHash>;
SessionContextHooks& g_hooks = *new SessionContextHooks;

// A lock of its own, so asking about an exclusion never waits for the cache.
std::mutex& g_exclusions_lock = *new std::mutex;
std::vector<fs::path>& g_exclusions = *new std::vector<fs::path>;

// Reads g_hooks without locking, so the caller must hold g_cache_lock; both callers do.
ContextClock::time_point hook_now() { return g_hooks.now ? g_hooks.now() : ContextClock::now(); }

// The workers still running, counted so a test can wait for them before it changes the
// environment their git commands start with. Never destroyed: workers may outlive main.
core::ThreadCount& g_workers = *new core::ThreadCount;

// The mark is taken before the thread exists and travels in its closure, so a worker that has not
// begun to run is already counted.
void default_start(std::function<void()> body) {
  if (!core::spawn_named("drav-session-context", [body = std::move(body), mark = g_workers.mark()] { body(); })) {
    // The frame firewall handles a refused thread as a failed frame.
    throw std::runtime_error("failed to spawn thread");
  }
}

// Component-wise: "/a/bc" is not inside "/a/b".
bool path_inside(const fs::path& folder, const fs::path& root) {
  auto f = folder.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++f) {
    if (r->empty()) continue;  // a trailing separator
    // A folder with fewer components than the root runs out first and is outside; a folder equal
    // to the root is inside.
    if (f == folder.end() || *f != *r) return false;
  }
  return true;
}

// None covers a git that cannot start, overruns the limit or exits with an error; callers cannot
// tell these apart. With `trim_start` false only the end is trimmed, which keeps a status line
// such as " M a.txt" whole.
std::optional<std::string> git_run(const fs::path& folder, const std::vector<std::string>& args, bool trim_start,
                                   std::chrono::milliseconds limit) {
  auto cmd = platform::git_command(folder);
  cmd.args(args);
  auto out = platform::output_within(std::move(cmd), limit);
  if (!out || !out->status.success()) return std::nullopt;
  std::string text = core::from_utf8_lossy(out->stdout_text);
  return std::string(trim_start ? core::trim(text) : core::trim_end(text));
}

// The lines are views into `text`, which must outlive them. An empty text gives one empty line,
// not none, so callers that count lines test for empty first.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (true) {
    auto nl = text.find('\n', start);
    lines.push_back(text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return lines;
}

std::string_view strip_cr(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// The error_code form makes a missing or unreachable path answer false instead of throwing.
bool is_file_at(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

// Another user's file, or one in a folder anyone may write (as /tmp), is not the user's
// instruction and is never trusted.
bool is_trusted_candidate(const fs::path& file) {
  const auto st = platform::file_info(file);
  if (!st) return false;
  // Owner 0 is root, so files put there by the system's administrator count as well as the user's
  // own.
  if (st->owner != platform::user_id() && st->owner != 0) return false;
  const auto dir = platform::file_info(file.parent_path());
  if (!dir) return false;
  return !dir->others_may_write();
}

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

constexpr std::string_view kCheckTools[] = {"uv",     "go",     "sh",     "npm",    "bun",     "npx",      "tox",      "mvn",
                                            "pnpm",   "yarn",   "make",   "just",   "deno",    "bash",     "cargo",    "pytest",
                                            "python", "poetry", "gradle", "dotnet", "python3", "./gradlew"};

// Decides whether a piece of prose or code reads as a check command: a known tool as the whole
// first word, and "test" or "check" somewhere in it. "$ npm test" gives "npm test"; "npm install"
// and "run npm test" give none.
std::optional<std::string> check_candidate(std::string_view raw) {
  std::string_view c = core::trim(raw);
  while (c.starts_with("$ ")) c = c.substr(2);
  c = core::trim(c);
  // More than 200 bytes is taken as something other than a command.
  if (c.empty() || c.size() > 200) return std::nullopt;
  std::size_t end = 0;
  while (end < c.size() && !core::is_white_space(static_cast<unsigned char>(c[end]))) ++end;
  const auto first = c.substr(0, end);
  if (std::find(std::begin(kCheckTools), std::end(kCheckTools), first) == std::end(kCheckTools)) return std::nullopt;
  const auto lower = lower_ascii(c);
  if (lower.find("test") == std::string::npos && lower.find("check") == std::string::npos) return std::nullopt;
  return std::string(c);
}

std::optional<std::string> check_from_agents_md(const fs::path& folder) {
  // A file that is not UTF-8 text cannot be read as one and gives nothing.
  auto text = core::read_utf8_file(folder / "AGENTS.md");
  if (!text) return std::nullopt;
  // Inside a fence whole lines are tried; outside, only what stands between backticks. The first
  // match in the file wins.
  bool fenced = false;
  for (auto line : split_lines(*text)) {
    line = strip_cr(line);
    if (core::trim_start(line).starts_with("```")) {
      fenced = !fenced;
      continue;
    }
    if (fenced) {
      if (auto c = check_candidate(line)) return c;
      continue;
    }
    // Splitting at backticks puts quoted text at the odd pieces: "Run `go test` now" has "Run " as
    // 0, "go test" as 1 and " now" as 2.
    std::size_t piece = 0, start = 0;
    while (true) {
      auto tick = line.find('`', start);
      auto part = line.substr(start, tick == std::string_view::npos ? std::string_view::npos : tick - start);
      if (piece % 2 == 1)
        if (auto c = check_candidate(part)) return c;
      if (tick == std::string_view::npos) break;
      start = tick + 1;
      ++piece;
    }
  }
  return std::nullopt;
}

std::optional<std::string> check_from_package_json(const fs::path& folder) {
  auto text = core::read_utf8_file(folder / "package.json");
  if (!text) return std::nullopt;
  auto v = json::parse_value(*text);
  if (!v || !v->is_object()) return std::nullopt;
  auto scripts = v->find("scripts");
  if (scripts == v->end()) return std::nullopt;
  // The lock file tells which manager the project uses. With several present, pnpm goes before
  // yarn and yarn before bun; npm is the answer when there is none.
  std::string manager = "npm";
  if (is_file_at(folder / "pnpm-lock.yaml")) manager = "pnpm";
  else if (is_file_at(folder / "yarn.lock")) manager = "yarn";
  else if (is_file_at(folder / "bun.lockb") || is_file_at(folder / "bun.lock")) manager = "bun";
  if (!scripts->is_object()) return std::nullopt;
  // "no test specified" is the text of npm's placeholder script, which always fails, so such a
  // project falls through to its "check" script. For bun the word "run" matters: "bun test" starts
  // bun's own test runner, not the script.
  if (auto t = scripts->find("test");
      t != scripts->end() && t->is_string() && t->get<std::string>().find("no test specified") == std::string::npos)
    return manager == "bun" ? std::string("bun run test") : manager + " test";
  if (auto c = scripts->find("check"); c != scripts->end() && c->is_string()) return manager + " run check";
  return std::nullopt;
}

std::optional<std::string> check_from_makefiles(const fs::path& folder) {
  for (const char* name : {"Makefile", "makefile", "GNUmakefile"}) {
    auto text = core::read_utf8_file(folder / name);
    if (!text) continue;
    const auto lines = split_lines(*text);
    // Within one makefile "test" is preferred to "check" wherever they stand, hence a full pass
    // over the lines for each target.
    for (std::string_view target : {"test", "check"}) {
      for (auto line : lines) {
        if (!line.starts_with(target)) continue;
        auto rest = line.substr(target.size());
        // "test:" is a rule but "test:=" assigns a variable. "test-unit:" does not match, because
        // the colon must follow the name directly.
        if (rest.starts_with(":") && !rest.starts_with(":=")) return "make " + std::string(target);
      }
    }
  }
  return std::nullopt;
}

// From the most explicit source to the least: what AGENTS.md says, then declared scripts and
// targets, then a guess from the kind of project. The first answer ends the search.
std::optional<std::string> check_in_folder(const fs::path& folder) {
  if (auto c = check_from_agents_md(folder)) return c;
  if (auto c = check_from_package_json(folder)) return c;
  if (auto c = check_from_makefiles(folder)) return c;
  if (is_file_at(folder / "Cargo.toml")) return "cargo test";
  if (auto text = core::read_utf8_file(folder / "pyproject.toml"); text && text->find("pytest") != std::string::npos) {
    if (is_file_at(folder / "uv.lock")) return "uv run pytest";
    if (is_file_at(folder / "poetry.lock")) return "poetry run pytest";
    return "python -m pytest";
  }
  return std::nullopt;
}

// At most one block is user-wide, the one from the configuration folder, and it is then the first.
struct InstructionBlock {
  std::string text;
  bool user_wide = false;
};

}  // namespace

// Returns the hooks that were set before, so a caller can put them back.
SessionContextHooks set_session_context_hooks(SessionContextHooks hooks) {
  std::lock_guard lock(g_cache_lock);
  std::swap(g_hooks, hooks);
  return hooks;
}

namespace testing {
bool wait_session_context_workers(std::chrono::milliseconds limit) { return g_workers.wait_idle(limit); }
}  // namespace testing

// Returns true only if this call started a worker. Marking the entry as refreshing under the lock
// is what keeps two callers from starting two workers for one folder.
bool spawn_session_context_worker(const fs::path& folder) {
  std::function<void(std::function<void()>)> start;
  std::function<void(const fs::path&)> neighbours;
  std::chrono::milliseconds git_limit = platform::kFactChildLimit;
  {
    std::lock_guard lock(g_cache_lock);
    const auto now = hook_now();
    auto it = g_cache.find(folder);
    if (it != g_cache.end()) {
      if (it->second.refreshing || now - it->second.updated < kSessionContextRefresh) return false;
      it->second.refreshing = true;
    } else {
      // Entered with empty texts and already marked, so readers find an entry while the first
      // gathering still runs.
      g_cache.emplace(folder, SessionContextEntry{{}, {}, {}, now, true});
    }
    // Copied here and called after the lock is released: a start hook may run the body at once,
    // and the body takes the same non-recursive mutex.
    start = g_hooks.start ? g_hooks.start : default_start;
    neighbours = g_hooks.neighbours;
    git_limit = g_hooks.git_limit;
  }
  // The neighbours' caches have rules of their own; asked only when this one is due, so an
  // idle frame builds no folder text.
  if (neighbours) {
    neighbours(folder);
  } else {
    refresh_library_cache_async(folder);
    app::spawn_env_probe_worker(folder.string());
  }
  start([folder, git_limit] { session_context_worker(folder, git_limit); });
  return true;
}

void session_context_worker(const fs::path& folder, std::chrono::milliseconds git_limit) {
  // Declared before `finish`, whose destructor refers to both; locals are destroyed in reverse
  // order, so they are still alive then.
  SessionContextEntry fresh;
  bool gathered = false;
  // Whatever happens below, the folder must not stay marked as refreshing for good; a
  // gathering that failed keeps the texts the cache had.
  struct Finish {
    const fs::path& folder;
    SessionContextEntry& fresh;
    const bool& gathered;
    ~Finish() {
      std::lock_guard lock(g_cache_lock);
      // Creates the entry again if the cache was cleared while the worker ran.
      auto& entry = g_cache[folder];
      if (gathered) entry = std::move(fresh);
      // The refresh interval counts from the end of a gathering, successful or not, so slow git
      // commands do not run back to back.
      entry.updated = hook_now();
      entry.refreshing = false;
    }
  } finish{folder, fresh, gathered};
  try {
    // Asked once and shared by the instruction files and the check command, which both use it as
    // the top of their climb.
    const auto toplevel = folder_git_toplevel(folder, git_limit);
    fresh.git = git_context_text(folder, git_limit);
    fresh.instructions = instruction_files_text(folder, toplevel, settings::config_dir());
    fresh.check = detect_check_command(folder, toplevel);
    gathered = true;
  } catch (...) {
    // Refreshed again 5 s from now.
  }
}

// Answers with the texts of the last finished gathering, which may be stale, or empty the first
// time; a refresh started here normally shows in a later call.
SessionContextTexts cached_session_context(const fs::path& folder) {
  spawn_session_context_worker(folder);
  std::lock_guard lock(g_cache_lock);
  auto it = g_cache.find(folder);
  if (it == g_cache.end()) return {};
  return {it->second.git, it->second.instructions, it->second.check};
}

// A copy of the whole entry, without starting a refresh.
std::optional<SessionContextEntry> session_context_entry(const fs::path& folder) {
  std::lock_guard lock(g_cache_lock);
  auto it = g_cache.find(folder);
  if (it == g_cache.end()) return std::nullopt;
  return it->second;
}

void clear_session_context_cache() {
  std::lock_guard lock(g_cache_lock);
  g_cache.clear();
}

std::optional<std::string> git_output(const fs::path& folder, const std::vector<std::string>& args,
                                      std::chrono::milliseconds limit) {
  return git_run(folder, args, true, limit);
}

std::optional<fs::path> folder_git_toplevel(const fs::path& folder, std::chrono::milliseconds limit) {
  auto out = git_output(folder, {"rev-parse", "--show-toplevel"}, limit);
  if (!out) return std::nullopt;
  return fs::path(*out);
}

// Empty when HEAD cannot be resolved, as outside a repository. repo_facts_from_git_text reads this
// text back, so the "Current branch: " and "Status (" beginnings must change in both places.
std::string git_context_text(const fs::path& folder, std::chrono::milliseconds limit) {
  auto branch = git_output(folder, {"rev-parse", "--abbrev-ref", "HEAD"}, limit);
  if (!branch) return {};
  std::string text = "Current branch: " + *branch + "\n";
  std::optional<std::string> main;
  // The remote's own default is asked first: "refs/remotes/origin/main" gives "main". Without it
  // the first of three usual names that exists as a local branch is taken, and if none does the
  // line is left out.
  if (auto head = git_output(folder, {"symbolic-ref", "--quiet", "refs/remotes/origin/HEAD"}, limit)) {
    auto slash = head->rfind('/');
    main = slash == std::string::npos ? *head : head->substr(slash + 1);
  } else {
    for (const char* candidate : {"main", "master", "develop"}) {
      if (git_output(folder, {"rev-parse", "--verify", std::string("refs/heads/") + candidate}, limit)) {
        main = candidate;
        break;
      }
    }
  }
  if (main) text += "Main branch (use this for PRs): " + *main + "\n";
  // Trimmed at its end only: the first line's leading blank says "not staged".
  auto status = git_run(folder, {"status", "--porcelain"}, false, limit);
  if (status && !status->empty()) {
    const auto lines = split_lines(*status);
    text += "Status (" + std::to_string(lines.size()) + " changed):\n";
    for (std::size_t i = 0; i < lines.size() && i < 12; ++i) text += "  " + std::string(lines[i]) + "\n";
    // With 15 changed files 12 are shown, followed by "…and 3 more".
    if (lines.size() >= 13) text += "  \xE2\x80\xA6" "and " + std::to_string(lines.size() - 12) + " more\n";
  } else {
    text += "Status: clean\n";
  }
  auto log = git_output(folder, {"--no-pager", "log", "-5", "--oneline"}, limit);
  if (log && !log->empty()) {
    text += "Recent commits:\n";
    for (auto line : split_lines(*log)) text += "  " + std::string(strip_cr(line)) + "\n";
  }
  return text;
}

std::string instruction_files_text(const fs::path& folder) {
  return instruction_files_text(folder, folder_git_toplevel(folder), settings::config_dir());
}

// Joins the instruction files in the order outermost to nearest, with the user-wide one in front.
// If they do not fit the budget, space is given out by importance but the reading order stays.
std::string instruction_files_text(const fs::path& folder, const std::optional<fs::path>& toplevel,
                                   const std::optional<fs::path>& config_folder) {
  std::vector<std::pair<fs::path, bool>> candidates;
  if (config_folder && !config_folder->empty() && is_file_at(*config_folder / "DRAV.md"))
    candidates.emplace_back(*config_folder / "DRAV.md", true);
  std::vector<fs::path> project;
  // A reviewed pull request's own instruction files must not steer its review.
  for (fs::path dir = folder; !app::is_review_root(folder); dir = dir.parent_path()) {
    for (const char* name : {"DRAV.md", "CLAUDE.md", "AGENTS.md"})
      if (is_file_at(dir / name)) project.push_back(dir / name);
    if (toplevel && dir == *toplevel) break;
    if (dir == dir.parent_path() || dir.empty()) break;
  }
  // The climb found the nearest folder first. Reversed, the outermost comes first, and the nearest
  // folder's DRAV.md ends up last of all.
  std::reverse(project.begin(), project.end());
  for (auto& p : project) candidates.emplace_back(std::move(p), false);

  std::vector<InstructionBlock> blocks;
  for (const auto& [path, user_wide] : candidates) {
    if (!is_trusted_candidate(path)) continue;
    auto text = core::read_whole_file(path);
    if (!text || !core::is_valid_utf8(*text)) continue;
    const auto trimmed = core::trim(*text);
    if (trimmed.empty()) continue;
    blocks.push_back({"## " + path.string() + "\n" + std::string(trimmed), user_wide});
  }
  std::string joined;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (i) joined += "\n\n";
    joined += blocks[i].text;
  }
  if (joined.size() < kInstructionBudget) return joined;

  // The order in which blocks claim the budget: user-wide first, then from the nearest folder
  // outward. With a user-wide block 0 and project blocks 1 and 2 it is 0, 2, 1.
  std::vector<std::size_t> order;
  std::size_t first_project = 0;
  if (!blocks.empty() && blocks[0].user_wide) {
    order.push_back(0);
    first_project = 1;
  }
  for (std::size_t i = blocks.size(); i > first_project; --i) order.push_back(i - 1);
  // Indexed like `blocks`, so the pieces come out in reading order although they were chosen in
  // another.
  std::vector<std::optional<std::string>> kept(blocks.size());
  std::size_t budget = kInstructionBudget;
  bool any = false;
  for (auto i : order) {
    if (budget == 0) break;
    // Two bytes are set aside for the blank line that will separate this piece from another.
    if (any) budget = budget >= 2 ? budget - 2 : 0;
    const auto& text = blocks[i].text;
    std::string piece;
    if (text.size() <= budget) {
      piece = text;
    } else {
      piece = text.substr(0, core::floor_char_boundary(text, budget)) + "\n\xE2\x80\xA6[truncated]";
    }
    // A cut piece plus its marker is never smaller than the budget that was left, so cutting one
    // block ends the loop and the blocks after it are dropped.
    budget = piece.size() >= budget ? 0 : budget - piece.size();
    kept[i] = std::move(piece);
    any = true;
  }
  std::string out;
  bool first = true;
  for (auto& k : kept) {
    if (!k) continue;
    if (!first) out += "\n\n";
    out += *k;
    first = false;
  }
  return out;
}

// Covers the folder and everything below it, for the rest of the process; nothing takes an entry
// out again.
void exclude_from_check_detection(const fs::path& folder) {
  std::lock_guard lock(g_exclusions_lock);
  g_exclusions.push_back(folder);
}

// Also asked by library_config_files, so an exclusion hides a project's own mcp.json from that
// list too.
bool is_excluded_from_check_detection(const fs::path& folder) {
  if (app::is_review_root(folder)) return true;
  std::lock_guard lock(g_exclusions_lock);
  for (const auto& root : g_exclusions)
    if (path_inside(folder, root)) return true;
  return false;
}

// Tries the folder, then its parents up to the repository's top, so a package's own command goes
// before the repository's. An empty text means none was found.
std::string detect_check_command(const fs::path& folder, const std::optional<fs::path>& toplevel) {
  if (is_excluded_from_check_detection(folder)) return {};
  for (fs::path dir = folder;; dir = dir.parent_path()) {
    if (auto c = check_in_folder(dir)) return *c;
    // Without a known top only the folder itself is looked at; climbing further could pick up an
    // unrelated project's command.
    if (!toplevel || dir == *toplevel || dir == dir.parent_path() || dir.empty()) break;
  }
  return {};
}

// Reads branch and change count back from git_context_text's output, which saves running git
// again. None without a branch line; a "Status: clean" line leaves the count at 0.
std::optional<app::RepoSummary> repo_facts_from_git_text(std::string_view git) {
  const auto lines = split_lines(git);
  std::optional<app::RepoSummary> repo;
  for (auto line : lines) {
    if (line.starts_with("Current branch: ")) {
      repo = app::RepoSummary{std::string(core::trim(line.substr(16))), 0};
      break;
    }
  }
  if (!repo) return std::nullopt;
  for (auto line : lines) {
    if (!line.starts_with("Status (")) continue;
    auto rest = line.substr(8);
    auto end = rest.find(' ');
    auto number = rest.substr(0, end);
    std::uint64_t n = 0;
    // Ten digits hold every 32-bit number and cannot overflow the 64-bit sum, so the range can be
    // tested after the loop. "Status (15 changed):" gives 15.
    bool ok = !number.empty() && number.size() <= 10;
    for (char c : number) {
      if (c < '0' || c > '9') {
        ok = false;
        break;
      }
      n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (ok && n <= UINT32_MAX) repo->changed = static_cast<std::uint32_t>(n);
    break;
  }
  return repo;
}

// With `skip` set nothing is started or read. Otherwise this returns without waiting for the
// folder's git commands, and the texts may still be empty.
std::optional<relay::SessionContext> build_session_context(const fs::path& folder, bool skip) {
  if (skip) return std::nullopt;
  auto texts = cached_session_context(folder);
  relay::SessionContext c;
  c.env = app::cached_env_facts(folder.string());
  // Must come before the git text is moved out on the next line.
  if (c.env) c.env->repo = repo_facts_from_git_text(texts.git);
  c.git = std::move(texts.git);
  c.instructions = std::move(texts.instructions);
  c.check = std::move(texts.check);
  c.date = local_date_string();
  c.shell = shell_from_env();
  return c;
}

std::optional<std::string> shell_from_env() {
  const char* v = std::getenv("SHELL");
  if (!v || !core::is_valid_utf8(v)) return std::nullopt;
  return std::string(v);
}

// Seconds east of UTC from the form `date +%z` prints: "+0530" gives 5 × 3600 + 30 × 60 = 19800,
// and "-0330" gives -12600. Anything after the fifth character is ignored.
std::optional<std::int64_t> parse_utc_offset(std::string_view text) {
  if (text.size() < 5 || (text[0] != '+' && text[0] != '-')) return std::nullopt;
  auto piece = [](std::string_view p) -> std::optional<std::int64_t> {
    std::int64_t sign = 1;
    if (p[0] == '+' || p[0] == '-') {
      sign = p[0] == '-' ? -1 : 1;
      p.remove_prefix(1);
    }
    std::int64_t n = 0;
    for (char c : p) {
      if (c < '0' || c > '9') return std::nullopt;
      n = n * 10 + (c - '0');
    }
    return sign * n;
  };
  auto hours = piece(text.substr(1, 2));
  auto minutes = piece(text.substr(3, 2));
  if (!hours || !minutes) return std::nullopt;
  const std::int64_t offset = *hours * 3600 + *minutes * 60;
  return text[0] == '-' ? -offset : offset;
}

// Asks the `date` program once per process and keeps the answer; the first caller waits for it. If
// it cannot be run or its output cannot be read, the offset stays 0, which is UTC.
std::int64_t local_utc_offset() {
  static std::once_flag once;
  static std::int64_t offset = 0;
  std::call_once(once, [] {
    auto cmd = platform::command_for_program("date");
    cmd.arg("+%z");
    auto out = platform::output_within(std::move(cmd));
    if (!out || !core::is_valid_utf8(out->stdout_text)) return;
    offset = parse_utc_offset(core::trim(out->stdout_text)).value_or(0);
  });
  return offset;
}

std::string civil_date_text(std::int64_t seconds) {
  // Rounds toward the earlier day, where plain division would round toward zero: -1 second belongs
  // to day -1, not to day 0.
  std::int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
  // Days to a proleptic Gregorian date (H. Hinnant's algorithm).
  days += 719468;
  // An era is 400 years, or 146097 days, after which the calendar repeats. The years here begin in
  // March, which puts the leap day at the end of a year.
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t doe = days - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t y = yoe + era * 400;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Counts months from March as 0. Day 0 of the epoch gives mp 10 and d 1, hence January 1, and
  // the year is raised from 1969 to 1970 below.
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
  if (m <= 2) ++y;
  char buf[80];
  std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lld", static_cast<long long>(y), static_cast<long long>(m),
                static_cast<long long>(d));
  return buf;
}

// The offset is added before the division into days, so the date turns at local midnight. A clock
// set before 1970 counts as 1970.
std::string local_date_string() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  std::int64_t secs = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  if (secs < 0) secs = 0;
  return civil_date_text(secs + local_utc_offset());
}

// Appends to `list` in no particular order; drive_rules_text sorts afterwards. A folder that
// cannot be opened adds nothing.
void collect_rules_files(const fs::path& folder, int depth, std::vector<fs::path>& list) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  for (const auto& entry : it) {
    std::error_code e2;
    if (entry.is_directory(e2)) {
      // Called with depth 0, this reads the folder and two levels below it. The bound also ends a
      // cycle of linked folders, since is_directory follows links.
      if (depth < 2) collect_rules_files(entry.path(), depth + 1, list);
    } else if (entry.path().filename().string().ends_with(".rules.md")) {
      list.push_back(entry.path());
    }
  }
}

}  // namespace drav::agent
