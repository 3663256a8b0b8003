/*
 * Answers the review panel's language questions with plain text work, git grep and cargo.
 * identifier_at picks the word at a position, grep_definition looks a word up and turns the
 * comment above its definition into a hover summary, and word_completions and merge_completions
 * build a short completion list. cargo_check_errors picks one file's errors out of the compiler's
 * output. The two workers at the end wrap the lookups that start a process and send one answer
 * through a channel. No state is kept between calls; the tables are constant.
 */
#include "review/lang.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <unordered_set>

#include "drav/core/file_read.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "drav/platform/child_commands.h"
#include "review/files.h"

namespace drav::review {
namespace fs = std::filesystem;
namespace {

// Words that get no lookup, from several languages in one list, so `def` is refused in a Rust file
// too. The comparison is exact: `Match` still counts as an identifier.
constexpr std::array<std::string_view, 50> kKeywords{
    "fn",     "let",   "pub",  "use",   "mut",    "impl",  "for",      "while", "if",    "else",
    "match",  "return", "struct", "enum", "const", "static", "trait",  "where", "async", "await",
    "self",   "Self",  "super", "crate", "mod",   "type",  "dyn",      "ref",   "move",  "loop",
    "break",  "continue", "in", "as",    "true",  "false", "def",      "class", "import", "from",
    "None",   "True",  "False", "function", "var", "new",  "this",     "and",   "not",   "or"};

bool starts_with_numeric(std::string_view s) {
  if (s.empty()) return false;
  return core::is_numeric(core::decode_utf8_char(s, 0).code_point);
}

// True only when the whole of `s` is an unsigned number: "42" gives 42, while "42:", "-1", " 42"
// and a value beyond 64 bits fail. After "42:" `out` already holds 42, so read it only on true.
bool decimal(std::string_view s, std::uint64_t& out) {
  if (s.empty()) return false;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc{} && end == s.data() + s.size();
}

// Holds 1 for an ASCII letter, digit or underscore and 0 otherwise; word_completions uses the
// entry itself as the character's byte length.
constexpr auto kAsciiIdent = [] {
  std::array<unsigned char, 128> t{};
  for (int c = 0; c < 128; ++c)
    t[c] = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
  return t;
}();

// The text must be strictly longer than the word, so a word already typed in full is not offered
// again.
bool completion_fits(std::string_view text, std::string_view word) {
  return text.size() > word.size() && text.starts_with(word) && !starts_with_numeric(text);
}

}  // namespace

const char* language_server_for_project(const fs::path& root) {
  static constexpr std::pair<const char*, const char*> kMarkers[] = {
      {"Cargo.toml", "rust-analyzer"}, {"package.json", "typescript-language-server"}, {"pyproject.toml", "pyright"},
      {"requirements.txt", "pyright"}, {"go.mod", "gopls"}};
  // The order of the markers decides: a root with both Cargo.toml and package.json gets
  // rust-analyzer. With the error_code overload a path that cannot be checked counts as absent
  // instead of throwing.
  for (const auto& [marker, label] : kMarkers) {
    std::error_code ec;
    if (fs::exists(root / marker, ec)) return label;
  }
  return "language tools";
}

std::string syntax_of_path(const fs::path& path) {
  const std::string ext = path.extension().string();
  // `main.rs` gives "rs"; `Makefile`, `.gitignore` and a name ending in a bare dot give "txt".
  if (ext.size() <= 1) return "txt";
  return core::from_utf8_lossy(std::string_view(ext).substr(1));
}

bool is_identifier_char(char32_t c) { return c == U'_' || core::is_alphabetic(c) || core::is_numeric(c); }

std::optional<std::string> identifier_at(std::string_view line, std::size_t index) {
  // `index` counts code points, not bytes, so the line is widened first and the word's ends are
  // found one character at a time.
  const std::u32string chars = core::to_utf32(line);
  if (index >= chars.size() || !is_identifier_char(chars[index])) return std::nullopt;
  std::size_t start = index, end = index + 1;
  while (start > 0 && is_identifier_char(chars[start - 1])) --start;
  while (end < chars.size() && is_identifier_char(chars[end])) ++end;
  // A digit may stand inside a word but not begin it: `x10` passes, `10x` is refused wherever the
  // index falls in it.
  if (core::is_numeric(chars[start])) return std::nullopt;
  std::string word = core::from_utf32(std::u32string_view(chars).substr(start, end - start));
  // The minimum is three bytes of UTF-8, not three characters, so a word of two accented letters
  // passes.
  if (word.size() < 3) return std::nullopt;
  if (std::find(kKeywords.begin(), kKeywords.end(), word) != kKeywords.end()) return std::nullopt;
  return word;
}

std::optional<HoverEntry> grep_definition(const fs::path& root, const std::string& word) {
  // The word must be followed by a non-identifier character or the line's end, so `parse` does not
  // find `fn parse_line`. It enters the expression as it stands and therefore has to be a plain
  // identifier, such as identifier_at returns.
  const std::string pattern = "(fn|def|function|class|struct|enum|trait|type|impl)[ \t]+" + word + "([^A-Za-z0-9_]|$)";
  const auto out = git_stdout(root, {"grep", "-nE", pattern});
  if (!out) return std::nullopt;
  // Only the first match counts. `src/a.rs:12:fn run() {` splits at its first two colons into the
  // path, 12 and the code.
  const std::string_view first = std::string_view(*out).substr(0, out->find('\n'));
  const auto c1 = first.find(':');
  if (c1 == std::string_view::npos) return std::nullopt;
  const std::string_view path = first.substr(0, c1);
  const auto c2 = first.find(':', c1 + 1);
  const std::string_view number = c2 == std::string_view::npos ? first.substr(c1 + 1) : first.substr(c1 + 1, c2 - c1 - 1);
  std::uint64_t line = 0;
  if (!decimal(number, line)) return std::nullopt;
  const std::string code = c2 == std::string_view::npos ? std::string() : std::string(core::trim(first.substr(c2 + 1)));

  std::vector<std::string> comments;
  if (auto text = core::read_utf8_file(root / std::string(path))) {
    const auto lines = text_lines(*text);
    for (std::uint64_t i = std::min<std::uint64_t>(line, lines.size() + 1); i >= 2; --i) {
      std::string_view t = core::trim(lines[i - 2]);
      if (t.empty()) break;
      // The three-character markers are tested before `//`, or `///` would leave a slash in the
      // text.
      if (t.starts_with("///") || t.starts_with("//!")) t.remove_prefix(3);
      else if (t.starts_with("//")) t.remove_prefix(2);
      else if (t.starts_with("*") || t.starts_with("#")) t.remove_prefix(1);
      else break;
      comments.emplace_back(core::trim(t));
    }
  }
  std::string summary;
  // The lines were gathered from the bottom up, so they are joined in reverse.
  for (auto it = comments.rbegin(); it != comments.rend(); ++it) {
    if (it != comments.rbegin()) summary += ' ';
    summary += *it;
  }
  summary = std::string(core::trim(summary));
  if (summary.empty()) summary = code;
  if (summary.size() > 240) summary = std::string(core::truncate_bytes(summary, 240)) + "\u2026";
  return HoverEntry{std::string(path), std::move(summary), line};
}

namespace {
// The end of the run of identifier characters at the start of `s`.
std::size_t ident_end_of(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      if (!kAsciiIdent[c]) break;
      ++i;
      continue;
    }
    const auto d = core::decode_utf8_char(s, i);
    // A zero length would decode the same byte for ever, so it ends the run.
    if (!is_identifier_char(d.code_point) || d.length == 0) break;
    i += d.length;
  }
  return i;
}
}  // namespace

std::vector<std::string> word_completions(std::string_view text, std::string_view word) {
  // Only the eight first in order are kept as the text goes by: no set of every word.
  constexpr std::size_t kKept = 8;
  // Between calls of `keep` this is sorted, free of duplicates and at most eight long; the spare
  // slot holds a ninth until it is dropped. The views point into `text` and become strings on
  // return.
  std::vector<std::string_view> kept;
  kept.reserve(kKept + 1);
  // The length in bytes of the identifier character at `i`, 0 when there is none; ASCII is
  // decided without decoding, which is most of any source file.
  auto ident_len = [&](std::size_t i) -> std::size_t {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) return kAsciiIdent[c];
    const auto d = core::decode_utf8_char(text, i);
    return is_identifier_char(d.code_point) ? std::max<std::size_t>(d.length, 1) : 0;
  };
  auto keep = [&](std::string_view w) {
    if (w.size() <= word.size() || !w.starts_with(word) || starts_with_numeric(w)) return;
    if (kept.size() == kKept && !(w < kept.back())) return;
    const auto at = std::lower_bound(kept.begin(), kept.end(), w);
    if (at != kept.end() && *at == w) return;
    kept.insert(at, w);
    if (kept.size() > kKept) kept.pop_back();
  };
  auto ident_end = [&](std::size_t i) {
    std::size_t len = 0;
    while (i < text.size() && (len = ident_len(i))) i += len;
    return i;
  };
  const std::string_view w0 = word;
  const bool word_is_ident = !word.empty() && ident_end_of(word) == word.size();
  if (word_is_ident) {
    // Only where the word itself occurs, found by the library's search, and only where an
    // identifier starts there.
    for (std::size_t pos = text.find(w0); pos != std::string_view::npos; pos = text.find(w0, pos)) {
      // Finds the first byte of the character before the match, stepping back over at most three
      // UTF-8 continuation bytes.
      std::size_t lead = pos;
      if (pos > 0) {
        lead = pos - 1;
        while (lead > 0 && pos - lead < 4 && (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80) --lead;
      }
      // An identifier character ending exactly at `pos` puts the match inside a longer word. For
      // `set` in `reset set_up` the hit at 2 is skipped and the one at 6 keeps `set_up`.
      if (pos > 0 && ident_len(lead) == pos - lead) {
        ++pos;
        continue;
      }
      const std::size_t end = ident_end(pos + word.size());
      keep(text.substr(pos, end - pos));
      pos = end;
    }
    return {kept.begin(), kept.end()};
  }
  // An empty word comes here too: every identifier that does not begin with a digit is then a
  // candidate, and the first eight in byte order remain.
  std::size_t i = 0;
  while (i < text.size()) {
    if (!ident_len(i)) {
      const unsigned char c = static_cast<unsigned char>(text[i]);
      i += c < 0x80 ? 1 : std::max<std::size_t>(core::decode_utf8_char(text, i).length, 1);
      continue;
    }
    const std::size_t start = i;
    i = ident_end(i);
    keep(text.substr(start, i - start));
  }
  return {kept.begin(), kept.end()};
}

std::vector<std::string> merge_completions(const std::vector<std::string>& first, const std::vector<std::string>& second,
                                           std::string_view word, std::size_t limit) {
  std::vector<std::string> out;
  for (const auto* list : {&first, &second}) {
    for (const auto& text : *list) {
      // Tested before each candidate, so a limit of 0 gives an empty list. `first` has precedence:
      // {read, ret} and {read, result} for `re` with a limit of 3 give read, ret, result.
      if (out.size() >= limit) return out;
      if (completion_fits(text, word) && std::find(out.begin(), out.end(), text) == out.end()) out.push_back(text);
    }
  }
  return out;
}

std::vector<ErrorPair> cargo_check_errors(const fs::path& root, const std::string& file,
                                          const std::optional<std::string>& search_path) {
  auto out = platform::command_for_program("cargo", search_path)
                 .args({"check", "--message-format=short", "--quiet"})
                 .current_dir(root)
                 .set_stdin(platform::Stdio::null())
                 .output();
  std::vector<ErrorPair> errors;
  if (!out) return errors;
  const std::string text = core::from_utf8_lossy(out->stderr_text);
  for (const std::string_view line : text_lines(text)) {
    if (line.find(": error") == std::string_view::npos) continue;
    const auto c1 = line.find(':');
    const auto c2 = c1 == std::string_view::npos ? c1 : line.find(':', c1 + 1);
    if (c2 == std::string_view::npos) continue;
    const std::string_view path = core::trim(line.substr(0, c1));
    // Either path may be the longer one: `src/lib.rs` from cargo matches `core/src/lib.rs` in
    // `file`, and the reverse.
    if (!(std::string_view(file).ends_with(path) || path.ends_with(file))) continue;
    std::uint64_t number = 0;
    if (!decimal(core::trim(line.substr(c1 + 1, c2 - c1 - 1)), number)) continue;
    errors.emplace_back(number, std::string(core::trim(line.substr(c2 + 1))));
    if (errors.size() >= 20) break;
  }
  return errors;
}

// An empty result is sent as well, so the receiver can tell a finished search from a running one.
// A failed send is ignored, as nobody is left to tell.
void grep_hover_worker(core::Sender<std::optional<HoverEntry>> tx, fs::path root, std::string word) {
  (void)tx.send(grep_definition(root, word));
}

void cargo_check_worker(core::Sender<std::vector<ErrorPair>> tx, fs::path root, std::string file) {
  (void)tx.send(cargo_check_errors(root, file));
}

}  // namespace drav::review
