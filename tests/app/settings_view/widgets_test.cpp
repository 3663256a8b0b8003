// The settings widget kit, the pickers and the security row frames, drawn headless with the
// shapes recorded.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <fstream>

#include "agent/state/model_catalogue.h"
#include "app/settings_view/painted_text.h"
#include "app/settings_view/pickers.h"
#include "app/settings_view/security_rows.h"
#include "app/settings_view/settings_actions.h"
#include "app/settings_view/widgets.h"
#include "app/app.h"
#include "drav/ui/color.h"
#include "drav/ui/rtl_row.h"
#include "drav/ui/widgets.h"
#include "support/fake_opener.h"
#include "support/temp_home.h"
#include "support/ui_harness.h"

namespace drav::app {
namespace {

using ui::rgb;

// Draws widgets in a headless window and keeps the shapes of the last frame. Most tests below
// follow one path: run a frame or two so the layout exists, take a rectangle or text position from
// the recorder, click it through h, then run a few more frames before checking the result.
struct Kit {
  test::UiHarness h;
  ui::RecordingPainter rec;
  explicit Kit(bool light = false) : h(test::HarnessOptions{1280, 800, 1.0f / 60.0f, light}) {
    ui::set_theme_mode(light ? 1 : 0);
  }
  // The theme mode is global, so a light Kit would otherwise leave the next test in light colours.
  // It goes back to mode 0, not to whatever mode was set before the Kit was built.
  ~Kit() { ui::set_theme_mode(0); }
  template <class F>
  void run(int frames, F&& draw) {
    h.run(frames, [&] {
      // With the recorder emptied each frame, rects().at(0) means the first rectangle of the last
      // frame, however many frames were run.
      rec.clear();
      SettingsPainterOverride o(&rec);
      draw();
    });
  }
  std::vector<ui::RectShape> rects() const { return rec.all<ui::RectShape>(); }
  std::vector<ui::CircleShape> circles() const { return rec.all<ui::CircleShape>(); }
};

// The lines a paragraph breaks into by the plain rule: as many words as fit in the width, a
// word too long for it alone on its line, but a path broken after its last '/' that fits (a
// kept file's name is read whole rather than cut at the edge).
std::vector<std::string> lines_by_rule(std::string_view text, ui::FontId font, float width) {
  std::vector<std::string> out;
  while (!text.empty()) {
    // When the whole rest fits, it is the last line and the search below is skipped.
    std::size_t end = text.size();
    if (ui::text_width(text, font) > width) {
      std::size_t fit = 0;
      for (std::size_t sp = text.find(' '); sp != std::string_view::npos; sp = text.find(' ', sp + 1)) {
        // Strictly greater, so a prefix exactly as wide as the column still fits. With "one two
        // three" and the width of "one two", the spaces at 3 and 7 both pass, the line ends at 7
        // and "three" is left for the next round.
        if (ui::text_width(text.substr(0, sp), font) > width) break;
        fit = sp;
      }
      end = fit;
      // Zero means that not even the first word fits, so the line has to end inside that word or
      // run past the width.
      if (fit == 0) {
        const std::string_view word = text.substr(0, text.find(' '));
        std::size_t by_slash = 0;
        for (std::size_t n = word.find('/'); n != std::string_view::npos; n = word.find('/', n + 1)) {
          // A slash that ends the word is no place to break, since nothing of the word would be
          // left for the next line.
          if (n + 1 >= word.size() || ui::text_width(word.substr(0, n + 1), font) > width) break;
          by_slash = n + 1;
        }
        // With no usable slash the word is taken whole and sticks out. After a slash break the
        // rest of the path starts the next round as a word of its own and may be broken again.
        end = by_slash ? by_slash : word.size();
      }
    }
    out.emplace_back(text.substr(0, end));
    text.remove_prefix(end);
    while (text.starts_with(' ')) text.remove_prefix(1);
  }
  return out;
}

TEST(SettingsRows, WrappedTextBreaksAtTheLastWordThatFits) {
  const std::string para =
      "Run the agent on your own provider keys \u2014 used in-flight via Drav's relay, never stored on Drav's "
      "servers. Turns that use your key cost 0 Drav credits and are billed by the provider instead.";
  const std::string long_word = "a " + std::string(90, 'x') + " tail words here";
  const std::string long_path =
      "it was kept as /tmp/drav-tests-IWnVvc/drav-home-4r8S4Z/AppData/Roaming/drav/config/"
      "keys.json.unreadable-20270101-215214 \u2014 save your keys again.";
  Kit k;
  for (const std::string* text : {&para, &long_word, &long_path}) {
    for (float width : {40.0f, 120.0f, 333.0f, 600.0f, 2000.0f}) {
      std::vector<std::string> want;
      // The expected lines are measured in the same frame that paints the text, just before it.
      k.run(1, [&] {
        want = lines_by_rule(*text, ui::proportional_font(12), width);
        painted_wrapped(*text, 12, ui::rgb(1, 2, 3), width);
      });
      std::vector<std::string> got;
      for (const auto& t : k.rec.all<ui::TextShape>()) got.push_back(t.text);
      EXPECT_EQ(got, want) << width;
      // Guards the comparison above: below 600 each of the three texts must really wrap, so the
      // two sides can't agree merely because everything stayed on one line.
      EXPECT_GE(want.size(), width < 600 ? 2u : 1u) << width;
      // The path's pieces keep inside the width wherever a '/' lets them, and its file name
      // stands whole on one line.
      if (text == &long_path && width >= 333.0f) {
        for (const std::string& line : got) EXPECT_LE(ui::text_width(line, ui::proportional_font(12)), width) << line;
        EXPECT_TRUE(std::any_of(got.begin(), got.end(), [](const std::string& line) {
          return line.find("keys.json.unreadable-20270101-215214") != std::string::npos;
        })) << width;
      }
    }
  }
  // A width a line's words fill exactly keeps them on one line.
  k.run(1, [&] {
    const float exact = ui::text_width("one two", ui::proportional_font(12));
    painted_wrapped("one two three", 12, ui::rgb(1, 2, 3), exact);
  });
  std::vector<std::string> got;
  for (const auto& t : k.rec.all<ui::TextShape>()) got.push_back(t.text);
  EXPECT_EQ(got, (std::vector<std::string>{"one two", "three"}));
}

// A frame's new vertices and where the cursor ends, drawn inside the harness's window.
std::pair<std::vector<ImDrawVert>, ImVec2> drawn(test::UiHarness& h, const std::function<void()>& draw) {
  std::vector<ImDrawVert> out;
  ImVec2 cursor;
  h.run(1, [&] {
    ImDrawList* list = ImGui::GetWindowDrawList();
    // Vertices already in the list belong to the window itself or to earlier items; counting from
    // here leaves them out.
    const int from = list->VtxBuffer.Size;
    draw();
    cursor = ImGui::GetCursorScreenPos();
    // Copied while the frame is still open, because ImGui reuses the draw list's buffer for the
    // next frame.
    out.assign(list->VtxBuffer.Data + from, list->VtxBuffer.Data + list->VtxBuffer.Size);
  });
  return {std::move(out), cursor};
}

// Positions, texture coordinates and colours must match to the bit, with no tolerance. The sizes
// are compared first, since memcmp reads a.size() vertices from both sides.
bool same_vertices(const std::vector<ImDrawVert>& a, const std::vector<ImDrawVert>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(ImDrawVert)) == 0;
}

// The kit's row labels draw exactly the vertices of the toolkit's own wrapped text, in the
// frame they first show and in the frames after, and follow a text changed in place and a new
// width.
TEST(SettingsRows, LabelsDrawWhatTheToolkitsWrappedTextDraws) {
  // A bare harness instead of Kit, because this test reads the window's real draw list and not a
  // recorder.
  test::UiHarness h;
  std::string description =
      "Off: a command that only reads (ls, cat, git status, git log, a tool's --version) runs without a card. Drav "
      "decides that from a closed list; anything else still asks.";
  const ui::FontId font = ui::proportional_font(12);
  // The reference layout: title, a 3-point gap and description in one group. The gap and ImGui's
  // item spacing show in the vertex positions and in where the cursor ends, so a change of spacing
  // in the kit has to be made here as well.
  auto toolkit = [&](float width) {
    return drawn(h, [&] {
      ImGui::BeginGroup();
      ui::font_text("Ask before read-only commands too", font, settings_colour::primary_text(), width);
      ImGui::Dummy(ImVec2(0, 3));
      ui::font_text(description, font, settings_colour::muted_text(), width);
      ImGui::EndGroup();
    });
  };
  auto kit = [&](float width) {
    return drawn(h, [&] { settings_label_column(width, "Ask before read-only commands too", description); });
  };
  // The size baked first, so both sides draw with the same font.
  h.run(2, [&] { ui::font_text("x", font, settings_colour::muted_text(), 0); });
  for (float width : {720.0f, 300.0f, 161.5f}) {
    SCOPED_TRACE(width);
    const auto want = toolkit(width);
    // Two empty lists would compare equal, so the reference must have drawn something.
    ASSERT_FALSE(want.first.empty());
    for (int frame = 0; frame < 3; ++frame) {
      const auto got = kit(width);
      EXPECT_TRUE(same_vertices(got.first, want.first)) << "frame " << frame;
      EXPECT_EQ(got.second.y, want.second.y) << "frame " << frame;
    }
  }
  // The same buffer with other words in it.
  const char* buffer = description.data();
  // "Off:" and "On: " are both four characters, so the length and the address stay the same while
  // the words change. A label that recognised its text by pointer and length would go on drawing
  // the old words.
  description.replace(0, 4, "On: ");
  // Confirms that the string didn't move to a new buffer; if it had, the case of a text changed in
  // place would go untested.
  ASSERT_EQ(description.data(), buffer);
  const auto want = toolkit(300);
  const auto got = kit(300);
  EXPECT_TRUE(same_vertices(got.first, want.first));
  EXPECT_EQ(got.second.y, want.second.y);
}

// The results fit the total less the control's width less 18, held between 160 and 720. 400 - 150
// - 18 gives 232; 1000 - 36 - 18 is 946 and comes down to 720; 150 - 36 - 18 is 96 and goes up to
// 160.
TEST(SettingsRows, TextColumnWidthIsClamped) {
  EXPECT_FLOAT_EQ(settings_text_column_width(1000, 36), 720);
  EXPECT_FLOAT_EQ(settings_text_column_width(150, 36), 160);
  EXPECT_FLOAT_EQ(settings_text_column_width(400, 150), 232);
}

TEST(SettingsRows, NoDividerUnderAHeaderThenOneUnderTheNextHeading) {
  Kit k;
  k.run(1, [] {
    settings_page_header("Appearance", "Theme, type size, and how blocks and panes are drawn.");
    settings_section_heading("Theme");
    settings_section_heading("Window");
  });
  const auto lines = k.rec.all<ui::LineShape>();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].stroke.color, rgb(30, 30, 30));
  EXPECT_FLOAT_EQ(lines[0].stroke.width, 1);
}

TEST(SettingsRows, CardCaptionIsUpperCaseGlyphByGlyph) {
  Kit k;
  k.run(1, [] { settings_card("Your rules"); });
  std::string text;
  // Joined without a separator, so the space between the two words has to come from the recorded
  // texts as well.
  for (const auto& t : k.rec.all<ui::TextShape>()) text += t.text;
  EXPECT_EQ(text, "YOUR RULES");
}

TEST(SettingsRows, ModelRowAddsTheNoLongerOfferedLine) {
  EXPECT_EQ(unknown_model_id("gpt-retired-9"), "gpt-retired-9");
  EXPECT_EQ(unknown_model_id("auto"), std::nullopt);
  // An id that is in the catalogue comes back too, so a result here doesn't by itself mean that
  // the model is gone. The row's description makes that distinction: it adds its line for
  // gpt-retired-9 and leaves it out for this id.
  EXPECT_EQ(unknown_model_id(agent::MODEL_SPECS[0].id), std::string(agent::MODEL_SPECS[0].id));
  EXPECT_EQ(model_row_description("New conversations.", "gpt-retired-9"),
            "New conversations.\ngpt-retired-9 is no longer offered \u2014 using auto");
  EXPECT_EQ(model_row_description("New conversations.", "auto"), "New conversations.");
  EXPECT_EQ(model_row_description("New conversations.", agent::MODEL_SPECS[0].id), "New conversations.");
}

TEST(SettingsSwitch, StartsAtItsEndGlidesAndTurnsBack) {
  Kit k;
  bool value = false;
  int flips = 0;
  std::vector<float> knob;  // the knob's centre in every frame
  auto draw = [&] {
    if (settings_toggle_row("Dim inactive panes", "", value, false)) ++flips;
  };
  auto frames = [&](int n) {
    // One frame at a time, since the recorder keeps just the last one and the glide is judged by
    // the knob's place in every frame.
    for (int i = 0; i < n; ++i) {
      k.run(1, draw);
      knob.push_back(k.circles().at(0).center.x);
    }
  };
  frames(2);
  const ui::Rect r = k.rects().at(0).rect;
  EXPECT_FLOAT_EQ(knob.back(), r.min.x + 10);  // off, drawn at its end without a glide
  EXPECT_EQ(k.rects().at(0).fill, rgb(56, 56, 56));
  k.h.click(r.center().x, r.center().y);
  frames(3);
  EXPECT_EQ(flips, 1);
  EXPECT_TRUE(value);
  frames(3);
  // 0.15 s for the whole 16 points: 16/9 a frame at 60 frames a second.
  const float mid = knob.back();
  EXPECT_NEAR(mid - knob[knob.size() - 2], 16.0f / 9.0f, 0.01f);
  // Six frames after the click the knob is still on its way: the full 16 points, from 10 to 26,
  // take nine frames.
  EXPECT_LT(mid, r.min.x + 26);
  // A second click before the end sends it back from where it is, no jump.
  k.h.click(r.center().x, r.center().y);
  frames(6);
  EXPECT_EQ(flips, 2);
  EXPECT_FALSE(value);
  // The highest point of the whole run stays short of the on end, which shows that the second
  // click turned the knob during its glide and not after it.
  const float peak = *std::max_element(knob.begin(), knob.end());
  EXPECT_LT(peak, r.min.x + 26);
  EXPECT_LT(knob.back(), peak);
  // Holds for the turn as well: no step is longer than a normal frame's 16/9, give or take
  // rounding.
  for (std::size_t i = 1; i < knob.size(); ++i) EXPECT_LE(std::abs(knob[i] - knob[i - 1]), 16.0f / 9.0f + 0.01f);
  // More than twice the nine frames a full glide takes, so the knob must have come to rest.
  frames(20);
  EXPECT_FLOAT_EQ(knob.back(), r.min.x + 10);
  EXPECT_EQ(flips, 2);  // the toggle reports its own frame only
}

TEST(SettingsSwitch, KnobAndTrackColoursByThemeAndDimming) {
  const ui::Rect r{{0, 0}, {36, 20}};
  ui::set_theme_mode(1);
  EXPECT_EQ(switch_look(r, 1, false).knob, rgb(255, 255, 255));
  EXPECT_EQ(switch_look(r, 1, false).track, rgb(15, 110, 42));
  // Back to the dark theme for the checks that follow; the Kit built further down sets the same
  // mode.
  ui::set_theme_mode(0);
  EXPECT_EQ(switch_look(r, 1, false).knob, rgb(5, 5, 5));
  EXPECT_EQ(switch_look(r, 1, false).track, rgb(180, 250, 114));
  EXPECT_EQ(switch_look(r, 0, false).track, rgb(56, 56, 56));
  // Dimming works through alpha: 115 of 255 is about 45 % for the knob, and 102 is 40 % for the
  // track.
  EXPECT_EQ(switch_look(r, 0, true).knob.a, 115);
  EXPECT_EQ(switch_look(r, 0, true).track.a, 102);
  // With the track starting at x = 0, the on position is 36 - 10 = 26, as far from the right end
  // as the off position is from the left.
  EXPECT_FLOAT_EQ(switch_look(r, 1, false).knob_x, 26);
  // A dimmed switch still flips.
  Kit k;
  bool value = false;
  k.run(2, [&] { settings_toggle_row("Sync", "", value, true); });
  const ui::Rect t = k.rects().at(0).rect;
  k.h.click(t.center().x, t.center().y);
  k.run(3, [&] { settings_toggle_row("Sync", "", value, true); });
  EXPECT_TRUE(value);
}

TEST(SearchField, FocusBorderAndInsets) {
  Kit k;
  std::string text;
  bool request = false;
  // The request flag is captured by reference, so setting it between runs changes what the next
  // frames ask for.
  auto draw = [&] { focus_text_field("settings_search", text, "Search settings", true, request, 216); };
  k.run(2, draw);
  const auto box = k.rects().at(0);
  EXPECT_FLOAT_EQ(box.stroke.width, 1);
  EXPECT_EQ(box.stroke.color, rgb(42, 42, 42));
  EXPECT_FLOAT_EQ(box.rect.height(), 30);
  EXPECT_FLOAT_EQ(box.rounding, 8);
  request = true;
  // Forty frames are two thirds of a second, time for the border to settle before its colour is
  // compared exactly.
  k.run(40, draw);
  const auto focused = k.rects().at(0);
  EXPECT_FLOAT_EQ(focused.stroke.width, 1.5f);
  // 85 % of the way from the field border to the accent.
  EXPECT_EQ(focused.stroke.color, move_towards(rgb(42, 42, 42), rgb(129, 147, 255), 0.85f));
  // The red part worked out: 42 + 0.85 × (129 - 42) = 115.95, which rounds to 116; green and blue
  // come to 131 and 223 the same way. Written out so that the check doesn't rest on move_towards
  // alone.
  EXPECT_EQ(focused.stroke.color, rgb(116, 131, 223));
  // Dropped before the key is typed, so the letter arrives through focus the field has kept and
  // not through a request renewed each frame.
  request = false;
  k.h.typed_key(ImGuiKey_A, "a");
  k.run(3, draw);
  EXPECT_EQ(text, "a");
}

TEST(SearchField, TextEditStartsAfterTheMagnifierOrTenIn) {
  for (const bool magnifier : {true, false}) {
    SCOPED_TRACE(magnifier);
    Kit k;
    std::string text;
    float inset = 0, right_gap = 0;
    k.run(2, [&] {
      const ControlResponse r = focus_text_field("connector_search", text, "Search connectors", magnifier, false, 300);
      // The text edit is the last item the field added.
      inset = ImGui::GetItemRectMin().x - r.rect.min.x;
      right_gap = r.rect.max.x - ImGui::GetItemRectMax().x;
    });
    EXPECT_FLOAT_EQ(inset, magnifier ? 28 : 10);
    // The magnifier takes its room on the left alone; the right gap is 10 with or without it.
    EXPECT_FLOAT_EQ(right_gap, 10);
  }
}

TEST(HoverButton, DisabledNeverClicksAndLooksByFlag) {
  Kit k;
  bool clicked = false;
  auto draw = [&](bool primary, bool enabled) {
    // The two flags are copied because they are parameters of the outer lambda and are gone once
    // it returns. The results are joined with |= so that a click seen in one frame isn't lost in
    // the next.
    return [&, primary, enabled] { clicked |= hover_text_button("b", "Save", primary, enabled).clicked; };
  };
  k.run(2, draw(false, false));
  const ui::Rect r = k.rects().at(0).rect;
  EXPECT_FLOAT_EQ(r.height(), 30);
  k.h.click(r.center().x, r.center().y);
  k.run(3, draw(false, false));
  EXPECT_FALSE(clicked);
  EXPECT_EQ(k.rects().at(0).fill.a, 0);  // no wash while disabled
  k.run(1, draw(true, false));
  EXPECT_EQ(k.rects().at(0).fill, rgb(42, 42, 42));
  // The rectangle measured at the start still serves, because label and place haven't changed
  // between the looks.
  k.h.click(r.center().x, r.center().y);
  k.run(3, draw(true, true));
  EXPECT_TRUE(clicked);
}

TEST(PopupItems, CheckMarkAndToggle) {
  Kit k;
  bool on = false;
  k.run(2, [&] { popup_check_toggle(on, "Show tab numbers"); });
  // The mark is made of lines, so an item that is off must record none; the two lines found at the
  // end are the mark's two strokes.
  EXPECT_TRUE(k.rec.all<ui::LineShape>().empty());
  const auto text = k.rec.all<ui::TextShape>().at(0);
  k.h.click(text.anchor.x, text.anchor.y);
  k.run(4, [&] { popup_check_toggle(on, "Show tab numbers"); });
  EXPECT_TRUE(on);
  EXPECT_EQ(k.rec.all<ui::LineShape>().size(), 2u);
}

TEST(SettingsChoice, PastTheEndShowsTheLastAndClickingItReturnsNothing) {
  Kit k;
  const std::string_view options[] = {"Dark", "Light", "System"};
  std::optional<std::size_t> picked;
  auto draw = [&] {
    // Keeps a pick from whichever frame reported it, as the frames after it return nothing.
    if (auto p = settings_choice("theme", options, 7)) picked = p;
  };
  k.run(2, draw);
  // The text in the accent colour is the selected segment's.
  std::optional<ui::TextShape> selected, first;
  for (const auto& t : k.rec.all<ui::TextShape>()) {
    if (t.color == rgb(129, 147, 255)) selected = t;
    if (t.text == "Dark") first = t;
  }
  ASSERT_TRUE(selected && first);
  EXPECT_EQ(selected->text, "System");
  k.h.click(selected->anchor.x, selected->anchor.y);
  k.run(3, draw);
  // Index 7 is shown as "System", the last of three. Clicking that segment reports no choice
  // although its index, 2, differs from 7, so a stored value past the end stays until another
  // segment is picked.
  EXPECT_FALSE(picked);
  k.h.click(first->anchor.x, first->anchor.y);
  k.run(3, draw);
  EXPECT_EQ(picked, 0u);
}

TEST(SettingsControls, RadioDotButtonHeightBadgeAndAccentRoles) {
  Kit k;
  const std::string_view options[] = {"Local", "Cloud"};
  k.run(2, [&] { settings_radio_group("where", options, 1); });
  bool dot = false;
  // Tells that a dot of this size and colour is drawn, not which of the two options it sits on.
  for (const auto& c : k.circles()) dot |= c.radius == 3.5f && c.fill == rgb(2, 38, 251);
  EXPECT_TRUE(dot);
  k.run(1, [] { settings_button("Try again next launch", true, 0, 20); });
  EXPECT_FLOAT_EQ(k.rects().at(0).rect.height(), 28);
  EXPECT_EQ(k.rects().at(0).fill, rgb(180, 250, 114));
  bool clicked = false;
  k.run(1, [&] { clicked |= settings_button("Later", false, 0, 20).clicked; });
  const ui::Rect b = k.rects().at(0).rect;
  EXPECT_EQ(k.rects().at(0).fill, rgb(42, 42, 42));
  k.h.click(b.center().x, b.center().y);
  // Same label and same place as in the frame before the click, so the measured rectangle is still
  // where the button is.
  k.run(3, [&] { clicked |= settings_button("Later", false, 0, 20).clicked; });
  EXPECT_FALSE(clicked);
  // Colours at n %: the premultiplied tables of the accent tile and line.
  ui::set_theme_mode(1);
  EXPECT_EQ(settings_colour::accent_tile(), ui::premultiplied(0, 6, 40, 41));
  EXPECT_EQ(settings_colour::accent_line(), ui::premultiplied(1, 13, 88, 89));
  ui::set_theme_mode(0);
  // Worked from the dark accent, 129, 147, 255, at alpha 41 (16 %): 129 × 41 / 255 is 20.7 and
  // becomes 21, 147 gives 24 and 255 gives 41. The line below does the same at alpha 89 (35 %).
  EXPECT_EQ(settings_colour::accent_tile(), ui::premultiplied(21, 24, 41, 41));
  EXPECT_EQ(settings_colour::accent_line(), ui::premultiplied(45, 51, 89, 89));
}

TEST(KeySaveMessage, OutcomesZeroTwoThree) {
  const auto none = key_save_message("OpenAI", 0);
  EXPECT_FALSE(none.ok);
  EXPECT_TRUE(none.text.starts_with("\u26a0 OpenAI key was NOT saved"));
  EXPECT_EQ(key_save_message("OpenAI", 2).text, "OpenAI key saved to your OS keychain.");
  EXPECT_TRUE(key_save_message("OpenAI", 2).ok);
  EXPECT_EQ(key_save_message("OpenAI", 3).text,
            "OpenAI key saved to a local 0600 file \u2014 your OS keychain refused it.");
  // Landing in the local file still counts as success; the text is what tells the user that the
  // keychain wasn't used.
  EXPECT_TRUE(key_save_message("OpenAI", 3).ok);
}

TEST(SettingsPickers, StoredModelTextAndHighlight) {
  EXPECT_EQ(model_picker_text(classify_stored_model("auto")), "auto");
  EXPECT_EQ(model_list_selected(classify_stored_model("auto")), 0u);
  // The first offered catalogue row shows its label and is the list's first row after auto.
  std::size_t offered = 0, nvidia = 0;
  bool have_nvidia = false;
  for (std::size_t i = 0; i < agent::MODEL_SPECS.size(); ++i) {
    // Takes the first row of this provider group; the checks below need it to have a label but no
    // place in the picker's list.
    if (agent::MODEL_SPECS[i].provider_group == 10 && !have_nvidia) nvidia = i, have_nvidia = true;
  }
  for (std::size_t i = 0; i < agent::MODEL_SPECS.size(); ++i)
    if (agent::offered_in_spawn_picker(agent::MODEL_SPECS[i])) {
      offered = i;
      break;
    }
  const auto row = classify_stored_model(agent::MODEL_SPECS[offered].id);
  EXPECT_EQ(model_picker_text(row), agent::MODEL_SPECS[offered].label);
  // Entry 0 of the list is "auto", so the first offered model stands at 1.
  EXPECT_EQ(model_list_selected(row), 1u);
  // If no row was found, the index would still be 0 and the checks below would run on an unrelated
  // model.
  ASSERT_TRUE(have_nvidia);
  const auto nv = classify_stored_model(agent::MODEL_SPECS[nvidia].id);
  EXPECT_EQ(model_picker_text(nv), agent::MODEL_SPECS[nvidia].label);
  // A catalogued model that isn't offered keeps its label on the button but highlights nothing in
  // the list. An unknown id, tested next, falls back to "auto" in both places.
  EXPECT_EQ(model_list_selected(nv), std::nullopt);
  const auto gone = classify_stored_model("no-such-model");
  EXPECT_EQ(model_picker_text(gone), "auto");
  EXPECT_EQ(model_list_selected(gone), 0u);
}

TEST(SettingsPickers, AgentDecidesChangesOnlyItsRowAndTheListsAreSeparate) {
  Kit k;
  settings::DravSettings s;
  bool changed = false;
  ImVec2 start;
  float avail = 0;
  auto draw = [&] {
    // Taken before the first row is drawn, so the click positions below are counted from that
    // row's top left corner.
    start = ImGui::GetCursorScreenPos();
    avail = ImGui::GetContentRegionAvail().x;
    changed |= settings_permission_row("Apply code diffs", "", s.perm_edits);
    changed |= settings_permission_row("Execute commands", "", s.perm_commands);
  };
  k.run(2, draw);
  ImGuiContext* g = k.h.context();
  // The first drop-down: 150 wide at the first row's right edge, centred on its 28 points.
  k.h.click(start.x + avail - 75, start.y + 8 + 14);
  k.run(6, draw);
  ImGuiWindow* popup = nullptr;
  // A popup is an ImGui window of its own, so its position is read from the context's window list.
  // Windows that have closed stay in that list, hence the test for Active.
  for (ImGuiWindow* w : g->Windows)
    if (w->Active && (w->Flags & ImGuiWindowFlags_Popup)) popup = w;
  ASSERT_TRUE(popup);
  // "Agent decides" is the list's first item.
  k.h.click(popup->Pos.x + 20, popup->Pos.y + popup->WindowPadding.y + 6);
  k.run(3, draw);
  EXPECT_TRUE(changed);
  EXPECT_EQ(s.perm_edits, settings::PermissionPolicy::AgentDecides);
  // The second row was drawn by the same function in the same frames, so a popup shared by both
  // would show up as a change here.
  EXPECT_EQ(s.perm_commands, settings::PermissionPolicy::AlwaysAsk);
}

TEST(SettingsPickers, TheTwoModelRowsKeepSeparateLists) {
  Kit k;
  std::string standard = "auto", autonomous = "auto";
  ImVec2 start;
  float avail = 0;
  bool changed = false;
  auto draw = [&] {
    start = ImGui::GetCursorScreenPos();
    avail = ImGui::GetContentRegionAvail().x;
    changed |= settings_model_row("Standard", "", standard);
    changed |= settings_model_row("Autonomous", "", autonomous);
  };
  k.run(2, draw);
  k.h.click(start.x + avail - 110, start.y + 8 + 14);
  k.run(6, draw);
  ImGuiWindow* popup = nullptr;
  int open = 0;
  for (ImGuiWindow* w : k.h.context()->Windows)
    if (w->Active && (w->Flags & ImGuiWindowFlags_Popup)) popup = w, ++open;
  ASSERT_TRUE(popup);
  // Counted because two rows sharing one popup identity could both open from a single click.
  EXPECT_EQ(open, 1);
  // The second item: the first catalogue row the picker offers.
  const float item = ImGui::GetFontSize() + ImGui::GetStyle().ItemSpacing.y;
  k.h.click(popup->Pos.x + 30, popup->Pos.y + popup->WindowPadding.y + item * 1.5f);
  k.run(4, draw);
  EXPECT_TRUE(changed);
  std::string first_offered;
  // The expected id is looked up and not written out, so the test holds when the catalogue's order
  // or contents change.
  for (const auto& row : agent::MODEL_SPECS)
    if (agent::offered_in_spawn_picker(row)) {
      first_offered = std::string(row.id);
      break;
    }
  EXPECT_EQ(standard, first_offered);
  EXPECT_EQ(autonomous, "auto");
}

// A suite name of its own, because GoogleTest doesn't allow TEST and TEST_F to share one suite.
class SettingsPickersLink : public test::FakeOpenerTest {};

TEST_F(SettingsPickersLink, PrivacyLinkSetsOpenLinkAndHonoursTheSwitch) {
  EXPECT_EQ(privacy_policy_caption("https://www.drav.dev/privacy"), "drav.dev/privacy");
  Kit k;
  std::optional<SettingsAction> action;
  k.run(2, [&] { privacy_policy_link(action); });
  const ui::Rect b = k.rects().at(0).rect;
  k.h.click(b.center().x, b.center().y);
  k.run(3, [&] { privacy_policy_link(action); });
  ASSERT_TRUE(action);
  const auto* link = action->get<settings_action::OpenLink>();
  ASSERT_TRUE(link);
  EXPECT_EQ(link->url, privacy_policy_url());
  // With external opening turned off the fake opener logs nothing; with it on, the address.
  fake("xdg-open", 0);
  ::setenv("DRAV_DISABLE_EXTERNAL_OPEN", "1", 1);
  App app = App::make();
  apply_settings_action(app, *action);
  EXPECT_EQ(args("xdg-open"), std::nullopt);
  ::unsetenv("DRAV_DISABLE_EXTERNAL_OPEN");
  apply_settings_action(app, *action);
  // Waits for the fake opener's log in steps of 20 ms, for up to 100 steps or about two seconds,
  // and goes on as soon as the log is there.
  for (int i = 0; i < 100 && !args("xdg-open"); ++i) usleep(20000);
  EXPECT_EQ(args("xdg-open"), std::string(privacy_policy_url()) + "\n");
}

TEST(SecurityFrames, FailedIsTintedByBytesAndFollowsTheTheme) {
  EXPECT_TRUE(login_failed("failed"));
  // The comparison folds no case and trims no spaces, so a status spelled in another way gets the
  // plain frame.
  EXPECT_FALSE(login_failed("Failed"));
  EXPECT_FALSE(login_failed("failed "));
  ui::set_theme_mode(0);
  EXPECT_EQ(login_history_frame_look(true).fill, rgb(28, 16, 16));
  EXPECT_EQ(login_history_frame_look(false).border, rgb(30, 30, 30));
  EXPECT_EQ(login_failure_colour(), rgb(208, 106, 106));
  EXPECT_FLOAT_EQ(active_session_frame_look().margin_y, 12);
  ui::set_theme_mode(1);
  EXPECT_EQ(login_history_frame_look(true).fill, rgb(253, 236, 236));
  EXPECT_EQ(login_history_frame_look(false).fill, rgb(247, 248, 250));
  EXPECT_EQ(active_session_frame_look().border, rgb(216, 217, 220));
  EXPECT_EQ(login_failure_colour(), rgb(168, 57, 60));
  // The checks between the mode changes are all EXPECTs, which let the test go on, so this reset
  // is reached even when a colour is wrong. An ASSERT among them could leave the light theme set
  // for later tests.
  ui::set_theme_mode(0);
  // Drawn: the content runs inside the margins and gets the failed flag and its colour.
  Kit k;
  bool failed = false;
  float content = 0;
  k.run(1, [&] {
    login_history_row_frame("failed", 400, [&](float w, bool f, ui::Rgba) {
      failed = f;
      content = w;
      ImGui::TextUnformatted("203.0.113.9");
    });
  });
  EXPECT_TRUE(failed);
  // 400 less 28, the room the frame keeps on the left and right together.
  EXPECT_FLOAT_EQ(content, 372);
}

// Greedy wrapping, checked against the toolkit's own measure: every line fits (or is one word
// too long for any line), and the next word would not have fitted on it.
TEST(PaintedText, WrapsGreedilyAtSpaces) {
  const std::string text =
      "Run the agent on your own provider keys \u2014 used in-flight via Drav's relay, never stored. "
      "Supercalifragilisticexpialidocious words stay whole.";
  const ui::FontId font = ui::proportional_font(12);
  for (const float width : {60.0f, 150.0f, 333.0f, 5000.0f}) {
    SCOPED_TRACE(width);
    Kit k;
    k.run(4, [&] { painted_wrapped(text, 12, ui::rgb(1, 2, 3), width); });
    std::vector<std::string> lines;
    // Goes through the harness directly: Kit's own run would clear the recorder before its shapes
    // could be read.
    k.h.run(1, [&] {
      for (const auto& t : k.rec.all<ui::TextShape>()) lines.push_back(t.text);
    });
    ASSERT_FALSE(lines.empty());
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      joined += (i ? " " : "") + lines[i];
      // A line of one word may be wider than the column, so it is excused from the width check but
      // not from the one on the next word.
      const bool one_word = lines[i].find(' ') == std::string::npos;
      k.h.run(1, [&] {
        if (!one_word) {
          EXPECT_LE(ui::text_width(lines[i], font), width) << lines[i];
        }
        if (i + 1 < lines.size()) {
          // Puts the following line's first word back on this line. Had the two fitted together, a
          // greedy wrap would have kept them so.
          const std::string next = lines[i] + " " + lines[i + 1].substr(0, lines[i + 1].find(' '));
          EXPECT_GT(ui::text_width(next, font), width) << next;
        }
      });
    }
    // No word is lost, doubled or cut. Joining with one space is enough because the text has
    // single spaces and no slash, so every break falls on a space.
    EXPECT_EQ(joined, text);
    if (width == 5000.0f) {
      EXPECT_EQ(lines.size(), 1u);
    }
  }
}

// A line out of the window's sight sends nothing to the draw list, one in sight does; the
// recording override still sees both.
TEST(PaintedText, LineOutOfSightPaintsNothing) {
  test::UiHarness h(test::HarnessOptions{1280, 800, 1.0f / 60.0f, false});
  // Starting at -1 means that a frame whose drawing code never ran can't pass for one that added
  // no vertices.
  int in_sight = -1, out_of_sight = -1;
  h.run(3, [&] {
    ImDrawList* list = ImGui::GetWindowDrawList();
    ImGui::SetCursorScreenPos(ImVec2(20, 100));
    int before = list->VtxBuffer.Size;
    painted_line("Shown", 12, ui::rgb(200, 200, 200), 300);
    in_sight = list->VtxBuffer.Size - before;
    // The window is 800 high, so a line at y = 2000 lies well below anything visible.
    ImGui::SetCursorScreenPos(ImVec2(20, 2000));
    before = list->VtxBuffer.Size;
    painted_line("Hidden", 12, ui::rgb(200, 200, 200), 300);
    out_of_sight = list->VtxBuffer.Size - before;
  });
  EXPECT_GT(in_sight, 0);
  EXPECT_EQ(out_of_sight, 0);
  Kit k;
  k.run(2, [] {
    ImGui::SetCursorScreenPos(ImVec2(20, 2000));
    painted_line("Hidden", 12, ui::rgb(200, 200, 200), 300);
  });
  // One shape although two frames were drawn, since Kit clears the recorder before each.
  ASSERT_EQ(k.rec.all<ui::TextShape>().size(), 1u);
  EXPECT_EQ(k.rec.all<ui::TextShape>()[0].text, "Hidden");
}

}  // namespace
}  // namespace drav::app
