/*
 * Answers one probe request on the calling thread: it climbs from the folder to the nearest one
 * holding a project marker, asks the matching tools for their versions through short child
 * processes, reads the git branch, and sends a single result down the reply channel. Two helpers
 * run the children and turn a failed or late run into no value, which lets the probes fall back or
 * leave a part out. Nothing is kept between calls, so a caller that wants to save work hands the
 * earlier result back in the request.
 */
#include "agent/context/toolchain_probe.h"

#include <algorithm>
#include <cstdlib>

#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "drav/platform/child_commands.h"
#include "drav/platform/limited_run.h"

namespace drav::agent {
namespace fs = std::filesystem;

namespace {

// Looks at the entry itself without following links, so a dangling symlink counts as present. The
// error code keeps an unreadable path from throwing.
bool path_exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

struct Kinds {
  bool node = false, python = false, rust = false, go = false;
  bool any() const { return node || python || rust || go; }
};

// The nearest folder with a marker decides alone; markers further up are not merged in. With
// go.mod in /a/b and package.json in /a, a probe of /a/b reports only go.
Kinds project_kinds(const fs::path& folder) {
  for (fs::path dir = folder;; dir = dir.parent_path()) {
    Kinds k;
    k.node = path_exists(dir / "package.json");
    for (const char* m : {"pyproject.toml", "requirements.txt", "setup.py", ".python-version", "Pipfile"})
      k.python = k.python || path_exists(dir / m);
    k.rust = path_exists(dir / "Cargo.toml");
    k.go = path_exists(dir / "go.mod");
    if (k.any()) return k;
    // Tested after the markers, so the top folder is examined too. A root is its own parent, and a
    // relative path shrinks to an empty one; either ends the climb.
    if (dir == dir.parent_path() || dir.empty()) return {};
  }
}

fs::path home_folder() {
  for (const char* var : {"HOME", "USERPROFILE"})
    if (const char* v = std::getenv(var)) return v;
  return {};
}

// A folder that cannot be opened gives an empty list. Directory order is unspecified, so both
// callers sort the result.
std::vector<std::string> entry_names(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return names;
  for (const auto& e : it) names.push_back(core::from_utf8_lossy(e.path().filename().native()));
  return names;
}

// The pieces are views into the text, which must outlive them.
std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && core::is_white_space(static_cast<unsigned char>(text[i]))) ++i;
    std::size_t j = i;
    while (j < text.size() && !core::is_white_space(static_cast<unsigned char>(text[j]))) ++j;
    if (j > i) out.push_back(text.substr(i, j - i));
    i = j;
  }
  return out;
}

// The prefix must not be empty: every text starts with an empty one, so the loop would not end.
std::string strip_prefix_repeated(std::string_view text, std::string_view prefix) {
  while (text.starts_with(prefix)) text.remove_prefix(prefix.size());
  return std::string(text);
}

// The pane's chosen version wins, then the node on PATH, then the newest nvm install; without any
// of them there is no node part.
std::optional<NodeInfo> probe_node(const std::optional<std::string>& chosen, std::chrono::milliseconds limit) {
  NodeInfo info;
  info.installed = entry_names(home_folder() / ".nvm" / "versions" / "node");
  // Compares numbers rather than text, so v20.1.0 comes before v9.9.0.
  std::stable_sort(info.installed.begin(), info.installed.end(),
                   [](const std::string& a, const std::string& b) { return version_sort_key(a) > version_sort_key(b); });
  if (chosen) info.version = *chosen;
  else if (auto v = run_probe_command("node", "--version", limit)) info.version = *v;
  else if (!info.installed.empty()) info.version = info.installed.front();
  else return std::nullopt;
  // Makes sure the version in use is listed even when nvm did not install it.
  if (std::find(info.installed.begin(), info.installed.end(), info.version) == info.installed.end())
    info.installed.insert(info.installed.begin(), info.version);
  return info;
}

std::optional<PythonInfo> probe_python(std::chrono::milliseconds limit) {
  // This run only picks the command; the next one fetches the text, so a working python3 is
  // started twice.
  const std::string command = run_probe_command("python3", "--version", limit) ? "python3" : "python";
  auto v = run_probe_command(command, "--version", limit);
  if (!v) return std::nullopt;
  PythonInfo info;
  // "Python 3.11.4" becomes "3.11.4".
  info.version = std::string(core::trim(strip_prefix_repeated(*v, "Python")));
  info.interpreter = run_probe_command("which", command, limit).value_or(command);
  if (const char* venv = std::getenv("VIRTUAL_ENV"); venv && core::is_valid_utf8(venv)) info.venv = venv;
  return info;
}

// Takes the second word of the answer: "rustc 1.75.0 (...)" gives "1.75.0".
std::optional<RustInfo> probe_rust(std::chrono::milliseconds limit) {
  auto v = run_probe_command("rustc", "--version", limit);
  if (!v) return std::nullopt;
  auto w = words(*v);
  if (w.size() < 2) return std::nullopt;
  RustInfo info;
  info.version = std::string(w[1]);
  info.toolchains = entry_names(home_folder() / ".rustup" / "toolchains");
  std::sort(info.toolchains.begin(), info.toolchains.end());
  if (auto d = run_probe_command("rustup", "default", limit)) {
    std::string t = *d;
    // The 9 is the length of "(default)"; "stable (default)" ends up as "stable" after the trim.
    for (std::size_t at; (at = t.find("(default)")) != std::string::npos;) t.erase(at, 9);
    info.default_toolchain = std::string(core::trim(t));
  }
  return info;
}

// The version is the third word, so "go version go1.21.0 linux/amd64" gives "1.21.0".
std::optional<GoInfo> probe_go(std::chrono::milliseconds limit) {
  auto v = run_probe_command("go", "version", limit);
  if (!v) return std::nullopt;
  auto w = words(*v);
  if (w.size() < 3) return std::nullopt;
  GoInfo info;
  info.version = strip_prefix_repeated(w[2], "go");
  info.path = run_probe_command("which", "go", limit).value_or("go");
  return info;
}

// Gives one piece more than there are newlines, so an empty text yields one empty piece.
std::vector<std::string_view> split_newlines(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (true) {
    auto nl = text.find('\n', start);
    out.push_back(text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return out;
}

// Looks for .git up the tree first, so no git process starts outside a repository. It may be a
// file, as in a linked worktree.
std::optional<BranchInfo> probe_branch(const fs::path& folder, std::chrono::milliseconds limit) {
  bool found = false;
  for (fs::path dir = folder;; dir = dir.parent_path()) {
    if (path_exists(dir / ".git")) {
      found = true;
      break;
    }
    if (dir == dir.parent_path() || dir.empty()) break;
  }
  if (!found) return std::nullopt;
  auto name = run_git_probe(folder, {"symbolic-ref", "--short", "HEAD"}, limit);
  // A detached HEAD has no symbolic name; the short commit hash stands in.
  if (!name) name = run_git_probe(folder, {"rev-parse", "--short", "HEAD"}, limit);
  if (!name || name->empty()) return std::nullopt;
  BranchInfo info;
  info.name = *name;
  if (auto status = run_git_probe(folder, {"status", "--porcelain"}, limit))
    for (auto line : split_newlines(*status))
      if (!core::trim(line).empty()) ++info.changed;
  if (auto refs = run_git_probe(folder, {"for-each-ref", "--format=%(refname:short)", "refs/heads"}, limit))
    for (auto line : split_newlines(*refs)) info.branches.emplace_back(line);
  return info;
}

}  // namespace

std::optional<std::string> run_probe_command(const std::string& program, const std::string& argument,
                                             std::chrono::milliseconds limit) {
  auto cmd = platform::command_for_program(program);
  cmd.arg(argument);
  auto out = platform::output_within(std::move(cmd), limit);
  if (!out || !out->status.success()) return std::nullopt;
  std::string text(core::trim(core::from_utf8_lossy(out->stdout_text)));
  if (text.empty()) return std::nullopt;
  return text;
}

// Unlike run_probe_command, an empty output is a success here: a status without changes prints
// nothing. Only the end is trimmed, because a leading space in porcelain output is a status
// column.
std::optional<std::string> run_git_probe(const fs::path& folder, const std::vector<std::string>& args,
                                         std::chrono::milliseconds limit) {
  auto cmd = platform::git_command(folder);
  cmd.args(args);
  auto out = platform::output_within(std::move(cmd), limit);
  if (!out || !out->status.success()) return std::nullopt;
  return std::string(core::trim_end(core::from_utf8_lossy(out->stdout_text)));
}

// Reads leading digits and stops at the first other character: "3-rc1" gives 3, "x" gives 0.
std::uint64_t version_number_part(std::string_view part) {
  std::uint64_t n = 0;
  for (char c : part) {
    if (c < '0' || c > '9') break;
    const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    // The test comes before the multiplication, so a huge number sticks at the maximum instead of
    // wrapping round.
    n = n > (UINT64_MAX - d) / 10 ? UINT64_MAX : n * 10 + d;
  }
  return n;
}

// "v18.2" gives {18, 2, 0}; missing parts stay 0, and a fourth part is ignored.
std::tuple<std::uint64_t, std::uint64_t, std::uint64_t> version_sort_key(std::string_view text) {
  while (text.starts_with('v')) text.remove_prefix(1);
  std::uint64_t parts[3] = {0, 0, 0};
  std::size_t start = 0;
  for (int i = 0; i < 3; ++i) {
    auto dot = text.find('.', start);
    parts[i] = version_number_part(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return {parts[0], parts[1], parts[2]};
}

// Parts found earlier are reused, while a tool that was missing last time is tried again. The
// probes run one after another, each child with its own limit.
void probe_toolchains(ToolchainProbeRequest request) {
  const Kinds kinds = project_kinds(request.folder);
  const auto& prev = request.previous;
  ToolchainInfo info;
  const auto limit = request.limit;
  if (kinds.node) info.node = prev && prev->node ? prev->node : probe_node(request.chosen_node, limit);
  if (kinds.python) info.python = prev && prev->python ? prev->python : probe_python(limit);
  if (kinds.rust) info.rust = prev && prev->rust ? prev->rust : probe_rust(limit);
  if (kinds.go) info.go = prev && prev->go ? prev->go : probe_go(limit);
  // Read afresh on each call, as the branch and its change count move while tool versions rarely
  // do.
  info.branch = probe_branch(request.folder, limit);
  (void)request.reply.send(std::move(info));  // a closed pane has dropped its end
}

}  // namespace drav::agent
