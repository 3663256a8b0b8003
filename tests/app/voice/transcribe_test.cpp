// The dictation job: WAV encoding, the local command's contract, the relay's answers, and a
// recording from an ALSA capture device fed from a file.
#include "voice/transcribe.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <thread>

#include "drav/core/channel.h"
#include "drav/core/log_sink.h"
#include "support/loopback_server.h"
#include "support/temp_home.h"

namespace drav::voice {
namespace {

namespace fs = std::filesystem;

// Flattens either outcome into one string with a "text: " or "error: " prefix, so a table of cases
// can compare successes and failures through a single column.
std::string message_of(const Transcription& t) {
  if (auto* s = std::get_if<std::string>(&t)) return "text: " + *s;
  return "error: " + dictation_error_text(std::get<DictationError>(t));
}

// 16000 samples of two bytes make 32000 bytes of data, and the 44-byte header brings the file to
// 32044.
TEST(DictationJob, WavOfOneSecond) {
  const std::vector<std::int16_t> samples(16000, -2);
  const auto wav = encode_wav(samples);
  ASSERT_EQ(wav.size(), 32044u);
  // Builds the number byte by byte, lowest first, so the check does not depend on the byte order
  // of the machine running it.
  auto u32 = [&](std::size_t at) {
    return std::uint32_t(wav[at]) | std::uint32_t(wav[at + 1]) << 8 | std::uint32_t(wav[at + 2]) << 16 |
           std::uint32_t(wav[at + 3]) << 24;
  };
  EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
  // The RIFF size leaves out its own eight leading bytes: 32044 - 8 = 32036.
  EXPECT_EQ(u32(4), 32036u);
  EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(u32(24), 16000u);
  // Bytes per second: 16000 mono samples of two bytes each.
  EXPECT_EQ(u32(28), 32000u);
  EXPECT_EQ(std::string(wav.begin() + 36, wav.begin() + 40), "data");
  EXPECT_EQ(u32(40), 32000u);
  EXPECT_EQ(wav[44], 0xFE);  // -2, little-endian
  EXPECT_EQ(wav[45], 0xFF);
}

// The result is an optional error, and an empty one means the recording may be sent. Loudness is
// judged by magnitude: a peak of 163 is still silent, while -164 is enough even though it is
// negative.
TEST(DictationJob, EmptyAndNearSilentRecordingsAreNotSent) {
  EXPECT_TRUE(std::holds_alternative<NoAudio>(*unusable_recording({})));
  EXPECT_TRUE(std::holds_alternative<Silent>(*unusable_recording({0, 163, -163})));
  EXPECT_FALSE(unusable_recording({0, -164}));
}

TEST(DictationJob, CommandLine) {
  // A bare program name gets the WAV variable appended in quotes, so a path with spaces stays one
  // argument.
  EXPECT_EQ(voice_command_line("whisper-wrap"), "whisper-wrap \"$DRAV_VOICE_WAV\"");
  EXPECT_EQ(voice_command_line("w --in \"$DRAV_VOICE_WAV\" -q"), "w --in \"$DRAV_VOICE_WAV\" -q");
  EXPECT_EQ(voice_command_line("w --gain 100%"), "w --gain 100%");
}

TEST(DictationJob, LocalCommandContract) {
  test::TempDir dir;
  const fs::path wav = dir / "in.wav";
  {
    const auto bytes = encode_wav({1, 2, 3});
    // The temporary stream closes at the end of this statement, so the whole file is on disk
    // before a command reads it.
    std::ofstream(wav, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  // Each script body becomes a file of its own. Output is trimmed at both ends, output of spaces
  // alone counts as nothing, and a failing exit status wins over text that was printed.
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
    // The stream has to be closed before the script runs, because Linux refuses to execute a file
    // that is still open for writing.
    std::ofstream(script) << "#!/bin/sh\n" << c.script << "\n";
    fs::permissions(script, fs::perms::owner_all);
    EXPECT_EQ(message_of(transcribe_via_command(script.string(), wav)), c.want) << c.script;
  }
  // A command that names the variable itself gets no extra argument.
  EXPECT_EQ(message_of(transcribe_via_command("head -c 4 \"$DRAV_VOICE_WAV\"; echo \" $#\"", wav)), "text: RIFF 0");
}

// Runs the relay client against a loopback server. The handler reads status_ and body_ when a
// request arrives, so a test chooses the answer by assigning them before the call and inspects the
// recorded request afterwards.
class DictationRelay : public test::TempHomeTest {
 protected:
  void SetUp() override {
    server_.routes().Post("/v1/voice/transcribe", [this](const httplib::Request& req, httplib::Response& res) {
      ++requests_;
      last_auth_ = req.get_header_value("authorization");
      last_body_ = req.body;
      res.status = status_;
      res.set_content(body_, "application/json");
    });
    // The route is registered before the server starts, and its URL is taken only once it is
    // running.
    server_.start();
    temp_home_.set_env("DRAV_RELAY_URL", server_.url(""));
    temp_home_.set_env("DRAV_TOKEN", "tok");
  }
  test::LoopbackServer server_;
  int status_ = 200;
  std::string body_;
  int requests_ = 0;
  std::string last_auth_, last_body_;
};

// A 200 without usable text, whether empty, of the wrong type or not JSON at all, gives one and
// the same error. For other statuses the body's "message" is shown if there is one, else the bare
// status code.
TEST_F(DictationRelay, Answers) {
  struct Case {
    int status;
    const char* body;
    const char* want;
  } cases[] = {
      {200, R"({"text":"  hi there  "})", "text: hi there"},
      {200, R"({"text":""})", "error: Nothing recognisable was heard in that recording."},
      {200, R"({"text":5})", "error: Nothing recognisable was heard in that recording."},
      {200, "not json", "error: Nothing recognisable was heard in that recording."},
      {429, R"({"error":"voice_quota","message":"You are out of voice minutes."})", "error: You are out of voice minutes."},
      {502, "<html>bad gateway</html>", "error: Voice transcription failed (HTTP 502)."},
  };
  for (const auto& c : cases) {
    status_ = c.status;
    body_ = c.body;
    EXPECT_EQ(message_of(transcribe_via_relay(encode_wav({7}))), c.want) << c.body;
  }
  EXPECT_EQ(last_auth_, "Bearer tok");
  // Five Base64 characters carry 30 bits: "UklG" is "RIF" and "R" the top six bits of the last F.
  // The sixth character would already mix in the size field.
  EXPECT_EQ(last_body_.rfind(R"({"audio_b64":"UklGR)", 0), 0u) << last_body_;  // "RIFF" in Base64
  EXPECT_NE(last_body_.find(R"("channels":1,"format":"wav","sample_rate":16000})"), std::string::npos) << last_body_;
}

// The request count shows that the token is checked before anything goes over the network.
TEST_F(DictationRelay, WithoutATokenNothingIsAsked) {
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
    // A square wave with a period of 40 samples, 400 Hz at 16 kHz. Its peak of 8000 is far above
    // the level that counts as silent.
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = std::int16_t(i % 40 < 20 ? 8000 : -8000);
    std::ofstream(home() / "mic.raw", std::ios::binary)
        .write(reinterpret_cast<const char*>(tone.data()), std::streamsize(tone.size() * 2));
    // The null slave replaces a sound card, and the plugin fills the capture stream from infile.
    // The format is raw, so the samples are written without any header.
    std::ofstream(home() / ".asoundrc") << "pcm.!default {\n  type file\n  slave.pcm \"null\"\n  file \"/dev/null\"\n"
                                        << "  infile \"" << (home() / "mic.raw").string() << "\"\n  format \"raw\"\n}\n";
    core::reset_log_sink_for_tests();
    core::open_debug_log(temp_home_.data_home() / "drav");
  }
  void TearDown() override { core::reset_log_sink_for_tests(); }
  // The support log's lines that hold the piece.
  std::vector<std::string> log_lines_with(const std::string& piece) const {
    std::vector<std::string> out;
    // If the log does not exist the stream fails at once and the list comes back empty.
    std::ifstream in(temp_home_.data_home() / "drav" / "support.log");
    for (std::string line; std::getline(in, line);)
      if (line.find(piece) != std::string::npos) out.push_back(line);
    return out;
  }
};

TEST_F(DictationCapture, RecordsUntilStoppedThenTheLocalCommandTranscribes) {
  const fs::path script = home() / "transcribe.sh";
  // Prints the text only if its argument starts with RIFF; otherwise the script fails, and so does
  // the test.
  std::ofstream(script) << "#!/bin/sh\n[ \"$(head -c 4 \"$1\")\" = RIFF ] && echo 'from the mic'\n";
  fs::permissions(script, fs::perms::owner_all);
  auto [tx, rx] = core::make_channel<DictationResult>(1);
  auto stop = std::make_shared<std::atomic<bool>>(false);
  auto level = std::make_shared<std::atomic<float>>(0.0f);
  std::thread worker(transcribe_recording, DictationWorkerArgs{std::move(tx), stop, level, script.string()});
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (level->load() == 0.0f && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  // Sound has been heard or the deadline has passed; either way the worker is told to stop, so
  // that recv can return.
  stop->store(true);
  auto got = rx.recv();
  // Joined before the first assertion that can leave the test, since destroying a joinable thread
  // terminates the process.
  worker.join();
  ASSERT_TRUE(got);
  if (auto* e = std::get_if<DictationError>(&*got)) FAIL() << dictation_error_text(*e);
  EXPECT_EQ(std::get<DictationSuccess>(*got).text, "from the mic");
  // The level keeps its last value after the recording. The tone's 8000 is about 0.24 of 16-bit
  // full scale.
  EXPECT_GT(level->load(), 0.1f);
  EXPECT_EQ(log_lines_with(R"("event":"voice","wav_bytes":)").size(), 1u);
}

// A microphone that gives 50 ms of sound every 50 ms, as a real one does, through a pipe.
class PacedMicrophone {
 public:
  explicit PacedMicrophone(const fs::path& fifo) : fifo_(fifo) {
    ::mkfifo(fifo.c_str(), 0600);
    // With the signal ignored, a write to a closed pipe returns -1 and ends the feeder's loop
    // instead of killing the test process.
    old_pipe_ = std::signal(SIGPIPE, SIG_IGN);  // the recorder may close its end first
    feeder_ = std::thread([this] {
      // Opening a FIFO for writing blocks until a reader appears, which is why it happens on the
      // feeder's thread.
      const int fd = ::open(fifo_.c_str(), O_WRONLY);
      if (fd < 0) return;
      // 800 samples are 50 ms at 16 kHz, matching the sleep after each write.
      std::vector<std::int16_t> block(800);
      for (std::size_t i = 0; i < block.size(); ++i) block[i] = std::int16_t(i % 40 < 20 ? 8000 : -8000);
      while (feeding_.load()) {
        if (::write(fd, block.data(), block.size() * 2) < 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      ::close(fd);
    });
  }
  ~PacedMicrophone() {
    feeding_.store(false);
    // A feeder still waiting for a reader is let go by opening the other end.
    const int fd = ::open(fifo_.c_str(), O_RDONLY | O_NONBLOCK);
    feeder_.join();
    // The read end stays open until the feeder has finished, and the old signal handler returns
    // only when no more writes can come.
    if (fd >= 0) ::close(fd);
    std::signal(SIGPIPE, old_pipe_);
  }

 private:
  fs::path fifo_;
  std::atomic<bool> feeding_{true};
  std::thread feeder_;
  void (*old_pipe_)(int) = nullptr;
};

TEST_F(DictationCapture, ADroppedJobSendsNothing) {
  const fs::path fifo = home() / "mic.fifo";
  // Replaces the configuration from SetUp, so capture reads the paced pipe instead of the finite
  // file.
  std::ofstream(home() / ".asoundrc") << "pcm.!default {\n  type file\n  slave.pcm \"null\"\n  file \"/dev/null\"\n"
                                      << "  infile \"" << fifo.string() << "\"\n  format \"raw\"\n}\n";
  PacedMicrophone mic(fifo);
  const fs::path ran = home() / "command-ran";
  const fs::path script = home() / "transcribe.sh";
  std::ofstream(script) << "#!/bin/sh\ntouch '" << ran.string() << "'\necho 'from the mic'\n";
  fs::permissions(script, fs::perms::owner_all);
  auto [tx, rx] = core::make_channel<DictationResult>(1);
  auto stop = std::make_shared<std::atomic<bool>>(false);
  auto level = std::make_shared<std::atomic<float>>(0.0f);
  // Lets the test see that the worker has returned without blocking in join.
  auto ended = std::make_shared<std::atomic<bool>>(false);
  std::thread worker([args = DictationWorkerArgs{std::move(tx), stop, level, script.string()}, ended]() mutable {
    transcribe_recording(std::move(args));
    ended->store(true);
  });
  // Gives up after 30 seconds without reporting it, so callers check the condition again
  // themselves.
  auto wait = [](const auto& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  };
  wait([&] { return level->load() > 0.0f; });
  ASSERT_GT(level->load(), 0.0f) << "the recording never started";
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // a few blocks into the recording
  ASSERT_FALSE(ended->load()) << "the paced recording ended by itself";
  { auto drop = std::move(rx); }  // the pane let go of the dictation while it recorded
  wait([&] { return ended->load(); });
  // Must be read before stop is set, or a worker that ended only because of stop would pass too.
  const bool ended_alone = ended->load();
  stop->store(true);  // frees a worker that missed the drop, so the test ends either way
  worker.join();
  EXPECT_TRUE(ended_alone) << "the recording went on after its owner was gone";
  EXPECT_FALSE(fs::exists(ran)) << "the recording was transcribed for nobody";
  // The piece has no closing quote after voice, so it matches every event whose name begins that
  // way.
  EXPECT_TRUE(log_lines_with(R"("event":"voice)").empty());
}

}  // namespace
}  // namespace drav::voice
