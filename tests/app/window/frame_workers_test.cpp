/*
 * Checks three pieces of frame code against real worker threads and plain arithmetic: the cloud
 * jobs fetch, the account avatar cache and the room left for attachments. The fetch tests hold the
 * worker back with a shared flag, so the test decides whether the panel is gone before the listing
 * finishes. The avatar test asks for a texture repeatedly from its own thread and records each
 * texture made or released. Waits on workers poll against a deadline, so a stuck worker fails the
 * test instead of hanging it.
 */
#include "app/window/frame_workers.h"

#include <atomic>
#include <memory>

#include <gtest/gtest.h>

#include <thread>

#include "app/chrome/cloud_jobs.h"
#include "drav/core/channel.h"
#include "drav/ui/window_host.h"
#include "support/temp_home.h"

namespace drav::app {
namespace {

using std::chrono::seconds;

// A listing that waits for the test to let it finish; `alive` lives as long as the worker's copy.
CloudJobLister gated_lister(std::shared_ptr<std::atomic<bool>> open, std::shared_ptr<std::atomic<int>> ran,
                            std::shared_ptr<int> alive) {
  // The body never reads `alive`; capturing it ties its reference count to the life of this
  // closure and its copies.
  return [open, ran, alive] {
    while (!open->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ++*ran;
    return CloudJobList(std::vector<CloudJob>{{"job-1", "running", "Fix the build", "acme/app", "2026-01-02"}});
  };
}

TEST(FrameWorkers, LateResultsAreDroppedWhenTheReceiverIsGone) {
  auto open = std::make_shared<std::atomic<bool>>(false);
  auto ran = std::make_shared<std::atomic<int>>(0);
  auto alive = std::make_shared<int>(0);
  // Taken before the pointer is moved into the lister, so the test keeps no strong reference and
  // expiry means every copy of the closure is destroyed.
  const std::weak_ptr<int> worker_holds = alive;
  {
    CloudJobsPanel panel;
    start_cloud_jobs_fetch(panel, gated_lister(open, ran, std::move(alive)));
    EXPECT_TRUE(panel.loading);
  }  // the panel closes while its listing still runs
  // Opened only after the panel's scope has ended, which guarantees that the result arrives late.
  open->store(true);
  const auto deadline = std::chrono::steady_clock::now() + seconds(10);
  while (!worker_holds.expired() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  // The worker did its work, found nobody to give it to and ended instead of waiting.
  EXPECT_EQ(ran->load(), 1);
  EXPECT_TRUE(worker_holds.expired());

  // The same listing reaches a panel that stays open.
  open->store(false);
  CloudJobsPanel kept;
  start_cloud_jobs_fetch(kept, gated_lister(open, ran, std::make_shared<int>(0)));
  open->store(true);
  const auto until = std::chrono::steady_clock::now() + seconds(10);
  while (kept.loading && std::chrono::steady_clock::now() < until) {
    // The result is collected by polling on this thread, so a plain sleep here would not be
    // enough.
    poll_cloud_jobs(kept, 1.0, {});
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(kept.jobs.size(), 1u);
  EXPECT_EQ(kept.jobs[0].id, "job-1");
  EXPECT_FALSE(kept.error.has_value());
}

// Repeats the lookup because it returns nothing while the picture is still loading; after 20
// seconds it gives up with nullopt.
std::optional<TextureId> wait_for_texture(const std::string& key, const std::filesystem::path& file,
                                          const TextureMaker& maker) {
  const auto deadline = std::chrono::steady_clock::now() + seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    if (auto t = account_avatar_texture(key, file, maker)) return t;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return std::nullopt;
}

TEST(FrameWorkers, AvatarIsDecodedOnAWorkerAndItsTextureMadeOnTheGuiThread) {
  drav::test::TempDir dir;
  // Four bytes per pixel: 2x1 needs 8 and 1x3 needs 12. The differing sizes let `made` show which
  // picture became a texture.
  ASSERT_TRUE(ui::write_png((dir / "a.png").string(), ui::Image{2, 1, std::vector<std::uint8_t>(8, 200)}));
  ASSERT_TRUE(ui::write_png((dir / "b.png").string(), ui::Image{1, 3, std::vector<std::uint8_t>(12, 100)}));
  const std::thread::id gui = std::this_thread::get_id();
  std::vector<std::pair<int, int>> made;
  std::vector<TextureId> released;
  bool off_thread = false;
  TextureMaker maker{[&](const core::DecodedImage& img) {
                       if (std::this_thread::get_id() != gui) off_thread = true;
                       made.emplace_back(img.width, img.height);
                       // The size is read after the append, so ids start at 1.
                       return TextureId(made.size());
                     },
                     [&](TextureId id) { released.push_back(id); }};
  // The cache outlives a single call, so it is emptied before the first lookup and again at the
  // end.
  reset_avatar_cache(maker);
  // The account changes while the first picture loads: only the second is ever made.
  EXPECT_FALSE(account_avatar_texture("acct-a", dir / "a.png", maker));
  const auto b = wait_for_texture("acct-b", dir / "b.png", maker);
  ASSERT_TRUE(b);
  EXPECT_EQ(made, (std::vector<std::pair<int, int>>{{1, 3}}));
  EXPECT_FALSE(off_thread);
  // A missing picture leaves the cache without a picture.
  reset_avatar_cache(maker);
  EXPECT_EQ(released, (std::vector<TextureId>{*b}));
  // Fifty rounds of 2 ms give the worker at least 100 ms to try the missing file.
  for (int i = 0; i < 50; ++i) {
    EXPECT_FALSE(account_avatar_texture("acct-c", dir / "missing.png", maker));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(made.size(), 1u);
  reset_avatar_cache(maker);
}

}  // namespace
}  // namespace drav::app

namespace drav::app {
namespace {

TEST(FrameWorkers, AttachmentRoomOfAMessage) {
  const AttachmentRoom busy = attachment_room(true, 0, 0);
  EXPECT_EQ(busy.refusal, "Still attaching the last files \u2014 try again in a moment");
  const AttachmentRoom full = attachment_room(false, 10, 0);
  EXPECT_TRUE(full.refusal);
  // Nine files leave one of ten slots, so there is no refusal even though the bytes are used up;
  // the remainder stops at 0 instead of wrapping around.
  const AttachmentRoom over = attachment_room(false, 9, 11ull * 1024 * 1024);
  EXPECT_FALSE(over.refusal);
  EXPECT_EQ(over.slots, 1u);
  EXPECT_EQ(over.bytes, 0u);
  const AttachmentRoom some = attachment_room(false, 2, 1024);
  EXPECT_EQ(some.slots, 8u);
  EXPECT_EQ(some.bytes, kAttachmentBudget - 1024);
}

}  // namespace
}  // namespace drav::app
