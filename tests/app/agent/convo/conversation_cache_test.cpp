// The shared conversation list as the landing page reads it: its age on a moved clock, the
// changed mark, and a folder with one corrupt file among files the store itself wrote.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "agent/conversation_store.h"
#include "app/agent/convo/store_fixture.h"

namespace drav::agent {
namespace {

using namespace std::chrono_literals;
using test::kAccountA;
namespace fs = std::filesystem;

class ConversationCache : public test::StoreTest {
 protected:
  void SetUp() override {
    test::StoreTest::SetUp();
    sign_in(kAccountA);
    dir_ = settings::account_conversations_dir();
    fs::create_directories(dir_);
  }
  void TearDown() override {
    settle();
    test::StoreTest::TearDown();
  }
  void save(const std::string& stem, const std::string& title, std::uint64_t updated) {
    SavedConversation c;
    c.title = title;
    c.created_epoch = 1;
    c.updated_at = updated;
    c.items = {ChatItem::user("hello")};
    write_conversation_file(dir_ / (stem + ".json"), c);
  }
  // Waits for a background refresh to end.
  static void settle() {
    for (int i = 0; i < 300 && agent::testing::conversation_list_refreshing(); ++i) std::this_thread::sleep_for(10ms);
  }
  static std::vector<std::string> titles() {
    std::vector<std::string> out;
    for (const auto& e : *conversation_list_snapshot()) out.push_back(e.title);
    return out;
  }
  fs::path dir_;
};

TEST_F(ConversationCache, RefreshesAtFifteenSecondsNotFourteen) {
  save("a", "first", 10);
  refresh_conversation_list_now();
  const ConversationList before = conversation_list_snapshot();
  ASSERT_EQ(before->size(), 1u);
  save("b", "second", 20);

  agent::testing::advance_conversation_list_clock(14s);
  EXPECT_EQ(conversation_list_snapshot(), before);
  EXPECT_FALSE(agent::testing::conversation_list_refreshing());

  agent::testing::advance_conversation_list_clock(1s);
  EXPECT_EQ(conversation_list_snapshot(), before);  // the old list at once, the refresh behind it
  settle();
  EXPECT_EQ(titles(), (std::vector<std::string>{"second", "first"}));
  // Fresh again: the next read does not start another.
  (void)conversation_list_snapshot();
  EXPECT_FALSE(agent::testing::conversation_list_refreshing());
}

TEST_F(ConversationCache, ASavedConversationMarksTheListForTheNextRead) {
  save("a", "first", 10);
  refresh_conversation_list_now();
  save("b", "second", 20);
  mark_conversation_list_changed();
  EXPECT_EQ(titles(), (std::vector<std::string>{"first"}));
  settle();
  EXPECT_EQ(titles(), (std::vector<std::string>{"second", "first"}));
}

TEST_F(ConversationCache, ACorruptFileLeavesTheOthersListed) {
  save("a", "first", 10);
  save("b", "second", 20);
  write(dir_ / "c.json", "{\"title\":\"broken\",\"items\":[");
  refresh_conversation_list_now();
  EXPECT_EQ(titles(), (std::vector<std::string>{"second", "first"}));
}

}  // namespace
}  // namespace drav::agent
