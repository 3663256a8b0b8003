/*
 * Ages conversation folders by setting their modification times relative to a fixed clock, runs
 * the sweep, and checks both the returned count and what is left on disk. The fixture supplies the
 * clock, the paths of the evicted folders and make_folder, which creates a folder with one file of
 * a chosen age. Together the tests cover the age limit, how deep the sweep looks, which trees it
 * visits and how it treats links.
 */
#include "settings/evicted_sweep.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/settings/settings_test_env.h"
#include "drav/core/clock.h"

namespace drav::settings {
namespace {
namespace fs = std::filesystem;
using std::chrono::seconds;

constexpr std::int64_t kNow = 1'800'000'000;  // the injected wall clock, seconds since 1970
constexpr std::int64_t kDay = 86'400;

// Sets a path's modification time without following a link.
void set_mtime(const fs::path& p, std::int64_t secs) {
  struct timespec times[2] = {{secs, 0}, {secs, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << p;
}

class EvictedSweep : public test::TempHome {
 protected:
  // The clock is set to kNow, so ages are exact to the second and do not depend on when the test
  // runs.
  std::size_t sweep() {
    core::ManualClock clock;
    clock.set_system(std::chrono::system_clock::time_point(seconds(kNow)));
    return sweep_evicted_conversations(kEvictedMaxAge, clock);
  }
  // An empty account selects the evicted folder directly under the data root; otherwise it is the
  // one in that account's tree.
  fs::path evicted(const std::string& account = "") const {
    if (account.empty()) return data_root() / "conversations" / "evicted";
    return data_root() / "accounts" / account / "conversations" / "evicted";
  }
  // An evicted conversation folder holding one file; both get the given ages.
  fs::path make_folder(const fs::path& parent, const std::string& name, std::int64_t folder_age,
                       std::int64_t file_age) {
    const fs::path dir = parent / name;
    write(dir / "checkpoint.json", "{}");
    set_mtime(dir / "checkpoint.json", kNow - file_age);
    // The folder's time is set last, because creating the file inside it updates the folder's own
    // modification time.
    set_mtime(dir, kNow - folder_age);
    return dir;
  }
};

TEST_F(EvictedSweep, AgeLimitIsStrict) {
  const std::int64_t limit = 30 * kDay;
  // At exactly 30 days, 2,592,000 seconds, the folder stays; one second more and it goes.
  const fs::path keep = make_folder(evicted(), "exactly", limit, limit);
  const fs::path gone = make_folder(evicted(), "one_second_more", limit + 1, limit + 1);
  // The folder itself is 40 days old, but a direct entry aged 10 days is enough to keep it.
  const fs::path recent_file = make_folder(evicted(), "recent_file", 40 * kDay, 10 * kDay);
  // Negative ages put the times one day after kNow; a time in the future must not count as old.
  const fs::path future = make_folder(evicted(), "future", -kDay, -kDay);
  EXPECT_EQ(sweep(), 1u);
  EXPECT_TRUE(fs::exists(keep));
  EXPECT_FALSE(fs::exists(gone));
  EXPECT_TRUE(fs::exists(recent_file));
  EXPECT_TRUE(fs::exists(future));
}

TEST_F(EvictedSweep, OnlyDirectEntriesCount) {
  const fs::path dir = make_folder(evicted(), "deep_change", 40 * kDay, 40 * kDay);
  write(dir / "sub" / "new.json", "{}");  // two levels down: does not count
  // Creating sub touched dir, and creating new.json touched sub, so both are set back to 40 days.
  set_mtime(dir / "sub", kNow - 40 * kDay);
  set_mtime(dir, kNow - 40 * kDay);
  EXPECT_EQ(sweep(), 1u);
  EXPECT_FALSE(fs::exists(dir));
}

TEST_F(EvictedSweep, SweepsEveryAccountAndLeavesFilesAndLinks) {
  const fs::path old_a = make_folder(evicted("aaaaaaaaaaaaaaaa"), "old", 50 * kDay, 50 * kDay);
  const fs::path old_local = make_folder(evicted("local"), "old", 31 * kDay, 31 * kDay);
  const fs::path old_root = make_folder(evicted(), "old", 60 * kDay, 60 * kDay);

  write(evicted() / "plain.json", "{}");
  set_mtime(evicted() / "plain.json", kNow - 90 * kDay);

  // Links to old folders outside the sweep: neither the link nor its target may go.
  const fs::path outside = make_folder(home_ / "outside", "precious", 90 * kDay, 90 * kDay);
  fs::create_directory_symlink(outside, evicted() / "link_to_old");
  // The link itself is made 90 days old, which works only because set_mtime does not follow links.
  set_mtime(evicted() / "link_to_old", kNow - 90 * kDay);
  fs::create_directories(data_root() / "accounts");
  fs::create_directory_symlink(home_ / "outside", data_root() / "accounts" / "bbbbbbbbbbbbbbbb");
  const fs::path linked_account_tree = home_ / "linked" / "conversations" / "evicted";
  const fs::path via_link = make_folder(linked_account_tree, "old", 90 * kDay, 90 * kDay);
  fs::create_directories(evicted("cccccccccccccccc").parent_path());
  // Here the evicted folder itself is the link, with a 90-day-old folder behind it that must
  // survive.
  fs::create_directory_symlink(linked_account_tree, evicted("cccccccccccccccc"));

  // One folder from each of the two real account trees and one from the data root.
  EXPECT_EQ(sweep(), 3u);
  EXPECT_FALSE(fs::exists(old_a));
  EXPECT_FALSE(fs::exists(old_local));
  EXPECT_FALSE(fs::exists(old_root));
  EXPECT_TRUE(fs::exists(evicted() / "plain.json"));
  EXPECT_TRUE(fs::is_symlink(evicted() / "link_to_old"));
  EXPECT_TRUE(fs::exists(outside / "checkpoint.json"));
  EXPECT_TRUE(fs::exists(via_link / "checkpoint.json"));
}

TEST_F(EvictedSweep, NothingToSweep) {
  EXPECT_EQ(sweep(), 0u);
  fs::create_directories(data_root());
  EXPECT_EQ(sweep(), 0u);
}

}  // namespace
}  // namespace drav::settings
