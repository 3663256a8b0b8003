/*
 * Feeds faults to the guard that surrounds a window frame and checks when it recovers, when it
 * gives up and what the user is told. The burst tests call note_frame_failure with times counted
 * from one t0, so the 30 second window is tested without waiting; later tests give
 * run_guarded_frame bodies that panic or throw. Both record into a FrameFirewall, which holds the
 * counts and the tripped state, and a NotificationCenter, which holds the notice. The last test
 * runs in real toolkit frames, since a body cut short leaves ImGui calls unpaired.
 */
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/window/firewall.h"
#include "drav/core/panic.h"
#include "startup/crash.h"
#include "support/support_log_capture.h"
#include "support/temp_home.h"
#include "support/ui_harness.h"

namespace drav::app {
namespace {

using std::chrono::seconds;

// Stands for a panic that left a crash note: with it the first notice of a burst says a note was
// saved, with std::nullopt that none was.
LastPanic noted_panic() { return LastPanic{true, 1700000000, "src/app/x.cpp:12", false}; }

TEST(FrameFirewall, FiveFaultsRefreshOneNoticeAndTheSixthTrips) {
  test::TempHome home;
  FrameFirewall f;
  NotificationCenter c;
  const auto t0 = NotifyClock::now();
  EXPECT_EQ(note_frame_failure(f, c, std::nullopt, t0), FirewallOutcome::Recovered);
  ASSERT_EQ(c.notifications.size(), 1u);
  EXPECT_EQ(c.notifications.back().title, "Drav's window recovered from an error");
  EXPECT_EQ(c.notifications.back().body, "Nothing was closed. No crash note was saved.");
  EXPECT_EQ(c.notifications.back().kind, NotificationKind::WindowNotice);
  for (int n = 2; n <= 5; ++n) {
    // Marked as read before each further fault, so the check below proves that refreshing the
    // notice also makes it unread again.
    c.notifications.back().read = true;
    EXPECT_EQ(note_frame_failure(f, c, noted_panic(), t0 + seconds(n)), FirewallOutcome::Recovered);
    ASSERT_EQ(c.notifications.size(), 1u) << n;
    EXPECT_EQ(c.notifications.back().body, "Recovered " + std::to_string(n) + " times. Nothing was closed.");
    EXPECT_FALSE(c.notifications.back().read);
    EXPECT_FALSE(f.tripped);
  }
  // The sixth fault falls 6 s after the first, inside one burst. It trips the firewall and fills
  // crash_notes_text, but posts no notice of its own: the count stays at 1.
  EXPECT_EQ(note_frame_failure(f, c, std::nullopt, t0 + seconds(6)), FirewallOutcome::Tripped);
  EXPECT_TRUE(f.tripped);
  EXPECT_EQ(f.crash_notes_text, crash_notes_dir().string());
  EXPECT_EQ(c.notifications.size(), 1u);
}

// The faults come at 0, 30 and 61 s. The second is still in the burst; the third comes 31 s after
// it, so burst_count returns to 1 and a second notice is posted, while process_count goes on to 3.
TEST(FrameFirewall, AGapOfMoreThanThirtySecondsStartsANewBurst) {
  FrameFirewall f;
  NotificationCenter c;
  const auto t0 = NotifyClock::now();
  (void)note_frame_failure(f, c, std::nullopt, t0);
  (void)note_frame_failure(f, c, std::nullopt, t0 + seconds(30));  // exactly 30 s: the same burst
  EXPECT_EQ(f.burst_count, 2u);
  EXPECT_EQ(f.recent.size(), 2u);
  (void)note_frame_failure(f, c, noted_panic(), t0 + seconds(61));
  EXPECT_EQ(f.burst_count, 1u);
  EXPECT_EQ(f.process_count, 3u);
  ASSERT_EQ(c.notifications.size(), 2u);
  EXPECT_EQ(c.notifications.back().body, "Nothing was closed. A crash note was saved.");
}

// The burst is counted in the firewall, not in the notice: after the list is cleared, the reposted
// notice says 2 times instead of starting again with the first fault's text.
TEST(FrameFirewall, ARemovedNoticeIsPostedAgain) {
  FrameFirewall f;
  NotificationCenter c;
  const auto t0 = NotifyClock::now();
  (void)note_frame_failure(f, c, std::nullopt, t0);
  c.notifications.clear();
  (void)note_frame_failure(f, c, std::nullopt, t0 + seconds(1));
  ASSERT_EQ(c.notifications.size(), 1u);
  EXPECT_EQ(c.notifications.back().body, "Recovered 2 times. Nothing was closed.");
}

class FrameFirewallLog : public test::SupportLogCapture {};

TEST_F(FrameFirewallLog, TryAgainStartsOverWhileTheSessionCountGrows) {
  test::TempHome home;
  FrameFirewall f;
  NotificationCenter c;
  const auto t0 = NotifyClock::now();
  // Faults at 0 to 5 s: the sixth, at i = 5, trips.
  for (int i = 0; i < 6; ++i) (void)note_frame_failure(f, c, std::nullopt, t0 + seconds(i));
  ASSERT_TRUE(f.tripped);
  try_frame_again(f);
  EXPECT_FALSE(f.tripped);
  EXPECT_TRUE(f.recent.empty());
  // The reset clears the trip and the recent faults but keeps the crash notes text.
  EXPECT_TRUE(f.crash_notes_text);
  (void)note_frame_failure(f, c, std::nullopt, t0 + seconds(7));
  EXPECT_EQ(f.burst_count, 1u);
  EXPECT_EQ(c.notifications.size(), 2u);  // a new notice for the new burst
  // One frame_panic line is logged per fault: index 0 is the first, 5 the one that tripped, 6 the
  // one after the reset. That last one has in_window back at 1 although it came 2 s after the
  // trip, and session at 7.
  const auto log = lines();
  std::vector<std::string> panics, breakers;
  for (const auto& l : log) {
    if (l.find("\"event\":\"frame_panic\"") != std::string::npos) panics.push_back(l);
    if (l.find("\"event\":\"frame_breaker\"") != std::string::npos) breakers.push_back(l);
  }
  ASSERT_EQ(panics.size(), 7u);
  EXPECT_NE(panics[0].find("\"action\":\"recovered\""), std::string::npos) << panics[0];
  EXPECT_NE(panics[0].find("\"in_window\":1"), std::string::npos) << panics[0];
  EXPECT_NE(panics[5].find("\"action\":\"tripped\""), std::string::npos) << panics[5];
  EXPECT_NE(panics[5].find("\"in_window\":6"), std::string::npos) << panics[5];
  EXPECT_NE(panics[6].find("\"in_window\":1"), std::string::npos) << panics[6];
  EXPECT_NE(panics[6].find("\"session\":7"), std::string::npos) << panics[6];
  ASSERT_EQ(breakers.size(), 1u);
  EXPECT_NE(breakers[0].find("\"action\":\"try_again\""), std::string::npos);
}

TEST(FrameFirewall, APanicInAFrameIsCaughtAndTheFlagRestored) {
  FrameFirewall f;
  NotificationCenter c;
  // The flag must start out false, or finding it false after the panic would not show that it was
  // restored.
  ASSERT_FALSE(frame_flag_cell());
  bool ran_after = false;
  EXPECT_TRUE(run_guarded_frame(f, c, [&] {
    EXPECT_TRUE(frame_flag_cell());
    panic("the list went out of step");
    ran_after = true;
  }));
  EXPECT_FALSE(ran_after);
  EXPECT_FALSE(frame_flag_cell());
  EXPECT_EQ(f.process_count, 1u);
  // The return value tells whether the frame failed; a frame that ends normally gives false and
  // leaves process_count alone.
  EXPECT_FALSE(run_guarded_frame(f, c, [] {}));
  EXPECT_EQ(f.process_count, 1u);
  // The test hook fails a frame from outside it.
  set_frame_fault_hook_for_tests([] { throw std::runtime_error("injected"); });
  EXPECT_TRUE(run_guarded_frame(f, c, [] {}));
  // The hook is set through a free function, not on f, so it is cleared here to keep it from
  // failing guarded frames run later in this process.
  set_frame_fault_hook_for_tests({});
  EXPECT_EQ(f.process_count, 2u);
}

// The injected std::runtime_error above is recovered from, while this one ends the process, so the
// exception's type alone does not decide. The firewall is built inside the block because
// EXPECT_DEATH runs it in a child process.
TEST(FrameFirewallDeathTest, ARendererFaultIsNotCaught) {
  EXPECT_DEATH(
      {
        FrameFirewall f;
        NotificationCenter c;
        (void)run_guarded_frame(f, c, [] { throw std::runtime_error("OpenGL error 1285 in glDrawElements"); });
      },
      "renderer fault");
}

TEST(FrameFirewall, AfterACaughtFaultTheNextFrameRendersWithBalancedStacks) {
  test::UiHarness h;
  FrameFirewall f;
  NotificationCenter c;
  bool failed = false;
  // The body panics with a window, a style colour and an ID still pushed, so none of the matching
  // End and Pop calls run.
  h.run_bare(1, [&] {
    failed = run_guarded_frame(f, c, [] {
      ImGui::Begin("##half_drawn");
      ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(255, 0, 0, 255));
      ImGui::PushID("x");
      ImGui::TextUnformatted("never shown");
      panic("midway");
    });
    // Called inside the frame that failed, before the harness ends it.
    if (failed) discard_frame_shapes();
  });
  EXPECT_TRUE(failed);
  ImGuiContext& g = *h.context();
  EXPECT_EQ(g.ColorStack.Size, 0);
  EXPECT_EQ(g.CurrentWindowStack.Size, 0);
  // The next frame starts from the implicit window alone and draws.
  int stack = -1, vertices = 0;
  h.run_bare(1, [&] {
    stack = ImGui::GetCurrentContext()->CurrentWindowStack.Size;
    ImGui::Begin("##next");
    ImGui::TextUnformatted("fine");
    vertices = ImGui::GetWindowDrawList()->VtxBuffer.Size;
    ImGui::End();
  });
  EXPECT_EQ(stack, 1);
  EXPECT_GT(vertices, 0);
}

}  // namespace
}  // namespace drav::app
