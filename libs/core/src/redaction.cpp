#include "drav/core/redaction.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "drav/core/regex.h"

namespace drav::core {

namespace {

// ---- small character helpers (ASCII unless said) ----

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_alpha(char c) { return is_lower(c) || is_upper(c); }
bool is_alnum(char c) { return is_alpha(c) || is_digit(c); }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_ident_char(char c) { return is_alnum(c) || c == '_' || c == '$'; }
bool is_quote(char c) { return c == '"' || c == '\'' || c == '`'; }

// Decodes one UTF-8 character at `i`; an invalid sequence counts as one byte, -1.
std::pair<long, std::size_t> decode_at(std::string_view s, std::size_t i) {
  auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) return {b, 1};
  std::size_t len = 0;
  long cp = 0;
  long min = 0;
  if ((b & 0xE0) == 0xC0) { len = 2; cp = b & 0x1F; min = 0x80; }
  else if ((b & 0xF0) == 0xE0) { len = 3; cp = b & 0x0F; min = 0x800; }
  else if ((b & 0xF8) == 0xF0) { len = 4; cp = b & 0x07; min = 0x10000; }
  else return {-1, 1};
  if (i + len > s.size()) return {-1, 1};
  for (std::size_t k = 1; k < len; ++k) {
    auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) return {-1, 1};
    cp = (cp << 6) | (c & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {-1, 1};
  return {cp, len};
}

// Unicode White_Space.
bool is_space_cp(long cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 ||
         cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 ||
         cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

// Length of the Unicode white space that ends just before byte `end`, or 0.
std::size_t space_before(std::string_view s, std::size_t end) {
  for (std::size_t len = 1; len <= 4 && len <= end; ++len) {
    std::size_t start = end - len;
    auto b = static_cast<unsigned char>(s[start]);
    if ((b & 0xC0) == 0x80) continue;
    auto [cp, n] = decode_at(s, start);
    return (n == len && is_space_cp(cp)) ? len : 0;
  }
  return 0;
}

std::string_view trim_unicode_space(std::string_view s) {
  std::size_t a = 0;
  while (a < s.size()) {
    auto [cp, n] = decode_at(s, a);
    if (!is_space_cp(cp)) break;
    a += n;
  }
  std::size_t b = s.size();
  while (b > a) {
    std::size_t n = space_before(s, b);
    if (n == 0) break;
    b -= n;
  }
  return s.substr(a, b - a);
}

bool holds_unicode_space(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    auto [cp, n] = decode_at(s, i);
    if (is_space_cp(cp)) return true;
    i += n;
  }
  return false;
}

std::size_t utf8_chars(std::string_view s) {
  std::size_t n = 0;
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// The last white-space-separated word of a match (empty when it has none).
std::string_view last_word(std::string_view s) {
  std::size_t end = s.size();
  while (end > 0) {
    std::size_t n = space_before(s, end);
    if (n == 0) break;
    end -= n;
  }
  std::size_t start = end;
  while (start > 0 && space_before(s, start) == 0) {
    --start;
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
  }
  return s.substr(start, end - start);
}

bool is_commit_hash(std::string_view s) {
  if (s.size() != 40) return false;
  for (char c : s) {
    if (!is_hex(c)) return false;
  }
  return true;
}

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool ends_with(std::string_view s, std::string_view p) {
  return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

// ---- the compiled patterns, each built once on first use ----

RegexOptions caseless() {
  RegexOptions o;
  o.caseless = true;
  return o;
}

struct Row {
  Regex re;
  RedactionKind kind;
};

// The compiled patterns are never destroyed: workers that redact may still be running
// while the process exits.
const std::vector<Row>& table() {
  static const std::vector<Row>& rows = *new std::vector<Row>([] {
    using K = RedactionKind;
    // Vendor prefixes follow each vendor's published key and token formats.
    const std::array<std::pair<const char*, K>, 21> src = {{
        {R"(-----BEGIN[^\n]*-----(?s:.*?)(?:-----END[^\n]*-----|\z))", K::PemBlock},
        // A scheme word after the separator ("Authorization: Bearer x") belongs to the
        // value, so the credential after it goes too.
        {R"((api[_-]?key|secret|password|token|bearer|authorization|private[_-]?key)\s*[=:]\s*(?:(?:bearer|basic)\s+)?\S+)",
         K::Assignment},
        {R"(\bbearer\s+[A-Za-z0-9._\-+/=]{8,})", K::Token},
        {R"(sk-ant-[A-Za-z0-9_\-]{16,})", K::Token},
        {R"(sk-[A-Za-z0-9_\-]{16,})", K::Token},
        {R"((?:sk|rk)_(?:live|test)_[A-Za-z0-9]{8,})", K::Token},
        {R"(whsec_[A-Za-z0-9_\-]{8,})", K::Token},
        {R"(gh[pousr]_[A-Za-z0-9]{16,})", K::Token},
        {R"(github_pat_[A-Za-z0-9_]{16,})", K::Token},
        {R"(dravw_[A-Za-z0-9._\-]{8,})", K::Token},
        {R"(drav[kr]_[A-Za-z0-9]{8,})", K::Token},
        {R"(xox[abprs]-[A-Za-z0-9\-]{8,})", K::Token},
        {R"(glpat-[A-Za-z0-9_\-]{16,})", K::Token},
        {R"((?:gsk_|hf_|npm_)[A-Za-z0-9_\-]{16,})", K::Token},
        {R"(xai-[A-Za-z0-9]{16,})", K::Token},
        {R"(AIza[A-Za-z0-9_\-]{20,})", K::Token},
        {R"(ya29\.[A-Za-z0-9_\-]{10,})", K::Token},
        {R"(drav_[A-Za-z0-9._\-]{10,})", K::Token},
        {R"(\b(?:AKIA|ASIA)[A-Z0-9]{16}\b)", K::Token},
        {R"(\beyJ[A-Za-z0-9_\-]{4,}\.[A-Za-z0-9_\-]{4,}\.[A-Za-z0-9_\-]{4,})", K::Token},
        // Starting only where a run of local-part characters begins (or where the scan
        // resumes) finds the same leftmost matches in linear time.
        {R"((?:\G|(?<![A-Za-z0-9._%+\-]))[A-Za-z0-9._%+\-]+@[A-Za-z0-9.\-]+\.[A-Za-z]{2,})",
         K::Email},
    }};
    std::vector<Row> out;
    out.reserve(src.size());
    for (std::size_t i = 0; i < src.size(); ++i) {
      RegexOptions o = (i == 1 || i == 2) ? caseless() : RegexOptions{};
      // The PEM body is one lazy scan, linear but long: a step limit would let a very
      // large unterminated block through unmasked.
      if (src[i].second == K::PemBlock) o.match_limit = 0xFFFFFFFFu;
      out.push_back({Regex::must(src[i].first, o), src[i].second});
    }
    return out;
  }());
  return rows;
}

// Long tokens are whole runs of [A-Za-z0-9_+=-] of 32 bytes or more, found by hand: the
// pattern would try a match at every byte of the text.
constexpr std::array<bool, 256> kTokenByte = [] {
  std::array<bool, 256> t{};
  for (int c = 0; c < 256; ++c)
    t[c] = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '-' ||
           c == '+' || c == '=';
  return t;
}();
bool is_token_byte(char c) { return kTokenByte[static_cast<unsigned char>(c)]; }
template <class F>
void for_each_long_token(std::string_view text, F&& fn) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    while (i < n && !is_token_byte(text[i])) ++i;
    const std::size_t start = i;
    while (i < n && is_token_byte(text[i])) ++i;
    if (i - start >= 32 && !fn(start, i)) return;
  }
}

// Whether the text holds a capital followed by two more name bytes, which every match of
// the export pattern needs: most text has none, and the pattern tries each white space.
bool may_hold_export(std::string_view t) {
  auto name_byte = [](char c) { return is_upper(c) || is_digit(c) || c == '_'; };
  // Eight bytes at a time past runs without a capital (a byte strictly between '@' and '[').
  constexpr std::uint64_t ones = ~std::uint64_t(0) / 255, highs = ones * 128;
  auto has_capital = [&](std::uint64_t x) {
    return ((ones * (127 + '[') - (x & ones * 127)) & ~x & ((x & ones * 127) + ones * (127 - '@')) & highs) != 0;
  };
  std::size_t i = 0;
  while (i + 2 < t.size()) {
    if (i + 8 <= t.size()) {
      std::uint64_t x;
      std::memcpy(&x, t.data() + i, 8);
      if (!has_capital(x)) {
        i += 8;
        continue;
      }
    }
    const std::size_t end = std::min(i + 8, t.size() - 2);
    for (; i < end; ++i)
      if (is_upper(t[i]) && name_byte(t[i + 1]) && name_byte(t[i + 2])) return true;
  }
  return false;
}

const Regex& export_re() {
  static const Regex& re = *new Regex([] {
    RegexOptions o;
    o.multiline = true;
    return Regex::must(R"((^|\s)((?:export\s+)?[A-Z][A-Z0-9_]{2,}\s*=\s*)[^\s]{16,})", o);
  }());
  return re;
}

// The head of a settings line; value and tail are taken by hand up to the line end
// (the value is the shortest text that leaves a tail of blanks and one optional comma),
// which keeps long lines linear.
const Regex& settings_head_re() {
  static const Regex& re = *new Regex([] {
    RegexOptions o;
    o.multiline = true;
    return Regex::must(
        R"(^(?P<head>[ \t]*(?:export[ \t]+)?["']?(?P<name>[A-Za-z_][A-Za-z0-9_.\-]*)["']?[ \t]*[=:][ \t]*))",
        o);
  }());
  return re;
}

constexpr std::array<std::string_view, 27> kSecretWords = {
    "KEY",    "TOKEN",   "SECRET",  "PASS", "PASSWD",  "PASSWORD", "PWD",
    "PW",     "AUTH",    "CREDENTIAL", "CRED", "PRIVATE", "SIGNING", "SALT",
    "COOKIE", "SESSION", "DSN",     "CERT", "WEBHOOK", "BEARER",   "JWT",
    "OTP",    "PIN",     "SEED",    "MNEMONIC", "CONN", "CONNECTION_STRING"};

constexpr std::array<std::string_view, 17> kPlainWords = {
    "true",  "false", "yes",     "no",    "on",    "off",      "trace",  "debug", "info",
    "notice", "warn", "warning", "error", "fatal", "critical", "silent", "verbose"};

// A value git reads through GIT_CONFIG_VALUE_<n> that is one short word ("never", "Never",
// "utf8"): a setting, not a secret. Capitals, small letters and digits all together look random.
bool git_config_word(std::string_view name, std::string_view value) {
  if (!normalise_env_name(name).starts_with("GIT_CONFIG_VALUE_")) return false;
  const std::string_view v = trim_quotes(value);
  if (v.empty() || v.size() > 15) return false;
  bool upper = false, lower = false, digit = false;
  for (char c : v) {
    if (!is_alnum(c)) return false;
    upper = upper || is_upper(c);
    lower = lower || is_lower(c);
    digit = digit || is_digit(c);
  }
  return !(upper && lower && digit);
}

bool name_is_secret_like(std::string_view name) {
  std::string n = normalise_env_name(name);
  for (auto w : kSecretWords) {
    if (n.find(w) != std::string::npos) return true;
  }
  return false;
}

// ---- passes ----

// Replaces the matches `fn` takes in `text`; copies nothing when none is taken, which is the
// common case for most rows. `fn` appends the replacement and answers whether it took the match.
template <class F>
std::size_t replace_in_place(const Regex& re, std::string& text, F&& fn) {
  std::string out;
  std::size_t copied = 0, n = 0;
  re.for_each(text, [&](const Match& m) {
    if (out.capacity() == 0) out.reserve(text.size());
    const std::size_t before = out.size();
    out.append(text, copied, m.start() - copied);
    if (fn(m, out)) {
      ++n;
      copied = m.end();
    } else {
      out.resize(before);  // the match stays in the uncopied part
    }
    return true;
  });
  if (n == 0) return 0;
  out.append(text, copied, std::string::npos);
  text = std::move(out);
  return n;
}

bool append_marker(const Match&, std::string& o) {
  o.append(kRedactedMarker);
  return true;
}

// Whether some "=" or ":" has one of the assignment row's names right before it (past ASCII
// blanks), or non-ASCII bytes there that caseless matching or Unicode blanks could make one.
// Without such a place the row cannot match, and its scan from each of its letters is saved.
bool assignment_may_match(std::string_view t) {
  static constexpr std::string_view kNames[] = {"apikey",   "api_key", "api-key", "secret",     "password",
                                                "token",    "bearer",  "authorization", "privatekey",
                                                "private_key", "private-key"};
  auto is_blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
  auto place_may_match = [&](std::size_t i) {
    std::size_t j = i;
    while (j > 0 && is_blank(t[j - 1])) --j;
    if (j == 0) return false;
    const char last = t[j - 1];
    if (static_cast<unsigned char>(last) >= 0x80) return true;
    // Every name ends in one of these letters.
    const char l = lower(last);
    if (l != 'y' && l != 't' && l != 'd' && l != 'n' && l != 'r') return false;
    for (std::size_t k = j >= 16 ? j - 16 : 0; k < j; ++k)
      if (static_cast<unsigned char>(t[k]) >= 0x80) return true;
    for (std::string_view name : kNames) {
      if (j < name.size()) continue;
      bool same = true;
      for (std::size_t k = 0; k < name.size() && same; ++k) same = lower(t[j - name.size() + k]) == name[k];
      if (same) return true;
    }
    return false;
  };
  for (char sep : {'=', ':'})
    for (std::size_t i = t.find(sep); i != std::string_view::npos; i = t.find(sep, i + 1))
      if (place_may_match(i)) return true;
  return false;
}

std::string table_pass_report(std::string text, std::size_t& count) {
  for (const Row& row : table()) {
    if (row.kind == RedactionKind::Assignment && !assignment_may_match(text)) continue;
    // Every address holds an "@"; without one the row's scan of each word is saved.
    if (row.kind == RedactionKind::Email && text.find('@') == std::string::npos) continue;
    count += replace_in_place(row.re, text, append_marker);
  }
  return text;
}

std::string export_pass_report(std::string text, std::size_t& count) {
  if (!may_hold_export(text)) return text;
  count += replace_in_place(export_re(), text, [](const Match& m, std::string& o) {
    o.append(m.group(1));
    o.append(m.group(2));
    o.append(kRedactedMarker);
    return true;
  });
  return text;
}

bool path_word_is_secret(std::string_view word) {
  auto strip = [](char c) {
    return c == '"' || c == '\'' || c == '(' || c == ')' || c == ',' || c == '.' || c == ';';
  };
  std::size_t a = 0;
  std::size_t b = word.size();
  while (a < b && strip(word[a])) ++a;
  while (b > a && strip(word[b - 1])) --b;
  std::string_view w = word.substr(a, b - a);
  if (w.find('/') == std::string_view::npos && !starts_with(w, "~")) return false;
  if (w.find("/.ssh/") != std::string_view::npos || w.find("/.aws/") != std::string_view::npos) {
    return true;
  }
  std::size_t slash = w.rfind('/');
  std::string_view last = slash == std::string_view::npos ? w : w.substr(slash + 1);
  if (last == ".env") return true;
  if (last.size() >= 5 && starts_with(last, ".env.")) return true;
  if (last.size() >= 4 &&
      (ends_with(last, ".pem") || ends_with(last, ".p12") || ends_with(last, ".key"))) {
    return true;
  }
  return false;
}

std::string path_pass(const std::string& text, std::size_t& count) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  // Lines and words are only ever split at "\n" and " ", so joining puts back the
  // same separators and the layout never changes.
  while (i <= text.size()) {
    std::size_t j = i;
    while (j < text.size() && text[j] != ' ' && text[j] != '\n') ++j;
    std::string_view word(text.data() + i, j - i);
    if (!word.empty() && path_word_is_secret(word)) {
      out.append(kRedactedMarker);
      ++count;
    } else {
      out.append(word);
    }
    if (j < text.size()) out.push_back(text[j]);
    i = j + 1;
  }
  return out;
}

std::string long_token_pass(const std::string& text, std::size_t& count) {
  std::string out;
  std::size_t copied = 0;
  for_each_long_token(text, [&](std::size_t start, std::size_t end) {
    const std::string_view s = std::string_view(text).substr(start, end - start);
    if (is_commit_hash(s) || !looks_mixed(s)) return true;
    if (copied == 0) out.reserve(text.size());
    out.append(text, copied, start - copied);
    out.append(kRedactedMarker);
    copied = end;
    ++count;
    return true;
  });
  if (copied == 0) return text;
  out.append(text, copied, std::string::npos);
  return out;
}

std::string settings_pass(const std::string& text, std::size_t& count) {
  const Regex& re = settings_head_re();
  const int name_idx = re.group_index("name");
  std::string out;
  std::size_t copied = 0;
  std::size_t pos = 0;
  bool any = false;
  while (pos <= text.size()) {
    auto m = re.find(text, pos);
    if (!m) break;
    std::size_t head_end = m->end();
    std::size_t line_end = text.find('\n', head_end);
    if (line_end == std::string::npos) line_end = text.size();
    // Longest tail of the form [ \t]*,?[ \t]* before the line end.
    std::size_t t = line_end;
    while (t > head_end && (text[t - 1] == ' ' || text[t - 1] == '\t')) --t;
    if (t > head_end && text[t - 1] == ',') --t;
    while (t > head_end && (text[t - 1] == ' ' || text[t - 1] == '\t')) --t;
    std::string_view value(text.data() + head_end, t - head_end);
    std::string_view v = trim_unicode_space(value);
    bool mask = false;
    if (!(v.empty() || v == "[" || v == "{")) {
      const std::string_view name = m->group(static_cast<std::size_t>(name_idx));
      mask = !git_config_word(name, v) && (name_is_secret_like(name) || settings_value_needs_mask(v));
    }
    if (mask) {
      if (!any) {
        out.reserve(text.size());
        any = true;
      }
      out.append(text, copied, head_end - copied);
      out.append(kRedactedMarker);
      copied = t;
      ++count;
    }
    pos = line_end + 1;
  }
  if (!any) return text;
  out.append(text, copied, std::string::npos);
  return out;
}

std::string table_pass_secrets(std::string text, std::size_t& count) {
  for (const Row& row : table()) {
    if (row.kind == RedactionKind::Assignment || row.kind == RedactionKind::Email) continue;
    if (row.kind == RedactionKind::PemBlock) {
      count += replace_in_place(row.re, text, append_marker);
    } else {
      count += replace_in_place(row.re, text, [](const Match& m, std::string& o) {
        std::size_t s = m.start();
        if (s > 0 && is_alnum(m.subject()[s - 1])) return false;
        if (!looks_mixed(last_word(m.str()))) return false;
        o.append(kRedactedMarker);
        return true;
      });
    }
  }
  return text;
}

std::string export_pass_secrets(std::string text, std::size_t& count) {
  if (!may_hold_export(text)) return text;
  count += replace_in_place(export_re(), text, [](const Match& m, std::string& o) {
    std::string_view value = m.subject().substr(m.group_end(2), m.end() - m.group_end(2));
    if (!value_looks_secret(value)) return false;
    o.append(m.group(1));
    o.append(m.group(2));
    o.append(kRedactedMarker);
    return true;
  });
  return text;
}

}  // namespace

// ---- building blocks ----

bool looks_mixed(std::string_view s) {
  bool up = false;
  bool low = false;
  for (char c : s) {
    if (is_digit(c)) return true;
    up = up || is_upper(c);
    low = low || is_lower(c);
  }
  return up && low;
}

std::string_view trim_quotes(std::string_view s) {
  std::size_t a = 0;
  std::size_t b = s.size();
  while (a < b && (s[a] == '"' || s[a] == '\'')) ++a;
  while (b > a && (s[b - 1] == '"' || s[b - 1] == '\'')) --b;
  return s.substr(a, b - a);
}

std::string normalise_env_name(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c == '-' || c == '.') c = '_';
    else if (is_lower(c)) c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

bool is_plain_word(std::string_view s) {
  for (auto w : kPlainWords) {
    if (w.size() != s.size()) continue;
    bool eq = true;
    for (std::size_t i = 0; i < s.size() && eq; ++i) {
      char c = s[i];
      if (is_upper(c)) c = static_cast<char>(c - 'A' + 'a');
      eq = c == w[i];
    }
    if (eq) return true;
  }
  return false;
}

std::optional<std::size_t> identifier_prefix(std::string_view s) {
  if (s.empty() || !(is_alpha(s[0]) || s[0] == '_' || s[0] == '$')) return std::nullopt;
  std::size_t n = 0;
  bool digit = false;
  bool lower = false;
  while (n < s.size() && is_ident_char(s[n])) {
    digit = digit || is_digit(s[n]);
    lower = lower || is_lower(s[n]);
    ++n;
  }
  if (n <= 7) return n;
  if (digit && lower) return std::nullopt;
  if (n < 25) return n;
  return std::nullopt;
}

std::pair<bool, std::size_t> quoted_literal(std::string_view s) {
  if (s.empty() || !is_quote(s[0])) return {false, s.size()};
  std::size_t close = s.find(s[0], 1);
  std::string_view inner;
  std::size_t consumed = 0;
  if (close == std::string_view::npos) {
    inner = s.substr(1);
    consumed = s.size();
  } else {
    inner = s.substr(1, close - 1);
    consumed = close + 1;
  }
  bool ok = utf8_chars(inner) < 16 || !value_looks_secret(inner);
  return {ok, consumed};
}

std::pair<bool, std::size_t> code_reference(std::string_view s) {
  auto first = identifier_prefix(s);
  if (!first) return {false, 0};
  if (*first == s.size()) return {false, *first};
  std::size_t pos = *first;
  std::size_t dotted = 0;
  std::size_t groups = 0;
  while (pos < s.size()) {
    char c = s[pos];
    if (c == '.') {
      auto id = identifier_prefix(s.substr(pos + 1));
      if (!id) return {false, pos};
      pos += 1 + *id;
      ++dotted;
    } else if (c == '(' || c == '[') {
      std::string_view rest = s.substr(pos + 1);
      if (groups == 0 && dotted == 0) {
        bool ok = false;
        if (!rest.empty() && (is_quote(rest[0]) || rest[0] == ')' || rest[0] == ']')) {
          ok = true;
        } else if (auto a = identifier_prefix(rest)) {
          ok = *a < rest.size() && rest[*a] == '.' && identifier_prefix(rest.substr(*a + 1));
        }
        if (!ok) return {false, pos};
      }
      std::size_t depth = 1;
      std::size_t i = pos + 1;
      bool closed = false;
      while (i < s.size() && !closed) {
        char ch = s[i];
        if (is_quote(ch)) {
          auto [ok, used] = quoted_literal(s.substr(i));
          if (!ok) return {false, i};
          i += used;
        } else if (ch == '(' || ch == '[') {
          ++depth;
          ++i;
        } else if (ch == ')' || ch == ']') {
          if (depth == 1) closed = true;
          else --depth;
          ++i;
        } else if (ch == ',' || ch == '.') {
          ++i;
        } else {
          std::size_t run = 0;
          bool digits_only = true;
          while (i + run < s.size() && is_ident_char(s[i + run])) {
            digits_only = digits_only && (is_digit(s[i + run]) || s[i + run] == '_');
            ++run;
          }
          if (run == 0) return {false, i};
          if (!digits_only) {
            auto id = identifier_prefix(s.substr(i));
            if (!id || *id != run) return {false, i};
          }
          i += run;
        }
      }
      pos = i;
      ++groups;
    } else {
      break;
    }
  }
  if (groups > 0) return {true, pos};
  if (dotted == 0) return {false, pos};
  return {is_lower(s[0]), pos};
}

bool value_looks_secret(std::string_view value) {
  std::string_view v = trim_quotes(value);
  if (starts_with(v, "/") || starts_with(v, "~/") || starts_with(v, "./") ||
      starts_with(v, "$")) {
    return false;
  }
  std::size_t sep = v.find("://");
  if (sep != std::string_view::npos) {
    bool scheme_ok = true;
    for (std::size_t i = 0; i < sep; ++i) {
      char c = v[i];
      if (!(is_alnum(c) || c == '+' || c == '-' || c == '.')) scheme_ok = false;
    }
    if (scheme_ok && v.find('@') == std::string_view::npos) return false;
  }
  if (!looks_mixed(v)) return false;
  auto [ok, k] = code_reference(v);
  if (!ok) return true;
  std::size_t pos = k;
  while (pos < v.size()) {
    std::string_view rest = v.substr(pos);
    if (starts_with(rest, "||") || starts_with(rest, "??") || starts_with(rest, "or")) {
      pos += 2;
    } else if (rest[0] == ')' || rest[0] == ',' || rest[0] == ';') {
      pos += 1;
    } else {
      return true;
    }
    if (pos >= v.size()) break;
    if (is_digit(v[pos])) {
      while (pos < v.size() && (is_digit(v[pos]) || v[pos] == '.' || v[pos] == '_')) ++pos;
      continue;
    }
    auto [qok, qused] = quoted_literal(v.substr(pos));
    if (qok) {
      pos += qused;
      continue;
    }
    auto [cok, cused] = code_reference(v.substr(pos));
    if (cok) pos += cused;
  }
  return false;
}

bool is_plain_url(std::string_view u) {
  std::size_t sep = u.find("://");
  if (sep == std::string_view::npos || sep == 0) return false;
  std::string_view scheme = u.substr(0, sep);
  if (!is_lower(scheme[0])) return false;
  for (char c : scheme) {
    if (!(is_lower(c) || is_digit(c) || c == '+' || c == '-' || c == '.')) return false;
  }
  std::string_view rest = u.substr(sep + 3);
  if (rest.find_first_of("#?@") != std::string_view::npos || holds_unicode_space(rest)) {
    return false;
  }
  std::size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  std::string_view path = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
  std::string_view after;
  if (!authority.empty() && authority[0] == '[') {
    std::size_t i = 1;
    while (i < authority.size() && (is_hex(authority[i]) || authority[i] == '.' ||
                                    authority[i] == ':')) {
      ++i;
    }
    if (i == 1 || i >= authority.size() || authority[i] != ']') return false;
    after = authority.substr(i + 1);
  } else {
    std::size_t colon = authority.find(':');
    std::string_view host = authority.substr(0, colon);
    after = colon == std::string_view::npos ? std::string_view{} : authority.substr(colon);
    // Four dotted parts of one to three digits, or lower-case letter labels.
    std::vector<std::string_view> parts;
    std::size_t a = 0;
    while (true) {
      std::size_t d = host.find('.', a);
      parts.push_back(host.substr(a, d == std::string_view::npos ? host.size() - a : d - a));
      if (d == std::string_view::npos) break;
      a = d + 1;
    }
    bool ipv4 = parts.size() == 4;
    for (auto p : parts) {
      if (p.empty() || p.size() > 3) ipv4 = false;
      for (char c : p) ipv4 = ipv4 && is_digit(c);
    }
    bool labels = true;
    for (auto p : parts) {
      if (p.empty() || !is_lower(p[0])) labels = false;
      for (char c : p) labels = labels && (is_lower(c) || c == '-');
    }
    if (!ipv4 && !labels) return false;
  }
  if (!after.empty()) {
    if (after[0] != ':') return false;
    std::string_view port = after.substr(1);
    if (port.size() > 5) return false;
    for (char c : port) {
      if (!is_digit(c)) return false;
    }
  }
  for (char c : path) {
    if (!(is_lower(c) || c == '-' || c == '.' || c == '/' || c == '_')) return false;
  }
  return true;
}

bool settings_value_needs_mask(std::string_view v) {
  std::string_view u = v;
  if (v.size() >= 2 && ((v.front() == '\'' && v.back() == '\'') ||
                        (v.front() == '"' && v.back() == '"'))) {
    u = v.substr(1, v.size() - 2);
  }
  if (!u.empty() && u.size() <= 10) {
    bool digits = true;
    for (char c : u) digits = digits && is_digit(c);
    if (digits) return false;
  }
  if (is_plain_word(u)) return false;
  if (!u.empty() && u.size() <= 16 && is_lower(u[0])) {
    bool mode = true;
    for (char c : u) mode = mode && (is_lower(c) || c == '-' || c == '_');
    if (mode) return false;
  }
  if (starts_with(u, "/") || (u.size() >= 2 && (starts_with(u, "./") || starts_with(u, "~/")))) {
    if (holds_unicode_space(u)) return true;
    std::size_t a = 0;
    while (a <= u.size()) {
      std::size_t d = u.find('/', a);
      std::string_view seg = u.substr(a, d == std::string_view::npos ? u.size() - a : d - a);
      if (utf8_chars(seg) > 15 && looks_mixed(seg)) return true;
      if (d == std::string_view::npos) break;
      a = d + 1;
    }
    return false;
  }
  if (is_plain_url(u)) return false;
  return true;
}

std::size_t redaction_pattern_count() { return table().size(); }
RedactionKind redaction_pattern_kind(std::size_t row) { return table().at(row).kind; }

// ---- entry points ----

Redacted redact_report_text(std::string_view text, bool redact_paths) {
  Redacted r;
  std::string t = table_pass_report(std::string(text), r.count);
  t = export_pass_report(std::move(t), r.count);
  if (redact_paths) t = path_pass(t, r.count);
  r.text = long_token_pass(t, r.count);
  return r;
}

Redacted redact_secrets(std::string_view text, bool full) {
  Redacted r;
  std::string t(text);
  if (full) t = settings_pass(t, r.count);
  t = table_pass_secrets(std::move(t), r.count);
  t = export_pass_secrets(std::move(t), r.count);
  if (full) t = long_token_pass(t, r.count);
  r.text = std::move(t);
  return r;
}

bool looks_secret(std::string_view text) {
  for (const Row& row : table()) {
    if (row.kind == RedactionKind::Email) continue;
    if (row.re.is_match(text)) return true;
  }
  bool found = false;
  for_each_long_token(text, [&](std::size_t start, std::size_t end) {
    const std::string_view s = text.substr(start, end - start);
    found = !is_commit_hash(s) && looks_mixed(s);
    return !found;
  });
  return found;
}

}  // namespace drav::core
