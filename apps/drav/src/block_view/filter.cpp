/*
 * Decides which output lines a block's filter keeps and which byte ranges in a line match. A
 * pattern is compiled once by build_filter_regex and then passed to line_matches_filter or
 * filter_highlights, so a loop over lines does not recompile it. With the regex option on, a null
 * pattern keeps no line of a non-empty filter and highlights nothing. Counting and index listing
 * both decide through line_matches_filter, so they agree for the same lines.
 */
#include "block_view/filter.h"

#include <algorithm>

#include "drav/core/unicode.h"
#include "drav/core/utf8.h"

namespace drav::block_view {

namespace {

// Match limits low enough that one pathological line cannot stall a frame.
core::RegexOptions frame_safe_options(bool caseless) {
  core::RegexOptions o;
  o.caseless = caseless;
  o.match_limit = 1'000'000;
  o.depth_limit = 10'000;
  o.heap_limit_kib = 16 * 1024;
  return o;
}

// Every match, stepping one character past an empty match so enumeration ends.
std::vector<ByteRange> all_matches(std::string_view line, const core::Regex& re) {
  std::vector<ByteRange> out;
  std::size_t pos = 0;
  // The end position is included because a pattern can match empty there. For "a*" in "baa": an
  // empty match at 0 moves on to 1, (1, 3) is stored, and the empty match at 3 ends the loop.
  while (pos <= line.size()) {
    auto m = re.find(line, pos);
    if (!m) break;
    std::size_t s = m->start();
    std::size_t e = m->end();
    if (e > s) {
      out.emplace_back(s, e);
      pos = e;
    } else {
      if (s >= line.size()) break;
      // Steps over a whole UTF-8 character so the next search does not start inside one; the
      // minimum of 1 guarantees progress.
      pos = s + std::max<std::size_t>(1, core::decode_utf8_char(line, s).length);
    }
  }
  return out;
}

}  // namespace

std::optional<core::Regex> build_filter_regex(const BlockFilter& filter) {
  if (!filter.use_regex || filter.text.empty()) return std::nullopt;
  auto re = core::Regex::compile(filter.text, frame_safe_options(!filter.match_case));
  // A pattern that does not compile gives the same null as no pattern, so a half-typed "(" hides
  // all lines until it is completed.
  if (!re) return std::nullopt;
  return std::move(*re);
}

bool line_matches_filter(std::string_view line, const BlockFilter& filter,
                         const core::Regex* pattern) {
  if (filter.text.empty()) return true;
  if (filter.use_regex) return pattern != nullptr && pattern->is_match(line);
  if (filter.match_case) return line.find(filter.text) != std::string_view::npos;
  return core::to_lower(line).find(core::to_lower(filter.text)) != std::string::npos;
}

std::vector<ByteRange> filter_highlights(std::string_view line, const BlockFilter& filter,
                                         const core::Regex* pattern) {
  std::vector<ByteRange> out;
  if (filter.text.empty()) return out;
  if (filter.use_regex) {
    if (pattern) out = all_matches(line, *pattern);
    return out;
  }
  if (filter.match_case) {
    std::size_t pos = 0;
    while (true) {
      std::size_t at = line.find(filter.text, pos);
      if (at == std::string_view::npos) break;
      out.emplace_back(at, at + filter.text.size());
      // Continues behind the match, so "aa" in "aaaa" gives (0, 2) and (2, 4), without the
      // overlapping (1, 3).
      pos = at + filter.text.size();
    }
    return out;
  }
  // Lowercasing can change a text's byte length, so offsets from a lowered copy might not fit the
  // line. The escaped text is searched as a caseless regex in the original instead.
  auto re = core::Regex::compile(core::Regex::escape(filter.text), frame_safe_options(true));
  if (re) out = all_matches(line, *re);
  return out;
}

std::size_t count_filter_matches(const shell::CommandBlock& block, const BlockFilter& filter) {
  auto pattern = build_filter_regex(filter);
  const core::Regex* p = pattern ? &*pattern : nullptr;
  auto count_in = [&](const shell::StyledLines& lines) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) n += line_matches_filter(lines.text(i), filter, p) ? 1 : 0;
    return n;
  };
  // Lines already kept by the block are reused; otherwise each call parses the whole output again.
  if (block.lines) return count_in(*block.lines);
  return count_in(shell::ansi_to_styled_lines(block.output));
}

std::vector<std::size_t> filtered_line_indices(const shell::StyledLines& lines,
                                               const BlockFilter& filter) {
  std::vector<std::size_t> out;
  auto pattern = build_filter_regex(filter);
  const core::Regex* p = pattern ? &*pattern : nullptr;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (line_matches_filter(lines.text(i), filter, p)) out.push_back(i);
  return out;
}

}  // namespace drav::block_view
