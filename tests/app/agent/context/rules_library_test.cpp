/*
 * Covers the text built from rule files in the drive folder, the fingerprint of such text, and the
 * agent's view of the library cache. Tests that use settings paths run under a temporary home, so
 * files and folders are made there. The library tests install a scanner of their own and wait for
 * the cache to fill, because the first request for a folder returns an empty view while the scan
 * is still going on. The fingerprint is compared with Python's own hash.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <thread>

#include "support/file_bytes.h"
#include "agent/context/library_index.h"
#include "agent/context/rules_text.h"
#include "agent/context/session_context.h"
#include "settings/data_dirs.h"
#include "support/temp_home.h"
#include "support/x_session.h"

namespace drav::agent {
namespace {

namespace fs = std::filesystem;


class RulesText : public test::TempHomeTest {
 protected:
  fs::path drive() const { return settings::user_data_root() / "drive"; }
};

TEST_F(RulesText, OffTouchesNoDriveFolder) {
  EXPECT_EQ(drive_rules_text(false), "");
  // With the setting off the folder is not even created as a side effect.
  EXPECT_FALSE(fs::exists(drive()));
}

TEST_F(RulesText, WhitespaceOnlyRulesGiveNothing) {
  // A file left empty by trimming gives no heading either, so the result is fully empty.
  drav::test::write_file(drive() / "Personal" / "a.rules.md", "  \n\t\n");
  drav::test::write_file(drive() / "b.rules.md", "\n");
  EXPECT_EQ(drive_rules_text(true), "");
}

TEST_F(RulesText, SortedByPathAndNamedWithoutTheSuffix) {
  drav::test::write_file(drive() / "Personal" / "style.rules.md", "  Use tabs.  \n");
  drav::test::write_file(drive() / "Personal" / "notes.md", "not a rule");
  drav::test::write_file(drive() / "Acme" / "team.rules.md", "Be kind.");
  // Acme sorts before Personal, so team comes first although style is the earlier name. Each body
  // is trimmed, and notes.md is left out for lack of the .rules.md suffix.
  EXPECT_EQ(drive_rules_text(true), "## team\nBe kind.\n\n## style\nUse tabs.");
}

TEST_F(RulesText, CutAt8192BytesOnACharacterBoundaryAndTheThirdFileUnread) {
  // "## a\n" + 4995 + "\n\n" is 5002 bytes; the second block crosses 8192 inside a "é".
  drav::test::write_file(drive() / "1" / "a.rules.md", std::string(4995, 'x'));
  // Builds 4,000 bytes of two-byte characters. The first block, the blank line and the heading
  // take 5,007 bytes, which leaves 3,185 before the limit. That holds 1,592 whole characters, or
  // 3,184 bytes, so the kept text ends at 8,191.
  std::string second;
  while (second.size() < 3999) second += "\xC3\xA9";
  drav::test::write_file(drive() / "2" / "b.rules.md", second);
  drav::test::write_file(drive() / "3" / "c.rules.md", "third");
  const std::string text = drive_rules_text(true);
  const std::string marker = "\n[rules truncated]";
  ASSERT_TRUE(text.ends_with(marker));
  const std::string kept = text.substr(0, text.size() - marker.size());
  EXPECT_EQ(kept.size(), 8191u);  // 8192 would split a two-byte character
  EXPECT_TRUE(kept.starts_with("## a\n" + std::string(4995, 'x') + "\n\n## b\n\xC3\xA9"));
  EXPECT_EQ(text.find("third"), std::string::npos);
}

// The oracle: Python's bytes hash is SipHash-1-3 with zero keys under PYTHONHASHSEED=0 and
// feeds no extra byte, so the text is given with the byte 255 appended.
TEST(RulesTextFingerprint, MatchesPythonsSipHashOnACorpus) {
  test::TempDir dir;
  // The fixed seed gives the same corpus on every run, so a mismatch can be repeated from its
  // index.
  std::mt19937 rng(7);
  std::vector<std::string> texts = {"hello", "", "a", "a ", "\xC3\xA9t\xC3\xA9"};
  for (int i = 0; i < 995; ++i) {
    std::string t(rng() % 40, '\0');
    for (auto& c : t) c = static_cast<char>(rng() % 256);
    texts.push_back(t);
  }
  {
    std::ofstream f(dir / "corpus.bin", std::ios::binary);
    for (const auto& t : texts) {
      // A length goes before each text because the random bytes may include newlines and zeros,
      // which rules out a separator. The script reads it as four bytes, lowest first.
      const std::uint32_t n = static_cast<std::uint32_t>(t.size());
      f.write(reinterpret_cast<const char*>(&n), 4);
      f << t;
    }
  }
  // Python's hash is signed, so the script prints it modulo 2**64 to match the unsigned decimal
  // form of the fingerprint.
  const std::string script =
      "import struct,sys\n"
      "d=open(sys.argv[1],'rb').read();i=0\n"
      "while i<len(d):\n"
      " n=struct.unpack('<I',d[i:i+4])[0];t=d[i+4:i+4+n];i+=4+n\n"
      " h=hash(t+b'\\xff')\n"
      " print('skip' if h==-1 else h%2**64)\n";
  drav::test::write_file(dir / "oracle.py", script);
  const std::string out = test::command_output("PYTHONHASHSEED=0 python3 '" + (dir / "oracle.py").string() + "' '" +
                                               (dir / "corpus.bin").string() + "'");
  std::istringstream in(out);
  std::size_t i = 0, compared = 0;
  for (std::string line; std::getline(in, line); ++i) {
    // Stops before an extra line of output could index past the corpus.
    ASSERT_LT(i, texts.size());
    if (line == "skip") continue;
    EXPECT_EQ(std::to_string(text_fingerprint(texts[i])), line) << i;
    ++compared;
  }
  // If python3 fails to run there are no lines and nothing is compared in the loop. These two
  // counts turn that into a failure.
  EXPECT_EQ(i, texts.size());
  EXPECT_GT(compared, 990u);
  // A fixed value that holds without Python, so a change to the fingerprint shows here too.
  EXPECT_EQ(text_fingerprint("hello"), 16156531084128653017ull);
  EXPECT_NE(text_fingerprint("a"), text_fingerprint("a "));
}

// The agent's view of the library's one cache, with a scan that stands in for the real one.
class LibraryIndex : public test::TempHomeTest {
 protected:
  // The cache is shared by the tests in this process, so it is emptied before as well as after
  // each one.
  void SetUp() override { library::clear_library_cache_for_tests(); }
  // A scanner may refer to local variables of its test, so it must not stay installed once the
  // test is over.
  void TearDown() override {
    (void)library::set_library_scanner_for_tests({});
    library::clear_library_cache_for_tests();
  }
  static library::LibraryItem item(library::LibraryKind kind, std::string name, std::string description, bool on) {
    library::LibraryItem it;
    it.kind = kind;
    it.name = std::move(name);
    it.description = std::move(description);
    it.enabled = on;
    return it;
  }
  static library::LibraryIndex index_of(std::vector<library::LibraryItem> items) {
    library::LibraryIndex index;
    index.items = std::make_shared<const std::vector<library::LibraryItem>>(std::move(items));
    return index;
  }
};

TEST_F(LibraryIndex, TheFirstCallIsEmptyAndALaterOneFilled) {
  // Holds the scan back until the test has looked at the empty state. The first call must return
  // while the scanner is still waiting, so the scan cannot run on the caller's thread.
  std::atomic<bool> open{false};
  library::set_library_scanner_for_tests([&](const std::optional<fs::path>&) {
    while (!open) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return index_of({item(library::LibraryKind::skill, "lint", "Runs\n  the   linters", true),
                     item(library::LibraryKind::skill, "off", "disabled", false),
                     item(library::LibraryKind::prompt, "ask", "a prompt", true),
                     item(library::LibraryKind::mcp, "server", "not the pane's", true)});
  });
  const fs::path folder = home() / "proj";
  auto first = library_for_folder(folder);
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->snapshot()->empty());
  EXPECT_FALSE(loaded_library_items(folder));  // not loaded yet: the record is left out
  EXPECT_EQ(library_skill_lines(folder), "");
  open = true;
  ASSERT_TRUE(test::poll_until([&] { return loaded_library_items(folder) != nullptr; }));
  const auto filled = library_for_folder(folder);
  ASSERT_EQ(filled->snapshot()->size(), 3u);  // skills and prompts; servers are the MCP client's
  // The scanner's order is kept and the disabled skill counts, so the prompt is third.
  EXPECT_EQ(filled->snapshot()->at(2), (LibraryItem{LibraryItem::Kind::Prompt, "ask", "a prompt", true}));
  EXPECT_TRUE(first->snapshot()->empty());  // a holder keeps the index it got
  // While the cache holds the same index the view is the same handle (panes compare it each
  // frame); the cache's own read of the same index agrees.
  EXPECT_EQ(library_for_folder(folder), filled);
  EXPECT_EQ(loaded_library_items(folder), filled->snapshot());
  // Only the enabled skill is listed: the disabled one and the prompt are absent. Runs of blanks
  // and line breaks in the description shrink to one space.
  EXPECT_EQ(library_skill_lines(folder), "- **lint** \xE2\x80\x94 Runs the linters");
  // A new store is a new view.
  library::store_library_cache(folder, std::make_shared<const library::LibraryIndex>(index_of({})));
  EXPECT_NE(library_for_folder(folder), filled);
  EXPECT_TRUE(library_for_folder(folder)->snapshot()->empty());
}

TEST_F(LibraryIndex, LongDescriptionsAreCutAt300Characters) {
  library::set_library_scanner_for_tests([](const std::optional<fs::path>&) {
    // One character over the limit: the first 300 stay and an ellipsis takes the place of the
    // last.
    return index_of({item(library::LibraryKind::skill, "big", std::string(301, 'y'), true)});
  });
  const fs::path folder = home() / "p2";
  (void)library_for_folder(folder);
  // The call above only starts the load and its view is ignored; the lines are read once the items
  // have arrived.
  ASSERT_TRUE(test::poll_until([&] { return loaded_library_items(folder) != nullptr; }));
  EXPECT_EQ(library_skill_lines(folder), "- **big** \xE2\x80\x94 " + std::string(300, 'y') + "\xE2\x80\xA6");
}

TEST_F(LibraryIndex, ConfigFilesOfAFolder) {
  const fs::path config = settings::config_dir();
  const fs::path team = team_shared_library_dir();
  const fs::path repo = home() / "repo";
  // The .git folder is what marks repo as the project root, so a question about src is answered
  // with the file at the root.
  fs::create_directories(repo / ".git");
  fs::create_directories(repo / "src");
  // The order is the user's own files, then the team's, then the project's. The test creates no
  // mcp.json in repo, so a path is listed whether or not the file exists.
  EXPECT_EQ(library_config_files(repo / "src"),
            (std::vector<fs::path>{config / "mcp.json", config / "library.json", team / "mcp.json",
                                   repo / ".drav" / "mcp.json"}));
  // The home folder is never a project root; an excluded folder adds nothing.
  EXPECT_EQ(library_config_files(home()).size(), 3u);
  // The exclusion names the root, yet it holds for src below it: only the three files that belong
  // to no project remain, as when no folder is given.
  exclude_from_check_detection(repo);
  EXPECT_EQ(library_config_files(repo / "src").size(), 3u);
  EXPECT_EQ(library_config_files(std::nullopt).size(), 3u);
}

}  // namespace
}  // namespace drav::agent
