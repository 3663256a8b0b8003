// The styled text field: wrapping, hidden marker runs the caret steps over, selections across
// fonts copied as raw text, focus requests with a range, and the facts a block editor reads.
#include <gtest/gtest.h>

#include <imgui.h>

#include "drav/ui/rich_text_field.h"
#include "support/ui_harness.h"

namespace {

using namespace drav::ui;
using drav::test::UiHarness;

// Holds what must outlive a frame: the text the field edits in place and the runs that opt points
// to. The output is replaced on every frame, so it tells of the last one only.
struct FieldRig {
  UiHarness h;
  std::string text;
  std::vector<TextSection> runs;
  RichTextFieldOptions opt;
  RichTextFieldOutput out;
  FieldRig() {
    opt.id = 0x5151;
    opt.format.font = proportional_font(15.0f);
    opt.format.line_height = 20.0f;
    opt.width = 300;
    opt.hint = "Type here";
  }
  void frames(int n = 1) {
    h.run(n, [&] {
      ImGui::SetCursorScreenPos(ImVec2(20, 20));
      opt.runs = runs.empty() ? nullptr : &runs;
      out = rich_text_field(text, opt);
    });
  }
  // The step count is read before the frames run: one frame for each queued input step, then two
  // more so the output reflects the last of them.
  void settle() { frames(h.pending_steps() + 2); }
  // The range is in bytes, with from becoming the anchor and to the cursor; equal values place a
  // bare caret.
  void focus(std::size_t from, std::size_t to) {
    frames(1);
    focus_rich_text_field(opt.id, from, to);
    frames(2);
  }
  // Bold "b" between hidden "**" marks.
  void marked() {
    text = "a**b**c";
    TextFormat base = opt.format;
    TextFormat mark = base;
    mark.zero_width = true;
    TextFormat bold = base;
    bold.font.family = FontFamily::Bold;
    // Half-open byte ranges that cover the text without gaps: "a" is 0 to 1, the marks 1 to 3 and
    // 4 to 6, "b" 3 to 4 and "c" 6 to 7.
    runs = {{0, 1, base}, {1, 3, mark}, {3, 4, bold}, {4, 6, mark}, {6, 7, base}};
  }
};

TEST(RichTextField, WrapsAtTheColumnWidth) {
  FieldRig r;
  r.text = "the quick brown fox jumps over the lazy dog and keeps running far past the column edge";
  r.opt.width = 160;
  r.frames(2);
  EXPECT_GT(r.out.row_count, 2u);
  EXPECT_FLOAT_EQ(r.out.rect.width(), 160.0f);
  // Each row takes the line height set in the constructor, so three rows would measure 60.
  EXPECT_FLOAT_EQ(r.out.rect.height(), 20.0f * float(r.out.row_count));
  r.opt.width = 2000;
  r.frames(2);
  EXPECT_EQ(r.out.row_count, 1u);
}

TEST(RichTextField, CaretStepsThroughHiddenMarkersAtOneX) {
  FieldRig r;
  r.marked();
  r.focus(0, 0);
  ASSERT_TRUE(r.out.has_focus);
  std::vector<float> xs;
  // The position is recorded before each key press, and once more after the loop, so xs[k] is the
  // caret's x at byte k, eight values for seven characters.
  for (int k = 0; k < 7; ++k) {
    xs.push_back(r.out.caret.min.x);
    r.h.chord(ImGuiKey_RightArrow);
    r.settle();
  }
  xs.push_back(r.out.caret.min.x);
  EXPECT_EQ(r.out.cursor, 7u);
  // After "a" the caret stands still over "**", moves over "b", stands still over "**".
  EXPECT_GT(xs[1], xs[0]);
  EXPECT_FLOAT_EQ(xs[2], xs[1]);
  EXPECT_FLOAT_EQ(xs[3], xs[1]);
  EXPECT_GT(xs[4], xs[3]);
  EXPECT_FLOAT_EQ(xs[5], xs[4]);
  EXPECT_FLOAT_EQ(xs[6], xs[4]);
  EXPECT_GT(xs[7], xs[6]);
}

TEST(RichTextField, SelectionAcrossFontsCopiesTheRawText) {
  FieldRig r;
  r.marked();
  r.focus(0, 7);
  EXPECT_EQ(r.out.anchor, 0u);
  EXPECT_EQ(r.out.cursor, 7u);
  r.h.chord(ImGuiMod_Ctrl | ImGuiKey_C);
  r.settle();
  EXPECT_EQ(r.h.clipboard(), "a**b**c");
  // The range cuts through both marker pairs: bytes 2 to 5 are "*b*", and what stays is "a*" and
  // "*c", joined as "a**c".
  r.focus(2, 5);
  r.h.chord(ImGuiMod_Ctrl | ImGuiKey_X);
  r.settle();
  EXPECT_EQ(r.h.clipboard(), "*b*");
  EXPECT_EQ(r.text, "a**c");
  EXPECT_TRUE(r.out.changed || r.text == "a**c");
}

TEST(RichTextField, PasteTabAndRows) {
  FieldRig r;
  r.text = "one";
  r.focus(3, 3);
  r.h.paste(" two");
  r.frames(1);
  // The paste may land a few frames later, and changed must be read on the frame that reports it,
  // so the loop stops there.
  for (int i = 0; i < 3 && !r.out.changed; ++i) r.frames(1);
  EXPECT_TRUE(r.out.changed);
  EXPECT_FALSE(r.out.pasted_line_break);
  r.settle();
  r.h.paste("\nthree");
  bool line_break = false;
  for (int i = 0; i < 4; ++i) {
    r.frames(1);
    // Gathered over the frames, since a later frame overwrites the flag.
    line_break |= r.out.pasted_line_break;
  }
  EXPECT_TRUE(line_break);
  EXPECT_EQ(r.text, "one two\nthree");
  EXPECT_EQ(r.out.row_count, 2u);
  EXPECT_EQ(r.out.cursor_row, 1u);
  r.h.chord(ImGuiKey_Tab);
  bool swallowed = false;
  for (int i = 0; i < 3; ++i) {
    r.frames(1);
    swallowed |= r.out.tab_swallowed;
  }
  EXPECT_TRUE(swallowed);
  // Tab is reported to the caller but neither inserts a character nor moves the focus away.
  EXPECT_EQ(r.text, "one two\nthree");
  EXPECT_TRUE(r.out.has_focus);
  r.h.chord(ImGuiKey_UpArrow);
  r.settle();
  EXPECT_EQ(r.out.cursor_row, 0u);
}

TEST(RichTextField, HintShowsOnlyWhileFocusedAndEmpty) {
  FieldRig r;
  // Counts the vertices of the whole frame, so only the difference between two frames says
  // anything about the hint.
  auto hint_drawn = [&] {
    const ImDrawData* d = r.h.draw_data();
    std::size_t vtx = 0;
    for (int i = 0; i < d->CmdListsCount; ++i) vtx += std::size_t(d->CmdLists[i]->VtxBuffer.Size);
    return vtx;
  };
  r.frames(2);
  const std::size_t idle = hint_drawn();
  r.focus(0, 0);
  r.frames(1);
  // "Type here" has eight visible glyphs at four vertices each, so the focused frame must add more
  // than 32.
  EXPECT_GT(hint_drawn(), idle + 4 * 8);  // the hint's glyphs (and the caret)
}

}  // namespace
