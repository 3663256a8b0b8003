#pragma once
// The panel's git reads, its change-list loader and refresh worker, and the git runner of its
// commit and discard actions.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "drav/core/channel.h"
#include "review/diff.h"
#include "review/mod.h"

namespace drav::review {

// git's stdout (lossy UTF-8, trailing whitespace removed) when it ran, exited 0 and printed
// something; hooks off, stdin from the null device.
// The text's lines, without their line feeds and a carriage return before one.
std::vector<std::string_view> text_lines(std::string_view text);
std::optional<std::string> git_stdout(const std::filesystem::path& repo, const std::vector<std::string>& args);
std::optional<std::string> git_diff_args(const std::filesystem::path& repo, const std::vector<std::string>& extra);

// Blocking; each git failure only leaves its piece empty.
ChangeList load_changed_files(const std::filesystem::path& repo, const std::optional<std::string>& base);

// The untracked file at `path` as a listed change, nothing when it is no regular file, is
// larger than the limit or looks binary.
std::optional<ChangedFile> untracked_change(const std::filesystem::path& path, std::string name);

// Runs git with the repository's hooks; success, or the error text to show.
std::optional<std::string> run_review_git(const std::filesystem::path& repo, const std::vector<std::string>& args);

// The panel's git actions, blocking, hooks in force. Discards restore from HEAD so staged
// changes go too; a repository without a commit yet restores from the index.
GitActionResult commit_all(const std::filesystem::path& repo, const std::string& message);
GitActionResult discard_all(const std::filesystem::path& repo);
// An untracked file is deleted; a tracked one restored. Failures are not reported.
GitActionResult discard_file(const std::filesystem::path& repo, const std::string& path, bool untracked);

struct FileColours;

// What one refresh loads: `folder` is the repository's top, or any folder inside it when
// `find_top` is given to look the top up first.
struct RefreshJob {
  std::filesystem::path folder;
  std::optional<std::string> base;
  std::string theme;  // the diff rows' colour theme
  TopLookup find_top;
};

// The refresh thread's body: the list is sent as soon as it is loaded, then each file's
// colours as they are done, each send waking the window; a panel that stopped listening drops
// them and the worker stops.
void refresh_worker(core::Sender<ChangeList> tx, core::Sender<FileColours> colours, RefreshJob job);

}  // namespace drav::review
