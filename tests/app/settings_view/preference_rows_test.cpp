// The Privacy and Features row groups: the two number fields' parse-and-clamp rules by table
// and through typing, the crash-report row's two icons and the sync warning line.
#include <gtest/gtest.h>

#include <imgui.h>

#include <cmath>

#include "app/settings_view/preference_rows.h"
#include "app/settings_view/widgets.h"
#include "drav/ui/color.h"
#include "support/ui_harness.h"

namespace drav::app {
namespace {

// Checks the two number parsers against tables, then draws the rows and types into them to see the
// same rules reach the bound values. A parser gives an empty optional for text it refuses and a
// clamped number for text it accepts: block counts end up in 100 to 5000, seconds in 2 to 30. Rows
// clears its recorder on each frame, so positions read from it belong to the last frame drawn.
TEST(NumberFields, MaxBlocksParsesDigitsAndClamps) {
  // Refused and clamped are different results: "50" is raised to 100, but "-300" gives no value at
  // all. The largest 64-bit number, 18446744073709551615, still parses and is cut to 5000.
  const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
      {"50", 100},         {"99999", 5000},     {" 300 ", 300},       {"+300", 300},
      {"\u00a0300\u2003", 300},  // Unicode white space is trimmed too
      {"-300", {}},        {"3e2", {}},         {"300abc", {}},       {"", {}},
      {"   ", {}},         {"+", {}},           {"++300", {}},        {"+-3", {}},
      {"0x10", {}},        {"123456789012345678901", {}},  // 21 digits overflow: not clamped
      {"18446744073709551615", 5000},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(parse_max_blocks(text), want) << text;
}

TEST(NumberFields, ToastSecondsParsesFloatsAndClamps) {
  // Here numbers too large or small for a float are clamped, not refused: "1e39" becomes 30,
  // "1e-50" becomes 2, and the infinities go to the end their sign points at. NaN has no place in
  // a range and is refused.
  const std::pair<const char*, std::optional<float>> cases[] = {
      {"1", 2.0f},     {"45", 30.0f},   {"7.5", 7.5f},   {"-3", 2.0f},   {" +12 ", 12.0f},
      {"1e1", 10.0f},  {"inf", 30.0f},  {"INFINITY", 30.0f}, {"-inf", 2.0f}, {"1e39", 30.0f},
      {"1e-50", 2.0f}, {"nan", {}},     {"NaN", {}},     {"", {}},       {"7.5s", {}},
      {"++1", {}},     {"0x1p3", {}},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(parse_toast_seconds(text), want) << text;
  // The text is in whole seconds, so it can differ from the value: the parser keeps 7.5, the field
  // shows "8".
  EXPECT_EQ(toast_seconds_text(7.5f), "8");
  EXPECT_EQ(toast_seconds_text(6.0f), "6");
  EXPECT_EQ(toast_seconds_text(30.0f), "30");
}

struct Rows {
  test::UiHarness h{test::HarnessOptions{1280, 800, 1.0f / 60.0f, false}};
  ui::RecordingPainter rec;
  template <class F>
  void run(int frames, F&& draw) {
    h.run(frames, [&] {
      rec.clear();
      SettingsPainterOverride o(&rec);
      draw();
    });
  }
  // Compares the vector between the two ends, so the place on screen does not matter but the
  // direction does. (-7, 7) to (7, -7) looks for a difference of (-14, 14); the same stroke drawn
  // from its other end would not match.
  bool has_line(ui::Vec2 a, ui::Vec2 b) const {
    for (const auto& l : rec.all<ui::LineShape>())
      if (std::abs(l.a.x - l.b.x - (a.x - b.x)) < 0.01f && std::abs(l.a.y - l.b.y - (a.y - b.y)) < 0.01f) return true;
    return false;
  }
  // The number fields: 70-point framed boxes, in drawing order.
  std::vector<ui::Rect> boxes() const {
    std::vector<ui::Rect> out;
    for (const auto& r : rec.all<ui::RectShape>())
      if (r.rect.width() == 70 && r.rounding == 8) out.push_back(r.rect);
    return out;
  }
  // The click focuses the field and Ctrl+A selects its old text, so that typing replaces it
  // instead of adding to it. The frames between the steps let the field take in each input before
  // the next one. Empty text has nothing to type, so Backspace deletes the selection.
  void type_into(ui::Rect box, const std::string& text, const std::function<void()>& draw) {
    h.click(box.center().x, box.center().y);
    run(4, draw);
    h.chord(ImGuiMod_Ctrl | ImGuiKey_A);
    run(2, draw);
    if (text.empty())
      h.chord(ImGuiKey_Backspace);
    else
      h.type_text(text);
    run(3, draw);
  }
};

TEST(PrivacyRows, CrashReportingPicksTheBellAndSyncWarningFollowsTheVariable) {
  for (const bool crash : {true, false}) {
    SCOPED_TRACE(crash);
    Rows r;
    r.run(2, [&] { data_location_rows(crash); });
    // The crossed-out bell's stroke: (-7, 7) to (7, -7) about the icon's centre.
    EXPECT_EQ(r.has_line({-7, 7}, {7, -7}), !crash);
  }
  constexpr std::string_view warning =
      "DRAV_DISABLE_CONVO_SYNC is set in this session \u2014 sync is off regardless of the toggle above.";
  for (const bool env : {true, false}) {
    SCOPED_TRACE(env);
    Rows r;
    bool sync = true, changed = false;
    r.run(2, [&] { sync_conversations_row(sync, env, changed); });
    const auto texts = r.rec.all<ui::TextShape>();
    const auto it = std::ranges::find_if(texts, [&](const ui::TextShape& t) { return t.text == warning; });
    // The line must be there exactly when the flag is set; this also makes the iterator valid to
    // dereference below.
    ASSERT_EQ(it != texts.end(), env);
    if (env) {
      EXPECT_EQ(it->color, ui::rgb(244, 114, 182));
    }
    // The variable affects just the message: drawing the row must not write to the user's own
    // setting.
    EXPECT_TRUE(sync);
    EXPECT_FALSE(changed);
  }
}

TEST(FeatureRows, TypedNumbersAreClampedOrDropped) {
  // The same text goes into both fields, which start at 5000 blocks and 6 seconds. "50" therefore
  // gives 100 blocks, raised to the minimum, and 30 seconds, cut to the maximum.
  struct Case {
    const char* typed;
    std::uint64_t blocks;
    float secs;
    bool changed;
  };
  const Case cases[] = {
      {"50", 100, 30.0f, true},  {"99999", 5000, 30.0f, true}, {"-300", 5000, 2.0f, true},
      {"300abc", 5000, 6.0f, false}, {"", 5000, 6.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Rows r;
    std::uint64_t blocks = 5000;
    float secs = 6.0f;
    bool help = true, agent = true, changed = false;
    const std::function<void()> draw = [&] {
      session_limits_rows(blocks, help, agent, changed);
      toast_duration_row(secs, changed);
    };
    r.run(2, draw);
    auto boxes = r.boxes();
    // The rectangles are read once and used for both edits; the blocks row is drawn first, so its
    // box is boxes[0].
    ASSERT_EQ(boxes.size(), 2u);
    r.type_into(boxes[0], c.typed, draw);
    r.type_into(boxes[1], c.typed, draw);
    // "-300" is no count of blocks, but it is -300 seconds, clamped to 2.
    EXPECT_EQ(blocks, c.blocks);
    EXPECT_FLOAT_EQ(secs, c.secs);
    EXPECT_EQ(changed, c.changed);
  }
  // The two switches are bound and flip their own field.
  Rows r;
  std::uint64_t blocks = 5000;
  bool help = true, agent = true, changed = false;
  r.run(3, [&] { session_limits_rows(blocks, help, agent, changed); });
  std::vector<ui::Rect> switches;
  for (const auto& s : r.rec.all<ui::RectShape>())
    if (s.rect.width() == 36 && s.rect.height() == 20) switches.push_back(s.rect);
  ASSERT_EQ(switches.size(), 2u);
  // switches[1] is the second one drawn; clicking it must flip agent and leave help as it was.
  r.h.click(switches[1].center().x, switches[1].center().y);
  r.run(3, [&] { session_limits_rows(blocks, help, agent, changed); });
  EXPECT_TRUE(help);
  EXPECT_FALSE(agent);
  EXPECT_TRUE(changed);
}

}  // namespace
}  // namespace drav::app
