/*
 * Drives a pane's dictation from the toggle to the delivered words, without a microphone. The
 * worker that SetUp installs only stores the arguments it is handed, so a test plays the worker's
 * part: it sets the level, reads the control value and sends the answer. Tests of delivery skip
 * the toggle, put an answer into the pane's channel with finish_with, then call deliver_dictation
 * and look at the text fields and toasts. Settings and toasts live outside the pane, so the
 * fixture clears both before a test starts.
 */
#include "pane/dictation.h"

#include <gtest/gtest.h>

#include "pane/pane_fixture.h"
#include "settings/settings_store.h"
#include "support/temp_home.h"

namespace drav::pane {
namespace {

class PaneDictation : public drav::test::TempHomeTest {
 protected:
  void SetUp() override {
    settings::testing::reset_settings_store();
    fixture::drain_toasts();
    // The lambda captures this, so it must not stay installed once the fixture is gone; the
    // previous worker is kept for TearDown to put back.
    previous_ = set_dictation_worker([this](DictationWorkerArgs args) { workers_.push_back(std::move(args)); });
  }
  void TearDown() override {
    set_dictation_worker(std::move(previous_));
    settings::testing::reset_settings_store();
  }
  // A dictation in flight whose worker answers with `result`.
  void finish_with(Pane& pane, voice::DictationResult result) {
    // One slot is enough: the answer is queued without a reader, and deliver_dictation must still
    // find it after tx has ended with this call.
    auto [tx, rx] = core::make_channel<voice::DictationResult>(1);
    pane.dictation_rx = std::move(rx);
    ASSERT_TRUE(tx.try_send(std::move(result)));
  }
  static voice::DictationResult words(std::string text, bool hit_limit = false) {
    return voice::Transcript{std::move(text), hit_limit};
  }

  // In order of start, so the size counts the recordings begun and a toggle that only stops one
  // adds nothing.
  std::vector<DictationWorkerArgs> workers_;
  DictationWorker previous_;
};

TEST_F(PaneDictation, ToggleStartsStopsAndAsksConsent) {
  core::ManualClock clock;
  Pane pane;
  // No consent yet and no local command: only the consent request.
  toggle_pane_dictation(pane, clock);
  EXPECT_TRUE(pane.voice_consent_request);
  EXPECT_FALSE(pane.dictation_rx);
  EXPECT_TRUE(workers_.empty());

  // With consent on record the same toggle starts a worker, and local_command stays empty because
  // no command is set.
  settings::update_settings([](settings::DravSettings& s) { s.voice_cloud_consent = settings::ConsentRecord{1, 1}; });
  toggle_pane_dictation(pane, clock);
  ASSERT_EQ(workers_.size(), 1u);
  EXPECT_FALSE(workers_[0].local_command);
  EXPECT_TRUE(pane.dictation_rx);
  EXPECT_TRUE(pane.recording);
  // 2500 ms shows as 2 in the belt state: the part second is dropped.
  clock.advance(std::chrono::milliseconds(2500));
  workers_[0].level->store(0.5f);
  auto belt = voice_belt_state(pane, clock);
  EXPECT_EQ(belt, (VoiceBeltState{2, 0.5f, 0, true}));

  toggle_pane_dictation(pane, clock);  // stop: the worker transcribes
  EXPECT_EQ(workers_[0].control->load(), voice::kFinishRecording);
  EXPECT_FALSE(pane.recording);
  EXPECT_EQ(voice_belt_state(pane, clock).phase, 1);
  // The 0.5 stored above still stands in the shared level, but it counts only while recording.
  EXPECT_EQ(voice_belt_state(pane, clock).level, 0.0f);
  EXPECT_EQ(workers_.size(), 1u);

  // The answer travels through the sender the worker was given. Until it is delivered the phase
  // stays 1; taking it clears dictation_rx and the phase goes back to 2.
  ASSERT_TRUE(workers_[0].tx.try_send(words("hello")));
  deliver_dictation(pane);
  EXPECT_FALSE(pane.dictation_rx);
  EXPECT_EQ(voice_belt_state(pane, clock).phase, 2);
}

// Letting go of a dictation cancels its recording: a second dictation replaces the first, and
// a closed pane leaves none behind.
TEST_F(PaneDictation, LettingGoCancels) {
  temp_home_.set_env("DRAV_VOICE_CMD", "whisper-cli");
  {
    // The inner scope ends the pane while workers_ keeps the control pointers, so the last check
    // can read what the pane's end wrote.
    Pane pane;
    start_dictation(pane, "whisper-cli");
    start_dictation(pane, "whisper-cli");
    ASSERT_EQ(workers_.size(), 2u);
    EXPECT_EQ(workers_[0].control->load(), voice::kCancelRecording);
    EXPECT_EQ(workers_[1].control->load(), voice::kKeepRecording);
    toggle_pane_dictation(pane);
    EXPECT_EQ(workers_[1].control->load(), voice::kFinishRecording);
  }
  // Finish was already set, yet the pane's end overwrites it: closing outranks a stop that was
  // asked for earlier.
  EXPECT_EQ(workers_[1].control->load(), voice::kCancelRecording);
}

// A local command needs no consent record, so fresh settings start a worker at the first toggle.
TEST_F(PaneDictation, LocalCommandAndVoiceOff) {
  temp_home_.set_env("DRAV_VOICE_CMD", "whisper-cli");
  Pane pane;
  toggle_pane_dictation(pane);
  ASSERT_EQ(workers_.size(), 1u);
  EXPECT_EQ(workers_[0].local_command, "whisper-cli");
  EXPECT_FALSE(pane.voice_consent_request);

  settings::update_settings([](settings::DravSettings& s) { s.voice_enabled = false; });
  // A new pane, because the first still has its dictation and a toggle there would not try to
  // start one.
  Pane off;
  toggle_pane_dictation(off);
  EXPECT_EQ(workers_.size(), 1u);
  EXPECT_EQ(fixture::drain_toasts(), (std::vector<std::string>{"Voice input is turned off in Settings \u25B8 AI."}));
}

TEST_F(PaneDictation, DeliveryTargetsInOrder) {
  auto interactive = [] {
    InteractiveSession s;
    auto [tx, rx] = core::make_channel<shell::PtyEvent>(4);
    s.session.events = std::move(rx);
    return s;
  };
  // Compose box open.
  {
    Pane p;
    p.interactive = interactive();
    p.interactive->compose_open = true;
    p.interactive->compose_text = "fix";
    // The transcript is trimmed and joined with one blank: "fix" and "  hello \n" give "fix
    // hello".
    finish_with(p, words("  hello \n", true));
    deliver_dictation(p);
    EXPECT_EQ(p.interactive->compose_text, "fix hello");
    EXPECT_TRUE(p.interactive->compose_focus_pending);
    EXPECT_EQ(fixture::drain_toasts(), (std::vector<std::string>{"Recording stopped at the 120s limit."}));
  }
  // Prompt: a running command without an agent still gets the words in the prompt.
  {
    Pane p;
    p.prompt_text = "ls";
    p.session.emplace();
    finish_with(p, words("hello"));
    deliver_dictation(p);
    EXPECT_EQ(p.prompt_text, "ls hello");
    EXPECT_TRUE(p.focus_prompt_request);
    EXPECT_TRUE(fixture::drain_toasts().empty());
  }
  // Agent escaped to the terminal: the prompt too.
  {
    Pane p;
    p.agent = agent::AgentSession::make("/", std::nullopt, 0);
    p.agent->shows_terminal = true;
    // The line feed already separates the words, so no blank is added, unlike "ls" above.
    p.prompt_text = "ls\n";
    finish_with(p, words("hello"));
    deliver_dictation(p);
    EXPECT_EQ(p.prompt_text, "ls\nhello");
  }
  // Conversation on the phone: only the toast.
  {
    Pane p;
    p.agent = agent::AgentSession::make("/", std::nullopt, 0);
    p.agent->on_phone = true;
    // Nothing can be typed here, so the toast carries the words themselves. It also takes the
    // place of the limit notice, though hit_limit is set.
    finish_with(p, words("hello", true));
    deliver_dictation(p);
    EXPECT_EQ(p.agent->input_text, "");
    EXPECT_EQ(fixture::drain_toasts(),
              (std::vector<std::string>{"This conversation is on your phone \u2014 Take back to type here. Your words: "
                                        "\u201chello\u201d"}));
  }
  // Agent composer.
  {
    Pane p;
    p.agent = agent::AgentSession::make("/", std::nullopt, 0);
    p.agent->input_text = "please";
    // Cleared first, so that finding it set afterwards shows that the delivery asked for the
    // focus.
    p.agent->focus_input = false;
    finish_with(p, words("hello"));
    deliver_dictation(p);
    EXPECT_EQ(p.agent->input_text, "please hello");
    EXPECT_TRUE(p.agent->focus_input);
    EXPECT_TRUE(fixture::drain_toasts().empty());
  }
}

TEST_F(PaneDictation, SentToRealProgramsWithNotices) {
  temp_home_.set_env("SHELL", "/bin/bash");
  fixture::FakeUi ui;
  // Polls the grid until the text shows or ten seconds pass, and returns the last screen either
  // way so that a failed check can print it. The lock is taken anew on each pass, which lets the
  // terminal's output in between.
  auto read_back = [&](Pane& p, shell::PtySession& session, const std::string& want) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string seen;
    while (seen.find(want) == std::string::npos && std::chrono::steady_clock::now() < until) {
      std::lock_guard g(session.terminal->lock);
      seen = shell::screen_text(session.terminal->terminal.grid);
      (void)p;
    }
    return seen;
  };
  // Running program (compose box closed).
  {
    Pane p;
    p.cwd = home();
    p.output_width = 800;
    run_pane_command(p, "less", "cat", ui);  // shown as a full-screen program; cat echoes what it reads
    ASSERT_TRUE(p.interactive);
    finish_with(p, words("hello", true));
    deliver_dictation(p);
    EXPECT_NE(read_back(p, p.interactive->session, "hello").find("hello"), std::string::npos);
    EXPECT_EQ(fixture::drain_toasts(),
              (std::vector<std::string>{"Recording stopped at the 120s limit \u2014 sent to the agent."}));
  }
  // The agent's own CLI session.
  {
    Pane p;
    p.agent = agent::AgentSession::make("/", std::nullopt, 0);
    auto spawned = shell::spawn_session("cat", home().string(), 80, 24);
    ASSERT_TRUE(spawned);
    p.agent->cli_session = std::make_shared<shell::PtySession>(std::move(*spawned));
    // Only the escape byte is dropped. The printable rest arrives as "[31m", so dictated text
    // cannot start a control sequence in the program.
    finish_with(p, words("hello\x1b[31m"));
    deliver_dictation(p);
    auto screen = read_back(p, *p.agent->cli_session, "hello[31m");
    EXPECT_NE(screen.find("hello[31m"), std::string::npos) << "escape bytes are removed: " << screen;
    EXPECT_EQ(p.agent->input_text, "");
    EXPECT_EQ(fixture::drain_toasts(), (std::vector<std::string>{"Dictation sent to the agent."}));
  }
}

TEST_F(PaneDictation, FailuresAndEmptyTranscripts) {
  Pane p;
  p.prompt_text = "ls";
  // White space trims to nothing, so the prompt stays as it was, and the limit notice gives way to
  // the one about hearing nothing.
  finish_with(p, words(" \n\t ", true));
  deliver_dictation(p);
  EXPECT_EQ(p.prompt_text, "ls");
  EXPECT_EQ(fixture::drain_toasts(), (std::vector<std::string>{"Nothing recognisable was heard in that recording."}));
  finish_with(p, voice::VoiceError{voice::DeviceFailed{"device busy"}});
  deliver_dictation(p);
  EXPECT_FALSE(p.dictation_rx);
  EXPECT_EQ(fixture::drain_toasts(), (std::vector<std::string>{"The microphone could not be started: device busy"}));
  // A worker that ended without answering is forgotten silently.
  {
    // tx ends with this block and nothing was sent. An empty channel whose sender is gone must
    // clear dictation_rx, or the pane would wait for an answer that cannot come.
    auto [tx, rx] = core::make_channel<voice::DictationResult>(1);
    p.dictation_rx = std::move(rx);
  }
  deliver_dictation(p);
  EXPECT_FALSE(p.dictation_rx);
  EXPECT_TRUE(fixture::drain_toasts().empty());
}

}  // namespace
}  // namespace drav::pane
