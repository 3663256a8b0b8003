/*
 * Drives poll_pane one frame at a time over a pane whose shell session, clock, UI and context
 * probe are in the test's hands. A test queues shell events or a probe answer on a channel, calls
 * poll() and reads what that frame did to the pane's blocks and sessions and which repaints the
 * fake UI recorded. Events reach a block through running_block_id, or through the id of the
 * interactive session, so the ids are set before the first poll. The fixture swaps in a probe
 * starter that counts probes and holds them open, and time passes only as a test advances the
 * manual clock.
 */
#include "pane/runloop.h"

#include <gtest/gtest.h>

#include "pane/dictation.h"
#include "pane/pane_fixture.h"

namespace drav::pane {
namespace {

using fixture::FakeUi;

// Both ends of one event channel: the pane is given the session with the receiver, and the test
// keeps tx to play the shell. The sender has to live as long as the command should, because a
// closed channel counts as the command's end.
struct FakeSession {
  shell::PtySession session;
  core::Sender<shell::PtyEvent> tx;
};

FakeSession fake_session() {
  // Tests fill this channel before they poll, up to kPtyEventCapacity events, so they assert each
  // try_send instead of assuming there was room.
  auto [tx, rx] = core::make_channel<shell::PtyEvent>(shell::kPtyEventCapacity);
  FakeSession f;
  f.session.events = std::move(rx);
  f.tx = std::move(tx);
  return f;
}

class PaneRunLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    fixture::drain_toasts();
    // The starter is shared by the whole process, so the one in place is kept here for TearDown to
    // put back.
    previous_ = set_probe_starter([this](core::Sender<PaneContext> tx, std::filesystem::path,
                                         std::optional<std::string>, std::optional<PaneContext> prev) {
      ++probes_;
      senders_.push_back(std::move(tx));  // kept open: the probe is still in flight
      last_previous_ = std::move(prev);
    });
    pane_.cwd = "/";
    // Counts the context as fresh, so a probe in a test comes from the test's own request, an exit
    // or time it let pass.
    pane_.context_refreshed_at = clock_.steady_now();
  }
  // The installed lambda holds this fixture's address; left in place, a later poll would call into
  // a destroyed object.
  void TearDown() override { set_probe_starter(std::move(previous_)); }

  // Builds the frame anew on each call, so a change to on_screen_ takes effect with the next poll.
  void poll() {
    PaneFrame frame{ui_, clock_, on_screen_};
    poll_pane(frame, pane_);
  }

  core::ManualClock clock_;
  FakeUi ui_;
  Pane pane_;
  bool on_screen_ = true;
  int probes_ = 0;
  // Empty both when a probe started from scratch and when none has started, so it says something
  // only together with probes_.
  std::optional<PaneContext> last_previous_;
  // Dropping one of these closes its probe's channel, and the next poll would take that probe as
  // over.
  std::vector<core::Sender<PaneContext>> senders_;
  ProbeStarter previous_;
};

// The first poll takes "one " and keeps the session, since no exit has come. The second takes
// "two" and the exit, which ends the reading: the chunk queued behind the exit never joins the
// block, whose output is "one " + "two".
TEST_F(PaneRunLoop, OutputThenExitFinishesBlockInOrder) {
  auto f = fake_session();
  pane_.blocks.push_back(shell::block_new(7, "echo", "/"));
  pane_.running_block_id = 7;
  pane_.session = std::move(f.session);
  ASSERT_TRUE(f.tx.try_send(shell::PtyOutput{"one "}));
  poll();
  EXPECT_TRUE(pane_.session);
  EXPECT_GE(ui_.repaints, 1);
  ASSERT_TRUE(f.tx.try_send(shell::PtyOutput{"two"}));
  ASSERT_TRUE(f.tx.try_send(shell::PtyExited{0}));
  ASSERT_TRUE(f.tx.try_send(shell::PtyOutput{"after exit"}));
  poll();
  EXPECT_FALSE(pane_.session);
  EXPECT_EQ(pane_.blocks[0].output, "one two");
  EXPECT_EQ(pane_.blocks[0].state, shell::BlockState::Succeeded);
  EXPECT_TRUE(pane_.focus_prompt_request);
  EXPECT_EQ(probes_, 1);  // the exit requested a probe, started in the same frame
}

// Output a command printed faster than the frames styled it: its exit styles the rest a
// slice a frame (the budget frames take while it runs), and the block finishes with the
// exit's code and time once the lines are whole, the same lines the whole output gives.
TEST_F(PaneRunLoop, AnExitBeforeTheOutputIsStyledFinishesOverFrames) {
  auto f = fake_session();
  pane_.blocks.push_back(shell::block_new(7, "cat big", "/", clock_.steady_now()));
  pane_.running_block_id = 7;
  pane_.session = std::move(f.session);
  std::string line(99, 'x');
  line += '\n';
  // Lines of 100 bytes are added until the output passes three frame budgets by at least 500
  // bytes, so three slices at the exact budget cannot finish it.
  std::string output;
  while (output.size() < 3 * shell::kLinesPerFrameBytes + 500) output += line;
  for (std::size_t at = 0; at < output.size(); at += 4096)
    ASSERT_TRUE(f.tx.try_send(shell::PtyOutput{output.substr(at, 4096)}));
  ASSERT_TRUE(f.tx.try_send(shell::PtyExited{3}));
  clock_.advance(std::chrono::milliseconds(500));  // the command ran half a second
  const shell::CommandBlock& block = pane_.blocks[0];
  std::size_t seen = 0;
  int frames = 0;
  // The limit of 20 keeps a block that never finishes from hanging the test; the exit code check
  // after the loop then fails.
  while (!block.exit_code && frames < 20) {
    const int repaints = ui_.repaints;
    poll();
    ++frames;
    // Makes a wrong duration visible: time taken when the styling ends, from the second frame on,
    // would read 516 ms or more instead of 500.
    clock_.advance(std::chrono::milliseconds(16));
    // The session goes in the very first frame, as the exit has been read by then; from here on
    // only the styling keeps the block Running.
    EXPECT_FALSE(pane_.session);
    if (block.exit_code) break;
    EXPECT_EQ(block.state, shell::BlockState::Running);
    EXPECT_GT(ui_.repaints, repaints) << "a frame to style the next slice";
    // A slice may pass the budget by up to one whole line, here 100 bytes.
    EXPECT_LE(block.running_lines.seen() - seen, shell::kLinesPerFrameBytes + line.size()) << "frame " << frames;
    seen = block.running_lines.seen();
  }
  // The output divided by the largest slice allowed gives the fewest frames possible; a lower
  // count means some frame styled too much.
  EXPECT_GE(frames, int(output.size() / (shell::kLinesPerFrameBytes + line.size())));
  EXPECT_EQ(block.exit_code, 3);
  EXPECT_EQ(block.state, shell::BlockState::Failed);
  EXPECT_EQ(block.duration_ms, 500u) << "the frames that styled the rest are not the command's";
  ASSERT_TRUE(block.lines);
  EXPECT_EQ(block.lines->size(), shell::ansi_to_lines(output).size());
  // The last line is the 99 x's without their line feed, so the final line feed does not open an
  // empty line after it.
  EXPECT_EQ(block.lines->text(block.lines->size() - 1), line.substr(0, line.size() - 1));
}

// A running command that prints nothing (sleep, a prompt waiting for input) costs no frames:
// its session wakes the window when output comes, and grown output gets one more frame.
TEST_F(PaneRunLoop, AQuietCommandAsksForNoFrames) {
  auto f = fake_session();
  pane_.blocks.push_back(shell::block_new(7, "python3", "/"));
  pane_.running_block_id = 7;
  pane_.session = std::move(f.session);
  for (int i = 0; i < 3; ++i) poll();
  EXPECT_EQ(ui_.repaints, 0);
  // Delayed wake-ups are allowed, since the probe schedule asks for them, but none sooner than
  // kProbeWaitRepaint.
  for (auto d : ui_.delayed) EXPECT_GE(d, kProbeWaitRepaint);
  ASSERT_TRUE(f.tx.try_send(shell::PtyOutput{">>> "}));
  poll();
  EXPECT_EQ(pane_.blocks[0].output, ">>> ");
  EXPECT_EQ(ui_.repaints, 1);
  poll();
  EXPECT_EQ(ui_.repaints, 1) << "nothing new, no frame";
  EXPECT_TRUE(pane_.session);
}

TEST_F(PaneRunLoop, ClosedChannelWithoutExitFinishesWithMinusOne) {
  auto f = fake_session();
  pane_.blocks.push_back(shell::block_new(1, "x", "/"));
  pane_.running_block_id = 1;
  pane_.session = std::move(f.session);
  // Assigning an empty sender drops the only real one, which closes the channel with no PtyExited
  // in it. The poll then ends the block with -1, and a code other than 0 makes it Failed.
  f.tx = core::Sender<shell::PtyEvent>();
  poll();
  EXPECT_EQ(pane_.blocks[0].exit_code, -1);
  EXPECT_EQ(pane_.blocks[0].state, shell::BlockState::Failed);
}

// No block has the id 99. The events still have to be taken and the session ended, without a block
// being made for them.
TEST_F(PaneRunLoop, MissingBlockAbsorbsOutputAndExit) {
  auto f = fake_session();
  pane_.running_block_id = 99;
  pane_.session = std::move(f.session);
  ASSERT_TRUE(f.tx.try_send(shell::PtyOutput{"x"}));
  ASSERT_TRUE(f.tx.try_send(shell::PtyExited{0}));
  poll();
  EXPECT_FALSE(pane_.session);
  EXPECT_TRUE(pane_.blocks.empty());
}

// When an interactive program exits, its block's output is taken from the terminal's last screen
// and not from the event channel. An empty screen gives an empty output; a screen with text gives
// that text ending in a line feed.
TEST_F(PaneRunLoop, InteractiveExitTakesFinalScreen) {
  struct Case {
    std::string screen_bytes;
    bool has_text;
  };
  for (const auto& c : {Case{"", false}, Case{"bye from vim", true}}) {
    Pane p;
    auto f = fake_session();
    f.session.terminal = std::make_shared<shell::LockedTerminal>(80, 24);
    // Writes straight to the terminal, so the screen text and the "ignored" chunk sent below come
    // by different ways and can be told apart.
    if (!c.screen_bytes.empty()) (void)shell::terminal_feed(f.session.terminal->terminal, std::string_view(c.screen_bytes));
    p.blocks.push_back(shell::block_new(3, "vim", "/"));
    InteractiveSession inter;
    inter.session = std::move(f.session);
    // Has to equal the block's id, as the exit code and the final screen are stored through it.
    inter.id = 3;
    p.interactive = std::move(inter);
    PaneFrame frame{ui_, clock_};
    poll_pane(frame, p);
    ASSERT_TRUE(p.interactive);
    // ui_ is shared by both cases and not reset, so in the second case this zero also covers the
    // frame in which the first program exited.
    EXPECT_EQ(ui_.repaints, 0) << "a program that waits asks for no frames; its output wakes the window";
    for (auto d : ui_.delayed) EXPECT_GE(d, kProbeWaitRepaint);
    ASSERT_TRUE(f.tx.try_send(shell::PtyOutput{"ignored"}));
    ASSERT_TRUE(f.tx.try_send(shell::PtyExited{2}));
    poll_pane(frame, p);
    EXPECT_FALSE(p.interactive);
    EXPECT_EQ(p.blocks[0].exit_code, 2);
    if (c.has_text) {
      EXPECT_NE(p.blocks[0].output.find("bye from vim"), std::string::npos);
      EXPECT_EQ(p.blocks[0].output.back(), '\n');
    } else {
      EXPECT_EQ(p.blocks[0].output, "");
    }
    EXPECT_TRUE(p.focus_prompt_request);
  }
}

// The interval has to be exceeded, not just reached: at 3.000 s after the last refresh nothing
// starts, at 3.001 s a probe does.
TEST_F(PaneRunLoop, ProbeTiming) {
  poll();
  EXPECT_EQ(probes_, 0);
  clock_.advance(std::chrono::seconds(3));
  poll();
  EXPECT_EQ(probes_, 0) << "exactly 3 s is not due";
  EXPECT_EQ(ui_.delayed.back(), kProbeInterval);
  clock_.advance(std::chrono::milliseconds(1));
  poll();
  EXPECT_EQ(probes_, 1);
  EXPECT_TRUE(last_previous_.has_value()) << "a periodic probe starts from the last context";
  EXPECT_TRUE(pane_.context_rx);
  // One in flight at a time.
  pane_.context_refresh_requested = true;
  // The request made while context_rx is still set starts nothing: the count stays at 1, and the
  // wake-up asked for is kProbeWaitRepaint, not kProbeInterval.
  poll();
  EXPECT_EQ(probes_, 1);
  EXPECT_EQ(ui_.delayed.back(), kProbeWaitRepaint);
}

// After 1 s the periodic probe is not due, so the request alone starts this one. It gets no
// previous context, unlike a periodic probe, and starting it clears the request and restarts the
// interval.
TEST_F(PaneRunLoop, RequestedProbeStartsAtOnceFromScratch) {
  clock_.advance(std::chrono::seconds(1));
  pane_.context_refresh_requested = true;
  poll();
  EXPECT_EQ(probes_, 1);
  EXPECT_FALSE(last_previous_.has_value());
  EXPECT_FALSE(pane_.context_refresh_requested);
  EXPECT_EQ(pane_.context_refreshed_at, clock_.steady_now());
}

TEST_F(PaneRunLoop, ProbeResultReplacesContext) {
  auto [tx, rx] = core::make_channel<PaneContext>(std::nullopt);
  pane_.context_rx = std::move(rx);
  ASSERT_TRUE(tx.try_send(PaneContext{"main", std::nullopt}));
  poll();
  EXPECT_FALSE(pane_.context_rx);
  EXPECT_EQ(pane_.context.git_branch, "main");
  // A probe that ended without answering is forgotten.
  auto [tx2, rx2] = core::make_channel<PaneContext>(std::nullopt);
  pane_.context_rx = std::move(rx2);
  // Closes the channel with no answer in it. The receiver is dropped, so a later probe can start,
  // while the context keeps "main" from the answer before.
  tx2 = core::Sender<PaneContext>();
  poll();
  EXPECT_FALSE(pane_.context_rx);
  EXPECT_EQ(pane_.context.git_branch, "main");
}

TEST_F(PaneRunLoop, ProbeRepaintsOnlyWhenTheContextChanged) {
  pane_.context = PaneContext{"main", "v20.1.0"};
  struct Case {
    PaneContext answer;
    bool repaint;
  };
  const Case cases[] = {
      {{"main", "v20.1.0"}, false},
      {{"topic", "v20.1.0"}, true},
      {{"topic", std::nullopt}, true},
      {{"topic", std::nullopt}, false},
  };
  // The order of the cases matters: each answer is compared with the context the case before left.
  // The third drops the version and repaints; the fourth repeats it and does not.
  for (const auto& c : cases) {
    auto [tx, rx] = core::make_channel<PaneContext>(std::nullopt);
    pane_.context_rx = std::move(rx);
    ASSERT_TRUE(tx.try_send(c.answer));
    const int before = ui_.repaints;
    poll();
    EXPECT_FALSE(pane_.context_rx);
    EXPECT_EQ(pane_.context, c.answer);
    EXPECT_EQ(ui_.repaints > before, c.repaint) << c.answer.git_branch.value_or("-");
    EXPECT_EQ(ui_.delayed.back(), kProbeInterval) << "the next probe stays scheduled";
  }
}

TEST_F(PaneRunLoop, AgentPendingCdAndMaximizedFlag) {
  // Resolves symbolic links in the temporary path, because the pane's cwd is compared with it
  // exactly.
  auto target = std::filesystem::canonical(std::filesystem::temp_directory_path());
  pane_.id = 4;
  pane_.agent = agent::AgentSession::make("/", std::nullopt, 4);
  pane_.agent->pending_cd = "cd " + target.string();
  // The last value is the id of the maximized pane. It equals this pane's id 4, so the agent is
  // marked maximized; with 5 the next poll takes the mark away, so the flag follows each frame.
  PaneFrame frame{ui_, clock_, true, true, 4};
  poll_pane(frame, pane_);
  EXPECT_EQ(pane_.cwd, target);
  EXPECT_FALSE(pane_.agent->pending_cd);
  EXPECT_TRUE(pane_.agent->maximized);
  frame.maximized_pane = 5;
  poll_pane(frame, pane_);
  EXPECT_FALSE(pane_.agent->maximized);
}

TEST_F(PaneRunLoop, HidingPanesStopsOnlyARecording) {
  for (bool recording : {true, false}) {
    fixture::drain_toasts();
    // tx stays alive through the poll, so a receiver that goes away was dropped for the hidden
    // panes and not for a closed channel.
    auto [tx, rx] = core::make_channel<voice::DictationResult>(1);
    pane_.dictation_rx = std::move(rx);
    pane_.recording = recording;
    on_screen_ = false;
    poll();
    auto toasts = fixture::drain_toasts();
    if (recording) {
      EXPECT_FALSE(pane_.dictation_rx);
      ASSERT_EQ(toasts.size(), 1u);
      EXPECT_EQ(toasts[0], "Dictation stopped \u2014 the microphone closed when the panes left the screen.");
    } else {
      EXPECT_TRUE(pane_.dictation_rx);
      EXPECT_TRUE(toasts.empty());
    }
  }
}

}  // namespace
}  // namespace drav::pane

namespace drav::pane {
namespace {

// A command that switches to the alternate screen goes on in the live view, in its block: what
// it printed before the switch stays in the block, what it draws after does not.
TEST_F(PaneRunLoop, ACommandThatTakesTheAlternateScreenMovesToTheLiveView) {
  // This session has no terminal, so the switch can be recognised only in the bytes of the chunk.
  auto f = fake_session();
  pane_.blocks.push_back(shell::block_new(7, "git log", "/"));
  pane_.running_block_id = 7;
  pane_.session = std::move(f.session);
  // The chunk is cut at the switch: "before\n" goes to the block, while the cursor move and "page
  // one" after it do not.
  ASSERT_TRUE(f.tx.try_send(shell::PtyOutput{"before\n\x1b[?1049h\x1b[Hpage one"}));
  ASSERT_TRUE(f.tx.try_send(shell::PtyOutput{"page two"}));
  poll();
  EXPECT_FALSE(pane_.session);
  ASSERT_TRUE(pane_.interactive);
  EXPECT_EQ(pane_.interactive->id, 7u);
  EXPECT_TRUE(!pane_.interactive->kind.is_agent() && !pane_.interactive->kind.is_remote());
  EXPECT_EQ(pane_.blocks[0].output, "before\n");
  EXPECT_EQ(pane_.blocks[0].state, shell::BlockState::Running);
  // The same sender still reaches the command, because its channel moved into the live view along
  // with the session.
  ASSERT_TRUE(f.tx.try_send(shell::PtyExited{0}));
  poll();
  EXPECT_FALSE(pane_.interactive);
  EXPECT_EQ(pane_.blocks[0].output, "before\n");
  EXPECT_EQ(pane_.blocks[0].state, shell::BlockState::Succeeded);
}

// A switch split across two chunks is seen on the screen itself once the chunks are in.
TEST_F(PaneRunLoop, ASplitSwitchIsSeenOnTheScreen) {
  auto f = fake_session();
  f.session.terminal = std::make_shared<shell::LockedTerminal>(80, 24);
  (void)shell::feed_locked_terminal(*f.session.terminal, "\x1b[?1049h");  // as the reader thread does
  pane_.blocks.push_back(shell::block_new(7, "mytool", "/"));
  pane_.running_block_id = 7;
  pane_.session = std::move(f.session);
  // Neither chunk holds the whole sequence, so a search of each by itself finds nothing; the
  // terminal, already on its alternate screen, settles it.
  ASSERT_TRUE(f.tx.try_send(shell::PtyOutput{"\x1b[?10"}));
  ASSERT_TRUE(f.tx.try_send(shell::PtyOutput{"49h"}));
  poll();
  EXPECT_FALSE(pane_.session);
  ASSERT_TRUE(pane_.interactive);
  // The live view takes its size from the session's terminal, 80 by 24.
  EXPECT_EQ(pane_.interactive->cols, 80u);
  EXPECT_EQ(pane_.interactive->rows, 24u);
}

// A command on the primary screen stays in its block, whatever it prints.
TEST_F(PaneRunLoop, APrimaryScreenCommandStaysInItsBlock) {
  auto f = fake_session();
  f.session.terminal = std::make_shared<shell::LockedTerminal>(80, 24);
  pane_.blocks.push_back(shell::block_new(7, "ls", "/"));
  pane_.running_block_id = 7;
  pane_.session = std::move(f.session);
  // Mouse reporting (1000) and hiding the cursor (25) are private modes written like the screen
  // switch (1049), so the form of the sequence alone must not move the command.
  ASSERT_TRUE(f.tx.try_send(shell::PtyOutput{"\x1b[?1000h\x1b[?25lfiles\n"}));
  poll();
  EXPECT_TRUE(pane_.session);
  EXPECT_FALSE(pane_.interactive);
}

}  // namespace
}  // namespace drav::pane
