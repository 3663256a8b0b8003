#pragma once
// What the pull-request review needs of git: the two commits, the diff split per file and cut
// to a character budget, and the head commit's tree written into a private folder. Nothing
// here changes the repository.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "drav/core/result.h"

namespace drav::pr_review {

enum class DiffFileStatus : std::uint8_t { added = 0, deleted = 1, modified = 2, renamed = 3, binary = 4 };
std::string_view status_text(DiffFileStatus s);

struct DiffFile {
  std::string path;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> hunk_ranges;  // head side, inclusive
  std::string diff;
  std::uint64_t adds = 0;
  std::uint64_t dels = 0;
  DiffFileStatus status = DiffFileStatus::modified;
};

enum class DropReason : std::uint8_t { lockfile = 0, too_large = 1, over_budget = 2 };
std::string_view drop_reason_text(DropReason r);

struct DroppedFile {
  std::string path;
  std::uint64_t adds = 0;
  std::uint64_t dels = 0;
  std::uint64_t chars = 0;
  DropReason reason = DropReason::lockfile;
};

struct BoundedDiff {
  std::string text;
  std::vector<DroppedFile> dropped;
  std::uint64_t files_shown = 0;
};

struct TreeEntry {
  std::optional<std::uint64_t> size;
  std::string mode;
  std::string object_id;
  std::string path;
};

struct SkippedPath {
  std::string path;
  std::string reason;
};

struct TreeExport {
  std::vector<SkippedPath> skipped;
  std::uint64_t files_written = 0;
  std::uint64_t bytes_written = 0;
};

// Owns a work folder: dropping it removes the folder and everything in it.
class ScratchDir {
 public:
  ScratchDir() = default;
  explicit ScratchDir(std::filesystem::path p) : path_(std::move(p)) {}
  ScratchDir(ScratchDir&& o) noexcept : path_(std::exchange(o.path_, {})) {}
  ScratchDir& operator=(ScratchDir&& o) noexcept;
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  ~ScratchDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

using GitResult = Result<std::string>;

GitResult resolve_commit(const std::filesystem::path& repo, std::string_view revision);
GitResult git_diff_text(const std::filesystem::path& repo, std::string_view base, std::string_view head);
std::vector<DiffFile> parse_git_diff(std::string_view text);
std::string unquote_git_path(std::string_view path);
bool is_lockfile(std::string_view file_name);
BoundedDiff filter_lockfiles(const std::vector<DiffFile>& files, std::uint64_t max_chars);

// An unsigned decimal of digits only, an optional leading "+", fitting 64 bits.
std::optional<std::uint64_t> plain_number(std::string_view s);
// Every occurrence of `what` replaced.
std::string replace_all(std::string text, std::string_view what, std::string_view with);

// A git path written outside a fence (git paths may hold line feeds): control characters become
// spaces and "`" becomes "'"; for Markdown "<" is also written "&lt;".
std::string unfenced_path(std::string_view path, bool markdown);

std::optional<TreeEntry> parse_ls_tree_line(std::string_view record);
std::vector<TreeEntry> parse_ls_tree_output(std::string_view output);
// The file's place under `dest_dir`, or why the tree path is refused.
Result<std::filesystem::path> check_tree_path(const std::filesystem::path& dest_dir,
                                              std::string_view tree_path);
Result<TreeExport> export_git_tree(const std::filesystem::path& repo, std::string_view treeish,
                                   const std::filesystem::path& dest_dir,
                                   std::uint64_t max_blob_bytes);
std::optional<std::string> read_git_blob(const std::filesystem::path& repo, std::string_view commit,
                                         std::string_view path, std::size_t limit_chars);

}  // namespace drav::pr_review
