/*
 * Reads JSON text and builds a tree of nodes over it. Reader is a pull parser: its calls move one
 * position through the text, with a stack of open brackets and a state that says what may come
 * next, and the first failure sticks. Document::parse drives it token by token, keeps the children
 * of open containers in shared vectors, and copies them into an arena as one block when the
 * container closes. Strings without escapes stay views into the input, so that text has to outlive
 * the nodes.
 */
#include "drav/core/json/document.h"

#include <charconv>
#include <cstring>

#include "string_scan.h"

namespace drav::json {

namespace {

inline bool is_ws(unsigned char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

// Length of a valid UTF-8 sequence at p (p[0] >= 0x80), or 0 when it is invalid.
inline std::size_t utf8_seq(const unsigned char* p, const unsigned char* end) {
  // A lead byte outside the three ranges below falls through to 0. That covers stray continuation
  // bytes, 0xC0 and 0xC1, which could only start overlong forms, and 0xF5 upward, which would pass
  // U+10FFFF.
  unsigned char c = p[0];
  std::size_t avail = static_cast<std::size_t>(end - p);
  if (c >= 0xC2 && c <= 0xDF) {
    return (avail >= 2 && (p[1] & 0xC0) == 0x80) ? 2 : 0;
  }
  if (c >= 0xE0 && c <= 0xEF) {
    if (avail < 3) return 0;
    unsigned char lo = 0x80, hi = 0xBF;
    // E0 80 80 would be a three-byte spelling of U+0000; a second byte of at least 0xA0 leaves
    // only code points that need three bytes.
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;  // no surrogates
    return (p[1] >= lo && p[1] <= hi && (p[2] & 0xC0) == 0x80) ? 3 : 0;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (avail < 4) return 0;
    unsigned char lo = 0x80, hi = 0xBF;
    // The same idea for four bytes: after F0 a second byte below 0x90 would be overlong, and after
    // F4 one above 0x8F would pass U+10FFFF.
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
    return (p[1] >= lo && p[1] <= hi && (p[2] & 0xC0) == 0x80 && (p[3] & 0xC0) == 0x80) ? 4 : 0;
  }
  return 0;
}

// Returns -1 for a non-digit, so callers have to test the sign before they shift the value into a
// code point.
inline int hex_val(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Appends cp in its shortest UTF-8 form. U+20AC takes the three-byte branch and gives E2 82 AC.
// Surrogates are not filtered here; parse_escape refuses or combines them before it calls.
void put_utf8(std::string& out, std::uint32_t cp) {
  char b[4];
  std::size_t n;
  if (cp < 0x80) {
    b[0] = static_cast<char>(cp);
    n = 1;
  } else if (cp < 0x800) {
    b[0] = static_cast<char>(0xC0 | (cp >> 6));
    b[1] = static_cast<char>(0x80 | (cp & 0x3F));
    n = 2;
  } else if (cp < 0x10000) {
    b[0] = static_cast<char>(0xE0 | (cp >> 12));
    b[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    b[2] = static_cast<char>(0x80 | (cp & 0x3F));
    n = 3;
  } else {
    b[0] = static_cast<char>(0xF0 | (cp >> 18));
    b[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    b[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    b[3] = static_cast<char>(0x80 | (cp & 0x3F));
    n = 4;
  }
  out.append(b, n);
}

}  // namespace

std::string ReadError::text() const {
  if (line == 0) return message;
  return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

drav::Error ReadError::to_error() const { return drav::Error{text(), IoKind::InvalidData, 0}; }

// Turns a count of consumed bytes into a line and column. The column counts bytes, not characters,
// since the last newline consumed: for "a\nbc" with 4 consumed, one newline is passed and the
// column is 2. The text is rescanned from its start, a cost paid only when an error is recorded.
Position position_of(std::string_view text, std::size_t consumed) {
  Position p;
  // A count past the end is clamped, so the scan below stays inside the text.
  if (consumed > text.size()) consumed = text.size();
  const char* s = text.data();
  const char* e = s + consumed;
  const char* line_start = s;
  for (const char* q = s; q < e && (q = static_cast<const char*>(std::memchr(q, '\n', static_cast<std::size_t>(e - q)))) != nullptr; ++q) {
    ++p.line;
    line_start = q + 1;
  }
  p.column = static_cast<std::size_t>(e - line_start);
  return p;
}

// Goes by num alone and does not look at kind. Integers beyond 2^53 may be rounded, since a double
// cannot hold them all.
double Node::as_f64() const {
  switch (num) {
    case NumClass::U64: return static_cast<double>(u64);
    case NumClass::I64: return static_cast<double>(i64);
    case NumClass::F64: return f64;
  }
  return 0;
}

// A linear search in source order. Parsing keeps duplicate keys, and the first one wins here. The
// pointer leads into the document's storage, so it dies with the next parse or trim.
const Node* Node::find(std::string_view key) const {
  for (const Member& m : object())
    if (m.key == key) return &m.value;
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Reader

Reader::Reader(std::string_view text) : text_(text) { stack_.reserve(32); }

// Records the error and makes it final: next() returns Error from then on without reading further.
// `consumed` is the number of bytes counted as read, including the offending one where there is
// one. Returning Token::Error lets callers pass the result straight on.
Reader::Token Reader::fail(Category cat, const char* message, std::size_t consumed) {
  state_ = State::Failed;
  error_.category = cat;
  error_.message = message;
  Position p = position_of(text_, consumed);
  error_.line = p.line;
  error_.column = p.column;
  return Token::Error;
}

inline void Reader::skip_ws() {
  const std::size_t n = text_.size();
  while (pos_ < n && is_ws(static_cast<unsigned char>(text_[pos_]))) ++pos_;
}

// The position an error at the next, not yet read, character reports.
#define PEEK (std::min(pos_ + 1, text_.size()))

// Each call reads up to one token and leaves in state_ what is legal after it. For "[1]" the
// states run Top, ArrFirst, ArrNext, Done, and the tokens are BeginArray, Number, EndArray, End.
Reader::Token Reader::next() {
  const std::size_t n = text_.size();
  switch (state_) {
    case State::Failed:
      return Token::Error;
    case State::Top:
      skip_ws();
      if (pos_ >= n) return fail(Category::Eof, "EOF while parsing a value", PEEK);
      return value_start();
    case State::Done:
      // Only whitespace may follow the top-level value. The state stays Done, so further calls
      // give End again.
      skip_ws();
      if (pos_ < n) return fail(Category::Syntax, "trailing characters", PEEK);
      return Token::End;
    case State::ArrFirst:
    case State::ArrNext: {
      skip_ws();
      if (pos_ >= n) return fail(Category::Eof, "EOF while parsing a list", PEEK);
      char c = text_[pos_];
      // Tested before the comma, so it closes both an empty array and one whose last element was
      // just read. A bracket after a comma never gets here, because the comma and what follows it
      // are handled in one call.
      if (c == ']') {
        token_offset_ = pos_++;
        stack_.pop_back();
        return after_value(Token::EndArray);
      }
      if (state_ == State::ArrNext) {
        if (c != ',') return fail(Category::Syntax, "expected `,` or `]`", PEEK);
        ++pos_;
        skip_ws();
        if (pos_ >= n) return fail(Category::Eof, "EOF while parsing a value", PEEK);
        // Without this check value_start would refuse the bracket with the vaguer "expected
        // value".
        if (text_[pos_] == ']') return fail(Category::Syntax, "trailing comma", PEEK);
      }
      return value_start();
    }
    case State::ObjFirst:
    case State::ObjNext: {
      skip_ws();
      if (pos_ >= n) return fail(Category::Eof, "EOF while parsing an object", PEEK);
      char c = text_[pos_];
      if (c == '}') {
        token_offset_ = pos_++;
        stack_.pop_back();
        return after_value(Token::EndObject);
      }
      if (state_ == State::ObjNext) {
        if (c != ',') return fail(Category::Syntax, "expected `,` or `}`", PEEK);
        ++pos_;
        skip_ws();
        if (pos_ >= n) return fail(Category::Eof, "EOF while parsing a value", PEEK);
        c = text_[pos_];
        if (c == '}') return fail(Category::Syntax, "trailing comma", PEEK);
      }
      if (c != '"') return fail(Category::Syntax, "key must be a string", PEEK);
      // The offset is that of the opening quote; parse_string expects pos_ just behind it.
      token_offset_ = pos_++;
      if (!parse_string()) return Token::Error;
      state_ = State::AfterKey;
      return Token::Key;
    }
    case State::AfterKey:
      skip_ws();
      if (pos_ >= n) return fail(Category::Eof, "EOF while parsing an object", PEEK);
      if (text_[pos_] != ':') return fail(Category::Syntax, "expected `:`", PEEK);
      // The colon is consumed together with the start of the value, so a caller sees Key and then
      // the value's token with nothing between.
      ++pos_;
      skip_ws();
      if (pos_ >= n) return fail(Category::Eof, "EOF while parsing a value", PEEK);
      return value_start();
  }
  return Token::Error;
}

// Sets the state for what follows a finished value. A closing bracket must already be popped from
// stack_, so that its top is the container around the value: nonzero for an object, 0 for an
// array.
Reader::Token Reader::after_value(Token t) {
  if (stack_.empty()) state_ = State::Done;
  else state_ = stack_.back() ? State::ObjNext : State::ArrNext;
  return t;
}

// Dispatches on the first byte of a value. Callers have skipped whitespace and checked that pos_
// is inside the text, as the byte is read without a test.
Reader::Token Reader::value_start() {
  token_offset_ = pos_;
  char c = text_[pos_];
  switch (c) {
    case '{':
    case '[':
      // Checked before the push, so kMaxDepth nested brackets pass and the next one fails. Scalars
      // do not count towards the depth.
      if (stack_.size() + 1 > kMaxDepth) return fail(Category::Syntax, "recursion limit exceeded", PEEK);
      ++pos_;
      stack_.push_back(c == '{' ? 1 : 0);
      state_ = c == '{' ? State::ObjFirst : State::ArrFirst;
      return c == '{' ? Token::BeginObject : Token::BeginArray;
    case '"':
      ++pos_;
      if (!parse_string()) return Token::Error;
      return after_value(Token::String);
    case 't':
      ++pos_;
      if (!parse_ident("rue", 3)) return Token::Error;
      return after_value(Token::True);
    case 'f':
      ++pos_;
      if (!parse_ident("alse", 4)) return Token::Error;
      return after_value(Token::False);
    case 'n':
      ++pos_;
      if (!parse_ident("ull", 3)) return Token::Error;
      return after_value(Token::Null);
    default:
      if (c == '-' || (c >= '0' && c <= '9')) {
        if (!parse_number()) return Token::Error;
        return after_value(Token::Number);
      }
      return fail(Category::Syntax, "expected value", PEEK);
  }
}

// Matches the rest of a literal whose first letter is already consumed. It does not look beyond
// the literal: in "truex" the word passes, and the next call to next() refuses the x.
bool Reader::parse_ident(const char* rest, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (pos_ >= text_.size()) {
      fail(Category::Eof, "EOF while parsing a value", pos_);
      return false;
    }
    if (text_[pos_++] != rest[i]) {
      fail(Category::Syntax, "expected ident", pos_);
      return false;
    }
  }
  return true;
}

// Checks the JSON grammar by hand and gathers the integer part on the way. The result is U64 for
// plain non-negative integers, I64 for negative ones that fit, and F64 for everything else.
bool Reader::parse_number() {
  const std::size_t n = text_.size();
  const std::size_t start = pos_;
  bool neg = false;
  if (text_[pos_] == '-') {
    neg = true;
    ++pos_;
  }
  if (pos_ >= n) {
    fail(Category::Eof, "EOF while parsing a value", pos_);
    return false;
  }
  char c = text_[pos_++];
  std::uint64_t sig = 0;
  bool overflow = false;
  if (c == '0') {
    // JSON allows no leading zeros: "0" and "0.5" pass, "01" fails here.
    if (pos_ < n && text_[pos_] >= '0' && text_[pos_] <= '9') {
      fail(Category::Syntax, "invalid number", PEEK);
      return false;
    }
  } else if (c >= '1' && c <= '9') {
    sig = static_cast<std::uint64_t>(c - '0');
    while (pos_ < n && text_[pos_] >= '0' && text_[pos_] <= '9') {
      std::uint64_t d = static_cast<std::uint64_t>(text_[pos_] - '0');
      // Tests whether sig * 10 + d would wrap, without computing it. With sig at
      // 1844674407370955161, a 5 gives exactly UINT64_MAX and passes, while a 6 lowers the bound
      // to 1844674407370955160 and sets overflow. The remaining digits are still consumed, and the
      // number is then read as a double.
      if (!overflow && (sig > (UINT64_MAX - d) / 10)) overflow = true;
      if (!overflow) sig = sig * 10 + d;
      ++pos_;
    }
  } else {
    fail(Category::Syntax, "invalid number", pos_);
    return false;
  }
  bool is_float = overflow;
  if (pos_ < n && text_[pos_] == '.') {
    ++pos_;
    if (pos_ >= n) {
      fail(Category::Eof, "EOF while parsing a value", PEEK);
      return false;
    }
    if (!(text_[pos_] >= '0' && text_[pos_] <= '9')) {
      fail(Category::Syntax, "invalid number", PEEK);
      return false;
    }
    while (pos_ < n && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
    is_float = true;
  }
  if (pos_ < n && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
    ++pos_;
    if (pos_ < n && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
    if (pos_ >= n) {
      // Cut short after the exponent mark: the text ended, it is not malformed.
      fail(Category::Eof, "EOF while parsing a value", pos_);
      return false;
    }
    char e = text_[pos_++];
    if (!(e >= '0' && e <= '9')) {
      fail(Category::Syntax, "invalid number", pos_);
      return false;
    }
    while (pos_ < n && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
    is_float = true;
  }
  // Keeps the literal as written, sign included, so a caller can still get at digits that a double
  // would round away.
  str_ = text_.substr(start, pos_ - start);
  str_in_input_ = true;
  if (!is_float) {
    if (!neg) {
      num_ = NumClass::U64;
      u64_ = sig;
      return true;
    }
    // A magnitude of 2^63 is INT64_MIN and gets its own case, since the positive value does not
    // fit the signed type and could not be negated. A magnitude one larger falls through and
    // becomes a double.
    if (sig != 0 && sig <= (1ULL << 63)) {
      num_ = NumClass::I64;
      i64_ = sig == (1ULL << 63) ? INT64_MIN : -static_cast<std::int64_t>(sig);
      return true;
    }
    if (sig == 0) {  // "-0" reads as a float, as the relay's reader does
      num_ = NumClass::F64;
      f64_ = -0.0;
      return true;
    }
  }
  num_ = NumClass::F64;
  double v = 0;
  // from_chars ignores the locale and takes the minus sign itself. The grammar was checked above
  // because from_chars is laxer than JSON; it would also accept forms such as "1." or "inf".
  auto r = std::from_chars(str_.data(), str_.data() + str_.size(), v);
  // On this result from_chars leaves v untouched and does not tell too large from too small, so
  // the size is judged from the digits of the literal.
  if (r.ec == std::errc::result_out_of_range) {
    // Tiny values round to zero; huge ones are refused.
    std::size_t int_digits = 0;
    std::size_t i = neg ? 1 : 0;
    while (i < str_.size() && str_[i] == '0') ++i;
    std::size_t first_sig = i;
    while (i < str_.size() && str_[i] >= '0' && str_[i] <= '9') ++i;
    int_digits = i - first_sig;
    long long exp10 = 0;
    auto epos = str_.find_first_of("eE");
    if (epos != std::string_view::npos) {
      std::string_view es = str_.substr(epos + 1);
      bool eneg = !es.empty() && es[0] == '-';
      if (!es.empty() && (es[0] == '-' || es[0] == '+')) es.remove_prefix(1);
      for (char d : es) {
        // Stops growing once six digits are in, so a very long exponent cannot overflow exp10; it
        // stays at 999999 or less.
        if (exp10 < 100000) exp10 = exp10 * 10 + (d - '0');
      }
      if (eneg) exp10 = -exp10;
    }
    if (int_digits > 0 && exp10 + static_cast<long long>(int_digits) > 0) {
      fail(Category::Syntax, "number out of range", pos_);
      return false;
    }
    // The sign survives the rounding: "-1e-400" becomes -0.0.
    v = neg ? -0.0 : 0.0;
  } else if (r.ec != std::errc()) {
    fail(Category::Syntax, "invalid number", pos_);
    return false;
  }
  f64_ = v;
  return true;
}

bool Reader::parse_escape() {
  // pos_ is just past the backslash.
  const std::size_t n = text_.size();
  if (pos_ >= n) {
    fail(Category::Eof, "EOF while parsing a string", pos_);
    return false;
  }
  char c = text_[pos_++];
  switch (c) {
    case '"': scratch_.push_back('"'); return true;
    case '\\': scratch_.push_back('\\'); return true;
    case '/': scratch_.push_back('/'); return true;
    case 'b': scratch_.push_back('\b'); return true;
    case 'f': scratch_.push_back('\f'); return true;
    case 'n': scratch_.push_back('\n'); return true;
    case 'r': scratch_.push_back('\r'); return true;
    case 't': scratch_.push_back('\t'); return true;
    case 'u': break;
    default:
      fail(Category::Syntax, "invalid escape", pos_);
      return false;
  }
  auto hex4 = [&](std::uint32_t& out) -> bool {
    // The length is tested before any digit is read, so the loop needs no bounds check, and a text
    // cut off inside the escape counts as ended early rather than malformed.
    if (pos_ + 4 > n) {
      pos_ = n;
      fail(Category::Eof, "EOF while parsing a string", pos_);
      return false;
    }
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      int h = hex_val(static_cast<unsigned char>(text_[pos_++]));
      if (h < 0) {
        fail(Category::Syntax, "invalid escape", pos_);
        return false;
      }
      v = (v << 4) | static_cast<std::uint32_t>(h);
    }
    out = v;
    return true;
  };
  std::uint32_t n1 = 0;
  if (!hex4(n1)) return false;
  // A low surrogate is valid only as the second half of a pair, and pairs are consumed whole
  // further down.
  if (n1 >= 0xDC00 && n1 <= 0xDFFF) {
    fail(Category::Syntax, "lone leading surrogate in hex escape", pos_);
    return false;
  }
  if (n1 >= 0xD800 && n1 <= 0xDBFF) {
    for (char want : {'\\', 'u'}) {
      if (pos_ >= n) {
        fail(Category::Eof, "EOF while parsing a string", pos_);
        return false;
      }
      if (text_[pos_] != want) {
        ++pos_;
        fail(Category::Syntax, "unexpected end of hex escape", pos_);
        return false;
      }
      ++pos_;
    }
    std::uint32_t n2 = 0;
    if (!hex4(n2)) return false;
    if (n2 < 0xDC00 || n2 > 0xDFFF) {
      fail(Category::Syntax, "lone leading surrogate in hex escape", pos_);
      return false;
    }
    put_utf8(scratch_, (((n1 - 0xD800) << 10) | (n2 - 0xDC00)) + 0x10000);
    return true;
  }
  put_utf8(scratch_, n1);
  return true;
}

// Hands out the last string as an owned one. Decoded text is moved out of scratch_ rather than
// copied. Both sources are then emptied, because str_ may view the moved buffer; a second call for
// the same token returns an empty string.
std::string Reader::take_str() {
  std::string out = str_in_input_ ? std::string(str_) : std::move(scratch_);
  scratch_ = std::string();
  str_ = {};
  return out;
}

bool Reader::parse_string() {
  // pos_ is just past the opening quote.
  const unsigned char* base = reinterpret_cast<const unsigned char*>(text_.data());
  const unsigned char* end = base + text_.size();
  const unsigned char* p = base + pos_;
  // Each escape flushes this run and starts a new one. In "ab\ncd" the bytes ab are copied, the
  // newline is appended, and cd follows at the closing quote.
  const unsigned char* run = p;  // start of the bytes not yet copied to scratch
  bool escaped = false;
  bool bad_utf8 = false;
  for (;;) {
    // The branches below deal with a quote, a backslash, a control byte, and bytes of 0x80 and up.
    // The scan must not stop at any other byte, as utf8_seq would call plain ASCII invalid.
    p = detail::skip_plain_bytes(p, end);
    if (p >= end) {
      pos_ = text_.size();
      fail(Category::Eof, "EOF while parsing a string", pos_);
      return false;
    }
    unsigned char c = *p;
    if (c == '"') {
      // With AtClosingQuote the complaint about bad UTF-8 waits until here, so a control
      // character, a bad escape or a missing quote in the same string is reported instead.
      if (bad_utf8) {
        pos_ = static_cast<std::size_t>(p + 1 - base);
        fail(Category::Syntax, "invalid unicode code point", pos_);
        return false;
      }
      // The common case costs no copy: str_ is a view of the input between the quotes.
      if (!escaped) {
        str_ = std::string_view(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
        str_in_input_ = true;
      } else {
        scratch_.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
        // This view lasts only until the next string with an escape clears scratch_, or take_str
        // empties it. Whoever keeps the text has to copy it before reading on.
        str_ = scratch_;
        str_in_input_ = false;
      }
      pos_ = static_cast<std::size_t>(p + 1 - base);
      return true;
    }
    if (c == '\\') {
      // Cleared at the first escape only; later escapes in the same string add to what is already
      // decoded.
      if (!escaped) {
        scratch_.clear();
        escaped = true;
      }
      scratch_.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
      // p runs ahead of pos_ in this loop. parse_escape works on pos_, so it is brought up to date
      // before the call and read back after it.
      pos_ = static_cast<std::size_t>(p + 1 - base);
      if (!parse_escape()) return false;
      p = base + pos_;
      run = p;
      continue;
    }
    if (c < 0x20) {
      pos_ = static_cast<std::size_t>(p + 1 - base);
      fail(Category::Syntax, "control character (\\u0000-\\u001F) found while parsing a string", pos_);
      return false;
    }
    // In this mode multi-byte sequences are passed over byte by byte without validation.
    if (utf8_ == Utf8::Trusted) {
      ++p;
      continue;
    }
    std::size_t len = utf8_seq(p, end);
    if (len == 0 && utf8_ == Utf8::AtClosingQuote) {
      bad_utf8 = true;
      // An invalid sequence has no length to skip by, so the scan moves on one byte and tries
      // again.
      ++p;
      continue;
    }
    if (len == 0) {
      pos_ = static_cast<std::size_t>(p + 1 - base);
      fail(Category::Syntax, "invalid unicode code point", pos_);
      return false;
    }
    p += len;
  }
}

// Skips whitespace but leaves the next byte unread. Bytes come back as 0 to 255, so -1 can only
// mean the end of the text or an earlier failure.
int Reader::peek_byte() {
  if (state_ == State::Failed) return -1;
  skip_ws();
  return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : -1;
}

Reader::Token Reader::fail_here(Category cat, const char* message, bool at_next) {
  return fail(cat, message, at_next ? PEEK : pos_);
}

// For a caller that has read as many elements as it wants and now requires the end of the array.
// After two elements of "[1,2,3]" the comma is consumed and the 3 is refused as trailing
// characters. A proper bracket goes through next(), which pops the stack and sets the state.
Reader::Token Reader::end_fixed_array() {
  const std::size_t n = text_.size();
  skip_ws();
  if (pos_ >= n) return fail(Category::Eof, "EOF while parsing a list", PEEK);
  char c = text_[pos_];
  if (c == ']') return next();
  if (c == ',') {
    ++pos_;
    skip_ws();
    if (pos_ < n && text_[pos_] == ']') return fail(Category::Syntax, "trailing comma", PEEK);
  }
  return fail(Category::Syntax, "trailing characters", PEEK);
}

// Passed-over values keep their own stack: they may nest deeper than read ones, and their
// strings are only scanned for the closing quote (nothing of them is kept).
Reader::Token Reader::skip_value() {
  const std::size_t n = text_.size();
  if (state_ == State::Failed) return Token::Error;
  // In this mode the value is read with next(), so it meets the same depth, number and string
  // checks as any other. The value is complete when the stack is back at its starting depth: for
  // "[1]" it rises by one at the bracket and returns at EndArray.
  if (read_passed_over_) {
    const std::size_t depth = stack_.size();
    for (;;) {
      const Token t = next();
      if (t == Token::Error || stack_.size() == depth) return t;
      // A closing bracket where a value was due: what the unread pass says there.
      if (stack_.size() < depth) return fail(Category::Syntax, "expected value", token_offset_ + 1);
    }
  }
  // After a key the colon is still unread, and the loop below expects to start at a value.
  if (state_ == State::AfterKey) {
    skip_ws();
    if (pos_ >= n) return fail(Category::Eof, "EOF while parsing an object", PEEK);
    if (text_[pos_] != ':') return fail(Category::Syntax, "expected `:`", PEEK);
    ++pos_;
  }
  skip_stack_.clear();
  auto digits = [&] {
    while (pos_ < n && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
  };
  // Checks the grammar only and computes nothing, so "1e999", which parse_number refuses as out of
  // range, passes here.
  auto skip_number = [&]() -> bool {
    // pos_ at the first digit (after any minus sign).
    char c = pos_ < n ? text_[pos_] : '\0';
    if (pos_ < n) ++pos_;
    if (c == '0') {
      // The comma operator records the error and then yields false; the lambdas here all fail this
      // way.
      if (pos_ < n && text_[pos_] >= '0' && text_[pos_] <= '9') return fail(Category::Syntax, "invalid number", PEEK), false;
    } else if (c >= '1' && c <= '9') {
      digits();
    } else {
      return fail(Category::Syntax, "invalid number", pos_), false;
    }
    if (pos_ < n && text_[pos_] == '.') {
      ++pos_;
      if (!(pos_ < n && text_[pos_] >= '0' && text_[pos_] <= '9')) return fail(Category::Syntax, "invalid number", PEEK), false;
      digits();
    }
    if (pos_ < n && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      ++pos_;
      if (pos_ < n && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
      char e = pos_ < n ? text_[pos_] : '\0';
      if (pos_ < n) ++pos_;
      if (!(e >= '0' && e <= '9')) return fail(Category::Syntax, "invalid number", pos_), false;
      digits();
    }
    return true;
  };
  auto skip_string = [&]() -> bool {
    // pos_ just past the opening quote.
    const unsigned char* base = reinterpret_cast<const unsigned char*>(text_.data());
    for (;;) {
      while (pos_ < n) {
        unsigned char c = base[pos_];
        if (c == '"' || c == '\\' || c < 0x20) break;
        ++pos_;
      }
      if (pos_ >= n) return fail(Category::Eof, "EOF while parsing a string", pos_), false;
      unsigned char c = base[pos_];
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (c < 0x20) return fail(Category::Syntax, "control character (\\u0000-\\u001F) found while parsing a string", pos_), false;
      ++pos_;
      if (pos_ >= n) return fail(Category::Eof, "EOF while parsing a string", pos_), false;
      char e = text_[pos_++];
      if (e == 'u') {
        if (pos_ + 4 > n) {
          pos_ = n;
          return fail(Category::Eof, "EOF while parsing a string", pos_), false;
        }
        for (int i = 0; i < 4; ++i)
          if (hex_val(base[pos_++]) < 0) return fail(Category::Syntax, "invalid escape", pos_), false;
      } else if (!(e == '"' || e == '\\' || e == '/' || e == 'b' || e == 'f' || e == 'n' || e == 'r' || e == 't')) {
        return fail(Category::Syntax, "invalid escape", pos_), false;
      }
    }
  };
  auto ident = [&](const char* rest, std::size_t len) -> bool {
    for (std::size_t i = 0; i < len; ++i) {
      if (pos_ >= n) return fail(Category::Eof, "EOF while parsing a value", pos_), false;
      if (text_[pos_++] != rest[i]) return fail(Category::Syntax, "expected ident", pos_), false;
    }
    return true;
  };
  // The token of the value finished last. When the outermost value ends, this is what the caller
  // receives, for example EndArray for a whole skipped array.
  Token last = Token::Null;
  for (;;) {
    // One value.
    skip_ws();
    if (pos_ >= n) return fail(Category::Eof, "EOF while parsing a value", PEEK);
    // Only the outermost value sets the offset, so afterwards it points at the start of what was
    // skipped.
    if (skip_stack_.empty()) token_offset_ = pos_;
    char c = text_[pos_];
    bool opened = false;
    switch (c) {
      case 'n': ++pos_; if (!ident("ull", 3)) return Token::Error; last = Token::Null; break;
      case 't': ++pos_; if (!ident("rue", 3)) return Token::Error; last = Token::True; break;
      case 'f': ++pos_; if (!ident("alse", 4)) return Token::Error; last = Token::False; break;
      case '"': ++pos_; if (!skip_string()) return Token::Error; last = Token::String; break;
      case '[':
      case '{':
        ++pos_;
        skip_stack_.push_back(c == '{' ? 1 : 0);
        opened = true;
        break;
      default:
        if (c == '-') {
          ++pos_;
          if (!skip_number()) return Token::Error;
        } else if (c >= '0' && c <= '9') {
          if (!skip_number()) return Token::Error;
        } else {
          return fail(Category::Syntax, "expected value", PEEK);
        }
        last = Token::Number;
        break;
    }
    // The stack is empty only if the outermost value was a scalar. after_value then moves the
    // reader on, as if next() had read the value.
    if (skip_stack_.empty()) return after_value(last);
    // After a value or an opening bracket: commas and closings.
    bool accept_comma = !opened;
    // Runs until another value is due or the outermost bracket closes. In "[[1],2]" the inner
    // bracket closes after the 1, the loop goes round, takes the comma and leaves to read the 2;
    // the last bracket empties the stack and returns.
    for (;;) {
      skip_ws();
      const bool obj = skip_stack_.back() != 0;
      if (pos_ >= n) return fail(Category::Eof, obj ? "EOF while parsing an object" : "EOF while parsing a list", PEEK);
      char d = text_[pos_];
      if (d == ',' && accept_comma) {
        ++pos_;
        break;
      }
      if ((d == ']' && !obj) || (d == '}' && obj)) {
        ++pos_;
        skip_stack_.pop_back();
        last = obj ? Token::EndObject : Token::EndArray;
        if (skip_stack_.empty()) return after_value(last);
        // The container just closed is itself a finished value, so a comma may follow it even if
        // it was empty.
        accept_comma = true;
        continue;
      }
      // After a finished value only a comma or the matching bracket will do. Right after an
      // opening bracket the byte is left for the code that reads the first element or key.
      if (accept_comma) return fail(Category::Syntax, obj ? "expected `,` or `}`" : "expected `,` or `]`", PEEK);
      break;
    }
    // In an object the key and its colon are consumed here, so each round of the outer loop starts
    // at a value.
    if (skip_stack_.back() != 0) {
      skip_ws();
      if (pos_ >= n) return fail(Category::Eof, "EOF while parsing an object", PEEK);
      if (text_[pos_] != '"') return fail(Category::Syntax, "key must be a string", PEEK);
      ++pos_;
      if (!skip_string()) return Token::Error;
      skip_ws();
      if (pos_ >= n) return fail(Category::Eof, "EOF while parsing an object", PEEK);
      if (text_[pos_] != ':') return fail(Category::Syntax, "expected `:`", PEEK);
      ++pos_;
    }
  }
}

#undef PEEK

// ---------------------------------------------------------------------------------------------
// Document

namespace {

// Bump allocator; keeps its biggest block across resets.
class Arena {
 public:
  void* alloc(std::size_t bytes) {
    // Rounds up to a multiple of 8, so 13 bytes take 16 and the next allocation starts at a
    // multiple of 8 within its block.
    bytes = (bytes + 7) & ~std::size_t{7};
    // A request that does not fit opens a new block. What is left of the old one stays unused
    // until a reset.
    if (bytes > left_) grow(bytes);
    void* p = cur_;
    cur_ += bytes;
    left_ -= bytes;
    return p;
  }
  // Counts the bytes held in blocks, not the bytes handed out.
  std::size_t reserved() const {
    std::size_t n = 0;
    for (std::size_t s : sizes_) n += s;
    return n;
  }
  void release() {
    blocks_.clear();
    sizes_.clear();
    cur_ = nullptr;
    left_ = 0;
    next_ = 16 << 10;
  }
  // Rewinds the arena for the next parse, which invalidates every pointer it has given out. No
  // destructors run, so it suits only types that need none.
  void reset() {
    if (blocks_.size() > 1) {
      std::size_t best = 0;
      for (std::size_t i = 1; i < blocks_.size(); ++i)
        if (sizes_[i] > sizes_[best]) best = i;
      // Moved out first, since clearing the vector would free the block along with the others.
      std::unique_ptr<std::byte[]> keep = std::move(blocks_[best]);
      std::size_t ks = sizes_[best];
      blocks_.clear();
      sizes_.clear();
      blocks_.push_back(std::move(keep));
      sizes_.push_back(ks);
    }
    if (!blocks_.empty()) {
      cur_ = blocks_[0].get();
      left_ = sizes_[0];
    }
  }

 private:
  void grow(std::size_t at_least) {
    // Blocks double from 16 KiB up to 64 MiB, and a larger request gets a block of its own size.
    // If the first request is 40 KiB, that block is 40 KiB and the next one at least 32 KiB.
    std::size_t size = std::max<std::size_t>(at_least, next_);
    next_ = std::min<std::size_t>(next_ * 2, std::size_t{64} << 20);
    blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(size));
    sizes_.push_back(size);
    cur_ = blocks_.back().get();
    left_ = size;
  }
  std::vector<std::unique_ptr<std::byte[]>> blocks_;
  // Parallel to blocks_: entry i is the size of block i, so the two are changed together.
  std::vector<std::size_t> sizes_;
  std::byte* cur_ = nullptr;
  std::size_t left_ = 0;
  std::size_t next_ = 16 << 10;
};

}  // namespace

// Lives on the heap behind impl_, so moving a Document leaves its nodes and text where they were.
// Views into owned stay valid even when the string is short enough to be stored inside the string
// object.
struct Document::Impl {
  Arena arena;
  std::string owned;
  std::string_view text;
  Node root;
  std::vector<Node> elems;    // open arrays' elements
  std::vector<Member> mems;   // open objects' members
  struct Frame {
    bool object;
    std::size_t start;  // index into elems or mems
    std::size_t offset;
  };
  std::vector<Frame> frames;
};

Document::Document() : impl_(std::make_unique<Impl>()) {}
Document::~Document() = default;
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;

const Node& Document::root() const { return impl_->root; }
std::string_view Document::text() const { return impl_->text; }

// Drops the parsed tree and frees large buffers, while smaller ones are kept for reuse. The limit
// applies to each buffer separately, so the total kept can exceed keep_bytes. Nodes and views
// obtained earlier are invalid afterwards.
void Document::trim(std::size_t keep_bytes) {
  Impl& d = *impl_;
  // The root and the text view are cleared first, as they refer to memory released below.
  d.root = Node();
  d.text = {};
  // clear() would keep the capacity; swapping with a temporary gives the memory back.
  if (d.owned.capacity() > keep_bytes) std::string().swap(d.owned);
  else d.owned.clear();
  if (d.arena.reserved() > keep_bytes) d.arena.release();
  if (d.elems.capacity() * sizeof(Node) > keep_bytes) std::vector<Node>().swap(d.elems);
  if (d.mems.capacity() * sizeof(Member) > keep_bytes) std::vector<Member>().swap(d.mems);
}

ReadResult<const Node*> Document::parse_owned(std::string text) {
  // The text is moved to its final place before parsing, because the nodes will hold views into
  // it.
  impl_->owned = std::move(text);
  return parse(impl_->owned);
}

// Builds the tree without recursion, so nesting uses frames rather than the call stack. Each call
// discards the previous result. The caller keeps `text` alive for as long as the nodes are used,
// unless it came through parse_owned.
ReadResult<const Node*> Document::parse(std::string_view text) {
  Impl& d = *impl_;
  // Equal pointers mean the call came from parse_owned, and clearing would then wipe the very text
  // about to be parsed.
  if (text.data() != d.owned.data()) d.owned.clear();
  d.arena.reset();
  d.text = text;
  d.root = Node();
  d.elems.clear();
  d.mems.clear();
  d.frames.clear();
  Reader r(text);
  Node pending;
  for (;;) {
    Reader::Token t = r.next();
    bool have_value = false;
    switch (t) {
      case Reader::Token::Error:
        return std::unexpected(r.error());
      case Reader::Token::End:
        // Returned only at End, so anything but whitespace after the top-level value makes the
        // parse fail even though the root is already filled in.
        return &d.root;
      case Reader::Token::BeginObject:
      case Reader::Token::BeginArray: {
        bool obj = t == Reader::Token::BeginObject;
        // Notes where this container's children will begin in the shared vector. They are
        // everything from that index on when the bracket closes.
        d.frames.push_back({obj, obj ? d.mems.size() : d.elems.size(), r.token_offset()});
        continue;
      }
      case Reader::Token::Key: {
        // The member is added before its value is known. Members of a nested object pile up behind
        // it but are cut off when that object closes, so it is the last entry again when its value
        // is stored.
        Member& m = d.mems.emplace_back();
        if (r.str_in_input()) {
          m.key = r.str();
        } else {
          // A decoded key lies in the reader's scratch buffer, which the next escaped string
          // overwrites, so it is copied to the arena. It has at least one byte, as every escape
          // decodes to something.
          char* s = static_cast<char*>(d.arena.alloc(r.str().size()));
          std::memcpy(s, r.str().data(), r.str().size());
          m.key = std::string_view(s, r.str().size());
        }
        m.key_offset = r.token_offset();
        continue;
      }
      case Reader::Token::EndObject:
      case Reader::Token::EndArray: {
        Impl::Frame f = d.frames.back();
        d.frames.pop_back();
        pending = Node();
        pending.offset = f.offset;
        if (f.object) {
          std::size_t cnt = d.mems.size() - f.start;
          pending.kind = Kind::Object;
          pending.count = static_cast<std::uint32_t>(cnt);
          // An empty object gets a null pointer and a count of 0, and takes nothing from the
          // arena.
          Member* dst = cnt ? static_cast<Member*>(d.arena.alloc(cnt * sizeof(Member))) : nullptr;
          // A raw byte copy, which requires Member and Node to stay trivially copyable. A field
          // that owns memory would break this, and the arena would never destroy it.
          if (cnt) std::memcpy(static_cast<void*>(dst), d.mems.data() + f.start, cnt * sizeof(Member));
          pending.members = dst;
          d.mems.resize(f.start);
        } else {
          // For "[1,[2,3]]" the inner array starts at index 1. When it closes, two nodes are
          // copied out, elems shrinks to one, and the inner array is pushed as the second element
          // of the outer.
          std::size_t cnt = d.elems.size() - f.start;
          pending.kind = Kind::Array;
          pending.count = static_cast<std::uint32_t>(cnt);
          Node* dst = cnt ? static_cast<Node*>(d.arena.alloc(cnt * sizeof(Node))) : nullptr;
          if (cnt) std::memcpy(static_cast<void*>(dst), d.elems.data() + f.start, cnt * sizeof(Node));
          pending.elems = dst;
          d.elems.resize(f.start);
        }
        have_value = true;
        break;
      }
      case Reader::Token::String:
        pending = Node();
        pending.kind = Kind::String;
        pending.offset = r.token_offset();
        if (r.str_in_input()) {
          pending.str = r.str();
        } else {
          char* s = static_cast<char*>(d.arena.alloc(r.str().size()));
          std::memcpy(s, r.str().data(), r.str().size());
          pending.str = std::string_view(s, r.str().size());
        }
        have_value = true;
        break;
      case Reader::Token::Number:
        pending = Node();
        pending.kind = Kind::Number;
        pending.offset = r.token_offset();
        // For a number this is always a view of the input, so unlike a string it needs no copy.
        pending.str = r.str();
        pending.num = r.num_class();
        if (pending.num == NumClass::U64) pending.u64 = r.u64();
        else if (pending.num == NumClass::I64) pending.i64 = r.i64();
        else pending.f64 = r.f64();
        have_value = true;
        break;
      case Reader::Token::True:
      case Reader::Token::False:
        pending = Node();
        pending.kind = Kind::Bool;
        pending.boolean = t == Reader::Token::True;
        pending.offset = r.token_offset();
        have_value = true;
        break;
      case Reader::Token::Null:
        // Sets no kind, so this relies on a default Node being a null value.
        pending = Node();
        pending.offset = r.token_offset();
        have_value = true;
        break;
    }
    if (!have_value) continue;
    // Attaches the finished value: to the root if nothing is open, to the latest key of an open
    // object, or to the end of an open array. The closing cases pop their frame first, so a
    // container is attached to its parent and not to itself.
    if (d.frames.empty()) {
      d.root = pending;
    } else if (d.frames.back().object) {
      d.mems.back().value = pending;
    } else {
      d.elems.push_back(pending);
    }
  }
}

}  // namespace drav::json
