/*
 * Turns console text with escape sequences into styled lines, flat spans or plain text. A single
 * scanner walks the bytes, keeps the current style and builds one line at a time in a line
 * builder; at each break it hands that line to a sink, and the sink decides the output form.
 * Styled lines can be stored as separate objects or packed into one text buffer with sorted marks
 * for line starts and style changes. The line cache keeps the packed form of a growing output and
 * resumes after the last plain line feed, so finished lines are not scanned again.
 */
#include "drav/shell/ansi.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <span>
#include <stdexcept>

#include "drav/core/utf8.h"

namespace drav::shell {
namespace {

// Serves both SGR codes 30 to 37 and palette entries 0 to 7, so the two ways to name a color
// agree.
constexpr Rgb kStandard[8] = {{0, 0, 0},     {205, 49, 49},  {13, 188, 121}, {229, 229, 16},
                              {36, 114, 200}, {188, 63, 188}, {17, 168, 205}, {229, 229, 229}};
constexpr Rgb kBright[8] = {{102, 102, 102}, {241, 76, 76},  {35, 209, 139}, {245, 245, 67},
                            {59, 142, 234},  {214, 112, 214}, {41, 184, 219}, {255, 255, 255}};

// The pen of the scan: it outlives line breaks and changes only through apply_sgr. An unset fg
// means the default color, which is not the same as black.
struct Style {
  std::optional<Rgb> fg;
  bool bold = false;
  bool inverse = false;
};

// A piece of SGR text read as a signed integer; empty or unreadable is 0.
std::int64_t read_signed(std::string_view piece) {
  // from_chars accepts a leading minus but no plus, so the plus is taken off first.
  if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
  std::int64_t v = 0;
  auto [ptr, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), v);
  // A number with anything behind it, or one too large for 64 bits, counts as 0 as a whole; "5x"
  // does not become 5.
  if (ec != std::errc() || ptr != piece.data() + piece.size()) return 0;
  return v;
}

// The second step brings negative remainders back into range: -1 gives 255, 256 gives 0, 300 gives
// 44.
std::uint8_t mod256(std::int64_t v) { return static_cast<std::uint8_t>(((v % 256) + 256) % 256); }

void apply_sgr(Style& style, std::string_view params) {
  // Codes live on the stack; only an unusually long list spills to the heap.
  std::int64_t inline_codes[32];
  std::vector<std::int64_t> spill;
  std::size_t count = 0;
  auto push = [&](std::int64_t v) {
    if (count < std::size(inline_codes)) [[likely]] {
      inline_codes[count++] = v;
      return;
    }
    // The 33rd code moves the first 32 over, so spill then holds the entire list and one pointer
    // can serve either storage below.
    if (spill.empty()) spill.assign(inline_codes, inline_codes + count);
    spill.push_back(v);
    ++count;
  };
  // A bare ESC [ m means the same as ESC [ 0 m, a full reset.
  if (params.empty()) {
    push(0);
  } else {
    std::size_t start = 0;
    const std::size_t len = params.size();
    // The loop runs one step past the end so that the last piece is closed too. Empty pieces count
    // as 0: "1;;31" becomes 1, 0, 31, and the 0 wipes the bold again.
    for (std::size_t i = 0; i <= len; ++i) {
      if (i < len && params[i] != ';') continue;
      std::string_view piece = params.substr(start, i - start);
      // Plain digits are the rule; anything else takes the general reader.
      std::int64_t v = 0;
      // Nine digits fit easily, so the digit loop needs no overflow check; longer pieces go to
      // read_signed.
      bool simple = !piece.empty() && piece.size() <= 9;
      for (std::size_t k = 0; simple && k < piece.size(); ++k) {
        const char c = piece[k];
        if (c < '0' || c > '9') {
          simple = false;
          break;
        }
        v = v * 10 + (c - '0');
      }
      push(simple ? v : read_signed(piece));
      start = i + 1;
    }
  }
  const std::int64_t* codes = spill.empty() ? inline_codes : spill.data();
  const std::size_t n = count;
  for (std::size_t k = 0; k < n; ++k) {
    const std::int64_t code = codes[k];
    if (code == 0) {
      style = Style{};
    } else if (code == 1) {
      style.bold = true;
    } else if (code == 22) {
      style.bold = false;
    } else if (code == 7) {
      style.inverse = true;
    } else if (code == 27) {
      style.inverse = false;
    } else if (code >= 30 && code <= 37) {
      style.fg = kStandard[code - 30];
    } else if (code >= 90 && code <= 97) {
      style.fg = kBright[code - 90];
    } else if (code == 39) {
      style.fg.reset();
    } else if (code == 38) {
      if (k + 2 < n && codes[k + 1] == 5) {
        style.fg = ansi_palette_rgb(mod256(codes[k + 2]));
        // The arguments must be skipped, or they would be read as codes of their own: in 38;5;1
        // the final 1 would switch bold on.
        k += 2;
      } else if (k + 4 < n && codes[k + 1] == 2) {
        style.fg = Rgb{mod256(codes[k + 2]), mod256(codes[k + 3]), mod256(codes[k + 4])};
        k += 4;
      }
    }
  }
}

// Count for a cursor sequence: the first parameter, 1 when empty, 0, unreadable or private.
std::uint64_t cursor_count(std::string_view params) {
  if (!params.empty() && params.front() == '?') return 1;
  std::string_view first = params.substr(0, params.find(';'));
  std::uint64_t v = 0;
  // An overflowing count also ends up as 1, because from_chars then reports an error.
  auto [ptr, ec] = std::from_chars(first.data(), first.data() + first.size(), v);
  if (first.empty() || ec != std::errc() || ptr != first.data() + first.size() || v == 0) return 1;
  return v;
}

// Bytes that end an ordinary run.
struct SpecialTable {
  // Every byte not marked here, a tab included, goes into the line as text.
  bool special[256] = {};
  SpecialTable() {
    special[static_cast<unsigned char>('\n')] = true;
    special[static_cast<unsigned char>('\r')] = true;
    special[0x1B] = true;
  }
};
const SpecialTable kSpecial;

}  // namespace

// From 16 on comes a 6 x 6 x 6 cube, then a grey ramp. Index 196 leaves 180, whose base-6 digits
// are 5, 0, 0, so the color is 255, 0, 0; index 244 is grey 8 + 10 * 12 = 128.
Rgb ansi_palette_rgb(std::uint8_t index) {
  if (index < 8) return kStandard[index];
  if (index < 16) return kBright[index - 8];
  if (index < 232) {
    int i = index - 16;
    auto level = [](int k) -> std::uint8_t { return k == 0 ? 0 : static_cast<std::uint8_t>(55 + 40 * k); };
    return Rgb{level(i / 36), level((i % 36) / 6), level(i % 6)};
  }
  auto grey = static_cast<std::uint8_t>(8 + 10 * (index - 232));
  return Rgb{grey, grey, grey};
}

namespace {

// The line being written: its text, the style runs over it and the write position. A
// carriage return moves the position back to the start, so later text overwrites the line
// character by character as on a terminal; erase-in-line clears from it.
class LineBuilder {
 public:
  // Runs are sorted by start and hold no end: each one reaches to the start of the next or to the
  // end of the text. Neighbors differ in stretch, not necessarily in style, so a repeated SGR
  // still splits the text.
  struct Run {
    std::size_t start;
    Style style;
    std::uint64_t stretch;  // the SGR stretch the text was written in
  };
  // Text blanked by an erase; never equal to a stretch of the scan.
  static constexpr std::uint64_t kErased = ~std::uint64_t{0};

  // What the line shows: blanks an erase left at its end are not part of it.
  std::string_view text() const { return std::string_view(text_).substr(0, shown_size()); }
  // Hides a trailing erased run just as text() hides its blanks. The two must agree, since callers
  // cut text() by these runs.
  std::span<const Run> runs() const {
    return {runs_.data(), !runs_.empty() && runs_.back().stretch == kErased ? runs_.size() - 1 : runs_.size()};
  }
  // Looks at all stored runs, hidden one included, so the last visible run ends where the erased
  // blanks begin.
  std::size_t run_end(std::size_t k) const { return k + 1 < runs_.size() ? runs_[k + 1].start : text_.size(); }

  void write(std::string_view piece, const Style& style, std::uint64_t stretch) {
    // Appending at the end is the normal case. After a carriage return the position lies inside
    // the text and characters are replaced instead: "abc", a return and "X" leave "Xbc".
    if (pos_ == text_.size()) [[likely]] {
      if (runs_.empty() || runs_.back().stretch != stretch) runs_.push_back({pos_, style, stretch});
      text_.append(piece);
      pos_ = text_.size();
      return;
    }
    overwrite(piece, style, stretch);
  }
  void carriage_return() { pos_ = 0; }
  // Erase in line: 0 from the position to the end, 1 from the start through the position,
  // anything else the whole line; the position stays on its column.
  void erase(std::uint64_t mode) {
    if (mode == 0) {
      text_.resize(pos_);
      while (!runs_.empty() && runs_.back().start >= pos_) runs_.pop_back();
      return;
    }
    // Counted in characters because the blanks written below are one byte each: after the erase,
    // the column is also the byte offset.
    const std::size_t column = core::char_count(std::string_view(text_).substr(0, pos_));
    if (mode == 1) {
      // The character under the position is erased too, if there is one. With "abcd" and the
      // position at 2, three blanks are written and "   d" remains.
      const std::size_t count = column + (pos_ < text_.size() ? 1 : 0);
      pos_ = 0;
      if (count > 0) overwrite(std::string(count, ' '), Style{}, kErased);
    } else {
      // The blanks keep the column for text that follows without a carriage return; if nothing
      // follows, text() leaves them out.
      text_.assign(column, ' ');
      runs_.clear();
      if (column > 0) runs_.push_back({0, Style{}, kErased});
    }
    // Needed for mode 1, where overwrite has left the position behind the last blank.
    pos_ = column;
  }
  void clear() {
    text_.clear();
    runs_.clear();
    pos_ = 0;
  }

 private:
  // The piece's characters replace as many characters from the position on.
  void overwrite(std::string_view piece, const Style& style, std::uint64_t stretch) {
    const std::size_t from = pos_;
    // The replaced range is measured in characters, so its byte length can differ from the
    // piece's. Writing "e" over a two-byte "é" gives delta -1, and a run that began at 2 now
    // begins at 1.
    const std::size_t to = from + core::char_byte_offset(std::string_view(text_).substr(from), core::char_count(piece));
    const std::ptrdiff_t delta = static_cast<std::ptrdiff_t>(piece.size()) - static_cast<std::ptrdiff_t>(to - from);
    std::vector<Run> out;
    out.reserve(runs_.size() + 2);
    auto add = [&](std::size_t at, const Style& st, std::uint64_t id) {
      // Joins neighbors of the same stretch, so redrawing text within one stretch does not break
      // it into small runs.
      if (out.empty() || out.back().stretch != id) out.push_back({at, st, id});
    };
    for (std::size_t k = 0; k < runs_.size() && runs_[k].start < from; ++k) add(runs_[k].start, runs_[k].style, runs_[k].stretch);
    add(from, style, stretch);
    // Whatever lies behind the replaced range keeps its style, moved by delta. A run covering both
    // sides appears twice: a run over 0 to 5 with bytes 2 to 3 replaced gives starts 0, 2 and 3.
    for (std::size_t k = 0; k < runs_.size(); ++k) {
      const std::size_t s = std::max(runs_[k].start, to);
      if (s < run_end(k))
        add(static_cast<std::size_t>(static_cast<std::ptrdiff_t>(s) + delta), runs_[k].style, runs_[k].stretch);
    }
    // Must come after the loop above, since run_end reads the old text size for the last run.
    text_.replace(from, to - from, piece);
    runs_.swap(out);
    pos_ = from + piece.size();
  }

  std::size_t shown_size() const {
    return !runs_.empty() && runs_.back().stretch == kErased ? runs_.back().start : text_.size();
  }

  std::string text_;
  std::vector<Run> runs_;
  std::size_t pos_ = 0;  // byte offset, always on a character boundary
};

// One pass over the text from byte `i` in state `st`. The sink hears line(builder, style,
// stretch) at each line break, with the style and SGR stretch the break was written in, and
// end(builder) once for the last, unfinished line. A sink with checkpoint(position, state)
// also hears, after each plain line feed, where a later scan can resume.
template <class Sink>
void scan_ansi(std::string_view text, Sink& sink, std::size_t i = 0, AnsiScanState st = {}) {
  Style style{st.fg, st.bold, st.inverse};
  // Starting again at 0 on a resumed scan does no harm to lines: numbers are compared only within
  // a line, and a resume point has an empty builder.
  std::uint64_t stretch = 0;
  std::uint64_t line = st.line;
  // Cursor moves make line breaks only once text has been seen, so a program that first positions
  // its cursor does not produce leading blank lines.
  bool visible = st.visible;
  LineBuilder builder;
  // The first break ends the current line; further ones find the builder cleared and give empty
  // lines.
  auto newlines = [&](std::uint64_t k) {
    for (; k > 0; --k) {
      sink.line(builder, style, stretch);
      builder.clear();
    }
  };

  const std::size_t n = text.size();
  while (i < n) {
    std::size_t j = i;
    while (j < n && !kSpecial.special[static_cast<unsigned char>(text[j])]) ++j;
    if (j > i) {
      builder.write(text.substr(i, j - i), style, stretch);
      visible = true;
      i = j;
      continue;
    }
    const char c = text[i++];
    if (c == '\n') {
      newlines(1);
      ++line;
      // At a line feed the builder is empty, so style, row and visible are all a later scan needs.
      // Breaks made by cursor moves offer no resume point.
      if constexpr (requires { sink.checkpoint(i, st); })
        sink.checkpoint(i, AnsiScanState{style.fg, style.bold, style.inverse, line, visible});
      continue;
    }
    if (c == '\r') {
      builder.carriage_return();
      continue;
    }
    // ESC
    if (i >= n) break;
    if (text[i] == '[') {
      std::size_t start = ++i;
      while (i < n && !(text[i] >= 0x40 && text[i] <= 0x7E)) ++i;
      if (i >= n) break;  // unterminated: dropped
      std::string_view params = text.substr(start, i - start);
      const char final = text[i++];
      if (final == 'm') {
        apply_sgr(style, params);
        ++stretch;
      } else if (final == 'B' || final == 'E') {
        std::uint64_t count = cursor_count(params);
        // A jump over many rows shows as one blank line at most, while the row counter still
        // advances by the full count.
        if (visible) newlines(std::min<std::uint64_t>(count, 2));
        line += count;
      } else if (final == 'H' || final == 'f') {
        std::uint64_t count = cursor_count(params);
        // Only a move further down breaks the line. From row 1, a move to row 5 gives two breaks;
        // a move up or along the same row just updates the counter.
        if (visible && count > line) newlines(std::min<std::uint64_t>(count - line, 2));
        line = count;
      } else if (final == 'K' && (params.empty() || params.front() != '?')) {
        // Stays 0 when the parameter is empty or unreadable, because from_chars leaves the value
        // alone on failure; ESC [ K thus erases to the end of the line.
        std::uint64_t mode = 0;
        std::string_view first = params.substr(0, params.find(';'));
        (void)std::from_chars(first.data(), first.data() + first.size(), mode);
        builder.erase(mode);
      }
    } else if (text[i] == ']') {
      // The string's content is never shown. Without a terminator it swallows the rest of the
      // text.
      ++i;
      while (i < n) {
        if (text[i] == '\a') {
          ++i;
          break;
        }
        if (text[i] == 0x1B) {
          // ESC \ ends the string; ESC and anything else ends it and that byte is ordinary.
          if (i + 1 < n && text[i + 1] == '\\') {
            i += 2;
          } else {
            ++i;
          }
          break;
        }
        ++i;
      }
    } else if (text[i] >= '(' && text[i] <= '/') {
      // A character-set designation (ESC ( B from tput sgr0, ESC ) 0, ...): the ESC, the
      // intermediate and the final byte all go; there is one character set.
      ++i;
      if (i >= n) break;
      if (text[i] >= 0x30 && text[i] <= 0x7E) ++i;
    }
    // Any other byte after ESC: the ESC alone is dropped.
  }
  sink.end(builder);
}

// Gives a capacity estimate for ansi_to_lines; cursor moves can add lines beyond it.
std::size_t count_newlines(std::string_view text) {
  std::size_t count = 0;
  const char* p = text.data();
  const char* end = p + text.size();
  while ((p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)))) != nullptr) {
    ++count;
    ++p;
  }
  return count;
}

// Lines from the scan: within a line, the text of one SGR stretch is one span; a line
// break or an SGR starts another. A last line without text is dropped.
struct LineSink {
  std::vector<StyledLine>& lines;

  static StyledLine styled(const LineBuilder& b) {
    StyledLine out;
    out.text.assign(b.text());
    out.spans.reserve(b.runs().size());
    for (std::size_t k = 0; k < b.runs().size(); ++k) {
      const auto& run = b.runs()[k];
      out.spans.push_back(StyledSpan{out.text.substr(run.start, b.run_end(k) - run.start), run.style.fg,
                                     run.style.bold, run.style.inverse});
    }
    return out;
  }
  void line(const LineBuilder& b, const Style&, std::uint64_t) { lines.push_back(styled(b)); }
  void end(const LineBuilder& b) {
    if (!b.text().empty()) lines.push_back(styled(b));
  }
};

// The same lines as LineSink, into one buffer.
struct BufferSink {
  StyledLines& lines;
  // Scratch space reused for each line, so that a long output does not allocate two vectors per
  // line.
  std::vector<std::uint32_t> starts;
  std::vector<StyledLines::SpanRef> styles;

  void add(const LineBuilder& b) {
    starts.clear();
    styles.clear();
    const auto runs = b.runs();
    for (std::size_t k = 0; k < runs.size(); ++k) {
      starts.push_back(static_cast<std::uint32_t>(runs[k].start));
      // The text of the reference stays empty: push_back works out the ranges from the starts and
      // reads only the style.
      styles.push_back({{}, runs[k].style.fg, runs[k].style.bold, runs[k].style.inverse});
    }
    lines.push_back(b.text(), starts, styles);
  }
  void line(const LineBuilder& b, const Style&, std::uint64_t) { add(b); }
  void end(const LineBuilder& b) {
    if (!b.text().empty()) add(b);
  }
};

constexpr std::uint32_t kHasFg = 1u << 24, kBold = 1u << 25, kInverse = 1u << 26;
// The style of a line without spans.
constexpr std::uint32_t kNoSpan = ~0u;

// Color in the low 24 bits, flags above. The flag for a set color tells black from no color: bold
// 205, 49, 49 packs to 0x03CD3131. Bits 27 and up stay 0, so no style can equal kNoSpan.
std::uint32_t pack_style(const StyledLines::SpanRef& s) {
  std::uint32_t v = 0;
  if (s.fg) v = kHasFg | std::uint32_t(s.fg->r) << 16 | std::uint32_t(s.fg->g) << 8 | s.fg->b;
  if (s.bold) v |= kBold;
  if (s.inverse) v |= kInverse;
  return v;
}

}  // namespace

StyledLines::SpanRef StyledLines::SpanList::at(std::size_t k) const {
  if (k >= size()) throw std::out_of_range("StyledLines span index");
  return (*this)[k];
}

// Finds the first run that starts at or after offset. The style part of the key is 0, the lowest
// possible, so a run exactly at offset is included. Relies on runs being stored in ascending
// order.
std::size_t StyledLines::first_run_after(std::size_t offset) const {
  if (wide_) {
    const std::uint64_t key = std::uint64_t(offset) << 32;
    return static_cast<std::size_t>(std::lower_bound(wide_runs_.begin(), wide_runs_.end(), key) - wide_runs_.begin());
  }
  const std::uint32_t key = static_cast<std::uint32_t>(offset) << 8;
  return static_cast<std::size_t>(std::lower_bound(runs_.begin(), runs_.end(), key) - runs_.begin());
}

StyledLines::LineRef StyledLines::operator[](std::size_t i) const {
  LineRef out;
  const std::size_t start = line_start(i), end = line_end(i);
  out.text = std::string_view(text_).substr(start, end - start);
  out.spans.owner_ = this;
  out.spans.line_ = i;
  if (line_style(i) != kNoSpan) {
    // Further spans start inside the line, never at its first byte.
    out.spans.first_run_ = first_run_after(start + 1);
    // The line mark itself carries the first span's style, hence the 1; the runs up to the line's
    // end are the others.
    out.spans.count_ = 1 + (first_run_after(end) - out.spans.first_run_);
  }
  return out;
}

// Span 0 comes from the line mark and span k from run first_run + k - 1.
StyledLines::SpanRef StyledLines::span(std::size_t line, std::size_t first_run, std::size_t k) const {
  const std::size_t line_end_at = line_end(line);
  std::size_t start, end;
  std::uint32_t v;
  if (k == 0) {
    start = line_start(line);
    v = line_style(line);
  } else {
    start = run_start(first_run + k - 1);
    v = run_style(first_run + k - 1);
  }
  // The next run may belong to a later line, so the line's end limits the span.
  end = first_run + k < run_count() ? std::min(line_end_at, run_start(first_run + k)) : line_end_at;
  SpanRef out;
  out.text = std::string_view(text_).substr(start, end - start);
  if (v & kHasFg) out.fg = Rgb{std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
  out.bold = (v & kBold) != 0;
  out.inverse = (v & kInverse) != 0;
  return out;
}

StyledLine StyledLines::line(std::size_t i) const { return slice(i, 0, std::string_view::npos); }

// Takes byte offsets within the line and trims the spans to match. With spans "abc" and "def", 2
// to 5 gives "c" and "de". An end past the line is cut back, and an empty range gives a line
// without spans.
StyledLine StyledLines::slice(std::size_t i, std::size_t begin, std::size_t end) const {
  const LineRef ref = (*this)[i];
  StyledLine out;
  end = std::min(end, ref.text.size());
  if (begin >= end) return out;
  out.text.assign(ref.text.substr(begin, end - begin));
  std::size_t at = 0;
  for (const SpanRef span : ref.spans) {
    const std::size_t s = std::max(at, begin), e = std::min(at + span.text.size(), end);
    if (s < e) out.spans.push_back(StyledSpan{std::string(span.text.substr(s - at, e - s)), span.fg, span.bold, span.inverse});
    at += span.text.size();
    if (at >= end) break;
  }
  return out;
}

// Compact marks hold a 24-bit offset and an 8-bit palette index; wide ones hold the offset in the
// upper 32 bits and the packed style itself below. The palette is therefore needed until both
// lists are converted, then its memory is released.
void StyledLines::widen() {
  auto wide = [&](const std::vector<std::uint32_t>& marks, std::vector<std::uint64_t>& out) {
    out.reserve(marks.size());
    for (const std::uint32_t m : marks) out.push_back(std::uint64_t(m >> 8) << 32 | palette_[m & 0xFF]);
  };
  wide(lines_, wide_lines_);
  wide(runs_, wide_runs_);
  std::vector<std::uint32_t>().swap(lines_);
  std::vector<std::uint32_t>().swap(runs_);
  std::vector<std::uint32_t>().swap(palette_);
  wide_ = true;
}

// Marks must arrive in ascending offset order, or the binary search in first_run_after fails.
void StyledLines::add_mark(bool line, std::size_t offset, std::uint32_t packed) {
  if (!wide_) {
    std::size_t index = palette_.size();
    // Searches from the newest entry back, since a style just used is likely to come again.
    for (std::size_t k = palette_.size(); k-- > 0;)
      if (palette_[k] == packed) {
        index = k;
        break;
      }
    if (index == palette_.size() && index < 256) palette_.push_back(packed);
    // The compact form ends with the 257th distinct style or an offset of 16 MiB, whichever comes
    // first. The mark at hand is then added in wide form.
    if (index < 256 && offset < (std::size_t{1} << 24)) {
      (line ? lines_ : runs_).push_back(static_cast<std::uint32_t>(offset) << 8 | static_cast<std::uint32_t>(index));
      return;
    }
    widen();
  }
  (line ? wide_lines_ : wide_runs_).push_back(std::uint64_t(offset) << 32 | packed);
}

void StyledLines::push_back(std::string_view text, std::span<const std::uint32_t> span_starts,
                            std::span<const SpanRef> styles) {
  const std::size_t base = text_.size();
  text_.append(text);
  bool first = true;
  for (std::size_t k = 0; k < span_starts.size(); ++k) {
    const std::size_t start = base + span_starts[k];
    const std::size_t end = k + 1 < span_starts.size() ? base + span_starts[k + 1] : text_.size();
    // An empty span would put two marks at one offset, so it gets none.
    if (start >= end) continue;
    // The first span with text becomes the line mark, the rest become runs. With 10 bytes stored,
    // starts 0 and 3 give a line mark at 10 and a run at 13.
    add_mark(first, first ? base : start, pack_style(styles[k]));
    first = false;
  }
  // Each line needs exactly one line mark, even without spans, because lines are counted and found
  // by them.
  if (first) add_mark(true, base, kNoSpan);
}

// Starts are summed from the span lengths, so the span texts joined together must equal line.text.
void StyledLines::push_back(const StyledLine& line) {
  std::vector<std::uint32_t> starts;
  std::vector<SpanRef> styles;
  std::uint32_t at = 0;
  for (const auto& s : line.spans) {
    starts.push_back(at);
    styles.push_back({{}, s.fg, s.bold, s.inverse});
    at += static_cast<std::uint32_t>(s.text.size());
  }
  push_back(line.text, starts, styles);
}

void StyledLines::truncate(std::size_t n) {
  if (n >= size()) return;
  // Read before the marks are cut, because the mark of line n is among those removed.
  const std::size_t cut = line_start(n);
  text_.resize(cut);
  if (wide_) {
    wide_lines_.resize(n);
    wide_runs_.resize(first_run_after(cut));
  } else {
    lines_.resize(n);
    runs_.resize(first_run_after(cut));
  }
}

void StyledLines::swap(StyledLines& other) noexcept {
  text_.swap(other.text_);
  lines_.swap(other.lines_);
  runs_.swap(other.runs_);
  wide_lines_.swap(other.wide_lines_);
  wide_runs_.swap(other.wide_runs_);
  palette_.swap(other.palette_);
  std::swap(wide_, other.wide_);
}

// Swapping with a new object also gives back the memory and leaves the wide form, which resizing
// to zero would not do.
void StyledLines::clear() { StyledLines().swap(*this); }

void StyledLines::shrink_to_fit() {
  text_.shrink_to_fit();
  lines_.shrink_to_fit();
  runs_.shrink_to_fit();
  wide_lines_.shrink_to_fit();
  wide_runs_.shrink_to_fit();
  palette_.shrink_to_fit();
}

// Compares the resolved text and style, so it does not matter whether the marks are compact or
// wide.
bool operator==(const StyledLines& a, const std::vector<StyledLine>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < b.size(); ++i) {
    const auto ref = a[i];
    if (ref.text != b[i].text || ref.spans.size() != b[i].spans.size()) return false;
    for (std::size_t k = 0; k < b[i].spans.size(); ++k) {
      const auto s = ref.spans[k];
      const auto& t = b[i].spans[k];
      if (s.text != t.text || s.fg != t.fg || s.bold != t.bold || s.inverse != t.inverse) return false;
    }
  }
  return true;
}

StyledLines ansi_to_styled_lines(std::string_view text) {
  StyledLines lines;
  BufferSink sink{lines, {}, {}};
  scan_ansi(text, sink);
  lines.shrink_to_fit();
  return lines;
}

std::vector<StyledSpan> parse_ansi_spans(std::string_view text) {
  // A span runs from one SGR to the next, line breaks included.
  struct Sink {
    std::vector<StyledSpan> spans;
    StyledSpan current;
    std::optional<std::uint64_t> stretch;
    void enter(const Style& style, std::uint64_t id) {
      // The optional is empty at first, so the first run always sets the style, even in stretch 0.
      if (stretch == id) return;
      if (!current.text.empty()) spans.push_back(std::move(current));
      current = StyledSpan{{}, style.fg, style.bold, style.inverse};
      stretch = id;
    }
    void add_runs(const LineBuilder& b) {
      for (std::size_t k = 0; k < b.runs().size(); ++k) {
        const auto& run = b.runs()[k];
        enter(run.style, run.stretch);
        current.text.append(b.text().substr(run.start, b.run_end(k) - run.start));
      }
    }
    void line(const LineBuilder& b, const Style& style, std::uint64_t id) {
      add_runs(b);
      // The break belongs to the stretch it was written in, which can differ from that of the
      // line's last text when an SGR stands between them.
      enter(style, id);
      current.text.push_back('\n');
    }
    void end(const LineBuilder& b) {
      add_runs(b);
      if (!current.text.empty()) spans.push_back(std::move(current));
    }
  } sink;
  scan_ansi(text, sink);
  return std::move(sink.spans);
}

std::string strip_ansi(std::string_view text) {
  struct Sink {
    std::string out;
    void line(const LineBuilder& b, const Style&, std::uint64_t) {
      out.append(b.text());
      out.push_back('\n');
    }
    // No line feed is added after the last line, so text without escapes or carriage returns comes
    // back unchanged.
    void end(const LineBuilder& b) { out.append(b.text()); }
  } sink;
  sink.out.reserve(text.size());
  scan_ansi(text, sink);
  return std::move(sink.out);
}

std::vector<StyledLine> ansi_to_lines(std::string_view text) {
  std::vector<StyledLine> lines;
  lines.reserve(count_newlines(text) + 1);
  LineSink sink{lines};
  scan_ansi(text, sink);
  return lines;
}

const StyledLines& AnsiLineCache::update(std::string_view output) { return update(output, output.size()); }

const StyledLines& AnsiLineCache::update(std::string_view output, std::size_t budget) {
  // The size test must come first: it keeps the resume point inside output, and substr throws when
  // its start lies past the end.
  const bool extends = output.size() >= seen_size_ &&
                       output.substr(resume_at_ - tail_.size(), tail_.size()) == tail_;
  if (!extends) clear();
  if (extends && output.size() == seen_size_ && seen_size_ != 0) return lines_;
  // Lines after the last resume point came from an unfinished line or from cursor moves. They are
  // dropped here because the scan builds them again.
  lines_.truncate(complete_lines_);
  // The budget is stretched to the next line feed. With budget 100, resume point 0 and a line feed
  // at byte 130, 131 bytes are scanned; seen_size_ then stays below the full size, so the next
  // call carries on. Without a further line feed the whole rest is scanned.
  if (output.size() - resume_at_ > budget) {
    const void* nl = std::memchr(output.data() + resume_at_ + budget, '\n', output.size() - resume_at_ - budget);
    if (nl) output = output.substr(0, static_cast<std::size_t>(static_cast<const char*>(nl) - output.data()) + 1);
  }
  // Starts from the cache's present values, so a scan that meets no line feed leaves the resume
  // point where it was. The line just ended is already in lines when checkpoint counts them.
  struct Sink : BufferSink {
    std::size_t resume;
    AnsiScanState state;
    std::size_t complete;
    void checkpoint(std::size_t at, const AnsiScanState& st) {
      resume = at;
      state = st;
      complete = lines.size();
    }
  } sink{{lines_, {}, {}}, resume_at_, state_, complete_lines_};
  scan_ansi(output, sink, resume_at_, state_);
  resume_at_ = sink.resume;
  state_ = sink.state;
  complete_lines_ = sink.complete;
  seen_size_ = output.size();
  // A few bytes before the resume point tell a grown output from a replaced one.
  const std::size_t keep = std::min<std::size_t>(resume_at_, 64);
  tail_.assign(output.substr(resume_at_ - keep, keep));
  return lines_;
}

// Tells whether update would return the stored lines without scanning. False for empty output, and
// after a budgeted update that stopped early.
bool AnsiLineCache::covers(std::string_view output) const {
  return output.size() == seen_size_ && seen_size_ != 0 && resume_at_ <= output.size() &&
         output.substr(resume_at_ - tail_.size(), tail_.size()) == tail_;
}

StyledLines AnsiLineCache::take(std::string_view output) {
  update(output);
  StyledLines out = std::move(lines_);
  // The resume offsets describe lines that have just been moved out, so they must be reset with
  // them before the next update.
  clear();
  // The lines grew by doubling; what is handed over is kept as long as its block.
  out.shrink_to_fit();
  return out;
}

void AnsiLineCache::clear() {
  lines_.clear();
  std::string().swap(tail_);
  complete_lines_ = 0;
  resume_at_ = 0;
  seen_size_ = 0;
  state_ = {};
}

}  // namespace drav::shell
