/*
 * Checks the pair hash against two outside implementations, then the link notices, the copy guard
 * and the scrolling that a text selection causes near a view's edge. The hash tests write random
 * pairs as hex to a temporary directory, run another program on them and compare its output line
 * by line. The link tests put fake opener programs in place and read back both their arguments and
 * the notice shown to the user. The scrolling tests start with single steps and single holds and
 * end with whole drags that pass one follow state from frame to frame.
 */
#include "agent/ui/helpers/links.h"
#include "agent/ui/composer/composer.h"
#include "agent/ui/helpers/link_feedback.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "agent/state/pane_state.h"
#include "agent/ui/agent_pane.h"
#include "agent/ui/helpers/pane_utils.h"
#include "agent/ui/helpers/ui_memory.h"
#include "app/chrome/external_open.h"
#include "drav/core/siphash.h"
#include "drav/ui/text_editor.h"
#include "support/fake_opener.h"
#include "support/test_dirs.h"
#include "support/ui_harness.h"

namespace fs = std::filesystem;

namespace {

using namespace drav::agent;

TEST(PairHash, MatchesPythonsSipHash13) {
  // PYTHONHASHSEED=0 python3 -c "print(hash(b'ab\xffc\xff') & (2**64-1))"
  EXPECT_EQ(stable_pair_hash({"ab", "c"}), 5204844149908494859ull);
  // A 0xFF byte follows each text, so these two pairs hash different bytes, ab FF c FF and a FF bc
  // FF, although the joined letters are the same.
  EXPECT_EQ(stable_pair_hash({"a", "bc"}), 7445206785805354483ull);
  EXPECT_NE(stable_pair_hash({"", ""}), stable_pair_hash({"\xff", ""}));
}

std::string hex(std::string_view s) {
  std::string out;
  char b[3];
  // The unsigned type matters: a negative char would be widened and print as ffffffxx. The buffer
  // holds two digits and the closing null.
  for (unsigned char c : s) {
    std::snprintf(b, sizeof b, "%02x", c);
    out += b;
  }
  return out;
}

// Random texts of 0..40 bytes, some of them holding 0xFF themselves.
std::vector<std::pair<std::string, std::string>> random_pairs(std::size_t n) {
  // The fixed seed gives the same pairs in each run with the same standard library, so a mismatch
  // can be repeated.
  std::mt19937_64 rng(20251217);
  std::uniform_int_distribution<int> len(0, 40), byte(0, 255);
  std::vector<std::pair<std::string, std::string>> out;
  for (std::size_t i = 0; i < n; ++i) {
    std::string a(std::size_t(len(rng)), '\0'), b(std::size_t(len(rng)), '\0');
    for (char& c : a) c = char(byte(rng));
    for (char& c : b) c = char(byte(rng));
    out.emplace_back(std::move(a), std::move(b));
  }
  return out;
}

TEST(PairHash, TenThousandRandomPairsAgreeWithPython) {
  const auto pairs = random_pairs(10000);
  // The process id keeps test runs that overlap from writing into each other's directory.
  const fs::path dir = fs::temp_directory_path() / ("drav-pairhash-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  {
    // The enclosing block closes the stream, so the pairs are fully written before the script
    // reads them.
    std::ofstream in(dir / "pairs.txt");
    for (const auto& [a, b] : pairs) in << hex(a) << ' ' << hex(b) << '\n';
  }
  // Python's hash is signed, so the mask turns a value such as -2 into 18446744073709551614, which
  // std::stoull can read. The temporary stream closes at the end of this statement, before the
  // script is started.
  std::ofstream(dir / "hash.py") << "import sys\n"
                                    "for line in open(sys.argv[1]):\n"
                                    "    a, b = (line.rstrip('\\n').split(' ') + [''])[:2]\n"
                                    "    print(hash(bytes.fromhex(a) + b'\\xff' + bytes.fromhex(b) + b'\\xff') & (2**64 - 1))\n";
  // Seed 0 switches off Python's per-process hash randomisation; without it the printed values
  // would change from run to run.
  const std::string cmd = "PYTHONHASHSEED=0 /usr/bin/python3 '" + (dir / "hash.py").string() + "' '" +
                          (dir / "pairs.txt").string() + "' > '" + (dir / "out.txt").string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream out(dir / "out.txt");
  std::size_t i = 0, mismatches = 0;
  for (std::string line; std::getline(out, line); ++i) {
    // Stops before pairs is indexed past its end if the script prints too many lines; the count
    // after the loop catches too few.
    ASSERT_LT(i, pairs.size());
    const std::uint64_t want = std::stoull(line);
    if (stable_pair_hash({pairs[i].first, pairs[i].second}) != want) ++mismatches;
  }
  EXPECT_EQ(i, pairs.size());
  EXPECT_EQ(mismatches, 0u);
  fs::remove_all(dir);
}

TEST(PairHash, TenThousandRandomPairsAgreeWithSiphasher) {
#ifndef DRAV_SIPHASH_ORACLE
  // Without the oracle the test fails instead of being skipped, so a build that lacks it is
  // noticed.
  FAIL() << "the siphasher oracle was not built: scripts/install-deps installs cargo and librust-siphasher-dev";
#else
  const auto pairs = random_pairs(10000);
  const fs::path dir = fs::temp_directory_path() / ("drav-siphasher-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  {
    std::ofstream in(dir / "pairs.txt");
    for (const auto& [a, b] : pairs) in << hex(a) << ' ' << hex(b) << '\n';
  }
  const std::string oracle = std::string(DRAV_BINARY_DIR) + "/" + DRAV_SIPHASH_ORACLE;
  // The oracle reads the same hex lines as the Python script, but from standard input, and prints
  // one decimal hash for each.
  const std::string cmd = "'" + oracle + "' < '" + (dir / "pairs.txt").string() + "' > '" + (dir / "out.txt").string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::ifstream out(dir / "out.txt");
  std::size_t i = 0, mismatches = 0;
  for (std::string line; std::getline(out, line); ++i) {
    ASSERT_LT(i, pairs.size());
    if (stable_pair_hash({pairs[i].first, pairs[i].second}) != std::stoull(line)) ++mismatches;
  }
  EXPECT_EQ(i, pairs.size());
  EXPECT_EQ(mismatches, 0u);
  fs::remove_all(dir);
#endif
}

TEST(PairHash, PiecesGiveTheDigestOfTheWhole) {
  const std::string text = "split across several updates, longer than one block of eight bytes";
  // The text has 66 bytes and the cut moves by 7 against blocks of 8, so the cuts 0, 7, 14 up to
  // 63 leave each remainder from 0 to 7 in the first piece. Cut 0 also makes the first update
  // empty.
  for (std::size_t cut = 0; cut <= text.size(); cut += 7) {
    drav::core::SipHasher13 h;
    h.update(std::string_view(text).substr(0, cut));
    h.update(std::string_view(text).substr(cut));
    EXPECT_EQ(h.finish(), drav::core::siphash13(text)) << cut;
  }
}

TEST(LinkFeedback, DisplayFormKeepsShortLinksWhole) {
  // The prefix has 24 characters, so this link is exactly 72 long, the longest that is still shown
  // whole.
  const std::string l72 = "https://example.invalid/" + std::string(72 - 24, 'a');
  ASSERT_EQ(l72.size(), 72u);
  EXPECT_EQ(link_display_text(l72), l72);
  const std::string l73 = l72 + "Z";
  // One character more and the middle goes: the first 52 and the last 16 characters remain, 69
  // with the ellipsis.
  EXPECT_EQ(link_display_text(l73), l73.substr(0, 52) + "…" + l73.substr(73 - 16));
  // Characters, not bytes.
  const std::string wide = std::string("https://é.invalid/") + std::string(60, 'x') + "ü";
  const std::string shown = link_display_text(wide);
  // The link has 79 characters, so it is cut. Its last 16 are fifteen x and the ü; a tail of 16
  // bytes would hold only fourteen x, since ü takes two.
  EXPECT_TRUE(shown.ends_with(std::string(15, 'x') + "ü")) << shown;
}

// The real opener with fake xdg-open and gio first on PATH.
class LinkFeedbackOpener : public drav::test::FakeOpenerTest {
 protected:
  void SetUp() override {
    FakeOpenerTest::SetUp();
    // Set after the base fixture is ready and removed before the base is torn down, so the opener
    // is in place only while the fakes are.
    set_link_opener([](std::string_view t) { return drav::app::open_external(t); });
  }
  void TearDown() override {
    set_link_opener({});
    FakeOpenerTest::TearDown();
  }
};

TEST_F(LinkFeedbackOpener, SwitchedOffOpensNothingButStillSaysOpening) {
  fake("xdg-open", 0);
  fake("gio", 0);
  ::setenv("DRAV_DISABLE_EXTERNAL_OPEN", "1", 1);
  drav::test::UiHarness h;
  const std::string link = "https://example.invalid/" + std::string(80, 'p');
  h.run(1, [&] { open_link_with_feedback(link); });
  // Both fakes would have succeeded and recorded their arguments, so nothing recorded means that
  // neither was started.
  EXPECT_EQ(args("xdg-open"), std::nullopt);
  EXPECT_EQ(args("gio"), std::nullopt);
  h.run(1, [&] {
    EXPECT_EQ(window_link_prompt().notice, "Opening " + link_display_text(link));
  });
}

TEST_F(LinkFeedbackOpener, OpenerGetsTheLinkAndAFailureIsTold) {
  fake("xdg-open", 0);
  drav::test::UiHarness h;
  h.run(1, [&] { open_link_with_feedback("https://example.invalid/a"); });
  EXPECT_EQ(args("xdg-open"), "https://example.invalid/a\n");
  h.run(1, [&] { EXPECT_EQ(window_link_prompt().notice, "Opening https://example.invalid/a"); });

  fake("xdg-open", 3, "no handler");
  fake("gio", 1, "gio: no such location");
  // Called directly first to obtain the error text, so the expected notice follows whatever
  // message open_external composes from the two failures.
  const drav::Status direct = drav::app::open_external("https://example.invalid/b");
  ASSERT_FALSE(direct);
  h.run(1, [&] { open_link_with_feedback("https://example.invalid/b"); });
  h.run(1, [&] {
    EXPECT_EQ(window_link_prompt().notice, "Could not open https://example.invalid/b — " + direct.error().message);
  });
}

TEST(LinkFeedback, CopyGuard) {
  drav::test::UiHarness h;
  bool free_for_pane = false;
  h.run(1, [&] { free_for_pane = no_text_selection_active(11); });
  EXPECT_TRUE(free_for_pane);
  // Two characters of the prompt box selected.
  std::string prompt = "hello";
  std::uint32_t id = 0;
  // The guard is asked after the editor is drawn in the same frame. The first run also yields the
  // id under which the selection is then stored.
  auto draw = [&] {
    drav::ui::TextEditorOptions o;
    o.fixed_id = drav::agent::prompt_box_id_for(11);  // the pane's prompt box
    id = drav::ui::text_editor(prompt, o).id;
    free_for_pane = no_text_selection_active(11);
  };
  h.run(1, draw);
  // The two ends 3 and 1 differ, which makes a selection, and it runs backwards. The state further
  // down has both ends at 2, a bare caret, and must not block copying.
  drav::ui::store_text_edit_state(id, drav::ui::TextEditState{3, 1, 0});
  h.run(1, draw);
  EXPECT_FALSE(free_for_pane);
  drav::ui::store_text_edit_state(id, drav::ui::TextEditState{2, 2, 0});
  h.run(1, draw);
  EXPECT_TRUE(free_for_pane);
}

TEST(AutoScroll, StepsAndZones) {
  struct Case {
    float pointer, top, bottom, dt, want;
  };
  // The step is frame time × ratio × 900, so the four cases that move give −9, 9, 135 and −27
  // points.
  const std::vector<Case> cases = {
      // Inside, more than the zone from both edges.
      {100, 0, 400, 0.016f, 0},
      // A 120-point view has a 30-point zone: 15 points into it is ratio −0.5.
      {15, 0, 120, 0.02f, 0.02f * -0.5f * 900},
      // A 400-point view has a 48-point zone.
      {400 - 48 + 24, 0, 400, 0.02f, 0.02f * 0.5f * 900},
      // Far past the edge the ratio stops at 3; 0.2 s counts as 0.05 s.
      {10000, 0, 400, 0.2f, 0.05f * 3 * 900},
      {-10000, 0, 400, 0.01f, 0.01f * -3 * 900},
      // A negative frame time gives nothing; so does an empty view.
      {10000, 0, 400, -0.1f, 0},
      {5, 0, 0, 0.02f, 0},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(selection_autoscroll_step(c.pointer, c.top, c.bottom, c.dt), c.want, 1e-4)
        << c.pointer << " " << c.bottom << " " << c.dt;
}

TEST(AutoScroll, ClampKeepsTheAnchorInView) {
  // The anchor 4 points (or less) below the top lets no positive step through.
  EXPECT_EQ(clamp_autoscroll_step(50, 104, 100, 500), 0);
  EXPECT_EQ(clamp_autoscroll_step(50, 102, 100, 500), 0);
  // The anchor is 10 points below the top and 4 must remain, so 6 of the 50 are let through.
  EXPECT_EQ(clamp_autoscroll_step(50, 110, 100, 500), 6);
  EXPECT_EQ(clamp_autoscroll_step(-50, 490, 100, 500), -6);
  // Only 2 points are left to the bottom, less than the margin of 4; the result is 0 and not a
  // step the other way.
  EXPECT_EQ(clamp_autoscroll_step(-50, 498, 100, 500), 0);
  EXPECT_EQ(clamp_autoscroll_step(3, 300, 100, 500), 3);
}

TEST(AutoScroll, EdgeNoticeOncePerDrag) {
  EdgeHoldState s;
  int shown = 0;
  // Held at the edge for five seconds of long frames: 0.05 s each counts.
  for (int i = 0; i < 100; ++i) shown += edge_hold_notice_due(s, 1, 0.1f, 0.05f);
  // The frames add up to 5 seconds, far beyond the moment the notice came due, yet the later ones
  // add nothing.
  EXPECT_EQ(shown, 1);
  // Frames of 0.2 s count as 0.05 s: not due at 0.55 s, due at 0.6 s.
  EdgeHoldState t;
  for (int i = 0; i < 11; ++i) EXPECT_FALSE(edge_hold_notice_due(t, -1, 0, 0.2f)) << i;
  EXPECT_TRUE(edge_hold_notice_due(t, -1, 0, 0.2f));
  // A view that still scrolls, or a pointer off the edge, holds nothing.
  EdgeHoldState u;
  for (int i = 0; i < 100; ++i) shown += edge_hold_notice_due(u, 1, 4, 0.05f) + edge_hold_notice_due(u, 0, 0, 0.05f);
  // shown still carries the 1 from the first hold, so an unchanged 1 means that u gave no notice.
  EXPECT_EQ(shown, 1);
}

// The transcript's drags, frame by frame: a drag held at its one-screen limit for seconds
// shows the notice once, the next drag once more, a drag that started outside never.
TEST(AutoScroll, EdgeNoticeOncePerDragAcrossFrames) {
  const drav::ui::Rect area{{0, 100}, {400, 500}};
  TranscriptFollow f;
  // A large offset range leaves plenty to scroll, so the drag's own limit stops the view and not
  // the end of the content.
  f.last_max_offset = 10000;
  const float dt = 1.0f / 60.0f;
  auto drag = [&](drav::ui::Vec2 press, int frames) {
    DragFacts d;
    d.pressed = true;
    d.button_down = true;
    d.selection_in_progress = true;
    d.press_pos = press;
    int notices = 0;
    for (int i = 0; i < frames; ++i) {
      // Tracking comes first because it records in f where the drag began, and the scroll step
      // below works from that state.
      track_selection_drag(f, d, area, false);
      // Only the first frame is a press; left set, each frame would look like the start of a new
      // drag.
      d.pressed = false;
      // The pointer stays in the bottom band: the view scrolls to the limit, then holds.
      notices += selection_autoscroll(f, 495.0f, area, dt).notice;
    }
    // Released: one frame without the button.
    track_selection_drag(f, DragFacts{}, area, false);
    return notices;
  };
  EXPECT_EQ(drag({50, 300}, 5 * 60), 1);
  EXPECT_EQ(drag({50, 120}, 5 * 60), 1) << "a second drag shows it again, once";
  EXPECT_EQ(drag({50, 650}, 5 * 60), 0) << "pressed below the transcript: no limit, no notice";
}

}  // namespace
