#pragma once
// UTF-8 helpers over byte strings. Invalid input is never trusted: decoding
// replaces each maximal ill-formed subpart with one U+FFFD, and every cut
// lands on a character boundary.
#include <cstddef>
#include <string>
#include <string_view>

namespace drav::core {

inline constexpr char32_t kReplacementChar = 0xFFFD;

inline constexpr bool is_continuation_byte(unsigned char b) { return (b & 0xC0) == 0x80; }

struct DecodedChar {
  char32_t code_point;  // U+FFFD for an ill-formed sequence
  std::size_t length;   // bytes consumed, at least 1 (0 only at the end)
  bool valid;
};

// Decodes the character at byte `pos`; an ill-formed sequence yields U+FFFD
// with the length of its maximal subpart.
DecodedChar decode_utf8_char(std::string_view s, std::size_t pos);

bool is_valid_utf8(std::string_view s);
// Length of the longest valid prefix.
std::size_t utf8_valid_prefix_len(std::string_view s);

// Valid UTF-8: input unchanged when valid, else each maximal ill-formed
// subpart replaced by U+FFFD.
std::string from_utf8_lossy(std::string_view s);
// The same for a stream read in pieces: appends the text to out, except an
// incomplete sequence at the very end, whose length it returns so the caller
// can put it in front of the next piece.
std::size_t append_utf8_lossy_stream(std::string& out, std::string_view s);

void append_utf8(std::string& out, char32_t cp);
std::string encode_utf8(char32_t cp);

// Number of characters (an ill-formed subpart counts as one).
std::size_t char_count(std::string_view s);

// True at 0, at or past the end, and before any byte that is not a
// continuation byte.
bool is_char_boundary(std::string_view s, std::size_t i);
// Nearest boundary at or before i (i past the end gives s.size()).
std::size_t floor_char_boundary(std::string_view s, std::size_t i);
// Nearest boundary at or after i.
std::size_t ceil_char_boundary(std::string_view s, std::size_t i);

// Byte offset where character number n starts; s.size() when s is shorter.
std::size_t char_byte_offset(std::string_view s, std::size_t n);

// Longest prefix of at most max_bytes bytes that ends on a boundary.
std::string_view truncate_bytes(std::string_view s, std::size_t max_bytes);
// The first max_chars characters.
std::string_view truncate_chars(std::string_view s, std::size_t max_chars);
// Longest suffix of at most max_bytes bytes that starts on a boundary.
std::string_view tail_bytes(std::string_view s, std::size_t max_bytes);
// The last max_chars characters.
std::string_view tail_chars(std::string_view s, std::size_t max_chars);

}  // namespace drav::core
