// The Appearance page's rows: the zoom and font-size steps and their labels, picks through the
// open drop-downs, the theme choice and cursor radios, and the renderer retry row.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <fstream>

#include "app/settings_view/appearance_rows.h"
#include "app/settings_view/mod.h"
#include "app/settings_view/widgets.h"
#include "startup/renderer_choice.h"
#include "support/temp_home.h"
#include "support/ui_harness.h"

namespace drav::app {
namespace {

using settings::CursorShape;
using settings::ThemePreference;

TEST(AppearanceRows, StepLabels) {
  EXPECT_EQ(zoom_text(1.0f), "100%");
  EXPECT_EQ(zoom_text(1.05f), "105%");
  EXPECT_EQ(zoom_text(1.25f), "125%");
  EXPECT_EQ(zoom_text(2.0f), "200%");
  EXPECT_EQ(font_size_text(15.0f), "15 pt");
  EXPECT_EQ(font_size_entry_text(15.0f), "15 pt (default)");
  EXPECT_EQ(font_size_entry_text(20.0f), "20 pt");
  // A hand-edited zoom of 2.0 matches no step.
  EXPECT_TRUE(std::ranges::none_of(kZoomSteps, [](float s) { return step_selected(s, 2.0f); }));
  // The comparison has some slack: 1.255 is 0.005 away from the 1.25 step and still marks it as
  // selected.
  EXPECT_TRUE(step_selected(1.25f, 1.255f));
  EXPECT_EQ(theme_description(ThemePreference::System, true), "Following your OS \u2014 currently light.");
  // An OS theme that is not known reads as dark. The second argument matters for System alone
  // here: Light with `true` gives the plain prompt.
  EXPECT_EQ(theme_description(ThemePreference::System, std::nullopt), "Following your OS \u2014 currently dark.");
  EXPECT_EQ(theme_description(ThemePreference::Light, true), "Pick a look, or follow your OS.");
}

// Paints rows into a recorder, so that a test can find a text and click where it was drawn. The
// recorder is emptied at the start of each frame, so lookups see just the last one.
struct AppearanceFrame {
  test::UiHarness h{test::HarnessOptions{1280, 800, 1.0f / 60.0f, false}};
  ui::RecordingPainter rec;
  template <class F>
  void run(int frames, F&& draw) {
    h.run(frames, [&] {
      rec.clear();
      // The override lives as long as this lambda's frame, so the rows must be drawn inside it to
      // be recorded.
      SettingsPainterOverride o(&rec);
      draw();
    });
  }
  std::optional<ui::TextShape> text(std::string_view s) const {
    for (const auto& t : rec.all<ui::TextShape>())
      if (t.text == s) return t;
    return std::nullopt;
  }
  std::vector<std::string> texts_ending(std::string_view suffix) const {
    std::vector<std::string> out;
    // The default entry ends in " (default)" and not in its unit, so "15 pt (default)" would be
    // missed by the suffix " pt" alone.
    for (const auto& t : rec.all<ui::TextShape>())
      if (t.text.ends_with(suffix) || t.text.ends_with(" (default)")) out.push_back(t.text);
    return out;
  }
  void click_text(std::string_view s, const std::function<void()>& draw) {
    const std::optional<ui::TextShape> t = text(s);
    // A failed assertion leaves this helper but not the calling test, which goes on and fails at
    // its own checks.
    ASSERT_TRUE(t) << s;
    const ui::Vec2 at = t->anchor;
    h.click(at.x, at.y);
    run(4, draw);  // the click lands in the third frame; the last one draws what follows
  }
};

// Opens the drop-down named `id` of the rows drawn next, as its click would.
void open_appearance_dropdown(std::string_view id) {
  // The popup's ID must come out as the combo box's own does: "##dropdown" hashed under the row's
  // name, then "##ComboPopup" hashed with that ID as seed. A different name or nesting opens a
  // popup that no row draws.
  ImGui::PushID(id.data(), id.data() + id.size());
  const ImGuiID combo = ImGui::GetID("##dropdown");
  ImGui::PopID();
  ImGui::OpenPopupEx(ImHashStr("##ComboPopup", 0, combo));
}

TEST(AppearanceRows, ZoomAndFontPicksStoreTheStep) {
  AppearanceFrame r;
  float zoom = 1.0f, size = 15.0f;
  bool changed = false;
  bool open_zoom = true;
  const std::function<void()> draw = [&] {
    // The popup is opened in the first frame alone. Were it opened again in each frame, the pick
    // could not be seen to close it, and the open list would not be carried by the rows' own
    // drawing.
    if (open_zoom) open_appearance_dropdown("zoom_dropdown");
    open_zoom = false;
    zoom_and_font_rows(zoom, size, changed);
  };
  r.run(3, draw);
  EXPECT_EQ(r.texts_ending("%"), (std::vector<std::string>{"80%", "90%", "100%", "110%", "125%", "150%"}));
  r.click_text("125%", draw);
  EXPECT_FLOAT_EQ(zoom, 1.25f);
  EXPECT_TRUE(changed);

  // Cleared so that the check at the end speaks for the font pick and not for the zoom pick before
  // it.
  changed = false;
  bool open_font = true;
  const std::function<void()> draw_font = [&] {
    if (open_font) open_appearance_dropdown("font_size_dropdown");
    open_font = false;
    zoom_and_font_rows(zoom, size, changed);
  };
  r.run(3, draw_font);
  EXPECT_EQ(r.texts_ending(" pt"),
            (std::vector<std::string>{"13 pt", "14 pt", "15 pt (default)", "16 pt", "17 pt", "18 pt", "20 pt"}));
  r.click_text("20 pt", draw_font);
  EXPECT_FLOAT_EQ(size, 20.0f);
  // The zoom keeps the 1.25 picked earlier, so the font list writes to its own value.
  EXPECT_FLOAT_EQ(zoom, 1.25f);
  EXPECT_TRUE(changed);
}

TEST(AppearanceRows, ThemeChoiceAndCursorRadiosStoreTheirTableValue) {
  const std::pair<const char*, ThemePreference> themes[] = {{"Light", ThemePreference::Light},
                                                            {"System", ThemePreference::System}};
  for (const auto& [label, want] : themes) {
    AppearanceFrame r;
    // Starts at Dark, which is not in the table, so both picks have to change the value.
    ThemePreference theme = ThemePreference::Dark;
    bool changed = false;
    const std::function<void()> draw = [&] { theme_choice_row(theme, "Pick a look, or follow your OS.", changed); };
    r.run(3, draw);
    r.click_text(label, draw);
    EXPECT_EQ(theme, want);
    EXPECT_TRUE(changed);
  }
  const std::pair<const char*, CursorShape> shapes[] = {{"Block", CursorShape::Block},
                                                        {"Underline", CursorShape::Underline}};
  for (const auto& [label, want] : shapes) {
    AppearanceFrame r;
    // Bar is likewise missing from the table. `blink` starts true and must stay so, since the
    // shape radios share their function with the blink setting.
    CursorShape shape = CursorShape::Bar;
    bool blink = true, changed = false;
    const std::function<void()> draw = [&] { cursor_shape_rows(shape, blink, changed); };
    r.run(3, draw);
    r.click_text(label, draw);
    EXPECT_EQ(shape, want);
    EXPECT_TRUE(blink);
    EXPECT_TRUE(changed);
  }
}

class AppearanceRenderer : public test::TempHomeTest {};

TEST_F(AppearanceRenderer, RetryDeletesTheMarkerAndTheRowGoes) {
  // The row is brought up from three pieces of state: the GPU choice, the marker on disk and the
  // in-force flag. The retry has to clear the last two.
  set_renderer_choice({kRendererGpu, "default"});
  ASSERT_TRUE(write_fallback_marker(0, 1));
  ASSERT_TRUE(std::filesystem::exists(fallback_marker_path()));
  renderer_flags().fallback_in_force = true;
  AppearanceFrame r;
  const std::function<void()> draw = [] { renderer_row(); };
  r.run(3, draw);
  ASSERT_TRUE(r.text("Try again next launch"));
  r.click_text("Try again next launch", draw);
  // The file and the flag are checked apart: the file outlives the process, while the flag is what
  // this run holds in memory.
  EXPECT_FALSE(std::filesystem::exists(fallback_marker_path()));
  EXPECT_FALSE(renderer_flags().fallback_in_force);
  EXPECT_FALSE(r.text("Try again next launch"));
  // A graphics failure later in the run writes the marker and sets the flag again: the row is back.
  ASSERT_TRUE(write_fallback_marker(0, 1));
  renderer_flags().fallback_in_force = true;
  r.run(2, draw);
  EXPECT_TRUE(r.text("Try again next launch"));
}

}  // namespace
}  // namespace drav::app
