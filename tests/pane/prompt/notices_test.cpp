#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include "pane/prompt/notices.h"
#include "support/ui_harness.h"

namespace {

using namespace std::chrono_literals;
using drav::pane::Pane;
using drav::pane::PaneNotice;
using Clock = std::chrono::steady_clock;

TEST(PaneToast, DropHintExpiresAfter2500msOrOnTyping) {
  drav::test::UiHarness h;
  const Clock::time_point t0 = Clock::now();
  struct Case {
    std::chrono::milliseconds age;
    bool typed;
    bool shown;
  };
  const Case cases[] = {{0ms, false, true}, {2500ms, false, true}, {2501ms, false, false}, {100ms, true, false}};
  for (const Case& c : cases) {
    Pane pane;
    pane.id = 4;
    pane.drop_hint = std::make_pair(std::string("notes.txt"), t0);
    bool shown = false;
    h.run(2, [&] { shown = drav::pane::show_drop_hint(pane, 100, 400, c.typed, t0 + c.age); });
    EXPECT_EQ(shown, c.shown) << c.age.count();
    EXPECT_EQ(pane.drop_hint.has_value(), c.shown) << c.age.count();
    if (c.shown) {
      EXPECT_EQ(h.repaint_deadline(), std::optional(300ms));
    }
  }
}

TEST(PaneToast, ToastShowsUntilFourWholeSecondsAboveTheAnchor) {
  drav::test::UiHarness h;
  const Clock::time_point t0 = Clock::now();
  std::optional<PaneNotice> toast = PaneNotice{"Attached last command output as context", t0};
  bool shown = false;
  h.run(3, [&] { shown = drav::pane::draw_pane_toast(9, toast, 50, 300, t0 + 3900ms); });
  EXPECT_TRUE(shown);
  EXPECT_EQ(h.repaint_deadline(), std::optional(250ms));
  ImGui::SetCurrentContext(h.context());
  ImGuiWindow* w = ImGui::FindWindowByName("pane_toast##9");
  ASSERT_NE(w, nullptr);
  EXPECT_NEAR(w->Pos.x, 50.0f, 0.5f);
  EXPECT_NEAR(w->Pos.y + w->Size.y, 294.0f, 0.5f);
  h.run(1, [&] { shown = drav::pane::draw_pane_toast(9, toast, 50, 300, t0 + 4000ms); });
  EXPECT_FALSE(shown);
  EXPECT_FALSE(toast.has_value());
}

}  // namespace
