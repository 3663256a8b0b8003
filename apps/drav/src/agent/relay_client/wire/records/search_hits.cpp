#include "agent/relay_client/wire/records/search_hits.h"

#include "drav/core/utf8.h"

namespace drav::relay {

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

namespace {

// The code point ending just before `end`, and its start; s is valid UTF-8.
std::size_t prev_char_start(std::string_view s, std::size_t end) {
  std::size_t i = end - 1;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
  return i;
}

}  // namespace

std::string_view trim_unicode_space(std::string_view s) {
  std::size_t b = 0;
  while (b < s.size()) {
    auto d = core::decode_utf8_char(s, b);
    if (d.length == 0 || !is_unicode_space(d.code_point)) break;
    b += d.length;
  }
  std::size_t e = s.size();
  while (e > b) {
    std::size_t start = prev_char_start(s, e);
    auto d = core::decode_utf8_char(s, start);
    if (d.length == 0 || start + d.length != e || !is_unicode_space(d.code_point)) break;
    e = start;
  }
  return s.substr(b, e - b);
}

std::optional<SearchHit> parse_search_line(std::string_view line) {
  const std::size_t c1 = line.find(':');
  if (c1 == std::string_view::npos) return std::nullopt;
  std::string_view path = line.substr(0, c1);
  while (path.starts_with("./")) path.remove_prefix(2);
  const std::size_t c2 = line.find(':', c1 + 1);
  if (c2 == std::string_view::npos) return std::nullopt;
  std::string_view num = line.substr(c1 + 1, c2 - c1 - 1);
  if (num.starts_with('+')) num.remove_prefix(1);
  if (num.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char ch : num) {
    if (ch < '0' || ch > '9') return std::nullopt;
    const unsigned d = static_cast<unsigned>(ch - '0');
    if (n > (UINT64_MAX - d) / 10) return std::nullopt;
    n = n * 10 + d;
  }
  std::string_view text = trim_unicode_space(line.substr(c2 + 1));
  std::size_t cut = 0, chars = 0;
  while (cut < text.size() && chars < kSearchHitChars) {
    auto d = core::decode_utf8_char(text, cut);
    cut += d.length ? d.length : 1;
    ++chars;
  }
  return SearchHit{std::string(path), n, std::string(text.substr(0, cut))};
}

std::vector<SearchHit> parse_search_output(std::string_view output) {
  return collect_search_hits(core::from_utf8_lossy(output), kSearchLinesLooked);
}

std::vector<SearchHit> collect_search_hits(std::string_view text, std::size_t limit) {
  std::vector<SearchHit> hits;
  for (std::size_t taken = 0; taken < limit && !text.empty(); ++taken) {
    std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    if (nl != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    if (auto hit = parse_search_line(line)) hits.push_back(std::move(*hit));
  }
  return hits;
}

}  // namespace drav::relay
