// The transcript's cards and widgets in a headless toolkit frame and on the recording painter.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <string>
#include <vector>

#include "agent/ui/agent_pane.h"
#include "agent/agent_session.h"
#include "agent/ui/helpers/paint_helpers.h"
#include "agent/ui/helpers/ui_memory.h"
#include "agent/ui/transcript/transcript.h"
#include "agent/ui/transcript/transcript_actions.h"
#include "agent/ui/transcript/transcript_rules.h"
#include "agent/ui/helpers/transcript_widgets.h"
#include "drav/platform/opener.h"
#include "drav/ui/color.h"
#include "drav/ui/painter.h"
#include "drav/ui/text_editor.h"
#include "support/ui_harness.h"

namespace {

using namespace drav::agent;
using drav::ui::RecordingPainter;
using drav::ui::Rgba;
using drav::ui::rgb;

ChatItem reply(std::string text) { return ChatItem(chat::Assistant{std::move(text), "", true}); }

// Rounds to the nearest step, so 0.16 gives 40.8 and then 41, where a plain cast would give 40.
// The colour checks below compare alpha exactly and depend on this.
std::uint8_t alpha_of(float f) { return static_cast<std::uint8_t>(std::lround(255 * f)); }

class TranscriptCards : public ::testing::Test {
 protected:
  // Toasts outlive a test because they sit behind a free function and not in the session. Draining
  // them first keeps one left by an earlier test out of the exact list comparisons below.
  void SetUp() override { drav::platform::take_toasts(); }
};

// ---- message actions ----

TEST_F(TranscriptCards, MessageActionsCopyResponseOfAThreeTextTurn) {
  drav::test::UiHarness h;
  AgentSession s;
  // The tool call between the replies does not end the response: acting on item 4 gathers all
  // three texts. The trailing blanks of "two  " are there to be trimmed, so the joined text has
  // exactly one empty line between parts.
  s.items = {ChatItem::user("q"), reply("one"), ChatItem(chat::Tool{}), reply("two  "), reply("three")};
  TranscriptRequests out;
  MessageActions act;
  auto frame = [&] {
    ImGui::SetCursorScreenPos(ImVec2(0, 0));
    MessageActionsInput in;
    in.salt = s.session_key;
    // The index drawn here and the one passed to apply_message_actions must name the same item.
    // Item 4 is the last reply, the one the response is collected from.
    in.index = 4;
    act = draw_message_actions(in);
    apply_message_actions(s, 4, act, out, nullptr);
  };
  h.run(2, frame);
  // "Copy response" starts 16 + 24 + 2 + 24 + 2 points in, 2 points down, 20 high.
  h.click(68 + 20, 2 + 10);
  h.run(4, frame);
  EXPECT_EQ(h.clipboard(), "one\n\ntwo\n\nthree");
  EXPECT_EQ(drav::platform::take_toasts(), std::vector<std::string>{"Copied the whole response"});
}

TEST_F(TranscriptCards, MessageActionsOnBlankTextsAndFeedback) {
  drav::test::UiHarness h;
  AgentSession s;
  // Both replies hold nothing but white space, so the turn's whole text counts as empty for
  // copying and for selecting.
  s.items = {ChatItem::user("q"), reply("  "), reply("\n")};
  TranscriptRequests out;
  // A known value on the clipboard makes an unwanted write visible: copying a blank reply has to
  // leave "before" in place and raise no toast.
  h.set_clipboard("before");
  h.run(1, [&] {
    MessageActions copy;
    copy.copy = true;
    apply_message_actions(s, 2, copy, out, nullptr);
  });
  EXPECT_EQ(h.clipboard(), "before");
  EXPECT_TRUE(drav::platform::take_toasts().empty());
  MessageActions select;
  select.select = true;
  // Unlike copying, selecting a blank response tells the user why nothing happened, while the
  // request slot stays empty so that no window opens.
  apply_message_actions(s, 2, select, out, nullptr);
  EXPECT_FALSE(out.select_text);
  EXPECT_EQ(drav::platform::take_toasts(), std::vector<std::string>{"This response has no text to select"});
  // Pressing a verdict twice clears it; the other verdict switches it.
  MessageActions good;
  good.feedback = true;
  apply_message_actions(s, 2, good, out, nullptr);
  EXPECT_EQ(s.items[2].as<chat::Assistant>()->feedback, std::optional<bool>(true));
  apply_message_actions(s, 2, good, out, nullptr);
  EXPECT_EQ(s.items[2].as<chat::Assistant>()->feedback, std::nullopt);
  // A third press sets the verdict to true again, so the press of the other verdict below tests a
  // switch from true to false and not a first choice from the unset state.
  apply_message_actions(s, 2, good, out, nullptr);
  MessageActions bad;
  bad.feedback = false;
  apply_message_actions(s, 2, bad, out, nullptr);
  EXPECT_EQ(s.items[2].as<chat::Assistant>()->feedback, std::optional<bool>(false));
  // Select on a turn with text fills the slot.
  s.items = {ChatItem::user("q"), reply("answer")};
  apply_message_actions(s, 1, select, out, nullptr);
  ASSERT_TRUE(out.select_text);
  EXPECT_EQ(out.select_text->title, "Select text — Drav's response");
  EXPECT_EQ(out.select_text->text, "answer");
}

// ---- select text ----

TEST_F(TranscriptCards, SelectTextRightClickOnAUserMessage) {
  drav::test::UiHarness h;
  TranscriptRequests out;
  auto frame = [&] {
    ImGui::SetCursorScreenPos(ImVec2(10, 10));
    draw_user_message_body(77, "fix the build please", 18, false, out);
  };
  h.run(2, frame);
  // Button 1 is the toolkit's right button. The point lies inside the message, whose drawing
  // starts at (10, 10).
  h.click_button(120, 18, 1);
  h.run(3, frame);
  // The menu opens at the pointer; its one row sits inside the popup's padding.
  h.click(120 + 40, 18 + 18);
  h.run(3, frame);
  ASSERT_TRUE(out.select_text);
  EXPECT_EQ(out.select_text->title, "Select text — your message");
  EXPECT_EQ(out.select_text->text, "fix the build please");
}

TEST_F(TranscriptCards, SelectTextTypingInTheViewChangesNothing) {
  drav::test::UiHarness h;
  std::string text = "read only text";
  const std::uint32_t box = select_text_box_id(42);
  // Starts at a count the text cannot give, so the 0 expected after typing proves that the draw
  // call wrote the value.
  std::size_t selected = 99;
  auto frame = [&] {
    ImGui::BeginChild("win", ImVec2(600, 300));
    draw_select_text_body(42, text, box, selected);
    ImGui::EndChild();
  };
  // Focus is requested by the box's id before the first frame draws it. Without focus the typed
  // letters would miss the box, and the unchanged text would prove nothing.
  drav::ui::request_text_editor_focus(box);
  h.run(3, frame);
  h.type_text("xyz");
  h.chord(ImGuiKey_Backspace);
  h.run(4, frame);
  EXPECT_EQ(text, "read only text");
  EXPECT_EQ(selected, 0u);
  h.chord(ImGuiKey_A | ImGuiMod_Ctrl);
  h.run(3, frame);
  // "read only text" is 14 characters long, so select-all still works in a view that refuses
  // edits.
  EXPECT_EQ(selected, 14u);
}

// ---- output tail ----

TEST_F(TranscriptCards, OutputViewsTailMenuAsksForTheWholeOutput) {
  drav::test::UiHarness h;
  std::string output;
  for (int i = 1; i <= 20; ++i) output += "\x1b[32mline " + std::to_string(i) + "\x1b[0m\n";
  bool chosen = false;
  auto frame = [&] {
    ImGui::SetCursorScreenPos(ImVec2(10, 10));
    // The choice is latched because the three frames after the click may report it in any one of
    // them, and a later frame's false must not wipe it out.
    if (draw_output_tail(5, output, 6)) chosen = true;
  };
  h.run(2, frame);
  h.click_button(40, 30, 1);
  h.run(3, frame);
  h.click(40 + 40, 30 + 18);
  h.run(3, frame);
  EXPECT_TRUE(chosen);
  const SelectTextRequest r = shell_select_text_request("run_command", "make", output);
  EXPECT_EQ(r.text.find('\x1b'), std::string::npos);
  EXPECT_NE(r.text.find("line 1\n"), std::string::npos);
  EXPECT_NE(r.text.find("line 20\n"), std::string::npos);
  // Only blank output or escapes: no box and no menu.
  bool drew = true;
  h.run(1, [&] { drew = draw_output_tail(6, "  \x1b[0m\n", 6) || ImGui::GetCursorPosY() > 1000; });
  EXPECT_FALSE(drew);
}

TEST_F(TranscriptCards, OutputViewsRunningToolCardTailAsksForTheWholeOutput) {
  drav::test::UiHarness h;
  AgentSession s;
  chat::Tool t;
  t.title = "run_command";
  t.detail = "make -j8";
  t.status = ToolStatus::Running;
  for (int i = 1; i <= 20; ++i) t.output += "\x1b[1;31mstep " + std::to_string(i) + "\x1b[0m\n";
  s.items = {ChatItem(t)};
  TranscriptRequests out;
  auto frame = [&] {
    // The click heights below add up the card's own parts only. The toolkit's default vertical gap
    // between items would push the tail box away from the computed point.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 0));
    ImGui::SetCursorScreenPos(ImVec2(0, 0));
    draw_tool_card(s, 0, 1, out);
    ImGui::PopStyleVar();
  };
  h.run(20, frame);  // open while running, the fold slid open
  // The tail box starts below the frame's margins (3 + 6.5), the header (24) and the body's
  // spaces (6 + 4); its text 9 points in from the frame's 52 + 12.
  h.click_button(100, 3 + 6.5f + 24 + 6 + 4 + 12, 1);
  h.run(3, frame);
  // The right click landed at (100, 55.5), and the menu's row is hit 40 points right of it and 18
  // below, at (140, 73.5).
  h.click(100 + 40, 3 + 6.5f + 24 + 6 + 4 + 12 + 18);
  h.run(3, frame);
  ASSERT_TRUE(out.select_text);
  EXPECT_EQ(out.select_text->title, "Select text — run_command make -j8");
  std::string plain;
  // All twenty lines are expected with their colour escapes gone and every line feed kept, the
  // last one included.
  for (int i = 1; i <= 20; ++i) plain += "step " + std::to_string(i) + "\n";
  EXPECT_EQ(out.select_text->text, plain);
}

// ---- fold and card open states ----

TEST_F(TranscriptCards, FoldBodyClosedInItsFirstFrameDrawsNothing) {
  drav::test::UiHarness h;
  int drawn = 0;
  float last_opacity = -1;
  bool open = false;
  auto frame = [&] {
    fold_body(123, open, [&](float o) {
      ++drawn;
      last_opacity = o;
      ImGui::Dummy(ImVec2(100, 80));
    });
  };
  h.run(1, frame);
  EXPECT_EQ(drawn, 0);
  open = true;
  h.run(2, frame);
  EXPECT_GT(drawn, 0);
  EXPECT_LT(last_opacity, 1.0f);  // sliding
  h.run(12, frame);
  EXPECT_FLOAT_EQ(last_opacity, 1.0f);
  open = false;
  // Twelve frames are 0.2 s, time for the slide to finish. The body may still be drawn during it,
  // which is why the counter is cleared only afterwards and then watched for two more frames.
  h.run(12, frame);
  drawn = 0;
  h.run(2, frame);
  EXPECT_EQ(drawn, 0);
}

float shell_card_height(drav::test::UiHarness& h, const ShellCardInput& in, int frames) {
  float height = 0;
  TranscriptRequests out;
  // Returns the height from the last of the frames. The card's open state is kept between calls
  // under in.id, so successive calls with one id form a continuous timeline, and a caller's frame
  // counts add up to elapsed time.
  h.run(frames, [&] {
    // The transcript lays its rows out without item spacing.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 0));
    const float top = ImGui::GetCursorPosY();
    draw_shell_card(in, out);
    height = ImGui::GetCursorPosY() - top;
    ImGui::PopStyleVar();
  });
  return height;
}

TEST_F(TranscriptCards, ShellCardOpenWhileRunningFoldsAfterTheEnd) {
  drav::test::UiHarness h;  // 60 frames a second
  ShellCardInput in;
  in.id = 900;
  in.command = "make";
  in.output = in.preview = "building\n";
  in.foldable = true;
  in.new_item = true;
  const float closed_h = 24.0f;
  EXPECT_GT(shell_card_height(h, in, 20), closed_h + 4);  // running: open
  // Setting the exit code ends the command. The next two calls of 60 frames each measure the card
  // 1 s and 2 s later, so the automatic fold has to happen between those two points.
  in.exit = 0;
  EXPECT_GT(shell_card_height(h, in, 60), closed_h + 4);  // 1 s after the end: still open
  EXPECT_NEAR(shell_card_height(h, in, 60), closed_h, 0.5f);  // 2 s after: folded
  // A restored card that had ended starts folded.
  ShellCardInput restored = in;
  // A fresh id is needed, as the state stored under 900 is already folded and would hide how a
  // restored card starts by itself.
  restored.id = 901;
  restored.new_item = false;
  EXPECT_NEAR(shell_card_height(h, restored, 3), closed_h, 0.5f);
  // A click opens it and the choice sticks.
  float row_y = 0;
  // Reads where the next card's top will be without drawing one. The header row is 24 points high,
  // so 12 below that is its middle.
  h.run(1, [&] { row_y = ImGui::GetCursorScreenPos().y; });
  h.click(200, row_y + 12);
  // 120 frames are 2 s, the time within which the first card folded by itself. Still being open
  // here shows that the user's click outlasts the automatic fold.
  EXPECT_GT(shell_card_height(h, restored, 120), closed_h + 4);
}

TEST_F(TranscriptCards, FoldBodyOfARunningToolCardClosesAfterItEnds) {
  drav::test::UiHarness h;
  AgentSession s;
  // A baseline below the item makes it a new arrival, as a call of the running turn is.
  h.run(1, [&] { paint_fade_baseline(s.session_key, s.created, 5, 0); });
  chat::Tool t;
  // The status is left at its default, which the card treats as still running until it is set to
  // Ok below.
  t.title = "run_command";
  t.detail = "make";
  t.output = "compiling\n";
  s.items = {ChatItem(t)};
  TranscriptRequests out;
  float height = 0;
  auto frames = [&](int n) {
    h.run(n, [&] {
      ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 0));
      const float top = ImGui::GetCursorPosY();
      draw_tool_card(s, 0, 1, out);
      height = ImGui::GetCursorPosY() - top;
      ImGui::PopStyleVar();
    });
    return height;
  };
  // A folded card is its 24-point header with 6.5 and 3 points above and below, 43 in all.
  const float closed = 3 + 6.5f + 24 + 6.5f + 3;
  EXPECT_GT(frames(20), closed + 10);  // running: open
  // The item is changed in place, so its index and session key stay the same and the card keeps
  // the open state it had while running.
  s.items[0].as<chat::Tool>()->status = ToolStatus::Ok;
  EXPECT_GT(frames(60), closed + 10);  // 1 s after Ok
  frames(60);
  EXPECT_NEAR(frames(1), closed, 1.0f);  // 2 s after Ok: folded
}

TEST_F(TranscriptCards, ShellCardWithBlankOutputIsNotFoldable) {
  drav::test::UiHarness h;
  ShellCardInput in;
  in.id = 902;
  in.command = "true";
  in.exit = 0;
  in.foldable = false;
  // The pointer rests on the header before anything is drawn, so a foldable row would show the
  // hand cursor within the four frames.
  h.move_mouse(100, 12);
  float height = 0;
  TranscriptRequests out;
  h.run(4, [&] {
    ImGui::SetCursorScreenPos(ImVec2(0, 0));
    draw_shell_card(in, out);
    height = ImGui::GetCursorPosY();
  });
  EXPECT_NE(h.mouse_cursor(), ImGuiMouseCursor_Hand);
  h.click(100, 12);
  // Half a second of frames gives a wrongly started slide time to show. The height is then
  // compared in one separate frame drawn from the same origin, since the cursor position includes
  // where the card began.
  h.run(30, [&] {
    ImGui::SetCursorScreenPos(ImVec2(0, 0));
    draw_shell_card(in, out);
  });
  h.run(1, [&] {
    ImGui::SetCursorScreenPos(ImVec2(0, 0));
    draw_shell_card(in, out);
    EXPECT_FLOAT_EQ(ImGui::GetCursorPosY(), height);
  });
}

TEST_F(TranscriptCards, ReasoningRevealPacesABurst) {
  drav::test::UiHarness h(drav::test::HarnessOptions{.frame_seconds = 0.05f});
  const std::string text(6000, 'x');
  const std::uint32_t id = transcript_id("reveal_think", 5, 9);
  // The key has to be built from the same 5 and 9 that are passed to the draw call. Before any
  // progress is stored the count reads as that of a fresh RevealProgress.
  auto shown = [&] { return load_reveal_progress(id).value_or(RevealProgress{}).count; };
  auto frame = [&] { draw_reasoning_reveal(5, 9, text, false, false, current_input_time()); };
  h.run(1, frame);
  h.run(28, frame);  // 1.4 s
  // The pace drops as the text catches up: a steady 6000 / 0.6 characters a second would be done
  // after 0.6 s, yet about a tenth is still hidden at 1.4 s.
  EXPECT_NEAR(shown(), 5400, 300);
  h.run(34, frame);  // 3.1 s
  EXPECT_GE(shown(), 5999);
}

TEST_F(TranscriptCards, ReasoningRevealLongGapAdvancesAtMostATenth) {
  drav::test::UiHarness h(drav::test::HarnessOptions{.frame_seconds = 5.0f});
  const std::string text(6000, 'x');
  const std::uint32_t id = transcript_id("reveal_think", 6, 1);
  // Frames are 5 s apart here. Without the cap a single step would cover 50000 characters and show
  // the whole text at once.
  h.run(2, [&] { draw_reasoning_reveal(6, 1, text, false, false, current_input_time()); });
  // One step of 0.1 s at 6000 / 0.6 characters a second.
  EXPECT_LE(load_reveal_progress(id).value_or(RevealProgress{}).count, 1000.0f + 1);
}

TEST_F(TranscriptCards, AvatarColumnDimsTheQueuedRow) {
  drav::test::UiHarness h;
  float seen_dimmed = 0, seen_plain = 0;
  h.run(1, [&] {
    // The opacity is read inside the callback because it applies while the row draws its body. The
    // dimmed row comes first, so an opacity that was not restored would show up in the plain one.
    draw_user_message_row(true, 18, "Ada", [&] { seen_dimmed = transcript_opacity(); });
    draw_user_message_row(false, 18, "Ada", [&] { seen_plain = transcript_opacity(); });
  });
  EXPECT_FLOAT_EQ(seen_dimmed, 0.55f);
  EXPECT_FLOAT_EQ(seen_plain, 1.0f);
}

// ---- painters ----

std::vector<std::string> texts(const RecordingPainter& p) {
  std::vector<std::string> out;
  for (const auto& t : p.all<drav::ui::TextShape>()) out.push_back(t.text);
  return out;
}

TEST_F(TranscriptCards, ShellCardExitPillOnlyForNonZeroCodes) {
  drav::test::UiHarness h;
  const drav::ui::Rect row{{0, 0}, {600, 24}};
  struct Case {
    std::optional<std::int32_t> exit;
    std::optional<std::string> pill;
  };
  // A missing code means the command has not ended and 0 means success, and neither gets a pill.
  // The negative code checks that the sign is kept in the label.
  const std::vector<Case> cases{{std::nullopt, std::nullopt}, {0, std::nullopt}, {1, "exit 1"}, {-1, "exit -1"}};
  for (const Case& c : cases) {
    h.run(1, [&] {
      RecordingPainter p;
      ShellCardInput in;
      in.command = "make";
      in.exit = c.exit;
      paint_shell_header(p, row, in, 0, 0, 0);
      const auto t = texts(p);
      // Searches for the prefix and not for one exact label, so a pill with a wrong number also
      // fails the cases that expect none.
      const bool has_pill = std::find_if(t.begin(), t.end(), [](const std::string& s) { return s.rfind("exit ", 0) == 0; }) != t.end();
      EXPECT_EQ(has_pill, c.pill.has_value());
      if (c.pill) {
        EXPECT_NE(std::find(t.begin(), t.end(), *c.pill), t.end());
      }
    });
  }
}

TEST_F(TranscriptCards, ShellCardStatusSquareChevronAndSpinner) {
  drav::test::UiHarness h;
  // The theme is a global that other tests can set, and the colours expected below are those of
  // mode 0.
  drav::ui::g_theme_mode = 0;
  h.run(1, [&] {
    const drav::ui::Rect row{{0, 0}, {600, 24}};
    ShellCardInput in;
    in.command = "make";
    in.exit = 2;
    RecordingPainter p;
    paint_shell_header(p, row, in, 0, 0, 0);
    const auto rects = p.all<drav::ui::RectShape>();
    ASSERT_FALSE(rects.empty());
    // The 20-point square centred 10 points in, the error colour at 0.16.
    EXPECT_EQ(rects[0].rect, (drav::ui::Rect{{0, 2}, {20, 22}}));
    EXPECT_EQ(rects[0].fill, (Rgba{224, 85, 85, alpha_of(0.16f)}));
    // Not foldable: no chevron strokes and no wash.
    for (const auto& l : p.all<drav::ui::LineShape>()) EXPECT_NE(l.stroke.width, 1.6f);
    RecordingPainter folded;
    in.foldable = true;
    paint_shell_header(folded, row, in, 0, 1.0f, 0);
    int chevron = 0;
    // Chevron strokes are told apart from the header's other lines by their width of 1.6 alone, so
    // a change of that width must be made here too.
    for (const auto& l : folded.all<drav::ui::LineShape>()) chevron += l.stroke.width == 1.6f;
    EXPECT_EQ(chevron, 2);
    EXPECT_GT(folded.all<drav::ui::RectShape>().size(), rects.size());  // the wash
    // Running: eight spinner dots, dot 0 at brightness 0.12 + 0.88 × 0.45 at t = 0.5.
    RecordingPainter running;
    // Clearing the exit code turns the header back into that of a running command. The last
    // argument is the time that drives the spinner, here 0.5.
    in.exit.reset();
    paint_shell_header(running, row, in, 0, 0, 0.5);
    const auto dots = running.all<drav::ui::CircleShape>();
    ASSERT_EQ(dots.size(), 8u);
    // The brightness comes to 0.516, an alpha of about 131.6. The tolerance of 1 takes in the
    // rounding to a whole byte.
    EXPECT_NEAR(dots[0].fill.a, 255 * (0.12f + 0.88f * 0.45f), 1.0f);
    EXPECT_NEAR(dots[0].center.x, 10 + 5.5f, 1e-4);
  });
}

TEST_F(TranscriptCards, WashButtonsThumbsMirrorAndSelectedWash) {
  drav::ui::g_theme_mode = 0;
  RecordingPainter up, down;
  paint_thumb(up, rgb(1, 2, 3), 50, 50, true);
  paint_thumb(down, rgb(1, 2, 3), 50, 50, false);
  const auto a = up.all<drav::ui::PolylineShape>(), b = down.all<drav::ui::PolylineShape>();
  ASSERT_EQ(a.size(), 2u);
  ASSERT_EQ(b.size(), 2u);
  for (std::size_t k = 0; k < a.size(); ++k) {
    ASSERT_EQ(a[k].points.size(), b[k].points.size());
    for (std::size_t i = 0; i < a[k].points.size(); ++i) {
      EXPECT_FLOAT_EQ(a[k].points[i].x, b[k].points[i].x);
      // Heights are compared relative to the centre at 50 with the sign turned: the tip at 44 is 6
      // above it, so its mirror must be 6 below, at 56. The x values stay equal, so this is a flip
      // and not a rotation.
      EXPECT_FLOAT_EQ(a[k].points[i].y - 50, 50 - b[k].points[i].y);
    }
  }
  EXPECT_EQ(a[1].points[1], (drav::ui::Vec2{49.8f, 44.0f}));  // thumb tip (cx − 0.2, cy − 6)
  const Rgba link = rgb(129, 147, 255);
  EXPECT_EQ(wash_button_look(true, false, 0).fill, (Rgba{link.r, link.g, link.b, alpha_of(0.18f)}));
  EXPECT_EQ(wash_button_look(true, true, 1).fill, (Rgba{link.r, link.g, link.b, alpha_of(0.32f)}));
  EXPECT_EQ(wash_button_look(false, false, 0).fill.a, 0);
  // The label brightens with the second argument even while the third is 0, whereas the fill of an
  // unselected button at rest is fully transparent.
  EXPECT_EQ(wash_button_look(false, false, 0).label, rgb(200, 200, 200));
  EXPECT_EQ(wash_button_look(false, true, 0).label, rgb(230, 230, 230));
  // A selected thumb is filled at 0.18 of the link colour.
  RecordingPainter sel;
  paint_thumb_button(sel, {{0, 0}, {24, 24}}, true, false, 0, true);
  EXPECT_EQ(sel.all<drav::ui::RectShape>().at(0).fill, (Rgba{link.r, link.g, link.b, alpha_of(0.18f)}));
  EXPECT_FLOAT_EQ(sel.all<drav::ui::RectShape>().at(0).rounding, 0.3f * 24);
}

TEST_F(TranscriptCards, SmallRowsWorkingDotsAndChevron) {
  RecordingPainter p;
  paint_working_dots(p, {0, 0}, 0);
  const auto dots = p.all<drav::ui::CircleShape>();
  ASSERT_EQ(dots.size(), 3u);
  // t = 0, dot 0: s = 0.5 → radius 3.2, opacity 0.675.
  EXPECT_NEAR(dots[0].radius, 3.2f, 1e-4);
  EXPECT_EQ(dots[0].center, (drav::ui::Vec2{6, 7}));
  EXPECT_EQ(dots[2].center.x, 30);
  RecordingPainter c;
  paint_chevron(c, rgb(1, 1, 1), {10, 10}, 1.0f);
  const auto lines = c.all<drav::ui::LineShape>();
  ASSERT_EQ(lines.size(), 2u);
  // Open: the tip points down, (10, 10 + 1.98).
  EXPECT_NEAR(lines[0].b.x, 10, 1e-4);
  // Both strokes were counted above, and the first one's end point b is the tip. With the centre
  // at y = 10 and the chevron fully open, the tip is 1.98 lower.
  EXPECT_NEAR(lines[0].b.y, 11.98f, 1e-4);
}

}  // namespace
