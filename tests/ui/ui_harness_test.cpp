/*
 * Drives real widgets through scripted input to show that the harness delivers clicks, chords,
 * pasted text and typing as a user would. Input is queued first and takes effect in the frames run
 * afterwards, so the widget tests draw once, queue, and then run more frames with the same draw
 * function. Results are read from widget return values, key ownership, the repaint deadline or the
 * finished draw data.
 */
#include <gtest/gtest.h>

#include <imgui.h>

#include "drav/ui/color.h"
#include "drav/ui/glyphs.h"
#include "drav/ui/repaint.h"
#include "drav/ui/widgets.h"
#include "support/ui_harness.h"

namespace {

using namespace drav::ui;

TEST(UiHarness, ScriptedClickReachesIconButton) {
  drav::test::UiHarness h;
  int clicks = 0;
  auto draw = [&] {
    ImGui::SetCursorScreenPos(ImVec2(300, 300));
    if (icon_button("copy", muted_text_color(), strong_text_color(), paint_copy_glyph, 14.0f, 4.0f,
                    1.2f)
            .clicked) {
      ++clicks;
    }
  };
  // This first frame gives ImGui the window it tests the mouse against, since hovering goes by
  // what the frame before laid out.
  h.run(1, draw);
  h.click(307, 307);
  h.run(4, draw);
  EXPECT_EQ(clicks, 1);
  // A click beside the square does nothing.
  h.click(330, 330);
  h.run(4, draw);
  EXPECT_EQ(clicks, 1);
}

TEST(UiHarness, OwnedChordIsNotSeenByALaterWidget) {
  drav::test::UiHarness h;
  int first = 0, second = 0, unrelated = 0;
  unsigned owner_seen = 0, first_id = 0;
  const int chord = ImGuiMod_Ctrl | ImGuiKey_K;
  h.chord(chord);
  h.run(4, [&] {
    // GetID hashes with the current window's ID stack, so the ID is taken inside the frame.
    first_id = ImGui::GetID("first");
    if (take_chord(chord, first_id)) {
      ++first;
      owner_seen = 1;
    }
    if (take_chord(chord, ImGui::GetID("second"))) ++second;
    if (take_chord(ImGuiMod_Ctrl | ImGuiKey_J, ImGui::GetID("second"))) ++unrelated;
  });
  EXPECT_EQ(first, 1);
  EXPECT_EQ(owner_seen, 1u);
  EXPECT_EQ(second, 0);
  EXPECT_EQ(unrelated, 0);

  // The harness shows who consumed the key in the frame it was pressed.
  h.chord(chord);
  h.run(1, [&] { take_chord(chord, first_id); });
  EXPECT_EQ(h.key_owner(ImGuiKey_K), first_id);
  // Idle frames let the key go up, so the next chord counts as a new press.
  h.run(3, [] {});
  // Without the first taker the second sees the same chord.
  h.chord(chord);
  h.run(4, [&] {
    if (take_chord(chord, ImGui::GetID("second"))) ++second;
  });
  EXPECT_EQ(second, 1);
}

TEST(UiHarness, PasteDeliversTextUnchanged) {
  drav::test::UiHarness h;
  std::string text;
  auto draw = [&] {
    ImGui::SetCursorScreenPos(ImVec2(20, 20));
    text_field("prompt", text, "", true, 400.0f, 120.0f);
  };
  h.run(1, draw);
  // The click gives the field focus, without which the paste would have no target.
  h.click(60, 40);
  h.run(4, draw);
  h.paste("a\nb");
  h.run(4, draw);
  EXPECT_EQ(text, "a\nb");
  EXPECT_EQ(h.clipboard(), "a\nb");
  // The multi-line field's caret is painted in the accent colour too.
  bool accent_seen = false;
  // The mask drops alpha, so a faded caret still matches; the alpha test below then leaves out
  // vertices that are fully transparent.
  const ImU32 accent = accent_color().packed() & 0x00FFFFFFu;
  ImDrawData* dd = h.draw_data();
  for (int i = 0; i < dd->CmdListsCount; ++i)
    for (const ImDrawVert& v : dd->CmdLists[i]->VtxBuffer)
      if ((v.col & 0x00FFFFFFu) == accent && (v.col >> 24) > 0) accent_seen = true;
  EXPECT_TRUE(accent_seen);
  // One two-byte UTF-8 character, which must arrive whole at the caret left behind the pasted
  // text.
  h.type_text("\xC3\xA9");
  h.run(2, draw);
  EXPECT_EQ(text, "a\nb\xC3\xA9");
}

TEST(UiHarness, CaretIsPaintedInTheAccentColour) {
  drav::test::UiHarness h;
  std::string text = "hello";
  TextFieldResult res;
  auto draw = [&] {
    ImGui::SetCursorScreenPos(ImVec2(20, 20));
    res = text_field("name", text, "Name");
  };
  h.run(1, draw);
  h.click(40, 30);
  h.run(3, draw);
  ASSERT_TRUE(res.active);
  // The caret is the field's last shape: its vertices carry the accent colour.
  ImDrawData* dd = h.draw_data();
  ASSERT_GT(dd->CmdListsCount, 0);
  bool found = false;
  const ImU32 accent = accent_color().packed() & 0x00FFFFFFu;
  for (int i = 0; i < dd->CmdListsCount; ++i) {
    for (const ImDrawVert& v : dd->CmdLists[i]->VtxBuffer) {
      if ((v.col & 0x00FFFFFFu) == accent && (v.col >> 24) > 0) found = true;
    }
  }
  EXPECT_TRUE(found);
  // The idle window is woken for the next blink.
  ASSERT_TRUE(h.repaint_deadline());
  // At zero the window would redraw without pause, and with no deadline the caret would stop
  // blinking.
  EXPECT_GT(h.repaint_deadline()->count(), 0);
  EXPECT_LE(h.repaint_deadline()->count(), 1100);
  // Typing still goes into the field, at the caret.
  h.chord(ImGuiKey_End);
  h.type_text("!");
  h.run(4, draw);
  EXPECT_EQ(text, "hello!");
}

TEST(UiHarness, RepaintKeepsTheEarliestRequest) {
  drav::test::UiHarness h;
  h.run(1, [] {
    request_repaint_after(std::chrono::milliseconds(250));
    request_repaint_after(std::chrono::milliseconds(150));
    request_repaint_after(std::chrono::milliseconds(400));
  });
  EXPECT_EQ(h.repaint_deadline(), std::chrono::milliseconds(150));
  // The deadline belongs to one frame: a frame that asks for nothing leaves none.
  h.run(1, [] {});
  EXPECT_FALSE(h.repaint_deadline());
}

TEST(UiHarness, DrawDataHoldsTheFrame) {
  drav::test::UiHarness h({.width = 640, .height = 480});
  h.run(2, [] { ImGui::TextUnformatted("Hello"); });
  ImDrawData* dd = h.draw_data();
  ASSERT_NE(dd, nullptr);
  EXPECT_EQ(dd->DisplaySize.x, 640.0f);
  // One glyph is a quad of four vertices, so more than four needs more than one quad.
  EXPECT_GT(dd->TotalVtxCount, 4);
}

}  // namespace
