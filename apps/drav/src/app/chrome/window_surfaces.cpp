/*
 * Calculations behind the window's cards and panels: each function answers from its arguments
 * alone and leaves drawing and storage to its caller.
 */
#include "app/chrome/window_surfaces.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "pane/text_util.h"

namespace drav::app {

namespace {

// The needle must not be empty, or the search would never advance. Inserted values go to a
// separate buffer and are not searched again in this pass.
void replace_all(std::string& text, const std::string& needle, const std::string& value) {
  std::string out;
  std::size_t pos = 0;
  while (true) {
    auto hit = text.find(needle, pos);
    if (hit == std::string::npos) break;
    out.append(text, pos, hit - pos);
    out += value;
    pos = hit + needle.size();
  }
  // With a non-empty needle, pos is still 0 only when nothing matched.
  if (pos == 0) return;
  out.append(text, pos, std::string::npos);
  text = std::move(out);
}

}  // namespace

SignInCardPlacement sign_in_card_placement(float l, float t, float r, float b, float last_height) {
  const float w = r - l, h = b - t;
  SignInCardPlacement p;
  // The window's width overrides the 280 minimum: 1000 gives 460, 400 gives 360, and 250 gives
  // 250.
  p.width = std::max(0.0f, std::min(w, std::max(280.0f, std::min(460.0f, w - 40.0f))));
  const float centre = (t + b) / 2;
  const bool known = last_height > 0;
  // Until a height is known, the card is placed as if it were 380 tall.
  float top = known ? centre - last_height / 2 : centre - 190;
  top = std::max(top, known ? t + 20 : 40.0f);
  top = std::min(top, std::max(8.0f, h - 140));
  // On a whole point, as the toolkit places windows, so the close button sits where it is drawn.
  top = std::floor(top);
  p.top = top;
  p.left = std::max(l, (l + r) / 2 - p.width / 2);
  p.max_height = std::max(120.0f, b - top - 64);
  // The 22-point button ends 22 points short of the card's right edge.
  p.close_x = p.left + p.width - 44;
  p.close_y = top + 18;
  return p;
}

std::string signed_in_notice(std::string_view email) {
  auto e = pane::trim_space(email);
  if (e.empty()) return "Signed in";
  return "Signed in as " + std::string(e);
}

float cloud_jobs_panel_width(float window_width) { return std::min(window_width * 0.4f, 320.0f); }

std::string export_size_text(std::uint64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " bytes";
  // Whole-number division drops the remainder, so 2047 bytes read "1 KB"; 1572864 bytes read "1.5
  // MB" below.
  if (bytes < 1048576) return std::to_string(bytes / 1024) + " KB";
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.1f MB", static_cast<double>(bytes) / 1048576.0);
  return buf;
}

std::string export_done_notice(const std::filesystem::path& bundle, std::uint64_t bytes) {
  return "Exported to " + bundle.string() + " (" + export_size_text(bytes) + "). Check it for secrets before sharing.";
}

std::string fill_prompt_placeholders(const std::string& text, const std::map<std::string, std::string>& values) {
  std::string out = text;
  // Values inserted for one name are searched again for later names: with a = "{{b}}" and b = "x",
  // "{{a}}" ends as "x".
  for (const auto& [name, value] : values) {
    replace_all(out, "{{" + name + "}}", value);
    replace_all(out, "{{ " + name + " }}", value);
  }
  return out;
}

}  // namespace drav::app
