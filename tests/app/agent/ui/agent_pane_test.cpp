/*
 * Checks the agent pane from its arithmetic up to its session. The layout tests call pure
 * functions with sizes and compare the result with worked numbers. The frame tests draw the pane
 * in a harness, click at computed points and read the flags the pane leaves in the session. The
 * job tests put results into channels and poll for them, and the session tests call the operations
 * directly and read the replies at the other end. Toasts are shared between tests, so those that
 * compare them take the waiting ones first.
 */
#include "agent/ui/agent_pane.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "agent/agent_session.h"
#include "agent/ui/pane_layout.h"
#include "agent/ui/rows/composer_rows.h"
#include "agent/state/pane_neighbours.h"
#include "agent/state/model_catalogue.h"
#include "drav/platform/opener.h"
#include "drav/ui/text_editor.h"
#include "support/ui_harness.h"

namespace {

using namespace drav::agent;
using drav::ui::Rect;
using Reply = drav::relay::ApprovalReply;
namespace chat = drav::agent::chat;

// The rectangle starts at the origin, so its width is also its right edge and its height its
// bottom; the sums in the tests rely on that.
Rect pane_rect(float w, float h = 800) { return {{0, 0}, {w, h}}; }

TEST(AgentPaneLayout, Columns) {
  struct Case {
    float width;
    bool plan;
    float fraction;
    bool side;
    float want_column;
    bool want_plan;
  };
  // Both columns need 320, so the plan appears from 640 on. A fraction of 0 means the default
  // share, 520 of 1000. Others are limited from both sides: 0.9 leaves the plan 320 and the column
  // 680, and 0.1 still gives the column 320.
  const std::vector<Case> cases = {
      {639, true, 0, false, 639, false},   // too narrow for the plan panel
      {640, true, 0, false, 320, true},    // both 320
      {640, true, 0.9f, false, 320, true}, // whatever the fraction
      {1000, true, 0, false, 520, true},   // the default share
      {1000, true, 0.9f, false, 680, true},// the plan keeps 320
      {1000, true, 0.1f, false, 320, true},
      {1000, false, 0, false, 1000, false},
      {600, false, 0, true, 600, false},   // 600 − 310 is under 320: nothing reserved
      {630, false, 0, true, 320, false},   // 630 − 310 = 320 is enough
      {1000, false, 0, true, 690, false},
  };
  for (const Case& c : cases) {
    const PaneColumns got = pane_columns(pane_rect(c.width), c.plan, c.fraction, c.side);
    EXPECT_FLOAT_EQ(got.column.width(), c.want_column) << c.width << " " << c.fraction;
    EXPECT_EQ(got.plan.has_value(), c.want_plan) << c.width;
    // Without the side reserve the two columns share the width with no gap, so the plan has what
    // the column leaves.
    if (got.plan && !c.side) {
      EXPECT_FLOAT_EQ(got.plan->width(), c.width - c.want_column);
    }
  }
}

TEST(AgentPaneLayout, PromptBoxHeight) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    bool expanded;
    float content, row, pane_h;
    float want;
  };
  // Idle: rows = footer 30, chips 40; top = 36.
  const std::vector<Case> cases = {
      {true, 0, 16, 800, 148},
      {false, 10, 16, 800, 36},        // the row height + 20
      {false, 100, 16, 800, 120},      // content + 20
      {false, 1000, 16, 800, 180},     // ten rows + 20
      {false, 100, 16, 300, 300 - 36 - 4 - 80 - (30 + 40 + 7)},  // the 80-point rule
      {false, 100, 16, 200, 34},       // the floor
      {false, nan, 16, 800, 34},       // not finite
      {true, 0, 16, 260, 260 - 36 - 4 - 80 - 77},
  };
  for (const Case& c : cases) {
    VerticalFacts f;
    f.expanded = c.expanded;
    f.content_height = c.content;
    f.row_height = c.row;
    // The 80-point rule keeps that much transcript: at height 300 the box gets 300 − 36 − 4 − 80 −
    // 77 = 103 instead of the 120 it wants. At 200 the same sum gives 3, and the floor of 34 takes
    // over. A content height that isn't a number also ends at the floor.
    const VerticalLayout v = vertical_layout(pane_rect(800, c.pane_h), c.pane_h, f);
    EXPECT_FLOAT_EQ(v.prompt_h, c.want) << c.content << " " << c.pane_h;
  }
}

TEST(AgentPaneLayout, ComposerRowsAndCards) {
  VerticalFacts f;
  f.turn_running = true;
  f.queued_message = true;
  // Lower than the smallest status row on purpose, so the row must come out as 22.
  f.status_text_height = 5;  // at least 22
  f.row_height = 16;
  f.content_height = 0;
  VerticalLayout v = vertical_layout(pane_rect(800, 800), 800, f);
  EXPECT_FLOAT_EQ(v.footer_h, 46);
  EXPECT_FLOAT_EQ(v.notice_h, 28);
  EXPECT_FLOAT_EQ(v.attach_h, 22);
  // The rows are stacked up from the bottom: 46 + 28 + 22 + 36 + 7 + 40 = 179, which puts the
  // composer's top at 621 and the transcript's end at 617. The 36 is the prompt, one row of 16
  // plus 20.
  EXPECT_FLOAT_EQ(v.composer_top, 800 - (46 + 28 + 22 + 36 + 7 + 40));
  EXPECT_FLOAT_EQ(v.transcript.max.y, v.composer_top - 4);
  EXPECT_FLOAT_EQ(v.footer.max.y, 800);
  // Idle with text typed: the shell-mode hint row; attachments take 56; tall chips 67.
  f = {};
  // The facts were reset, so there is neither a turn nor a queued message; text in the prompt
  // alone brings the notice row.
  f.prompt_blank = false;
  f.attachments = true;
  f.tall_composer = true;
  v = vertical_layout(pane_rect(800, 800), 800, f);
  EXPECT_FLOAT_EQ(v.notice_h, 28);
  EXPECT_FLOAT_EQ(v.attach_h, 56);
  EXPECT_FLOAT_EQ(v.chips_h, 67);
  // A spawn card only while 80 points of transcript remain.
  f = {};
  f.spawn_card = true;
  v = vertical_layout(pane_rect(800, 800), 800, f);
  ASSERT_TRUE(v.spawn_card);
  EXPECT_FLOAT_EQ(v.spawn_card->height(), 186);
  // At half the height the card's 186 points would leave too little transcript, so the card is
  // dropped and not squeezed.
  v = vertical_layout(pane_rect(800, 400), 400, f);
  EXPECT_FALSE(v.spawn_card);
  // Run details: 232 wide while the column keeps 320.
  f = {};
  f.run_details = true;
  // 552 − 232 is exactly 320 and passes; one point less leaves 319 and the details go.
  EXPECT_TRUE(vertical_layout(pane_rect(552), 800, f).run_details);
  EXPECT_FALSE(vertical_layout(pane_rect(551), 800, f).run_details);
  EXPECT_FLOAT_EQ(status_wrap_width(100), 80);
  // The wrap width is 54 less than the given one, 500 − 54 = 446, but not under 80: for 100 the
  // sum would be 46.
  EXPECT_FLOAT_EQ(status_wrap_width(500), 446);
}

TEST(AgentPaneLayout, TheAttachNoticeGoesBelowChipsThatLeaveItNoRoom) {
  const float left = 0, right = 540;
  // Without chips, and beside a few chips, it keeps to the row and to the pane.
  const NoticePlace alone = attach_notice_place(left, right, std::nullopt);
  EXPECT_FALSE(alone.below);
  // Three chips of 70 after an inset of 16 end at 226, which leaves enough of the 540 for the
  // notice to stand beside them.
  const NoticePlace beside = attach_notice_place(left, right, left + 16 + 3 * 70);
  EXPECT_FALSE(beside.below);
  EXPECT_GT(beside.x, left + 16 + 3 * 70);
  EXPECT_GE(beside.wrap, kNoticeRoomBeside);
  EXPECT_LE(beside.x + beside.wrap, right);
  // Ten chips reach past the pane's edge: the notice starts at the composer's left and wraps
  // across its width, never a sliver past the edge.
  for (const float chips_end : {right - 150.0f, right + 200.0f}) {
    const NoticePlace below = attach_notice_place(left, right, chips_end);
    EXPECT_TRUE(below.below) << chips_end;
    EXPECT_EQ(below.x, alone.x) << chips_end;
    EXPECT_EQ(below.wrap, alone.wrap) << chips_end;
    EXPECT_LE(below.x + below.wrap, right);
  }
  // The row grows by the notice below the chips, and the prompt moves down no further.
  VerticalFacts f;
  f.attachments = true;
  const VerticalLayout chips_only = vertical_layout(pane_rect(800, 800), 800, f);
  f.notice_below_height = 39;
  const VerticalLayout with_notice = vertical_layout(pane_rect(800, 800), 800, f);
  // The attachment row has to grow by at least the notice's 39 points, or the wrapped text would
  // run into what lies below it. The bottom of the prompt is the same with and without the notice.
  EXPECT_GE(with_notice.attach_h, chips_only.attach_h + 39);
  EXPECT_FLOAT_EQ(with_notice.prompt.max.y, chips_only.prompt.max.y);
}

TEST(AgentPaneHeader, TitleRoom) {
  // M = 200 for 0..400, label 90: 2 × min(200 − 160.5, 400 − 88 − 200) − 24.
  EXPECT_FLOAT_EQ(header_title_room(0, 400, 90), 2 * (200 - (54.5f + 90 + 16)) - 24);
  // Here the middle is 150, left of where the label ends at 160.5, so the sum is negative and far
  // below the 40 points a title needs.
  EXPECT_LT(header_title_room(0, 300, 90), 40);
  EXPECT_FLOAT_EQ(header_title_room(0, 2000, 90), 2 * std::min(1000 - 160.5f, 2000 - 88 - 1000.0f) - 24);
}

// ---- frames in the harness ----

struct PaneFixture : ::testing::Test {
  void SetUp() override { drav::platform::take_toasts(); }
  AgentSession s;
  AgentPaneInput in;
  // Overwritten in each frame. Tests that watch for the pane being left run one frame at a time
  // and gather the values themselves.
  bool result = true;
  void frames(drav::test::UiHarness& h, int n, Rect r = pane_rect(900, 700)) {
    h.run(n, [&] { result = draw_agent_pane(s, r, "/tmp", std::nullopt, true, {}, in); });
  }
};

using AgentPaneHeaderFrames = PaneFixture;

TEST_F(AgentPaneHeaderFrames, NarrowColumnPaintsNoTitle) {
  drav::test::UiHarness h;
  // Line break and tab are in the title on purpose: it is meant for a single line, and the buttons
  // must not be moved by it.
  s.conversation_title = "Fix the build\n\tnow";
  frames(h, 2, pane_rect(300, 500));
  // Buttons keep their places: the info button sits at R − 68.
  h.click(300 - 68, 17.5f);
  frames(h, 4, pane_rect(300, 500));
  EXPECT_TRUE(s.info_requested);
  // The export button is at 300 − 42 = 258, to the right of the info button at 232. Both are found
  // from the right edge, whatever the width.
  h.click(300 - 42, 17.5f);
  frames(h, 4, pane_rect(300, 500));
  EXPECT_TRUE(s.export_requested);
}

// Where the room for the title is under 40 points nothing of the title is painted: two titles
// give the same drawing; with room they differ.
TEST_F(AgentPaneHeaderFrames, NarrowColumnTitleLeavesNoMark) {
  // Draws a new session with the given title and counts the vertices. The size is read inside the
  // frame, while the window's draw list is still the one the pane has just filled.
  auto vertices = [&](const char* title, float width) {
    drav::test::UiHarness h;
    s = AgentSession{};
    s.conversation_title = title;
    int n = 0;
    h.run(3, [&] {
      draw_agent_pane(s, pane_rect(width, 500), "/tmp", std::nullopt, true, {}, in);
      n = ImGui::GetWindowDrawList()->VtxBuffer.Size;
    });
    return n;
  };
  EXPECT_EQ(vertices("Fix the build\n\tnow", 300), vertices("A", 300));
  // The check on the method itself: with room the two titles do give different counts, so equal
  // counts in the narrow pane mean something.
  EXPECT_NE(vertices("Fix the build\n\tnow", 900), vertices("A", 900));
}

TEST_F(AgentPaneHeaderFrames, EscapeButtonWhileIdleLeaves) {
  drav::test::UiHarness h;
  frames(h, 2);
  h.click(20, 17.5f);
  bool left = false;
  // One frame per turn of the loop, because the click takes effect in a frame not known beforehand
  // and the next frame would overwrite its result.
  for (int i = 0; i < 4; ++i) {
    frames(h, 1);
    left |= !result;
  }
  EXPECT_TRUE(left);
  EXPECT_FALSE(s.shows_terminal);
}

TEST_F(AgentPaneHeaderFrames, EscapeButtonDuringTurnBackgrounds) {
  drav::test::UiHarness h;
  // The running turn is the one difference from the test before. The same button then switches to
  // the terminal and keeps the pane, so the turn isn't cut off.
  s.turn_running = true;
  frames(h, 2);
  h.click(20, 17.5f);
  bool left = false;
  for (int i = 0; i < 4; ++i) {
    frames(h, 1);
    left |= !result;
  }
  EXPECT_FALSE(left);
  EXPECT_TRUE(s.shows_terminal);
}

using ConversationMenu = PaneFixture;

TEST(ConversationMenuTexts, ReasonTable) {
  // Code 0 means that nothing stands in the way, and so there is no reason to give.
  EXPECT_FALSE(handoff_reason_text(0));
  const std::vector<std::pair<int, std::string>> rows = {
      {1, "Sign in first \xE2\x80\x94 Drav in the cloud continues the conversation under your account."},
      {3, "Link your phone first: Settings \xE2\x96\xB8 Account \xE2\x96\xB8 Telegram approvals."},
      {4, "Accept the updated Telegram terms first: Settings \xE2\x96\xB8 Account \xE2\x96\xB8 Telegram approvals."},
      {5, "Wait for this turn to finish, or stop it \xE2\x80\x94 a running turn can't be handed off."},
      {6, "Say something first \xE2\x80\x94 an empty conversation has nothing to hand off."},
      {7, "Live on your phone \xE2\x80\x94 use Take back on the banner to bring it here."},
  };
  for (const auto& [code, text] : rows) EXPECT_EQ(handoff_reason_text(std::uint8_t(code)), text) << code;
}

TEST_F(ConversationMenu, ResultsOfTheMenu) {
  // The menu opens under the button's bottom-right corner, 300 points to its left.
  struct Case {
    float x, y;  // a click, or none (Escape) when x < 0
    std::uint8_t code;
    bool menu_open, export_req, handoff_req;
  };
  const float R = 900;
  // Rows are 26 high and begin 10 below y 27.5, so the middle of the first is 50.5 and of the
  // second 76.5. With x at 700 both lie inside the menu. In the last case the click hits a blocked
  // row, which must neither ask for anything nor close the menu.
  const std::vector<Case> cases = {
      {R - 300 + 100, 27.5f + 4 + 6 + 13, 0, false, false, true},   // the phone row, available
      {R - 300 + 100, 27.5f + 4 + 6 + 26 + 13, 0, false, true, false},  // export
      {400, 500, 0, false, false, false},                          // backdrop
      {-1, 0, 0, false, false, false},                              // Escape
      {R - 300 + 100, 27.5f + 4 + 6 + 13, 5, true, false, false},  // the phone row blocked: inert
  };
  for (const Case& c : cases) {
    drav::test::UiHarness h;
    s = AgentSession{};
    // The menu is opened through the session instead of a click, so each case begins with a
    // laid-out menu and a single input.
    s.menu_open = true;
    in.handoff_code = c.code;
    frames(h, 3);
    if (c.x < 0) h.chord(ImGuiKey_Escape);
    else h.click(c.x, c.y);
    frames(h, 4);
    EXPECT_EQ(s.menu_open, c.menu_open) << c.x << "," << c.y;
    EXPECT_EQ(s.export_requested, c.export_req) << c.x << "," << c.y;
    EXPECT_EQ(s.handoff_requested, c.handoff_req) << c.x << "," << c.y;
  }
}

TEST_F(ConversationMenu, ButtonTogglesWithoutRequest) {
  drav::test::UiHarness h;
  frames(h, 2);
  h.click(900 - 16, 17.5f);
  frames(h, 4);
  EXPECT_TRUE(s.menu_open);
  // This click lies on the button and outside the menu at once. If closing from outside and
  // toggling both took effect, the menu would close and open again.
  h.click(900 - 16, 17.5f);
  frames(h, 4);
  EXPECT_FALSE(s.menu_open);
  EXPECT_FALSE(s.export_requested || s.handoff_requested);
}

using SignInGate = PaneFixture;

TEST_F(SignInGate, WidthAndButtons) {
  // The card keeps 40 points free in a narrow pane, 200 − 40 = 160, and stops growing at 360.
  EXPECT_FLOAT_EQ(sign_in_card_width(200), 160);
  EXPECT_FLOAT_EQ(sign_in_card_width(2000), 360);
  drav::test::UiHarness h;
  s.sign_in_card = true;
  s.items.push_back(ChatItem::user("hello"));
  frames(h, 2);
  // Body centre: (450, (36 + 700) / 2 = 368); card top 290, contents 19 lower; the button's middle.
  const float button_y = 368 - 78 + 19 + 8 + 24 + 30 + 16;
  // The sum gives y 387, the middle of the sign-in button.
  h.click(450, button_y);
  frames(h, 4);
  EXPECT_TRUE(s.sign_in_request);
  EXPECT_TRUE(s.sign_in_card) << "Sign in does not hide the gate";
  // From the button's top, 387 − 16, past its height of 32 and a gap of 8 to 8 points into the
  // next control: y 419. That one hides the gate.
  h.click(450, button_y - 16 + 32 + 8 + 8);
  frames(h, 4);
  EXPECT_FALSE(s.sign_in_card);
  // Dismissing the gate closes the card alone; the pane stays.
  EXPECT_TRUE(result);
}

TEST(PaneJobs, PlanSavesInOrder) {
  drav::platform::take_toasts();
  AgentSession s;
  auto [tx1, rx1] = drav::core::make_channel<PlanSaveOutcome>(std::nullopt);
  auto [tx2, rx2] = drav::core::make_channel<PlanSaveOutcome>(std::nullopt);
  auto [tx3, rx3] = drav::core::make_channel<PlanSaveOutcome>(std::nullopt);
  auto [tx4, rx4] = drav::core::make_channel<PlanSaveOutcome>(std::nullopt);
  // Four saves wait in this order. The first two get results, the third is left open, and the
  // fourth loses its sender.
  s.pending_plan_saves.push_back(std::move(rx1));
  s.pending_plan_saves.push_back(std::move(rx2));
  s.pending_plan_saves.push_back(std::move(rx3));
  s.pending_plan_saves.push_back(std::move(rx4));
  ASSERT_TRUE(tx1.try_send(PlanSaveOutcome{std::nullopt, false, "a.md"}));
  ASSERT_TRUE(tx2.try_send(PlanSaveOutcome{std::nullopt, true, "b.md"}));
  { auto gone = std::move(tx4); }  // the worker ended without a word
  drav::test::UiHarness h;
  bool pending = false;
  h.run(1, [&] { pending = poll_plan_save_jobs(s); });
  EXPECT_TRUE(pending);
  // The third is still open and stays queued. It doesn't hold up the fourth behind it, whose
  // closed channel is reported as a failure in the same poll.
  ASSERT_EQ(s.pending_plan_saves.size(), 1u);
  EXPECT_EQ(drav::platform::take_toasts(),
            (std::vector<std::string>{"Saved the plan to Drav Drive \xE2\x96\xB8 Plans",
                                      "Attached the plan to the active session", "Could not save the plan to Drav Drive"}));
  EXPECT_EQ(s.drive_open_request, "a.md");
  // The flag in the outcome chooses the request: false asks to open the saved plan, true to attach
  // it to the session.
  EXPECT_EQ(s.drive_attach_request, "b.md");
  // An outcome with an error text gives a failure toast that carries it, unlike the bare one for a
  // worker that ended silently.
  ASSERT_TRUE(tx3.try_send(PlanSaveOutcome{std::string("disk full"), false, ""}));
  h.run(1, [&] { pending = poll_plan_save_jobs(s); });
  EXPECT_FALSE(pending);
  EXPECT_EQ(drav::platform::take_toasts(), std::vector<std::string>{"Could not save the plan to Drav Drive: disk full"});
}

TEST(PaneJobs, StatusLine) {
  AgentSession s;
  s.set_status_line(0, "could not read a.png");
  ASSERT_TRUE(s.composer_notice);
  EXPECT_EQ(s.composer_notice->kind, 0);
  // A line of blanks counts as none and removes the notice, so no empty row is left above the
  // prompt.
  s.set_status_line(1, "   ");
  EXPECT_FALSE(s.composer_notice);
}

// The attachment read's result lands in the session when the pane polls it: the problems
// win over the notes, and a result with neither clears an earlier line.
TEST(PaneJobs, AttachmentLoader) {
  struct Case {
    std::vector<std::string> failures, notes;
    std::optional<std::string> want;
    std::uint8_t kind;
  };
  const std::vector<Case> cases = {
      {{"a.png: too big", "b.pdf: unreadable"}, {"c.png: resized"}, "a.png: too big  \xC2\xB7  b.pdf: unreadable", 0},
      {{}, {"c.png: resized", "d.png: resized"}, "c.png: resized  \xC2\xB7  d.png: resized", 1},
      {{}, {}, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    AgentSession s;
    // Each case starts with a line already showing, so that replacing it and clearing it can both
    // be seen.
    s.set_status_line(1, "an earlier line");
    // The file attached earlier has to stay first; the files that were read are added behind it.
    s.attachments.push_back(ComposerAttachment{"old.png"});
    auto [tx, rx] = drav::core::make_channel<AttachmentRead>(1);
    s.attach_job = std::move(rx);
    // Polling doesn't wait. With no result the job must stay, or a slow read would be lost in the
    // first frame.
    poll_attachment_job(s);
    EXPECT_TRUE(s.attach_job) << "nothing sent yet: the job stays";
    ASSERT_TRUE(tx.try_send(AttachmentRead{{ComposerAttachment{"x.png"}, ComposerAttachment{"y.pdf"}}, c.failures, c.notes}));
    poll_attachment_job(s);
    EXPECT_FALSE(s.attach_job);
    ASSERT_EQ(s.attachments.size(), 3u);
    EXPECT_EQ(s.attachments[1].name, "x.png");
    EXPECT_EQ(s.attachments[2].name, "y.pdf");
    // Asserted and not merely expected, because the lines below read the notice.
    ASSERT_EQ(s.composer_notice.has_value(), c.want.has_value());
    if (c.want) {
      EXPECT_EQ(s.composer_notice->text, *c.want);
      EXPECT_EQ(s.composer_notice->kind, c.kind);
    }
  }
  // A reader that ends without a word is dropped and leaves everything as it was.
  AgentSession s;
  s.set_status_line(0, "kept");
  {
    // The sender dies at the end of this block while the session keeps the receiver, so the poll
    // finds a closed channel without a result.
    auto [tx, rx] = drav::core::make_channel<AttachmentRead>(1);
    s.attach_job = std::move(rx);
  }
  poll_attachment_job(s);
  EXPECT_FALSE(s.attach_job);
  ASSERT_TRUE(s.composer_notice);
  EXPECT_EQ(s.composer_notice->text, "kept");
}

// The pane polls the read once per frame and shows its line above the prompt box.
TEST_F(PaneFixture, FrameTakesInTheAttachmentRead) {
  drav::test::UiHarness h;
  auto [tx, rx] = drav::core::make_channel<AttachmentRead>(1);
  s.attach_job = std::move(rx);
  // A frame without a result leaves the job waiting; the poll within the pane behaves like the
  // direct calls above.
  frames(h, 1);
  EXPECT_TRUE(s.attach_job);
  ASSERT_TRUE(tx.try_send(AttachmentRead{{ComposerAttachment{"x.png"}}, {"gone.png: not found"}, {}}));
  frames(h, 2);
  EXPECT_FALSE(s.attach_job);
  ASSERT_EQ(s.attachments.size(), 1u);
  ASSERT_TRUE(s.composer_notice);
  EXPECT_EQ(s.composer_notice->text, "gone.png: not found");
}

// ---- session operations ----

struct OpsFixture : ::testing::Test {
  void SetUp() override { drav::platform::take_toasts(); }
  AgentSession s;
  std::pair<drav::core::Sender<Reply>, drav::core::Receiver<Reply>> approval_channel =
      drav::core::make_channel<Reply>(std::nullopt);
  void wait_approval(std::string command, std::string kind) {
    s.items.push_back(ChatItem(chat::Approval{command, kind, std::nullopt, std::nullopt}));
    PendingApproval p;
    // A copy: the fixture's own sender stays alive, so this channel isn't closed when the session
    // drops its reply.
    p.reply = approval_channel.first;
    p.item = s.items.size() - 1;
    s.pending_approval = std::move(p);
  }
  std::pair<drav::core::Sender<std::string>, drav::core::Receiver<std::string>> question_channel =
      drav::core::make_channel<std::string>(std::nullopt);
  void wait_question() {
    s.items.push_back(ChatItem(chat::Question{"Which?", {"A", "B"}, std::nullopt, std::nullopt}));
    s.question_item = s.items.size() - 1;
    // Moved, not copied: the session then holds the one sender, and letting go of it closes the
    // channel. A second question needs a new channel first.
    s.question_reply = std::move(question_channel.first);
    s.pending_question = "Which?";
  }
  // Counts notices alone. An approval or answer that happens to contain the same words doesn't add
  // to the number.
  std::size_t notices_with(std::string_view part) const {
    std::size_t n = 0;
    for (const ChatItem& i : s.items)
      if (i.is_notice() && i.plain_text().find(part) != std::string_view::npos) ++n;
    return n;
  }
};

using SessionOps = OpsFixture;

TEST_F(SessionOps, EndReasonsWriteTheirTexts) {
  // The row number is the reason passed to end_turn; each pair has the text for the approval and
  // the one for the question.
  const std::vector<std::pair<std::string, std::string>> texts = {
      {"Not run \xE2\x80\x94 the turn was stopped.", "Unanswered \xE2\x80\x94 the turn was stopped."},
      {"Not run \xE2\x80\x94 the turn ended first.", "Unanswered \xE2\x80\x94 the turn ended."},
      {"Not run \xE2\x80\x94 a new prompt replaced this turn.", "Unanswered \xE2\x80\x94 a new prompt replaced this turn."},
      {"Not run \xE2\x80\x94 the conversation was closed.", "Unanswered \xE2\x80\x94 the conversation was closed."},
      {"Not run \xE2\x80\x94 Drav stopped before this turn finished.",
       "Unanswered \xE2\x80\x94 Drav stopped before this turn finished."},
  };
  for (std::uint8_t reason = 0; reason < 5; ++reason) {
    s = AgentSession{};
    approval_channel = drav::core::make_channel<Reply>(std::nullopt);
    // The previous round moved the sender away, so the channel has to be made again before
    // wait_question.
    question_channel = drav::core::make_channel<std::string>(std::nullopt);
    s.turn_running = true;
    wait_approval("rm -rf build", "danger");
    const std::size_t a = s.items.size() - 1;
    wait_question();
    const std::size_t q = s.items.size() - 1;
    // The result tells whether an approval or question was still waiting and got settled. A second
    // call finds none and gives false.
    EXPECT_TRUE(s.end_turn(reason));
    const auto* ap = s.items[a].as<chat::Approval>();
    EXPECT_EQ(ap->decided, false);
    EXPECT_EQ(ap->abandoned, texts[reason].first);
    EXPECT_EQ(s.items[q].as<chat::Question>()->abandoned, texts[reason].second);
    // The two are ended differently: the approval gets an explicit denial, while the question gets
    // no text, just a closed channel.
    EXPECT_EQ(approval_channel.second.try_recv().value(), Reply::Deny) << "denied";
    EXPECT_FALSE(s.turn_running);
    // The turn sees its question channel closed.
    EXPECT_EQ(question_channel.second.try_recv().error(), drav::core::TryRecvError::Disconnected);
    EXPECT_FALSE(s.end_turn(reason)) << "nothing left the second time";
  }
}

TEST_F(SessionOps, PlanBookkeepingAtTheEnd) {
  struct Case {
    std::uint8_t status, reason;
    bool plan_mode;
    std::uint8_t want;
    std::size_t still_on;
  };
  // A plan in progress becomes 2 when the turn ended by itself and 3 when it was stopped. One
  // still awaiting a decision becomes 3, and the states 2 and 3 don't change. The reminder about
  // plan mode is expected just for the undecided plan whose turn ended by itself.
  const std::vector<Case> cases = {
      {1, 1, false, 2, 0}, {1, 0, false, 3, 0}, {0, 1, true, 3, 1},
      {0, 3, true, 3, 0},  // closed: no "STILL ON"
      {2, 0, true, 2, 0},  {3, 1, false, 3, 0},
  };
  for (const Case& c : cases) {
    s = AgentSession{};
    s.turn_running = true;
    s.plan = SidePanelItem{"Plan", "1. do", "", std::nullopt, false, c.status};
    s.plan_flag->store(c.plan_mode ? 1 : 0);
    s.end_turn(c.reason);
    EXPECT_EQ(s.plan->status, c.want) << int(c.status) << " " << int(c.reason);
    EXPECT_EQ(notices_with("Plan mode is STILL ON"), c.still_on) << int(c.status) << " " << int(c.reason);
  }
}

TEST_F(SessionOps, EndTurnFinishesStreamingAnswers) {
  s.turn_running = true;
  s.items.push_back(ChatItem(chat::Assistant{"half an answer", "", false}));
  s.items.push_back(ChatItem::user("more"));
  s.items.push_back(ChatItem(chat::Assistant{"", "", false}));
  // False although answers were still streaming: they are tidied up, but don't count as something
  // that waited for the user.
  EXPECT_FALSE(s.end_turn(0));
  ASSERT_EQ(s.items.size(), 2u) << "the empty streaming answer goes";
  // An answer with text is kept and marked as done, so it no longer looks as if it were being
  // written.
  EXPECT_TRUE(s.items[0].as<chat::Assistant>()->done);
}

TEST_F(SessionOps, FastForwardOnce) {
  s.turn_running = true;
  wait_approval("make", "command");
  s.fast_forward();
  // The repeated call must not add a second notice.
  s.fast_forward();
  EXPECT_EQ(notices_with("Fast-forwarding"), 1u);
  EXPECT_EQ(notices_with("\xE2\x8F\xA9 Fast-forwarding \xE2\x80\x94 the rest of this turn runs without asking."), 1u);
  // Fast-forwarding also settles the approval that is already waiting; otherwise the turn would
  // stay stuck on it.
  EXPECT_EQ(approval_channel.second.try_recv().value(), Reply::ApproveOnce);
  EXPECT_EQ(s.items[0].as<chat::Approval>()->decided, true);
  AgentSession hands_off;
  hands_off.turn_running = true;
  // In an autonomous session nothing would be asked anyway, so the call leaves no notice.
  hands_off.autonomous = true;
  hands_off.fast_forward();
  EXPECT_TRUE(hands_off.items.empty());
}

TEST_F(SessionOps, SpawnAcceptNamesTheCount) {
  auto [tx, rx] = drav::core::make_channel<std::optional<std::vector<drav::relay::ProposedWorker>>>(std::nullopt);
  std::vector<drav::relay::ProposedWorker> three(3);
  three[0].name = "a";
  three[1].name = "b";
  three[2].name = "c";
  s.pending_spawn = event::SpawnRequest{"t", three, tx};
  // Three workers are proposed and one is accepted: the notice counts the accepted ones and uses
  // the singular.
  s.accept_spawn_request({"a"});
  EXPECT_EQ(notices_with("Accepted \xE2\x80\x94 starting 1 agent\xE2\x80\xA6"), 1u);
  // Accepting used up the first request, so it is set again; the sender was copied and can still
  // be used.
  s.pending_spawn = event::SpawnRequest{"t", three, tx};
  s.accept_spawn_request({"a", "b", "c"});
  EXPECT_EQ(notices_with("Accepted \xE2\x80\x94 starting 3 agents\xE2\x80\xA6"), 1u);
}

TEST_F(SessionOps, AnswersAndPlans) {
  // Approve with the plan edited: the edited-plan block follows the reply.
  s.plan = SidePanelItem{"Plan", "  1. new step  ", "", std::nullopt, true, 0};
  wait_question();
  s.answer_pending("Approve \xE2\x80\x94 carry it out");
  // The agent knows its own draft, so an edited plan must travel with the approval or the edits
  // would be lost. Its outer blanks are trimmed.
  EXPECT_EQ(question_channel.second.try_recv().value(),
            "Approve \xE2\x80\x94 carry it out\n\nThe user edited the plan before approving it. Carry out THIS version:\n\n"
            "1. new step");
  // The transcript shows what the user chose, without the block added for the agent.
  EXPECT_EQ(s.items.back().as<chat::Question>()->answer, "Approve \xE2\x80\x94 carry it out");
  // Clearing the flag keeps the same edit from being sent again with a later reply.
  EXPECT_FALSE(s.plan->edited);
  // Keep planning: sent as it is, the plan is abandoned.
  s.plan->status = 0;
  s.plan->edited = true;
  question_channel = drav::core::make_channel<std::string>(std::nullopt);
  wait_question();
  s.answer_pending("Keep planning");
  EXPECT_EQ(question_channel.second.try_recv().value(), "Keep planning");
  // Status 3 is also the one end_turn gives to a plan that was stopped.
  EXPECT_EQ(s.plan->status, 3);
  // Feedback on an edited plan.
  s.plan->status = 0;
  question_channel = drav::core::make_channel<std::string>(std::nullopt);
  wait_question();
  s.answer_pending("  shorter please ");
  EXPECT_EQ(question_channel.second.try_recv().value(),
            "shorter please\n\nThe user also edited the plan in the panel. Revise from THIS version:\n\n1. new step");
  // No question waiting: nothing changes.
  s.plan->status = 0;
  // The last question is already answered, so even an approving text must not move the plan out of
  // its waiting state.
  s.answer_pending("Approve");
  EXPECT_EQ(s.plan->status, 0);
}

TEST_F(SessionOps, RestoreInput) {
  s.input_text = "   ";
  // Blanks count as an empty prompt and are replaced. Text the user has typed is kept below the
  // restored text, so neither is lost.
  s.restore_input("back");
  EXPECT_EQ(s.input_text, "back");
  s.input_text = "typed";
  s.restore_input("back");
  EXPECT_EQ(s.input_text, "back\ntyped");
}

TEST_F(SessionOps, ModelLabel) {
  const auto row = model_choice_index(MODEL_SPECS[0].id);
  ASSERT_TRUE(row);
  s.set_model(ModelChoice::row(*row, std::string_view("high")));
  EXPECT_EQ(s.model_label(), std::string(MODEL_SPECS[0].label) + " (high reasoning)");
  s.set_model(ModelChoice::automatic(2));
  EXPECT_EQ(s.model, "auto");
  EXPECT_EQ(s.model_mode, "genius");
  // Switching to automatic has to drop the "high" chosen before, as it belonged to the earlier
  // row.
  EXPECT_FALSE(s.reasoning_variant);
  EXPECT_EQ(s.model_label(), "auto");
  s.auto_picked_model = "some-model-id";
  EXPECT_EQ(s.model_label(), "auto \xE2\x86\x92 some-model-id");
  s.model = "not-in-the-catalogue";
  // A model missing from the catalogue has no label of its own, so the automatic form is shown
  // here.
  EXPECT_EQ(s.model_label(), "auto \xE2\x86\x92 some-model-id");
}

TEST_F(SessionOps, ApprovalSummary) {
  EXPECT_FALSE(s.pending_approval_summary());
  const std::vector<std::pair<std::string, std::string>> kinds = {
      {"secret", "Wants to read: "}, {"danger", "Wants to run (cannot be undone): "}, {"edit", "Wants to edit: "},
      {"outside", "Wants to change a file outside the project: "}, {"connector", "Wants to use: "},
      {"command", "Wants to run: "}};
  for (const auto& [kind, lead] : kinds) {
    s = AgentSession{};
    // The summary is a single line: it takes the first line of the command and trims blanks and
    // the carriage return from it.
    wait_approval("  rm -rf /tmp/x \r\nsecond line", kind);
    EXPECT_EQ(s.pending_approval_summary(), lead + "rm -rf /tmp/x") << kind;
  }
  s.items.clear();
  // The approval is still pending, but its index now points at no item. The general text covers
  // that instead of reading past the end.
  EXPECT_EQ(s.pending_approval_summary(), "Needs your approval");
}

TEST_F(SessionOps, PlanModeAndQueue) {
  s.enter_plan_mode();
  EXPECT_EQ(notices_with("Plan mode ON"), 1u);
  s.enter_plan_mode();
  // The second call changes nothing and says so in a toast, not in the transcript.
  EXPECT_EQ(drav::platform::take_toasts(), std::vector<std::string>{"Plan mode is already on"});
  s.focus_input = false;
  // With no message queued there is nothing to send, and the call puts the focus into the prompt
  // instead.
  s.send_queued_now();
  EXPECT_TRUE(s.focus_input);
}

TEST_F(SessionOps, MirrorTeardownOnlyWhileLive) {
  // The teardown may run on another thread, so the counter is atomic and the string has a mutex.
  // The string is written before the counter goes up, so a count of 1 means it is there.
  std::atomic<int> calls{0};
  std::string seen;
  std::mutex m;
  set_mirror_teardown([&](const std::string& id) {
    std::lock_guard lock(m);
    seen = id;
    ++calls;
  });
  // The session shares this flag, which tells whether the mirrored approval was delivered; the
  // test can turn it off between the two rounds.
  auto live = std::make_shared<std::atomic<bool>>(true);
  s.turn_running = true;
  wait_approval("make", "command");
  s.pending_approval->mirror_id = "m-17";
  s.pending_approval->delivered = live;
  s.end_turn(0);
  // Waits up to 200 × 5 ms, one second, and goes on as soon as the call has come.
  for (int i = 0; i < 200 && calls.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(calls.load(), 1);
  {
    std::lock_guard lock(m);
    EXPECT_EQ(seen, "m-17");
  }
  live->store(false);
  s.turn_running = true;
  wait_approval("make", "command");
  s.pending_approval->mirror_id = "m-18";
  s.pending_approval->delivered = live;
  s.end_turn(0);
  // That nothing happens can't be waited for, so a short pause gives an unwanted call the time to
  // show itself.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(calls.load(), 1);
  // The hook outlasts the test, while the callback refers to its local variables. An empty one is
  // put in place before they go out of scope.
  set_mirror_teardown([](const std::string&) {});
}

}  // namespace
