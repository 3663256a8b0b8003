/*
 * Lists a folder's files as relative paths, by git where that works and by a walk of its own
 * elsewhere. list_project_files first asks git_output_lines for the tracked files; if that gives
 * none it goes breadth first through the folders, leaving out the names skipped_name rejects. Both
 * ways end sorted and hold at most kProjectFileLimit paths.
 */
#include "agent/context/project_files.h"

#include <algorithm>
#include <deque>

#include "drav/core/utf8.h"
#include "drav/platform/child_commands.h"

namespace drav::relay {
namespace fs = std::filesystem;

namespace {

// Applied to files and folders alike at any depth of the walk, so a plain file called "build" is
// left out too. git's lists do not pass through here.
bool skipped_name(std::string_view name) {
  static constexpr std::string_view kSkipped[] = {"venv",    "dist",        "build",       "target",
                                                  "Library", "__pycache__", "node_modules"};
  return name.starts_with('.') || std::find(std::begin(kSkipped), std::end(kSkipped), name) != std::end(kSkipped);
}

}  // namespace

// A final newline adds no empty line, but blank lines inside the output are kept. A "\r" is
// dropped only before a "\n": "a\r\nb\r" gives "a" and "b\r".
std::optional<std::vector<std::string>> git_output_lines(const fs::path& folder, const std::vector<std::string>& args) {
  platform::Command cmd = platform::git_command(folder);
  cmd.args(args);
  auto out = cmd.output();
  if (!out || out->status.exit_code() != 0) return std::nullopt;
  const std::string text = core::from_utf8_lossy(out->stdout_text);
  std::vector<std::string> lines;
  std::string_view rest = text;
  while (!rest.empty()) {
    const std::size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    if (nl != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.emplace_back(line);
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  return lines;
}

std::vector<std::string> list_project_files(const fs::path& folder) {
  // Only a failed git leads to the walk; a repository with no tracked files still answers from
  // git.
  if (auto tracked = git_output_lines(folder, {"ls-files"})) {
    std::vector<std::string> list = std::move(*tracked);
    // If this second list fails, the tracked files alone are still a usable answer.
    if (auto others = git_output_lines(folder, {"ls-files", "--others", "--exclude-standard"}))
      list.insert(list.end(), others->begin(), others->end());
    // std::unique removes only neighbours, so the sort must come first. The cut comes last, and so
    // keeps the first 4,000 distinct paths in sorted order.
    std::stable_sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    if (list.size() > kProjectFileLimit) list.resize(kProjectFileLimit);
    return list;
  }
  std::vector<std::string> list;
  // First in, first out: files near the top are found before deep ones when the limit stops the
  // walk.
  std::deque<fs::path> queue{folder};
  while (!queue.empty() && list.size() < kProjectFileLimit) {
    const fs::path dir = std::move(queue.front());
    queue.pop_front();
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    // A folder that cannot be opened is passed over, and an error midway ends only that folder.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
      const std::string name = core::from_utf8_lossy(it->path().filename().native());
      if (skipped_name(name)) continue;
      std::error_code sec;
      // Links are not followed: a link to a folder is listed like a file, so a link cycle cannot
      // trap the walk.
      const fs::file_status st = it->symlink_status(sec);
      if (sec) continue;
      if (fs::is_directory(st)) {
        queue.push_back(it->path());
        continue;
      }
      list.push_back(core::from_utf8_lossy(it->path().lexically_relative(folder).native()));
      if (list.size() >= kProjectFileLimit) break;
    }
  }
  std::sort(list.begin(), list.end());
  return list;
}

}  // namespace drav::relay
