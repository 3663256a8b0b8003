/*
 * Collects facts about the machine and a project folder, such as tool versions, Docker and Git
 * state and a short listing, and caches them per folder. Readers call cached_env_facts, which
 * starts a background refresh when one is due and returns what is stored without waiting for it.
 * By default the worker runs probe_environment, which gives each version command a thread of its
 * own and gathers the answers over a channel until a shared deadline plus a grace period. Probes
 * run one at a time under one lock; another guards the cache and the replaceable clock and runner.
 */
#include "startup/env_probe.h"
#include "startup/review_roots.h"

#include <signal.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "drav/core/channel.h"
#include "drav/core/redaction.h"
#include "drav/core/thread.h"
#include "drav/core/thread_count.h"
#include "drav/core/utf8.h"
#include "drav/platform/arch.h"
#include "drav/platform/child_commands.h"
#include "drav/platform/limited_run.h"
#include "drav/platform/login_shell.h"
#include "drav/platform/path_search.h"
#include "drav/platform/process_tree.h"
#include "drav/shell/login_env.h"
#include "settings/data_dirs.h"

namespace drav::app {

namespace fs = std::filesystem;

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Guards g_withheld, which probe threads read while other threads may add to it.
std::mutex g_withheld_lock;
std::vector<fs::path> g_withheld;

// Decodes one UTF-8 sequence at s[i]; invalid bytes count as one replacement character.
std::uint32_t next_code_point(std::string_view s, std::size_t& i) {
  auto c = static_cast<unsigned char>(s[i]);
  // The high bits of the first byte give the length: 0xC3 shifted right by 5 is 6, so two bytes. A
  // stray continuation byte gives 0.
  std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
  if (len == 0 || i + len > s.size()) {
    ++i;
    return 0xFFFD;
  }
  // The mask strips the length bits: 0x1F for two bytes, 0x0F for three, 0x07 for four. For C3 A9
  // that leaves 3, and the second byte makes it (3 << 6) | 0x29 = 0xE9.
  std::uint32_t cp = len == 1 ? c : (c & (0x7F >> len));
  for (std::size_t k = 1; k < len; ++k) {
    auto d = static_cast<unsigned char>(s[i + k]);
    if ((d & 0xC0) != 0x80) {
      // Moves on by one byte and not by len, so a valid character right after a broken sequence is
      // still decoded.
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (d & 0x3F);
  }
  i += len;
  return cp;
}

// Follows links, so a linked launcher counts. A path that does not exist or cannot be examined
// gives false.
bool executable_file(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
}

bool is_secret_folder_name(std::string_view name) {
  if (name == ".ssh" || name == ".aws" || name == "vault" || name == ".gnupg") return true;
  // ".secrets" and ".team-secrets" match; "secrets" without the dot does not.
  return name.size() > 6 && name.starts_with(".") && name.ends_with("secrets");
}

}  // namespace

// Returns the first run of digits that has at least one dot: "go version go1.22.3 linux" gives
// "1.22.3". A lone number is passed over, so "tool 8 build 1.2" gives "1.2".
std::optional<std::string> extract_version(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    if (!is_digit(s[i]) || (i > 0 && is_digit(s[i - 1]))) {
      ++i;
      continue;
    }
    std::size_t j = i;
    int dots = 0;
    while (j < s.size() && is_digit(s[j])) ++j;
    while (dots < 3 && j + 1 < s.size() && s[j] == '.' && is_digit(s[j + 1])) {
      ++dots;
      ++j;
      while (j < s.size() && is_digit(s[j])) ++j;
    }
    // A run of 25 characters or more is not taken as a version, and the search goes on behind it.
    if (dots >= 1 && j - i < 25) {
      return std::string(s.substr(i, j - i));
    }
    i = j;
  }
  return std::nullopt;
}

std::string tidy_entry_name(std::string_view name) {
  std::vector<std::uint32_t> cps;
  for (std::size_t i = 0; i < name.size();) {
    auto cp = next_code_point(name, i);
    // Control characters become "?", so a newline or escape in a file name cannot break up the
    // listing.
    if (cp < 32 || (cp >= 127 && cp <= 159)) cp = '?';
    cps.push_back(cp);
  }
  // Counts code points, not bytes. A name of 64 stays whole; one of 70 keeps 63 and gains an
  // ellipsis, which makes 64 again.
  bool cut = cps.size() > 64;
  if (cut) cps.resize(63);
  std::string out;
  for (auto cp : cps) core::append_utf8(out, static_cast<char32_t>(cp));
  if (cut) out += "\u2026";
  return out;
}

// Looks for the file and does not run it: a program inside the project is reported as present,
// without a version.
bool is_project_local_tool(const fs::path& folder, std::string_view name) {
  if (name == "tsc" || name == "prettier" || name == "eslint")
    return executable_file(folder / "node_modules" / ".bin" / std::string(name));
  if (name == "ruff" || name == "mypy" || name == "pytest")
    return executable_file(folder / ".venv" / "bin" / std::string(name));
  return false;
}

FolderListing list_folder_entries(const fs::path& folder, bool folder_withheld) {
  FolderListing out;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  // A folder that cannot be opened gives an empty listing, not an error.
  if (ec) return out;
  for (const auto& entry : it) {
    std::string name = entry.path().filename().string();
    if (name == ".DS_Store" || name == "Thumbs.db" || name == ".git") continue;
    std::error_code sec;
    bool is_link = entry.is_symlink(sec);
    // Links are not followed, so a link to a folder is listed without a slash.
    bool is_dir = !is_link && entry.is_directory(sec);
    if (is_dir && is_secret_folder_name(name)) {
      // Counted but not named, so the reader learns that something was held back.
      ++out.withheld;
      continue;
    }
    std::string shown = tidy_entry_name(name);
    if (is_dir) shown += "/";
    out.entries.push_back(std::move(shown));
  }
  if (folder_withheld) {
    // A withheld folder gives a number and no names: five listed entries and one secret folder
    // make 6.
    out.withheld += static_cast<std::uint32_t>(out.entries.size());
    out.entries.clear();
    return out;
  }
  // Sorting comes before the cut, so the 30 names kept are the first in order and not whatever the
  // directory returned first. With 34 entries, more becomes 4.
  std::sort(out.entries.begin(), out.entries.end());
  if (out.entries.size() > 30) {
    out.more = static_cast<std::uint32_t>(out.entries.size() - 30);
    out.entries.resize(30);
  }
  return out;
}

void add_withheld_folder(const fs::path& folder) {
  std::lock_guard lock(g_withheld_lock);
  // Stored in normal form because is_withheld_folder compares normal forms.
  g_withheld.push_back(folder.lexically_normal());
}

// A folder is withheld when a stored one is its start, component by component: "/a/b" covers
// "/a/b" and "/a/b/c" but not "/a/bc".
bool is_withheld_folder(const fs::path& folder) {
  auto f = folder.lexically_normal();
  std::lock_guard lock(g_withheld_lock);
  for (const auto& w : g_withheld) {
    auto [wi, fi] = std::mismatch(w.begin(), w.end(), f.begin(), f.end());
    // A trailing empty component ("dir/") covers the same folder.
    if (wi == w.end() || (std::next(wi) == w.end() && wi->empty())) return true;
  }
  return false;
}


namespace {

// Bytes of output kept per command. The reader goes on reading past it and drops the rest, so a
// talkative child does not block on a full pipe.
constexpr std::size_t kKeepOutput = 4096;

// Group 0 goes to the runtimes and group 1 to the package managers; the group also prefixes the
// job's label. Programs are tried in order, and an empty one means there is no second name.
struct ToolRow {
  int group;
  std::string_view name;
  std::array<std::string_view, 2> programs;
  std::string_view arg;
};

// Java prints its version to standard error, which works here because a probe reads both outputs
// merged.
constexpr std::array<ToolRow, 15> kTools = {{
    {0, "node", {"node", ""}, "--version"},
    {0, "bun", {"bun", ""}, "--version"},
    {0, "python", {"python", "python3"}, "--version"},
    {0, "go", {"go", ""}, "version"},
    {0, "rustc", {"rustc", ""}, "--version"},
    {0, "java", {"java", ""}, "-version"},
    {0, "ruby", {"ruby", ""}, "--version"},
    {0, "php", {"php", ""}, "--version"},
    {0, "dotnet", {"dotnet", ""}, "--version"},
    {1, "npm", {"npm", ""}, "--version"},
    {1, "pnpm", {"pnpm", ""}, "--version"},
    {1, "yarn", {"yarn", ""}, "--version"},
    {1, "pip", {"pip", "pip3"}, "--version"},
    {1, "uv", {"uv", ""}, "--version"},
    {1, "cargo", {"cargo", ""}, "--version"},
}};

// These are looked up but not run, so they carry no version.
constexpr std::array<std::string_view, 11> kCheckers = {"shellcheck", "actionlint", "hadolint", "yamllint",
                                                        "eslint",     "prettier",   "tsc",      "ruff",
                                                        "mypy",       "pytest",     "golangci-lint"};

// Only absolute entries: a relative one would run programs out of the working folder.
std::string absolute_entries(std::string_view path) {
  std::string out;
  for (const auto& e : platform::split_search_path(path)) {
    // An empty entry also means the working folder, so it goes too: "/usr/bin::bin:/opt" becomes
    // "/usr/bin:/opt".
    if (e.empty() || e.front() != '/') continue;
    if (!out.empty()) out += ':';
    out += e;
  }
  return out;
}

std::string os_release_text() {
  std::ifstream in("/etc/os-release");
  std::string line, name, version;
  auto unquote = [](std::string v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
      v = v.substr(1, v.size() - 2);
    return v;
  };
  while (std::getline(in, line)) {
    // The match is at the start of the line, so PRETTY_NAME= is not mistaken for it. NAME="Ubuntu"
    // with VERSION_ID="24.04" gives "Ubuntu 24.04".
    if (line.starts_with("NAME=")) name = unquote(line.substr(5));
    if (line.starts_with("VERSION_ID=")) version = unquote(line.substr(11));
  }
  if (name.empty()) name = "Linux";
  return version.empty() ? name : name + " " + version;
}

std::string kernel_release() {
  struct utsname u {};
  // On failure the text is empty, and the JSON form then leaves the field out.
  if (::uname(&u) != 0) return {};
  return u.release;
}

std::string arch_text() {
  static const std::string text = [] {
    std::string a(platform::build_arch());
    if (auto native = platform::native_arch()) a += " (emulated on " + *native + ")";
    return a;
  }();
  return text;
}

// The probe's children run in a folder of their own, so none of them reads the project. It is
// one folder of the user's data, kept for every probe: a fresh folder per probe was left behind
// whenever the program ended before its probe did. Only where that folder cannot be made is a
// fresh one taken, and that one goes when the probe ends.
struct JobFolder {
  fs::path path;
  // True makes probe_environment delete the folder at its end, so it must be set only for a folder
  // created for this one probe.
  bool fresh = false;
};

JobFolder job_folder() {
  std::error_code ec;
  fs::path kept = settings::user_data_root() / "probe";
  fs::create_directories(kept, ec);  // fails where a file stands in its place
  if (!ec) {
    fs::permissions(kept, fs::perms::owner_all, ec);
    return {kept, false};
  }
  std::string tmpl = (fs::temp_directory_path(ec) / "drav-probe-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so tmpl then holds the path that was made.
  if (::mkdtemp(tmpl.data()) != nullptr) return {tmpl, true};
  // The last resort must not be marked fresh, or the clean-up would try to delete the whole file
  // system.
  return {"/", false};
}

ToolInfo scrubbed(ToolInfo t) {
  t.name = core::redact_secrets(t.name, false).text;
  t.version = core::redact_secrets(t.version, false).text;
  return t;
}

std::string scrub(const std::string& s) { return core::redact_secrets(s, false).text; }

}  // namespace

// The folder goes unused here: children run elsewhere, and it only decides the listing.
ProbeContext make_probe_context(const fs::path&) {
  ProbeContext ctx;
  // The PATH captured from the login shell wins over this process's own. If neither exists,
  // ctx.path stays unset and the tool searches find nothing.
  std::optional<std::string> path = shell::captured_path_var();
  if (!path) {
    if (const char* p = std::getenv("PATH")) path = std::string(p);
  }
  if (path) ctx.path = absolute_entries(*path);
  ctx.command = [](const fs::path& program, const std::vector<std::string>& args) {
    platform::Command cmd = platform::scrubbed_command(program.string());
    cmd.args(args).own_process_group().scrub_secrets();
    // Asked again for each command, so a PATH captured after this context was made still reaches
    // the children.
    if (auto p = shell::captured_path_var()) cmd.env("PATH", absolute_entries(*p));
    return cmd;
  };
  return ctx;
}

namespace {

// The probe threads still running, counted so a test can wait for them before it changes the
// environment they start their commands with. Never destroyed: probes may outlive main.
core::ThreadCount& probe_threads() {
  static auto& p = *new core::ThreadCount;
  return p;
}

}  // namespace

namespace testing {
bool wait_env_probes(std::chrono::milliseconds limit) { return probe_threads().wait_idle(limit); }
}  // namespace testing

// Ends in one of three ways: a default outcome when the child or its reader could not start,
// Finished with the exit status, or TimedOut after killing the child's process tree.
ProbeOutcome run_probe_command(platform::Command cmd, std::chrono::steady_clock::time_point deadline) {
  // This thread waits for the child to its end, so the child may die with it: a probe whose
  // program was killed outright leaves no version check behind.
  cmd.set_stdin(platform::Stdio::null()).parent_death_signal(SIGKILL);
  // What the version check starts (a wrapper's own children) is left to the owner's watch.
  platform::mark_owned(cmd);
  auto started = platform::spawn_merged_output(std::move(cmd));
  if (!started) return {};
  auto [child, pipe] = std::move(*started);
  const platform::FactChildMark mark(child);

  // Shared ownership, because the reader thread may outlive this call while a grandchild holds the
  // pipe open.
  struct Shared {
    std::mutex lock;
    std::condition_variable done_cv;
    std::string buffer;
    bool done = false;
  };
  auto shared = std::make_shared<Shared>();
  auto reader = core::spawn_named("probe-reader", [shared, owned = std::move(pipe)] {
    std::array<char, 1024> chunk{};
    while (true) {
      ssize_t n = ::read(owned.get(), chunk.data(), chunk.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      std::lock_guard g(shared->lock);
      // With 4000 bytes stored and 1024 read, room is 96, so 96 are kept. Once the buffer is full,
      // room is 0 and reads merely drain the pipe.
      auto room = kKeepOutput - std::min(kKeepOutput, shared->buffer.size());
      shared->buffer.append(chunk.data(), std::min<std::size_t>(room, static_cast<std::size_t>(n)));
    }
    std::lock_guard g(shared->lock);
    shared->done = true;
    shared->done_cv.notify_all();
  });
  if (!reader) {
    // With nobody reading, the child could block on a full pipe, so it is ended at once.
    platform::kill_child_tree(child);
    return {};
  }

  // The output's end comes with the child's exit, so the wait wakes on it rather than on a
  // coarse poll; the short poll covers a child that exits while a grandchild keeps the pipe.
  while (true) {
    // The exit is checked before the deadline, so a child found finished counts as finished even
    // when time has just run out.
    if (auto status = child.try_wait()) {
      std::unique_lock g(shared->lock);
      // The last output may still be in the pipe after the exit. The wait is bounded because a
      // grandchild can hold the pipe open; what has arrived by then is used.
      shared->done_cv.wait_for(g, std::chrono::milliseconds(100), [&] { return shared->done; });
      // The lossy conversion also covers a character split where the kept output was cut off.
      return {ProbeOutcome::Kind::Finished, core::from_utf8_lossy(shared->buffer), status->success()};
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      platform::kill_child_tree(child);
      return {ProbeOutcome::Kind::TimedOut, {}, false};
    }
    std::unique_lock g(shared->lock);
    // With done already set, the wait below would return at once and the loop would spin, hence
    // the short sleep. The lock is released first.
    if (shared->done) {
      g.unlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));  // closed its output: exiting
    } else {
      shared->done_cv.wait_until(g, std::min(deadline, now + std::chrono::milliseconds(5)), [&] { return shared->done; });
    }
  }
}

EnvFacts probe_environment(const fs::path& folder, const ProbeContext& ctx) {
  // One deadline serves all commands. They run side by side, so the probe takes about as long as
  // its slowest command, not the sum.
  auto deadline = std::chrono::steady_clock::now() + ctx.time_limit;
  EnvFacts facts;
  facts.os = os_release_text();
  facts.kernel = kernel_release();
  facts.arch = arch_text();
  std::string shell = platform::login_shell_program();
  // The agent's commands run in the helper shell, whatever the pane runs.
  facts.command_shell = platform::kHelperShell;

  const std::string path = ctx.path.value_or("");
  auto find = [&](std::string_view name) { return platform::find_on_path(name, path); };

  struct Job {
    std::string label;
    platform::Command cmd;
  };
  std::vector<Job> jobs;
  const JobFolder job_dir = job_folder();
  auto add_job = [&](std::string label, const fs::path& program, std::vector<std::string> args) {
    auto cmd = ctx.command(program, args);
    cmd.current_dir(job_dir.path);
    jobs.push_back({std::move(label), std::move(cmd)});
  };

  if (shell.starts_with("/")) add_job("shell", shell, {"--version"});
  // Runs parallel to kTools: entry i tells whether a program was found for row i, and the results
  // are read back by that index.
  std::vector<bool> tool_found;
  for (const auto& t : kTools) {
    std::optional<fs::path> hit;
    for (auto p : t.programs)
      if (!p.empty() && !hit) hit = find(p);
    tool_found.push_back(hit.has_value());
    // The label, such as "1:npm", is the key under which the answer is found again, and its "1:"
    // prefix decides which jobs start first.
    if (hit) add_job(std::to_string(t.group) + ":" + std::string(t.name), *hit, {std::string(t.arg)});
  }
  auto docker = find("docker");
  // Asks for the server's version, which fails when the daemon does not answer; that separates an
  // installed Docker from a running one.
  if (docker) add_job("docker", *docker, {"version", "--format", "{{.Server.Version}}"});
  auto git = find("git");
  if (git) add_job("git", *git, {"--version"});
  for (auto name : kCheckers) {
    ToolInfo info{std::string(name), {}, false, false};
    if (!find(name)) {
      // The project's own copy is considered only when PATH has none, and not for a review root.
      bool local = !is_review_root(folder) && is_project_local_tool(folder, name);
      info.missing = !local;
      info.project = local;
    }
    facts.checkers.push_back(std::move(info));
  }
  auto clippy = find("cargo-clippy");
  auto cargo = find("cargo");
  // Clippy is a cargo subcommand, so both programs must be found and cargo is the one that runs.
  if (clippy && cargo) add_job("clippy", *cargo, {"clippy", "--version"});

  auto listing = list_folder_entries(folder, is_withheld_folder(folder) || is_review_root(folder));
  facts.entries = std::move(listing.entries);
  facts.entries_more = listing.more;
  facts.entries_withheld = listing.withheld;

  auto [tx, rx] = core::make_channel<std::pair<std::string, ProbeOutcome>>(std::nullopt);
  std::size_t expected = jobs.size();
  // The package managers' version commands start a whole interpreter and take longest: they
  // start first, so the probe ends soon after the slowest.
  std::stable_partition(jobs.begin(), jobs.end(), [](const Job& j) { return j.label.starts_with("1:"); });
  for (auto& job : jobs) {
    // A probe that cannot start answers nothing, as one past the deadline does.
    core::spawn_named_or_log("env-probe", [tx = tx, label = std::move(job.label), cmd = std::move(job.cmd),
                                           deadline, mark = probe_threads().mark()]() mutable {
      auto outcome = run_probe_command(std::move(cmd), deadline);
      // Past the grace period the collector has gone; a late answer is dropped.
      (void)tx.try_send(std::make_pair(std::move(label), std::move(outcome)));
    });
  }
  { auto drop = std::move(tx); }
  std::map<std::string, ProbeOutcome> got;
  // The grace period lets a probe that hits the deadline kill its child and still deliver its
  // answer.
  auto collect_until = deadline + ctx.grace;
  while (got.size() < expected) {
    auto now = std::chrono::steady_clock::now();
    if (now >= collect_until) break;
    auto msg = rx.recv_timeout(collect_until - now);
    if (!msg) break;
    got.insert(std::move(*msg));
  }
  auto outcome_of = [&](const std::string& label) -> ProbeOutcome {
    auto it = got.find(label);
    // A missing answer reads as a timeout. That holds for labels that had no job as well, so
    // callers check first that the program was found.
    if (it == got.end()) return {ProbeOutcome::Kind::TimedOut, {}, false};
    return it->second;
  };
  auto ok = [](const ProbeOutcome& o) { return o.kind == ProbeOutcome::Kind::Finished && o.success; };
  auto timed_out = [](const ProbeOutcome& o) { return o.kind == ProbeOutcome::Kind::TimedOut; };

  if (shell.starts_with("/")) {
    auto o = outcome_of("shell");
    if (ok(o)) facts.shell_version = extract_version(o.output).value_or("");
  }
  for (std::size_t i = 0; i < kTools.size(); ++i) {
    const auto& t = kTools[i];
    ToolInfo info{std::string(t.name), {}, false, false};
    if (!tool_found[i]) {
      info.missing = true;
    } else {
      auto o = outcome_of(std::to_string(t.group) + ":" + std::string(t.name));
      // Three cases: success gives a version, a timeout leaves the tool present without one, and a
      // failed command marks it missing.
      if (ok(o)) info.version = extract_version(o.output).value_or("");
      else if (!timed_out(o)) info.missing = true;
    }
    (t.group == 0 ? facts.runtimes : facts.package_managers).push_back(std::move(info));
  }
  if (docker) {
    auto o = outcome_of("docker");
    if (ok(o)) {
      facts.docker = DockerState::running;
      facts.docker_version = extract_version(o.output).value_or("");
    } else {
      // A timeout lands here too: a daemon that does not answer in time is reported as not
      // running.
      facts.docker = DockerState::not_running;
    }
  }
  if (git) {
    auto o = outcome_of("git");
    // When the command fails, git stays unset; after a timeout it is present with an empty
    // version.
    if (ok(o) || timed_out(o)) facts.git = ToolInfo{"git", ok(o) ? extract_version(o.output).value_or("") : "", false, false};
  }
  {
    ToolInfo info{"cargo clippy", {}, false, false};
    auto o = outcome_of("clippy");
    // Both programs are tested before the outcome is trusted: with no clippy job, outcome_of
    // reports a timeout, which alone would pass for an installed tool.
    if (clippy && cargo && (ok(o) || timed_out(o))) info.version = ok(o) ? extract_version(o.output).value_or("") : "";
    else info.missing = true;
    facts.checkers.push_back(std::move(info));
  }
  if (job_dir.fresh) {
    std::error_code ec;
    fs::remove_all(job_dir.path, ec);
  }

  // Done last, when every field is filled, so the text gathered above passes through redaction
  // before it is cached or returned.
  facts.os = scrub(facts.os);
  facts.kernel = scrub(facts.kernel);
  facts.arch = scrub(facts.arch);
  facts.shell_version = scrub(facts.shell_version);
  facts.command_shell = scrub(facts.command_shell);
  facts.docker_version = scrub(facts.docker_version);
  for (auto* list : {&facts.runtimes, &facts.package_managers, &facts.checkers})
    for (auto& t : *list) t = scrubbed(std::move(t));
  if (facts.git) facts.git = scrubbed(std::move(*facts.git));
  for (auto& e : facts.entries) e = scrub(e);
  return facts;
}

namespace {

// facts is empty until the first probe ends. During a refresh the old facts stay in place and are
// still handed out, while refreshing keeps a second worker from starting.
struct CacheEntry {
  std::optional<EnvFacts> facts;
  std::chrono::steady_clock::time_point stored;
  bool refreshing = false;
};

// Guards the cache map, the clock and the runner.
std::mutex& cache_lock() {
  static std::mutex m;
  return m;
}
// Never destroyed: a probe still running when the process exits stores its result here.
std::unordered_map<std::string, CacheEntry>& cache() {
  static auto& c = *new std::unordered_map<std::string, CacheEntry>;
  return c;
}
// Held for a whole probe, so folders are probed one after another. The worker drops it before
// taking cache_lock, so readers are not held up by a running probe.
std::mutex& probe_lock() {
  static std::mutex m;
  return m;
}

EnvProbeClock& probe_clock() {
  static EnvProbeClock c;
  return c;
}
// Call with cache_lock held. A replacement clock must not call back into this cache, as the lock
// is not recursive.
std::chrono::steady_clock::time_point probe_now() {
  const EnvProbeClock& c = probe_clock();
  return c ? c() : std::chrono::steady_clock::now();
}
EnvProbeRunner& probe_runner() {
  static auto& r = *new EnvProbeRunner;
  return r;
}

// Folders compare as paths: "a//b" and "a/./b" are "a/b".
std::string cache_key(const std::string& folder) { return fs::path(folder).lexically_normal().string(); }

}  // namespace

void set_env_probe_clock(EnvProbeClock clock) {
  std::lock_guard g(cache_lock());
  probe_clock() = std::move(clock);
}

void set_env_probe_runner(EnvProbeRunner runner) {
  std::lock_guard g(cache_lock());
  probe_runner() = std::move(runner);
}

void spawn_env_probe_worker(const std::string& folder) {
  const std::string key = cache_key(folder);
  EnvProbeRunner runner;
  {
    std::lock_guard g(cache_lock());
    auto now = probe_now();
    auto it = cache().find(key);
    if (it != cache().end()) {
      // Facts count as fresh for 600 seconds: at 599 nothing starts, at 600 a refresh does.
      if (it->second.refreshing || now - it->second.stored < std::chrono::seconds(600)) return;
      it->second.refreshing = true;
    } else {
      // The entry is marked before the thread exists, so a second caller for the same folder finds
      // it and returns.
      cache().emplace(key, CacheEntry{std::nullopt, now, true});
    }
    // Copied under the lock, so a runner set later affects later probes and not this one.
    runner = probe_runner();
  }
  auto started = core::spawn_named("drav-env-probe", [folder, key, runner, mark = probe_threads().mark()] {
    EnvFacts facts;
    {
      std::lock_guard g(probe_lock());
      facts = runner ? runner(folder) : probe_environment(folder, make_probe_context(folder));
    }
    std::lock_guard g(cache_lock());
    // Replacing the entry stores the facts, restarts their age and clears refreshing in one step
    // under the lock.
    cache()[key] = CacheEntry{std::move(facts), probe_now(), false};
  });
  if (!started) {
    // Never leave the entry marked as refreshing when no worker runs.
    std::lock_guard g(cache_lock());
    if (auto it = cache().find(key); it != cache().end()) it->second.refreshing = false;
  }
}

// The first call for a folder normally returns nothing, and a later one finds the facts. Facts
// past their age are still returned while the refresh runs.
std::optional<EnvFacts> cached_env_facts(const std::string& folder) {
  // Must come before the lock below, since it takes the same lock itself.
  spawn_env_probe_worker(folder);
  std::lock_guard g(cache_lock());
  auto it = cache().find(cache_key(folder));
  if (it == cache().end()) return std::nullopt;
  return it->second.facts;
}

const json::TypeDesc& json_desc(json::Tag<ToolInfo>) {
  // An empty version and false flags are left out of the JSON; "defaulted" lets a record without
  // them be read back.
  static const json::TypeDesc d = json::record<ToolInfo>("ToolInfo")
                                      .field<&ToolInfo::name>("name")
                                      .field<&ToolInfo::version>("version", json::defaulted, json::skip_if_empty)
                                      .field<&ToolInfo::missing>("missing", json::defaulted, json::skip_if_false)
                                      .field<&ToolInfo::project>("project", json::defaulted, json::skip_if_false)
                                      .done();
  return d;
}

const json::TypeDesc& json_desc(json::Tag<DockerState>) {
  static const json::TypeDesc d = json::words<DockerState>("DockerState", {"absent", "not_running", "running"});
  return d;
}

const json::TypeDesc& json_desc(json::Tag<RepoSummary>) {
  static const json::TypeDesc d = json::record<RepoSummary>("RepoSummary")
                                      .field<&RepoSummary::branch>("branch")
                                      .field<&RepoSummary::changed>("changed")
                                      .done();
  return d;
}

const json::TypeDesc& json_desc(json::Tag<EnvFacts>) {
  using F = EnvFacts;
  // Fields that are empty or unset are mostly left out, so the text stays short. probe_environment
  // does not fill repo; it appears only when a caller sets it.
  static const json::TypeDesc d =
      json::record<F>("EnvFacts")
          .field<&F::os>("os")
          .field<&F::kernel>("kernel", json::defaulted, json::skip_if_empty)
          .field<&F::arch>("arch", json::defaulted, json::skip_if_empty)
          .field<&F::shell_version>("shell_version", json::defaulted, json::skip_if_empty)
          .field<&F::command_shell>("command_shell", json::defaulted, json::skip_if_empty)
          .field<&F::runtimes>("runtimes", json::defaulted, json::skip_if_empty)
          .field<&F::package_managers>("package_managers", json::defaulted, json::skip_if_empty)
          .field<&F::docker>("docker")
          .field<&F::docker_version>("docker_version", json::defaulted, json::skip_if_empty)
          .field<&F::checkers>("checkers", json::defaulted, json::skip_if_empty)
          .field<&F::git>("git", json::skip_if_none)
          .field<&F::repo>("repo", json::skip_if_none)
          .field<&F::entries>("entries", json::defaulted, json::skip_if_empty)
          .field<&F::entries_more>("entries_more", json::defaulted, json::skip_if_default)
          .field<&F::entries_withheld>("entries_withheld", json::defaulted, json::skip_if_default)
          .done();
  return d;
}

}  // namespace drav::app
