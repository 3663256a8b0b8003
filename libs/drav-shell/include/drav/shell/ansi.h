#pragma once
// Captured output (escape sequences included) as coloured runs, lines or plain text,
// without a terminal grid: SGR colours, bold and inverse are kept; a carriage return goes
// back to the line's start so later text overwrites it; other sequences are dropped.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace drav::shell {

struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

struct StyledSpan {
  std::string text;
  std::optional<Rgb> fg;  // absent: the theme's default text colour
  bool bold = false;
  bool inverse = false;  // SGR 7: painted with text and background colours swapped
  friend bool operator==(const StyledSpan&, const StyledSpan&) = default;
};

struct StyledLine {
  std::string text;  // no newline
  std::vector<StyledSpan> spans;
  friend bool operator==(const StyledLine&, const StyledLine&) = default;
};

// Many styled lines in one byte buffer: every line's text back to back, with each line's
// start and first style, and the start and style of each further span, as offsets into it;
// styles come from a small table. A line is read as a view, or copied out as a StyledLine.
class StyledLines {
 public:
  struct SpanRef {
    std::string_view text;
    std::optional<Rgb> fg;
    bool bold = false;
    bool inverse = false;
  };
  class SpanList {
   public:
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    SpanRef operator[](std::size_t k) const { return owner_->span(line_, first_run_, k); }
    SpanRef at(std::size_t k) const;
    struct iterator {
      const SpanList* list;
      std::size_t k;
      SpanRef operator*() const { return (*list)[k]; }
      iterator& operator++() {
        ++k;
        return *this;
      }
      friend bool operator==(const iterator&, const iterator&) = default;
    };
    iterator begin() const { return {this, 0}; }
    iterator end() const { return {this, size()}; }

   private:
    friend class StyledLines;
    const StyledLines* owner_ = nullptr;
    std::size_t line_ = 0, first_run_ = 0, count_ = 0;
  };
  struct LineRef {
    std::string_view text;
    SpanList spans;
  };

  StyledLines() = default;
  StyledLines(const StyledLines&) = default;
  StyledLines(StyledLines&&) noexcept = default;
  StyledLines& operator=(const StyledLines&) = default;
  // Frees what this held: a string moved from a short one would keep its old buffer.
  StyledLines& operator=(StyledLines&& other) noexcept {
    StyledLines(std::move(other)).swap(*this);
    return *this;
  }
  void swap(StyledLines& other) noexcept;

  std::size_t size() const { return wide_ ? wide_lines_.size() : lines_.size(); }
  bool empty() const { return size() == 0; }
  std::string_view text(std::size_t i) const {
    const std::size_t start = line_start(i);
    return std::string_view(text_).substr(start, line_end(i) - start);
  }
  LineRef operator[](std::size_t i) const;
  LineRef back() const { return (*this)[size() - 1]; }
  // An owned copy of line i.
  StyledLine line(std::size_t i) const;
  // The part of line i in bytes [begin, end) of its text, spans cut to it.
  StyledLine slice(std::size_t i, std::size_t begin, std::size_t end) const;

  struct iterator {
    const StyledLines* lines;
    std::size_t i;
    LineRef operator*() const { return (*lines)[i]; }
    iterator& operator++() {
      ++i;
      return *this;
    }
    friend bool operator==(const iterator&, const iterator&) = default;
  };
  iterator begin() const { return {this, 0}; }
  iterator end() const { return {this, size()}; }

  // Appends a line of `text` whose spans start at the given offsets (ascending, the first at
  // 0) with the given styles. Empty spans are left out.
  void push_back(std::string_view text, std::span<const std::uint32_t> span_starts,
                 std::span<const SpanRef> styles);
  void push_back(const StyledLine& line);
  // Keeps the first n lines.
  void truncate(std::size_t n);
  void clear();
  void shrink_to_fit();

  friend bool operator==(const StyledLines& a, const std::vector<StyledLine>& b);

 private:
  // A mark is an offset into text_ and a style: narrow, offset << 8 | index into palette_;
  // wide (once the palette or the text outgrows that), offset << 32 | packed style.
  std::size_t line_start(std::size_t i) const { return wide_ ? wide_lines_[i] >> 32 : lines_[i] >> 8; }
  std::size_t line_end(std::size_t i) const { return i + 1 < size() ? line_start(i + 1) : text_.size(); }
  std::size_t run_start(std::size_t k) const { return wide_ ? wide_runs_[k] >> 32 : runs_[k] >> 8; }
  std::size_t run_count() const { return wide_ ? wide_runs_.size() : runs_.size(); }
  std::uint32_t line_style(std::size_t i) const {
    return wide_ ? static_cast<std::uint32_t>(wide_lines_[i]) : palette_[lines_[i] & 0xFF];
  }
  std::uint32_t run_style(std::size_t k) const {
    return wide_ ? static_cast<std::uint32_t>(wide_runs_[k]) : palette_[runs_[k] & 0xFF];
  }
  // The first further span at or after `offset`.
  std::size_t first_run_after(std::size_t offset) const;
  SpanRef span(std::size_t line, std::size_t first_run, std::size_t k) const;
  void add_mark(bool line, std::size_t offset, std::uint32_t packed);
  void widen();

  std::string text_;
  std::vector<std::uint32_t> lines_, runs_;
  std::vector<std::uint64_t> wide_lines_, wide_runs_;
  std::vector<std::uint32_t> palette_;
  bool wide_ = false;
};

// The same lines as ansi_to_lines, in one buffer.
StyledLines ansi_to_styled_lines(std::string_view text);

// The 256-colour palette: 16 ANSI colours, the 6x6x6 cube and 24 greys.
Rgb ansi_palette_rgb(std::uint8_t index);

std::vector<StyledSpan> parse_ansi_spans(std::string_view text);
std::string strip_ansi(std::string_view text);
std::vector<StyledLine> ansi_to_lines(std::string_view text);

// Where a scan of captured output stands between two lines: colour, bold, inverse, the
// cursor's line count and whether visible text came before.
struct AnsiScanState {
  std::optional<Rgb> fg;
  bool bold = false;
  bool inverse = false;
  std::uint64_t line = 1;
  bool visible = false;
};

// The lines of a growing output, always exactly what ansi_to_lines of the whole text gives:
// when the output only grew since the last call, just the text after the last complete line
// is scanned again; any other change rebuilds from the start.
class AnsiLineCache {
 public:
  const StyledLines& update(std::string_view output);
  // The same, scanning about `budget` bytes at most: it stops at the first line end past the
  // budget, and a later call goes on from there. A line is always scanned whole.
  const StyledLines& update(std::string_view output, std::size_t budget);
  const StyledLines& lines() const { return lines_; }
  // Bytes of the output the lines stand for.
  std::size_t seen() const { return seen_size_; }
  // Whether lines() is what update(output) would give without scanning.
  bool covers(std::string_view output) const;
  // update(output), handing the lines over; the cache starts empty again.
  StyledLines take(std::string_view output);
  void clear();

 private:
  StyledLines lines_;
  std::size_t complete_lines_ = 0;
  std::size_t resume_at_ = 0;
  std::size_t seen_size_ = 0;
  AnsiScanState state_;
  std::string tail_;
};

}  // namespace drav::shell
