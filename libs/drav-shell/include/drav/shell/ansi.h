#pragma once
// Captured output (escape sequences included) as coloured runs, lines or plain text,
// without a terminal grid: SGR colours, bold and inverse are kept; a carriage return goes
// back to the line's start so later text overwrites it; other sequences are dropped.
#include <cstdint>
#include <optional>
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
  const std::vector<StyledLine>& update(std::string_view output);
  // The same, scanning about `budget` bytes at most: it stops at the first line end past the
  // budget, and a later call goes on from there. A line is always scanned whole.
  const std::vector<StyledLine>& update(std::string_view output, std::size_t budget);
  const std::vector<StyledLine>& lines() const { return lines_; }
  // Bytes of the output the lines stand for.
  std::size_t seen() const { return seen_size_; }
  // Whether lines() is what update(output) would give without scanning.
  bool covers(std::string_view output) const;
  // update(output), handing the lines over; the cache starts empty again.
  std::vector<StyledLine> take(std::string_view output);
  void clear();

 private:
  std::vector<StyledLine> lines_;
  std::size_t complete_lines_ = 0;
  std::size_t resume_at_ = 0;
  std::size_t seen_size_ = 0;
  AnsiScanState state_;
  std::string tail_;
};

}  // namespace drav::shell
