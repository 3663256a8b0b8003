/*
 * Checks how the last open conversation is remembered for a signed-in account, and how
 * conversations saved while signed out are offered for adoption. The path is kept as plain text in
 * the account folder, with a cache in front: load_last_conversation reads the file,
 * last_conversation answers through the cache. The tests sign in before they ask for
 * account_dir(), since that folder belongs to the account.
 */
#include "app/tabs/last_conversation.h"

#include <gtest/gtest.h>

#include <fstream>

#include "settings/data_dirs.h"
#include "support/temp_home.h"

namespace drav::app {
namespace {

namespace fs = std::filesystem;

class LastConversation : public drav::test::TempHomeTest {
 protected:
  // Account cells and cache outlive a test, so both start out empty; TearDown clears the account
  // again for whatever runs next.
  void SetUp() override {
    settings::testing::reset_account_cells();
    testing::reset_last_conversation_cache();
  }
  void TearDown() override { settings::testing::reset_account_cells(); }
  void sign_in(const std::string& key) { settings::set_current_account_key(key); }
  fs::path write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
    return p;
  }
};

TEST_F(LastConversation, SavedPathReadsBackThroughSpacesAndNewlines) {
  sign_in("0123456789abcdef");
  auto conv = write(home() / "c" / "one.json", R"({"title":"t","created_epoch":1,"items":[]})");
  save_last_conversation(conv);
  auto file = settings::account_dir() / "last_conversation";
  std::ifstream in(file);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, conv.string());
  // Spaces before the path and a newline after it are trimmed on reading, although saving writes
  // neither.
  write(file, "  " + conv.string() + "\n");
  EXPECT_EQ(load_last_conversation(), conv);
  // Without this reset the answer could come from the value cached by the save, and the file would
  // not be tested.
  testing::reset_last_conversation_cache();
  EXPECT_EQ(last_conversation(), conv);
}

TEST_F(LastConversation, MissingFolderOrOtherAccountGivesNone) {
  sign_in("0123456789abcdef");
  auto file = settings::account_dir() / "last_conversation";
  write(file, (home() / "gone.json").string());
  EXPECT_FALSE(load_last_conversation());
  // A folder exists on disk too, so a check for existence alone would wrongly accept it.
  fs::create_directories(home() / "afolder");
  write(file, (home() / "afolder").string());
  EXPECT_FALSE(load_last_conversation());
  // A file whose owner_uid differs from the signed-in key is refused. One without any owner, as in
  // the test above, is accepted.
  auto other = write(home() / "c" / "theirs.json", R"({"title":"t","created_epoch":1,"owner_uid":"ffffffffffffffff","items":[]})");
  write(file, other.string());
  EXPECT_FALSE(load_last_conversation());
  auto mine = write(home() / "c" / "mine.json", R"({"title":"t","created_epoch":1,"owner_uid":"0123456789abcdef","items":[]})");
  write(file, mine.string());
  EXPECT_EQ(load_last_conversation(), mine);
}

TEST_F(LastConversation, UnparsableFileIsQuarantined) {
  sign_in("0123456789abcdef");
  auto bad = write(home() / "c" / "bad.json", "{not json");
  write(settings::account_dir() / "last_conversation", bad.string());
  EXPECT_FALSE(load_last_conversation());
  EXPECT_FALSE(fs::exists(bad));
  // The extension is replaced, not appended, so the recorded path no longer exists and the next
  // load does not stumble over the same file.
  EXPECT_TRUE(fs::exists(home() / "c" / "bad.corrupt"));
}

TEST_F(LastConversation, ClearDeletesAndCachesNone) {
  sign_in("0123456789abcdef");
  auto conv = write(home() / "c" / "one.json", R"({"title":"t","created_epoch":1,"items":[]})");
  save_last_conversation(conv);
  clear_last_conversation();
  EXPECT_FALSE(fs::exists(settings::account_dir() / "last_conversation"));
  // Asked through the cache: clearing must also replace the path cached by the save, not just
  // delete the file.
  EXPECT_FALSE(last_conversation());
}

TEST_F(LastConversation, AdoptionOffers) {
  // A returned text is a message and leaves the slot empty; nullopt means that the slot now holds
  // an offer.
  std::optional<AdoptionOffer> slot;
  EXPECT_EQ(adopt_signed_out_conversations(slot),
            "Sign in first — signed-out conversations are already your active history.");
  sign_in("0123456789abcdef");
  EXPECT_EQ(adopt_signed_out_conversations(slot), "No conversations were saved while you were signed out.");
  EXPECT_FALSE(slot);

  auto adopted = settings::account_dir() / "adopted_from_local.json";
  write(adopted, R"([{"from":"a","to":"b"},{"from":"c","to":"d"},{"from":"e","to":"f"},{"from":"g","to":"h"},{"from":"i","to":"j"}])");
  EXPECT_EQ(adopt_signed_out_conversations(slot), std::nullopt);
  EXPECT_EQ(slot, (AdoptionOffer{AdoptionKind::Adopted, 5}));

  auto local = signed_out_conversations_dir();
  // Three of the six names count: 1.json, 2.json and 3.json. The upper-case .JSON, .jsonl and
  // .checkpoint do not. Waiting files win over the adopted list of five, which is still on disk.
  for (auto name : {"1.json", "2.json", "3.json", "4.JSON", "5.jsonl", "6.checkpoint"}) write(local / name, "{}");
  EXPECT_EQ(adopt_signed_out_conversations(slot), std::nullopt);
  EXPECT_EQ(slot, (AdoptionOffer{AdoptionKind::Waiting, 3}));
}

TEST_F(LastConversation, MalformedAdoptionListCountsAsEmpty) {
  sign_in("0123456789abcdef");
  auto adopted = settings::account_dir() / "adopted_from_local.json";
  // The last two texts begin with a valid pair, followed by a pair without "to" or by stray text.
  // Both still give an empty list, so one bad part discards the whole.
  for (auto text : {"", "{}", "[1]", R"([{"from":"a","to":"b"}, {"from":"c"}])", "[{\"from\":\"a\",\"to\":\"b\"}] x"}) {
    write(adopted, text);
    EXPECT_TRUE(read_adopted_list().empty()) << text;
  }
}

}  // namespace
}  // namespace drav::app
