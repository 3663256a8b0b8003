/*
 * Checks the book of deleted conversations and the pass that asks the relay to delete them. A
 * deletion starts as a pending record with the plain id and the account, and once the relay
 * confirms it, it becomes a settled record that holds a hash of the id and a time. The tests write
 * the book file by hand or through write_book, call the relay functions, then read back the file,
 * the logged events and the requests the fake relay saw. Damaged books are moved aside, and the
 * backup written at the last settling keeps their deletions known.
 */
#include <gtest/gtest.h>

#include "account_fixture.h"
#include "drav/core/clock.h"

namespace drav::test {
namespace {

using relay::Book;
using relay::Pending;
using relay::Settled;
namespace fs = std::filesystem;

// Adds the book's place to the account fixture, which supplies the conversations folder, the
// signed-in account's key_ and the event log used below.
class Tombstone : public AccountTest {
 protected:
  fs::path book_path() const { return convos() / "deleted.tombstones"; }
};

TEST_F(Tombstone, WrittenFormMatchesTheHandWrittenBook) {
  Book b;
  b.pending.push_back(Pending{"conv-b", "0123456789abcdef", 1700000000});
  b.settled.push_back(Settled{relay::tombstone_key(""), 1700000123});
  EXPECT_EQ(relay::write_book(b), read_bytes(fs::path(DRAV_SOURCE_DIR) / "tests/fixtures/tombstones/book.json"));
  EXPECT_EQ(relay::write_book(Book{}), "{\n  \"pending\": [],\n  \"settled\": []\n}");
}

TEST_F(Tombstone, KeyIsTheFirstHalfOfTheDigestInLowerHex) {
  // sha256sum of no bytes and of "abc", cut to 16 bytes.
  EXPECT_EQ(relay::tombstone_key(""), "e3b0c44298fc1c149afbf4c8996fb924");
  EXPECT_EQ(relay::tombstone_key("abc"), "ba7816bf8f01cfea414140de5dae2223");
  // The limit of 5 is larger than the input and does no harm: two bytes give four digits. The byte
  // 0xAB also shows that a char with its high bit set is not sign-extended.
  EXPECT_EQ(relay::hex_string("\x01\xAB", 5), "01ab");
}

// A pending record matches by its plain id, whichever account it belongs to, and a settled one by
// the hash of the id asked about. Passing the hash itself finds nothing, since it is neither a
// pending id nor its own hash.
TEST_F(Tombstone, PendingOfAnyAccountAndSettledKeysCount) {
  Book b;
  b.pending.push_back(Pending{"p1", "someone-else", 1});
  b.settled.push_back(Settled{relay::tombstone_key("s1"), 2});
  EXPECT_TRUE(relay::is_tombstoned(b, "p1"));
  EXPECT_TRUE(relay::is_tombstoned(b, "s1"));
  EXPECT_FALSE(relay::is_tombstoned(b, "s2"));
  EXPECT_FALSE(relay::is_tombstoned(b, relay::tombstone_key("s1")));
}

TEST_F(Tombstone, UnparsableBooksGoToTheFirstFreeQuarantineName) {
  // The repeated member is what makes this book unparsable. A reader that let the last one win
  // would accept it as an empty book.
  const std::string twice = R"({"pending":[],"pending":[]})";
  struct Case {
    const char* name;
    int existing;  // quarantine copies already there
    const char* expected;
  };
  const Case cases[] = {{"first", 0, "deleted.tombstones.corrupt"},
                        {"second", 1, "deleted.tombstones.corrupt.1"},
                        {"fifth", 4, "deleted.tombstones.corrupt.4"}};
  // With four copies present, the bare name and .1 to .3 are taken, so the book moves to .4. The
  // folder is emptied for each row so that copies from the row before do not shift the number.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(convos());
    for (int n = 0; n < c.existing; ++n)
      write_bytes(convos() / (n == 0 ? std::string("deleted.tombstones.corrupt")
                                     : "deleted.tombstones.corrupt." + std::to_string(n)),
                  "old");
    write_bytes(book_path(), twice);
    EXPECT_TRUE(relay::load_tombstones(book_path()).pending.empty());
    EXPECT_FALSE(fs::exists(book_path()));
    EXPECT_EQ(read_bytes(convos() / c.expected), twice);
    for (int n = 0; n < c.existing; ++n)
      EXPECT_EQ(read_bytes(convos() / (n == 0 ? std::string("deleted.tombstones.corrupt")
                                              : "deleted.tombstones.corrupt." + std::to_string(n))),
                "old");
  }
  EXPECT_EQ(events("convo_delete").back(), R"({"event":"convo_delete","outcome":"book_quarantined","code":0})");
}

TEST_F(Tombstone, WithEveryQuarantineNameTakenTheBookStaysPut) {
  write_bytes(convos() / "deleted.tombstones.corrupt", "keep");
  // Together with the bare name this fills 100 names, .99 being the last one tried. The book then
  // stays where it is, no older copy is overwritten and no event is logged.
  for (int n = 1; n < 100; ++n) write_bytes(convos() / ("deleted.tombstones.corrupt." + std::to_string(n)), "keep");
  write_bytes(book_path(), "{nope");
  (void)relay::load_tombstones(book_path());
  EXPECT_EQ(read_bytes(book_path()), "{nope");
  EXPECT_EQ(read_bytes(convos() / "deleted.tombstones.corrupt.99"), "keep");
  EXPECT_TRUE(events("convo_delete").empty());
}

TEST_F(Tombstone, TheLastGoodBookStillKeepsDeletedConversationsOut) {
  Book b;
  b.pending.push_back(Pending{"gone-1", key_, 10});
  b.pending.push_back(Pending{"gone-2", key_, 11});
  write_bytes(book_path(), relay::write_book(b));
  relay::settle_delete_tombstones(key_, "gone-2");  // keeps the book it replaces as .bak
  EXPECT_EQ(read_bytes(fs::path(book_path()).concat(".bak")), relay::write_book(b));
  // Settling gone-2 has left the earlier book as .bak, with both ids still pending. Spoiling the
  // main book forces the load to quarantine it and take the ids from that backup, so both stay
  // deleted.
  write_bytes(book_path(), R"({"pending":[],"pending":[]})");
  const Book now = relay::load_account_tombstones();
  EXPECT_TRUE(fs::exists(convos() / "deleted.tombstones.corrupt"));
  EXPECT_TRUE(relay::is_tombstoned(now, "gone-1"));
  EXPECT_TRUE(relay::is_tombstoned(now, "gone-2"));
  // Still so once the quarantined book is gone from its place.
  EXPECT_TRUE(relay::is_tombstoned(relay::load_account_tombstones(), "gone-1"));
}

TEST_F(Tombstone, SettlingKeepsOtherAccountsAndTheOldStamp) {
  Book b;
  b.pending.push_back(Pending{"x", "other-account", 1});
  b.pending.push_back(Pending{"x", key_, 2});
  b.pending.push_back(Pending{"y", key_, 3});
  b.settled.push_back(Settled{relay::tombstone_key("x"), 42});
  // The extra member is spliced in after the opening brace, which substr(1) removes from the
  // written book. It must not stop the load, and it is gone after the rewrite.
  write_bytes(book_path(), R"({"unknown":[1,2],)" + relay::write_book(b).substr(1));
  // Settling removes the record that matches both id and account, so the other account's "x"
  // stays. The key is already settled, so it is not added twice and keeps its stamp of 42.
  relay::settle_delete_tombstones(key_, "x");
  Book want;
  want.pending.push_back(Pending{"x", "other-account", 1});
  want.pending.push_back(Pending{"y", key_, 3});
  want.settled.push_back(Settled{relay::tombstone_key("x"), 42});
  EXPECT_EQ(read_bytes(book_path()), relay::write_book(want));
}

TEST_F(Tombstone, SettledListKeepsTheNewestTwoThousand) {
  Book b;
  for (int i = 0; i < 2500; ++i) b.settled.push_back(Settled{relay::tombstone_key("old-" + std::to_string(i)), 7});
  write_bytes(book_path(), relay::write_book(b));
  relay::settle_delete_tombstones(key_, "fresh");
  const Book after = relay::load_tombstones(book_path());
  ASSERT_EQ(after.settled.size(), 2000u);
  // 2,500 old entries and one new one make 2,501, so the first 501, old-0 to old-500, are dropped.
  // The stamps of the old entries are equal, so position in the list decides which are oldest.
  EXPECT_EQ(after.settled.front().h, relay::tombstone_key("old-501"));
  EXPECT_EQ(after.settled.back().h, relay::tombstone_key("fresh"));
  EXPECT_GT(after.settled.back().at, 1700000000u);
}

TEST_F(Tombstone, RecordingADeletionAddsOnePendingRecord) {
  ASSERT_TRUE(relay::record_pending_deletion("conv-9"));
  // Recording the same id again succeeds without a second record, so a caller may repeat it. An id
  // that looks like a path is refused.
  ASSERT_TRUE(relay::record_pending_deletion("conv-9"));
  const Book b = relay::load_tombstones(book_path());
  ASSERT_EQ(b.pending.size(), 1u);
  EXPECT_EQ(b.pending[0].id, "conv-9");
  EXPECT_EQ(b.pending[0].uid, key_);
  EXPECT_FALSE(relay::record_pending_deletion("../up"));
}

class DeletionPass : public Tombstone {
 protected:
  // Replaces the whole book, so a second call in one test discards what the first left. The last
  // record belongs to another account, and the pass must neither send nor remove it.
  void pending(std::initializer_list<const char*> ids) {
    Book b;
    for (const char* id : ids) b.pending.push_back(Pending{id, key_, 5});
    b.pending.push_back(Pending{"theirs", "other-account", 6});
    write_bytes(book_path(), relay::write_book(b));
  }
  core::ManualClock clock_;
};

TEST_F(DeletionPass, UnauthorisedStopsThePassWithOneLine) {
  start_relay({{"delete", {{"b", 401}, {"a", 503}}}});
  pending({"a", "b", "c"});
  // Records are sent in book order. The 503 for "a" asks for a retry, but the 401 for "b" ends the
  // pass before "c" and cancels that retry, since a new try needs a sign-in first.
  EXPECT_EQ(relay::delete_remote_conversation(clock_), std::nullopt);
  EXPECT_EQ(events("convo_delete"), (std::vector<std::string>{
                                        R"({"event":"convo_delete","outcome":"retry","code":0})",
                                        R"({"event":"convo_delete","outcome":"signed_out","code":401})"}));
  EXPECT_EQ(requests(), (std::vector<std::string>{"DELETE /v1/conversations/a", "DELETE /v1/conversations/b"}));
}

TEST_F(DeletionPass, AnyTwoHundredSettlesAndFiveHundredsAskForARetry) {
  start_relay({{"delete", {{"x", 503}, {"y", 204}}}});
  pending({"x", "y"});
  // The manual clock does not move during the pass, so the retry time can be compared exactly. The
  // 204 is logged with code 200 and the 503 with code 0.
  EXPECT_EQ(relay::delete_remote_conversation(clock_), clock_.steady_now() + std::chrono::seconds(60));
  EXPECT_EQ(events("convo_delete"), (std::vector<std::string>{
                                        R"({"event":"convo_delete","outcome":"retry","code":0})",
                                        R"({"event":"convo_delete","outcome":"deleted","code":200})"}));
  const Book b = relay::load_tombstones(book_path());
  ASSERT_EQ(b.settled.size(), 1u);
  EXPECT_EQ(b.settled[0].h, relay::tombstone_key("y"));
  ASSERT_EQ(b.pending.size(), 2u);
  EXPECT_EQ(b.pending[0].id, "x");
  EXPECT_EQ(b.pending[1].id, "theirs");
}

TEST_F(DeletionPass, RefusalsKeepTheRecordAndNeedNoEarlyPass) {
  start_relay({{"delete", {{"r404", 404}, {"r409", 409}, {"r301", 301}, {"r429", 429}}}});
  pending({"r404", "r409", "r301"});
  EXPECT_EQ(relay::delete_remote_conversation(clock_), std::nullopt);
  EXPECT_EQ(events("convo_delete"), (std::vector<std::string>{
                                        R"({"event":"convo_delete","outcome":"refused","code":404})",
                                        R"({"event":"convo_delete","outcome":"refused","code":409})",
                                        R"({"event":"convo_delete","outcome":"refused","code":301})"}));
  // Three refused records plus the other account's make four. None of these refusals sets a retry
  // time, unlike the 429 below.
  EXPECT_EQ(relay::load_tombstones(book_path()).pending.size(), 4u);
  pending({"r429"});
  EXPECT_TRUE(relay::delete_remote_conversation(clock_).has_value());
}

TEST_F(DeletionPass, NoBookNoTokenOrAClosedPortSendNothingOrRetry) {
  start_relay(nlohmann::json::object());
  EXPECT_EQ(relay::delete_remote_conversation(clock_), std::nullopt);
  EXPECT_TRUE(requests().empty());
  EXPECT_TRUE(events("convo_delete").empty());
  pending({"q"});
  // With the relay stopped the connection fails, which asks for a retry. After the sign-out the
  // same pending record leads to no retry at all.
  relay_->stop();
  EXPECT_TRUE(relay::delete_remote_conversation(clock_).has_value());
  sign_out();
  EXPECT_EQ(relay::delete_remote_conversation(clock_), std::nullopt);
}

TEST_F(DeletionPass, IdsArePercentEncodedInThePath) {
  start_relay(nlohmann::json::object());
  pending({"caf\xC3\xA9 1"});
  (void)relay::delete_remote_conversation(clock_);
  auto seen = relay_events("account");
  ASSERT_EQ(seen.size(), 1u);
  // The accented letter is two bytes in UTF-8 and each is escaped on its own, giving %C3%A9, and
  // the space becomes %20. The book keeps the id unescaped.
  EXPECT_EQ(seen[0]["raw_path"], "/v1/conversations/caf%C3%A9%201");
  EXPECT_TRUE(relay::is_tombstoned(relay::load_account_tombstones(), "caf\xC3\xA9 1"));
}

}  // namespace
}  // namespace drav::test
