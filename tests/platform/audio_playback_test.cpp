/*
 * Runs the player's decode loop on a thread of its own and checks the state it reports, over
 * ALSA's file plugin, a PulseAudio server or a fake host. A request is a path sent on the command
 * channel; the loop answers through SharedAudioState, which both sides touch under its mutex, and
 * the tests wait there for Finished or Failed. The loop ends once the channel closes, so a sender
 * is dropped before its thread is joined. Channel mapping, rate conversion and the output
 * callbacks are also called directly, without a thread or device.
 */
#include "drav/platform/audio_playback.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

#include "drav/platform/audio_fake.h"
#include "platform/audio_fixture.h"
#include "platform/pulse_fixture.h"
#include "support/temp_home.h"

namespace drav::platform {
namespace {

using namespace std::chrono_literals;

// The player thread over a channel, with every status change recorded.
struct Player {
  SharedAudioState shared;
  // Filled from the player's side through on_status as well as by play(), so it is read under
  // shared.mutex while the thread runs.
  std::vector<AudioStatus> seen;
  std::optional<core::Sender<AudioCommand>> tx;
  std::thread thread;

  Player() {
    // Set before the thread starts, so no change of status is missed and the callback is not
    // replaced while the loop may call it.
    shared.on_status = [this](const AudioPlayerState& s) { seen.push_back(s.status); };
    auto [t, rx] = core::make_channel<AudioCommand>(std::nullopt);
    tx = std::move(t);
    // The receiver moves into the lambda and on into the loop, hence mutable; shared is used in
    // place, so this object has to outlive the thread.
    thread = std::thread([this, rx = std::move(rx)]() mutable { decode_and_play_audio(std::move(rx), shared); });
  }
  ~Player() {
    // Closing the channel lets the loop return. Joining first would wait forever, and a
    // std::thread destroyed unjoined ends the process.
    tx.reset();
    thread.join();
  }
  // Sets Loading as the caller of the player does, then asks for the file.
  void play(const std::string& path) {
    {
      // The reset comes before the send, so wait_done() cannot take the Finished or Failed of an
      // earlier file for this one's. Loading is recorded by hand because a plain assignment does
      // not call on_status.
      std::lock_guard lock(shared.mutex);
      shared.state = AudioPlayerState{};
      shared.state.path = path;
      shared.state.status = AudioStatus::Loading;
      seen.push_back(AudioStatus::Loading);
    }
    (void)tx->send(path);
  }
  // Looks every 5 ms for up to 20 s. On a timeout it records a failure and still returns the
  // state, so the caller's own checks can show the message.
  AudioPlayerState wait_done() {
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < until) {
      {
        std::lock_guard lock(shared.mutex);
        if (shared.state.status == AudioStatus::Finished || shared.state.status == AudioStatus::Failed)
          return shared.state;
      }
      // Sleeps with the mutex released, or the player could hardly report anything.
      std::this_thread::sleep_for(5ms);
    }
    ADD_FAILURE() << "the player never finished";
    std::lock_guard lock(shared.mutex);
    return shared.state;
  }
  std::vector<AudioStatus> statuses() {
    std::lock_guard lock(shared.mutex);
    return seen;
  }
};

// The output file holds what the device was given: 32-bit float stereo at 48 kHz (the file
// device's default). A reference written in Python from the documented mapping and converter
// gives the same samples; silent frames (the device's padding, which a virtual device may put
// anywhere) are left out of both.
TEST(AudioPlayer, RealFilesPlayToTheEndThroughTheOutput) {
  test::TempHome home;
  test::AudioFiles files(home);
  for (const char* ext : {"wav", "flac", "ogg"}) {
    SCOPED_TRACE(ext);
    const auto file = files.make(ext);
    // Clears what the last format left, so the comparison reads only the samples of this play.
    std::filesystem::remove(files.played());
    Player player;
    player.play(file.string());
    const AudioPlayerState end = player.wait_done();
    // Compares the whole list, so a Playing reported twice fails as much as one left out.
    EXPECT_EQ(player.statuses(),
              (std::vector<AudioStatus>{AudioStatus::Loading, AudioStatus::Playing, AudioStatus::Finished}))
        << end.message;
    ASSERT_EQ(end.status, AudioStatus::Finished) << end.message;
    EXPECT_TRUE(end.duration_known);
    EXPECT_NEAR(end.duration_secs, test::AudioFiles::seconds(file), 0.05);
    // Exact on purpose: at the end the position is set to the duration, whatever the last block
    // reported. Only the duration itself has a tolerance, against what soxi says.
    EXPECT_EQ(end.position_secs, end.duration_secs);
    if (std::string(ext) != "wav") continue;  // the reference reads WAV only
    const auto script = home.root() / "reference.py";
    // The reference widens mono to stereo and interpolates linearly, moving rate / 48000 input
    // frames per output frame (0.5 for a 24,000 Hz file) with the first frame doubled in front. It
    // rounds to 32-bit floats at each step so that 1e-6 is enough, then prints both frame counts
    // and a verdict.
    std::ofstream(script) << R"PY(
import struct, sys, wave
w = wave.open(sys.argv[1])
assert w.getsampwidth() == 2
rate, ch = w.getframerate(), w.getnchannels()
raw = w.readframes(w.getnframes())
x = [v / 32768.0 for v in struct.unpack('<%dh' % (len(raw) // 2), raw)]
frames = [x[i:i + ch] for i in range(0, len(x), ch)]
def f32(v): return struct.unpack('<f', struct.pack('<f', v))[0]
if ch == 1: frames = [[f[0], f[0]] for f in frames]
elif ch == 2: pass
else: frames = [[f[0], f[1]] for f in frames]
out = []
step = rate / 48000.0
work = [frames[0]] + frames
pos = 0.0
while pos < len(frames):
    i = int(pos); frac = f32(pos - i)
    out.append([f32(f32(a) + f32(f32(b) - f32(a)) * frac) for a, b in zip(work[i], work[i + 1])])
    pos += step
got = open(sys.argv[2], 'rb').read()
g = struct.unpack('<%df' % (len(got) // 4), got)
gf = [g[i:i + 2] for i in range(0, len(g) - 1, 2)]
a = [f for f in gf if f[0] != 0.0 or f[1] != 0.0]
b = [f for f in out if f[0] != 0.0 or f[1] != 0.0]
worst = max((abs(p - q) for fa, fb in zip(a, b) for p, q in zip(fa, fb)), default=0.0)
print(len(a), len(b), 'ok' if len(a) == len(b) and worst <= 1e-6 else 'differs %g' % worst)
)PY";
    const std::string verdict =
        test::run_text("python3 '" + script.string() + "' '" + file.string() + "' '" + files.played().string() + "'");
    // Takes the last word: "ok", or the size of the largest difference.
    EXPECT_EQ(verdict.substr(verdict.rfind(' ') + 1), "ok") << verdict;
    // Two silent outputs would compare as equal, since there is nothing to differ; counts of "0 0"
    // are therefore refused.
    EXPECT_NE(verdict.rfind("0 0 ", 0), 0u) << verdict;
  }
}

// MPEG layer III through libsndfile's mpg123 decoder, with and without an ID3v2 tag in front.
TEST(AudioPlayer, Mp3FilesPlayToTheEnd) {
  test::TempHome home;
  test::AudioFiles files(home);
  const auto wav = files.make("wav");
  const auto bare = home.root() / "bare.mp3";
  const auto tagged = home.root() / "tagged.mp3";
  ASSERT_EQ(std::system(("lame --silent '" + wav.string() + "' '" + bare.string() + "'").c_str()), 0)
      << "lame is needed (scripts/install-deps)";
  ASSERT_EQ(std::system(("lame --silent --id3v2-only --tt 'A title' --ta 'An artist' '" + wav.string() + "' '" +
                         tagged.string() + "'")
                            .c_str()),
            0);
  // Makes sure the tag really stands at the front, or the second file would test the same thing as
  // the first.
  ASSERT_EQ(test::run_text("head -c 3 '" + tagged.string() + "'"), "ID3");
  for (const auto& file : {bare, tagged}) {
    SCOPED_TRACE(file.filename().string());
    Player player;
    player.play(file.string());
    const AudioPlayerState end = player.wait_done();
    ASSERT_EQ(end.status, AudioStatus::Finished) << end.message;
    EXPECT_EQ(end.position_secs, end.duration_secs);
  }
}

// How far the first file gets before the second request depends on timing, so the list of statuses
// is not compared, only that the end state belongs to the second.
TEST(AudioPlayer, TheLaterOfTwoRequestsIsWhatPlays) {
  test::TempHome home;
  test::AudioFiles files(home);
  const auto first = files.make("flac");
  const auto second = files.tone(2.0);
  Player player;
  player.play(first.string());
  player.play(second.string());
  const AudioPlayerState end = player.wait_done();
  ASSERT_EQ(end.status, AudioStatus::Finished) << end.message;
  EXPECT_EQ(end.path, second.string());
  EXPECT_NEAR(end.duration_secs, test::AudioFiles::seconds(second), 0.05);
  EXPECT_EQ(end.position_secs, end.duration_secs);
}

TEST(AudioPlayer, ATextFileFailsWithTheReadersMessage) {
  test::TempHome home;
  test::AudioFiles files(home);
  const auto fake = home.root() / "notes.wav";
  std::ofstream(fake) << "this is not sound at all\n";
  Player player;
  player.play(fake.string());
  const AudioPlayerState end = player.wait_done();
  EXPECT_EQ(end.status, AudioStatus::Failed);
  // rfind with position 0 matches only at the start, so this tests the prefix; the next check asks
  // for a reason after it.
  EXPECT_EQ(end.message.rfind("not an audio file Drav can read: ", 0), 0u) << end.message;
  EXPECT_GT(end.message.size(), std::string("not an audio file Drav can read: ").size());
  // A text file named as an MP3 is probed by its content as well.
  const auto mp3 = home.root() / "notes.mp3";
  std::ofstream(mp3) << "still not sound\n";
  // The same player takes the next request, so a file that failed must not have ended its loop.
  player.play(mp3.string());
  const AudioPlayerState mp3_end = player.wait_done();
  EXPECT_EQ(mp3_end.message.rfind("not an audio file Drav can read: ", 0), 0u) << mp3_end.message;
  player.play((home.root() / "missing.wav").string());
  // A missing file fails on opening, before its content is probed, and so carries the system's
  // error text instead.
  EXPECT_EQ(player.wait_done().message, "could not open " + (home.root() / "missing.wav").string() +
                                            ": No such file or directory");
}

TEST(AudioPlayer, NoDeviceIsReportedAsSuch) {
  test::TempHome home;
  test::AudioFiles files(home);
  const auto file = files.make("wav");
  SharedAudioState shared;
  auto [tx, rx] = core::make_channel<AudioCommand>(std::nullopt);
  audio::FakeHost none;  // a host without an output device
  // Started by hand because Player passes no host. The thread uses shared and none by reference,
  // so it is joined before they go out of scope.
  std::thread t([&, rx = std::move(rx)]() mutable { decode_and_play_audio(std::move(rx), shared, &none); });
  (void)tx.send(file.string());
  const auto until = std::chrono::steady_clock::now() + 10s;
  AudioPlayerState s;
  while (std::chrono::steady_clock::now() < until) {
    {
      std::lock_guard lock(shared.mutex);
      // Copies the state under the lock and looks at the copy after it, so the player is held up
      // only for the copy.
      s = shared.state;
    }
    if (s.status == AudioStatus::Failed) break;
    std::this_thread::sleep_for(5ms);
  }
  { auto drop = std::move(tx); }
  // The sender was moved into a block that has ended, which closed the channel; without that this
  // join would not return.
  t.join();
  ASSERT_EQ(s.status, AudioStatus::Failed);
  EXPECT_EQ(s.message, "no audio output device \u2014 nothing to play through");
}

TEST(AudioPlayer, PauseToggleWithNothingOpenChangesNothing) {
  Player player;
  (void)player.tx->send(AudioPauseToggle{});
  // No change is expected, so there is nothing to wait for; the pause gives the thread time to
  // handle the command.
  std::this_thread::sleep_for(100ms);
  // Declared after player and so destroyed before it: the mutex is free again when the player's
  // destructor joins the thread.
  std::lock_guard lock(player.shared.mutex);
  EXPECT_EQ(player.shared.state.status, AudioStatus::Idle);
  EXPECT_TRUE(player.seen.empty());
}

// A real-time output: the position follows the sound server's clock, holds while paused, and a
// second request for the file starts it over.
TEST(AudioPlayer, OnPulseAudioThePositionMovesWhilePlayingAndHoldsWhilePaused) {
  test::TempHome home;
  test::AudioFiles files(home);
  const auto tone = files.tone(4.0);
  test::PulseServer pulse(home);  // after the files, whose ~/.asoundrc it replaces
  ASSERT_TRUE(pulse.ready());
  Player player;
  auto state = [&] {
    std::lock_guard lock(player.shared.mutex);
    return player.shared.state;
  };
  // Tests a fresh copy of the state every 5 ms for up to 30 s. The condition runs without the
  // lock, which state() has released by then.
  auto wait_for = [&](const auto& ok) {
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < until) {
      if (ok(state())) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  };
  auto playing_past = [](float secs) {
    return [secs](const AudioPlayerState& s) { return s.status == AudioStatus::Playing && s.position_secs > secs; };
  };
  player.play(tone.string());
  ASSERT_TRUE(wait_for(playing_past(0.3f))) << state().message;
  const float first = state().position_secs;
  ASSERT_TRUE(wait_for(playing_past(first + 0.2f))) << "the position did not move while playing";
  (void)player.tx->send(AudioPauseToggle{});
  ASSERT_TRUE(wait_for([](const AudioPlayerState& s) { return s.status == AudioStatus::Paused; }));
  std::this_thread::sleep_for(100ms);  // a block the device was already given
  const float held = state().position_secs;
  std::this_thread::sleep_for(500ms);
  // Equality is exact, because a paused output must not count a single further frame.
  EXPECT_EQ(state().position_secs, held) << "the position moved while paused";
  EXPECT_EQ(state().status, AudioStatus::Paused);
  (void)player.tx->send(AudioPauseToggle{});
  // Going past 1.0 s matters for the restart below: a position under 0.5 s can then come only from
  // a new start.
  ASSERT_TRUE(wait_for(playing_past(std::max(held + 0.2f, 1.0f)))) << "the position did not move after resuming";
  // Played again: the player's own Playing reports start near the beginning once more.
  player.play(tone.string());
  ASSERT_TRUE(wait_for([](const AudioPlayerState& s) {
    // The position above 0 leaves out the state play() has just reset, so a match is the player's
    // own report.
    return s.status == AudioStatus::Playing && s.position_secs > 0.0f && s.position_secs < 0.5f;
  })) << "a second play did not start over";
  const AudioPlayerState end = player.wait_done();
  ASSERT_EQ(end.status, AudioStatus::Finished) << end.message;
  EXPECT_NEAR(end.duration_secs, 4.0, 0.05);
  EXPECT_EQ(end.position_secs, end.duration_secs);
}

// Mono is copied to both sides, and stereo to mono is the mean: (0.2 + 0.4) / 2 = 0.3. Otherwise
// the first channels of each frame are kept and missing ones filled with 0, so six channels to two
// keep 1, 2 and 7, 8.
TEST(AudioPlayer, ChannelMapping) {
  struct Case {
    std::vector<float> in;
    unsigned from, to;
    std::vector<float> want;
  } cases[] = {
      {{0.1f, 0.2f}, 1, 2, {0.1f, 0.1f, 0.2f, 0.2f}},
      {{0.2f, 0.4f, -1.0f, 0.0f}, 2, 1, {0.3f, -0.5f}},
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 6, 2, {1, 2, 7, 8}},
      {{1, 2, 3, 4}, 2, 3, {1, 2, 0, 3, 4, 0}},
      {{0.5f, -0.5f}, 2, 2, {0.5f, -0.5f}},
  };
  for (const auto& c : cases) {
    std::vector<float> out;
    map_channels(c.in, c.from, c.to, out);
    ASSERT_EQ(out.size(), c.want.size()) << c.from << "->" << c.to;
    for (std::size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], c.want[i], 1e-6) << c.from << "->" << c.to;
  }
}

TEST(AudioPlayer, RateConversionCarriesAcrossBlocks) {
  // 44.1 kHz to 48 kHz: one second in blocks of 4096 frames gives 48,000 frames, give or take one.
  RateConverter conv(44100, 48000, 1);
  std::vector<float> out, block(4096);
  std::size_t fed = 0;
  while (fed < 44100) {
    // 44,100 frames make ten full blocks and a last one of 3,140. The position and the last frame
    // have to carry over, or each of the eleven blocks would start with a doubled frame.
    const std::size_t n = std::min<std::size_t>(4096, 44100 - fed);
    // Each value encodes its frame's number over the whole input, so an output sample shows which
    // input position it came from.
    for (std::size_t i = 0; i < n; ++i) block[i] = float(fed + i) * 1e-5f;
    conv.convert(std::span<const float>(block.data(), n), out);
    fed += n;
  }
  EXPECT_NEAR(double(out.size()), 48000.0, 1.0);
  // A ramp stays a ramp: output j lies at input position j * 0.91875, one frame late (the first
  // frame is doubled at the start).
  for (std::size_t j = 1; j < out.size(); j += 997)
    EXPECT_NEAR(out[j], std::max(0.0, (double(j) * 0.91875 - 1.0)) * 1e-5, 1e-6) << j;
  // 8 kHz to 16 kHz in two blocks equals one block.
  RateConverter a(8000, 16000, 2), b(8000, 16000, 2);
  const std::vector<float> all{0, 0, 1, -1, 0.5f, 0.5f, 0.25f, 0};
  std::vector<float> whole, parts;
  a.convert(all, whole);
  b.convert(std::span<const float>(all.data(), 4), parts);
  // Appends to what the first call gave. The second block needs the frame (1, -1) kept from the
  // first: halfway to (0.5, 0.5) lies (0.75, -0.25).
  b.convert(std::span<const float>(all.data() + 4, 4), parts);
  EXPECT_EQ(whole, parts);
  EXPECT_EQ(whole, (std::vector<float>{0, 0, 0, 0, 0, 0, 0.5f, -0.5f, 1, -1, 0.75f, -0.25f, 0.5f, 0.5f, 0.375f, 0.25f}));
}

TEST(AudioPlayer, OutputCallbackFormatsAndPause) {
  PlaybackShared s;
  // Five interleaved samples at two channels are two and a half frames, so the second callback
  // runs dry in the middle of a frame.
  s.queue = {1.5f, -1.5f, 0.5f, 0.0f, -0.25f};
  std::vector<std::int16_t> i16(4);
  fill_output_i16(s, i16, 2);
  // Samples are limited to -1..1 before scaling, so 1.5 gives 32767 and -1.5 gives -32767. The
  // fraction is cut off: 0.5 * 32767 = 16383.5 becomes 16383.
  EXPECT_EQ(i16, (std::vector<std::int16_t>{32767, -32767, 16383, 0}));
  EXPECT_EQ(s.frames_played.load(), 2u);
  std::vector<std::uint16_t> u16(4);
  fill_output_u16(s, u16, 2);
  // -0.25 gives (0.75 * 0.5) * 65535 = 24575.6; the rest is the unsigned silence 32767.
  EXPECT_EQ(u16, (std::vector<std::uint16_t>{24575, 32767, 32767, 32767}));
  EXPECT_EQ(s.frames_played.load(), 2u);  // half a frame does not count
  s.queue = {0.25f, 0.5f};
  s.paused = true;
  // Filled with 9 so that the zeros must have been written by the callback. While paused it gives
  // silence and leaves both samples queued.
  std::vector<float> f32(2, 9.0f);
  fill_output_f32(s, f32, 2);
  EXPECT_EQ(f32, (std::vector<float>{0, 0}));
  EXPECT_EQ(s.queue.size(), 2u);
  s.paused = false;
  fill_output_f32(s, f32, 2);
  EXPECT_EQ(f32, (std::vector<float>{0.25f, 0.5f}));
  // The two frames from before and the one after resuming; the paused call added none.
  EXPECT_EQ(s.frames_played.load(), 3u);
}

TEST(AudioPlayer, AnUnproducibleDeviceFormatIsNamed) {
  test::TempHome home;
  test::AudioFiles files(home);
  const auto file = files.make("wav");
  audio::FakeHost host;
  audio::FakeDeviceSetup setup;
  // A format of kind Other is known only by its name, which the failure message has to repeat.
  setup.default_config = audio::StreamConfig{2, 48000, {audio::SampleKind::Other, "S24_LE"}};
  host.output = setup;
  SharedAudioState shared;
  auto [tx, rx] = core::make_channel<AudioCommand>(std::nullopt);
  std::thread t([&, rx = std::move(rx)]() mutable { decode_and_play_audio(std::move(rx), shared, &host); });
  (void)tx.send(file.string());
  { auto drop = std::move(tx); }
  t.join();
  // Read without the mutex, which is allowed once the thread has been joined. The request was
  // queued before the channel closed, so the loop still handled it.
  EXPECT_EQ(shared.state.status, AudioStatus::Failed);
  EXPECT_EQ(shared.state.message, "the audio device wants S24_LE samples, which Drav does not produce");
}

}  // namespace
}  // namespace drav::platform
