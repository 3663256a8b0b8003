// The shared conversation list as the landing page reads it: its age on a moved clock, the
// changed mark, and a folder with one corrupt file among files the store itself wrote; and the
// history popup's prompts taken from the listed conversations.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "agent/saved/conversation_store.h"
#include "agent/session/composer_rules.h"
#include "agent/session/sending.h"
#include "app/agent/saved/store_fixture.h"

namespace drav::agent {
namespace {

using namespace std::chrono_literals;
using saved_fixture::kAccountA;
namespace fs = std::filesystem;

class ConversationCache : public saved_fixture::StoreTest {
 protected:
  void SetUp() override {
    saved_fixture::StoreTest::SetUp();
    sign_in(kAccountA);
    dir_ = settings::account_conversations_dir();
    fs::create_directories(dir_);
  }
  void save(const std::string& stem, const std::string& title, std::uint64_t updated,
            std::vector<ChatItem> items = {ChatItem::user("hello")}) {
    SavedConversation c;
    c.title = title;
    c.created_epoch = 1;
    c.updated_at = updated;
    c.items = std::move(items);
    write_conversation_file(dir_ / (stem + ".json"), c);
  }
  static std::vector<std::string> titles() {
    std::vector<std::string> out;
    // Held here: a range over `*snapshot()` would outlive the temporary, and the worker's
    // refresh may drop the last other owner meanwhile.
    const ConversationList list = conversation_list_snapshot();
    for (const auto& e : *list) out.push_back(e.title);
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
  EXPECT_TRUE(list_stays(before));

  agent::testing::advance_conversation_list_clock(1s);
  EXPECT_EQ(conversation_list_snapshot(), before);  // the old list at once, the refresh behind it
  const ConversationList after = next_list(before);
  EXPECT_EQ(titles(), (std::vector<std::string>{"second", "first"}));
  // Fresh again: the next reads start no other.
  save("c", "third", 30);
  EXPECT_TRUE(list_stays(after));
}

TEST_F(ConversationCache, ASavedConversationMarksTheListForTheNextRead) {
  save("a", "first", 10);
  refresh_conversation_list_now();
  save("b", "second", 20);
  mark_conversation_list_changed();
  const ConversationList before = conversation_list_snapshot();
  ASSERT_EQ(before->size(), 1u);
  next_list(before);
  EXPECT_EQ(titles(), (std::vector<std::string>{"second", "first"}));
}

TEST_F(ConversationCache, ACorruptFileLeavesTheOthersListed) {
  save("a", "first", 10);
  save("b", "second", 20);
  write(dir_ / "c.json", "{\"title\":\"broken\",\"items\":[");
  refresh_conversation_list_now();
  EXPECT_EQ(titles(), (std::vector<std::string>{"second", "first"}));
}

class HistoryEntriesFromConversations : public ConversationCache {};

TEST_F(HistoryEntriesFromConversations, FirstNonBlankUserMessageOfTheNewestConversations) {
  const auto answer = ChatItem(std::in_place_index<kAssistant>, chat::Assistant{"done", "", false});
  save("old", "old", 100, {ChatItem::user("write the notes")});
  save("none", "none", 200, {answer});
  write(dir_ / "bad.json", "{\"title\":\"bad\",\"updated_at\":250,\"items\":[");
  save("new", "new", 300, {ChatItem::user(" \n "), answer, ChatItem::user("fix the build"), ChatItem::user("and test")});
  save("older", "older", 50, {ChatItem::user("never reached")});
  refresh_conversation_list_now();

  const std::vector<RecentPrompt> got = recent_conversation_prompts(3);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].text, "fix the build");
  EXPECT_EQ(got[0].time, 300u);
  EXPECT_EQ(got[1].text, "write the notes");
  EXPECT_EQ(got[1].time, 100u);
  EXPECT_TRUE(recent_conversation_prompts(0).empty());

  // In the popup: oldest first, and a prompt already run as a command is not listed again.
  const auto entries = build_history_entries({{"write the notes", 150}}, {}, got, {});
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].text, "write the notes");
  EXPECT_EQ(entries[0].kind, 0);
  EXPECT_EQ(entries[1].text, "fix the build");
  EXPECT_EQ(entries[1].kind, 1);
}

}  // namespace
}  // namespace drav::agent
