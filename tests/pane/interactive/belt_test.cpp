// The belt under a CLI agent: its order, the voice states, labels and clicks; the glyphs.
#include "pane/interactive/belt.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "drav/ui/widgets.h"
#include "support/ui_harness.h"

namespace drav::pane {
namespace {

// One belt with its own harness, painter and flags. The painter holds the last frame's shapes
// only, while the flags gather over all frames drawn, because a click may be reported in a frame
// before the last.
struct Belt {
  test::UiHarness ui;
  InteractiveSession inter;
  ui::RecordingPainter rec;
  BeltFlags flags;
  ui::Rect belt{{0, 600}, {1000, 634}};

  explicit Belt(bool light = false) : ui(test::HarnessOptions{.light = light}) {
    ui::set_theme_mode(light ? 1 : 0);
    inter.kind = SessionKind{AgentKind{CliAgent::Codex}};
  }
  // The theme mode is global, so it goes back to 0 for the tests that follow.
  ~Belt() { ui::set_theme_mode(0); }
  void draw(const VoiceBeltState& voice, int frames = 1) {
    for (int i = 0; i < frames; ++i) {
      rec.clear();
      ui.run(1, [&] {
        BeltFlags f = draw_pane_belt(inter, rec, belt, voice);
        flags.open_explorer |= f.open_explorer;
        flags.view_changes |= f.view_changes;
        flags.toggle_compose |= f.toggle_compose;
        flags.toggle_voice |= f.toggle_voice;
      });
    }
  }
  // The belt's texts from left to right.
  std::vector<std::string> texts() const {
    // Shapes come in paint order, which need not be reading order, so they are sorted by anchor;
    // the stable sort keeps paint order where two share an x.
    auto shapes = rec.all<ui::TextShape>();
    std::stable_sort(shapes.begin(), shapes.end(), [](auto& a, auto& b) { return a.anchor.x < b.anchor.x; });
    std::vector<std::string> out;
    for (auto& s : shapes) out.push_back(s.text);
    return out;
  }
  std::optional<ui::TextShape> text(std::string_view t) const {
    for (auto& s : rec.all<ui::TextShape>())
      if (s.text == t) return s;
    return std::nullopt;
  }
};

const VoiceBeltState kIdle{0, 0, voice_phase::kIdle, true};

TEST(InteractiveBelt, OrderWithAndWithoutVoice) {
  Belt b;
  b.draw(kIdle);
  EXPECT_EQ(b.texts(), (std::vector<std::string>{"C", "Codex", "Voice", "File explorer", "\u00b1", "View changes",
                                                  "Ctrl+Shift+=", "Compose", "^G"}));
  // Only the last field differs from kIdle: without voice the button is left out and the others
  // keep their order.
  b.draw({0, 0, voice_phase::kIdle, false});
  EXPECT_EQ(b.texts(), (std::vector<std::string>{"C", "Codex", "File explorer", "\u00b1", "View changes",
                                                  "Ctrl+Shift+=", "Compose", "^G"}));
  b.inter.compose_open = true;
  b.draw(kIdle);
  // Index 7 is where "Compose" stood in the first list, so the label changes in place.
  EXPECT_EQ(b.texts().at(7), "Hide composer");
}

TEST(InteractiveBelt, RecordingShowsMinutesAndTwoDigitSeconds) {
  // 75 seconds are 1 minute and 15. Seconds are padded to two digits, minutes are not, so 5 gives
  // "0:05".
  EXPECT_EQ(elapsed_text(75), "1:15");
  EXPECT_EQ(elapsed_text(5), "0:05");
  EXPECT_EQ(elapsed_text(600), "10:00");
  Belt b;
  // While recording, the elapsed time stands in place of the "Voice" label.
  b.draw({75, 0.1f, voice_phase::kRecording, true});
  const auto t = b.texts();
  EXPECT_NE(std::find(t.begin(), t.end(), "1:15"), t.end());
  EXPECT_EQ(std::find(t.begin(), t.end(), "Voice"), t.end());
  b.draw({5, 0.1f, voice_phase::kTranscribing, true});
  EXPECT_TRUE(b.text("Transcribing\u2026").has_value());
  EXPECT_EQ(b.text("Transcribing\u2026")->color, ui::muted_text_color());
}

TEST(InteractiveBelt, ClicksRaiseTheirFlags) {
  struct Case {
    const char* label;
    bool BeltFlags::*flag;
  } cases[] = {{"Voice", &BeltFlags::toggle_voice},
               {"File explorer", &BeltFlags::open_explorer},
               {"View changes", &BeltFlags::view_changes},
               {"Compose", &BeltFlags::toggle_compose}};
  // A fresh belt for each label, so the sum of the four flags counts this click alone and shows
  // that no other button reacted.
  for (const Case& c : cases) {
    Belt b;
    // The belt is drawn before the click because the label's position comes from the recorded
    // shapes, and ImGui needs earlier frames to know what lies under the mouse.
    b.draw(kIdle, 2);
    const auto at = b.text(c.label);
    ASSERT_TRUE(at) << c.label;
    b.ui.click(at->anchor.x, at->anchor.y);
    b.draw(kIdle, 4);
    EXPECT_TRUE(b.flags.*c.flag) << c.label;
    int raised = b.flags.open_explorer + b.flags.view_changes + b.flags.toggle_compose + b.flags.toggle_voice;
    EXPECT_EQ(raised, 1) << c.label;
  }
}

TEST(InteractiveBelt, StopButtonWhileRecording) {
  Belt b;
  const VoiceBeltState rec{12, 0.2f, voice_phase::kRecording, true};
  b.draw(rec, 2);
  const auto t = b.text("0:12");
  ASSERT_TRUE(t);
  b.ui.click(t->anchor.x, t->anchor.y);
  b.draw(rec, 4);
  // Stopping raises the same flag as starting; the belt does not tell them apart, so whoever reads
  // the flag must know the state.
  EXPECT_TRUE(b.flags.toggle_voice);
}

TEST(InteractiveBelt, FillAndEdgeFollowTheTheme) {
  for (bool light : {false, true}) {
    Belt b(light);
    b.draw(kIdle);
    const auto rects = b.rec.all<ui::RectShape>();
    ASSERT_FALSE(rects.empty());
    // The first rectangle painted must be the whole belt, or its fill would cover what was drawn
    // earlier.
    EXPECT_EQ(rects[0].rect, b.belt);
    EXPECT_EQ(rects[0].fill, light ? ui::rgb(255, 255, 255) : ui::rgb(17, 17, 17));
    const auto lines = b.rec.all<ui::LineShape>();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].stroke, (ui::Stroke{1.0f, light ? ui::rgb(216, 217, 220) : ui::rgb(30, 30, 30)}));
  }
}

TEST(InteractiveBelt, BadgeIsTheAgentColourAtTwentyTwoPercent) {
  ui::RecordingPainter p;
  test::UiHarness ui;
  ui::set_theme_mode(1);
  ui.run(1, [&] { paint_agent_badge(p, {50, 50}, CliAgent::ClaudeCode); });
  const auto r = p.all<ui::RectShape>().at(0);
  // A square of 15 around the centre: 50 - 7.5 is 42.5 and 50 + 7.5 is 57.5.
  EXPECT_EQ(r.rect, (ui::Rect{{42.5f, 42.5f}, {57.5f, 57.5f}}));
  EXPECT_EQ(r.rounding, 4.0f);
  // 22 percent of 255 is 56.1, stored as 56; the outline below has the same colour at full
  // strength.
  EXPECT_EQ(r.fill, (ui::Rgba{143, 66, 20, 56}));
  EXPECT_EQ(r.stroke, (ui::Stroke{1.0f, ui::rgb(143, 66, 20)}));
  EXPECT_EQ(p.all<ui::TextShape>().at(0).text, "C");
  // No Belt is used here, so its destructor does not reset the mode.
  ui::set_theme_mode(0);
}

TEST(InteractiveBelt, MicArcRunsUnderTheCapsule) {
  const auto pts = mic_arc_points({10, 20});
  // Measured from the centre (10, 20), the arc starts at (+5, +1) on the right, passes (0, +5) in
  // the middle and reaches -5 on the left.
  EXPECT_NEAR(pts[0].x, 15, 1e-4);
  EXPECT_NEAR(pts[0].y, 21, 1e-4);
  EXPECT_NEAR(pts[5].x, 10, 1e-4);
  EXPECT_NEAR(pts[5].y, 25, 1e-4);
  EXPECT_NEAR(pts[10].x, 5, 1e-4);
}

TEST(InteractiveBelt, ComposeSendBytes) {
  // A text of white space alone sends nothing, not even the paste markers. Any other text keeps
  // its blanks, so "  hi  " is not trimmed.
  EXPECT_EQ(compose_send_bytes("   \n\t", true), "");
  EXPECT_EQ(compose_send_bytes("  hi  ", true), "\x1b[200~  hi  \x1b[201~");
  EXPECT_EQ(compose_send_bytes("  hi  ", false), "  hi  ");
  // The escape byte inside the text is removed. Left in, the embedded end marker would close the
  // bracketed paste early and "y" would arrive as typed keys.
  EXPECT_EQ(compose_send_bytes("x\x1b[201~y", true), "\x1b[200~x[201~y\x1b[201~");
}

TEST(InteractiveBelt, ComposeWidgetIdIsNeverZero) {
  test::UiHarness ui;
  ui.run(1, [&] {
    // ImGui takes the id 0 to mean no item, so even the argument 0 must give at least 1.
    EXPECT_GE(compose_widget_id(0), 1u);
    EXPECT_NE(compose_widget_id(1), compose_widget_id(2));
  });
}

}  // namespace
}  // namespace drav::pane

namespace {

// Draws nothing, so the rectangles counted in the test come from the button itself.
void no_glyph(drav::ui::Painter&, drav::ui::Vec2) {}

int feature_cards_shown(ImGuiContext* ctx) {
  int n = 0;
  // ImGui keeps closed windows in its list, so only those active in the current frame count.
  for (ImGuiWindow* w : ctx->Windows)
    if (w->Active && std::string_view(w->Name).starts_with("##area_feature_info_card")) ++n;
  return n;
}

TEST(BeltButton, WidthKeyChipAndItsFeatureCard) {
  drav::test::HarnessOptions o;
  // A fixed step makes the wait exact: the 60 frames at the end are 0.6 seconds of resting.
  o.frame_seconds = 0.01f;
  drav::test::UiHarness h(o);
  drav::ui::RecordingPainter p;
  float after_plain = 0, after_short = 0;
  auto draw = [&] {
    p.clear();
    // belt_button moves x on to where the next button starts, so the width is read from x after
    // the call.
    float x = 100;
    (void)drav::pane::belt_button(p, x, 300, no_glyph, "File explorer", std::nullopt, "belt.explorer", 90);
    after_plain = x;
    x = 100;
    (void)drav::pane::belt_button(p, x, 340, no_glyph, "View changes", "Ctrl+Shift+=", "belt.changes", 90);
    after_short = x;
  };
  h.run(1, draw);
  const float lw = drav::ui::text_width("File explorer", drav::ui::proportional_font(11.5f));
  EXPECT_FLOAT_EQ(after_plain, 100 + 32 + lw + 4);  // 32 plus the label, then 4 to the next
  const float lw2 = drav::ui::text_width("View changes", drav::ui::proportional_font(11.5f));
  const float sw = drav::ui::text_width("Ctrl+Shift+=", drav::ui::monospace_font(9.0f));
  const auto rects = p.all<drav::ui::RectShape>();
  ASSERT_EQ(rects.size(), 1u);  // the key chip (nothing hovered)
  // The chip starts 26 plus the label's width into the button and is 8 wider than its text. It is
  // 16 high around y 340, hence 332 to 348.
  EXPECT_EQ(rects[0].rect, (drav::ui::Rect{{100 + 26 + lw2, 332}, {100 + 34 + lw2 + sw, 348}}));
  EXPECT_FLOAT_EQ(rects[0].rounding, 3.0f);
  EXPECT_FLOAT_EQ(after_short, 100 + 32 + lw2 + sw + 12 + 4);
  // Resting on the first button brings its card after the dwell.
  h.move_mouse(110, 300);
  h.run(60, draw);
  EXPECT_EQ(feature_cards_shown(h.context()), 1);
}

}  // namespace
