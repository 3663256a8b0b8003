#include <gtest/gtest.h>

#include "review/lang.h"
#include "review_git_fixture.h"

namespace drav::review {
namespace {
namespace fs = std::filesystem;

TEST(ReviewFallback, IdentifierAtFollowsTheWordRules) {
  struct Case {
    const char* line;
    std::size_t index;
    std::optional<std::string> word;
  };
  const std::vector<Case> cases = {
      {"call format_args!(x)", 10, "format_args"},
      {"fn main", 0, std::nullopt},         // shorter than 3 bytes
      {"if x", 1, std::nullopt},
      {"self.x", 2, std::nullopt},          // keyword
      {"None", 0, std::nullopt},
      {"return_value", 0, "return_value"},  // a keyword only as a whole word
      {"x1 = 2", 0, std::nullopt},
      {"2nd", 1, std::nullopt},             // leading digit
      {"a b", 1, std::nullopt},             // a space
      {"abc", 3, std::nullopt},             // past the end
      {"\xc3\xa9t\xc3\xa9 = 1", 1, "\xc3\xa9t\xc3\xa9"},  // indices count characters
      {"x = \xd9\xa3" "ab", 5, std::nullopt},  // begins with an Arabic-Indic digit
      {"\xce\xbb\xce\xbc_f(", 2, "\xce\xbb\xce\xbc_f"},
  };
  for (const auto& c : cases) EXPECT_EQ(identifier_at(c.line, c.index), c.word) << c.line << " @" << c.index;
}

TEST(ReviewFallback, DocumentWordsAndMergedCompletions) {
  EXPECT_EQ(word_completions("foo for fo format foo", "fo"), (std::vector<std::string>{"foo", "for", "format"}));
  EXPECT_EQ(word_completions("b a_9 ab abc a1 a", "a"), (std::vector<std::string>{"a1", "a_9", "ab", "abc"}));
  std::string many;
  for (char c = 'z'; c >= 'p'; --c) many += std::string("w") + c + " ";
  EXPECT_EQ(word_completions(many, "w"), (std::vector<std::string>{"wp", "wq", "wr", "ws", "wt", "wu", "wv", "ww"}));
  EXPECT_EQ(merge_completions({"foobar"}, {"foo", "foobar"}, "fo", 8), (std::vector<std::string>{"foobar", "foo"}));
  EXPECT_EQ(merge_completions({"fo", "1fo", "fox", "bar"}, {"fob", "foc"}, "fo", 2), (std::vector<std::string>{"fox", "fob"}));
}

TEST(ReviewFallback, LabelsAndSyntaxNames) {
  test::TempDir dir;
  EXPECT_STREQ(language_server_for_project(dir.path()), "language tools");
  fs::create_directories(dir / "package.json");  // a folder counts
  test::touch_file(dir / "go.mod");
  EXPECT_STREQ(language_server_for_project(dir.path()), "typescript-language-server");
  test::touch_file(dir / "Cargo.toml");
  EXPECT_STREQ(language_server_for_project(dir.path()), "rust-analyzer");
  EXPECT_EQ(syntax_of_path("src/main.rs"), "rs");
  EXPECT_EQ(syntax_of_path("Makefile"), "txt");
  EXPECT_EQ(syntax_of_path("a.tar.gz"), "gz");
}

class ReviewFallbackRepo : public test::ReviewRepoTest {};

TEST_F(ReviewFallbackRepo, GrepDefinitionTakesTheCommentsDirectlyAbove) {
  write("src/lib.rs",
        "use std::io;\n"
        "\n"
        "/// Loads the items\n"
        "///   from disk.\n"
        "pub fn load_items(n: usize) -> Vec<u8> {\n"
        "  vec![]\n"
        "}\n"
        "// Not this one.\n"
        "\n"
        "fn bare_one() {}\n");
  write("tool.py",
        "# Parses the input\n"
        "#\n"
        "# quickly.\n"
        "def parse_input(x):\n"
        "    return x\n");
  write("first.py", "def top_level():\n  pass\n");
  commit();
  const auto load = grep_definition(repo, "load_items");
  ASSERT_TRUE(load);
  EXPECT_EQ(*load, (HoverEntry{"src/lib.rs", "Loads the items from disk.", 5}));
  // A blank line ends the walk at once: the code of the hit is the summary.
  EXPECT_EQ(grep_definition(repo, "bare_one"), (HoverEntry{"src/lib.rs", "fn bare_one() {}", 10}));
  // "#" comments, an empty one kept as an empty piece between the others.
  EXPECT_EQ(grep_definition(repo, "parse_input"), (HoverEntry{"tool.py", "Parses the input  quickly.", 4}));
  EXPECT_EQ(grep_definition(repo, "top_level"), (HoverEntry{"first.py", "def top_level():", 1}));
  // The word must end where the pattern says.
  EXPECT_EQ(grep_definition(repo, "load"), std::nullopt);
  EXPECT_EQ(grep_definition(repo, "missing_name"), std::nullopt);
}

TEST_F(ReviewFallbackRepo, ALongCommentIsCutAtTwoHundredFortyBytes) {
  std::string comment = "// ";
  for (int i = 0; i < 130; ++i) comment += "\xc3\xa9";  // 260 bytes
  write("a.rs", comment + "\nfn long_doc() {}\n");
  commit();
  const auto e = grep_definition(repo, "long_doc");
  ASSERT_TRUE(e);
  std::string want;
  for (int i = 0; i < 120; ++i) want += "\xc3\xa9";
  EXPECT_EQ(e->text, want + "\u2026");
}

class ReviewFallbackCargo : public test::TempHomeTest {
 protected:
  void SetUp() override {
    // Debian's cargo and rustc, whatever else PATH holds.
    temp_home_.set_env("PATH", "/usr/bin:/bin");
    test::write_file(home() / "ws" / "Cargo.toml", "[workspace]\nmembers = [\"app\", \"other\"]\n");
    for (const char* m : {"app", "other"}) {
      test::write_file(home() / "ws" / m / "Cargo.toml",
                       std::string("[package]\nname = \"") + m + "\"\nversion = \"0.1.0\"\nedition = \"2021\"\n");
    }
    test::write_file(home() / "ws" / "app" / "src" / "main.rs",
                     "fn main() {\n    let unused = 1;\n    println!(\"{}\", undefined_name);\n}\n");
    test::write_file(home() / "ws" / "other" / "src" / "main.rs", "fn main() {}\n");
  }
};

TEST_F(ReviewFallbackCargo, TheCheckGivesTheErrorsOfTheFileOnly) {
  ASSERT_TRUE(fs::exists("/usr/bin/cargo")) << "missing: run scripts/install-deps";
  const auto errors = cargo_check_errors(home() / "ws", "app/src/main.rs");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].first, 3u);
  EXPECT_TRUE(errors[0].second.starts_with("20: error[E0425]: cannot find value `undefined_name` in this scope"))
      << errors[0].second;
  EXPECT_TRUE(cargo_check_errors(home() / "ws", "other/src/main.rs").empty());
  // The member's own path, printed relative to the workspace, matches from inside it too.
  EXPECT_EQ(cargo_check_errors(home() / "ws", "ws/app/src/main.rs").size(), 1u);
}

TEST_F(ReviewFallbackCargo, WithoutCargoTheListIsEmpty) {
  const fs::path empty = home() / "no-tools";
  fs::create_directories(empty);
  temp_home_.set_env("PATH", empty.string());
  EXPECT_TRUE(cargo_check_errors(home() / "ws", "app/src/main.rs").empty());
}

TEST_F(ReviewFallbackCargo, TheWorkersSendTheirAnswerOnce) {
  auto [tx, rx] = core::make_channel<std::vector<ErrorPair>>(1);
  std::thread(cargo_check_worker, std::move(tx), home() / "ws", std::string("app/src/main.rs")).detach();
  const auto got = rx.recv();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->size(), 1u);
  EXPECT_FALSE(rx.recv());
}

}  // namespace
}  // namespace drav::review
