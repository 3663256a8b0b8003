// The file cards' colours and open button, and the panel's file editor, in the harness with
// real git repositories, the real clangd and cargo.
#include <imgui.h>
#include <imgui_internal.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "agent/ui/markdown_view/highlight.h"
#include "drav/core/atomic_file.h"
#include "drav/core/clock.h"
#include "drav/core/file_read.h"
#include "drav/core/utf8.h"
#include "drav/ui/font_id.h"
#include "drav/ui/text_editor.h"
#include "drav/ui/widgets.h"
#include "lsp/client.h"
#include "review/editor.h"
#include "review/highlight.h"
#include "review/mod.h"
#include "review/panel_frame.h"
#include "review/services.h"
#include "review_git_fixture.h"
#include "support/review_editor_open.h"
#include "support/ui_harness.h"

namespace drav::review {
namespace {
namespace fs = std::filesystem;

ImGuiWindow* find_window(ImGuiContext* ctx, std::string_view part) {
  ImGui::SetCurrentContext(ctx);
  for (ImGuiWindow* w : GImGui->Windows)
    if (std::string_view(w->Name).find(part) != std::string_view::npos && w->Active) return w;
  return nullptr;
}

// The colour a Markdown code block gives the byte at `at` of `line`.
ui::Rgba code_block_colour(std::string_view line, std::string_view lang, std::size_t at) {
  const ui::LayoutJob& job = agent::highlighted_code_job(line, lang, 13);
  for (const auto& s : job.sections)
    if (s.byte_begin <= at && at < s.byte_end) return s.format.color;
  return {};
}

ui::Rgba run_colour(const std::vector<ColourRun>& runs, std::size_t at, ui::Rgba plain) {
  for (const auto& r : runs)
    if (r.begin <= at && at < r.end) return r.color;
  return plain;
}

TEST(ReviewCards, DiffRowsTakeTheColoursOfACodeBlockOfTheSameLine) {
  test::UiHarness ui;
  ui.run(1, [] {
    const struct {
      const char* line;
      const char* syntax;
      std::size_t keyword;  // a byte of a keyword or string, which must be coloured
    } cases[] = {
        {"fn main() { let x = \"hi\"; }", "rs", 0},
        {"int util_value(void) { return 1; }", "c", 0},
        {"def run(a): return 'x'", "py", 0},
    };
    const ui::Rgba plain = ui::rgb(1, 2, 3);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.line);
      const auto runs = colour_lines({c.line}, c.syntax, agent::code_theme_name(false));
      ASSERT_EQ(runs.size(), 1u);
      EXPECT_NE(run_colour(runs[0], c.keyword, plain), plain);
      const std::string_view line = c.line;
      for (std::size_t i = 0; i < line.size(); ++i) {
        const ui::Rgba mine = run_colour(runs[0], i, plain);
        if (mine == plain) continue;  // the theme's plain text: the row's primary colour
        EXPECT_EQ(mine, code_block_colour(line, c.syntax, i)) << "byte " << i;
      }
    }
    // A file type without a grammar stays plain.
    EXPECT_TRUE(colour_lines({"just words"}, "txt", agent::code_theme_name(false))[0].empty());
  });
}

// A long change list is coloured file by file: the first file's rows show their colours while
// the worker is still on the last, and every row stays plain until its own file is in.
TEST(ReviewCards, ColoursArriveFileByFileAndRowsStayPlainUntilTheirFileIsIn) {
  test::UiHarness ui;
  ui.run(1, [] {
    ReviewPanel panel;
    auto file = [](std::string path, std::uint32_t lines) {
      ChangedFile f;
      f.path = std::move(path);
      DiffHunk h;
      for (std::uint32_t l = 1; l <= lines; ++l)
        h.lines.push_back({"fn f" + std::to_string(l) + "() { let s = \"x\"; }", l, DiffLineKind::Added});
      f.hunks.push_back(std::move(h));
      return f;
    };
    panel.files.push_back(file("a.rs", 3));
    // Long enough that tokenising it takes far longer than the frames that wait below.
    panel.files.push_back(file("b.rs", 60000));
    ASSERT_FALSE(poll_diff_colours(panel));  // starts the worker
    ASSERT_TRUE(panel.colours_rx);
    ASSERT_TRUE(panel.diff_colours);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!file_colours_ready(*panel.diff_colours, 0) && std::chrono::steady_clock::now() < deadline) {
      (void)poll_diff_colours(panel);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(file_colours_ready(*panel.diff_colours, 0));
    EXPECT_FALSE(file_colours_ready(*panel.diff_colours, 1));
    const ui::Rgba plain = ui::rgb(1, 2, 3);
    const std::string& line = panel.files[0].hunks[0].lines[0].text;
    EXPECT_NE(diff_row_galley(panel, 0, 0, line, plain), nullptr);
    EXPECT_EQ(diff_row_galley(panel, 1, 0, panel.files[1].hunks[0].lines[0].text, plain), nullptr);
    // The keyword "fn" takes the colour a code block of the same line gives it.
    EXPECT_EQ(run_colour(panel.diff_colours->runs[0][0], 0, plain), code_block_colour(line, "rs", 0));
    while (panel.colours_rx && std::chrono::steady_clock::now() < deadline) {
      (void)poll_diff_colours(panel);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(panel.colours_rx);
    EXPECT_TRUE(file_colours_ready(*panel.diff_colours, 1));
    EXPECT_EQ(panel.diff_colours->runs[1].size(), 60000u);
  });
}

TEST(ReviewEditorText, WordBeforeAndCharToByteCountCharacters) {
  EXPECT_EQ(word_before("let form", 8), "form");
  EXPECT_EQ(word_before("let form", 6), "fo");
  EXPECT_EQ(word_before("a.b_c", 99), "b_c");
  EXPECT_EQ(word_before("x = ", 4), "");
  EXPECT_EQ(word_before("\xc3\xa9t\xc3\xa9", 3), "\xc3\xa9t\xc3\xa9");  // letters of any script
  EXPECT_EQ(char_to_byte("\xc3\xa9t\xc3\xa9", 1), 2u);
  EXPECT_EQ(char_to_byte("\xc3\xa9t\xc3\xa9", 3), 5u);
  EXPECT_EQ(char_to_byte("abc", 10), 3u);
  // Long texts, where whole words of bytes are counted at once: every index agrees with the
  // core's own walk over the characters.
  std::string mixed;
  for (int i = 0; i < 40; ++i) mixed += i % 3 ? "ab\xc3\xa9" "cd\xe2\x82\xac" : "\xf0\x9f\x98\x80" "xyzwvu";
  const std::size_t n = core::char_count(mixed);
  for (std::size_t i = 0; i <= n + 2; ++i) EXPECT_EQ(char_to_byte(mixed, i), core::char_byte_offset(mixed, i)) << i;
}

// Adjacent runs of one look made one, so two section lists compare by what they paint.
std::vector<ui::TextSection> merged(const std::vector<ui::TextSection>& in) {
  std::vector<ui::TextSection> out;
  for (const auto& s : in) {
    if (s.byte_begin == s.byte_end) continue;
    if (!out.empty() && out.back().byte_end == s.byte_begin && out.back().format == s.format) out.back().byte_end = s.byte_end;
    else out.push_back(s);
  }
  return out;
}

TEST(ReviewEditorText, ColoursKeptThroughEditsMatchAFreshColouring) {
  ui::TextFormat plain;
  plain.font = ui::monospace_font(13);
  plain.color = ui::rgb(200, 200, 200);
  plain.line_height = kEditorRowHeight;
  const std::string theme(review_code_theme());
  const std::vector<std::string> steps = {
      "fn main() {\n    let a = \"x\";\n    let b = 2;\n}\n",
      "fn main() {\n    let ab = \"x\";\n    let b = 2;\n}\n",          // a character inside a line
      "fn main() {\n    let ab = \"x\";\n    let b = 2;\n}\n\n",        // a line feed at the end
      "fn main() {\n    let ab = \"x\";\n    let b = 2;\n}",              // both taken back
      "fn main() {\n    let b = 2;\n}",                                  // a whole line goes
      "fn main() {\n  /* let b = 2;\n}",                                // a comment opens...
      "fn main() {\n  /* let b = 2;\n*/ }",                             // ...and closes
      "fn main() {\n  // x\n  let s = \"a\nb\";\n  /* let b = 2;\n*/ }",  // lines pasted in
      "",
      "let x = 1;",
  };
  EditorColours kept, by_line;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const auto got = merged(kept.sections(steps[i], "rs", theme, plain));
    EditorColours fresh;
    const auto want = merged(fresh.sections(steps[i], "rs", theme, plain));
    EXPECT_EQ(got, want) << "step " << i;
    // The editor's line-by-line form: each line's runs, put at the line's place, paint the same.
    const ui::LineSectionSource& source = by_line.line_source(steps[i], "rs", theme, plain);
    std::vector<ui::TextSection> joined, runs;
    std::size_t at = 0;
    for (std::size_t line = 0;; ++line) {
      const std::size_t nl = steps[i].find('\n', at);
      const std::size_t end = nl == std::string::npos ? steps[i].size() : nl + 1;
      source.line_sections(line, std::string_view(steps[i]).substr(at, end - at), runs);
      for (auto r : runs) {
        r.byte_begin += at;
        r.byte_end += at;
        joined.push_back(r);
      }
      if (nl == std::string::npos) break;
      at = end;
    }
    EXPECT_EQ(merged(joined), want) << "step " << i;
    if (!got.empty()) {
      EXPECT_EQ(got.front().byte_begin, 0u) << "step " << i;
      EXPECT_EQ(got.back().byte_end, steps[i].size()) << "step " << i;
    }
  }
}

class ReviewEditorFrame : public test::ReviewRepoTest {
 protected:
  test::UiHarness ui{test::HarnessOptions{.width = 1000, .height = 700}};
  const ui::Rect rect{{0, 0}, {600, 700}};
  std::optional<ReviewPanel> panel;
  core::ManualClock clock;
  void frames(int n) {
    ui.run(n, [&] {
      if (panel) (void)panel->show(rect, clock);
    });
  }
  bool frames_until(const std::function<bool()>& done, int seconds = 60) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
      frames(1);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  void click(float x, float y) {
    ui.click(x, y);
    frames(4);
  }
  float glyph_w() {
    float w = 0;
    ui.run(1, [&] { w = ui::text_width("M", ui::monospace_font(13)); });
    return w;
  }
  // The first card's header middle and its right edge.
  float card_top() {
    ImGuiWindow* body = find_window(ui.context(), "##rev_body");
    EXPECT_NE(body, nullptr);
    return body ? body->DC.CursorStartPos.y + 10 + 12 : 0;
  }
  float card_right() {
    ImGuiWindow* body = find_window(ui.context(), "##rev_body");
    return body ? body->WorkRect.Max.x - 12 : 0;
  }
  void open(const fs::path& rel, const std::string& text, std::uint64_t line = 1) {
    write(rel, text);
    if (!panel) panel = ReviewPanel::make(repo, false);
    ASSERT_TRUE(drav::test::open_in_editor_now(*panel, repo / rel, line, clock));
    frames(3);
    ASSERT_TRUE(panel->editor);
  }
  ImGuiWindow* text_area() { return find_window(ui.context(), "##ed_scroll"); }
  std::string status() { return panel && panel->editor ? editor_status_text(*panel->editor) : ""; }
  void focus_field() {
    ui.run(1, [&] {
      ui::request_text_editor_focus(editor_field_id());
      if (panel) (void)panel->show(rect, clock);
    });
    frames(2);
  }
  // Ctrl+S, then frames until the write on its worker has ended.
  void save() {
    ui.chord(ImGuiMod_Ctrl | ImGuiKey_S);
    frames(3);
    ASSERT_TRUE(frames_until([&] { return !panel || !panel->editor || !panel->editor->save_rx; }));
  }
};

TEST_F(ReviewEditorFrame, OnlyRowsInTheViewAreLaidOutInTheirSyntaxColours) {
  commit();
  std::string text;
  for (int i = 0; i < 300; ++i) text += "fn f" + std::to_string(i) + "() {}\n";
  write("a.rs", text);
  panel = ReviewPanel::make(repo, true);
  ASSERT_TRUE(frames_until([&] { return !panel->loading && panel->diff_colours && !panel->colours_rx; }));
  frames(2);
  ASSERT_EQ(panel->files.size(), 1u);
  // About 28 rows fit the 700-point panel; the other 270 are neither laid out nor coloured.
  EXPECT_GT(panel->diff_colours->laid_out, 20u);
  EXPECT_LT(panel->diff_colours->laid_out, 40u);
  // The keyword "fn" is drawn in the colour a code block gives it.
  ImGui::SetCurrentContext(ui.context());
  ui::Rgba keyword;
  ui.run(1, [&] {
    keyword = code_block_colour("fn f0() {}", "rs", 0);
    if (panel) (void)panel->show(rect, clock);
  });
  bool found = false;
  ImDrawData* dd = ui.draw_data();
  for (int l = 0; l < dd->CmdListsCount && !found; ++l)
    for (const ImDrawVert& v : dd->CmdLists[l]->VtxBuffer)
      if (v.col == keyword.packed()) {
        found = true;
        break;
      }
  EXPECT_TRUE(found);
}

TEST_F(ReviewEditorFrame, TheCardsPenOpensTheFileInTheEditorAndBackReloads) {
  write("src/a.rs", "fn one() {}\n");
  commit();
  write("src/a.rs", "fn two() {}\n");
  panel = ReviewPanel::make(repo, true);
  ASSERT_TRUE(frames_until([&] { return !panel->loading; }));
  frames(2);
  // The open box: 18 × 18, centred 20 points inside the card's right edge on the header.
  click(card_right() - 20, card_top() + 16);
  ASSERT_TRUE(frames_until([&] { return !panel->editor_load; }));
  frames(2);
  ASSERT_TRUE(panel->editor);
  EXPECT_EQ(panel->editor->rel_path, "src/a.rs");
  EXPECT_EQ(panel->editor->text, "fn two() {}\n");
  EXPECT_NE(text_area(), nullptr);
  EXPECT_EQ(find_window(ui.context(), "##rev_body"), nullptr);
  // Back (the X 22 points from the left on the header) with a clean buffer closes at once.
  click(22, 17);
  EXPECT_FALSE(panel->editor);
  EXPECT_TRUE(panel->loading);
}

TEST_F(ReviewEditorFrame, TypingOffersTheDocumentsWordsAndTabCompletesAtTheCursor) {
  open("a.rs", "fn format_args() {}\nfn formula() {}\n\n");
  // The cursor starts on the first line; Ctrl+End takes it to the last, empty one.
  ui.chord(ImGuiMod_Ctrl | ImGuiKey_End);
  frames(2);
  ui.type_text("f");
  frames(2);
  EXPECT_TRUE(panel->editor->completions.empty());
  ui.type_text("o");
  frames(2);
  EXPECT_EQ(panel->editor->completions, (std::vector<std::string>{"format_args", "formula"}));
  EXPECT_TRUE(panel->editor->completion_wanted);
  EXPECT_NE(find_window(ui.context(), "##ed_completions"), nullptr);
  // Up on the first highlights the last; Down wraps back to the first.
  ui.chord(ImGuiKey_UpArrow);
  frames(2);
  EXPECT_EQ(panel->editor->completion_selected, 1u);
  ui.chord(ImGuiKey_DownArrow);
  frames(2);
  EXPECT_EQ(panel->editor->completion_selected, 0u);
  // Escape closes the list; the next character opens it again.
  ui.chord(ImGuiKey_Escape);
  frames(2);
  EXPECT_TRUE(panel->editor->completions.empty());
  ui.type_text("rm");
  frames(2);
  EXPECT_EQ(panel->editor->word, "form");
  ASSERT_EQ(panel->editor->completions.size(), 2u);
  ui.chord(ImGuiKey_Tab);
  frames(2);
  EXPECT_EQ(panel->editor->text, "fn format_args() {}\nfn formula() {}\n\nformat_args");
  EXPECT_TRUE(panel->editor->completions.empty());
  std::size_t cursor = 0;
  // Read inside a frame that draws the field, which keeps its focus.
  ui.run(1, [&] {
    (void)panel->show(rect, clock);
    cursor = ui::load_text_edit_state(editor_field_id()).cursor;
  });
  EXPECT_EQ(cursor, 48u);
  // Without a list, Tab types a tab and Enter a line feed.
  ui.chord(ImGuiKey_Tab);
  frames(2);
  ui.typed_key(ImGuiKey_Enter, "");
  frames(2);
  EXPECT_EQ(panel->editor->text, "fn format_args() {}\nfn formula() {}\n\nformat_args\t\n");
  EXPECT_EQ(status(), "Ctrl+S to save");
}

TEST_F(ReviewEditorFrame, CtrlSSavesTheExactBytesThroughALinkKeepingTheMode) {
  write("real.txt", "old\n");
  ::chmod((repo / "real.txt").c_str(), 0640);
  fs::create_symlink("real.txt", repo / "link.txt");
  panel = ReviewPanel::make(repo, false);
  ASSERT_TRUE(drav::test::open_in_editor_now(*panel, repo / "link.txt", 1, clock));
  frames(3);
  ui.type_text("x\xc3\xa9");
  frames(2);
  // Ctrl+Shift+S is not a save.
  ui.chord(ImGuiMod_Ctrl | ImGuiMod_Shift | ImGuiKey_S);
  frames(3);
  EXPECT_EQ(test::slurp(repo / "real.txt"), "old\n");
  save();
  EXPECT_EQ(test::slurp(repo / "real.txt"), "x\xc3\xa9old\n");
  EXPECT_TRUE(fs::is_symlink(repo / "link.txt"));
  struct stat st {};
  ASSERT_EQ(::stat((repo / "real.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(status(), "saved");
  EXPECT_FALSE(panel->editor->check_rx);  // no Cargo.toml, no language tools asked for
}

TEST_F(ReviewEditorFrame, CtrlSOutsideTheFieldAndAReadOnlyFileDoNotSave) {
  open("ro.txt", "keep\n");
  ui.type_text("y");
  frames(2);
  // A click on the header's title takes the focus from the field.
  click(200, 17);
  save();
  EXPECT_EQ(test::slurp(repo / "ro.txt"), "keep\n");
  ::chmod((repo / "ro.txt").c_str(), 0444);
  // Back into the field: a file without its owner's write bit is not replaced.
  focus_field();
  save();
  EXPECT_EQ(test::slurp(repo / "ro.txt"), "keep\n");
  EXPECT_EQ(status(), "Ctrl+S to save");
  EXPECT_NE(panel->editor->text, panel->editor->saved_text);
}

TEST_F(ReviewEditorFrame, AFileAboveTheEditorsLimitIsRefusedWithAMessage) {
  open("a.txt", "a\n");
  for (const char* name : {"big.log", "huge.log"}) {
    SCOPED_TRACE(name);
    write(name, "");
    // Sparse: the size is what counts, not the bytes on disk.
    fs::resize_file(repo / name, std::string_view(name) == "big.log" ? kEditorMaxBytes + 1 : std::uint64_t(40) << 30);
    ASSERT_TRUE(drav::test::open_in_editor_now(*panel, repo / name, 1, clock));
    ASSERT_TRUE(panel->editor);
    EXPECT_EQ(panel->editor->rel_path, "a.txt");
    EXPECT_EQ(panel->last_error, std::string(name) + " is too large for the editor (it opens files up to 8 MB)");
  }
  // Back in the change list the message shows under the header.
  panel->editor.reset();
  frames(2);
  EXPECT_TRUE(panel->last_error);
  write("edge.txt", std::string(kEditorMaxBytes, 'x'));
  ASSERT_TRUE(drav::test::open_in_editor_now(*panel, repo / "edge.txt", 1, clock));
  ASSERT_TRUE(panel->editor);
  EXPECT_EQ(panel->editor->text.size(), kEditorMaxBytes);
}

TEST_F(ReviewEditorFrame, OpeningAtLineFiftyShowsLineFortySevenFirst) {
  std::string text;
  for (int i = 1; i <= 200; ++i) text += "line " + std::to_string(i) + "\n";
  open("long.txt", text, 50);
  frames(2);
  ImGuiWindow* area = text_area();
  ASSERT_NE(area, nullptr);
  EXPECT_FLOAT_EQ(area->Scroll.y, kEditorRowHeight * 46);
  EXPECT_FALSE(panel->editor->goto_line);
  panel.reset();
  open("long.txt", text, 2);
  frames(2);
  EXPECT_FLOAT_EQ(text_area()->Scroll.y, 0);
}

TEST_F(ReviewEditorFrame, ADirtyBackTakesTwoClicksAndOtherOpensWarnFirst) {
  open("a.txt", "a\n");
  write("b.txt", "b\n");
  ui.type_text("z");
  frames(2);
  click(22, 17);
  ASSERT_TRUE(panel->editor);
  EXPECT_EQ(status(), "Unsaved edits \xe2\x80\x94 repeat to discard");
  // An open of another file warns too; the same open again goes ahead.
  EXPECT_FALSE(panel->request_open(repo / "b.txt", 1, clock));
  EXPECT_EQ(panel->editor->rel_path, "a.txt");
  EXPECT_TRUE(panel->request_open(repo / "b.txt", 1, clock));
  ASSERT_TRUE(drav::test::take_editor_load(*panel, clock));
  EXPECT_EQ(panel->editor->rel_path, "b.txt");
  frames(3);
  ui.type_text("q");
  frames(2);
  click(22, 17);
  ASSERT_TRUE(panel->editor);
  // A save clears the warning.
  focus_field();
  save();
  EXPECT_EQ(status(), "saved");
  click(22, 17);
  EXPECT_FALSE(panel->editor);
}

// With language support on, a word under the pointer in the editor is looked up like one in a
// diff row (here through git grep), and a Ctrl+click on it goes to the cached definition.
TEST_F(ReviewEditorFrame, AWordUnderThePointerInTheEditorIsLookedUpAndCtrlClickGoesToIt) {
  write("a.rs", "fn compute() -> i32 { 1 }\nfn main() { compute(); }\n");
  commit();
  panel = ReviewPanel::make(repo, false);
  panel->language_enabled = true;
  open("a.rs", "fn compute() -> i32 { 1 }\nfn main() { compute(); }\n", 1);
  ImGuiWindow* area = text_area();
  ASSERT_NE(area, nullptr);
  const float w = glyph_w();
  // The field's text starts 6 + the gutter's one digit + 8 + 4 inside the area, 4 under its top.
  const float x = area->Pos.x + 6 + w + 8 + 4 + w * 14.5f;  // "compute" of row 1 starts at column 12
  const float y = area->Pos.y + 4 + kEditorRowHeight * 1.5f;
  ui.move_mouse(x, y);
  frames(3);
  const std::string key = "a.rs:1:compute";
  EXPECT_EQ(panel->hover_key, key);
  clock.advance(std::chrono::milliseconds(301));
  frames(1);
  ASSERT_TRUE(frames_until([&] { return panel->hover_cache.contains(key); }));
  ASSERT_TRUE(panel->hover_cache[key]);
  EXPECT_EQ(panel->hover_cache[key]->def_path, "a.rs");
  EXPECT_EQ(panel->hover_cache[key]->def_line, 1u);
  frames(2);
  EXPECT_NE(find_window(ui.context(), "##rev_hover"), nullptr);
  // Ctrl+click without a server: the cached definition opens, a fresh record of the file (a
  // stale error of the old record is gone).
  panel->editor->errors = {{9, "stale"}};
  ui.modifiers(ImGuiMod_Ctrl, true);
  frames(1);
  ui.click(x, y);
  frames(3);
  ui.modifiers(ImGuiMod_Ctrl, false);
  frames(3);
  // The fresh record comes from a read on the editor's worker.
  ASSERT_TRUE(frames_until([&] { return !panel->editor_load; }));
  ASSERT_TRUE(panel->editor);
  EXPECT_EQ(panel->editor->rel_path, "a.rs");
  EXPECT_EQ(panel->editor->text, "fn compute() -> i32 { 1 }\nfn main() { compute(); }\n");
  EXPECT_TRUE(panel->editor->errors.empty());
}

// A crate whose main.rs does not build.
class ReviewEditorCargo : public ReviewEditorFrame {
 protected:
  void SetUp() override {
    ReviewEditorFrame::SetUp();
    write("Cargo.toml", "[package]\nname = \"broken\"\nversion = \"0.1.0\"\nedition = \"2021\"\n");
    write("src/main.rs", "fn main() {\n    let x: i32 = \"no\";\n}\n");
    commit();
  }
};

TEST_F(ReviewEditorCargo, AfterAFailedEnableASaveRunsTheCheckAndShowsItsError) {
  ASSERT_TRUE(fs::exists("/usr/bin/cargo")) << "missing cargo: run scripts/install-deps";
  temp_home_.set_env("PATH", "/usr/bin:/bin");
  panel = ReviewPanel::make(repo, true);
  // Enable, with no server to be found: the request counts, the server does not start.
  start_language_server(*panel, std::string("/nonexistent"));
  ASSERT_FALSE(panel->lsp);
  ASSERT_TRUE(panel->language_requested);
  ASSERT_TRUE(drav::test::open_in_editor_now(*panel, repo / "src/main.rs", 1, clock));
  frames(3);
  ui.type_text(" ");
  frames(2);
  save();
  EXPECT_TRUE(panel->editor->checking);
  EXPECT_EQ(status(), "checking\xe2\x80\xa6");
  ASSERT_TRUE(frames_until([&] { return !panel->editor->checking; }, 300));
  ASSERT_EQ(panel->editor->errors.size(), 1u);
  EXPECT_EQ(panel->editor->errors[0].first, 2u) << panel->editor->errors[0].second;
  EXPECT_EQ(status(), "\xe2\x9c\x97 1 error");
}

TEST_F(ReviewEditorCargo, WithoutAnEnableClickASaveRunsNoCargo) {
  panel = ReviewPanel::make(repo, true);
  ASSERT_TRUE(drav::test::open_in_editor_now(*panel, repo / "src/main.rs", 1, clock));
  frames(3);
  ui.type_text(" ");
  frames(2);
  save();
  EXPECT_EQ(status(), "saved");
  EXPECT_FALSE(panel->editor->checking);
  EXPECT_FALSE(panel->editor->check_rx);
  EXPECT_FALSE(fs::exists(repo / "target"));
}

// Ctrl+click on a call in a diff row asks clangd and opens the header at the definition.
TEST_F(ReviewEditorFrame, CtrlClickInADiffRowOpensTheDefinitionFromClangd) {
  ASSERT_TRUE(fs::exists("/usr/bin/clangd")) << "missing clangd: run scripts/install-deps";
  temp_home_.set_env("PATH", "/usr/bin:/bin");
  write("util.h", "struct point { int x; };\n/* The value. */\nint util_value(void);\n");
  write("main.c", "#include \"util.h\"\n\nint main(void) {\n  return 0;\n}\n");
  write("compile_commands.json", "[{\"directory\": \"" + repo.string() + "\", \"file\": \"" + (repo / "main.c").string() +
                                     "\", \"arguments\": [\"cc\", \"-c\", \"main.c\"]}]");
  commit();
  write("main.c", "#include \"util.h\"\n\nint main(void) {\n  return util_value();\n}\n");
  panel = ReviewPanel::make(repo, true);
  ASSERT_TRUE(frames_until([&] { return !panel->loading; }));
  ASSERT_EQ(panel->files.size(), 1u);
  start_language_server(*panel);
  ASSERT_TRUE(panel->lsp) << panel->language_status.value_or("");
  ASSERT_TRUE(frames_until([&] { return panel->lsp->ready(); }));
  frames(2);
  // The hunk shows lines 1–5; the added "  return util_value();" is the fifth row (index 4),
  // after the removed "  return 0;".
  const std::size_t row = [&] {
    std::size_t i = 0;
    for (const auto& l : panel->files[0].hunks[0].lines) {
      if (l.kind == DiffLineKind::Added) return i;
      ++i;
    }
    return i;
  }();
  ImGuiWindow* body = find_window(ui.context(), "##rev_body");
  ASSERT_NE(body, nullptr);
  const float code_x = body->DC.CursorStartPos.x + 12 + 60;
  const float y = card_top() + 35 + 21.0f * static_cast<float>(row) + 10.5f;
  const float x = code_x + glyph_w() * 12.5f;  // inside "util_value", from column 9
  ui.move_mouse(x, y);
  frames(2);
  ui.modifiers(ImGuiMod_Ctrl, true);
  frames(1);
  click(x, y);
  ui.modifiers(ImGuiMod_Ctrl, false);
  frames(1);
  ASSERT_TRUE(frames_until([&] { return panel->editor.has_value(); }));
  EXPECT_EQ(panel->editor->rel_path, "util.h");
  EXPECT_EQ(panel->editor->goto_line.value_or(3), 3u);
}

namespace {

// A reader or an fsync that holds the editor's worker until the test lets it go, and notes
// which thread it ran on.
struct HeldIo {
  std::mutex mu;
  std::condition_variable cv;
  bool released = false;
  bool entered = false;
  std::thread::id thread;
  void enter() {
    std::unique_lock lock(mu);
    entered = true;
    thread = std::this_thread::get_id();
    cv.notify_all();
    // Bounded, so a read or write on the frame's own thread fails the test instead of hanging it.
    cv.wait_for(lock, std::chrono::seconds(3), [&] { return released; });
  }
  void release() {
    std::lock_guard lock(mu);
    released = true;
    cv.notify_all();
  }
  bool wait_entered() {
    std::unique_lock lock(mu);
    return cv.wait_for(lock, std::chrono::seconds(30), [&] { return entered; });
  }
};
HeldIo* g_held = nullptr;

}  // namespace

// The editor's read runs on a worker: the frame that asked for the file returns while the read
// is held, the list stays drawn meanwhile, and the contents arrive in a later frame.
TEST_F(ReviewEditorFrame, TheEditorsReadRunsOffTheFrameAndItsContentsArriveLater) {
  write("slow.txt", "slow contents\n");
  panel = ReviewPanel::make(repo, false);
  HeldIo held;
  g_held = &held;
  set_editor_reader_for_tests([](const fs::path& path, std::uint64_t max) {
    g_held->enter();
    return core::read_whole_file(path, max);
  });
  const std::thread::id frame_thread = std::this_thread::get_id();
  ui.run(1, [&] {
    (void)panel->show(rect, clock);
    (void)panel->request_open(repo / "slow.txt", 1, clock);
  });
  ASSERT_TRUE(held.wait_entered());
  frames(3);
  EXPECT_NE(held.thread, frame_thread);
  EXPECT_FALSE(panel->editor);
  EXPECT_TRUE(panel->editor_load);
  held.release();
  EXPECT_TRUE(frames_until([&] { return panel->editor.has_value(); }));
  set_editor_reader_for_tests(nullptr);
  ASSERT_TRUE(panel->editor);
  EXPECT_EQ(panel->editor->text, "slow contents\n");
  EXPECT_EQ(panel->editor->rel_path, "slow.txt");
  EXPECT_EQ(status(), "saved");
}

// Ctrl+S writes on a worker through the atomic writer: frames go on while its fsync is held,
// the buffer counts as saved only once the file is replaced, and typing meanwhile stays unsaved.
TEST_F(ReviewEditorFrame, ASaveRunsOffTheFrameAndCountsOnlyOnceWritten) {
  open("w.txt", "one\n");
  focus_field();
  ui.type_text("a");
  frames(2);
  HeldIo held;
  g_held = &held;
  core::AtomicFileOps ops = core::default_atomic_file_ops();
  ops.fsync = [](int fd) {
    g_held->enter();
    return core::default_atomic_file_ops().fsync(fd);
  };
  core::set_atomic_file_ops_for_tests(&ops);
  const std::thread::id frame_thread = std::this_thread::get_id();
  ui.chord(ImGuiMod_Ctrl | ImGuiKey_S);
  frames(1);
  ASSERT_TRUE(held.wait_entered());
  frames(2);
  EXPECT_NE(held.thread, frame_thread);
  EXPECT_EQ(test::slurp(repo / "w.txt"), "one\n");
  EXPECT_EQ(status(), "Ctrl+S to save");
  ui.type_text("b");
  frames(2);
  held.release();
  EXPECT_TRUE(frames_until([&] { return !panel->editor->save_rx; }));
  core::set_atomic_file_ops_for_tests(nullptr);
  EXPECT_EQ(test::slurp(repo / "w.txt"), "aone\n");
  EXPECT_EQ(panel->editor->saved_text, "aone\n");
  EXPECT_EQ(panel->editor->text, "abone\n");
  EXPECT_EQ(status(), "Ctrl+S to save");
}

TEST_F(ReviewEditorFrame, AnEditorFollowsItsFileWhenAFolderAboveItIsRenamed) {
  open("docs/a.txt", "one\n");
  // A folder whose name only starts the same is another folder.
  panel->follow_move(repo / "doc", repo / "elsewhere");
  EXPECT_EQ(panel->editor->path, repo / "docs" / "a.txt");
  fs::rename(repo / "docs", repo / "pages");
  panel->follow_move(repo / "docs", repo / "pages");
  EXPECT_EQ(panel->editor->path, repo / "pages" / "a.txt");
  EXPECT_EQ(panel->editor->rel_path, "pages/a.txt");
  focus_field();
  ui.type_text("x");
  frames(2);
  save();
  EXPECT_EQ(test::slurp(repo / "pages" / "a.txt"), "xone\n");
  EXPECT_FALSE(fs::exists(repo / "docs"));
}

TEST_F(ReviewEditorFrame, AReadUnderWayWhenItsFileIsRenamedOpensTheNewName) {
  write("old.txt", "kept\n");
  panel = ReviewPanel::make(repo, false);
  panel->open_in_editor(repo / "old.txt", 1);
  fs::rename(repo / "old.txt", repo / "new.txt");
  panel->follow_move(repo / "old.txt", repo / "new.txt");
  ASSERT_TRUE(drav::test::take_editor_load(*panel, clock));
  ASSERT_TRUE(panel->editor);
  EXPECT_EQ(panel->editor->path, repo / "new.txt");
  EXPECT_EQ(panel->editor->text, "kept\n");
}

}  // namespace
}  // namespace drav::review
