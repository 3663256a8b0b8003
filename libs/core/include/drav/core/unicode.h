#pragma once
// Unicode properties and case mapping over UTF-8 text (backed by ICU, which
// stays out of this header). Invalid bytes read as U+FFFD.
#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>

#include "drav/core/utf8.h"

namespace drav::core {

// Full case mapping, locale-independent ("ß" upper-cases to "SS", a final
// sigma lower-cases to "ς").
std::string to_lower(std::string_view s);
std::string to_upper(std::string_view s);
// One character's full mapping (may be several characters).
std::string char_to_lower(char32_t cp);
std::string char_to_upper(char32_t cp);

// The White_Space property.
bool is_white_space(char32_t cp);
// The Alphabetic property.
bool is_alphabetic(char32_t cp);
// General category Nd, Nl or No.
bool is_numeric(char32_t cp);
bool is_alphanumeric(char32_t cp);
// General category Cc.
bool is_control(char32_t cp);
bool is_lowercase(char32_t cp);
bool is_uppercase(char32_t cp);

// The text with only A–Z (or a–z) changed; every other byte stays as it is.
std::string ascii_lower(std::string_view s);
std::string ascii_upper(std::string_view s);

// The text as a double-quoted literal: quote, backslash, \n, \r and \t escaped, other
// control bytes as \u{hex}, everything else as it is.
std::string debug_quoted(std::string_view s);

// Text without leading/trailing White_Space characters.
std::string_view trim(std::string_view s);
std::string_view trim_start(std::string_view s);
std::string_view trim_end(std::string_view s);
// ASCII white space only (" \t\n\r\f\v"), as protocol texts are trimmed.
std::string_view ascii_trim(std::string_view s);
// The line of `text` starting at `pos`, without its "\n" or "\r\n"; moves `pos` past it. Call
// while pos < text.size().
inline std::string_view next_line(std::string_view text, std::size_t& pos) {
  std::size_t nl = text.find('\n', pos);
  if (nl == std::string_view::npos) nl = text.size();
  std::string_view line = text.substr(pos, nl - pos);
  pos = nl + 1;
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// Iterates characters of UTF-8 text: `for (auto c : code_points(s))` gives
// each character's code point, byte offset and length; an ill-formed
// subpart is one U+FFFD.
struct CodePoint {
  char32_t value;
  std::size_t offset;
  std::size_t length;
  bool valid;
};

class CodePoints {
 public:
  class iterator {
   public:
    using value_type = CodePoint;
    using difference_type = std::ptrdiff_t;
    using iterator_category = std::forward_iterator_tag;
    using reference = CodePoint;
    using pointer = void;

    iterator() = default;
    iterator(std::string_view s, std::size_t pos) : s_(s), pos_(pos) { decode(); }
    CodePoint operator*() const { return {cur_.code_point, pos_, cur_.length, cur_.valid}; }
    iterator& operator++() {
      pos_ += cur_.length;
      decode();
      return *this;
    }
    iterator operator++(int) {
      iterator t = *this;
      ++*this;
      return t;
    }
    bool operator==(const iterator& o) const { return pos_ == o.pos_; }

   private:
    void decode() { cur_ = pos_ < s_.size() ? decode_utf8_char(s_, pos_) : DecodedChar{0, 0, false}; }
    std::string_view s_;
    std::size_t pos_ = 0;
    DecodedChar cur_{0, 0, false};
  };

  explicit CodePoints(std::string_view s) : s_(s) {}
  iterator begin() const { return iterator(s_, 0); }
  iterator end() const { return iterator(s_, s_.size()); }

 private:
  std::string_view s_;
};

inline CodePoints code_points(std::string_view s) { return CodePoints(s); }

// The text as code points.
std::u32string to_utf32(std::string_view s);
std::string from_utf32(std::u32string_view s);

}  // namespace drav::core
