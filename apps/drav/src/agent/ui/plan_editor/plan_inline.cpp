/*
 * Cuts one block's text into styled runs in a single forward pass. The scan keeps a flag per open
 * style and the start of the pending text; each mark first flushes that text under the old flags,
 * then emits itself as a marker run, and only then switches its style. Marks that fail their
 * opening test stay as visible text. Last positions found up front and the forward-only NextByte
 * searches answer whether a closing mark follows, without rescanning the rest at each mark.
 */
#include "agent/ui/plan_editor/plan_inline.h"

#include <cstring>

#include "drav/core/unicode.h"
#include "drav/core/utf8.h"

namespace drav::agent {

namespace {

bool ascii_punct(unsigned char c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}

constexpr std::size_t kNone = std::string_view::npos;

// The character just before byte i (none at the start).
char32_t char_before(std::string_view s, std::size_t i) {
  if (i == 0) return 0;
  const std::size_t b = core::floor_char_boundary(s, i - 1);
  return core::decode_utf8_char(s, b).code_point;
}
char32_t char_at(std::string_view s, std::size_t i) {
  if (i >= s.size()) return 0;
  return core::decode_utf8_char(s, i).code_point;
}
bool is_space_or_none(char32_t c) { return c == 0 || core::is_white_space(c); }
bool is_word_char(char32_t c) { return c != 0 && core::is_alphanumeric(c); }

// The next place of a byte at or after a position; positions asked only grow, so each
// table walks the text once.
class NextByte {
 public:
  NextByte(std::string_view s, char c) : s_(s), c_(c) {}
  std::size_t at_or_after(std::size_t p) {
    // The stored hit still answers if it is not behind p, and a failed search stays failed. In
    // "a]b]" asking from 1 gives 1, from 2 searches on to 3, and from 3 reuses it. A smaller p
    // than before could get a place that is too late.
    if (searched_ && (pos_ == kNone || pos_ >= p)) return pos_;
    const void* hit = p < s_.size() ? std::memchr(s_.data() + p, c_, s_.size() - p) : nullptr;
    pos_ = hit ? std::size_t(static_cast<const char*>(hit) - s_.data()) : kNone;
    searched_ = true;
    return pos_;
  }

 private:
  std::string_view s_;
  char c_;
  std::size_t pos_ = kNone;
  bool searched_ = false;
};

class Emitter {
 public:
  explicit Emitter(std::vector<PlanRun>& out) : out_(out) {}
  void add(std::size_t begin, std::size_t end, std::uint8_t flags) {
    // Drops empty runs and grows the last run when flags match and the ranges touch, so
    // neighbouring markers such as two closing pairs become one run.
    if (end <= begin) return;
    if (!out_.empty() && out_.back().flags == flags && out_.back().end == begin) {
      out_.back().end = std::uint32_t(end);
      return;
    }
    out_.push_back(PlanRun{std::uint32_t(begin), std::uint32_t(end), flags});
  }

 private:
  std::vector<PlanRun>& out_;
};

}  // namespace

void scan_plan_inline(std::string_view s, bool plain, std::vector<PlanRun>& out) {
  out.clear();
  if (s.empty()) return;
  if (plain) {
    out.push_back(PlanRun{0, std::uint32_t(s.size()), 0});
    return;
  }
  // "Occurs again later" answered from the last place of each mark.
  const std::size_t last_bold_star = s.rfind("**"), last_bold_under = s.rfind("__"), last_strike = s.rfind("~~");
  const std::size_t last_u_close = s.rfind("</u>"), last_tick = s.rfind('`');
  const std::size_t last_star = s.rfind('*'), last_under = s.rfind('_');
  // from is the first byte after the opening mark, so a mark cannot serve as its own closer: in
  // "***" the last pair starts at 1, which is below 2, and bold does not open.
  auto later = [](std::size_t last, std::size_t from) { return last != kNone && last >= from; };
  NextByte next_bracket(s, ']'), next_newline(s, '\n'), next_paren(s, ')');

  Emitter emit(out);
  bool bold = false, italic = false, strike = false, underline = false, code = false, link = false;
  char italic_char = 0;
  char bold_char = 0;
  std::size_t link_close = kNone, link_end = kNone;
  // Read at flush time, so a style must be switched only after the text before it has been
  // flushed.
  auto flags = [&] {
    return std::uint8_t((bold ? kRunBold : 0) | (italic ? kRunItalic : 0) | (strike ? kRunStrike : 0) |
                        (underline ? kRunUnderline : 0) | (code ? kRunCode : 0) | (link ? kRunLink : 0));
  };
  std::size_t i = 0;
  const std::size_t n = s.size();
  std::size_t text_from = 0;  // start of the pending text run
  auto flush = [&](std::size_t to) {
    emit.add(text_from, to, flags());
    text_from = to;
  };
  // Emits len bytes at i as a marker without any style bits and starts the next text run behind
  // them. "a **b**" gives text 0 to 2, marker 2 to 4, bold 4 to 5, marker 5 to 7.
  auto marker = [&](std::size_t len) {
    flush(i);
    emit.add(i, i + len, kRunMarker);
    i += len;
    text_from = i;
  };
  while (i < n) {
    const char c = s[i];
    // Inside a code span only the closing backtick counts; other marks and backslashes are plain
    // text. The flush comes before code is cleared so that the span keeps its flag.
    if (code) {
      if (c == '`') {
        flush(i);
        emit.add(i, i + 1, kRunMarker);
        ++i;
        code = false;
        text_from = i;
        continue;
      }
      ++i;
      continue;
    }
    if (link && i > link_close) link = false;  // a code span ran over the bracket
    if (link && i == link_close) {
      flush(i);
      // One marker run covers the bracket, the address and the closing parenthesis, so only the
      // label shows.
      emit.add(i, link_end + 1, kRunMarker);
      i = link_end + 1;
      link = false;
      text_from = i;
      continue;
    }
    switch (c) {
      case '\\':
        // The backslash becomes a marker only before ASCII punctuation; before a letter it stays
        // visible.
        if (i + 1 < n && ascii_punct(static_cast<unsigned char>(s[i + 1]))) {
          marker(1);
          ++i;  // the escaped character is text with the open styles
          continue;
        }
        break;
      case '`':
        if (later(last_tick, i + 1)) {
          marker(1);
          code = true;
          continue;
        }
        break;
      case '*':
      case '_':
        // Doubled marks are tested before single ones, otherwise "**" would be read as two italic
        // marks. Bold closes only with the character that opened it.
        if (i + 1 < n && s[i + 1] == c) {
          if (bold && bold_char == c) {
            marker(2);
            bold = false;
            continue;
          }
          if (!bold && later(c == '*' ? last_bold_star : last_bold_under, i + 2)) {
            marker(2);
            bold = true;
            bold_char = c;
            continue;
          }
          // A pair that cannot open stays visible, both characters.
          i += 2;
          continue;
        }
        if (italic && italic_char == c) {
          // Italic does not close after a space, and an underscore does not close before a word
          // character. The opening test below mirrors this, so "snake_case" and "2 * 3" keep their
          // marks visible.
          if (!is_space_or_none(char_before(s, i)) && (c != '_' || !is_word_char(char_at(s, i + 1)))) {
            marker(1);
            italic = false;
            continue;
          }
        } else if (!italic && !is_space_or_none(char_at(s, i + 1)) && later(c == '*' ? last_star : last_under, i + 1) &&
                   (c != '_' || !is_word_char(char_before(s, i)))) {
          marker(1);
          italic = true;
          italic_char = c;
          continue;
        }
        break;
      case '~':
        if (i + 1 < n && s[i + 1] == '~') {
          if (strike) {
            marker(2);
            strike = false;
            continue;
          }
          if (later(last_strike, i + 2)) {
            marker(2);
            strike = true;
            continue;
          }
          i += 2;
          continue;
        }
        break;
      case '<':
        // Opens only if a closing tag follows; compare clips at the end of the text, so a short
        // tail just does not match.
        if (s.compare(i, 3, "<u>") == 0 && !underline && later(last_u_close, i + 3)) {
          marker(3);
          underline = true;
          continue;
        }
        if (s.compare(i, 4, "</u>") == 0 && underline) {
          marker(4);
          underline = false;
          continue;
        }
        break;
      case '[':
        if (!link) {
          const std::size_t q = next_bracket.at_or_after(i + 1);
          // The first closing bracket must be followed at once by a parenthesis, with no newline
          // in the label and a closing parenthesis later. In "[a](b)" link_close is 2 and link_end
          // is 5.
          if (q != kNone && q + 1 < n && s[q + 1] == '(') {
            const std::size_t nl = next_newline.at_or_after(i + 1);
            const std::size_t r = next_paren.at_or_after(q + 2);
            if ((nl == kNone || nl > q) && r != kNone) {
              marker(1);
              link = true;
              link_close = q;
              link_end = r;
              continue;
            }
          }
        }
        break;
      default: break;
    }
    ++i;
  }
  // Emits the text after the last mark, so the runs reach the end of the input.
  flush(n);
}

// Allocates a new vector on each call; the overload above lets a caller reuse one.
std::vector<PlanRun> scan_plan_inline(std::string_view text, bool plain) {
  std::vector<PlanRun> out;
  scan_plan_inline(text, plain, out);
  return out;
}

}  // namespace drav::agent
