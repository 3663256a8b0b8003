/*
 * Checks two rules by table, with no window or App: which start-up notices a set of facts raises,
 * and where review comments are delivered. raise_startup_notices gets the caller's `raised` set on
 * every call, hands new notices to the callback and returns their number. The delivery test turns
 * facts into a ReviewDelivery and then that value into the text shown.
 */
#include "app/chrome/startup_notices.h"

#include <vector>

#include <gtest/gtest.h>

namespace drav::app {
namespace {

TEST(StartupNotices, EachNoticeOncePerRun) {
  struct Case {
    StartupFacts facts;
    std::vector<StartupNotice> want;
  };
  // The processor name is matched with its case: "ARM64" changes the text, while "arm64" reads the
  // same as an empty name.
  const Case cases[] = {
      {{true, false, ""},
       {{"renderer-fallback", "Restarted in compatibility mode", "The renderer crashed. Settings ▸ Appearance."}}},
      {{true, false, "ARM64"},
       {{"renderer-fallback", "Restarted after a graphics crash", "Drav recovered. Settings ▸ Appearance."}}},
      {{true, false, "arm64"},
       {{"renderer-fallback", "Restarted in compatibility mode", "The renderer crashed. Settings ▸ Appearance."}}},
      {{false, true, "ARM64"},
       {{"renderer-wedged", "Graphics driver is failing", "Next start will restart the renderer."}}},
      {{false, true, "x86_64"},
       {{"renderer-wedged", "Graphics driver is failing", "Next start will use compatibility mode."}}},
      {{false, false, ""}, {}},
  };
  for (const auto& c : cases) {
    std::set<std::string> raised;
    std::vector<StartupNotice> got;
    const auto add = [&](const StartupNotice& n) { got.push_back(n); };
    EXPECT_EQ(raise_startup_notices(raised, c.facts, add), c.want.size());
    // With the same set passed again, later frames raise nothing although the facts still hold.
    for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(raise_startup_notices(raised, c.facts, add), 0u);
    EXPECT_EQ(got, c.want);
  }
  std::set<std::string> raised;
  // Both facts together give two notices, counted even with an empty callback.
  EXPECT_EQ(raise_startup_notices(raised, {true, true, ""}, {}), 2u);
}

TEST(StartupNotices, ReviewCommentDeliveryTable) {
  struct Case {
    ReviewTargetFacts f;
    ReviewDelivery d;
    const char* notice;
  };
  // Several facts can hold at once, so the rows also fix which one wins: an open compose box beats
  // on_phone, a running program beats has_agent, and on_phone refuses before external_harness
  // counts.
  const Case cases[] = {
      {{.interactive_program = true, .compose_box_open = true, .on_phone = true}, ReviewDelivery::composer,
       "Review comments sent to the composer"},
      {{.interactive_program = true, .has_agent = true}, ReviewDelivery::program, "Review comments sent to the agent"},
      {{}, ReviewDelivery::prompt, "Review comments sent to the prompt"},
      {{.has_agent = true, .agent_shows_terminal = true, .on_phone = true}, ReviewDelivery::prompt,
       "Review comments sent to the prompt"},
      {{.has_agent = true, .on_phone = true, .external_harness = true}, ReviewDelivery::phone_refused,
       "This conversation is on your phone — Take back to type here."},
      {{.has_agent = true, .external_harness = true}, ReviewDelivery::harness, "Review comments sent to the agent"},
      {{.has_agent = true}, ReviewDelivery::conversation, "Review comments sent to the conversation"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(review_comment_delivery(c.f), c.d);
    EXPECT_EQ(review_delivery_notice(c.d), c.notice);
  }
}

}  // namespace
}  // namespace drav::app
