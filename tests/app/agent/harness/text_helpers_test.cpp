/*
 * Tests small text and path helpers: making ids fit for file names, finding a free name in a
 * folder, shortening long output, changing indentation, and splitting text into words. The helpers
 * work on UTF-8, so several cases place a multi-byte character where counting bytes would give a
 * different result. Tests that need folders run in a temporary home.
 */
#include "agent/harness/text_helpers.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_home.h"

namespace drav::relay {
namespace {
namespace fs = std::filesystem;

TEST(HarnessHelpers, FileSafeIdReplacesOneMarkPerCharacter) {
  // The last character is two bytes but gives one underscore, so with the slash before it the
  // result ends in two, not three.
  EXPECT_EQ(file_safe_id("conv:42/\xC3\xA9"), "conv_42__");
  EXPECT_EQ(file_safe_id("a-b_C9"), "a-b_C9");
  EXPECT_EQ(file_safe_id(""), "");
}

class HarnessHelpersHome : public test::TempHomeTest {};

TEST_F(HarnessHelpersHome, EvictedDirOfAnEmptyIdEndsInSession) {
  const fs::path p = evicted_dir_for_session("");
  EXPECT_EQ(p.filename(), "session");
  EXPECT_EQ(p.parent_path().filename(), "evicted");
  EXPECT_EQ(evicted_dir_for_session("c:1").filename(), "c_1");
}

TEST_F(HarnessHelpersHome, UniquePathInFolderNumbersTakenNames) {
  const fs::path dir = home() / "dl";
  fs::create_directories(dir);
  for (const char* n : {".env", "archive.tar.gz", "name", "report.pdf", "report (1).pdf"}) std::ofstream(dir / n) << "x";
  struct Case {
    // The number goes before the last extension, and a leading dot does not start one, so ".env"
    // becomes ".env (1)". For "report.pdf" the first number is taken as well, which leads to (2).
    const char* name;
    const char* want;
  } cases[] = {{".env", ".env (1)"},           {"archive.tar.gz", "archive.tar (1).gz"},
               {"name", "name (1)"},           {"report.pdf", "report (2).pdf"},
               {"fresh.txt", "fresh.txt"}};
  for (const auto& c : cases) {
    auto p = unique_path_in_folder(dir, c.name);
    ASSERT_TRUE(p) << c.name;
    EXPECT_EQ(*p, dir / c.want) << c.name;
  }
  std::ofstream(dir / "full") << "x";
  // With the plain name and numbers 1 to 999 all taken, the search gives up and returns nothing.
  for (int n = 1; n <= 999; ++n) std::ofstream(dir / ("full (" + std::to_string(n) + ")")) << "x";
  EXPECT_FALSE(unique_path_in_folder(dir, "full"));
}

TEST(HarnessHelpers, KeepOutputTailCutsAtEightThousandOne) {
  std::string exact(8000, 'a');
  keep_output_tail(exact, true);
  EXPECT_EQ(exact.size(), 8000u);

  // At 8,001 bytes the text is over the limit and shrinks to its last 6,000, not to 8,000, so
  // 2,001 bytes are reported as omitted. The flag adds the note and does not change the cut.
  std::string over = std::string(2001, 'h') + std::string(6000, 't');
  std::string bare = over;
  keep_output_tail(over, true);
  EXPECT_EQ(over,
            "\n(Omitted 2001 bytes from this view. The full result is what the model received; if it crossed the "
            "spill threshold its read_file pointer is at the end of that result.)\n" +
                std::string(6000, 't'));
  keep_output_tail(bare, false);
  EXPECT_EQ(bare, std::string(6000, 't'));
}

TEST(HarnessHelpers, KeepOutputTailNeverStartsInsideACharacter) {
  // "€" is 3 bytes; the 6,000-byte cut lands on its second byte.
  std::string text = std::string(3000, 'a') + "\xE2\x82\xAC" + std::string(5998, 'z');
  keep_output_tail(text, false);
  EXPECT_EQ(text, std::string(5998, 'z'));
  EXPECT_LT(text.size(), 6000u);
}

TEST(HarnessHelpers, ReindentLinesSkipsBlankPieces) {
  // One leading unit is replaced per line, so the second line keeps its other four spaces. The
  // last piece is all spaces and stays as it is.
  const auto lines = reindent_lines("    a\n        b\n\n    ", "    ", "\t");
  EXPECT_EQ(lines, (std::vector<std::string>{"\ta", "\t    b", "", "    "}));
}

TEST(HarnessHelpers, WordSetAndSharedCount) {
  using Set = std::set<std::string, std::less<>>;
  EXPECT_EQ(word_set("foo_bar(baz, 42)"), (Set{"foo_bar", "baz", "42"}));
  EXPECT_EQ(word_set("a.b-c"), (Set{"a", "b", "c"}));
  EXPECT_EQ(word_set("na\xC3\xAFve Foo foo"), (Set{"na\xC3\xAFve", "Foo", "foo"}));
  EXPECT_EQ(shared_word_count(word_set("a b c"), word_set("c d a")), 2u);
}

TEST(HarnessHelpers, SplitTokensSplitsOnUnicodeSpaceAndControls) {
  // The literal is split before "four" because a hex escape takes in as many hex digits as follow,
  // and "f" is one.
  EXPECT_EQ(split_tokens("  one\ttwo\x01three\xC2\xA0" "four\n"),
            (std::vector<std::string_view>{"one", "two", "three", "four"}));
  EXPECT_TRUE(split_tokens(" \n ").empty());
}

}  // namespace
}  // namespace drav::relay
