/*
 * Splits text into title-cased words and computes the points of a ring arc and a narrow ellipse
 * for callers to draw.
 */
#include "agent/ui/helpers/pane_utils.h"

#include <imgui.h>

#include <cmath>
#include <numbers>

#include "agent/ui/helpers/text_fit.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"

namespace drav::agent {

std::vector<std::string> title_case_words(std::string_view text) {
  std::vector<std::string> words;
  // Byte offset where the current word began, or npos between words, so runs of white space add no
  // empty words: "hello  WORLD" gives "Hello" and "World".
  std::size_t start = std::string_view::npos;
  auto flush = [&](std::size_t end) {
    if (start == std::string_view::npos) return;
    const std::string_view word = text.substr(start, end - start);
    const auto first = core::decode_utf8_char(word, 0);
    std::string w = core::char_to_upper(first.code_point);
    w += core::to_lower(word.substr(first.length));
    words.push_back(std::move(w));
    start = std::string_view::npos;
  };
  for (const core::CodePoint c : core::code_points(text)) {
    if (core::is_white_space(c.value)) flush(c.offset);
    else if (start == std::string_view::npos) start = c.offset;
  }
  flush(text.size());
  return words;
}

std::vector<ui::Vec2> ring_arc_points(ui::Vec2 centre, float fraction, int n, int first, int last) {
  std::vector<ui::Vec2> out;
  // Also keeps the division by n below from dividing by zero.
  if (n <= 0) return out;
  for (int i = first; i <= last; ++i) {
    // With fraction 0.5 and n 4, point 0 is at the top and point 4 at the bottom, half a turn on.
    const float a = fraction * (float(i) / float(n)) * 2 * std::numbers::pi_v<float> - std::numbers::pi_v<float> / 2;
    out.push_back({centre.x + 5.5f * std::cos(a), centre.y + 5.5f * std::sin(a)});
  }
  return out;
}

std::span<ui::Vec2> ellipse_points(ui::Vec2 centre, int first, int last, std::span<ui::Vec2> out) {
  std::size_t n = 0;
  // Stops when `out` is full; the returned span points into the caller's storage.
  for (int i = first; i <= last && n < out.size(); ++i) {
    const float a = float(i) / 16 * 2 * std::numbers::pi_v<float>;
    out[n++] = {centre.x + 2.4f * std::cos(a), centre.y + 5.5f * std::sin(a)};
  }
  return out.first(n);
}

}  // namespace drav::agent
