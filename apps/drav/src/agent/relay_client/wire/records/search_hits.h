#pragma once
// Hits of a line-search program's output ("path:line:text" lines).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace drav::relay {

struct SearchHit {
  std::string path;      // as printed, leading "./" removed
  std::uint64_t line = 0;
  std::string text;      // trimmed, at most kSearchHitChars characters
  bool operator==(const SearchHit&) const = default;
};

inline constexpr std::size_t kSearchLinesLooked = 500;
inline constexpr std::size_t kSearchHitChars = 160;

// The hits of the first 500 lines of the output, in order; bad bytes become U+FFFD.
std::vector<SearchHit> parse_search_output(std::string_view output);
// One "path:line:text" line, or none when it lacks that form.
std::optional<SearchHit> parse_search_line(std::string_view line);
// The hits of at most the first `limit` lines of the decoded output, in output order.
std::vector<SearchHit> collect_search_hits(std::string_view text, std::size_t limit);

// Unicode white space (the trimming and splitting rule of these routines).
bool is_unicode_space(char32_t c);
std::string_view trim_unicode_space(std::string_view s);

}  // namespace drav::relay
