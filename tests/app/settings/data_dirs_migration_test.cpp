// The first data-root lookup of a process runs the conversation migration once; a migration
// that asks for the account's folders itself must not wait for its own lookup.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "app/settings/settings_test_env.h"
#include "settings/data_dirs.h"
#include "settings/hooks.h"

namespace drav::settings {
namespace {
namespace fs = std::filesystem;

class DataFoldersMigration : public test::TempHome {};

TEST_F(DataFoldersMigration, RunsOnceAndMayLookUpTheAccount) {
  write(data_root() / "auth_token", "tok");
  write(data_root() / "auth_email", "abc");
  std::atomic<int> runs{0};
  fs::path seen_dir;
  set_conversation_migration([&](const fs::path& root) {
    ++runs;
    EXPECT_EQ(root, data_root());
    seen_dir = account_conversations_dir();
  });
  std::vector<std::thread> first_callers;
  for (int i = 0; i < 4; ++i) first_callers.emplace_back([] { (void)user_data_root(); });
  for (auto& t : first_callers) t.join();
  EXPECT_EQ(current_account_key(), "ba7816bf8f01cfea");
  EXPECT_EQ(runs.load(), 1);
  EXPECT_EQ(seen_dir, data_root() / "accounts" / "ba7816bf8f01cfea" / "conversations");
  EXPECT_TRUE(fs::is_directory(seen_dir));
  set_conversation_migration({});
}

}  // namespace
}  // namespace drav::settings
