/*
 * Runs the photo removal job in a temporary home and checks its answer, the files left on disk and
 * the cached texture. A counting texture maker stands in for the real one: it hands out ids from 1
 * and records those given back, so asking for the avatar again after a job shows whether the cache
 * let go. The cache outlives a fixture and is therefore reset before and after each test.
 */
#include "app/account/photo_removal.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "app/account/avatar.h"
#include "app/settings/settings_test_env.h"
#include "app/window/frame_workers.h"
#include "drav/ui/window_host.h"
#include "settings/data_dirs.h"

namespace drav::app {
namespace {
namespace fs = std::filesystem;

class RemovePhoto : public settings::test::TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    reset_avatar_cache(maker);
  }
  void TearDown() override { reset_avatar_cache(maker); }

  // Loads the account's photo into the cache; the texture it got.
  std::optional<TextureId> loaded(const std::string& key, const fs::path& file) {
    // The request is repeated because the photo need not be ready at the first call; after 20
    // seconds the answer is nullopt.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      if (auto t = account_avatar_texture(key, file, maker)) return t;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return std::nullopt;
  }
  PhotoRemoval run(const std::string& folder) {
    auto [tx, rx] = core::make_channel<PhotoRemoval>(std::optional<std::size_t>(1));
    std::thread t([&, tx = std::move(tx)]() mutable { remove_photo_job(folder, std::move(tx)); });
    // Joining first means the answer is already in the channel, so try_recv can tell a silent job
    // from a slow one without hanging.
    t.join();
    auto got = rx.try_recv();
    EXPECT_TRUE(got);
    return got ? std::move(*got) : PhotoRemoval{};
  }

  int made = 0;
  std::vector<TextureId> released;
  TextureMaker maker{[this](const core::DecodedImage&) { return TextureId(++made); },
                     [this](TextureId id) { released.push_back(id); }};
};

// The answer as the settings page shows it.
std::string said(const PhotoRemoval& r) { return r ? *r : "failed: " + r.error().message; }

void write_png(const fs::path& p) {
  fs::create_directories(p.parent_path());
  // 4 by 4 pixels of 4 bytes each make the 64 bytes.
  ui::Image img{4, 4, std::vector<std::uint8_t>(64, 0x80)};
  ASSERT_TRUE(ui::write_png(p.string(), img));
}

TEST_F(RemovePhoto, AStoredPhotoIsDeletedAndTheCacheLetGo) {
  const fs::path photo = avatar_path("acct");
  write_png(photo);
  ASSERT_EQ(loaded("acct", photo), std::optional<TextureId>(1));
  EXPECT_EQ(said(run("acct")), "Photo removed");
  EXPECT_FALSE(fs::exists(photo));
  // The next frame lets the old texture go and finds no photo.
  EXPECT_FALSE(account_avatar_texture("acct", photo, maker));
  EXPECT_EQ(released, std::vector<TextureId>{1});
}

TEST_F(RemovePhoto, AMissingPhotoCountsAsRemoved) {
  const fs::path photo = avatar_path("acct");
  write_png(photo);
  ASSERT_TRUE(loaded("acct", photo));
  fs::remove(photo);
  EXPECT_EQ(said(run("acct")), "Photo removed");
  EXPECT_FALSE(account_avatar_texture("acct", photo, maker));
  EXPECT_EQ(released, std::vector<TextureId>{1});
}

TEST_F(RemovePhoto, AFolderInItsPlaceIsReportedAndTheCacheKept) {
  const fs::path photo = avatar_path("acct");
  write_png(home_ / "elsewhere.png");
  // The cached picture comes from another file, which leaves the photo's own path free to become a
  // folder with something in it.
  ASSERT_TRUE(loaded("acct", home_ / "elsewhere.png"));
  fs::create_directories(photo / "inside");
  const PhotoRemoval r = run("acct");
  EXPECT_EQ(said(r), "failed: Couldn't remove the photo (" +
                         std::make_error_code(std::errc::directory_not_empty).message() + ")");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, IoKind::DirectoryNotEmpty);
  EXPECT_TRUE(fs::is_directory(photo));
  // Still id 1: a reload would have made texture 2.
  EXPECT_EQ(account_avatar_texture("acct", home_ / "elsewhere.png", maker), std::optional<TextureId>(1));
  EXPECT_TRUE(released.empty());
}

TEST_F(RemovePhoto, TheStartedJobAnswersOnce) {
  auto rx = start_remove_photo_job("acct");
  auto got = rx.recv();
  ASSERT_TRUE(got);
  EXPECT_EQ(said(*got), "Photo removed");
  // The channel ends after the one answer, so a second wait returns empty.
  EXPECT_FALSE(rx.recv());
}

}  // namespace
}  // namespace drav::app
