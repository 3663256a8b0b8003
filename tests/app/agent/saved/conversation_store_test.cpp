/*
 * Runs the conversation store against real files: loading and quarantine, saving, listing,
 * migration from the old shared folder, and adoption of signed-out conversations. A typical test
 * writes records by hand, calls one store function, then checks both its result and what is left
 * on disk, since losing or overwriting a file is the main danger here. Who is signed in decides
 * which folder the store uses, so that is set up before account paths are used. The logger, the
 * settings hooks and the cached list outlive a single call, so tests that install a logger or hook
 * also take it out again.
 */
#include "agent/saved/conversation_store.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "agent/saved/checkpoint.h"
#include "app/agent/saved/store_fixture.h"
#include "drav/core/log.h"
#include "settings/hooks.h"

namespace drav::agent {
namespace {

using saved_fixture::kAccountA;
using saved_fixture::kAccountB;
namespace fs = std::filesystem;
using std::chrono::system_clock;

class StoreFiles : public saved_fixture::StoreTest {
 protected:
  // A plain folder tied to no account, for tests that pass explicit paths to the store.
  fs::path folder() const { return home() / "c"; }
  // Resolved on each call, so it follows the account signed in at that moment. Call sign_in first,
  // or files land in a different folder from the one the test then lists.
  fs::path conversations() const { return settings::account_conversations_dir(); }
};

// ---- quarantine ----

class Quarantine : public StoreFiles {};

// A failed load has two outcomes. Text that is not JSON is renamed to .corrupt, while well-formed
// JSON that does not fit the conversation format stays in place and is only reported.
TEST_F(Quarantine, SyntaxErrorsAreSetAsideDataErrorsStay) {
  struct Case {
    const char* text;
    bool set_aside;
  };
  // Trailing text after a complete object counts as a syntax error, like empty or cut-off text. An
  // unknown item kind and a repeated key both parse as JSON, so those files must keep their names.
  const Case cases[] = {
      {"", true},
      {"{\"title\":", true},
      {"{\"title\":\"t\",\"created_epoch\":1,\"items\":[]} trailing", true},
      {"{\"title\":\"t\",\"created_epoch\":1,\"items\":[{\"Bogus\":{}}]}", false},
      {"{\"title\":\"t\",\"title\":\"u\",\"created_epoch\":1,\"items\":[]}", false},
  };
  int n = 0;
  for (const Case& c : cases) {
    // A new stem for each case, x0 to x4, keeps one case's .corrupt file from taking the name the
    // next case expects.
    const fs::path file = folder() / ("x" + std::to_string(n++) + ".json");
    write(file, c.text);
    EXPECT_FALSE(load_conversation_file(file)) << c.text;
    EXPECT_EQ(fs::exists(file), !c.set_aside) << c.text;
    EXPECT_EQ(fs::exists(fs::path(file).replace_extension("corrupt")), c.set_aside) << c.text;
  }
  // The five cases split into three quarantine events and two unreadable ones, so no file is
  // reported both ways. The first event belongs to the empty file, hence its zero byte count.
  auto q = events("conversation_quarantined");
  ASSERT_EQ(q.size(), 3u);
  EXPECT_NE(q[0].find("\"bytes\":0"), std::string::npos) << q[0];
  EXPECT_EQ(events("conversation_unreadable").size(), 2u);
}

// The suffix search starts at x.corrupt, then x.corrupt.1, and stops at the first free name, here
// x.corrupt.2. Earlier copies are never overwritten.
TEST_F(Quarantine, NextFreeCorruptNumber) {
  write(folder() / "x.corrupt", "a");
  write(folder() / "x.corrupt.1", "b");
  write(folder() / "x.json", "{");
  EXPECT_FALSE(load_conversation_file(folder() / "x.json"));
  EXPECT_EQ(read(folder() / "x.corrupt.2"), "{");
  EXPECT_EQ(read(folder() / "x.corrupt"), "a");
}

// The names are x.corrupt plus .1 to .99, one hundred in all. With none free the broken file stays
// where it is and is reported as unreadable instead of quarantined, so neither it nor an older
// copy is lost.
TEST_F(Quarantine, AllHundredNamesTakenLeavesTheFileAndEveryCopy) {
  write(folder() / "x.corrupt", "copy");
  for (int i = 1; i <= 99; ++i) write(folder() / ("x.corrupt." + std::to_string(i)), "copy " + std::to_string(i));
  write(folder() / "x.json", "{broken");
  EXPECT_FALSE(load_conversation_file(folder() / "x.json"));
  EXPECT_EQ(read(folder() / "x.json"), "{broken");
  EXPECT_EQ(read(folder() / "x.corrupt"), "copy");
  for (int i = 1; i <= 99; ++i) EXPECT_EQ(read(folder() / ("x.corrupt." + std::to_string(i))), "copy " + std::to_string(i));
  EXPECT_TRUE(events("conversation_quarantined").empty());
  EXPECT_EQ(events("conversation_unreadable").size(), 1u);
}

// Loading the same bad file again must not repeat its log event, because a file that stays in
// place is met on later loads too. A change of size makes it news again.
TEST_F(Quarantine, UnreadableIsReportedOncePerSize) {
  const fs::path file = write(folder() / "x.json", "{\"title\":\"t\",\"created_epoch\":1,\"items\":[{\"Bogus\":1}]}");
  EXPECT_FALSE(load_conversation_file(file));
  EXPECT_FALSE(load_conversation_file(file));
  EXPECT_EQ(events("conversation_unreadable").size(), 1u);
  // The added space is valid JSON whitespace: the size grows by one byte but the error stays a
  // data error, so the file is not set aside. The old text is read before write touches the file,
  // as arguments are evaluated before the call.
  write(file, read(file) + " ");
  EXPECT_FALSE(load_conversation_file(file));
  EXPECT_EQ(events("conversation_unreadable").size(), 2u);
  // The adoption record is no conversation and is never reported.
  write(folder() / "adopted_from_local.json", "[{\"from\":\"a\",\"to\":\"b\"}]");
  EXPECT_FALSE(load_conversation_file(folder() / "adopted_from_local.json"));
  EXPECT_EQ(events("conversation_unreadable").size(), 2u);
}

// ---- saving ----

class Saving : public StoreFiles {};

// The logger is a free function with nowhere to keep state, so the lines live in a function-local
// static. They outlast a test, which is why the test clears them before use.
std::vector<std::string>& store_warnings() {
  static std::vector<std::string> lines;
  return lines;
}
// Drops everything but warnings and joins target and message with one space, the form the expected
// line below is built in.
void keep_store_warning(log::Level level, std::string_view target, std::string_view message) {
  if (level == log::Level::Warn) store_warnings().push_back(std::string(target) + " " + std::string(message));
}

// The logger is shared by the whole process, so it is reset both before installing this one and at
// the end, leaving nothing behind for other tests.
TEST_F(Saving, ASaveThatCannotBeWrittenIsLogged) {
  log::reset_for_tests();
  ASSERT_TRUE(log::set_logger(&keep_store_warning));
  log::set_max_level(5);
  store_warnings().clear();
  SavedConversation c;
  c.title = "t";
  c.created_epoch = 1;
  // A file where the folder should be: the temporary file cannot be made.
  const fs::path blocker = write(folder() / "plain", "file");
  // A path below a regular file cannot be opened, and the system answers ENOTDIR. This fails
  // whatever the permissions are, so it also works when the tests run as root.
  const fs::path target = blocker / "1-a.json";
  write_conversation_file(target, c);
  EXPECT_EQ(read(blocker), "file");
  // The warning names the final target rather than the temporary file, then the step that failed
  // and the system error. The number comes from ENOTDIR so the check does not depend on its value.
  EXPECT_EQ(store_warnings(), std::vector<std::string>{"drav::conversations could not write " + target.string() +
                                                       ": tmp_write NotADirectory (os error " +
                                                       std::to_string(ENOTDIR) + ")"});
  // A save that lands adds nothing.
  write_conversation_file(folder() / "1-a.json", c);
  EXPECT_TRUE(fs::is_regular_file(folder() / "1-a.json"));
  EXPECT_EQ(store_warnings().size(), 1u);
  log::reset_for_tests();
}

// ---- listing ----

class ConversationList : public StoreFiles {};

// Builds one answer per pair, with the token number used for both prompt and completion, so each
// pair adds twice its number to the total. The list must not be empty: the closing answer without
// usage starts with a comma, which would otherwise break the JSON.
std::string with_answers(const std::vector<std::pair<std::string, std::uint32_t>>& answers, std::uint64_t updated) {
  std::string items;
  for (const auto& [model, tokens] : answers) {
    if (!items.empty()) items += ",";
    items += R"({"Assistant":{"text":"a","done":true,"usage":{"prompt_tokens":)" + std::to_string(tokens) +
             R"(,"completion_tokens":)" + std::to_string(tokens) +
             R"(,"tool_calls":2,"model":")" + model +
             R"(","context_used_pct":12.5,"files_changed":1,"diff_adds":3,"commands_executed":1,"time_to_first_token_ms":5,"total_ms":100}}})";
  }
  // An answer without usage tests that it is neither counted as a turn nor allowed to disturb the
  // last model.
  items += R"(,{"Assistant":{"text":"no usage","done":true}})";
  return R"({"title":"t","created_epoch":1,"updated_at":)" + std::to_string(updated) + R"(,"items":[)" + items + "]}";
}

TEST_F(ConversationList, EntrySumsModelsAndSaturation) {
  sign_in(kAccountA);
  write(conversations() / "a.json", with_answers({{"m1", 10}, {"m2", 10}, {"m1", 10}}, 50));
  write(conversations() / "big.json", with_answers({{"m", 4000000000u}, {"m", 4000000000u}}, 60));
  auto list = list_conversations();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].path.filename(), "big.json");  // newest first
  // The sum would be 4 × 4,000,000,000 = 16,000,000,000, which does not fit 32 bits. It must stop
  // at the maximum instead of wrapping round to a small number.
  EXPECT_EQ(list[0].tokens, 4294967295u);
  const auto& a = list[1];
  // Models are listed once each in order of first use, while the last model is that of the last
  // answer with usage, so m1 appears in both roles.
  EXPECT_EQ(a.models, (std::vector<std::string>{"m1", "m2"}));
  EXPECT_EQ(a.last_model, "m1");
  EXPECT_EQ(a.turns, 3u);
  // Three answers of 10 + 10 tokens give 60. Tool calls, added lines and time are summed the same
  // way (3 × 2, 3 × 3, 3 × 100), but the context percentage is not: it stays 12.5.
  EXPECT_EQ(a.tokens, 60u);
  EXPECT_EQ(a.tool_calls, 6u);
  EXPECT_EQ(a.lines_added, 9u);
  EXPECT_EQ(a.total_ms, 300u);
  EXPECT_EQ(a.context_used, 12.5f);
  EXPECT_EQ(a.time, system_clock::time_point(std::chrono::seconds(50)));
}

// An entry's time comes from updated_at, the creation time, a leading number in the file name, or
// the file's modification time. Zero counts as absent.
TEST_F(ConversationList, TimeRulesTable) {
  sign_in(kAccountA);
  const auto mtime = system_clock::time_point(std::chrono::seconds(1'600'000'000));
  struct Case {
    const char* name;
    std::uint64_t updated, created;
    system_clock::time_point want;
  };
  // 88 beats 77 when both times are set. With both zero, 86400 in the name gives one day after the
  // epoch and a plus sign is accepted. A name number of zero or beyond 64 bits, or an updated_at
  // too large for a time point, falls back to the modification time.
  const Case cases[] = {
      {"86400-abc.json", 0, 0, system_clock::time_point(std::chrono::hours(24))},
      {"abc.json", 0, 0, mtime},
      {"0-abc.json", 0, 0, mtime},
      {"+5-x.json", 0, 0, system_clock::time_point(std::chrono::seconds(5))},
      {"99999999999999999999-x.json", 0, 0, mtime},
      {"c.json", 0, 77, system_clock::time_point(std::chrono::seconds(77))},
      {"u.json", 88, 77, system_clock::time_point(std::chrono::seconds(88))},
      {"huge.json", 18446744073709551615ull, 0, mtime},
  };
  for (const Case& c : cases) {
    const fs::path p = write(conversations() / c.name, R"({"title":"t","created_epoch":)" + std::to_string(c.created) +
                                                           R"(,"updated_at":)" + std::to_string(c.updated) + R"(,"items":[]})");
    // Ticks are 100 ns long: 16,000,000,000,000,000 / 10,000,000 gives the 1,600,000,000 seconds
    // of mtime. This must follow the write, which sets the modification time itself.
    set_mtime_ticks(p, 16'000'000'000'000'000);
    auto e = conversation_list_entry(fs::directory_entry(p));
    ASSERT_TRUE(e) << c.name;
    EXPECT_EQ(e->time, c.want) << c.name;
  }
}

// Records of the signed-in account and records with no owner are listed; another account's record
// is hidden even though it lies in this folder. The .txt file holds a valid record, so only its
// extension keeps it out.
TEST_F(ConversationList, OwnersDecideWhatIsListed) {
  sign_in(kAccountA);
  write(conversations() / "mine.json", record("m", kAccountA));
  write(conversations() / "theirs.json", record("t", kAccountB));
  write(conversations() / "nobody.json", record("n"));
  write(conversations() / "notes.txt", record("x"));
  auto list = list_conversations();
  std::vector<std::string> names;
  for (auto& e : list) names.push_back(e.path.filename());
  // Sorted by name because this test is about which files appear, not their order.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"mine.json", "nobody.json"}));
}

TEST_F(ConversationList, CacheRefreshesInTheBackgroundAndOnInvalidation) {
  sign_in(kAccountA);
  write(conversations() / "a.json", record("a", "", 10));
  // The qualified name is needed: inside this fixture plain ConversationList means the test class,
  // not the store's shared list type.
  const agent::ConversationList first = conversation_list_snapshot();
  EXPECT_TRUE(first->empty());  // first call: refresh started
  auto list = next_list(first);
  ASSERT_EQ(list->size(), 1u);
  write(conversations() / "b.json", record("b", "", 20));
  EXPECT_TRUE(list_stays(list));  // fresh: no second refresh, the same shared list
  // Invalidation is called through settings to test the hook that links it to the store. The hook
  // is process-wide, so it is emptied again right after use.
  settings::set_conversation_list_invalidator([] { invalidate_conversation_list_cache(); });
  settings::invalidate_conversation_list_cache();
  settings::set_conversation_list_invalidator({});
  // Invalidation drops the old entries at once, unlike an aged or merely marked list, which is
  // still handed out while its refresh runs. The empty list is kept as the reference from which
  // next_list waits for a new one.
  const agent::ConversationList emptied = conversation_list_snapshot();
  EXPECT_TRUE(emptied->empty());
  list = next_list(emptied);  // and marked stale: the read started a refresh
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ(list->front().title, "b");
  write(conversations() / "c.json", record("c", "", 30));
  // Returns only when the list is rebuilt, so the snapshot below has three entries with no
  // waiting.
  refresh_conversation_list_now();
  list = conversation_list_snapshot();
  ASSERT_EQ(list->size(), 3u);
  EXPECT_EQ(list->front().title, "c");
  EXPECT_TRUE(list_stays(list));  // the synchronous refresh leaves the list fresh
}

// ---- migration ----

class Migration : public StoreFiles {
 protected:
  // Signs in through files under the data root, where the migration looks for the account. The
  // spaces and capitals in the address check that it is normalised before the folder key is made.
  void sign_in_files() {
    write(data_root() / "auth_token", "tok");
    write(data_root() / "auth_email", " Someone@Example.com ");
  }
  // Made from the already trimmed, lower-case form, so it matches only if the migration cleans the
  // stored address in the same way.
  std::string key() const { return settings::account_dir_key("someone@example.com"); }
};

// Each legacy file takes one path: a.json has a free name and moves, b.json equals the copy in the
// target and is deleted, and c.json differs and is kept beside it as c-from-legacy.json. These are
// the three counts of one in the note.
TEST_F(Migration, CountsAndTheNoteByteForByte) {
  sign_in_files();
  const fs::path legacy = data_root() / "conversations";
  const fs::path target = data_root() / "accounts" / key() / "conversations";
  write(legacy / "a.json", record("a"));
  write(legacy / "b.json", record("b", "someone"));
  write(target / "b.json", record("b", "someone"));
  write(legacy / "c.json", record("c legacy"));
  write(target / "c.json", record("c", "other"));
  write(legacy / "c.ckpt", "x");
  write(legacy / "evicted" / "old.json", "e");
  write(data_root() / "memory_consent", "1");
  migrate_conversations_to_account(data_root());
  EXPECT_EQ(read(legacy / "MIGRATED.txt"),
            "Drav moved saved conversations into per-account folders (QA31-07).\n"
            "They now live in:  accounts/" + key() + "/conversations/\n"
            "Last pass: 1 moved, 1 already present (identical copy removed),\n"
            "1 kept under a `-from-legacy` name because a different file\n"
            "already had that name.\n"
            "This folder is kept empty so older builds fail visibly rather than\n"
            "silently re-uploading one account's history under another's name.\n");
  EXPECT_FALSE(fs::exists(legacy / "a.json"));
  EXPECT_FALSE(fs::exists(legacy / "b.json"));
  // The checkpoint stays in the old folder, while the evicted subfolder and the consent file do
  // reach the account.
  EXPECT_TRUE(fs::exists(legacy / "c.ckpt"));
  EXPECT_EQ(load_conversation_file(target / "c-from-legacy.json")->title, "c legacy");
  EXPECT_EQ(load_conversation_file(target / "a.json")->owner_uid, key());           // stamped
  EXPECT_EQ(load_conversation_file(target / "c.json")->owner_uid, "other");         // kept
  EXPECT_EQ(read(target / "evicted" / "old.json"), "e");
  EXPECT_EQ(read(data_root() / "accounts" / key() / "memory_consent"), "1");
}

// Without an account there is no target, so the pass must not even create the accounts folder, and
// the legacy file waits untouched.
TEST_F(Migration, SignedOutCreatesNothing) {
  write(data_root() / "conversations" / "a.json", record("a"));
  migrate_conversations_to_account(data_root());
  EXPECT_FALSE(fs::exists(data_root() / "accounts"));
  EXPECT_TRUE(fs::exists(data_root() / "conversations" / "a.json"));
}

// Both a.json and its -from-legacy name are taken, and no third name is tried. The legacy file
// stays put so that neither existing conversation is replaced.
TEST_F(Migration, TakenLegacyNameStaysForTheNextStart) {
  sign_in_files();
  const fs::path target = data_root() / "accounts" / key() / "conversations";
  write(data_root() / "conversations" / "a.json", record("legacy"));
  write(target / "a.json", record("other"));
  write(target / "a-from-legacy.json", record("older"));
  migrate_conversations_to_account(data_root());
  EXPECT_TRUE(fs::exists(data_root() / "conversations" / "a.json"));
  EXPECT_EQ(load_conversation_file(target / "a-from-legacy.json")->title, "older");
}

TEST_F(Migration, FirstDataRootLookupWithABrokenFileReturnsQuickly) {
  // The migration runs inside the first lookup; its own log lines and quarantine must not wait on it.
  sign_in_files();
  write(data_root() / "conversations" / "x.json", record("x"));
  write(data_root() / "accounts" / key() / "conversations" / "broken.json", "{nope");
  // Hooks the migration into the data root lookup; without this call the lookup on the thread
  // would have nothing to run.
  install_conversation_store_hooks();
  std::atomic<bool> done{false};
  std::thread t([&] {
    (void)settings::user_data_root();
    done = true;
  });
  // Waits up to 100 × 10 ms, about a second. The check after it is an EXPECT so that join is still
  // reached: destroying a thread that was not joined ends the process.
  for (int i = 0; i < 100 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(done.load());
  t.join();
  // Both hooks installed above are process-wide and would otherwise run in later tests.
  settings::set_conversation_migration({});
  settings::set_conversation_list_invalidator({});
  EXPECT_TRUE(fs::exists(data_root() / "accounts" / key() / "conversations" / "broken.corrupt"));
  EXPECT_TRUE(fs::exists(data_root() / "conversations" / "MIGRATED.txt"));
}

// ---- adoption ----

class Adoption : public StoreFiles {
 protected:
  fs::path local() const { return data_root() / "accounts" / "local" / "conversations"; }
  // Adoption leaves checkpoint removal to run later, so it is given up to five seconds to finish
  // before the base fixture tears down.
  void TearDown() override {
    flush_checkpoints(std::chrono::seconds(5));
    StoreFiles::TearDown();
  }
};

TEST_F(Adoption, SignedOutOrSameFolderIsRefused) {
  auto r = adopt_local_conversations();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "Sign in first \xE2\x80\x94 there is no account to move these into.");
  sign_in("not-a-key");  // a malformed key names the "local" folder itself
  auto same = adopt_local_conversations();
  ASSERT_FALSE(same);
  EXPECT_EQ(same.error().message, "Those conversations are already in this account.");
}

// Files move in name order, not in the order written, and the record keeps old and new names so
// the move can be undone. Only unowned files ending in lower-case .json qualify, so another
// account's record, the text file and CAPS.JSON stay behind.
TEST_F(Adoption, MovesInOrderRenamesCollisionsAndMovesBack) {
  sign_in(kAccountA);
  write(local() / "b.json", record("b"));
  write(local() / "a.json", record("a"));
  write(local() / "x.json", record("x"));
  write(local() / "owned.json", record("o", kAccountB));
  write(local() / "notes.txt", "n");
  write(local() / "CAPS.JSON", record("c"));
  write(local() / "a.ckpt", "k");
  write(conversations() / "x.json", record("mine"));
  write(settings::account_dir() / "local_adoption_declined", "1");
  auto moved = adopt_local_conversations();
  ASSERT_TRUE(moved);
  EXPECT_EQ(*moved, 3u);
  EXPECT_EQ(read_adopted_files(),
            (std::vector<AdoptedFile>{{"a.json", "a.json"}, {"b.json", "b.json"}, {"x.json", "x-adopted.json"}}));
  // The adopted copy is stamped with the account's key, while the account's own x.json keeps its
  // name and content.
  EXPECT_EQ(load_conversation_file(conversations() / "x-adopted.json")->owner_uid, kAccountA);
  EXPECT_EQ(load_conversation_file(conversations() / "x.json")->title, "mine");
  EXPECT_TRUE(fs::exists(local() / "owned.json"));
  EXPECT_TRUE(fs::exists(local() / "notes.txt"));
  EXPECT_TRUE(fs::exists(local() / "CAPS.JSON"));
  EXPECT_FALSE(fs::exists(settings::account_dir() / "local_adoption_declined"));
  // The checkpoint is removed in the background; without this wait the next check could run too
  // early.
  flush_checkpoints(std::chrono::seconds(5));
  EXPECT_FALSE(fs::exists(local() / "a.ckpt"));  // the moved file's checkpoint is removed
  // The record is pretty JSON, written through the atomic writer.
  EXPECT_EQ(read(settings::account_dir() / "adopted_from_local.json").substr(0, 6), "[\n  {\n");

  auto back = move_back_adopted();
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, 3u);
  // Moving back restores the original names, so x-adopted.json is x.json again, and clears the
  // owner, which makes the files fit for adoption once more.
  for (const char* name : {"a.json", "b.json", "x.json"}) EXPECT_EQ(load_conversation_file(local() / name)->owner_uid, "") << name;
  EXPECT_FALSE(fs::exists(settings::account_dir() / "adopted_from_local.json"));
  // The first call used up the record, so a second one is an error, not a success with a count of
  // zero.
  auto nothing = move_back_adopted();
  ASSERT_FALSE(nothing);
  EXPECT_EQ(nothing.error().message, "There is nothing to move back.");
}

// Finding nothing to move is a success with zero and writes no record, and so is a file whose own
// name and -adopted name are both taken: it stays in the local folder.
TEST_F(Adoption, TakenNamesAndEmptyFolder) {
  sign_in(kAccountA);
  auto none = adopt_local_conversations();
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, 0u);
  EXPECT_FALSE(fs::exists(settings::account_dir() / "adopted_from_local.json"));
  write(local() / "x.json", record("x"));
  write(conversations() / "x.json", record("1"));
  write(conversations() / "x-adopted.json", record("2"));
  EXPECT_EQ(*adopt_local_conversations(), 0u);
  EXPECT_TRUE(fs::exists(local() / "x.json"));
  // Moving back keeps an entry whose old name is taken and drops one whose copy is gone.
  write(settings::account_dir() / "adopted_from_local.json",
        R"([{"from":"x.json","to":"x-adopted.json"},{"from":"gone.json","to":"gone.json"}])");
  // Neither entry counts as moved. x.json is still in the local folder, so its entry remains for a
  // later try; gone.json has no copy left to move, so its entry would never succeed and is
  // dropped.
  EXPECT_EQ(*move_back_adopted(), 0u);
  EXPECT_EQ(read_adopted_files(), (std::vector<AdoptedFile>{{"x.json", "x-adopted.json"}}));
}

TEST_F(Adoption, MoveFileNeverReplacesAndCopiesAcrossDevices) {
  write(folder() / "a", "new");
  write(folder() / "b", "old");
  EXPECT_FALSE(move_file(folder() / "a", folder() / "b"));
  EXPECT_EQ(read(folder() / "b"), "old");
  EXPECT_TRUE(fs::exists(folder() / "a"));
  // /dev/shm is another file system: the move copies and checks the length.
  char tmpl[] = "/dev/shm/drav-move-XXXXXX";
  // mkdtemp writes the chosen name into its argument, so the template has to be a writable array
  // and not a string literal.
  ASSERT_NE(::mkdtemp(tmpl), nullptr) << "/dev/shm must be writable";
  const fs::path shm = tmpl;
  EXPECT_TRUE(move_file(folder() / "a", shm / "a"));
  EXPECT_EQ(read(shm / "a"), "new");
  EXPECT_FALSE(fs::exists(folder() / "a"));
  write(shm / "taken", "keep");
  write(folder() / "c", "c");
  // The rule against replacing must hold on the copying path too, and a refused move leaves the
  // source in place.
  EXPECT_FALSE(move_file(folder() / "c", shm / "taken"));
  EXPECT_EQ(read(shm / "taken"), "keep");
  EXPECT_TRUE(fs::exists(folder() / "c"));
  // This folder lies outside the test's home, so the test has to remove it itself.
  fs::remove_all(shm);
}

// Missing target folders are created on the way down, and a missing source gives false instead of
// an empty copy.
TEST_F(Adoption, CopyDirRecursive) {
  write(folder() / "src" / "one", "1");
  write(folder() / "src" / "deep" / "two", "2");
  ASSERT_TRUE(copy_dir_recursive(folder() / "src", folder() / "dst"));
  EXPECT_EQ(read(folder() / "dst" / "deep" / "two"), "2");
  EXPECT_FALSE(copy_dir_recursive(folder() / "missing", folder() / "dst2"));
}

// ---- account folders ----

class AccountFolders : public StoreFiles {};

// Keys ignore case and outer spaces and are 16 lower-case hex digits. A key of 15 characters or
// with capitals falls back to the local folder, so a malformed key never becomes a folder name of
// its own.
TEST_F(AccountFolders, KeysAndFolderNames) {
  EXPECT_EQ(settings::account_dir_key("  Someone@Example.COM "), settings::account_dir_key("someone@example.com"));
  const std::string k = settings::account_dir_key("someone@example.com");
  EXPECT_EQ(k.size(), 16u);
  EXPECT_EQ(k.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(settings::account_folder_name(std::string("0123456789abcde")), "local");
  EXPECT_EQ(settings::account_folder_name(std::string("0123456789ABCDEF")), "local");
  EXPECT_EQ(settings::account_folder_name(std::string(kAccountA)), kAccountA);
  EXPECT_EQ(signed_out_conversations_dir(), data_root() / "accounts" / "local" / "conversations");
}

}  // namespace
}  // namespace drav::agent
