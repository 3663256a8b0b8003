/*
 * Case mapping, character classes, quoting, trimming and UTF-32 conversion for UTF-8 text. The
 * Unicode case functions go through map_case, which repairs the input and runs ICU's mapping on
 * the calling thread's case map, while the character classes ask ICU's property tables directly.
 * The ascii_ functions work on bytes and leave non-ASCII text as it is. The trim functions return
 * views into their argument, so that text has to outlive the result.
 */
#include "drav/core/unicode.h"

#include <unicode/uchar.h>
#include <unicode/ucasemap.h>
#include <unicode/utypes.h>

#include <memory>

namespace drav::core {

namespace {

// The White_Space characters below 0x80: tab to carriage return, and space.
constexpr bool ascii_white_space(unsigned char b) { return b == ' ' || (b >= '\t' && b <= '\r'); }

struct CaseMapDeleter {
  void operator()(UCaseMap* m) const { ucasemap_close(m); }
};

// A case map per thread: ICU's are not safe to share while mapping.
UCaseMap* case_map() {
  // Opened on a thread's first use and closed when the thread ends. If opening fails, the null is
  // kept and map_case returns its text unmapped.
  thread_local std::unique_ptr<UCaseMap, CaseMapDeleter> map = [] {
    UErrorCode err = U_ZERO_ERROR;
    return std::unique_ptr<UCaseMap, CaseMapDeleter>(ucasemap_open("", 0, &err));
  }();
  return map.get();
}

using MapFn = int32_t (*)(const UCaseMap*, char*, int32_t, const char*, int32_t, UErrorCode*);

std::string map_case(std::string_view in, MapFn fn) {
  // ICU wants valid UTF-8 to give valid UTF-8 back.
  std::string src = from_utf8_lossy(in);
  if (src.empty()) return src;
  UCaseMap* map = case_map();
  if (!map) return src;
  // A guess with room for growth, as mapping can lengthen text: 10 bytes of input get 23.
  std::string out(src.size() + src.size() / 2 + 8, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode err = U_ZERO_ERROR;
    int32_t n = fn(map, out.data(), static_cast<int32_t>(out.size()), src.data(),
                   static_cast<int32_t>(src.size()), &err);
    if (err == U_BUFFER_OVERFLOW_ERROR) {
      // On overflow ICU reports the length it needs, so the second attempt has a buffer of exactly
      // that size.
      out.assign(static_cast<std::size_t>(n), '\0');
      continue;
    }
    // A result that just fills the buffer brings a warning about the missing terminator, which
    // U_FAILURE does not count as an error.
    if (U_FAILURE(err)) return src;
    out.resize(static_cast<std::size_t>(n));
    return out;
  }
  return src;
}

}  // namespace

std::string to_lower(std::string_view s) { return map_case(s, &ucasemap_utf8ToLower); }
std::string to_upper(std::string_view s) { return map_case(s, &ucasemap_utf8ToUpper); }
std::string char_to_lower(char32_t cp) { return to_lower(encode_utf8(cp)); }
// Returns a string because one character can map to several: U+00DF becomes "SS".
std::string char_to_upper(char32_t cp) { return to_upper(encode_utf8(cp)); }

bool is_white_space(char32_t cp) { return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_WHITE_SPACE); }
bool is_alphabetic(char32_t cp) { return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_ALPHABETIC); }

// Wider than the decimal digits: letter numbers such as Roman numeral characters and other numbers
// such as fractions count too.
bool is_numeric(char32_t cp) {
  int8_t t = u_charType(static_cast<UChar32>(cp));
  return t == U_DECIMAL_DIGIT_NUMBER || t == U_LETTER_NUMBER || t == U_OTHER_NUMBER;
}

bool is_alphanumeric(char32_t cp) { return is_alphabetic(cp) || is_numeric(cp); }
bool is_control(char32_t cp) { return u_charType(static_cast<UChar32>(cp)) == U_CONTROL_CHAR; }
bool is_lowercase(char32_t cp) { return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_LOWERCASE); }
bool is_uppercase(char32_t cp) { return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_UPPERCASE); }

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string ascii_upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// Bytes from 0x80 up are copied as they are, so UTF-8 text stays readable.
std::string debug_quoted(std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += "\\u{";
          if (c >= 16) out += kHex[c >> 4];
          out += kHex[c & 15];
          out += '}';
        } else {
          out += ch;
        }
    }
  }
  return out + "\"";
}

// An ASCII byte is judged without decoding or the property lookup: most text trimmed is ASCII.
std::string_view trim_start(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    if (const auto b = static_cast<unsigned char>(s[i]); b < 0x80) {
      if (!ascii_white_space(b)) break;
      ++i;
      continue;
    }
    DecodedChar d = decode_utf8_char(s, i);
    // Invalid UTF-8 counts as text and stops the trimming.
    if (!d.valid || !is_white_space(d.code_point)) break;
    i += d.length;
  }
  return s.substr(i);
}

std::string_view trim_end(std::string_view s) {
  std::size_t end = s.size();
  while (end > 0) {
    if (const auto b = static_cast<unsigned char>(s[end - 1]); b < 0x80) {
      if (!ascii_white_space(b)) break;
      --end;
      continue;
    }
    // Steps back from the last byte to the start of its character, as UTF-8 can't be decoded from
    // its end.
    std::size_t start = floor_char_boundary(s, end - 1);
    DecodedChar d = decode_utf8_char(s, start);
    // The decoded character has to reach exactly to end; otherwise stray bytes follow it and
    // trimming stops.
    if (!d.valid || start + d.length != end || !is_white_space(d.code_point)) break;
    end = start;
  }
  return s.substr(0, end);
}

std::string_view trim(std::string_view s) { return trim_end(trim_start(s)); }

std::string_view ascii_trim(std::string_view s) {
  constexpr std::string_view kWs = " \t\n\r\f\v";
  const auto b = s.find_first_not_of(kWs);
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(kWs) - b + 1);
}

std::u32string to_utf32(std::string_view s) {
  std::u32string out;
  // The byte count is enough room, as a code point takes at least one byte.
  out.reserve(s.size());
  for (auto c : code_points(s)) out.push_back(c.value);
  return out;
}

std::string from_utf32(std::u32string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char32_t c : s) append_utf8(out, c);
  return out;
}

}  // namespace drav::core
