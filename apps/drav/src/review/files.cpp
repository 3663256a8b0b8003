#include "review/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "drav/core/thread.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "drav/platform/child_commands.h"
#include "pr_review/diff.h"
#include "review/highlight.h"
#include "review/lang.h"

namespace drav::review {
namespace fs = std::filesystem;
namespace {

// Non-ASCII names come out as they are; what git still quotes is decoded where it is read.
std::vector<std::string> with_plain_names(const std::vector<std::string>& args) {
  std::vector<std::string> all{"-c", "core.quotepath=off"};
  all.insert(all.end(), args.begin(), args.end());
  return all;
}

std::string first_nonblank_line(std::string_view text) {
  for (const std::string_view line : text_lines(text)) {
    const auto t = core::trim(line);
    if (!t.empty()) return std::string(t);
  }
  return {};
}

// At most `limit` bytes of a regular file, refusing links, FIFOs and devices: a name in the
// working tree may point at /dev/zero or block a reader forever.
std::optional<std::string> read_regular_file(const fs::path& path, std::size_t limit) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> out;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    std::string bytes;
    bytes.resize(limit);
    std::size_t got = 0;
    bool failed = false;
    while (got < limit) {
      const ssize_t n = ::read(fd, bytes.data() + got, limit - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) failed = true;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    if (!failed) {
      bytes.resize(got);
      out = std::move(bytes);
    }
  }
  ::close(fd);
  return out;
}

}  // namespace

std::vector<std::string_view> text_lines(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t pos = 0;
  while (pos < text.size()) out.push_back(core::next_line(text, pos));
  return out;
}

std::optional<std::string> git_stdout(const fs::path& repo, const std::vector<std::string>& args) {
  auto out = platform::git_command(repo).args(args).set_stdin(platform::Stdio::null()).output();
  if (!out || !out->status.success()) return std::nullopt;
  std::string text = core::from_utf8_lossy(out->stdout_text);
  while (!text.empty() && core::is_white_space(static_cast<unsigned char>(text.back()))) text.pop_back();
  if (text.empty()) return std::nullopt;
  return text;
}

std::optional<std::string> git_diff_args(const fs::path& repo, const std::vector<std::string>& extra) {
  std::vector<std::string> args{"diff", "--no-color", "--no-ext-diff", "--no-textconv"};
  args.insert(args.end(), extra.begin(), extra.end());
  return git_stdout(repo, with_plain_names(args));
}

std::optional<ChangedFile> untracked_change(const fs::path& path, std::string name) {
  auto bytes = read_regular_file(path, kMaxUntrackedBytes + 1);
  if (!bytes || bytes->size() > kMaxUntrackedBytes) return std::nullopt;
  if (std::memchr(bytes->data(), 0, std::min(bytes->size(), kBinarySniffBytes))) return std::nullopt;
  const std::string text = core::from_utf8_lossy(*bytes);
  ChangedFile f;
  f.path = std::move(name);
  f.untracked = true;
  DiffHunk hunk;
  std::uint64_t lines = 0;
  std::size_t pos = 0;
  // Lines as a line splitter counts them: a final newline ends the last line, it opens none.
  while (pos < text.size()) {
    std::size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) nl = text.size();
    std::string_view line(text.data() + pos, nl - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    ++lines;
    if (hunk.lines.size() < kMaxStoredLines)
      hunk.lines.push_back({std::string(line), static_cast<std::uint32_t>(lines), DiffLineKind::Added});
    pos = nl + 1;
  }
  f.added = lines;
  f.truncated = lines > kMaxStoredLines;
  f.hunks.push_back(std::move(hunk));
  return f;
}

namespace {
// Runs `fn` on a joined worker, or here when no thread can start.
core::JoinedThread beside(std::string_view name, std::move_only_function<void()> fn) {
  auto fallback = std::make_shared<std::move_only_function<void()>>(std::move(fn));
  auto t = core::spawn_joined(name, [fallback] { (*fallback)(); });
  if (t) return std::move(*t);
  (*fallback)();
  return {};
}
}  // namespace

ChangeList load_changed_files(const fs::path& repo, const std::optional<std::string>& base) {
  ChangeList list;
  // Each git run is a process start: the header's branches and the untracked files are read
  // beside the diff, which the rows wait for.
  core::JoinedThread branches = beside("review-branch", [&] {
    auto branch = git_stdout(repo, {"symbolic-ref", "--short", "HEAD"});
    if (!branch) branch = git_stdout(repo, {"rev-parse", "--short", "HEAD"});
    list.branch = branch.value_or("");
    if (auto refs = git_stdout(repo, with_plain_names({"for-each-ref", "--format=%(refname:short)", "refs/heads"}))) {
      for (const std::string_view name : text_lines(*refs))
        if (name != list.branch) list.branches.emplace_back(name);
    }
  });
  std::optional<std::string> status;
  core::JoinedThread untracked;
  if (!base) untracked = beside("review-status", [&] {
    status = git_stdout(repo, with_plain_names({"status", "--porcelain", "-uall"}));
  });

  std::optional<std::string> diff;
  if (base) {
    diff = git_diff_args(repo, {*base + "...HEAD"});
    if (!diff) diff = git_diff_args(repo, {*base});
  } else {
    diff = git_diff_args(repo, {"HEAD"});
    if (!diff) diff = git_diff_args(repo, {});
  }
  if (diff) {
    for (auto& f : parse_review_diff(*diff))
      if (!f.hunks.empty()) list.files.push_back(std::move(f));
  }

  untracked.join();
  if (status) {
    std::size_t pos = 0;
    const std::string_view text = *status;
    while (pos < text.size() && list.files.size() < kMaxReviewFiles) {
      std::size_t nl = text.find('\n', pos);
      if (nl == std::string_view::npos) nl = text.size();
      const std::string_view line = text.substr(pos, nl - pos);
      pos = nl + 1;
      if (line.size() < 3 || !line.starts_with("?? ")) continue;
      std::string name = pr_review::unquote_git_path(core::trim(line.substr(3)));
      if (name.empty()) continue;
      if (auto f = untracked_change(repo / name, name)) list.files.push_back(std::move(*f));
    }
  }
  if (list.files.size() > kMaxReviewFiles) list.files.resize(kMaxReviewFiles);
  branches.join();
  return list;
}

std::optional<std::string> run_review_git(const fs::path& repo, const std::vector<std::string>& args) {
  // No terminal to answer a prompting hook: it reads end of file and fails instead of waiting.
  auto out = platform::git_command_with_hooks(repo).args(args).set_stdin(platform::Stdio::null()).output();
  if (!out) return out.error().message;
  if (out->status.success()) return std::nullopt;
  if (auto line = first_nonblank_line(core::from_utf8_lossy(out->stderr_text)); !line.empty()) return line;
  if (auto line = first_nonblank_line(core::from_utf8_lossy(out->stdout_text)); !line.empty()) return line;
  return "git failed";
}

namespace {
bool has_head(const fs::path& repo) { return git_stdout(repo, {"rev-parse", "--verify", "-q", "HEAD"}).has_value(); }
}  // namespace

GitActionResult commit_all(const fs::path& repo, const std::string& message) {
  GitActionResult r{GitAction::Commit, run_review_git(repo, {"add", "-A"})};
  if (!r.error) r.error = run_review_git(repo, {"commit", "-m", message});
  return r;
}

GitActionResult discard_all(const fs::path& repo) {
  if (has_head(repo))
    return {GitAction::DiscardAll, run_review_git(repo, {"restore", "--source=HEAD", "--staged", "--worktree", "--", "."})};
  return {GitAction::DiscardAll, run_review_git(repo, {"restore", "."})};
}

GitActionResult discard_file(const fs::path& repo, const std::string& path, bool untracked) {
  // A discard that did not happen says so: the file's changes are still there.
  std::optional<std::string> error;
  if (untracked) {
    std::error_code ec;
    fs::remove(repo / path, ec);
    if (ec) error = "Could not delete " + core::from_utf8_lossy(path) + ": " + ec.message();
  } else if (has_head(repo)) {
    error = run_review_git(repo, {"restore", "--source=HEAD", "--staged", "--worktree", "--", path});
  } else if (!git_stdout(repo, {"restore", "--", path})) {
    // A restore prints nothing on success too, so the checkout follows it either way.
    error = run_review_git(repo, {"checkout", "--", path});
  }
  return {GitAction::DiscardFile, std::move(error)};
}

void refresh_worker(core::Sender<ChangeList> tx, core::Sender<FileColours> colours, RefreshJob job) {
  fs::path repo = std::move(job.folder);
  ChangeList found;
  if (job.find_top) {
    auto top = job.find_top(repo);
    if (!top) {
      found.refused = std::move(top.error().message);
      if (tx.send(std::move(found))) wake_window_from_worker();
      return;
    }
    repo = std::move(*top);
  }
  ChangeList list = load_changed_files(repo, job.base);
  if (job.find_top) list.toplevel = repo.string();
  list.language_label = language_server_for_project(repo);
  // The worker colours its own copy: the panel owns the list it is sent.
  const std::vector<ChangedFile> files = list.files;
  // A dropped or replaced receiver makes this send fail; the list is simply dropped then.
  if (!tx.send(std::move(list))) return;
  wake_window_from_worker();
  colour_files(colours, files, job.theme);
}

}  // namespace drav::review
