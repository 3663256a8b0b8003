/*
 * Turns the text of a git diff into one ChangedFile per file in a single pass over the lines. A
 * "diff --git " line closes the current file and opens the next, a hunk header opens a hunk and
 * sets the two line counters, and other lines go into the latest hunk according to their first
 * character. Text before the first file or hunk is skipped, and malformed hunk headers are passed
 * over without an error.
 */
#include "review/diff.h"

#include <charconv>
#include <optional>

#include "drav/core/unicode.h"
#include "pr_review/diff.h"

namespace drav::review {
namespace {

// Reads the first number of a hunk range: -12,3 with sign - gives 12, and -12 without a count
// gives the same. Text left over after the digits, as in 12x, gives nothing.
std::optional<std::uint32_t> range_start(std::string_view piece, char sign) {
  while (!piece.empty() && piece.front() == sign) piece.remove_prefix(1);
  piece = piece.substr(0, piece.find(','));
  if (piece.empty()) return std::nullopt;
  std::uint32_t n = 0;
  const auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), n);
  if (ec != std::errc{} || end != piece.data() + piece.size()) return std::nullopt;
  return n;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The second and third whitespace-separated pieces of a hunk header.
bool hunk_pieces(std::string_view line, std::string_view& old_piece, std::string_view& new_piece) {
  std::string_view pieces[3];
  std::size_t n = 0, i = 0;
  while (n < 3) {
    while (i < line.size() && is_space(line[i])) ++i;
    if (i >= line.size()) break;
    const std::size_t start = i;
    while (i < line.size() && !is_space(line[i])) ++i;
    pieces[n++] = line.substr(start, i - start);
  }
  if (n < 3) return false;
  old_piece = pieces[1];
  new_piece = pieces[2];
  return true;
}

// The new-side name of a "diff --git " line. Names git had to quote (control characters,
// quotes, backslashes) are decoded, so such a file is listed under its real name.
std::string header_path(std::string_view rest) {
  if (const auto b = rest.find(" b/"); b != std::string_view::npos) return std::string(rest.substr(b + 3));
  if (const auto q = rest.find(" \"b/"); q != std::string_view::npos) {
    std::string name = pr_review::unquote_git_path(rest.substr(q + 1));
    if (name.starts_with("b/")) return name.substr(2);
  }
  return std::string(rest);
}

}  // namespace

std::vector<ChangedFile> parse_review_diff(std::string_view text) {
  std::vector<ChangedFile> out;
  std::optional<ChangedFile> cur;
  std::size_t stored = 0;
  std::uint32_t old_no = 0, new_no = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::string_view line = core::next_line(text, pos);

    if (line.size() >= 11 && line.starts_with("diff --git ")) {
      if (cur) out.push_back(std::move(*cur));
      cur.emplace();
      cur->path = header_path(line.substr(11));
      stored = 0;
      continue;
    }
    if (line.size() >= 2 && line.starts_with("@@")) {
      if (!cur) continue;
      std::string_view o, n;
      if (!hunk_pieces(line, o, n)) continue;
      const auto a = range_start(o, '-');
      const auto b = range_start(n, '+');
      if (!a || !b) continue;
      cur->hunks.emplace_back();
      old_no = *a;
      new_no = *b;
      continue;
    }
    // The index, --- and +++ lines stand before the first hunk, so this keeps them from being
    // counted as removed or added.
    if (!cur || cur->hunks.empty()) continue;
    // An empty line is taken as a context line that lost its single leading space.
    const char first = line.empty() ? ' ' : line.front();
    // The limit holds per file; past it the text is dropped while added and removed go on
    // counting.
    if (stored >= kMaxStoredLines) {
      cur->truncated = true;
      if (first == '-') ++cur->removed;
      else if (first == '+') ++cur->added;
      continue;
    }
    auto& lines = cur->hunks.back().lines;
    const std::string_view body = line.empty() ? line : line.substr(1);
    // Context carries its new-side number and moves both counters, a removed line moves only the
    // old one, an added line only the new one.
    switch (first) {
      case ' ':
        lines.push_back({std::string(body), new_no, DiffLineKind::Context});
        ++old_no;
        ++new_no;
        break;
      case '-':
        lines.push_back({std::string(body), old_no, DiffLineKind::Removed});
        ++old_no;
        ++cur->removed;
        break;
      case '+':
        lines.push_back({std::string(body), new_no, DiffLineKind::Added});
        ++new_no;
        ++cur->added;
        break;
      default: continue;  // "\ No newline at end of file" and the like
    }
    ++stored;
  }
  if (cur) out.push_back(std::move(*cur));
  return out;
}

}  // namespace drav::review
