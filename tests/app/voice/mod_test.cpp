// The dictation job: WAV encoding, the local command's contract, the relay's answers, and a
// recording from an ALSA capture device fed from a file or from a private PulseAudio server.
#include "voice/mod.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <numbers>
#include <thread>

#include "drav/core/channel.h"
#include "drav/core/log_sink.h"
#include "drav/platform/audio_fake.h"
#include "platform/pulse_fixture.h"
#include "support/loopback_server.h"
#include "support/temp_home.h"

namespace drav::voice {
namespace {

namespace fs = std::filesystem;

// Folds both alternatives into one string, so a table row can check the kind of result and its
// text in a single comparison.
std::string message_of(const Transcription& t) {
  if (auto* s = std::get_if<std::string>(&t)) return "text: " + *s;
  const auto& e = std::get<VoiceError>(t);
  if (auto* r = std::get_if<Refused>(&e)) return "refused " + r->code + ": " + r->message;
  return "error: " + dictation_error_text(e);
}

// The header takes 44 bytes and 16000 samples take 32000, hence 32044. The RIFF size leaves out
// its own first 8 bytes (32036), and the byte rate is 16000 samples * 1 channel * 2 bytes. The
// fields are checked by hand first, then soxi confirms that an independent reader agrees.
TEST(Wav, OneSecondIsReadBySoxAsSixteenKilohertzMono) {
  const std::vector<std::int16_t> samples(16000, -2);
  const auto wav = encode_wav(samples);
  ASSERT_EQ(wav.size(), 32044u);
  auto u32 = [&](std::size_t at) {
    // Each byte is widened before the shift: promoted to a signed int, a byte of 128 or more
    // shifted by 24 would not fit.
    return std::uint32_t(wav[at]) | std::uint32_t(wav[at + 1]) << 8 | std::uint32_t(wav[at + 2]) << 16 |
           std::uint32_t(wav[at + 3]) << 24;
  };
  EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
  EXPECT_EQ(u32(4), 32036u);
  EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(u32(24), 16000u);
  EXPECT_EQ(u32(28), 32000u);
  EXPECT_EQ(std::string(wav.begin() + 36, wav.begin() + 40), "data");
  EXPECT_EQ(u32(40), 32000u);
  EXPECT_EQ(wav[44], 0xFE);  // -2, little-endian
  EXPECT_EQ(wav[45], 0xFF);
  test::TempDir dir;
  const fs::path file = dir / "one.wav";
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // soxi opens the file.
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(wav.data()), std::streamsize(wav.size()));
  // If the tool is missing, the result is an empty string and the comparisons below fail with the
  // hint.
  auto soxi = [&](const char* flag) {
    std::string out;
    if (FILE* f = ::popen(("soxi " + std::string(flag) + " '" + file.string() + "'").c_str(), "r")) {
      char buf[128];
      while (std::fgets(buf, sizeof buf, f)) out += buf;
      ::pclose(f);
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  };
  EXPECT_EQ(soxi("-r"), "16000") << "soxi (sox) is needed: scripts/install-deps";
  EXPECT_EQ(soxi("-c"), "1");
  EXPECT_EQ(soxi("-b"), "16");
  EXPECT_EQ(soxi("-s"), "16000");
}

// The quoted variable is appended to a bare command; a command that names it already is left as it
// is, so the file is not passed twice.
TEST(Transcribe, CommandLine) {
  EXPECT_EQ(voice_command_line("whisper-wrap"), "whisper-wrap \"$DRAV_VOICE_WAV\"");
  EXPECT_EQ(voice_command_line("w --in \"$DRAV_VOICE_WAV\" -q"), "w --in \"$DRAV_VOICE_WAV\" -q");
  EXPECT_EQ(voice_command_line("w --gain 100%"), "w --gain 100%");
}

// The command receives the file's path, and its trimmed stdout is the transcript. Blank output
// counts as a failure, and so does a nonzero exit status, even when text was printed before it.
TEST(Transcribe, LocalCommandContract) {
  test::TempDir dir;
  const fs::path wav = dir / "in.wav";
  {
    const auto bytes = encode_wav({1, 2, 3});
    std::ofstream(wav, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  struct Case {
    const char* script;
    const char* want;
  } cases[] = {
      {"printf '  hello there \\n\\n'", "text: hello there"},
      {"head -c 4 \"$1\"", "text: RIFF"},  // the file arrives as the last argument
      {"printf '   \\n'", "error: $DRAV_VOICE_CMD did not transcribe the recording: it printed nothing to stdout"},
      {"echo text; exit 2",
       "error: $DRAV_VOICE_CMD did not transcribe the recording: exited with status exit code: 2"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const fs::path script = dir / ("cmd" + std::to_string(n++) + ".sh");
    std::ofstream(script) << "#!/bin/sh\n" << c.script << "\n";
    // The path itself is the command line, so the shell can run it only with the execute bit set.
    fs::permissions(script, fs::perms::owner_all);
    EXPECT_EQ(message_of(transcribe_via_command(script.string(), wav)), c.want) << c.script;
  }
  // The interpreter itself killed by a signal.
  EXPECT_EQ(message_of(transcribe_via_command("kill -9 $$", wav)),
            "error: $DRAV_VOICE_CMD did not transcribe the recording: exited with status signal: 9");
  // A command that names the variable itself gets no extra argument.
  EXPECT_EQ(message_of(transcribe_via_command("head -c 4 \"$DRAV_VOICE_WAV\"; echo \" $#\"", wav)), "text: RIFF 0");
}

class DictationRelay : public test::TempHomeTest {
 protected:
  void SetUp() override {
    // The handler reads status_ and body_ when a request arrives, so a test can change the answer
    // between calls without registering the route again.
    server_.routes().Post("/v1/voice/transcribe", [this](const httplib::Request& req, httplib::Response& res) {
      ++requests_;
      last_auth_ = req.get_header_value("authorization");
      last_body_ = req.body;
      res.status = status_;
      res.set_content(body_, "application/json");
    });
    // The route is registered before the server starts, and the URL is taken after that.
    server_.start();
    temp_home_.set_env("DRAV_RELAY_URL", server_.url(""));
    temp_home_.set_env("DRAV_TOKEN", "tok");
  }
  // The handler fills the recorded fields while transcribe_via_relay waits for its answer, so a
  // test reads them once that call has returned.
  test::LoopbackServer server_;
  int status_ = 200;
  std::string body_;
  int requests_ = 0;
  std::string last_auth_, last_body_;
};

// A 200 without usable text, whether empty, of the wrong type or not JSON, becomes voice_empty.
// For other statuses a missing code falls back to voice_upstream and a missing message to one that
// names the status, but a code that is present and empty is kept, which gives "refused : Bad
// audio."
TEST_F(DictationRelay, Answers) {
  struct Case {
    int status;
    const char* body;
    const char* want;
  } cases[] = {
      {200, R"({"text":"  hi there  "})", "text: hi there"},
      {200, R"({"text":""})", "refused voice_empty: Nothing recognisable was heard in that recording."},
      {200, R"({"text":5})", "refused voice_empty: Nothing recognisable was heard in that recording."},
      {200, "not json", "refused voice_empty: Nothing recognisable was heard in that recording."},
      {429, R"({"error":"voice_quota","message":"You are out of voice minutes."})",
       "refused voice_quota: You are out of voice minutes."},
      {400, R"({"error":"","message":"Bad audio."})", "refused : Bad audio."},
      {403, R"({"message":"No voice on this plan."})", "refused voice_upstream: No voice on this plan."},
      {502, "<html>bad gateway</html>", "refused voice_upstream: Voice transcription failed (HTTP 502)."},
  };
  for (const auto& c : cases) {
    status_ = c.status;
    body_ = c.body;
    EXPECT_EQ(message_of(transcribe_via_relay(encode_wav({7}))), c.want) << c.body;
  }
  // These hold the last case's request, and each case sends the same WAV. Its 46 bytes leave one
  // over after fifteen groups of 3, hence the two padding signs.
  EXPECT_EQ(last_auth_, "Bearer tok");
  // Keys in order; the WAV of one sample {7} is "RIFF" ... in standard Base64 with padding.
  EXPECT_EQ(last_body_,
            R"({"audio_b64":"UklGRiYAAABXQVZFZm10IBAAAAABAAEAgD4AAAB9AAACABAAZGF0YQIAAAAHAA==","channels":1,)"
            R"("format":"wav","sample_rate":16000})");
}

TEST_F(DictationRelay, WithoutATokenNothingIsAsked) {
  // SetUp has set a token, so it has to be removed here. The request count then shows that the
  // refusal happens before any connection.
  temp_home_.unset_env("DRAV_TOKEN");
  EXPECT_EQ(message_of(transcribe_via_relay(encode_wav({7}))),
            "error: Sign in to Drav to use voice input, or set $DRAV_VOICE_CMD to transcribe locally.");
  EXPECT_EQ(requests_, 0);
}

// ALSA's file plugin plays a file of loud samples as the default capture device.
class DictationCapture : public test::TempHomeTest {
 protected:
  void SetUp() override {
    std::vector<std::int16_t> tone(16000);
    // A square wave with a period of 40 samples, 400 Hz at 16 kHz. Its magnitude of 8000 is about
    // 0.24 of full scale, far above the silence gate.
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = std::int16_t(i % 40 < 20 ? 8000 : -8000);
    std::ofstream(home() / "mic.raw", std::ios::binary)
        .write(reinterpret_cast<const char*>(tone.data()), std::streamsize(tone.size() * 2));
    // ALSA reads .asoundrc from the home directory, here the temporary one, and the exclamation
    // mark replaces the system's default device outright. The null slave means that no sound
    // hardware is needed.
    std::ofstream(home() / ".asoundrc") << "pcm.!default {\n  type file\n  slave.pcm \"null\"\n  file \"/dev/null\"\n"
                                        << "  infile \"" << (home() / "mic.raw").string() << "\"\n  format \"raw\"\n}\n";
    // The log sink outlives a single test, so one left by an earlier test is dropped before this
    // home's log is opened. TearDown drops it again, and the next test does not write here.
    core::reset_log_sink_for_tests();
    core::open_debug_log(temp_home_.data_home() / "drav");
  }
  void TearDown() override { core::reset_log_sink_for_tests(); }
  // The support log's lines that hold the piece.
  std::vector<std::string> log_lines_with(const std::string& piece) const {
    std::vector<std::string> out;
    // A log that does not exist reads as no lines, which is what the tests that expect silence in
    // the log rely on.
    std::ifstream in(temp_home_.data_home() / "drav" / "support.log");
    for (std::string line; std::getline(in, line);)
      if (line.find(piece) != std::string::npos) out.push_back(line);
    return out;
  }
};

// The whole path on a real ALSA device: record, encode, run the command, send the result. The
// script prints its text only if the file it gets starts with RIFF, so the expected transcript
// also proves that a WAV arrived.
TEST_F(DictationCapture, RecordsUntilStoppedThenTheLocalCommandTranscribes) {
  const fs::path script = home() / "transcribe.sh";
  std::ofstream(script) << "#!/bin/sh\n[ \"$(head -c 4 \"$1\")\" = RIFF ] && echo 'from the mic'\n";
  fs::permissions(script, fs::perms::owner_all);
  // Room for one result lets the worker send and finish even when nobody is receiving yet.
  auto [tx, rx] = core::make_channel<DictationResult>(1);
  auto control = std::make_shared<DictationControl>(kKeepRecording);
  auto level = std::make_shared<InputLevel>(0.0f);
  // The sender moves into the worker, so recv() comes back empty-handed, and does not block for
  // ever, if the worker ends without a result.
  std::thread worker(transcribe_recording, DictationWorkerArgs{std::move(tx), control, level, script.string()});
  // A level above zero shows that a block has arrived; finishing before that could end as
  // no_samples.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (level->load() == 0.0f && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  control->store(kFinishRecording);
  auto got = rx.recv();
  worker.join();
  ASSERT_TRUE(got);
  // Reports the error's own text, where std::get on the wrong alternative would just throw.
  if (auto* e = std::get_if<VoiceError>(&*got)) FAIL() << dictation_error_text(*e);
  EXPECT_EQ(std::get<Transcript>(*got).text, "from the mic");
  EXPECT_GT(level->load(), 0.1f);
  EXPECT_EQ(log_lines_with(R"("event":"voice","wav_bytes":)").size(), 1u);
}

// A microphone that gives 50 ms of sound every 50 ms, as a real one does, through a pipe.
class PacedMicrophone {
 public:
  explicit PacedMicrophone(const fs::path& fifo) : fifo_(fifo) {
    ::mkfifo(fifo.c_str(), 0600);
    // With the signal ignored, writing to a pipe whose reader has gone returns an error, and the
    // feeder moves on to the next reader. The default action would kill the test process.
    old_pipe_ = std::signal(SIGPIPE, SIG_IGN);  // the recorder may close its end first
    // The recorder opens the device more than once (probing it, then streaming): each reader
    // that comes gets the sound until it closes its end.
    feeder_ = std::thread([this] {
      // 800 samples are 50 ms at 16 kHz, matching the sleep after each write.
      std::vector<std::int16_t> block(800);
      for (std::size_t i = 0; i < block.size(); ++i) block[i] = std::int16_t(i % 40 < 20 ? 8000 : -8000);
      while (feeding_.load()) {
        // Opening a FIFO for writing blocks until somebody opens it for reading, so this is where
        // the feeder waits between readers.
        const int fd = ::open(fifo_.c_str(), O_WRONLY);
        if (fd < 0) return;
        while (feeding_.load()) {
          if (::write(fd, block.data(), block.size() * 2) < 0) break;
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ::close(fd);
      }
    });
  }
  // The order matters: the flag goes down first, so that a feeder released from its open finds
  // both loops over. O_NONBLOCK lets this open return even with no writer there. The descriptor is
  // closed and the signal handler restored after the join, when no write can be under way.
  ~PacedMicrophone() {
    feeding_.store(false);
    // A feeder still waiting for a reader is let go by opening the other end.
    const int fd = ::open(fifo_.c_str(), O_RDONLY | O_NONBLOCK);
    feeder_.join();
    if (fd >= 0) ::close(fd);
    std::signal(SIGPIPE, old_pipe_);
  }

 private:
  fs::path fifo_;
  // Checked by both loops: the inner one ends the sound, the outer one ends the wait for another
  // reader.
  std::atomic<bool> feeding_{true};
  std::thread feeder_;
  void (*old_pipe_)(int) = nullptr;
};

// Cancels a dictation in mid-recording and checks three traces it must not leave: a run of the
// command, a log line and a worker that goes on. The paced pipe replaces the plain input file so
// that the recording is still running when the cancel comes.
TEST_F(DictationCapture, ADroppedJobSendsNothing) {
  const fs::path fifo = home() / "mic.fifo";
  std::ofstream(home() / ".asoundrc") << "pcm.!default {\n  type file\n  slave.pcm \"null\"\n  file \"/dev/null\"\n"
                                      << "  infile \"" << fifo.string() << "\"\n  format \"raw\"\n}\n";
  PacedMicrophone mic(fifo);
  // The command creates this file, so its absence shows that the command never ran.
  const fs::path ran = home() / "command-ran";
  const fs::path script = home() / "transcribe.sh";
  std::ofstream(script) << "#!/bin/sh\ntouch '" << ran.string() << "'\necho 'from the mic'\n";
  fs::permissions(script, fs::perms::owner_all);
  auto [tx, rx] = core::make_channel<DictationResult>(1);
  auto control = std::make_shared<DictationControl>(kKeepRecording);
  auto level = std::make_shared<InputLevel>(0.0f);
  auto ended = std::make_shared<std::atomic<bool>>(false);
  // The flag is raised after transcribe_recording returns, which lets the test time the end
  // without blocking in join(). The lambda is mutable because the arguments are moved out of its
  // capture.
  std::thread worker([args = DictationWorkerArgs{std::move(tx), control, level, script.string()}, ended]() mutable {
    transcribe_recording(std::move(args));
    ended->store(true);
  });
  // Gives up after 30 s without failing, so each caller checks the condition itself afterwards.
  auto wait = [](const auto& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  };
  wait([&] { return level->load() > 0.0f; });
  ASSERT_GT(level->load(), 0.0f) << "the recording never started";
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // a few blocks into the recording
  ASSERT_FALSE(ended->load()) << "the paced recording ended by itself";
  // The pane let go of the dictation while it recorded: the device keeps delivering.
  const auto cancelled_at = std::chrono::steady_clock::now();
  control->store(kCancelRecording);
  { auto drop = std::move(rx); }
  wait([&] { return ended->load(); });
  const auto took = std::chrono::steady_clock::now() - cancelled_at;
  // Read before join(), after which it would be true however long the worker had taken.
  const bool ended_alone = ended->load();
  worker.join();
  EXPECT_TRUE(ended_alone) << "the recording went on after its owner was gone";
  EXPECT_LT(took, std::chrono::seconds(20));
  EXPECT_FALSE(fs::exists(ran)) << "the recording was transcribed for nobody";
  // The piece has no closing quote, so it matches the voice_failed event as well as voice.
  EXPECT_TRUE(log_lines_with(R"("event":"voice)").empty());
}

// The file device's capture returns the input file's bytes: a dictation finished after 3 s
// holds the start of them, each sample within 1 LSB (the float round trip).
TEST_F(DictationCapture, AFinishedDictationHoldsThePrefixOfTheInput) {
  // Ten seconds at 16 kHz, well over the 3 s recorded. Noise is used because a dropped or shifted
  // stretch of a repeating wave could still match, while here it puts nearly all later samples
  // off.
  std::vector<std::int16_t> input(160000);
  std::uint32_t seed = 12345;
  for (auto& v : input) {
    // Unsigned arithmetic wraps, so the sequence is the same on each run. The 15 bits taken give 0
    // to 32767, and subtracting 16384 centres them on -16384 to 16383.
    seed = seed * 1103515245u + 12345u;
    v = std::int16_t(int((seed >> 16) & 0x7FFF) - 16384);
  }
  // Replaces the tone that SetUp wrote; .asoundrc already points at this path.
  std::ofstream(home() / "mic.raw", std::ios::binary)
      .write(reinterpret_cast<const char*>(input.data()), std::streamsize(input.size() * 2));
  DictationControl control{kKeepRecording};
  InputLevel level{0.0f};
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::seconds(3));
    control.store(kFinishRecording);
  });
  const auto got = record_utterance(control, level, 120);
  stopper.join();
  if (auto* e = std::get_if<VoiceError>(&got)) FAIL() << dictation_error_text(*e);
  ASSERT_TRUE(std::holds_alternative<Recording>(got));
  const auto& pcm = std::get<Recording>(got).pcm;
  ASSERT_FALSE(pcm.empty());
  // The recording may be shorter or longer than the input, so just the common length is compared.
  const std::size_t n = std::min(pcm.size(), input.size());
  std::size_t off = 0;
  for (std::size_t i = 0; i < n; ++i)
    if (std::abs(int(pcm[i]) - int(input[i])) > 1) ++off;
  EXPECT_EQ(off, 0u) << "of " << n << " samples compared";
}

// Cancels a recording of the default device in flight; how long record_utterance took to
// return, or nothing when it did not within 30 s. `release` frees a device that holds the
// recorder, after the wait.
std::optional<std::chrono::steady_clock::duration> cancel_recording_after(
    std::chrono::milliseconds after, const std::function<void()>& before_cancel = nullptr,
    const std::function<void()>& release = nullptr) {
  DictationControl control{kKeepRecording};
  InputLevel level{0.0f};
  std::atomic<bool> ended{false};
  // Starts as something other than Cancelled, so the check at the end passes only if the recorder
  // stored that result.
  RecordOutcome got = Recording{};
  std::thread recorder([&] {
    got = record_utterance(control, level, 120);
    ended.store(true);
  });
  std::this_thread::sleep_for(after);
  // Runs before the clock is read, so the time the hook takes is not counted as part of the
  // cancel.
  if (before_cancel) before_cancel();
  const auto cancelled_at = std::chrono::steady_clock::now();
  control.store(kCancelRecording);
  while (!ended.load() && std::chrono::steady_clock::now() < cancelled_at + std::chrono::seconds(30))
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const auto took = std::chrono::steady_clock::now() - cancelled_at;
  // Taken before release(), which may itself let a stuck recorder finish and would make a failed
  // cancel look like a good one.
  const bool in_time = ended.load();
  // Has to come before join(): a recorder blocked in a device read would keep the join waiting for
  // ever.
  if (release) release();
  recorder.join();
  // got is a plain variable written by the recorder thread, so it is read after the join.
  EXPECT_TRUE(std::holds_alternative<Cancelled>(got));
  if (!in_time) return std::nullopt;
  std::fprintf(stderr, "cancel returned after %.1f ms\n", std::chrono::duration<double, std::milli>(took).count());
  return took;
}

// A silent microphone: the device is open, but its pipe never gets a byte.
TEST_F(DictationCapture, ACancelEndsARecordingThatHearsNothing) {
  const fs::path fifo = home() / "mute.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::ofstream(home() / ".asoundrc") << "pcm.!default {\n  type file\n  slave.pcm \"null\"\n  file \"/dev/null\"\n"
                                      << "  infile \"" << fifo.string() << "\"\n  format \"raw\"\n}\n";
  // Held open for writing, never written.
  int writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
  // Opening the pipe for both reading and writing does not wait for a peer on Linux. While this
  // descriptor is open the recorder sees neither data nor end of file, just a read that does not
  // complete.
  ASSERT_GE(writer, 0);
  // Closing the writer lets a recorder still stuck in a read go.
  EXPECT_TRUE(cancel_recording_after(std::chrono::milliseconds(500), nullptr, [&] { ::close(writer); }))
      << "the cancel did not end a recording whose device delivers nothing";
}

// A real-time sound server: speech that paplay plays into the null sink reaches the recording
// through the sink's monitor, paced as a real microphone is.
class DictationPulse : public DictationCapture {
 protected:
  void SetUp() override {
    DictationCapture::SetUp();
    pulse_.emplace(temp_home_);
    ASSERT_TRUE(pulse_->ready());
    speech_ = home() / "speech.wav";
    // The speech is synthesised into this test's home, so no recording has to be kept with the
    // sources.
    ASSERT_EQ(std::system(("espeak-ng -w '" + speech_.string() + "' 'turn on the lights in the kitchen please'").c_str()),
              0)
        << "espeak-ng is needed (scripts/install-deps)";
  }
  void TearDown() override {
    // The server goes first, while the home it was started with is still there.
    pulse_.reset();
    DictationCapture::TearDown();
  }
  // The speech played into the sink again and again while it lives.
  class Speaker {
   public:
    // Takes the path by copy but the server by reference, so the server has to outlive the
    // speaker. The tests hold the speaker in an inner block, which ends long before TearDown
    // resets the server.
    Speaker(const test::PulseServer& pulse, const fs::path& speech)
        : thread_([this, &pulse, speech] {
            while (speaking_.load())
              if (!pulse.play(speech)) {
                ADD_FAILURE() << "paplay could not play " << speech << " (pulseaudio-utils: scripts/install-deps)";
                // Leaves the loop after one failure, which would otherwise be reported over and
                // over until the speaker is destroyed.
                return;
              }
          }) {}
    // The flag is looked at between plays, so the join waits for the play in progress to return.
    ~Speaker() {
      speaking_.store(false);
      thread_.join();
    }

   private:
    // Declared before thread_, since members are initialised in this order and the thread reads
    // the flag from its first step.
    std::atomic<bool> speaking_{true};
    std::thread thread_;
  };
  // Finishes the recording after that long.
  static std::thread finish_after(DictationControl& control, std::chrono::milliseconds after) {
    // The thread keeps a reference to control, so the caller has to join it before control goes
    // out of scope.
    return std::thread([&control, after] {
      std::this_thread::sleep_for(after);
      control.store(kFinishRecording);
    });
  }
  // Optional, so that the server can start after the base SetUp has prepared the home and stop
  // before the base TearDown.
  std::optional<test::PulseServer> pulse_;
  fs::path speech_;
};

// The processor time this process has used, all threads.
double process_cpu_seconds() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  // User and system time together, as a busy wait made of quick system calls would show mostly in
  // the second. Child processes are not part of RUSAGE_SELF.
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

TEST_F(DictationPulse, SpeechPlayedWhileDictatingIsHeard) {
  DictationControl control{kKeepRecording};
  InputLevel level{0.0f};
  RecordOutcome got = Cancelled{};
  double cpu = 0;
  {
    // The speaker starts before the recording and is destroyed after it, so speech is offered for
    // the whole 4 s.
    Speaker speaker(*pulse_, speech_);
    std::thread finisher = finish_after(control, std::chrono::seconds(4));
    const double before = process_cpu_seconds();
    got = record_utterance(control, level, 120);
    cpu = process_cpu_seconds() - before;
    finisher.join();
  }
  // Waiting on the device is waiting: a recorder that spun on the plugin's descriptor would
  // use a processor for the whole recording.
  EXPECT_LT(cpu, 1.0) << "seconds of processor time in a 4 s recording";
  if (auto* e = std::get_if<VoiceError>(&got)) FAIL() << dictation_error_text(*e);
  ASSERT_TRUE(std::holds_alternative<Recording>(got));
  const auto& pcm = std::get<Recording>(got).pcm;
  ASSERT_FALSE(pcm.empty());
  int peak = 0;
  // Widened to int before abs, because the magnitude of -32768 does not fit in 16 bits.
  for (const auto v : pcm) peak = std::max(peak, std::abs(int(v)));
  // 0.005 of 32768 is 163.84, so at least one sample must reach 164.
  EXPECT_GE(peak / 32768.0, 0.005) << "of " << pcm.size() << " samples";
}

// pocketsphinx as the local transcription command turns the recorded speech into words.
TEST_F(DictationPulse, PocketsphinxTranscribesTheSpeech) {
  auto [tx, rx] = core::make_channel<DictationResult>(1);
  auto control = std::make_shared<DictationControl>(kKeepRecording);
  auto level = std::make_shared<InputLevel>(0.0f);
  std::optional<DictationResult> got;
  {
    Speaker speaker(*pulse_, speech_);
    // The command ends in -infile, so the path appended to it becomes that option's value.
    std::thread worker(transcribe_recording,
                       DictationWorkerArgs{std::move(tx), control, level,
                                           "pocketsphinx_continuous -logfn /dev/null -infile"});
    std::thread finisher = finish_after(*control, std::chrono::seconds(4));
    // Blocks through both the recording and the transcription. The assertion on it waits until
    // both threads are joined, because a fatal failure returns at once and destroying a joinable
    // thread ends the process.
    auto r = rx.recv();
    finisher.join();
    worker.join();
    ASSERT_TRUE(r);
    got = std::move(*r);
  }
  if (auto* e = std::get_if<VoiceError>(&*got))
    FAIL() << dictation_error_text(*e) << " (pocketsphinx and pocketsphinx-en-us: scripts/install-deps)";
  // The exact words depend on the recogniser and its model, so any text will do.
  EXPECT_FALSE(std::get<Transcript>(*got).text.empty());
}

// An idle null sink hands its monitor sound in blocks seconds apart, so the sink is kept
// running with a silent file while the dictation records.
TEST_F(DictationPulse, NoSpeechIsSilence) {
  const fs::path quiet = home() / "quiet.wav";
  // Two seconds of digital silence, which the speaker plays in a loop.
  ASSERT_EQ(std::system(("sox -n -r 16000 -c 1 -b 16 '" + quiet.string() + "' trim 0 2").c_str()), 0)
      << "sox is needed (scripts/install-deps)";
  DictationControl control{kKeepRecording};
  InputLevel level{0.0f};
  RecordOutcome got = Cancelled{};
  {
    Speaker speaker(*pulse_, quiet);
    std::thread finisher = finish_after(control, std::chrono::seconds(4));
    got = record_utterance(control, level, 120);
    finisher.join();
  }
  ASSERT_TRUE(std::holds_alternative<VoiceError>(got));
  // Silence, not NoSamples: samples did arrive, and their peak was too low.
  EXPECT_TRUE(std::holds_alternative<Silence>(std::get<VoiceError>(got))) << dictation_error_text(std::get<VoiceError>(got));
}

// The second run suspends the sink once recording is under way, so the cancel has to be noticed
// while no blocks come in to wake the recorder. Both runs need a result within the helper's 30 s.
TEST_F(DictationPulse, ACancelReturnsWhileTheSourceDeliversAndWhileItsSinkIsSuspended) {
  EXPECT_TRUE(cancel_recording_after(std::chrono::milliseconds(1000), nullptr)) << "the cancel did not end the recording";
  // Kept outside the hook and checked at the end: if the suspend failed, the second run would
  // merely repeat the first.
  bool suspended = false;
  EXPECT_TRUE(cancel_recording_after(std::chrono::milliseconds(1000), [&] {
    suspended = pulse_->suspend_sink(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the stream has gone quiet
  })) << "the cancel did not end a recording whose source is suspended";
  EXPECT_TRUE(suspended) << "pactl could not suspend the sink";
}

// The worker against a scripted device: one second of sound, and a cancel.
class TranscribeFake : public DictationCapture {
 protected:
  // Stands in for the ALSA device that the base SetUp configured; the base class still provides
  // the home and the log.
  platform::audio::FakeHost host_;
  platform::audio::ScopedHost scoped_{host_};
};

TEST_F(TranscribeFake, OneSecondIsSentAsAWavOf32044BytesAndLogged) {
  platform::audio::FakeDeviceSetup setup;
  setup.ranges = {{1, 16000, 16000, platform::audio::i16_format()}};
  auto control = std::make_shared<DictationControl>(kKeepRecording);
  // The worker runs on the test's own thread below, so the finish request has to come from the
  // script, after the block it must not overtake. The control is captured by value to share its
  // ownership.
  setup.script = [control](const platform::audio::FakeFeed& feed) {
    const std::vector<std::int16_t> second(16000, 5000);
    feed.i16(second);
    control->store(kFinishRecording);
    feed.wait_for_stop();
  };
  host_.input = setup;
  const fs::path script = home() / "size.sh";
  // The staged file: private to the user, named for this process, holding the WAV.
  std::ofstream(script) << "#!/bin/sh\nprintf '%s %s %s' \"$(stat -c '%a %s' \"$1\")\" "
                        << "\"$(basename \"$1\" | sed 's/-[A-Za-z0-9]*\\.wav$//')\" \"$(dirname \"$1\")\"\n";
  fs::permissions(script, fs::perms::owner_all);
  auto [tx, rx] = core::make_channel<DictationResult>(1);
  // Returns once the result is in the channel's single slot, so try_recv() can pick it up without
  // waiting.
  transcribe_recording(DictationWorkerArgs{std::move(tx), control, std::make_shared<InputLevel>(0.0f), script.string()});
  auto got = rx.try_recv();
  ASSERT_TRUE(got);
  if (auto* e = std::get_if<VoiceError>(&*got)) FAIL() << dictation_error_text(*e);
  // The script prints the file's mode, its size, its name without the random ending, and its
  // directory, in that order.
  EXPECT_EQ(std::get<Transcript>(*got).text,
            "600 32044 drav-voice-" + std::to_string(::getpid()) + " " + fs::temp_directory_path().string());
  // The piece stops before the duration, which differs from run to run.
  const auto lines = log_lines_with(R"("event":"voice","wav_bytes":32044,"ms":)");
  EXPECT_EQ(lines.size(), 1u);
}

TEST_F(TranscribeFake, ACancelSendsAndLogsNothing) {
  platform::audio::FakeDeviceSetup setup;
  setup.ranges = {{1, 16000, 16000, platform::audio::i16_format()}};
  auto control = std::make_shared<DictationControl>(kKeepRecording);
  setup.script = [control](const platform::audio::FakeFeed& feed) {
    // A tenth of a second of loud sound, enough for a valid recording, so the cancel is the one
    // reason for sending nothing.
    const std::vector<std::int16_t> loud(1600, 20000);
    feed.i16(loud);
    control->store(kCancelRecording);
    feed.wait_for_stop();
  };
  host_.input = setup;
  const fs::path ran = home() / "ran";
  auto [tx, rx] = core::make_channel<DictationResult>(1);
  transcribe_recording(
      DictationWorkerArgs{std::move(tx), control, std::make_shared<InputLevel>(0.0f), "touch '" + ran.string() + "'"});
  auto got = rx.try_recv();
  ASSERT_FALSE(got);
  // Disconnected, not merely empty: the worker gave up its sender without a result, which is how
  // the receiver learns that nothing will come.
  EXPECT_EQ(got.error(), core::TryRecvError::Disconnected);
  EXPECT_FALSE(fs::exists(ran));
  EXPECT_TRUE(log_lines_with(R"("event":"voice)").empty());
}

TEST_F(TranscribeFake, ACaptureFailureIsLoggedByItsOutcomeName) {
  // Without an input the capture fails at once, so the absent command is not reached and no
  // transcription is attempted.
  host_.input.reset();
  auto [tx, rx] = core::make_channel<DictationResult>(1);
  transcribe_recording(DictationWorkerArgs{std::move(tx), std::make_shared<DictationControl>(kKeepRecording),
                                           std::make_shared<InputLevel>(0.0f), std::nullopt});
  auto got = rx.try_recv();
  ASSERT_TRUE(got);
  EXPECT_EQ(dictation_error_text(std::get<VoiceError>(*got)),
            "No microphone found \u2014 connect one and try dictating again.");
  // The piece includes both braces, so the logged object holds these two fields and nothing more.
  EXPECT_EQ(log_lines_with(R"({"event":"voice_failed","outcome":"no_device"})").size(), 1u);
}

// Seconds are padded to two digits and minutes are not: 67 gives 1:07 and 600 gives 10:00.
TEST(VoiceIndicator, TextAndPulse) {
  EXPECT_EQ(dictation_indicator_text(false, 67), "Listening\u2026  1:07");
  EXPECT_EQ(dictation_indicator_text(true, 5), "Transcribing\u2026  0:05");
  EXPECT_EQ(dictation_indicator_text(false, 600), "Listening\u2026  10:00");
  // Listening: min(sqrt(level * 4), 1) * 6.
  EXPECT_FLOAT_EQ(dictation_pulse_radius(false, 0, 0.0625f), 3.0f);
  // sqrt(0.9 * 4) is about 1.9, which is capped at 1 before the factor 6.
  EXPECT_FLOAT_EQ(dictation_pulse_radius(false, 0, 0.9f), 6.0f);
  // A negative level counts as 0; its square root would be NaN.
  EXPECT_FLOAT_EQ(dictation_pulse_radius(false, 0, -1.0f), 0.0f);
  // Transcribing: (0.5 + 0.5 sin 4t) * 4.
  EXPECT_NEAR(dictation_pulse_radius(true, 0, 0.5f), 2.0, 1e-6);
  // At t = pi / 8 the sine's argument is pi / 2, its peak, so the radius is the full 4. The level
  // plays no part while transcribing.
  EXPECT_NEAR(dictation_pulse_radius(true, std::numbers::pi / 8, 0.0f), 4.0, 1e-6);
}

// The rectangle's centre is (200, 300): the text is anchored there and the dot sits 22 above it.
// The halo is painted first so that the dot lies on top, and its radius of 11 includes the 3 that
// a level of 0.0625 gives.
TEST(VoiceIndicator, PaintsTheDotAboveTheTextInEitherTheme) {
  struct Case {
    std::uint8_t theme;
    ui::Rgba halo, dot;  // straight alpha from the premultiplied bytes
  } cases[] = {
      {1, ui::premultiplied(1, 10, 63, 64), ui::Rgba{2, 38, 251, 255}},
      {0, ui::premultiplied(32, 37, 64, 64), ui::Rgba{129, 147, 255, 255}},
  };
  // The theme is a global that other tests read too, so its value is put back after the loop.
  const std::uint8_t saved = ui::g_theme_mode;
  for (const auto& c : cases) {
    ui::g_theme_mode = c.theme;
    ui::RecordingPainter p;
    draw_dictation_indicator(p, {{100, 200}, {300, 400}}, false, 67, 0.0, 0.0625f);
    const auto circles = p.all<ui::CircleShape>();
    ASSERT_EQ(circles.size(), 2u);
    EXPECT_EQ(circles[0].center, (ui::Vec2{200, 278}));
    EXPECT_FLOAT_EQ(circles[0].radius, 11.0f);  // 8 + 3
    EXPECT_EQ(circles[0].fill, c.halo);
    EXPECT_FLOAT_EQ(circles[1].radius, 5.0f);
    EXPECT_EQ(circles[1].fill, c.dot);
    const auto texts = p.all<ui::TextShape>();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].anchor, (ui::Vec2{200, 300}));
    EXPECT_EQ(texts[0].text, "Listening\u2026  1:07");
    EXPECT_EQ(texts[0].color, c.dot);
    EXPECT_FLOAT_EQ(texts[0].font.size, 13.0f);
  }
  ui::g_theme_mode = saved;
}

}  // namespace
}  // namespace drav::voice
