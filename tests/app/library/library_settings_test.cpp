// library.json: its bytes, loading and setting aside, the on/off rule, the changes of each
// operation and concurrent writers.
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "drav/core/file_read.h"
#include "drav/core/log.h"
#include "library/settings_file.h"
#include "settings/data_dirs.h"
#include "support/temp_home.h"

namespace drav::library {
namespace {
namespace fs = std::filesystem;

// Every test gets its own temporary home. file() is built from settings::config_dir(), so the
// library's loads and saves meet the same library.json that the test writes and reads back
// directly.
class LibrarySettingsTest : public test::TempHomeTest {
 protected:
  fs::path file() const { return settings::config_dir() / "library.json"; }
  // Writes raw bytes around the library's own save, so a test can place content that a save would
  // not produce, such as broken JSON. The folder is made first because an ofstream does not create
  // directories.
  void put(std::string_view text) const {
    fs::create_directories(file().parent_path());
    std::ofstream(file(), std::ios::binary | std::ios::trunc) << text;
  }
};

// Each part is hashed after its own length, written as eight little-endian bytes: "abc" goes in as
// 03 and seven zero bytes, then the text.
TEST(LibraryRecords, FingerprintMatchesPythonHashlib) {
  // Values from Python: hashlib.sha256(b"\x03" + b"\x00"*7 + b"abc").hexdigest() and so on.
  EXPECT_EQ(fingerprint_parts({"abc"}), "ce91dc5eec0139adf091900d225971d6ad246a845bad791b5693a9d0d55dd391");
  EXPECT_EQ(fingerprint_parts({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // This and the next list both join to "abc". Only the length prefixes (1 and 2 here, 2 and 1
  // below) keep their digests apart.
  EXPECT_EQ(fingerprint_parts({"a", "bc"}), "9a8acca1b6c6c0befd3fbc756aed625da998c998f7252e738c4ef061906b9b21");
  EXPECT_EQ(fingerprint_parts({"ab", "c"}), "43ee655579de01ca739b3f95c1c2d3f46d353b2c0df818064ea594506cdb2617");
}

TEST(LibraryRecords, ImportRecordFile) {
  // An unset field is left out rather than written as null, so a record with nothing set is a bare
  // pair of braces.
  EXPECT_EQ(ImportRecord{}.serialize(), "{}");
  EXPECT_EQ((ImportRecord{"src", std::nullopt, "ab"}).serialize(), "{\n  \"imported_from\": \"src\",\n  \"sha256\": \"ab\"\n}");
  // Reading is looser than writing: null counts as unset and the unknown member x is ignored.
  EXPECT_EQ(ImportRecord::deserialize(R"({"sha256":null,"x":1,"imported_at":"t"})"),
            (ImportRecord{std::nullopt, "t", std::nullopt}));
  // A known member of the wrong type, or one given twice, rejects the whole record instead of
  // dropping that member.
  EXPECT_FALSE(ImportRecord::deserialize(R"({"sha256":5})"));
  EXPECT_FALSE(ImportRecord::deserialize(R"({"sha256":"a","sha256":"b"})"));
}

TEST(LibraryRecords, FindItemBySlashedName) {
  std::vector<LibraryItem> items(2);
  items[0].name = "Verify";
  items[0].kind = LibraryKind::prompt;
  items[1].name = "verify";
  items[1].kind = LibraryKind::skill;
  // The lookup trims the text, drops the leading slash and ignores case, so "  /Verify " reaches
  // "verify". The first item has the closer spelling but is a prompt, so the kind must match too.
  // The result points into the caller's vector and lasts only until that vector reallocates.
  EXPECT_EQ(find_library_item(items, LibraryKind::skill, "  /Verify "), &items[1]);
  EXPECT_EQ(find_library_item(items, LibraryKind::mcp, "verify"), nullptr);
}

TEST_F(LibrarySettingsTest, MissingFileThenFirstEnableWritesGoldenBytes) {
  // A missing file is a normal state: default settings and no message for the user.
  const LoadedSettings none = load_library_state();
  EXPECT_EQ(none.settings, LibrarySettings{});
  EXPECT_EQ(none.message, std::nullopt);
  ASSERT_EQ(update_library_state([](LibrarySettings& s) { turn_on(s, "skill:verify", {}); }), std::nullopt);
  // The three main members are written even when empty, while "pins" appears only once there is
  // something pinned.
  EXPECT_EQ(*core::read_whole_file(file()), "{\n  \"disabled\": [],\n  \"enabled\": [\n    \"skill:verify\"\n  ],\n  \"imported\": {}\n}");
}

TEST_F(LibrarySettingsTest, FullFileBytesInKeyOrder) {
  LibrarySettings s;
  // Inserted out of order on purpose: the set sorts them, so mcp:a is written before skill:b
  // whatever order the user chose them in.
  s.disabled = {"skill:b", "mcp:a"};
  s.imported["skill:z"] = {"https://github.com/o/r", "2026-03-09T14:05:07Z", std::nullopt};
  // A record with no fields must still be written as a key, because its mere presence marks the
  // item as imported and so off until enabled.
  s.imported["prompt:a"] = {};
  // Pins are a list, not a set, so f2 stays ahead of f1 in the file and after loading.
  s.pins["skill:z"] = {"f2", "f1"};
  ASSERT_EQ(save_library_state(s), std::nullopt);
  EXPECT_EQ(*core::read_whole_file(file()),
            "{\n  \"disabled\": [\n    \"mcp:a\",\n    \"skill:b\"\n  ],\n  \"enabled\": [],\n  \"imported\": {\n    "
            "\"prompt:a\": {},\n    \"skill:z\": {\n      \"imported_from\": \"https://github.com/o/r\",\n      "
            "\"imported_at\": \"2026-03-09T14:05:07Z\"\n    }\n  },\n  \"pins\": {\n    \"skill:z\": [\n      \"f2\",\n "
            "     \"f1\"\n    ]\n  }\n}");
  EXPECT_EQ(load_library_state().settings, s);
}

TEST_F(LibrarySettingsTest, ReadRules) {
  // Space around the object is accepted, and members that are absent take their defaults.
  put("  {}  ");
  EXPECT_EQ(load_library_state().settings, LibrarySettings{});
  // Inside "imported" and "pins" a repeated key is allowed and the last one wins whole: k ends
  // with "2", and p loses x. Repeated strings collapse, so "y","y" becomes one pin.
  put(R"({"enabled":["a","a"],"imported":{"k":{"sha256":"1"},"k":{"sha256":"2"}},"pins":{"p":["x"],"p":["y","y"]},"extra":true})");
  const LoadedSettings l = load_library_state();
  EXPECT_EQ(l.message, std::nullopt);
  EXPECT_EQ(l.settings.enabled, std::set<std::string>{"a"});
  EXPECT_EQ(l.settings.imported.at("k").sha256, "2");
  EXPECT_EQ(l.settings.pins.at("p"), std::vector<std::string>{"y"});
  // Only known members are kept in memory, so the next save drops "extra" from the file.
  ASSERT_EQ(save_library_state(l.settings), std::nullopt);
  EXPECT_EQ(core::read_whole_file(file())->find("extra"), std::string::npos);
}

TEST_F(LibrarySettingsTest, UnparsableFileSetAsideWithBothPaths) {
  const fs::path dir = file().parent_path();
  // Unlike a repeated key inside a map, a repeated top-level member makes the whole file
  // unreadable, so neither list is used.
  put(R"({"enabled":["a"],"enabled":["b"]})");
  LoadedSettings l = load_library_state();
  EXPECT_EQ(l.settings, LibrarySettings{});
  EXPECT_EQ(l.message, "Drav could not read your Library settings (" + file().string() +
                           "); the file was moved aside to " + (dir / "library.corrupt").string() +
                           " and imported items stay off until you turn them on again.");
  // The bad file has to leave its place, or the next load would meet it and report it again.
  EXPECT_FALSE(fs::exists(file()));
  // The name library.corrupt is now taken, so this second bad file goes to library.corrupt.1 and
  // the first copy keeps its bytes.
  put("[");
  l = load_library_state();
  EXPECT_EQ(l.message, "Drav could not read your Library settings (" + file().string() +
                           "); the file was moved aside to " + (dir / "library.corrupt.1").string() +
                           " and imported items stay off until you turn them on again.");
  EXPECT_EQ(*core::read_whole_file(dir / "library.corrupt"), R"({"enabled":["a"],"enabled":["b"]})");
  EXPECT_EQ(*core::read_whole_file(dir / "library.corrupt.1"), "[");
  // Valid JSON is not enough: a string where a list belongs, a pin that is no string, a second
  // value after the object and a top-level array each count as unreadable.
  for (const char* bad : {R"({"enabled":"a"})", R"({"pins":{"k":[1]}})", R"({} {})", R"(["a"])"}) {
    put(bad);
    EXPECT_TRUE(load_library_state().message) << bad;
  }
}

// A change that meets a file it cannot read moves it aside and tells the user once; a file that
// stays where it is is the change's own refusal, not a notice.
TEST_F(LibrarySettingsTest, AChangeThatSetsTheFileAsideTellsTheUserOnce) {
  std::vector<std::string> told;
  set_library_notice_sink([&](std::string text) { told.push_back(std::move(text)); });
  put("{\"enabled\": [");
  // This change meets the cut-off JSON, moves it aside, starts from default settings and writes a
  // good file. The second change then reads that file, so there is nothing more to tell.
  EXPECT_EQ(update_library_state([](LibrarySettings& s) { turn_on(s, "skill:new", {}); }), std::nullopt);
  EXPECT_EQ(update_library_state([](LibrarySettings& s) { turn_off(s, "skill:new"); }), std::nullopt);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0], "Drav could not read your Library settings (" + file().string() + "); the file was moved aside to " +
                         (file().parent_path() / "library.corrupt").string() +
                         " and imported items stay off until you turn them on again.");
  const fs::path dir = file().parent_path();
  // The first half already used library.corrupt. Filling .1 to .99 leaves no free name for the
  // next bad file.
  for (int n = 1; n <= 99; ++n) std::ofstream(dir / ("library.corrupt." + std::to_string(n))) << "old";
  put("nope");
  // A returned value is the error text and nullopt means success, so this expects the change to
  // fail. The sink stays silent because the caller already has the message.
  EXPECT_TRUE(update_library_state([](LibrarySettings& s) { turn_on(s, "skill:new", {}); }));
  EXPECT_EQ(told.size(), 1u);
  // The sink holds a reference to the local list, so it is removed before that list goes out of
  // scope.
  set_library_notice_sink({});
}

TEST_F(LibrarySettingsTest, EveryAsideNameTakenLeavesTheFile) {
  const fs::path dir = file().parent_path();
  fs::create_directories(dir);
  std::ofstream(dir / "library.corrupt") << "old";
  // There are 100 names to try, the plain one and .1 to .99. With all of them taken the file must
  // stay where it is.
  for (int n = 1; n <= 99; ++n) std::ofstream(dir / ("library.corrupt." + std::to_string(n))) << "old";
  put("nope");
  // The message leaves out the part about moving, since nothing was moved, but imported items are
  // off all the same.
  EXPECT_EQ(load_library_state().message, "Drav could not read your Library settings (" + file().string() +
                                              "); imported items stay off until you turn them on again.");
  EXPECT_EQ(*core::read_whole_file(file()), "nope");
  EXPECT_EQ(*core::read_whole_file(dir / "library.corrupt.99"), "old");
}

// The power of root to read any file, given up so "no permission" means the same for root.
bool give_up_read_override() {
  // Version 3 of the capability interface passes its sets as two 32-bit halves, hence the array of
  // two below. A pid of 0 means the calling thread.
  __user_cap_header_struct head{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  if (::syscall(SYS_capget, &head, data) != 0) return false;
  // The capability number is split into a word and a bit: CAP_DAC_OVERRIDE is 1, so word 0, bit 1.
  // Starting from the sets just read leaves the other capabilities as they were.
  for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) data[cap / 32].effective &= ~(1u << (cap % 32));
  return ::syscall(SYS_capset, &head, data) == 0;
}

// The logger is installed as a plain function pointer, which cannot capture anything, so the lines
// it keeps need static storage. After a fork the child fills its own copy.
std::vector<std::string>& warnings() {
  static std::vector<std::string> lines;
  return lines;
}
// Levels other than Warn are dropped, so the count checked in the child is of warnings alone.
void keep_warning(log::Level level, std::string_view target, std::string_view message) {
  if (level == log::Level::Warn) warnings().push_back(std::string(target) + " " + std::string(message));
}

// A file that is there but does not read holds the user's choices: the next change moves it aside
// with a log line and writes its own file, never saving over it.
TEST_F(LibrarySettingsTest, UnreadableFileIsSetAsideWithALogLineNotSavedOver) {
  // The first case holds a lone E9 byte, which is not valid UTF-8, and the second is good JSON
  // behind mode 0000. Both are read failures that come before any JSON parsing.
  struct Case {
    const char* what;
    std::string bytes;
    mode_t mode;
  } cases[] = {
      {"not UTF-8", std::string("{\"enabled\": [\"skill:caf\xE9\"]}"), 0644},
      {"no permission", R"({"enabled": ["skill:mine"]})", 0000},
  };
  for (const Case& c : cases) {
    const fs::path dir = file().parent_path();
    // Clears the copy set aside by the previous case. Otherwise library.corrupt would be taken and
    // this case's file would land under a numbered name.
    fs::remove_all(dir);
    put(c.bytes);
    fs::permissions(file(), static_cast<fs::perms>(c.mode));
    // The change runs in a child, which can drop root's read-anything power for the second case.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The child leaves through _exit on every path, so it never runs the test framework's or the
      // fixture's cleanup, which belongs to the parent. Each step has its own code, so the parent
      // can tell which one failed.
      if (!give_up_read_override()) ::_exit(10);
      log::reset_for_tests();
      if (!log::set_logger(&keep_warning)) ::_exit(11);
      log::set_max_level(5);
      if (update_library_state([](LibrarySettings& s) { turn_on(s, "skill:new", {}); })) ::_exit(12);
      // The line must name the file, and there must be exactly one, so a single failed read is not
      // logged twice.
      const bool logged = warnings().size() == 1 && warnings()[0].starts_with("drav::library could not read " + file().string());
      ::_exit(logged ? 0 : 13);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << c.what;
    EXPECT_EQ(WEXITSTATUS(status), 0) << c.what << " (12: the change failed, 13: no log line)";
    // The move keeps both bytes and mode. Only the child gave up its override, and that lets a
    // root parent still read the mode 0000 copy here.
    EXPECT_EQ(core::read_whole_file(dir / "library.corrupt").value_or("<none>"), c.bytes) << c.what;
    const auto now = core::read_whole_file(file());
    ASSERT_TRUE(now) << c.what;
    // The new file holds only the new key: nothing is merged from the old one. If it does not
    // parse, the default's empty set makes the check fail without a crash.
    EXPECT_EQ(parse_library_settings(*now).value_or(LibrarySettings{}).enabled, std::set<std::string>{"skill:new"}) << c.what;
  }
}

// When it cannot even be moved aside, a change is refused and the file stays as it was.
TEST_F(LibrarySettingsTest, UnreadableFileThatCannotMoveAsideRefusesTheChange) {
  const fs::path dir = file().parent_path();
  fs::create_directories(dir);
  std::ofstream(dir / "library.corrupt") << "old";
  for (int n = 1; n <= 99; ++n) std::ofstream(dir / ("library.corrupt." + std::to_string(n))) << "old";
  // The byte FF cannot occur in UTF-8 text, so the read fails although the JSON around it is well
  // formed.
  put("{\"enabled\": [\"\xFF\"]}");
  const auto refused = update_library_state([](LibrarySettings& s) { turn_on(s, "skill:new", {}); });
  EXPECT_EQ(refused, "Drav could not read your Library settings (" + file().string() +
                         "); imported items stay off until you turn them on again.");
  // The refusal comes before any write, so the user's bytes are still in place.
  EXPECT_EQ(*core::read_whole_file(file()), "{\"enabled\": [\"\xFF\"]}");
}

TEST(LibrarySettings, IsItemEnabledTable) {
  LibrarySettings s;
  s.disabled = {"skill:both", "skill:off"};
  s.enabled = {"skill:both", "skill:imp-on", "skill:appr", "skill:appr-nofp"};
  s.imported["skill:imp-on"] = {};
  s.imported["skill:imp-off"] = {};
  s.pins["skill:appr"] = {"F"};
  struct Row {
    ItemTrust trust;
    bool on;
  };
  // Being disabled beats being enabled, as skill:both shows. An unlisted item is on, but an
  // imported one needs an enabled entry. Where the third field is true, a fingerprint must be
  // among the pins: skill:appr is on with F and off with G. Without a fingerprint, the enabled
  // entry is enough.
  const Row rows[] = {
      {{"skill:plain", std::nullopt, false}, true},
      {{"skill:off", std::nullopt, false}, false},
      {{"skill:both", std::nullopt, false}, false},
      {{"skill:imp-off", std::nullopt, false}, false},
      {{"skill:imp-on", std::nullopt, false}, true},
      {{"skill:new-project", "F", true}, false},
      {{"skill:appr", "F", true}, true},
      {{"skill:appr", "G", true}, false},
      {{"skill:appr-nofp", std::nullopt, true}, true},
  };
  for (const Row& r : rows) EXPECT_EQ(is_item_enabled(r.trust, s), r.on) << r.trust.key << " " << r.trust.fingerprint.value_or("-");
}

TEST(LibrarySettings, OperationsChangeTheSettings) {
  LibrarySettings s;
  LibraryEntry f, g, none;
  f.trust = {"skill:x", "F", true};
  g.trust = {"skill:x", "G", true};
  none.trust = {"skill:x", std::nullopt, true};
  // The entry has no fingerprint, so no pin list is made at all, not even an empty one.
  turn_on(s, "skill:y", {none});
  EXPECT_FALSE(s.pins.contains("skill:y"));
  turn_on(s, "skill:x", {f});
  // F is already pinned, so only G is added, and it goes after F although the call lists it first.
  turn_on(s, "skill:x", {g, f});
  EXPECT_EQ(s.pins.at("skill:x"), (std::vector<std::string>{"F", "G"}));
  // A skill import takes away the enabled mark but leaves both pins. With a record and no enabled
  // mark, the copy that is not from a project is now off.
  record_skill_import(s, "skill:x", {"a", std::nullopt, std::nullopt});
  EXPECT_FALSE(s.enabled.contains("skill:x"));
  EXPECT_EQ(s.pins.at("skill:x").size(), 2u);
  EXPECT_FALSE(is_item_enabled({"skill:x", std::nullopt, false}, s));
  // Turning off also forgets the pins, so a later turn-on has to approve the fingerprints anew.
  turn_off(s, "skill:x");
  EXPECT_TRUE(s.disabled.contains("skill:x"));
  EXPECT_FALSE(s.pins.contains("skill:x"));
  turn_on(s, "mcp:m", {f});
  // After a server import neither a pin nor an enabled mark is left, where a skill import kept its
  // pins.
  record_mcp_import(s, "mcp:m", {"file", std::nullopt, std::nullopt});
  EXPECT_FALSE(s.pins.contains("mcp:m"));
  EXPECT_FALSE(s.enabled.contains("mcp:m"));
  EXPECT_EQ(s.imported.at("mcp:m").imported_from, "file");
}

// Two processes changing the file at once: neither loses the other's change.
TEST_F(LibrarySettingsTest, TwoWritersAtOnceLoseNothing) {
  ASSERT_EQ(save_library_state({}), std::nullopt);
  // Runs in a forked child and never returns to the test body: it ends with 0 after all its
  // changes, or with 3 at the first one refused.
  auto writer = [](const char* mine) {
    for (int i = 0; i < 100; ++i) {
      const std::string key = "skill:" + std::string(mine) + std::to_string(i);
      // Each change reads, edits and rewrites the whole file. If two of them overlapped, the later
      // save would wipe out the key the other had just added.
      if (update_library_state([&](LibrarySettings& s) { i % 2 ? turn_off(s, key) : turn_on(s, key, {}); })) _exit(3);
    }
    _exit(0);
  };
  const pid_t a = fork();
  if (a == 0) writer("a");
  // The second child starts before the first is waited for, so that their changes can overlap.
  const pid_t b = fork();
  if (b == 0) writer("b");
  int sa = 0, sb = 0;
  ASSERT_EQ(waitpid(a, &sa, 0), a);
  ASSERT_EQ(waitpid(b, &sb, 0), b);
  ASSERT_TRUE(WIFEXITED(sa) && WEXITSTATUS(sa) == 0);
  ASSERT_TRUE(WIFEXITED(sb) && WEXITSTATUS(sb) == 0);
  const LibrarySettings s = load_library_state().settings;
  // Two writers with 100 distinct keys each make 200, so one lost change shows as a smaller sum.
  EXPECT_EQ(s.enabled.size() + s.disabled.size(), 200u);
  for (const char* who : {"a", "b"})
    for (int i = 0; i < 100; ++i) {
      const std::string key = "skill:" + std::string(who) + std::to_string(i);
      EXPECT_EQ(s.enabled.contains(key), i % 2 == 0) << key;
      EXPECT_EQ(s.disabled.contains(key), i % 2 == 1) << key;
    }
}

}  // namespace
}  // namespace drav::library
