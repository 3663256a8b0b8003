// The hand-off banner over the workers' channels.
#include "app/services/handoff_state.h"

#include <gtest/gtest.h>

#include <thread>

#include "support/temp_home.h"

namespace drav::app {
namespace {

TEST(ExportShareHandoff, BannerStopsAtTheWorkersLastWord) {
  test::TempDir dir;
  auto state = start_cloud_handoff(7, dir / "conv-42", {dir.path(), "t", "m"}, 30);
  EXPECT_EQ(state.conversation_id, "conv-42");
  auto [tx, rx] = core::unbounded_channel<HandoffMessage>();
  // The test's own channel takes the receiver's place, so the test decides exactly which messages
  // the banner reads.
  set_handoff_progress_receiver(state, std::move(rx));
  EXPECT_EQ(cloud_handoff_banner(state), std::nullopt);

  Handoff first{"job-1", 1'000'000, std::nullopt, std::nullopt, 0, 0};
  Handoff second{"job-2", 2'000'000, "main", "acme/tool", 5, 9};
  (void)tx.send(HandoffProgress{2});
  (void)tx.send(first);
  (void)tx.send(second);
  // One call reads the step and the first record, then stops with the second record still queued.
  // The expected text uses the same clock formatter, so it holds however that renders the time.
  EXPECT_EQ(cloud_handoff_banner(state),
            "Drav in the cloud has this conversation until " + format_clock_hhmm(1'000'000) + ".");
  EXPECT_EQ(state.step, 2);
  EXPECT_EQ(state.record, first);
  // The receiver went with the last word: what follows is not read.
  EXPECT_FALSE(state.progress_rx);
  EXPECT_EQ(cloud_handoff_banner(state), std::nullopt);

  // The repository-context worker answers once; outside a repository the context is empty.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The context arrives on its own channel and is picked up by the banner calls, so the loop keeps
  // calling until that receiver is gone or 20 seconds pass.
  while (state.context_rx && std::chrono::steady_clock::now() < until) {
    (void)cloud_handoff_banner(state);
    std::this_thread::yield();
  }
  ASSERT_TRUE(state.context);
  EXPECT_EQ(*state.context, RepositoryContext{});
}

TEST(ExportShareHandoff, AWorkerClosingWithoutItsLastWordFails) {
  test::TempDir dir;
  auto state = start_cloud_handoff(7, dir / "conv-43", {dir.path(), "t", "m"}, 30);
  auto [tx, rx] = core::unbounded_channel<HandoffMessage>();
  set_handoff_progress_receiver(state, std::move(rx));
  (void)tx.send(HandoffProgress{1});
  { auto gone = std::move(tx); }
  // Moving the sender into an inner scope closed the channel. The step queued before that is still
  // read, then the close counts as failure because no record came.
  EXPECT_EQ(cloud_handoff_banner(state),
            "Drav in the cloud could not start (the hand-off stopped unexpectedly). Nothing was handed off and nothing "
            "was billed.");
  EXPECT_EQ(state.step, 1);
  EXPECT_FALSE(state.record);
  EXPECT_FALSE(state.progress_rx);
}

TEST(ExportShareHandoff, ClockText) {
  // Only the shape is checked, two characters either side of a colon.
  EXPECT_EQ(format_clock_hhmm(0).size(), 5u);
  EXPECT_EQ(format_clock_hhmm(0)[2], ':');
}

}  // namespace
}  // namespace drav::app
