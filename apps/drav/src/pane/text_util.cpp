/*
 * Trims, joins and shortens text for display, counting UTF-8 lead bytes as characters so that a
 * cut does not land inside a well-formed multi-byte one. Nothing here keeps state, and a trimmed
 * view points into the caller's text, so it must not outlive it.
 */
#include "pane/text_util.h"

namespace drav::pane {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Byte offset just past `count` UTF-8 characters (lead bytes counted; broken bytes count once).
std::size_t offset_of_chars(std::string_view s, std::size_t count) {
  std::size_t i = 0, seen = 0;
  while (i < s.size()) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      if (seen == count) return i;
      ++seen;
    }
    ++i;
  }
  return s.size();
}

std::size_t char_count(std::string_view s) {
  std::size_t n = 0;
  for (char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace

std::string_view trim_space(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

bool is_blank(std::string_view text) { return trim_space(text).empty(); }

void append_with_space(std::string& buffer, std::string_view text) {
  if (!buffer.empty() && buffer.back() != ' ' && buffer.back() != '\n') buffer.push_back(' ');
  buffer.append(text);
}

std::string first_line_preview(std::string_view text, std::size_t max_chars) {
  std::string_view line = text.substr(0, text.find('\n'));
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  line = trim_space(line);
  if (char_count(line) <= max_chars) return std::string(line);
  // Zero has to leave here, because max_chars - 1 below would wrap around to a huge count.
  if (max_chars == 0) return {};
  // The ellipsis takes one of the allowed places: with max_chars 5, "abcdefg" becomes "abcd…".
  std::string out(line.substr(0, offset_of_chars(line, max_chars - 1)));
  out += "\u2026";
  return out;
}

}  // namespace drav::pane
