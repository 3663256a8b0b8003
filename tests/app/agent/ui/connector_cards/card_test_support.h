/*
 * Draws a connector card from JSON text in a headless ImGui frame and returns what was painted, so
 * that tests can assert on texts, colours, fonts and order. draw_fixture loads a file and
 * draw_card draws it into a DrawnCard, whose queries then search the recorded shapes. The theme
 * mode, the card cache and the clock are shared by the whole process, so draw_card puts the first
 * two back before it returns.
 */
#pragma once
// Draws connector cards in the headless harness with a recording painter and a fixed clock.
#include <imgui.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "agent/ui/connector_cards/connector_card.h"
#include "drav/core/clock.h"
#include "drav/ui/color.h"
#include "drav/ui/painter.h"
#include "drav/ui/widgets.h"
#include "support/test_dirs.h"
#include "support/ui_harness.h"

namespace drav::cards::samples {

// 2024-05-01T12:00:00Z: the fixtures' times lie around it.
inline constexpr std::int64_t kNow = 1714564800;

// One clock serves every card, so a test that moved it would shift ages such as "3 h ago" in later
// tests too.
inline core::ManualClock& fixed_clock() {
  static core::ManualClock clock(std::chrono::steady_clock::time_point{},
                                 std::chrono::system_clock::time_point{std::chrono::seconds(kNow)});
  return clock;
}

// A file that cannot be opened yields an empty string, not an error, so a mistyped name only
// surfaces through later expectations.
inline std::string fixture(const std::string& name) {
  std::ifstream in(std::string(DRAV_SOURCE_DIR) + "/tests/fixtures/connector_cards/" + name);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct DrawnCard {
  bool drawn = false;
  ui::RecordingPainter rec;
  float cursor_before = 0, cursor_after = 0;
  float spacing_after = 0;
  float frame_height = 0;

  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const auto& t : rec.all<ui::TextShape>()) out.push_back(t.text);
    return out;
  }
  bool has(const std::string& text) const {
    for (const auto& t : rec.all<ui::TextShape>())
      if (t.text == text) return true;
    return false;
  }
  // Gives a copy of the first exact match. Callers that use -> on the result rely on the text
  // being present.
  std::optional<ui::TextShape> text(const std::string& text) const {
    for (const auto& t : rec.all<ui::TextShape>())
      if (t.text == text) return t;
    return std::nullopt;
  }
  // Index of a text among the recorded texts (-1 when absent): the order they were drawn.
  int index(const std::string& text) const {
    const auto all = texts();
    for (std::size_t i = 0; i < all.size(); ++i)
      if (all[i] == text) return int(i);
    return -1;
  }
  int count(const std::string& text) const {
    int n = 0;
    for (const auto& t : texts()) n += t == text;
    return n;
  }
  // Dividers: 1 px lines in the divider colour.
  std::size_t dividers() const {
    std::size_t n = 0;
    for (const auto& l : rec.all<ui::LineShape>())
      n += l.stroke.width == 1.0f && (l.stroke.color == ui::rgb(30, 30, 30) || l.stroke.color == ui::rgb(216, 217, 220));
    return n;
  }
  // The rectangle painted right before a text (a chip's or pill's frame).
  std::optional<ui::RectShape> frame_of(const std::string& text) const {
    // Texts in between do not reset the rectangle: for a rectangle followed by "a" and "b", both
    // texts report that same rectangle.
    std::optional<ui::RectShape> last;
    for (const auto& s : rec.shapes()) {
      if (const auto* r = std::get_if<ui::RectShape>(&s)) last = *r;
      if (const auto* t = std::get_if<ui::TextShape>(&s); t && t->text == text) return last;
    }
    return std::nullopt;
  }
};

struct DrawOptions {
  bool light = false;
  float height = 4000.0f;
  int frames = 1;
};

inline DrawnCard draw_card(const std::string& text, DrawOptions o = {}) {
  drav::test::HarnessOptions ho;
  ho.light = o.light;
  ho.height = o.height;
  drav::test::UiHarness h(ho);
  ui::set_theme_mode(o.light ? 1 : 0);
  DrawnCard out;
  h.run(o.frames, [&] {
    // Keeps the last frame only; otherwise two frames would record each text twice and double
    // count().
    out.rec.clear();
    out.cursor_before = ImGui::GetCursorScreenPos().y;
    out.drawn = draw_connector_card(7, text, &out.rec, &fixed_clock());
    out.cursor_after = ImGui::GetCursorScreenPos().y;
    out.spacing_after = ImGui::GetStyle().ItemSpacing.y;
    out.frame_height = ImGui::GetFrameHeight();
  });
  ui::set_theme_mode(0);
  // Every card is drawn under id 7, so nothing cached for this text may reach the next call.
  clear_connector_card_cache();
  return out;
}

inline DrawnCard draw_fixture(const std::string& name, DrawOptions o = {}) { return draw_card(fixture(name), o); }

}  // namespace drav::cards::samples
