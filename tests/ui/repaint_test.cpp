// Repaint requests: the earliest wins, and a request with slack rides on a frame that comes
// within it.
#include <gtest/gtest.h>

#include "drav/ui/repaint.h"

namespace drav::ui {
namespace {

using ms = std::chrono::milliseconds;

// One call in a case, in milliseconds: soft chooses request_repaint_within, which takes the slack;
// otherwise request_repaint_after is called and slack goes unused.
struct Request {
  bool soft;
  int delay;
  int slack;
};

TEST(RepaintRequests, SlackJoinsAFrameDueWithinIt) {
  struct Case {
    const char* name;
    std::vector<Request> requests;
    std::optional<int> expected;
  };
  // A slack request may wait until delay plus slack: 600 with 250 can ride on a frame at 700 or
  // 850, but not at 851. With several, the earliest end counts: 500 with 50 ends at 550, so a
  // frame at 540 serves all, while one at 560 leaves the deadline at 500.
  const Case cases[] = {
      {"nothing asked", {}, std::nullopt},
      {"earliest of two", {{false, 300, 0}, {false, 120, 0}}, 120},
      {"a negative delay is now", {{false, -5, 0}}, 0},
      {"slack alone is served on time", {{true, 600, 250}}, 600},
      {"an earlier frame comes first", {{false, 100, 0}, {true, 600, 250}}, 100},
      {"a frame inside the slack serves both", {{true, 600, 250}, {false, 700, 0}}, 700},
      {"at the slack's end", {{true, 600, 250}, {false, 850, 0}}, 850},
      {"a frame past the slack does not wait", {{false, 851, 0}, {true, 600, 250}}, 600},
      {"the tightest slack bounds the wait", {{true, 600, 250}, {true, 500, 50}, {false, 540, 0}}, 540},
      {"past the tightest slack", {{true, 600, 250}, {true, 500, 50}, {false, 560, 0}}, 500},
  };
  for (const Case& c : cases) {
    // Drops the requests of the case before, which would otherwise compete for the earliest
    // deadline.
    begin_repaint_frame();
    for (const Request& r : c.requests) {
      if (r.soft) request_repaint_within(ms(r.delay), ms(r.slack));
      else request_repaint_after(ms(r.delay));
    }
    const auto got = repaint_deadline();
    if (c.expected) {
      ASSERT_TRUE(got.has_value()) << c.name;
      EXPECT_EQ(got->count(), *c.expected) << c.name;
    } else {
      EXPECT_FALSE(got.has_value()) << c.name;
    }
  }
  // The last case left its requests standing, so an empty deadline here shows that a new frame
  // clears them.
  begin_repaint_frame();
  EXPECT_FALSE(repaint_deadline().has_value());
}

}  // namespace
}  // namespace drav::ui
