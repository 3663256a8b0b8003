/*
 * Decodes, checks, repairs, encodes and cuts UTF-8 held in plain byte strings. Scans pass over
 * ASCII quickly and hand other bytes to decode_utf8_char, whose length tells them how far to
 * advance even when the bytes are ill-formed. Counting, offsets and lossy copying share that step,
 * so they agree on what one character is. The byte-based cuts look just at continuation bits
 * around the cut instead. Nothing is kept between calls; a streaming caller carries an unfinished
 * tail itself.
 */
#include "drav/core/utf8.h"

#include <cstdint>
#include <cstring>

namespace drav::core {

namespace {

inline unsigned char byte_at(std::string_view s, std::size_t i) {
  return static_cast<unsigned char>(s[i]);
}

inline bool is_cont(unsigned char b) { return (b & 0xC0) == 0x80; }

// Bounds of the second byte for a lead byte (the third and fourth are always
// 80..BF); Unicode's table of well-formed sequences.
struct LeadInfo {
  unsigned char need;  // continuation bytes after the lead; 0 = ASCII, 0xFF = invalid lead
  unsigned char lo, hi;
};

inline LeadInfo lead_info(unsigned char b) {
  if (b < 0x80) return {0, 0, 0};
  // 80..BF are continuation bytes, and C0 and C1 could only begin overlong forms of ASCII.
  if (b < 0xC2) return {0xFF, 0, 0};
  if (b < 0xE0) return {1, 0x80, 0xBF};
  // The narrowed second byte rejects overlong forms after E0 and F0, surrogates after ED, and
  // values above 10FFFF after F4.
  if (b == 0xE0) return {2, 0xA0, 0xBF};
  if (b == 0xED) return {2, 0x80, 0x9F};
  if (b < 0xF0) return {2, 0x80, 0xBF};
  if (b == 0xF0) return {3, 0x90, 0xBF};
  if (b < 0xF4) return {3, 0x80, 0xBF};
  if (b == 0xF4) return {3, 0x80, 0x8F};
  return {0xFF, 0, 0};
}

// Fast skip over ASCII, eight bytes at a time.
inline std::size_t skip_ascii(std::string_view s, std::size_t i) {
  const std::size_t n = s.size();
  while (i + 8 <= n) {
    std::uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    // A set high bit in any of the eight bytes stops the fast loop; the mask is the same for every
    // byte, so byte order does not matter. The loop below then finds the exact position.
    if (w & 0x8080808080808080ULL) break;
    i += 8;
  }
  while (i < n && byte_at(s, i) < 0x80) ++i;
  return i;
}

}  // namespace

DecodedChar decode_utf8_char(std::string_view s, std::size_t pos) {
  // Length 0 occurs only here, so a loop that advances by length must check for the end first.
  if (pos >= s.size()) return {kReplacementChar, 0, false};
  unsigned char b0 = byte_at(s, pos);
  LeadInfo li = lead_info(b0);
  if (li.need == 0) return {b0, 1, true};
  if (li.need == 0xFF) return {kReplacementChar, 1, false};
  // Keeps the lead's payload bits: need 1 gives mask 0x1F, need 2 gives 0x0F, need 3 gives 0x07.
  char32_t cp = b0 & (0x7F >> (li.need + 1));
  std::size_t i = pos + 1;
  for (unsigned k = 0; k < li.need; ++k, ++i) {
    if (i >= s.size()) return {kReplacementChar, i - pos, false};
    unsigned char b = byte_at(s, i);
    unsigned char lo = k == 0 ? li.lo : 0x80;
    unsigned char hi = k == 0 ? li.hi : 0xBF;
    // The offending byte is not counted, since it may start a character: E2 82 41 gives length 2,
    // and the 41 is decoded next.
    if (b < lo || b > hi) return {kReplacementChar, i - pos, false};
    cp = (cp << 6) | (b & 0x3F);
  }
  return {cp, i - pos, true};
}

std::size_t utf8_valid_prefix_len(std::string_view s) {
  std::size_t i = 0;
  while (true) {
    i = skip_ascii(s, i);
    if (i >= s.size()) return s.size();
    DecodedChar d = decode_utf8_char(s, i);
    if (!d.valid) return i;
    i += d.length;
  }
}

bool is_valid_utf8(std::string_view s) { return utf8_valid_prefix_len(s) == s.size(); }

namespace {

// Copies valid runs whole; only an ill-formed subpart interrupts a run.
std::size_t append_lossy(std::string& out, std::string_view s, bool keep_incomplete_tail) {
  const std::size_t n = s.size();
  std::size_t run = 0;  // start of the valid run not yet copied
  std::size_t i = 0;
  while (true) {
    i = skip_ascii(s, i);
    if (i >= n) break;
    DecodedChar d = decode_utf8_char(s, i);
    if (d.valid) {
      i += d.length;
      continue;
    }
    // The valid run must go out before either exit below, because the return leaves only the bytes
    // from i on uncopied.
    out.append(s.data() + run, i - run);
    // Running out of input with a well-formed start: the next read may finish it.
    if (keep_incomplete_tail && i + d.length == n && lead_info(byte_at(s, i)).need != 0xFF) return n - i;
    out.append("\xEF\xBF\xBD");
    i += d.length;
    run = i;
  }
  out.append(s.data() + run, n - run);
  return 0;
}

}  // namespace

std::string from_utf8_lossy(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 8);
  append_lossy(out, s, false);
  return out;
}

// Returns how many bytes at the end of s, at most 3, were not appended; the caller has to put them
// in front of the next chunk. For "a" followed by E2 82 it appends "a" and returns 2.
std::size_t append_utf8_lossy_stream(std::string& out, std::string_view s) {
  out.reserve(out.size() + s.size() + 8);
  return append_lossy(out, s, true);
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacementChar;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string encode_utf8(char32_t cp) {
  std::string out;
  append_utf8(out, cp);
  return out;
}

std::size_t char_count(std::string_view s) {
  std::size_t count = 0;
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t run = skip_ascii(s, i);
    count += run - i;
    i = run;
    if (i >= s.size()) break;
    // An ill-formed subpart counts as one character, just as from_utf8_lossy writes one
    // replacement for it.
    i += decode_utf8_char(s, i).length;
    ++count;
  }
  return count;
}

bool is_char_boundary(std::string_view s, std::size_t i) {
  if (i == 0 || i >= s.size()) return true;
  return !is_cont(byte_at(s, i));
}

std::size_t floor_char_boundary(std::string_view s, std::size_t i) {
  // With the three bytes E2 82 AC, an index of 2 moves down to 0 here and up to 3 in
  // ceil_char_boundary.
  if (i >= s.size()) return s.size();
  while (i > 0 && !is_char_boundary(s, i)) --i;
  return i;
}

std::size_t ceil_char_boundary(std::string_view s, std::size_t i) {
  if (i >= s.size()) return s.size();
  while (i < s.size() && !is_char_boundary(s, i)) ++i;
  return i;
}

std::size_t char_byte_offset(std::string_view s, std::size_t n) {
  std::size_t i = 0;
  while (n > 0 && i < s.size()) {
    unsigned char b = byte_at(s, i);
    i += b < 0x80 ? 1 : decode_utf8_char(s, i).length;
    --n;
  }
  return i;
}

std::string_view truncate_bytes(std::string_view s, std::size_t max_bytes) {
  if (s.size() <= max_bytes) return s;
  return s.substr(0, floor_char_boundary(s, max_bytes));
}

std::string_view truncate_chars(std::string_view s, std::size_t max_chars) {
  return s.substr(0, char_byte_offset(s, max_chars));
}

std::string_view tail_bytes(std::string_view s, std::size_t max_bytes) {
  if (s.size() <= max_bytes) return s;
  // Rounding the start up keeps the result within max_bytes, though it may be empty: 61 E2 82 AC
  // with a limit of 2 starts at 2 and moves to 4.
  return s.substr(ceil_char_boundary(s, s.size() - max_bytes));
}

std::string_view tail_chars(std::string_view s, std::size_t max_chars) {
  std::size_t total = char_count(s);
  if (total <= max_chars) return s;
  return s.substr(char_byte_offset(s, total - max_chars));
}

}  // namespace drav::core
