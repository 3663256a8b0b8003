#pragma once
// The review panel's change records and the parser of git's unified diff text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace drav::review {

inline constexpr std::size_t kMaxReviewFiles = 40;
inline constexpr std::size_t kMaxStoredLines = 400;
inline constexpr std::size_t kMaxUntrackedBytes = 150'000;
inline constexpr std::size_t kBinarySniffBytes = 4'096;

enum class DiffLineKind : std::uint8_t { Context = 0, Added = 1, Removed = 2 };

struct DiffLine {
  std::string text;
  std::uint32_t number = 0;
  DiffLineKind kind = DiffLineKind::Context;
  bool operator==(const DiffLine&) const = default;
};

struct DiffHunk {
  std::vector<DiffLine> lines;
};

struct ChangedFile {
  std::string path;
  std::vector<DiffHunk> hunks;
  std::uint64_t added = 0;
  std::uint64_t removed = 0;
  bool untracked = false;
  bool truncated = false;
};

struct ChangeList {
  std::string branch;
  std::vector<std::string> branches;
  std::vector<ChangedFile> files;
  // A load that looked for the repository first: its top folder and the language tools named
  // for it, or the notice that there is none.
  std::string toplevel;
  const char* language_label = nullptr;
  std::optional<std::string> refused;
};

// Never fails: text that is no diff gives an empty list. Quoted names are decoded.
std::vector<ChangedFile> parse_review_diff(std::string_view text);

}  // namespace drav::review
