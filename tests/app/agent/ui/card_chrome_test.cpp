/*
 * Steps a collapsible card's open state through hand-picked times, then checks the same rule
 * inside a UI harness and the size check made before a thumbnail is uploaded. The pure step takes
 * the previous record and the current time and returns a new record, so the card tests need no
 * real clock: a small helper feeds each result into the next call. The thumbnail test swaps in a
 * fake uploader and compares the captured log lines in order.
 */
#include "agent/ui/helpers/card_chrome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/support_log_capture.h"
#include "support/ui_harness.h"

namespace {

using namespace drav::agent;

// Runs the pure step at the given times with one stored record, as frames would.
struct Card {
  std::optional<CollapsibleRecord> stored;
  // Replaces the stored record on each call, so calls must follow the order of the frames they
  // imitate. `toggled` stands for a click in this one frame, and the default `initial` of 2 leaves
  // the timer to decide.
  bool at(double now, bool auto_close, bool fresh, bool toggled = false, std::uint8_t initial = 2) {
    const CardOpenStep s = step_collapsible(stored, auto_close, fresh, toggled, initial, now);
    stored = s.record;
    return s.open;
  }
};

TEST(CardOpenState, FreshAndExpiredTimers) {
  Card expired;
  EXPECT_FALSE(expired.at(0.0, true, false));
  EXPECT_FALSE(expired.at(0.5, true, false));

  // The timer starts at the first call, 10.0, so 11.4 is 1.4 s in and still open, while 11.5 is
  // exactly 1.5 s in and already closed.
  Card fresh;
  EXPECT_TRUE(fresh.at(10.0, true, true));
  EXPECT_TRUE(fresh.at(11.4, true, true));
  EXPECT_FALSE(fresh.at(11.5, true, true));
  EXPECT_FALSE(fresh.at(20.0, true, true));
}

TEST(CardOpenState, ToggleSticksForGood) {
  Card c;
  EXPECT_TRUE(c.at(0.0, true, true));
  // A click at 1.0 s closes it, and it stays closed past 1.5 s.
  EXPECT_FALSE(c.at(1.0, true, true, true));
  EXPECT_FALSE(c.at(2.0, true, true));
  // The choice is kept in the record as 0 for closed and 1 for open, and it outranks the timer
  // from then on.
  EXPECT_EQ(c.stored->user_choice, 0);
  // A later click opens it for good.
  EXPECT_TRUE(c.at(3.0, true, true, true));
  EXPECT_TRUE(c.at(60.0, true, true));
  EXPECT_EQ(c.stored->user_choice, 1);
}

// An `initial` of 1 holds the card open even with `fresh` false, which would otherwise close it at
// once.
TEST(CardOpenState, InitiallyOpenNeverAutoCloses) {
  Card c;
  EXPECT_TRUE(c.at(0.0, true, false, false, 1));
  EXPECT_TRUE(c.at(5.0, true, false, false, 1));
}

TEST(CardOpenState, RunningCardIsOpenAndResetsTheTimer) {
  Card c;
  // While the tool runs the timer is off and the card shows open.
  EXPECT_TRUE(c.at(0.0, false, false));
  EXPECT_FALSE(c.stored->timer_running);
  // Finished: a fresh timer starts now.
  EXPECT_TRUE(c.at(4.0, true, true));
  EXPECT_DOUBLE_EQ(c.stored->timer_start, 4.0);
  EXPECT_FALSE(c.at(5.6, true, true));
}

TEST(CardOpenState, AsksForARepaintWhenItWillClose) {
  const CardOpenStep s = step_collapsible(std::nullopt, true, true, false, 2, 3.0);
  ASSERT_TRUE(s.repaint_in.has_value());
  EXPECT_NEAR(*s.repaint_in, 1.5, 1e-9);
  // Closing is due at 3.0 + 1.5 = 4.5, so 0.5 s remain at 4.0; by 5.0 nothing is left to wait for.
  const CardOpenStep later = step_collapsible(s.record, true, true, false, 2, 4.0);
  EXPECT_NEAR(*later.repaint_in, 0.5, 1e-9);
  EXPECT_FALSE(step_collapsible(s.record, true, true, false, 2, 5.0).repaint_in.has_value());
}

TEST(CardOpenState, ThroughTheToolkitMemory) {
  drav::test::UiHarness h;
  bool open = false;
  h.run(1, [&] { open = collapsible_open_state(77, true, true, false, 2); });
  EXPECT_TRUE(open);
  ASSERT_TRUE(h.repaint_deadline().has_value());
  EXPECT_NEAR(double(h.repaint_deadline()->count()), 1500, 1);
  // These frames must carry the harness clock beyond the 1.5 s deadline, with the record kept
  // under id 77 between calls.
  h.run(95, [&] { open = collapsible_open_state(77, true, true, false, 2); });
  EXPECT_FALSE(open);
}

using Thumbnail = drav::test::SupportLogCapture;

TEST_F(Thumbnail, SizeMismatchIsRefusedWithBothEvents) {
  int uploads = 0;
  std::string uploaded_name;
  const TextureUploader fake = [&](const std::string& name, int w, int h, std::span<const std::uint8_t> bytes) {
    ++uploads;
    uploaded_name = name;
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(bytes.size(), 16u);
    return std::optional<std::uint64_t>(99);
  };
  // A 2 by 2 image needs 2 * 2 * 4 = 16 bytes, so 15 is one short.
  const std::vector<std::uint8_t> short_bytes(15, 0x7f), bytes(16, 0x7f);
  EXPECT_EQ(load_thumbnail_texture("a.png", 2, 2, short_bytes, fake), std::nullopt);
  EXPECT_EQ(load_thumbnail_texture("b.png", 2, 2, short_bytes, fake), std::nullopt);
  // Sides whose product overflows.
  EXPECT_EQ(load_thumbnail_texture("c.png", std::uint64_t(1) << 40, std::uint64_t(1) << 40, bytes, fake), std::nullopt);
  EXPECT_EQ(uploads, 0);
  EXPECT_EQ(load_thumbnail_texture("d.png", 2, 2, bytes, fake), std::optional<std::uint64_t>(99));
  EXPECT_EQ(uploads, 1);
  EXPECT_EQ(uploaded_name, "d.png");
  // Each refusal logs its sizes, but the degraded event follows only the first one.
  const std::vector<std::string> want = {
      R"({"event":"thumbnail_refused","h":2,"len":15,"w":2})",
      R"({"event":"ui_degraded","site":"thumbnail_size_mismatch"})",
      R"({"event":"thumbnail_refused","h":2,"len":15,"w":2})",
      R"({"event":"thumbnail_refused","h":1099511627776,"len":16,"w":1099511627776})",
  };
  EXPECT_EQ(lines(), want);
}

}  // namespace
