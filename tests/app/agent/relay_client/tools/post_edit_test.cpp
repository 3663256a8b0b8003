/*
 * Holds the syntax check that follows a file edit: whether it is switched on, which language a
 * file name stands for, and the note given when an edit breaks a file. The main table passes old
 * and new text through check_syntax_after_edit and expects a note or silence. Silence has several
 * causes, such as a file that was broken before or one that is too large, so some tests read the
 * support log as well.
 */
#include "agent/relay_client/tools/post_edit.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "support/support_log_capture.h"

namespace drav::relay {
namespace {

// The variable can only switch the check off: an argument of false stays false whatever it holds.
// Blanks around the value and its case are ignored, and an unknown word such as "disabled" leaves
// the check on. The variable belongs to the whole process, so it is removed at the end for the
// tests that follow.
TEST(PostEditCheck, EnabledSwitch) {
  struct Case {
    const char* value;  // null: unset
    bool want;
  } cases[] = {{nullptr, true}, {" OFF ", false}, {"0", false}, {"No", false},
               {"false", false}, {"disabled", true}, {"", true}};
  for (const auto& c : cases) {
    if (c.value) ::setenv("DRAV_EDIT_SYNTAX_CHECK", c.value, 1);
    else ::unsetenv("DRAV_EDIT_SYNTAX_CHECK");
    EXPECT_EQ(syntax_check_enabled(true), c.want) << (c.value ? c.value : "unset");
    EXPECT_FALSE(syntax_check_enabled(false));
  }
  ::unsetenv("DRAV_EDIT_SYNTAX_CHECK");
}

TEST(PostEditCheck, LanguageByName) {
  EXPECT_EQ(syntax_lang_for_path("a/B.PY"), SyntaxLang::Python);
  EXPECT_EQ(syntax_lang_for_path("x.mjs"), SyntaxLang::JsModule);
  // Some .json files may hold comments and are told apart by name, as here, or by lying in a
  // .vscode folder. The folder matches in any case and with either kind of slash.
  EXPECT_EQ(syntax_lang_for_path("tsconfig.base.json"), SyntaxLang::Jsonc);
  EXPECT_EQ(syntax_lang_for_path("p/.VSCode/settings.json"), SyntaxLang::Jsonc);
  EXPECT_EQ(syntax_lang_for_path("p\\.vscode\\launch.json"), SyntaxLang::Jsonc);
  EXPECT_EQ(syntax_lang_for_path("data.json"), SyntaxLang::Json);
  EXPECT_EQ(syntax_lang_for_path("biome.json"), SyntaxLang::Jsonc);
  EXPECT_EQ(syntax_lang_for_path("c.yml"), SyntaxLang::Yaml);
  // A leading dot alone does not make an extension, so no language is found.
  EXPECT_EQ(syntax_lang_for_path(".bashrc"), std::nullopt);
  EXPECT_EQ(syntax_lang_for_path("Makefile"), std::nullopt);
  EXPECT_EQ(syntax_lang_for_path("n.txt"), std::nullopt);
}

// Searches the captured log lines for a fragment, so a test need not spell out a whole record.
class PostEditLog : public test::SupportLogCapture {
 protected:
  bool logged(const std::string& what) {
    for (const auto& l : lines())
      if (l.find(what) != std::string::npos) return true;
    return false;
  }
};

// Positions count from 1: in {"a": 1,} the error is the closing brace at column 9, and in "y = ("
// the bracket at column 5. The same text with a comment and trailing commas passes as
// tsconfig.json and fails as data.json, which shows that the name picks the rules.
TEST_F(PostEditLog, NotesAndSilences) {
  // An empty old_text means there was no file before, and whole goes with the "was written"
  // wording. A row with local false still expects a note for TOML but silence for Python.
  struct Case {
    bool whole;
    const char* path;
    std::optional<std::string> old_text;
    std::string new_text;
    bool local;
    // Holds just the start of the note, as the checker's own words come after it; empty means
    // silence.
    std::optional<std::string> want;
  } cases[] = {
      {false, "a.json", "{\"a\": 1}", "{\"a\": 1,}", true,
       "The edit was applied, but a.json no longer parses as JSON: line 1, col 9: "},
      {false, "a.json", "{\"a\": 1,,}", "{\"a\": 1,}", true, std::nullopt},  // broken before
      {true, "new.yaml", std::nullopt, "a: [1\n", true, "The file was written, but new.yaml does not parse as YAML: "},
      {false, "tsconfig.json", "{}", "{\n  // c\n  \"a\": [1,],\n}", true, std::nullopt},
      {false, "data.json", "{}", "{\n  // c\n  \"a\": [1,],\n}", true,
       "The edit was applied, but data.json no longer parses as JSON: line 2, col 3: "},
      {false, "a.py", "x = 1\n", "x = (\n", false, std::nullopt},  // remote pane
      {false, "a.toml", "a = 1\n", "a = = 1\n", false, "The edit was applied, but a.toml no longer parses as TOML: "},
      {false, "same.json", "{", "{", true, std::nullopt},
      {true, "new.js", std::nullopt, "let = ;", true, std::nullopt},
      {false, "a.py", "x = 1\n", "x = 1\ny = (\n", true,
       "The edit was applied, but a.py no longer parses as Python: line 2, col 5: "},
      {false, "a.sh", "echo", "if", true, std::nullopt},
      {false, "a.js", "let a = 1;\n", "let a = ;\n", true,
       "The edit was applied, but a.js no longer parses as JavaScript: line 1, col 9: "},
      {false, "m.mjs", "export const a = 1;\n", "export const a = ;\n", true,
       "The edit was applied, but m.mjs no longer parses as JavaScript: line 1"},
      {false, "c.cjs", "module.exports = 1;\n", "module.exports = ;\n", true,
       "The edit was applied, but c.cjs no longer parses as JavaScript: line 1"},
      {false, "tsconfig.json", "{ // c\n}", "{ // c\n \"a\" }", true,
       "The edit was applied, but tsconfig.json no longer parses as JSON: line 2"},
  };
  EXPECT_EQ(kSyntaxCheckDeadline, std::chrono::seconds(2));
  for (const auto& c : cases) {
    // The view points into the row's own string, which outlives the call, and stays empty for a
    // new file.
    std::optional<std::string_view> old;
    if (c.old_text) old = *c.old_text;
    // The checkers are real programs: a loaded machine can take longer than the 2 s a check
    // gets, which ends it in silence (the default is held below).
    const auto note = check_syntax_after_edit(c.whole, c.path, old, c.new_text, c.local, std::chrono::seconds(60));
    if (!c.want) {
      EXPECT_EQ(note, std::nullopt) << c.path << " " << c.new_text;
      continue;
    }
    ASSERT_TRUE(note) << c.path << " " << c.new_text;
    EXPECT_TRUE(note->starts_with(*c.want)) << *note;
    // A note longer than the expected start shows that a position or a reason really follows.
    EXPECT_GT(note->size(), c.want->size()) << *note;
  }
  // The check's time is its own; a loaded machine can make it a millisecond or two.
  bool toml_broke = false;
  // Both fragments must be in one line, so that another language's result cannot stand in for
  // TOML's.
  for (const auto& l : lines())
    toml_broke |= l.find(R"({"event":"syntax_check","lang":"toml","ms":)") != std::string::npos &&
                  l.find(R"(,"outcome":"broke"})") != std::string::npos;
  EXPECT_TRUE(toml_broke);
  EXPECT_TRUE(logged(R"("outcome":"broke")"));
}

TEST_F(PostEditLog, TooLargeIsLoggedAndSilent) {
  // The comma before the bracket would break this JSON at any size, so the silence comes from its
  // length of just over 3 MiB. The log entry tells that skip apart from a text that parsed.
  std::string big = "[" + std::string(3u << 20, ' ') + "1,]";
  EXPECT_EQ(check_syntax_after_edit(false, "big.json", std::string_view("[]"), big, true), std::nullopt);
  EXPECT_TRUE(logged(R"("outcome":"too_large")"));
}

TEST(PostEditCheck, FailureNoteWhereForms) {
  EXPECT_EQ(syntax_failure_note(false, "a.py", SyntaxLang::Python, true, SyntaxVerdict::failed(3, std::nullopt, "")),
            "The edit was applied, but a.py no longer parses as Python: line 3: syntax error");
  EXPECT_EQ(syntax_failure_note(true, "b.toml", SyntaxLang::Toml, false, SyntaxVerdict::failed(0, 4, "bad")),
            "The file was written, but b.toml does not parse as TOML: bad");
}

}  // namespace
}  // namespace drav::relay
