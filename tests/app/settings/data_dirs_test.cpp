/*
 * Tests where user data lives and how it is divided by account. The root is worked out from
 * environment variables on every call, while the account key, the conversation counts and the last
 * conversation are held in process-wide cells. Changing the key has to drop whatever was cached
 * for the former account. The account fixture therefore resets those cells around each test and
 * replaces the clock, so that cache expiry can be checked without waiting.
 */
#include "settings/data_dirs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>

#include "app/settings/settings_test_env.h"
#include "drav/core/clock.h"
#include "settings/hooks.h"

namespace drav::settings {
namespace {
namespace fs = std::filesystem;
using test::EnvGuard;

struct RootCase {
  const char* name;
  // Holds just the variables that are set; the test unsets the known ones first, so the machine's
  // own environment cannot decide a row.
  std::map<std::string, std::string> env;
  fs::path root;
  fs::path config;
};

// GoogleTest finds this by overload and prints the short name for a failing row instead of the
// whole struct.
void PrintTo(const RootCase& c, std::ostream* os) { *os << c.name; }

class DataFoldersRoots : public ::testing::TestWithParam<RootCase> {
 protected:
  EnvGuard guard_;
};

TEST_P(DataFoldersRoots, FirstSetVariableDecides) {
  const RootCase& c = GetParam();
  for (const char* name : EnvGuard::kNames) EnvGuard::unset(name);
  for (const auto& [k, v] : c.env) EnvGuard::set(k.c_str(), v);
  EXPECT_EQ(user_data_root(), c.root);
  EXPECT_EQ(config_dir(), c.config);
}

// The two folders follow different rules: XDG_DATA_HOME moves the data root but not the config
// folder, which still comes from APPDATA. Empty or invalid UTF-8 values are passed over, yet
// spaces in a usable value are kept. The row names become test names, so they must be unique and
// use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, DataFoldersRoots,
    ::testing::Values(
        RootCase{"xdg", {{"XDG_DATA_HOME", "/x"}, {"APPDATA", "/a"}, {"HOME", "/h"}}, "/x/drav", "/a/drav/config"},
        RootCase{"empty_xdg", {{"XDG_DATA_HOME", ""}, {"APPDATA", "/a"}}, "/a/drav", "/a/drav/config"},
        RootCase{"home", {{"HOME", "/h"}, {"USERPROFILE", "/u"}}, "/h/.local/share/drav", "/h/.drav"},
        RootCase{"profile", {{"USERPROFILE", "/u"}}, "/u/.local/share/drav", "/u/.drav"},
        RootCase{"invalid_utf8", {{"XDG_DATA_HOME", "/x\xff"}, {"HOME", "/h"}}, "/h/.local/share/drav",
                 "/h/.drav"},
        RootCase{"untrimmed", {{"HOME", " /h "}}, " /h /.local/share/drav", " /h /.drav"},
        RootCase{"nothing", {}, "./.local/share/drav", ".drav"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DataFoldersRoots, RecomputedOnEveryCall) {
  EnvGuard guard;
  EnvGuard::set("XDG_DATA_HOME", "/one");
  EXPECT_EQ(user_data_root(), fs::path("/one/drav"));
  EnvGuard::set("XDG_DATA_HOME", "/two");
  EXPECT_EQ(user_data_root(), fs::path("/two/drav"));
}

struct KeyCase {
  const char* email;
  const char* key;
};

// The e-mail is trimmed and lower-cased before hashing, so different spellings of one address lead
// to the same folder.
TEST(DataFoldersAccountKey, TrimsLowerCasesAndHashes) {
  const KeyCase cases[] = {
      {"abc", "ba7816bf8f01cfea"},
      {" ABC ", "ba7816bf8f01cfea"},
      {"\t\u3000Abc\n", "ba7816bf8f01cfea"},  // Unicode white space trimmed too
      {"", "e3b0c44298fc1c14"},
  };
  for (const auto& c : cases) EXPECT_EQ(account_dir_key(c.email), c.key) << c.email;
  // Full lower-casing: capital dotted I becomes i + combining dot, Σ becomes σ.
  EXPECT_EQ(account_dir_key("\u0130X@Y"), account_dir_key("i\u0307x@y"));
  // Lower-casing reaches beyond ASCII; otherwise the capital and small forms of these letters
  // would give two accounts.
  EXPECT_EQ(account_dir_key("\u00C9MILE@\u03A3.GR"), account_dir_key("\u00e9mile@\u03c3.gr"));
  EXPECT_NE(account_dir_key("a@b"), account_dir_key("a@c"));
}

// Anything but exactly sixteen lower-case hex digits maps to "local": upper case, 15 or 17 digits,
// a letter g, or no key. A malformed key thus never becomes a folder name.
TEST(DataFoldersAccountKey, FolderNameNeedsSixteenLowercaseHexDigits) {
  EXPECT_EQ(account_folder_name("ba7816bf8f01cfea"), "ba7816bf8f01cfea");
  EXPECT_EQ(account_folder_name("BA7816BF8F01CFEA"), "local");
  EXPECT_EQ(account_folder_name("ba7816bf8f01cfe"), "local");
  EXPECT_EQ(account_folder_name("ba7816bf8f01cfeaa"), "local");
  EXPECT_EQ(account_folder_name("ba7816bf8f01cfeg"), "local");
  EXPECT_EQ(account_folder_name(std::nullopt), "local");
}

class DataFoldersAccount : public test::TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    // The cells outlive a test, so a key or count from an earlier test would otherwise decide this
    // one.
    testing::reset_account_cells();
    testing::set_counts_clock(&clock_);
    set_conversation_list_invalidator([this] { ++invalidations_; });
  }
  void TearDown() override {
    // The callback captures this fixture and the clock pointer refers to one of its members; both
    // must be withdrawn before the fixture is destroyed.
    set_conversation_list_invalidator({});
    testing::set_counts_clock(nullptr);
    testing::reset_account_cells();

  }
  void add_conversations(const fs::path& dir, int n, const char* ext = ".json") {
    for (int i = 0; i < n; ++i) write(dir / ("c" + std::to_string(next_file_++) + ext), "{}");
  }

  core::ManualClock clock_;
  std::atomic<int> invalidations_{0};
  // Keeps rising across calls, so a second batch in the same folder adds files instead of
  // overwriting the first.
  int next_file_ = 0;
};

// A key needs both a token and a non-blank e-mail. Each step changes one file and asks again,
// which works because this function reads the files on each call.
TEST_F(DataFoldersAccount, SessionFilesDecideTheKey) {
  const fs::path root = data_root();
  EXPECT_EQ(account_key_from_session(root), std::nullopt);
  write(root / "auth_email", "abc");
  EXPECT_EQ(account_key_from_session(root), std::nullopt) << "no token: signed out";
  write(root / "auth_token", "tok");
  EXPECT_EQ(account_key_from_session(root), "ba7816bf8f01cfea");
  write(root / "auth_email", " \n ");
  EXPECT_EQ(account_key_from_session(root), std::nullopt) << "blank e-mail: signed out";
  fs::remove(root / "auth_email");
  EXPECT_EQ(account_key_from_session(root), std::nullopt);
}

TEST_F(DataFoldersAccount, CurrentKeyComputedOnceFromSession) {
  write(data_root() / "auth_token", "tok");
  write(data_root() / "auth_email", "ABC\n");
  EXPECT_EQ(current_account_key(), "ba7816bf8f01cfea");
  EXPECT_EQ(account_dir(), data_root() / "accounts" / "ba7816bf8f01cfea");
  // Signing out on disk does not touch the key already computed; only set_current_account_key
  // changes it.
  fs::remove(data_root() / "auth_token");
  EXPECT_EQ(current_account_key(), "ba7816bf8f01cfea") << "the cell is not recomputed";
  set_current_account_key(std::nullopt);
  EXPECT_EQ(current_account_key(), std::nullopt);
  EXPECT_EQ(account_dir(), data_root() / "accounts" / "local");
}

TEST_F(DataFoldersAccount, ConversationsDirIsCreated) {
  set_current_account_key("0123456789abcdef");
  const fs::path dir = account_conversations_dir();
  EXPECT_EQ(dir, data_root() / "accounts" / "0123456789abcdef" / "conversations");
  EXPECT_TRUE(fs::is_directory(dir));
}

TEST_F(DataFoldersAccount, ConversationsDirFailureIsLeftToTheWriter) {
  // A regular file in place of the folder makes creating the directories fail. The path is still
  // returned, and the file must survive.
  write(data_root() / "accounts", "a file where the folder belongs");
  set_current_account_key(std::nullopt);
  EXPECT_EQ(account_conversations_dir(), data_root() / "accounts" / "local" / "conversations");
  EXPECT_TRUE(fs::is_regular_file(data_root() / "accounts"));
}

TEST_F(DataFoldersAccount, CountsEveryFolderOutsideTheCurrentAccount) {
  const fs::path accounts = data_root() / "accounts";
  add_conversations(accounts / "aaaaaaaaaaaaaaaa" / "conversations", 3);
  add_conversations(accounts / "bbbbbbbbbbbbbbbb" / "conversations", 2);
  add_conversations(accounts / "cccccccccccccccc" / "conversations", 2, ".JSON");  // not counted
  add_conversations(accounts / "dddddddddddddddd" / "conversations", 1, ".json.bak");
  add_conversations(accounts / "local" / "conversations", 4);
  add_conversations(data_root() / "conversations", 5);
  write(accounts / "stray.json", "{}");  // a file, not an account folder
  fs::create_directories(accounts / "eeeeeeeeeeeeeeee" / "conversations" / "sub.json");  // entries count

  set_current_account_key("bbbbbbbbbbbbbbbb");
  // For account b, the others are three files under a and the folder sub.json under e: 4
  // conversations in 2 folders. The c and d folders hold nothing that counts, so they are not
  // included. The local folder's 4 and the 5 outside any account are reported separately.
  EXPECT_EQ(conversation_folder_counts(), (ConversationFolderCounts{3 + 1, 2, 4, 5}));

  set_current_account_key(std::nullopt);  // signed out: local is mine
  // Now b belongs to the others as well: 3 + 2 + 1 conversations in 3 folders. The local count is
  // 0 because that folder is the current one. The key change is also what discards the counts
  // cached a moment ago.
  EXPECT_EQ(conversation_folder_counts(), (ConversationFolderCounts{3 + 2 + 1, 3, 0, 5}));
}

TEST_F(DataFoldersAccount, CountsStayCachedTenSecondsAndResetOnKeyChange) {
  const fs::path other = data_root() / "accounts" / "aaaaaaaaaaaaaaaa" / "conversations";
  add_conversations(other, 1);
  set_current_account_key(std::nullopt);
  EXPECT_EQ(conversation_folder_counts().other_conversations, 1u);

  add_conversations(other, 1);
  clock_.advance(std::chrono::seconds(3));
  EXPECT_EQ(conversation_folder_counts().other_conversations, 1u) << "cached";
  // Together with the 3 seconds above this makes 9.999, one millisecond short of expiry.
  clock_.advance(std::chrono::milliseconds(6999));
  EXPECT_EQ(conversation_folder_counts().other_conversations, 1u) << "9.999 s is fewer than 10 whole seconds";
  clock_.advance(std::chrono::milliseconds(1));
  EXPECT_EQ(conversation_folder_counts().other_conversations, 2u) << "expired at 10 s";

  add_conversations(other, 1);
  // Setting the key at the start may already have called the invalidator, so only the difference
  // from here on is compared.
  const int before = invalidations_;
  set_current_account_key(std::nullopt);  // same value: nothing resets
  EXPECT_EQ(invalidations_, before);
  EXPECT_EQ(conversation_folder_counts().other_conversations, 2u);

  set_current_account_key("ffffffffffffffff");  // a sign-in: counted again at once
  EXPECT_EQ(invalidations_, before + 1);
  // No time has passed since the last count; the third file is seen only because the new key
  // emptied the cache.
  EXPECT_EQ(conversation_folder_counts().other_conversations, 3u);
  set_current_account_key("ffffffffffffffff");
  EXPECT_EQ(invalidations_, before + 1);
}

TEST_F(DataFoldersAccount, KeyChangeUnloadsLastConversation) {
  // Settles the key before the cache is filled, so that the next call with the same value is no
  // change.
  set_current_account_key(std::nullopt);
  with_last_conversation_cache([](LastConversationCache& c) {
    c.loaded = true;
    c.value = LastConversation{"conv-1", 0};
  });
  set_current_account_key(std::nullopt);
  bool loaded = false;
  with_last_conversation_cache([&](LastConversationCache& c) { loaded = c.loaded; });
  EXPECT_TRUE(loaded) << "unchanged key keeps the cache";
  set_current_account_key("0123456789abcdef");
  with_last_conversation_cache([&](LastConversationCache& c) { loaded = c.loaded; });
  EXPECT_FALSE(loaded);
}

// A poisoned cell must neither throw nor block: reads give an empty answer and writes are ignored.
TEST_F(DataFoldersAccount, PoisonedCellsAnswerNothing) {
  set_current_account_key("0123456789abcdef");
  add_conversations(data_root() / "conversations", 2);
  testing::poison_current_key_cell();
  EXPECT_EQ(current_account_key(), std::nullopt);
  set_current_account_key("fedcba9876543210");  // dropped
  // The single invalidation comes from the first key set above; the dropped one adds none.
  EXPECT_EQ(invalidations_, 1);
  testing::poison_counts_cache();
  // Two conversations exist on disk, yet the answer is all zeros, so the poisoned cache is not
  // bypassed by a fresh count.
  EXPECT_EQ(conversation_folder_counts(), ConversationFolderCounts{});
  forget_conversation_folder_counts();  // a poisoned cache is left as it is
}

TEST(DataFoldersCount, JsonExtensionOnly) {
  test::EnvGuard guard;
  // mkdtemp replaces the six X characters in place, which is why the template is a mutable string.
  std::string tmpl = (std::filesystem::temp_directory_path() / "drav-count-XXXXXX").string();
  ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
  const fs::path dir = tmpl;
  for (const char* name : {"a.json", "b.JSON", "c.json.tmp", ".json", "d.Json", "e.json"}) {
    std::ofstream(dir / name) << "x";
  }
  fs::create_directories(dir / "nested" );
  std::ofstream(dir / "nested" / "f.json") << "x";
  // Only a.json and e.json count: the match is case-sensitive, the nested folder is not entered,
  // and a file named just ".json" has no extension in std::filesystem terms.
  EXPECT_EQ(count_json_files(dir), 2u);
  // A folder that does not exist counts as empty, so callers need not check for it first.
  EXPECT_EQ(count_json_files(dir / "missing"), 0u);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace drav::settings
