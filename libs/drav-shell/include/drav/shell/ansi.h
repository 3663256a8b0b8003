#pragma once
// Captured output (escape sequences included) as coloured runs, lines or plain text,
// without a terminal grid: SGR colours and bold are kept, CR and other sequences dropped.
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

}  // namespace drav::shell
