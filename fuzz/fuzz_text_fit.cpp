// The text cuts and flattening on arbitrary text and widths, with a measure whose advance
// depends on the character: results are valid UTF-8, a cut fits its width or is "…" alone, a
// cut is never the whole text with "…", and flattening is idempotent with no space at its ends.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "agent/ui/helpers/text_fit.h"
#include "drav/core/utf8.h"

namespace {

float advance_of(char32_t c) { return 3.0f + float(c % 11); }

float measure(std::string_view s) {
  float w = 0;
  for (std::size_t i = 0; i < s.size();) {
    const auto d = drav::core::decode_utf8_char(s, i);
    w += advance_of(d.code_point);
    i += d.length ? d.length : 1;
  }
  return w;
}

void check_cut(const std::string& text, const std::string& out, float width) {
  if (!drav::core::is_valid_utf8(out)) std::abort();
  if (measure(out) > width && out != "…") std::abort();
  if (!text.empty() && out == text + "…") std::abort();
  if (!text.empty() && out == "…" + text) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const float width = float(data[0]) * 2.0f - 20.0f;
  std::string text = drav::core::from_utf8_lossy(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  using namespace drav::agent;
  check_cut(text, truncate_to_width(text, width, measure), width);
  check_cut(text, truncate_start_to_width(text, width, measure), width);
  const std::string flat = flatten_to_one_line(text);
  if (!drav::core::is_valid_utf8(flat)) std::abort();
  if (flatten_to_one_line(flat) != flat) std::abort();
  if (!flat.empty() && (flat.front() == ' ' || flat.back() == ' ')) std::abort();
  if (flat.find("  ") != std::string::npos) std::abort();
  const std::string mid = one_line_truncated(text, width, measure);
  check_cut(flat, mid, width);
  if (drav::core::char_count(take_chars(text, data[0])) > data[0]) std::abort();
  return 0;
}
