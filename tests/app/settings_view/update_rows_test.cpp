// The Features page's update rows: the four status lines, their colours, and what a flip of
// "Receive beta updates" does to the badge, the note and the window's action.
#include <gtest/gtest.h>

#include <imgui.h>

#include "app/settings_view/settings_view.h"
#include "app/settings_view/update_rows.h"
#include "app/settings_view/widgets.h"
#include "drav/ui/color.h"
#include "support/ui_harness.h"

namespace drav::app {
namespace {

// The text function is called directly, with no frame drawn. The channel's name follows the beta
// flag. The third argument, 1.2.3, shows up in the up-to-date text alone: an offer shows its own
// 1.3.0, and a failure ends with the status's last field, "timed out".
TEST(UpdateRows, ProgressTextForEachStatus) {
  struct Case {
    bool beta;
    UpdateStatus status;
    const char* want;
  };
  const Case cases[] = {
      {true, {UpdateState::Checking, {}, {}, {}}, "Checking the Beta channel\u2026"},
      {false, {UpdateState::Checking, {}, {}, {}}, "Checking the Stable channel\u2026"},
      {false, {UpdateState::UpToDate, {}, {}, {}}, "Drav 1.2.3 is the latest version on the Stable channel"},
      {true, {UpdateState::Offer, "1.3.0", "https://x", {}},
       "1.3.0 is available on the Beta channel \u2014 open the menu to install"},
      {false, {UpdateState::Failed, {}, {}, "timed out"}, "Couldn't check the Stable channel \u2014 timed out"},
  };
  for (const Case& c : cases) EXPECT_EQ(update_check_progress_text(c.beta, c.status, "1.2.3"), c.want);
}

// Holds everything beta_updates_row reads and writes, so a value set by one frame is still there
// for the next. Call run first: text_starting and flip search the shapes of the last frame drawn.
struct UpdateFrame {
  explicit UpdateFrame(bool light = false) : h{test::HarnessOptions{1280, 800, 1.0f / 60.0f, light}} {}
  test::UiHarness h;
  ui::RecordingPainter rec;
  bool beta = false, changed = false;
  UpdateStatus status{UpdateState::UpToDate, {}, {}, {}};
  std::string note;
  std::optional<SettingsAction> action;
  void run(int frames) {
    h.run(frames, [&] {
      // Emptied at the start of each frame, so after run(n) the recorder holds the last frame
      // alone. Otherwise text_starting, which returns the first match, could answer with a line
      // from an older frame.
      rec.clear();
      SettingsPainterOverride o(&rec);
      beta_updates_row(beta, status, note, changed, action);
    });
  }
  std::optional<ui::TextShape> text_starting(std::string_view prefix) const {
    for (const auto& t : rec.all<ui::TextShape>())
      if (t.text.starts_with(prefix)) return t;
    return std::nullopt;
  }
  // Finds the switch by its exact size, 36 by 20, so a change of that size must be made here too.
  // Three frames follow the click before a test looks at the result.
  void flip() {
    for (const auto& r : rec.all<ui::RectShape>())
      if (r.rect.width() == 36 && r.rect.height() == 20) {
        h.click(r.rect.center().x, r.rect.center().y);
        run(3);
        return;
      }
    ADD_FAILURE() << "no switch";
  }
};

TEST(UpdateRows, TurningBetaOnAndOffSetsNoteBadgeAndRestartsTheCheck) {
  UpdateFrame f;
  f.note = "stale";  // a note left from an earlier flip goes when beta comes on
  f.run(3);
  ASSERT_TRUE(f.text_starting("Stable channel"));
  EXPECT_FALSE(f.action);
  f.flip();
  EXPECT_TRUE(f.beta);
  EXPECT_TRUE(f.changed);
  ASSERT_TRUE(f.action);
  EXPECT_TRUE(f.action->get<settings_action::RestartUpdateCheck>());
  EXPECT_EQ(f.note, "");
  // The main window answers with a check on the new channel.
  f.status = {UpdateState::Checking, {}, {}, {}};
  f.action.reset();
  f.run(2);
  const auto badge = f.text_starting("Beta channel");
  ASSERT_TRUE(badge);
  EXPECT_EQ(badge->color, settings_colour::accent());  // highlighted
  ASSERT_TRUE(f.text_starting("Checking the Beta channel"));
  EXPECT_FALSE(f.text_starting("You'll return"));

  // Lowered by hand, as the action was reset above, so that the checks after the second flip can't
  // pass on what the first one left.
  f.changed = false;
  f.flip();
  EXPECT_FALSE(f.beta);
  EXPECT_TRUE(f.changed);
  ASSERT_TRUE(f.action);
  EXPECT_TRUE(f.action->get<settings_action::RestartUpdateCheck>());
  EXPECT_EQ(f.note, kReturnToStableNote);
  f.run(2);
  // The status line names the channel too, but starts with "Checking", so this prefix picks out
  // the badge.
  const auto plain = f.text_starting("Stable channel");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->color, settings_colour::muted_text());
  // The note is wrapped to the row, every line of it in muted text.
  std::string shown;
  bool in_note = false;
  for (const auto& t : f.rec.all<ui::TextShape>()) {
    if (t.text.starts_with("You'll return")) in_note = true;
    // Every text from the note's first line onwards counts as part of it, so the note has to be
    // the last text the row draws.
    if (!in_note) continue;
    EXPECT_EQ(t.color, ui::rgb(155, 155, 155));
    shown += (shown.empty() ? "" : " ") + t.text;
  }
  EXPECT_EQ(shown, kReturnToStableNote);
}

TEST(UpdateRows, FlipReplacesAWaitingAction) {
  UpdateFrame f;
  f.run(3);
  // A row that set its action just when none was waiting would leave Close in place here.
  f.action = SettingsAction{settings_action::Close{}};
  f.flip();
  ASSERT_TRUE(f.action);
  EXPECT_TRUE(f.action->get<settings_action::RestartUpdateCheck>());
}

TEST(UpdateRows, StatusColourByStateAndTheme) {
  struct Case {
    UpdateState state;
    bool light;
    ui::Rgba want;
  };
  const Case cases[] = {
      {UpdateState::Offer, false, ui::rgb(180, 250, 114)},  {UpdateState::Offer, true, ui::rgb(15, 110, 42)},
      {UpdateState::Failed, false, ui::rgb(244, 114, 182)}, {UpdateState::Failed, true, ui::rgb(173, 33, 102)},
      {UpdateState::Checking, false, ui::rgb(155, 155, 155)}, {UpdateState::UpToDate, true, ui::rgb(95, 97, 103)},
  };
  for (const Case& c : cases) {
    UpdateFrame f(c.light);
    // Version and error are filled in for every state; the state alone decides which of them the
    // line shows.
    f.status = {c.state, "2.0.0", {}, "offline"};
    f.run(2);
    std::optional<ui::TextShape> line;
    // One prefix for each state's wording; the first that matches is kept.
    for (const char* prefix : {"Checking", "Drav ", "2.0.0 is", "Couldn't"})
      if (!line) line = f.text_starting(prefix);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->color, c.want) << line->text;
  }
}

}  // namespace
}  // namespace drav::app
