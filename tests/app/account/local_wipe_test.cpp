// Deleting the saved conversations of this device, on a real folder.
#include "app/account/local_wipe.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "settings/data_dirs.h"
#include "settings/hooks.h"
#include "support/temp_home.h"

namespace drav::app {
namespace {

namespace fs = std::filesystem;

void touch(const fs::path& p) { drav::test::touch_file(p); }

class LocalWipe : public test::TempHomeTest {
 protected:
  void SetUp() override {
    // The hook is global and this callback captures the fixture, so TearDown puts an empty one in
    // its place before the fixture is destroyed.
    settings::set_conversation_list_invalidator([this] { ++invalidations; });
  }
  void TearDown() override { settings::set_conversation_list_invalidator({}); }
  int invalidations = 0;
};

// Only the name is judged. A number may follow .corrupt or .superseded, as in d.corrupt.17, and
// the events marker wins over a final .json, so x.events.jsonl.json is a companion. A marker needs
// its dot and something before it: .json, corrupt and acorrupt.x are all kept, and so is a.JSON,
// since case matters.
TEST(LocalWipeNames, Classification) {
  struct Case {
    const char* name;
    WipeEntry want;
  } cases[] = {
      {"a.json", WipeEntry::Conversation},
      {"a.events.jsonl", WipeEntry::Companion},
      {"b.json.corrupt", WipeEntry::Conversation},
      {"c.superseded", WipeEntry::Conversation},
      {"d.corrupt.17", WipeEntry::Conversation},
      {"d.superseded.2", WipeEntry::Conversation},
      {"e.ckpt", WipeEntry::Companion},
      {"f.sqlite", WipeEntry::Companion},
      {"deleted.tombstones", WipeEntry::Companion},
      {"deleted.tombstone", WipeEntry::Keep},
      {"x.events.jsonl.json", WipeEntry::Companion},
      {"notes.txt", WipeEntry::Keep},
      {"README", WipeEntry::Keep},
      {"corrupt", WipeEntry::Keep},
      {".json", WipeEntry::Keep},
      {"a.JSON", WipeEntry::Keep},
      {"acorrupt.x", WipeEntry::Keep},
  };
  for (const auto& c : cases) EXPECT_EQ(classify_wipe_entry(c.name), c.want) << c.name;
}

TEST_F(LocalWipe, RemovesConversationsAndCompanionsKeepsTheRest) {
  const auto dir = settings::account_conversations_dir();
  for (const char* n : {"a.json", "a.events.jsonl", "b.json.corrupt", "c.superseded", "d.corrupt.17", "e.ckpt",
                        "f.sqlite", "deleted.tombstones", "notes.txt", "README", "x.events.jsonl.json"})
    touch(dir / n);
  // Folders stay even when their name ends in .json, whether empty or not.
  fs::create_directories(dir / "folder.json" / "inside");
  fs::create_directories(dir / "empty.json");
  // The evicted folder goes as a whole, and the old.json inside it does not add to the count.
  touch(dir / "evicted" / "old.json");
  const auto root = settings::user_data_root();
  touch(root / "mcp-tasks" / "t1.json");
  touch(root / "support.log");
  touch(root / "support.log.1");

  // Only conversations count: a.json, b.json.corrupt, c.superseded and d.corrupt.17. Companions,
  // task files and logs go uncounted.
  EXPECT_EQ(delete_local_data(), 4u);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename().string());
  // Directory iteration has no fixed order, so the names are sorted before they are compared.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"README", "empty.json", "folder.json", "notes.txt"}));
  EXPECT_FALSE(fs::exists(dir / "evicted"));
  EXPECT_FALSE(fs::exists(root / "mcp-tasks"));
  EXPECT_FALSE(fs::exists(root / "support.log"));
  EXPECT_FALSE(fs::exists(root / "support.log.1"));
  EXPECT_EQ(invalidations, 1);
}

// The log switch is no path: "./off" survives, the logs written before still go.
TEST_F(LocalWipe, SupportLogSwitchedOff) {
  temp_home_.set_env("DRAV_SUPPORT_LOG", "off");
  const auto cwd = home() / "cwd";
  // Taken as a relative path, the value off would lead to this file in the working directory.
  touch(cwd / "off");
  touch(cwd / "off.log.1");
  const auto root = settings::user_data_root();
  touch(root / "support.log");
  touch(root / "support.log.1");
  const auto before = fs::current_path();
  // The working directory belongs to the whole process, so it is changed only around the call and
  // put back before the checks.
  fs::current_path(cwd);
  const auto n = delete_local_data();
  fs::current_path(before);
  EXPECT_EQ(n, 0u);
  EXPECT_TRUE(fs::exists(cwd / "off"));
  EXPECT_TRUE(fs::exists(cwd / "off.log.1"));
  EXPECT_FALSE(fs::exists(root / "support.log"));
  EXPECT_FALSE(fs::exists(root / "support.log.1"));
}

TEST_F(LocalWipe, UnlistableFolderCountsNothing) {
  const auto dir = settings::account_conversations_dir();
  fs::remove_all(dir);
  touch(dir);  // a file where the folder should be
  touch(settings::user_data_root() / "mcp-tasks" / "t");
  // A folder that cannot be listed does not end the wipe: the task files still go and the list is
  // still told to reload.
  EXPECT_EQ(delete_local_data(), 0u);
  EXPECT_FALSE(fs::exists(settings::user_data_root() / "mcp-tasks"));
  EXPECT_EQ(invalidations, 1);
}

TEST_F(LocalWipe, FrameStepRunsOnceAndEveryPaneForgets) {
  const auto dir = settings::account_conversations_dir();
  touch(dir / "a.json");
  pane::Pane first = pane::new_pane(0);
  first.current_conversation_file = dir / "a.json";
  first.recent_conversations.push_back({"a", 0, std::nullopt});
  std::vector<Tab> tabs;
  tabs.push_back(make_tab(std::move(first)));
  pane::Pane second = pane::new_pane(1);
  // No b.json is ever created, so this pane has to forget its file even though none was deleted.
  second.current_conversation_file = dir / "b.json";
  ASSERT_TRUE(split_pane_in_tree(tabs[0].root, 0, true, 1));
  *find_pane(tabs[0].root, 1) = std::move(second);
  // The assignment replaced the whole pane, id included, so the id is set again to keep the pane
  // findable as 1.
  find_pane(tabs[0].root, 1)->id = 1;

  bool request = true;
  // The flag is taken by reference and lowered, so raising it once gives one wipe however often
  // the step is called.
  run_local_wipe_request(request, tabs);
  EXPECT_FALSE(request);
  EXPECT_FALSE(fs::exists(dir / "a.json"));
  for_each_pane(tabs[0].root, [](pane::Pane& p) {
    EXPECT_FALSE(p.current_conversation_file) << p.id;
    EXPECT_TRUE(p.recent_conversations.empty()) << p.id;
  });
  // Taken after the first run, so the last check sees only what the second call adds.
  const int after_one = invalidations;
  touch(dir / "c.json");
  run_local_wipe_request(request, tabs);  // not raised again: nothing runs
  EXPECT_TRUE(fs::exists(dir / "c.json"));
  EXPECT_EQ(invalidations, after_one);
}

}  // namespace
}  // namespace drav::app
