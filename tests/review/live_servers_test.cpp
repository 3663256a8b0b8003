// The panel's language services against the real clangd.
#include <gtest/gtest.h>

#include "lsp/client.h"
#include "lsp_fake_server.h"
#include "review/mod.h"
#include "review/services.h"
#include "support/review_editor_open.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"
#include "support/test_dirs.h"

#include <functional>

namespace drav::review {
namespace {
namespace fs = std::filesystem;

// Runs each test on a small C project whose folder name is the parameter, so paths with and
// without characters that need escaping in a URI go through the same steps.
class LspClientClangd : public test::TempHomeTest, public ::testing::WithParamInterface<const char*> {
 protected:
  fs::path root;
  void SetUp() override {
    temp_home_.set_env("PATH", "/usr/bin:/bin");
    root = home() / GetParam();
    test::write_file(root / "util.h", "struct point { int x; };\n/* The value. */\nint util_value(void);\n");
    test::write_file(root / "main.c",
                     "#include \"util.h\"\n\nint main(void) {\n  int n = util_value();\n  struct point q = n;\n"
                     "  return q.x;\n}\n");
    // Besides giving clangd the compile command, this file is a marker that makes the panel choose
    // clangd.
    test::write_file(root / "compile_commands.json",
                     "[{\"directory\": \"" + root.string() + "\", \"file\": \"" + (root / "main.c").string() +
                         "\", \"arguments\": [\"cc\", \"-c\", \"main.c\"]}]");
  }
  template <class F>
  bool pump_until(ReviewPanel& p, F f) {
    return test::eventually([&] {
      // Answers reach the panel's fields only through pump_lsp, so each poll pumps before it
      // looks.
      pump_lsp(p, core::system_clock());
      return f();
    });
  }
};

TEST_P(LspClientClangd, DiagnosticsHoverAndDefinition) {
  ASSERT_TRUE(fs::exists("/usr/bin/clangd")) << "missing: run scripts/install-deps";
  ReviewPanel panel = ReviewPanel::make(root, false);
  start_language_server(panel);
  // On failure the panel's status tells why there is no client.
  ASSERT_TRUE(panel.lsp) << panel.language_status.value_or("");
  EXPECT_STREQ(panel.lsp->server_name(), "clangd");
  ASSERT_TRUE(pump_until(panel, [&] { return panel.lsp->ready(); }));
  const fs::path main = root / "main.c";
  ASSERT_TRUE(drav::test::open_in_editor_now(panel, main, 1));
  ASSERT_TRUE(pump_until(panel, [&] { return !panel.editor->errors.empty(); }));
  EXPECT_EQ(panel.editor->errors[0].first, 5u) << panel.editor->errors[0].second;

  panel.pending_hover = PendingHover{"main.c:3:util_value", lsp::lsp_request_hover(*panel.lsp, main, 3, 12), "util_value"};
  ASSERT_TRUE(pump_until(panel, [&] { return !panel.pending_hover; }));
  ASSERT_TRUE(panel.hover_cache.contains("main.c:3:util_value"));
  // The subscript would insert a missing key, so contains is asserted first. The value is checked
  // as well, since a key can be present with nothing under it.
  const auto& entry = panel.hover_cache["main.c:3:util_value"];
  ASSERT_TRUE(entry);
  EXPECT_NE(entry->text.find("util_value"), std::string::npos) << entry->text;
  // Seven newlines mean at most eight lines of hover text.
  EXPECT_LE(std::count(entry->text.begin(), entry->text.end(), '\n'), 7);
  EXPECT_LE(entry->text.size(), 503u);

  panel.pending_definition = lsp::lsp_request(*panel.lsp, "textDocument/definition", lsp::lsp_position_params(main, 3, 12));
  ASSERT_TRUE(pump_until(panel, [&] { return !panel.pending_definition; }));
  // The definition opens its file through the editor's read on a worker.
  ASSERT_TRUE(drav::test::take_editor_load(panel));
  ASSERT_TRUE(panel.editor);
  EXPECT_EQ(panel.editor->path, root / "util.h");
  // The declaration stands on the third line of util.h, after the struct and the comment.
  EXPECT_EQ(panel.editor->goto_line, 3u);
}

// Test names may hold only letters, digits and underscores, so the folder names cannot serve as
// suffixes.
INSTANTIATE_TEST_SUITE_P(Folders, LspClientClangd, ::testing::Values("fixture", "c++ proj"),
                         [](const auto& info) { return std::string(info.index ? "SpaceAndPlus" : "Plain"); });

}  // namespace
}  // namespace drav::review

namespace drav::review {
namespace {

struct NodeServerCase {
  const char* name;
  const char* marker;
  const char* file;
  const char* text;
  std::uint64_t error_line;        // 1-based line of the type error
  // Zero-based, unlike error_line. In the pyright case error_line 6 is the assignment to x, while
  // hover_line 6 is the call on the line after it.
  std::uint32_t hover_line, hover_character;
  const char* hover_has;           // a piece of the hover text
  std::uint32_t complete_line, complete_character;
  const char* word;                // the word before the cursor there
  const char* completion;          // a completion the server must offer
};

// GoogleTest finds this overload by the type's namespace; without it a failure would print the
// struct as raw bytes.
void PrintTo(const NodeServerCase& c, std::ostream* os) { *os << c.name; }

// Runs each test on a one-file project built from the parameter, with a marker that picks the
// server. The servers come from the tests' own node_modules, placed ahead of the system folders on
// PATH.
class LiveNodeServers : public test::TempHomeTest, public ::testing::WithParamInterface<NodeServerCase> {
 protected:
  fs::path root;
  void SetUp() override {
    const fs::path bin = fs::path(test::source_dir()) / "tests/peers/node_modules/.bin";
    temp_home_.set_env("PATH", bin.string() + ":/usr/bin:/bin");
    root = home() / "proj";
    // package.json has to parse as JSON, so it gets an empty object; a blank line is already valid
    // TOML.
    test::write_file(root / GetParam().marker, std::string(GetParam().marker) == "package.json" ? "{}\n" : "\n");
    test::write_file(root / GetParam().file, GetParam().text);
  }
  bool pump_until(ReviewPanel& p, const std::function<bool()>& f) {
    return test::eventually([&] {
      pump_lsp(p, core::system_clock());
      return f();
    });
  }
};

TEST_P(LiveNodeServers, HoverErrorsAndMergedCompletions) {
  const NodeServerCase& c = GetParam();
  ReviewPanel panel = ReviewPanel::make(root, false);
  start_language_server(panel);
  ASSERT_TRUE(panel.lsp) << panel.language_status.value_or("") << " (run scripts/install-deps)";
  EXPECT_STREQ(panel.lsp->server_name(), c.name);
  ASSERT_TRUE(pump_until(panel, [&] { return panel.lsp->ready(); }));
  const fs::path file = root / c.file;
  ASSERT_TRUE(drav::test::open_in_editor_now(panel, file, 1));
  // Searches for the expected line instead of taking the first error, because the unfinished word
  // on the last line can be reported too.
  ASSERT_TRUE(pump_until(panel, [&] {
    for (const auto& [line, message] : panel.editor->errors)
      if (line == c.error_line) return true;
    return false;
  })) << "no error on line " << c.error_line;

  panel.pending_hover = PendingHover{"k", lsp::lsp_request_hover(*panel.lsp, file, c.hover_line, c.hover_character), "w"};
  ASSERT_TRUE(pump_until(panel, [&] { return !panel.pending_hover; }));
  ASSERT_TRUE(panel.hover_cache["k"]);
  EXPECT_NE(panel.hover_cache["k"]->text.find(c.hover_has), std::string::npos) << panel.hover_cache["k"]->text;

  ReviewEditor& e = *panel.editor;
  // The editor state that typing would leave is set by hand: the word, the position after it and
  // the wish for completions.
  e.word = c.word;
  e.cursor_line = c.complete_line;
  e.cursor_character = c.complete_character;
  e.cursor = 1;
  e.completion_wanted = true;
  // Dated a second back so the edit looks settled rather than just typed.
  e.last_edit = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  // Both have to be clear: pending_completion is also empty before the request is sent, so alone
  // it could end the wait too early.
  ASSERT_TRUE(pump_until(panel, [&] { return !e.completion_wanted && !panel.pending_completion; }));
  EXPECT_NE(std::find(e.completions.begin(), e.completions.end(), c.completion), e.completions.end())
      << ::testing::PrintToString(e.completions);
  EXPECT_LE(e.completions.size(), 8u);
  for (const auto& t : e.completions) {
    // A dollar sign would mean that a snippet placeholder reached the list as plain text.
    EXPECT_EQ(t.find('$'), std::string::npos) << t;
    EXPECT_TRUE(t.starts_with(c.word)) << t;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Servers, LiveNodeServers,
    ::testing::Values(
        NodeServerCase{"pyright", "pyproject.toml", "main.py",
                       "def greet_person(name: str) -> str:\n    \"\"\"Says hello.\"\"\"\n    return \"hi \" + name\n\n\n"
                       "x: int = \"text\"\ngreet_person(\"a\")\ngreet_p\n",
                       6, 6, 2, "Says hello", 7, 7, "greet_p", "greet_person"},
        NodeServerCase{"typescript-language-server", "package.json", "main.ts",
                       "/** Adds two numbers. */\nfunction addTwo(a: number, b: number): number {\n  return a + b;\n}\n"
                       "const s: string = addTwo(1, 2);\naddTwo(1, 2);\naddT\n",
                       5, 5, 2, "Adds two numbers", 6, 4, "addT", "addTwo"}),
    [](const auto& info) { return std::string(info.index ? "TypeScript" : "Pyright"); });

}  // namespace
}  // namespace drav::review
