/*
 * Drives the review editor's language features one step at a time, with pump_lsp standing in for a
 * frame and a manual clock for time. A fake server follows a JSON script of waits and frames, and
 * the messages it received are read back for checking. The server runs in real time beside the
 * test, so its effects are awaited with eventually, while quiet times are reached by advancing the
 * clock. Table tests feed the answer parsers directly, and the last tests count the allocations of
 * idle panel frames.
 */
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "drav/core/clock.h"
#include "lsp/client.h"
#include "lsp_fake_server.h"
#include "review/mod.h"
#include "review/services.h"
#include "drav/ui/repaint.h"
#include "support/review_editor_open.h"
#include "support/counted_new.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"
#include "support/ui_harness.h"
#include "review_git_fixture.h"

namespace drav::review {
namespace {

// What the reader stored for one file, read under its lock.
std::vector<lsp::LspDiagnostic> diagnostics_of(lsp::LspClient& c, const std::filesystem::path& path) {
  std::lock_guard lock(c.shared().diagnostics_lock);
  auto it = c.shared().diagnostics_by_file.find(path);
  // Returns a copy, so the caller holds nothing that the reader could change once the lock is
  // released.
  return it == c.shared().diagnostics_by_file.end() ? std::vector<lsp::LspDiagnostic>{} : it->second;
}
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Responses carry no method; they read as the empty string and so drop out.
std::vector<json::Value> with_method(const std::vector<json::Value>& all, const std::string& method) {
  std::vector<json::Value> out;
  for (const auto& m : all)
    if (m.value("method", "") == method) out.push_back(m);
  return out;
}

// Gives a test a temporary home with one C file and a panel made on that home. The scripted server
// is attached by start(), or by the test itself when it must not wait for ready().
class EditorLangServices : public test::TempHomeTest {
 protected:
  core::ManualClock clock;
  fs::path file;
  ReviewPanel panel;
  void SetUp() override {
    file = home() / "src" / "main.c";
    test::write_file(file, "int main(void) { return 0; }\n");
    panel = ReviewPanel::make(home(), false);
  }
  // The steps are pasted behind the initialize reply inside one JSON array, so a non-empty string
  // must begin with a comma. The first request a test makes afterwards has id 2, which the scripts
  // rely on.
  void start(const std::string& steps) {
    panel.lsp = test::start_fake_lsp(home(), "[{\"reply_initialize\": {\"result\": {}}}" + steps + "]", home());
    ASSERT_TRUE(panel.lsp);
    ASSERT_TRUE(test::eventually([&] { return panel.lsp->ready(); }));
  }
  // Waits until the server has recorded enough messages. If the wait gives up, it returns what
  // there is, so callers check the size themselves.
  std::vector<json::Value> received(const std::string& method, std::size_t at_least) {
    std::vector<json::Value> got;
    test::eventually([&] {
      got = with_method(test::fake_lsp_messages(home()), method);
      return got.size() >= at_least;
    });
    return got;
  }
  // Stands for typing: the quiet time is measured from last_edit, so each call starts it anew.
  void edit(const std::string& text) {
    panel.editor->text = text;
    panel.editor->dirty = true;
    panel.editor->last_edit = clock.steady_now();
  }
};

TEST_F(EditorLangServices, QuickEditsSendOneChangeWithTheFinalText) {
  start("");
  ASSERT_TRUE(drav::test::open_in_editor_now(panel, file, 1, clock));
  edit("a");
  clock.advance(100ms);
  pump_lsp(panel, clock);
  edit("ab");
  clock.advance(100ms);
  pump_lsp(panel, clock);
  edit("abc");
  // The first edit is now 450 ms old and the last one 250 ms. Nothing has gone out, so it is the
  // last edit that counts, and the limit must be exceeded, not just reached.
  clock.advance(250ms);
  pump_lsp(panel, clock);  // 250 ms after the last edit: not yet
  EXPECT_TRUE(panel.editor->dirty);
  clock.advance(1ms);
  pump_lsp(panel, clock);
  // The mark clears when the text is sent to the server, although the test has saved nothing.
  EXPECT_FALSE(panel.editor->dirty);
  const auto changes = received("textDocument/didChange", 1);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0]["params"]["textDocument"]["version"], 1);
  EXPECT_EQ(changes[0]["params"]["contentChanges"][0]["text"], "abc");
  const auto opens = received("textDocument/didOpen", 1);
  ASSERT_EQ(opens.size(), 1u);
  EXPECT_EQ(opens[0]["params"]["textDocument"]["languageId"], "c");
  EXPECT_EQ(opens[0]["params"]["textDocument"]["version"], 0);
  EXPECT_EQ(opens[0]["params"]["textDocument"]["uri"], "file://" + file.string());
}

TEST_F(EditorLangServices, AReopenContinuesTheVersionAndSendsChangedTextAtOnce) {
  start("");
  ASSERT_TRUE(drav::test::open_in_editor_now(panel, file, 1, clock));
  edit("changed");
  clock.advance(300ms);
  pump_lsp(panel, clock);
  ASSERT_EQ(panel.editor->version, 1);
  // Reloaded from disk (the edit was never saved): the server holds "changed", so the disk
  // text goes out as version 2, not as a second version 1.
  ASSERT_TRUE(drav::test::open_in_editor_now(panel, file, 1, clock));
  // There is no pump_lsp between the reopening and this check: the opening itself sends the
  // change, without a quiet time.
  EXPECT_EQ(panel.editor->version, 2);
  const auto changes = received("textDocument/didChange", 2);
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[1]["params"]["textDocument"]["version"], 2);
  EXPECT_EQ(changes[1]["params"]["contentChanges"][0]["text"], "int main(void) { return 0; }\n");
  EXPECT_EQ(received("textDocument/didOpen", 1).size(), 1u);
}

TEST_F(EditorLangServices, ACompletionGoesOutAfterTheQuietTimeForAWordOfTwoCharacters) {
  // The first item is dropped because its insert text holds a snippet placeholder; its label is
  // not used instead. A label may be nested in an object, and the text of a textEdit wins over the
  // label, so the last item gives "reticulate" and not "r".
  start(R"(, {"wait": "textDocument/completion"},
            {"frame": {"jsonrpc": "2.0", "id": 2, "result": {"items": [
              {"label": "retval", "insertText": "ret${1:x}"}, {"label": "return_code"}, {"label": "return_code"},
              {"label": {"label": "retry"}}, {"textEdit": {"newText": "reticulate"}, "label": "r"}]}}})");
  ASSERT_TRUE(drav::test::open_in_editor_now(panel, file, 1, clock));
  ReviewEditor& e = *panel.editor;
  e.text = "int ret; int return_value;\nre";
  e.last_edit = clock.steady_now();
  e.completion_wanted = true;
  e.word = "r";
  // The first line takes 27 bytes with its line feed, so two characters into the second line is
  // offset 29.
  e.cursor = 29;
  e.cursor_line = 1;
  e.cursor_character = 2;
  clock.advance(500ms);
  pump_lsp(panel, clock);  // one character: nothing asked
  EXPECT_FALSE(panel.pending_completion);
  e.word = "re";
  e.last_edit = clock.steady_now();
  // The quiet time for completions is 175 ms: nothing is asked at 174, and one more millisecond
  // sends the request.
  clock.advance(174ms);
  pump_lsp(panel, clock);
  EXPECT_FALSE(panel.pending_completion);
  clock.advance(1ms);
  pump_lsp(panel, clock);
  ASSERT_TRUE(panel.pending_completion);
  EXPECT_EQ(panel.pending_completion->id, 2);
  // Cleared on asking, so that later steps do not send the same request again.
  EXPECT_FALSE(e.completion_wanted);
  const auto asked = received("textDocument/completion", 1);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0]["params"]["position"], (json::Value{{"character", 2}, {"line", 1}}));
  // The step must run inside the wait, because pump_lsp is what takes the answer from the client.
  ASSERT_TRUE(test::eventually([&] {
    pump_lsp(panel, clock);
    return !panel.pending_completion;
  }));
  // The server's texts first (no snippet, each once), then the document's words.
  EXPECT_EQ(e.completions, (std::vector<std::string>{"return_code", "retry", "reticulate", "ret", "return_value"}));
}

TEST_F(EditorLangServices, AMovedCursorDiscardsTheAnswer) {
  // The frame with id 50 answers no request. It is sent after the completion answer, so once it
  // can be taken the completion answer has been read too.
  start(R"(, {"wait": "textDocument/completion"}, {"frame": {"jsonrpc": "2.0", "id": 2, "result": [{"label": "readme"}]}},
            {"frame": {"jsonrpc": "2.0", "id": 50, "result": null}})");
  ASSERT_TRUE(drav::test::open_in_editor_now(panel, file, 1, clock));
  ReviewEditor& e = *panel.editor;
  e.completion_wanted = true;
  e.word = "re";
  e.cursor = 2;
  clock.advance(200ms);
  pump_lsp(panel, clock);
  ASSERT_TRUE(panel.pending_completion);
  // Moving the cursor alone, with the word unchanged, is enough to drop the request at the next
  // step.
  e.cursor = 3;
  pump_lsp(panel, clock);
  EXPECT_FALSE(panel.pending_completion);
  // The answer arrives after the one the server sends next; it is never applied.
  ASSERT_TRUE(test::eventually([&] { return panel.lsp->take_response(50).has_value(); }));
  pump_lsp(panel, clock);
  EXPECT_TRUE(e.completions.empty());
}

TEST_F(EditorLangServices, TheFirstTwentyErrorsOfTheServerAreTheEditorsErrors) {
  std::string diags;
  for (int i = 0; i < 35; ++i) {
    if (i) diags += ",";
    // Indices 3, 10, 17, 24 and 31 become warnings (severity 2), which leaves 30 errors, more than
    // the twenty that are kept.
    diags += "{\"range\": {\"start\": {\"line\": " + std::to_string(i) + "}}, \"message\": \"m" + std::to_string(i) +
             "\", \"severity\": " + (i % 7 == 3 ? "2" : "1") + "}";
  }
  start(", {\"wait\": \"textDocument/didOpen\"}, {\"frame\": {\"jsonrpc\": \"2.0\", \"method\": "
        "\"textDocument/publishDiagnostics\", \"params\": {\"uri\": \"" +
        lsp::file_uri_from_path(file) + "\", \"diagnostics\": [" + diags + "]}}}");
  ASSERT_TRUE(drav::test::open_in_editor_now(panel, file, 1, clock));
  ASSERT_TRUE(test::eventually([&] { return !diagnostics_of(*panel.lsp, file).empty(); }));
  pump_lsp(panel, clock);
  std::vector<ErrorPair> want;
  for (int i = 0; i < 35 && want.size() < 20; ++i)
    if (i % 7 != 3) want.emplace_back(i + 1, "m" + std::to_string(i));
  EXPECT_EQ(panel.editor->errors, want);
  EXPECT_EQ(want.back().first, 23u);  // warnings at lines 4, 11 and 18 come before it
}

TEST_F(EditorLangServices, ADefinitionInTheSameFileKeepsADirtyBuffer) {
  const fs::path other = home() / "src" / "util.h";
  test::write_file(other, "int util(void);\n");
  start(R"(, {"wait": "textDocument/definition"},
            {"frame": {"jsonrpc": "2.0", "id": 2, "result": {"uri": ")" + lsp::file_uri_from_path(file) +
        R"(", "range": {"start": {"line": 6, "character": 0}}}}},
            {"wait": "textDocument/hover"},
            {"frame": {"jsonrpc": "2.0", "id": 3, "result": [{"targetUri": ")" + lsp::file_uri_from_path(other) +
        R"(", "targetRange": {"start": {"line": 9}}, "targetSelectionRange": {"start": {"line": 0}}}]}})");
  ASSERT_TRUE(drav::test::open_in_editor_now(panel, file, 1, clock));
  // Just the text changes here, not the dirty mark. The buffer still counts as unsaved when the
  // second answer arrives.
  panel.editor->text = "unsaved";
  panel.pending_definition = lsp::lsp_request(*panel.lsp, "textDocument/definition", nullptr);
  ASSERT_TRUE(test::eventually([&] {
    pump_lsp(panel, clock);
    return !panel.pending_definition;
  }));
  EXPECT_EQ(panel.editor->text, "unsaved");
  EXPECT_EQ(panel.editor->goto_line, 7u);
  // In another file while dirty: it waits for the user's choice.
  lsp::lsp_request(*panel.lsp, "textDocument/hover", nullptr);  // lets the script send its second answer
  // 3 is the id the hover request has just been given; its answer is shaped as a definition and is
  // taken up as one.
  panel.pending_definition = 3;
  ASSERT_TRUE(test::eventually([&] {
    pump_lsp(panel, clock);
    return !panel.pending_definition;
  }));
  EXPECT_EQ(panel.editor->path, file);
  ASSERT_TRUE(panel.pending_open);
  EXPECT_EQ(panel.pending_open->first, other);
  EXPECT_EQ(panel.pending_open->second, 1u);
}

TEST_F(EditorLangServices, PendingRequestsSettleOnceTheServerHasGone) {
  panel.lsp = test::start_fake_lsp(home(), R"([{"reply_initialize": {"result": {}}}, {"exit": 0}])", home());
  ASSERT_TRUE(panel.lsp);
  // The server exits right after its first reply, so the test waits for the end of the reader and
  // not for ready().
  ASSERT_TRUE(test::eventually([&] { return panel.lsp->reader_ended(); }));
  // No requests with ids 7 and 8 were sent, so no answer can settle them; the end of the reader
  // has to.
  panel.pending_definition = 7;
  panel.pending_hover = PendingHover{"f:1:word", 8, "word"};
  pump_lsp(panel, clock);
  EXPECT_FALSE(panel.pending_definition);
  EXPECT_FALSE(panel.pending_hover);
  // The empty hover answer goes to the grep fallback.
  EXPECT_TRUE(panel.grep_hover_job);
}

TEST_F(EditorLangServices, AnEmptyHoverStartsOneGrepFallbackWhoseEmptyAnswerIsKept) {
  // Both frames follow the single hover request. The answer with id 3 is thus on its way before
  // the test enters a pending hover for it, and its null result counts as empty just like the
  // empty contents.
  start(R"(, {"wait": "textDocument/hover"}, {"frame": {"jsonrpc": "2.0", "id": 2, "result": {"contents": ""}}},
            {"frame": {"jsonrpc": "2.0", "id": 3, "result": null}})");
  lsp::lsp_request_hover(*panel.lsp, file, 0, 0);
  panel.pending_hover = PendingHover{"a:0:no_such_word", 2, "no_such_word"};
  ASSERT_TRUE(test::eventually([&] {
    pump_lsp(panel, clock);
    return !panel.pending_hover;
  }));
  ASSERT_TRUE(panel.grep_hover_job);
  EXPECT_EQ(panel.grep_hover_job->key, "a:0:no_such_word");
  // A second empty answer while the search runs starts no other one.
  panel.pending_hover = PendingHover{"b:0:other_word", 3, "other_word"};
  ASSERT_TRUE(test::eventually([&] {
    pump_lsp(panel, clock);
    return !panel.pending_hover;
  }));
  ASSERT_TRUE(test::eventually([&] {
    pump_lsp(panel, clock);
    return !panel.grep_hover_job;
  }));
  // The home is no repository: nothing found, held as the empty value, and asked no more.
  ASSERT_TRUE(panel.hover_cache.contains("a:0:no_such_word"));
  // The subscript would add a missing key with an empty value, so contains has to be asserted
  // first.
  EXPECT_FALSE(panel.hover_cache["a:0:no_such_word"]);
  // The word that came while another search was running leaves no entry, so it is not recorded as
  // having no answer.
  EXPECT_FALSE(panel.hover_cache.contains("b:0:other_word"));
}

TEST_F(EditorLangServices, ACompilerCheckReplacesTheErrorsWithoutAServer) {
  ASSERT_TRUE(drav::test::open_in_editor_now(panel, file, 1, clock));
  panel.editor->errors = {{1, "stale"}};
  panel.editor->checking = true;
  // Takes the place of a running check. With room for one value, the send below returns although
  // the same thread receives it later.
  auto [tx, rx] = core::make_channel<std::vector<ErrorPair>>(1);
  panel.editor->check_rx = std::move(rx);
  pump_lsp(panel, clock);
  EXPECT_TRUE(panel.editor->checking);  // nothing sent yet
  ASSERT_TRUE(tx.send({{10, "5: error[E0425]: x"}}).has_value());
  pump_lsp(panel, clock);
  // The result replaces the list instead of adding to it, so the stale entry is gone.
  EXPECT_EQ(panel.editor->errors, (std::vector<ErrorPair>{{10, "5: error[E0425]: x"}}));
  EXPECT_FALSE(panel.editor->checking);
  EXPECT_FALSE(panel.editor->check_rx);
}

TEST_F(EditorLangServices, AnIdleStepAllocatesNothingAndAsksNoRepaint) {
  start(R"(, {"wait": "textDocument/didOpen"}, {"frame": {"jsonrpc": "2.0", "method": "textDocument/publishDiagnostics",
            "params": {"uri": ")" + lsp::file_uri_from_path(file) +
        R"(", "diagnostics": [{"range": {"start": {"line": 0}}, "message": "e"}]}}}, {"frame": {"jsonrpc": "2.0", "id": 9, "result": 0}})");
  ASSERT_TRUE(drav::test::open_in_editor_now(panel, file, 1, clock));
  // The frame with id 9 is sent after the diagnostics, so once it can be taken they have been
  // stored, and a single step is enough to pick them up.
  ASSERT_TRUE(test::eventually([&] { return panel.lsp->take_response(9).has_value(); }));
  pump_lsp(panel, clock);  // takes the diagnostics once
  ASSERT_EQ(panel.editor->errors.size(), 1u);
  // Starts a new frame, so that the deadline checked below comes from the hundred idle steps and
  // not from the step that took the diagnostics.
  ui::begin_repaint_frame();
  const long allocated = test::allocations_in([&] {
    for (int i = 0; i < 100; ++i) pump_lsp(panel, clock);
  });
  EXPECT_EQ(allocated, 0);
  EXPECT_FALSE(ui::repaint_deadline());
  EXPECT_EQ(panel.editor->errors.size(), 1u);
}

TEST(EditorLangServicesTables, LanguageIdsComeFromTheExactExtension) {
  // Case matters, so "a.RS" is plain text. A name such as ".rs" is all stem and has no extension.
  const std::pair<const char*, const char*> cases[] = {
      {"a.rs", "rust"}, {"a.RS", "plaintext"}, {"a.hpp", "cpp"}, {"a.h", "c"}, {"Makefile", "plaintext"},
      {"a.mts", "typescript"}, {"a.tsx", "typescriptreact"}, {"a.cjs", "javascript"}, {"a.toml", "toml"},
      {"a.txt", "plaintext"}, {".rs", "plaintext"}};
  for (const auto& [path, id] : cases) EXPECT_STREQ(language_id_for_path(path), id) << path;
}

TEST(EditorLangServicesTables, HoverTextsKeepEightLinesAndFiveHundredBytes) {
  auto hover = [](const char* result) { return hover_text_of(json::Value::parse(std::string("{\"result\":") + result + "}")); };
  // Fence lines, the rule and the blank end are dropped, while the indentation of the doc line
  // stays.
  EXPECT_EQ(hover(R"({"contents": {"kind": "markdown", "value": "```c\nint f(void)\n```\n---\n  doc line \n"}})"),
            std::optional<std::string>("int f(void)\n  doc line"));
  // Array parts are joined by line feeds; the number and the object without a value are skipped.
  EXPECT_EQ(hover(R"({"contents": ["a", {"value": "b"}, 5, {"language": "c"}]})"), std::optional<std::string>("a\nb"));
  EXPECT_EQ(hover(R"({"contents": "1\n2\n3\n4\n5\n6\n7\n8\n9\n10"})"), std::optional<std::string>("1\n2\n3\n4\n5\n6\n7\n8"));
  EXPECT_EQ(hover(R"({"contents": ""})"), std::nullopt);
  EXPECT_EQ(hover(R"(null)"), std::nullopt);
  EXPECT_EQ(hover_text_of(json::Value::parse(R"({"error": {"code": 1}})")), std::nullopt);
  std::string long_text;
  for (int i = 0; i < 300; ++i) long_text += "\xc3\xa9";  // 600 bytes of two-byte characters
  // The limit of 500 bytes keeps 250 whole characters. The ellipsis is added on top of it, whereas
  // the cut at eight lines above adds none.
  const auto cut = hover(("{\"contents\": \"" + long_text + "\"}").c_str());
  ASSERT_TRUE(cut);
  EXPECT_EQ(*cut, long_text.substr(0, 500) + "\u2026");
}

TEST(EditorLangServicesTables, DefinitionLocationsAndCompletionTexts) {
  auto loc = [](const char* result) {
    return definition_location_of(json::Value::parse(std::string("{\"result\":") + result + "}"));
  };
  using Loc = std::optional<std::pair<fs::path, std::uint64_t>>;
  // The path is percent-decoded and the line stays counted from 0; the panel adds 1 when it moves
  // the editor.
  EXPECT_EQ(loc(R"({"uri": "file:///a%20b.c", "range": {"start": {"line": 4}}})"), Loc(std::pair{fs::path("/a b.c"), 4}));
  EXPECT_EQ(loc(R"([{"targetUri": "file:///t.c", "targetRange": {"start": {"line": 9}}, "targetSelectionRange": {"start": {"line": 2}}},
                   {"uri": "file:///u.c", "range": {"start": {"line": 1}}}])"),
            Loc(std::pair{fs::path("/t.c"), 2}));
  // An empty list, a uri that is not a file and a negative line all give no location.
  EXPECT_EQ(loc(R"([])"), std::nullopt);
  EXPECT_EQ(loc(R"({"uri": "untitled:x", "range": {"start": {"line": 1}}})"), std::nullopt);
  EXPECT_EQ(loc(R"({"uri": "file:///x", "range": {"start": {"line": -1}}})"), std::nullopt);
  // "a$b" is dropped for its dollar sign, an empty insertText falls back to the label, a label
  // that is a number gives nothing, and the repeated "x" is kept once.
  const auto texts = completion_texts_of(json::Value::parse(
      R"({"result": [{"label": "a$b"}, {"insertText": "", "label": "lbl"}, {"label": 5}, {"label": "x"}, {"label": "x"}]})"));
  EXPECT_EQ(texts, (std::vector<std::string>{"lbl", "x"}));
  std::string many = "{\"result\": [";
  for (int i = 0; i < 50; ++i) many += std::string(i ? "," : "") + "{\"label\": \"w" + std::to_string(i) + "\"}";
  // Fifty different labels are cut to the first limit of 40 texts.
  EXPECT_EQ(completion_texts_of(json::Value::parse(many + "]}")).size(), 40u);
}

}  // namespace
}  // namespace drav::review

// The panel's frame, once its list has arrived and nothing moves, allocates nothing.
namespace drav::review {
namespace {

class ReviewPanelIdle : public test::ReviewRepoTest {};

TEST_F(ReviewPanelIdle, AnIdleFrameOfThePanelAllocatesNothing) {
  write("src/a.txt", "one\n");
  write("b.txt", "bee\n");
  commit();
  // Both files now differ from the commit, which is why the panel lists two.
  write("src/a.txt", "one\ntwo\n");
  write("b.txt", "be\n");
  test::UiHarness ui{test::HarnessOptions{.width = 1000, .height = 700}};
  core::ManualClock clock;
  ReviewPanel panel = ReviewPanel::make(repo, true);
  // The deadline uses the real clock, because the worker runs in real time and the manual clock
  // stands still.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Idle once the list and its colours are in: until then a worker is still allocating.
  while ((panel.loading || panel.colours_rx) && std::chrono::steady_clock::now() < deadline) {
    ui.run(1, [&] { panel.show(ui::Rect{{0, 0}, {600, 700}}, clock); });
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(panel.files.size(), 2u);
  ui.move_mouse(900, 650);  // off the panel
  // These frames let the panel settle after the mouse has moved, so the measured frame is not the
  // first one to see the new position.
  ui.run(30, [&] { panel.show(ui::Rect{{0, 0}, {600, 700}}, clock); });
  // Starts at -1 so that the check fails if the measuring callback is not run.
  long allocated = -1;
  // The count wraps the panel's own call inside the frame, which keeps the harness's allocations
  // around it out of the result.
  ui.run(1, [&] { allocated = test::allocations_in([&] { panel.show(ui::Rect{{0, 0}, {600, 700}}, clock); }); });
  EXPECT_EQ(allocated, 0);
}

// An editor frame without input, once the field has its colours and completions, allocates
// nothing.
TEST_F(ReviewPanelIdle, AnIdleEditorFrameAllocatesNothing) {
  std::string text;
  // The names run from f0 to f299, so typing "f1" matches many words of the document itself.
  for (int i = 0; i < 300; ++i) text += "fn f" + std::to_string(i) + "() { let s = \"x\"; }\n";
  write("a.rs", text);
  test::UiHarness ui{test::HarnessOptions{.width = 1000, .height = 700}};
  core::ManualClock clock;
  ReviewPanel panel = ReviewPanel::make(repo, false);
  ASSERT_TRUE(drav::test::open_in_editor_now(panel, repo / "a.rs", 120, clock));
  const ui::Rect rect{{0, 0}, {600, 700}};
  ui.run(3, [&] { panel.show(rect, clock); });
  ui.type_text("f1");  // offers f10, f100, …
  ui.run(3, [&] { panel.show(rect, clock); });
  ASSERT_TRUE(panel.editor);
  // Without this check the measured frame might have no completions to deal with, and the test
  // would show less than it claims.
  ASSERT_FALSE(panel.editor->completions.empty());
  ui.move_mouse(900, 650);
  ui.run(30, [&] { panel.show(rect, clock); });
  long allocated = -1;
  ui.run(1, [&] { allocated = test::allocations_in([&] { panel.show(rect, clock); }); });
  EXPECT_EQ(allocated, 0);
}

}  // namespace
}  // namespace drav::review
