#include "drav/core/json/writer.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include <unicode/uchar.h>

#include "string_scan.h"

namespace drav::json {

namespace {

// At a non-ASCII byte: the length of the valid sequence (good = true), or of the maximal
// invalid part that one U+FFFD replaces (good = false).
std::size_t utf8_step(const unsigned char* p, const unsigned char* end, bool& good) {
  unsigned char c = p[0];
  std::size_t need;
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    need = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    good = false;
    return 1;
  }
  std::size_t i = 1;
  for (; i < need; ++i) {
    if (p + i >= end) break;
    unsigned char b = p[i];
    if (i == 1 ? (b < lo || b > hi) : (b & 0xC0) != 0x80) break;
  }
  good = i == need;
  return i;
}

constexpr char kHex[] = "0123456789abcdef";

struct Shortest {
  bool neg = false;
  char digits[32];
  int n = 0;   // digit count
  int kk = 0;  // value = 0.digits * 10^kk
};

template <class F>
Shortest shortest(F v) {
  Shortest s;
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  const char* p = buf;
  const char* e = r.ptr;
  if (*p == '-') {
    s.neg = true;
    ++p;
  }
  int exp = 0;
  for (; p < e && *p != 'e'; ++p)
    if (*p != '.') s.digits[s.n++] = *p;
  if (p < e) {
    ++p;
    bool eneg = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    std::from_chars(p, e, exp);
    if (eneg) exp = -exp;
  }
  s.kk = exp + 1;
  return s;
}

void put_exponent(std::string& out, int e) {
  if (e < 0) {
    out.push_back('-');
    e = -e;
  }
  char b[8];
  auto r = std::to_chars(b, b + sizeof b, e);
  out.append(b, r.ptr);
}

// The layout of the relay's float printer: plain up to `max_int` integer digits, plain with
// leading zeros down to `min_kk`, else d.ddde±x.
void format_shortest(std::string& out, const Shortest& s, int max_int, int min_kk) {
  if (s.neg) out.push_back('-');
  const int n = s.n;
  const int kk = s.kk;
  const int k = kk - n;
  if (k >= 0 && kk <= max_int) {
    out.append(s.digits, static_cast<std::size_t>(n));
    out.append(static_cast<std::size_t>(k), '0');
    out.append(".0");
  } else if (kk > 0 && kk <= max_int) {
    out.append(s.digits, static_cast<std::size_t>(kk));
    out.push_back('.');
    out.append(s.digits + kk, static_cast<std::size_t>(n - kk));
  } else if (kk > min_kk && kk <= 0) {
    out.append("0.");
    out.append(static_cast<std::size_t>(-kk), '0');
    out.append(s.digits, static_cast<std::size_t>(n));
  } else if (n == 1) {
    out.push_back(s.digits[0]);
    out.push_back('e');
    put_exponent(out, kk - 1);
  } else {
    out.push_back(s.digits[0]);
    out.push_back('.');
    out.append(s.digits + 1, static_cast<std::size_t>(n - 1));
    out.push_back('e');
    put_exponent(out, kk - 1);
  }
}

}  // namespace

bool append_escaped(std::string& out, std::string_view str) {
  // Written straight into the buffer: no byte takes more than six (a \u escape; U+FFFD's three
  // stand for at least one bad byte), plus the quotes.
  const std::size_t old = out.size();
  bool all_good = true;
  out.resize_and_overwrite(old + 2 + str.size() * 6, [&](char* buf, std::size_t) {
    char* w = buf + old;
    *w++ = '"';
    const unsigned char* p = reinterpret_cast<const unsigned char*>(str.data());
    const unsigned char* end = p + str.size();
    while (p < end) {
      const unsigned char* plain = detail::skip_plain_bytes(p, end);
      std::memcpy(w, p, static_cast<std::size_t>(plain - p));
      w += plain - p;
      p = plain;
      if (p >= end) break;
      unsigned char c = *p;
      if (c >= 0x80) {
        bool good = false;
        std::size_t len = utf8_step(p, end, good);
        if (good) {
          std::memcpy(w, p, len);
          w += len;
        } else {
          std::memcpy(w, "\xEF\xBF\xBD", 3);
          w += 3;
          all_good = false;
        }
        p += len;
        continue;
      }
      *w++ = '\\';
      switch (c) {
        case '"': *w++ = '"'; break;
        case '\\': *w++ = '\\'; break;
        case '\b': *w++ = 'b'; break;
        case '\t': *w++ = 't'; break;
        case '\n': *w++ = 'n'; break;
        case '\f': *w++ = 'f'; break;
        case '\r': *w++ = 'r'; break;
        default:
          *w++ = 'u';
          *w++ = '0';
          *w++ = '0';
          *w++ = kHex[c >> 4];
          *w++ = kHex[c & 15];
      }
      ++p;
    }
    *w++ = '"';
    return static_cast<std::size_t>(w - buf);
  });
  return all_good;
}

void append_f64(std::string& out, double v) {
  if (!std::isfinite(v)) {
    out.append("null");
    return;
  }
  if (v == 0) {
    out.append(std::signbit(v) ? "-0.0" : "0.0");
    return;
  }
  format_shortest(out, shortest(v), 16, -5);
}

void append_f32(std::string& out, float v) {
  if (!std::isfinite(v)) {
    out.append("null");
    return;
  }
  if (v == 0) {
    out.append(std::signbit(v) ? "-0.0" : "0.0");
    return;
  }
  format_shortest(out, shortest(v), 13, -6);
}

void append_u128(std::string& out, unsigned __int128 v) {
  char b[40];
  int i = 40;
  do {
    b[--i] = static_cast<char>('0' + static_cast<int>(v % 10));
    v /= 10;
  } while (v != 0);
  out.append(b + i, static_cast<std::size_t>(40 - i));
}

std::string describe_f64(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  if (v == 0) return std::signbit(v) ? "-0.0" : "0.0";
  Shortest s = shortest(v);
  std::string out;
  if (s.neg) out.push_back('-');
  const int n = s.n, kk = s.kk, k = kk - n;
  if (kk <= 0) {
    out.append("0.");
    out.append(static_cast<std::size_t>(-kk), '0');
    out.append(s.digits, static_cast<std::size_t>(n));
  } else if (k >= 0) {
    out.append(s.digits, static_cast<std::size_t>(n));
    out.append(static_cast<std::size_t>(k), '0');
    out.append(".0");
  } else {
    out.append(s.digits, static_cast<std::size_t>(kk));
    out.push_back('.');
    out.append(s.digits + kk, static_cast<std::size_t>(n - kk));
  }
  return out;
}

std::string describe_string(std::string_view s) {
  std::string out = "\"";
  const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data());
  const unsigned char* end = p + s.size();
  while (p < end) {
    unsigned char c = *p;
    if (c < 0x80) {
      switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\t': out.append("\\t"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\0': out.append("\\0"); break;
        default:
          if (c < 0x20 || c == 0x7F) {
            out.append("\\u{");
            if (c >= 16) out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
            out.push_back('}');
          } else {
            out.push_back(static_cast<char>(c));
          }
      }
      ++p;
      continue;
    }
    bool good = false;
    std::size_t len = utf8_step(p, end, good);
    if (!good) {
      out.append("\xEF\xBF\xBD");
      p += len;
      continue;
    }
    // Messages quote a text as the peers' readers do: characters that do not print on their
    // own (controls, format characters, separators other than the space, private use,
    // unassigned, combining extensions) as \u{hex}.
    const char32_t cp = len == 2   ? ((c & 0x1Fu) << 6) | (p[1] & 0x3Fu)
                  : len == 3 ? ((c & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu)
                             : ((c & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu);
    const auto cls = static_cast<UCharCategory>(u_charType(static_cast<UChar32>(cp)));
    const bool hidden = cls == U_CONTROL_CHAR || cls == U_FORMAT_CHAR || cls == U_PRIVATE_USE_CHAR ||
                        cls == U_UNASSIGNED || cls == U_LINE_SEPARATOR || cls == U_PARAGRAPH_SEPARATOR ||
                        cls == U_SPACE_SEPARATOR || u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_GRAPHEME_EXTEND);
    if (hidden) {
      char digits[8];
      const auto written = std::to_chars(digits, digits + sizeof digits, static_cast<std::uint32_t>(cp), 16);
      out.append("\\u{");
      out.append(digits, written.ptr);
      out.push_back('}');
    } else {
      out.append(reinterpret_cast<const char*>(p), len);
    }
    p += len;
  }
  out.push_back('"');
  return out;
}

// ---------------------------------------------------------------------------------------------

void Writer::indent() {
  out_.push_back('\n');
  out_.append(depth_ * 2, ' ');
}

std::uint8_t& Writer::top() {
  return depth_ <= kInlineDepth ? shallow_[depth_ - 1] : deep_[depth_ - 1 - kInlineDepth];
}

void Writer::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (depth_ == 0) return;
  std::uint8_t& t = top();
  if (t) out_.push_back(',');
  t = 1;
  if (pretty_) indent();
}

void Writer::open(char bracket) {
  before_value();
  out_.push_back(bracket);
  if (depth_ < kInlineDepth) shallow_[depth_] = 0;
  else deep_.push_back(0);
  ++depth_;
}

void Writer::close(char bracket) {
  bool had = top();
  if (depth_ > kInlineDepth) deep_.pop_back();
  --depth_;
  if (pretty_ && had) indent();
  out_.push_back(bracket);
}

void Writer::begin_object() { open('{'); }
void Writer::end_object() { close('}'); }
void Writer::begin_array() { open('['); }
void Writer::end_array() { close(']'); }

void Writer::key(std::string_view k) {
  before_value();
  append_escaped(out_, k);
  if (pretty_) out_.append(": ");
  else out_.push_back(':');
  after_key_ = true;
}

void Writer::string(std::string_view s) {
  before_value();
  append_escaped(out_, s);
}

void Writer::boolean(bool b) {
  before_value();
  out_.append(b ? "true" : "false");
}

void Writer::null() {
  before_value();
  out_.append("null");
}

void Writer::u64(std::uint64_t v) {
  before_value();
  char b[24];
  auto r = std::to_chars(b, b + sizeof b, v);
  out_.append(b, r.ptr);
}

void Writer::i64(std::int64_t v) {
  before_value();
  char b[24];
  auto r = std::to_chars(b, b + sizeof b, v);
  out_.append(b, r.ptr);
}

void Writer::u128(unsigned __int128 v) {
  before_value();
  append_u128(out_, v);
}

void Writer::f64(double v) {
  before_value();
  append_f64(out_, v);
}

void Writer::f32(float v) {
  before_value();
  append_f32(out_, v);
}

}  // namespace drav::json
