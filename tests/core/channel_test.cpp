/*
 * Drives the two ends of a channel through full, empty, disconnected and blocked states, first on
 * one thread with the non-blocking calls and then across threads. No state passes from one test to
 * the next. To drop an end at a known point, a test moves it into a local of a short inner block,
 * and the closing brace runs the destructor. The checks after such a block rely on that order.
 * Where threads are used, the outcome holds whichever side runs first.
 */
#include "drav/core/channel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <numeric>
#include <set>
#include <thread>
#include <vector>

namespace drav::core {
namespace {

using namespace std::chrono_literals;

TEST(CoreChannel, BoundedReportsFullThenDrainsInOrder) {
  auto [tx, rx] = Channel<int>::bounded(2);
  ASSERT_TRUE(tx.try_send(1));
  ASSERT_TRUE(tx.try_send(2));
  auto full = tx.try_send(3);
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error().error, TrySendError::Full);
  EXPECT_EQ(full.error().value, 3);  // the value comes back
  EXPECT_EQ(rx.len(), 2u);
  EXPECT_EQ(rx.try_recv().value(), 1);
  ASSERT_TRUE(tx.try_send(3));
  EXPECT_EQ(rx.try_recv().value(), 2);
  EXPECT_EQ(rx.try_recv().value(), 3);
  EXPECT_EQ(rx.try_recv().error(), TryRecvError::Empty);
}

TEST(CoreChannel, UnboundedNeverFull) {
  auto [tx, rx] = Channel<int>::unbounded();
  for (int i = 0; i < 10000; ++i) ASSERT_TRUE(tx.try_send(i));
  for (int i = 0; i < 10000; ++i) ASSERT_EQ(rx.try_recv().value(), i);
}

TEST(CoreChannel, DisconnectsWhenAllSendersGone) {
  auto [tx, rx] = Channel<int>::unbounded();
  // The copy is a second live sender, so dropping tx alone leaves the channel connected.
  auto tx2 = tx;
  ASSERT_TRUE(tx.try_send(7));
  { auto a = std::move(tx); }
  EXPECT_EQ(rx.try_recv().value(), 7);
  EXPECT_EQ(rx.try_recv().error(), TryRecvError::Empty);  // tx2 still alive
  { auto b = std::move(tx2); }
  EXPECT_EQ(rx.try_recv().error(), TryRecvError::Disconnected);
  EXPECT_EQ(rx.recv(), std::nullopt);
  // The hour is never waited out: a disconnected channel answers at once, and a call that slept
  // instead would stall the run.
  EXPECT_EQ(rx.recv_timeout(1h).error(), RecvTimeoutError::Disconnected);
}

TEST(CoreChannel, DisconnectsWhenReceiverGone) {
  // A unique_ptr cannot be copied, so finding 5 and 6 in the errors shows that a failed send hands
  // the item itself back.
  auto pair = Channel<std::unique_ptr<int>>::bounded(1);
  auto tx = std::move(pair.first);
  { auto rx = std::move(pair.second); }
  EXPECT_TRUE(tx.is_disconnected());
  auto r = tx.try_send(std::make_unique<int>(5));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().error, TrySendError::Disconnected);
  ASSERT_TRUE(r.error().value);
  EXPECT_EQ(*r.error().value, 5);
  auto s = tx.send(std::make_unique<int>(6));
  ASSERT_FALSE(s);
  EXPECT_EQ(*s.error(), 6);
}

TEST(CoreChannel, ReceiverDropReleasesQueuedItems) {
  auto item = std::make_shared<int>(1);
  // Once item has moved into the queue, only the queue owns it. The sender is still alive at the
  // check, so the release must come from dropping the receiver.
  std::weak_ptr<int> watch = item;
  auto pair = Channel<std::shared_ptr<int>>::unbounded();
  ASSERT_TRUE(pair.first.try_send(std::move(item)));
  { auto rx = std::move(pair.second); }
  EXPECT_TRUE(watch.expired());
}

TEST(CoreChannel, RecvTimeoutTimesOutWhileSendersLive) {
  auto [tx, rx] = Channel<int>::bounded(1);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(rx.recv_timeout(20ms).error(), RecvTimeoutError::Timeout);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 20ms);
}

TEST(CoreChannel, BlockedSendWakesOnReceive) {
  auto [tx, rx] = Channel<int>::bounded(1);
  ASSERT_TRUE(tx.try_send(1));
  std::atomic<bool> sent{false};
  std::thread t([&, tx = tx]() mutable {
    ASSERT_TRUE(tx.send(2));
    sent = true;
  });
  // If this runs before the thread does, send(2) finds the slot free and does not block; the
  // results are the same.
  EXPECT_EQ(rx.recv().value(), 1);
  EXPECT_EQ(rx.recv().value(), 2);
  t.join();
  EXPECT_TRUE(sent);
}

TEST(CoreChannel, BlockedSendFailsWhenReceiverLeaves) {
  auto pair = Channel<int>::bounded(1);
  auto tx = std::move(pair.first);
  ASSERT_TRUE(tx.try_send(1));
  std::thread t([&] {
    auto r = tx.send(2);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), 2);
  });
  // Gives the thread time to block in send. If it starts late, it meets a receiver that is gone
  // and fails the same way.
  std::this_thread::sleep_for(5ms);
  { auto rx = std::move(pair.second); }
  t.join();
}

TEST(CoreChannel, BlockedRecvWakesWhenSendersLeave) {
  auto pair = Channel<int>::unbounded();
  auto rx = std::move(pair.second);
  std::thread t([tx = std::move(pair.first)]() mutable {
    std::this_thread::sleep_for(5ms);
    auto gone = std::move(tx);
  });
  EXPECT_EQ(rx.recv(), std::nullopt);
  t.join();
}

TEST(CoreChannel, ManyProducersDeliverEveryItemOnce) {
  constexpr int kThreads = 8, kEach = 5000;
  auto [tx, rx] = Channel<int>::bounded(16);
  std::vector<std::thread> producers;
  for (int t = 0; t < kThreads; ++t) {
    producers.emplace_back([t, tx = tx]() mutable {
      for (int i = 0; i < kEach; ++i) ASSERT_TRUE(tx.send(t * kEach + i));
    });
  }
  { auto drop = std::move(tx); }
  // The original sender is dropped above because the loop ends only when no sender is left.
  // Starting at -1 lets item 0 of producer 0 pass the strict comparison.
  std::vector<int> last(kThreads, -1);
  std::size_t got = 0;
  while (auto v = rx.recv()) {
    // Undoes the numbering of the send: 10003 is item 3 of producer 2, and 10003 / 5000 gives 2.
    int producer = *v / kEach;
    EXPECT_GT(*v, last[producer]);  // each producer's items keep their order
    last[producer] = *v;
    ++got;
  }
  for (auto& p : producers) p.join();
  // Strictly rising values rule out duplicates, so 40000 arrivals mean that each item came exactly
  // once.
  EXPECT_EQ(got, static_cast<std::size_t>(kThreads * kEach));
}

TEST(CoreChannel, ZeroCapacityStillCarriesItems) {
  auto [tx, rx] = Channel<int>::bounded(0);
  // A capacity of 0 still leaves room for one item, and the second is refused.
  ASSERT_TRUE(tx.try_send(1));
  EXPECT_EQ(tx.try_send(2).error().error, TrySendError::Full);
  EXPECT_EQ(rx.try_recv().value(), 1);
}

TEST(CoreChannel, DefaultConstructedEndsAreDisconnected) {
  Sender<int> tx;
  Receiver<int> rx;
  EXPECT_EQ(tx.try_send(1).error().error, TrySendError::Disconnected);
  EXPECT_EQ(rx.try_recv().error(), TryRecvError::Disconnected);
}

}  // namespace
}  // namespace drav::core
