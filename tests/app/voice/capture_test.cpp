// Recording through a scripted sound host, the device callbacks, and the resampler.
#include "voice/capture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include "drav/platform/audio_fake.h"
#include "support/counted_new.h"
#include "voice/resample.h"

namespace drav::voice {
namespace {

namespace audio = platform::audio;

// Seven samples at 48 kHz give three outputs: the means of (0.3, 0.6, 0.9) and (0.1, 0.2, 0.3),
// then 0.5 alone, because a short last block is divided by its own length and not by 3.
TEST(Resample, RatesTable) {
  struct Case {
    const char* what;
    std::vector<float> in;
    std::uint32_t rate;
    std::vector<float> want;
  } cases[] = {
      {"16 kHz passes unchanged", {0.1f, -0.2f, 0.3f}, 16000, {0.1f, -0.2f, 0.3f}},
      {"rate 0 copies", {0.1f, -0.2f}, 0, {0.1f, -0.2f}},
      {"empty", {}, 44100, {}},
      {"48 kHz: blocks of 3, the last shorter", {0.3f, 0.6f, 0.9f, 0.1f, 0.2f, 0.3f, 0.5f}, 48000, {0.6f, 0.2f, 0.5f}},
      {"32 kHz: pairs", {0.2f, 0.4f, -1.0f, 0.0f}, 32000, {0.3f, -0.5f}},
      // 8 kHz doubles: odd outputs halfway, the last two both the last input.
      {"8 kHz", {0.0f, 1.0f, 0.5f}, 8000, {0.0f, 0.5f, 1.0f, 0.75f, 0.5f, 0.5f}},
  };
  for (const auto& c : cases) {
    const auto got = resample_to_16k(c.in, c.rate);
    // The size is asserted first, since the loop runs to got's length and a longer result would
    // read past the end of want.
    ASSERT_EQ(got.size(), c.want.size()) << c.what;
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.want[i], 1e-6) << c.what << " at " << i;
  }
}

// The ratio 44100 / 16000 is 2.75625, so outputs fall between inputs. Linear interpolation keeps a
// straight line straight, which makes the expected value the input position times the slope. The
// last output, j = 361, sits at input 995.006, short of the final index 999, so the end of the
// input does not bend the line.
TEST(Resample, At44100ALineStaysALine) {
  std::vector<float> ramp(1000);
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = float(i) * 0.0005f;
  const auto got = resample_to_16k(ramp, 44100);
  ASSERT_EQ(got.size(), 362u);  // 1000 * 16000 / 44100, remainder dropped
  const double ratio = 44100.0 / 16000.0;
  for (std::size_t j = 0; j < got.size(); ++j) EXPECT_NEAR(got[j], ratio * double(j) * 0.0005, 2e-6) << j;
}

// Values are clamped to [-1, 1], scaled by 32767 and cut toward zero, not rounded: 0.5 gives
// 16383.5 and so 16383, 0.99999 gives 32766.67 and so 32766. Negative full scale is therefore
// -32767, not -32768.
TEST(Resample, SixteenBitConversion) {
  const std::pair<float, std::int16_t> cases[] = {{1.5f, 32767},  {-1.5f, -32767}, {0.99999f, 32766}, {1.0f, 32767},
                                                  {-1.0f, -32767}, {0.5f, 16383},  {-0.5f, -16383},  {0.0f, 0}};
  for (auto [in, want] : cases) EXPECT_EQ(to_i16(in), want) << in;
}

// The gate goes by peak magnitude: 0.004 is refused, 0.005 passes, and the sign does not matter. A
// NaN does not count towards the peak and comes out as sample 0.
TEST(Resample, NothingOrNearSilenceIsRefused) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_TRUE(std::holds_alternative<NoSamples>(std::get<VoiceError>(resample_audio({}, 16000, false))));
  const std::vector<float> quiet{0.004f, -0.004f, nan};
  EXPECT_TRUE(std::holds_alternative<Silence>(std::get<VoiceError>(resample_audio(quiet, 16000, false))));
  const std::vector<float> audible{0.0f, -0.005f, nan};
  auto ok = resample_audio(audible, 16000, true);
  ASSERT_TRUE(std::holds_alternative<Recording>(ok));
  // -0.005 * 32767 is -163.8, cut toward zero to -163.
  EXPECT_EQ(std::get<Recording>(ok).pcm, (std::vector<std::int16_t>{0, -163, 0}));
  EXPECT_TRUE(std::get<Recording>(ok).truncated);
}

// Eight values over three channels make two whole frames and a short one, which is averaged over
// the 2 values it has. The level is the root mean square of the mixed samples, not of the raw
// channels: sqrt(0.73 / 3), about 0.49.
TEST(CaptureFake, ThreeChannelBlockAndLevel) {
  InputLevel level{0.0f};
  CaptureShared shared(100, 3, level);
  const std::vector<float> block{0.3f, 0.6f, 0.9f, 0.0f, 0.0f, 0.3f, 0.4f, 0.8f};
  capture_callback_f32(shared, block);
  ASSERT_EQ(shared.samples.size(), 3u);
  EXPECT_NEAR(shared.samples[0], 0.6f, 1e-6);
  EXPECT_NEAR(shared.samples[1], 0.1f, 1e-6);
  EXPECT_NEAR(shared.samples[2], 0.6f, 1e-6);  // the mean of the last 2
  EXPECT_NEAR(level.load(), std::sqrt((0.36 + 0.01 + 0.36) / 3.0), 1e-6);
  // An empty block leaves nothing to average, yet the level must read exactly 0, not NaN and not
  // the previous block's value.
  capture_callback_f32(shared, {});
  EXPECT_EQ(level.load(), 0.0f);
  EXPECT_FALSE(shared.full.load());
}

// Device callbacks run on a real-time thread, where an allocation can stall the audio, so the
// sample buffer must have its room before the first block arrives. The input vectors are built
// outside the counted lambda so that the count covers the callbacks alone.
TEST(CaptureFake, TheCallbacksAllocateNothing) {
  InputLevel level{0.0f};
  CaptureShared shared(std::size_t(120) * 48000, 2, level);
  const std::vector<std::int16_t> i16(960, 1200);
  const std::vector<float> f32(960, 0.25f);
  const long made = test::allocations_in([&] {
    for (int i = 0; i < 200; ++i) {
      capture_callback_i16(shared, i16);
      capture_callback_f32(shared, f32);
    }
  });
  EXPECT_EQ(made, 0);
  // A stereo block of 960 values holds 480 frames, and each round feeds one block per format,
  // which adds 960 mono samples.
  EXPECT_EQ(shared.samples.size(), 200u * 960u);
}

// The capacity is 2 mono samples and the block brings 3, so the third is dropped and full is set.
// The level covers just what was stored: 1 and -1 give 1.0, where counting the dropped sample
// would give about 0.82. A block that comes after that changes neither the samples nor the level.
TEST(CaptureFake, AFullBufferStopsAppendingAndKeepsTheLevel) {
  InputLevel level{0.0f};
  CaptureShared shared(2, 1, level);
  const std::vector<std::int16_t> block{32767, -32767, 100};
  capture_callback_i16(shared, block);
  EXPECT_EQ(shared.samples, (std::vector<float>{1.0f, -1.0f}));
  EXPECT_TRUE(shared.full.load());
  EXPECT_NEAR(level.load(), 1.0f, 1e-6);
  const std::vector<std::int16_t> more{5};
  capture_callback_i16(shared, more);
  EXPECT_EQ(shared.samples.size(), 2u);
  EXPECT_NEAR(level.load(), 1.0f, 1e-6);
}

// A recording against the fake host; the script runs on the stream's thread.
class CaptureFakeHost : public ::testing::Test {
 protected:
  RecordOutcome record(unsigned max_secs = 120) { return record_utterance(control_, level_, max_secs); }
  // Finishes the recording from the test once the script has delivered.
  void finish_after_delivery() {
    // Nothing joins this thread, so the control store has to stay its last use of the fixture:
    // record() may return, and the fixture be destroyed, as soon as the store is seen.
    std::thread([this] {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (!delivered_.load() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      // Stored after the deadline as well, so a script that never delivers ends in a failed
      // expectation and not in a hang.
      control_.store(kFinishRecording);
    }).detach();
  }
  audio::FakeHost host_;
  // Declared after host_, so it is built on a live host and destroyed before it. record_utterance
  // takes no host argument; the scope is what puts the fake in its way.
  audio::ScopedHost scoped_{host_};
  DictationControl control_{0};
  InputLevel level_{0.0f};
  std::atomic<bool> delivered_{false};
};

audio::ConfigRange range(std::uint16_t ch, std::uint32_t lo, std::uint32_t hi, audio::SampleFormat f) {
  return {ch, lo, hi, std::move(f)};
}

// The outcome is the same NoSamples in each case; what differs, and what is tested, is the
// configuration the stream was built with.
TEST_F(CaptureFakeHost, ConfigurationChoice) {
  struct Case {
    const char* what;
    std::vector<audio::ConfigRange> ranges;
    bool ranges_fail;
    audio::StreamConfig want;
  } cases[] = {
      {"mono 16 kHz preferred over an earlier stereo range",
       {range(2, 8000, 48000, audio::f32_format()), range(1, 8000, 48000, audio::i16_format())},
       false,
       {1, 16000, audio::i16_format()}},
      {"a stereo range holding 16 kHz is used at 16 kHz; U16 ranges are not kept",
       {range(1, 16000, 16000, audio::u16_format()), range(2, 8000, 96000, audio::f32_format())},
       false,
       {2, 16000, audio::f32_format()}},
      {"only 48 kHz: the default configuration", {range(2, 48000, 48000, audio::f32_format())}, false,
       {2, 48000, audio::f32_format()}},
      {"the listing fails: the default configuration", {range(1, 16000, 16000, audio::i16_format())}, true,
       {2, 48000, audio::f32_format()}},
  };
  for (const auto& c : cases) {
    audio::FakeHost host;
    audio::ScopedHost scoped(host);
    audio::FakeDeviceSetup setup;
    setup.ranges = c.ranges;
    // The range listed here would win if the listing worked, so a result of 2 channels at 48 kHz
    // proves the fallback.
    if (c.ranges_fail) setup.ranges_error = audio::AudioError{audio::AudioErrorKind::BackendSpecific, "no list"};
    setup.default_config = audio::StreamConfig{2, 48000, audio::f32_format()};
    host.input = setup;
    // The finish request is in place before the recording starts, so it ends without a script to
    // deliver samples.
    DictationControl control{kFinishRecording};
    InputLevel level{0.0f};
    const auto got = record_utterance(control, level, 120);
    ASSERT_TRUE(std::holds_alternative<VoiceError>(got)) << c.what;
    EXPECT_TRUE(std::holds_alternative<NoSamples>(std::get<VoiceError>(got))) << c.what;
    const auto built = host.built();
    // Exactly one stream: the choice is made before building, not by trying configurations in
    // turn.
    ASSERT_EQ(built.size(), 1u) << c.what;
    EXPECT_EQ(built[0].channels, c.want.channels) << c.what;
    EXPECT_EQ(built[0].rate, c.want.rate) << c.what;
    EXPECT_EQ(built[0].format, c.want.format) << c.what;
  }
}

TEST_F(CaptureFakeHost, StereoAt48kIsMixedThenAveragedInThrees) {
  audio::FakeDeviceSetup setup;
  setup.ranges = {range(2, 48000, 48000, audio::f32_format())};
  setup.default_config = audio::StreamConfig{2, 48000, audio::f32_format()};
  setup.script = [this](const audio::FakeFeed& feed) {
    const std::vector<float> block{0.2f, 0.4f, 0.6f, 0.0f, 0.3f, 0.3f, 1.0f, 0.0f, 0.0f, 0.2f, 0.9f, 0.9f};
    feed.f32(block);
    // Set after the block is fed, so the finish request cannot overtake the samples.
    delivered_.store(true);
    feed.wait_for_stop();
  };
  host_.input = setup;
  // Has to start before record(), which blocks this thread until the recording ends.
  finish_after_delivery();
  const auto got = record();
  ASSERT_TRUE(std::holds_alternative<Recording>(got));
  // Frames mix to .3 .3 .3 .5 .1 .9; threes average to .3 and .5.
  EXPECT_EQ(std::get<Recording>(got).pcm, (std::vector<std::int16_t>{9830, 16383}));
  EXPECT_FALSE(std::get<Recording>(got).truncated);
}

// Each error is injected at three points, reading the default configuration, building the stream
// and starting it, and must give the same outcome at each. An error without text, such as
// DeviceBusy here, gets a sentence of its own.
TEST_F(CaptureFakeHost, DeviceErrorsMapToVoiceErrors) {
  using K = audio::AudioErrorKind;
  struct Case {
    audio::AudioError error;
    std::string want;  // outcome name, then the text for DeviceFailed
  } cases[] = {
      {{K::DeviceNotAvailable, "unplugged"}, "no_device"},
      {{K::HostUnavailable, ""}, "no_device"},
      {{K::PermissionDenied, "privacy"}, "permission_denied"},
      {{K::BackendSpecific, "snd: broken pipe"}, "device_failed snd: broken pipe"},
      {{K::DeviceBusy, ""}, "device_failed The device is busy: another program is using it."},
  };
  auto name_of = [](const RecordOutcome& r) -> std::string {
    if (!std::holds_alternative<VoiceError>(r)) return "not an error";
    const auto& e = std::get<VoiceError>(r);
    std::string out(outcome_name(e));
    if (auto* d = std::get_if<DeviceFailed>(&e)) out += " " + d->text;
    return out;
  };
  for (const auto& c : cases) {
    for (int where = 0; where < 3; ++where) {
      audio::FakeHost host;
      audio::ScopedHost scoped(host);
      audio::FakeDeviceSetup setup;
      setup.ranges = {range(1, 16000, 16000, audio::i16_format())};
      if (where == 0) {
        // With no range to choose from, the recorder has to ask for the default configuration,
        // which is where this error waits.
        setup.ranges.clear();
        setup.default_config = std::unexpected(c.error);
      } else if (where == 1) {
        setup.build_error = c.error;
      } else {
        setup.start_error = c.error;
      }
      host.input = setup;
      DictationControl control{0};
      InputLevel level{0.0f};
      EXPECT_EQ(name_of(record_utterance(control, level, 120)), c.want) << c.error.message << " step " << where;
    }
  }
  // A host with no input set reports no error at all, and still has to end as no_device.
  audio::FakeHost none;
  audio::ScopedHost scoped(none);
  DictationControl control{0};
  InputLevel level{0.0f};
  EXPECT_EQ(name_of(record_utterance(control, level, 120)), "no_device");
}

// The setup lists no ranges, so the default is all there is to use. Its format is rejected before
// a stream is built, hence the empty built() list.
TEST_F(CaptureFakeHost, AnUnusableDefaultFormatIsRefusedByName) {
  audio::FakeDeviceSetup setup;
  setup.default_config = audio::StreamConfig{2, 48000, {audio::SampleKind::Other, "S24_LE"}};
  host_.input = setup;
  const auto got = record();
  ASSERT_TRUE(std::holds_alternative<VoiceError>(got));
  ASSERT_TRUE(std::holds_alternative<DeviceFailed>(std::get<VoiceError>(got)));
  EXPECT_EQ(std::get<DeviceFailed>(std::get<VoiceError>(got)).text, "unsupported sample format S24_LE");
  EXPECT_TRUE(host_.built().empty());
}

// Nothing stores to the control cell, so the stream error alone must end the recording. The loud
// block fed before it does not rescue the outcome, and a second error that replaced the first
// would show up as permission_denied.
TEST_F(CaptureFakeHost, TheFirstStreamErrorWinsAndEndsTheRecording) {
  audio::FakeDeviceSetup setup;
  setup.ranges = {range(1, 16000, 16000, audio::i16_format())};
  setup.script = [](const audio::FakeFeed& feed) {
    const std::vector<std::int16_t> loud(800, 9000);
    feed.i16(loud);
    feed.error({audio::AudioErrorKind::BackendSpecific, "first"});
    feed.error({audio::AudioErrorKind::PermissionDenied, "second"});
    feed.wait_for_stop();
  };
  host_.input = setup;
  const auto got = record();  // the control cell stays at 0
  ASSERT_TRUE(std::holds_alternative<VoiceError>(got));
  ASSERT_TRUE(std::holds_alternative<DeviceFailed>(std::get<VoiceError>(got)));
  EXPECT_EQ(std::get<DeviceFailed>(std::get<VoiceError>(got)).text, "first");
}

// No finish request is made here either: the limit of 120 s at 16000 samples per second, 1920000
// samples, ends the recording. The script feeds without pacing, so the test does not last two
// minutes.
TEST_F(CaptureFakeHost, AFullBufferFinishesByItselfAsTruncated) {
  audio::FakeDeviceSetup setup;
  setup.ranges = {range(1, 16000, 16000, audio::i16_format())};
  setup.script = [](const audio::FakeFeed& feed) {
    std::vector<std::int16_t> second(16000);
    // Alternating signs of one magnitude give every block the same root mean square, so the final
    // level does not depend on which block was last.
    for (std::size_t i = 0; i < second.size(); ++i) second[i] = std::int16_t(i % 2 ? 12000 : -12000);
    while (!feed.stopping()) feed.i16(second);
  };
  host_.input = setup;
  const auto got = record(120);
  ASSERT_TRUE(std::holds_alternative<Recording>(got));
  EXPECT_EQ(std::get<Recording>(got).pcm.size(), 1920000u);
  EXPECT_TRUE(std::get<Recording>(got).truncated);
  EXPECT_NEAR(level_.load(), 12000.0 / 32767.0, 1e-4);
}

TEST_F(CaptureFakeHost, NothingNearSilenceAndCancel) {
  struct Case {
    const char* what;
    std::vector<float> block;  // none delivered when empty
    std::uint8_t stop_with;
    std::string want;
  } cases[] = {
      {"finished before any sample", {}, kFinishRecording, "no_samples"},
      {"peak 0.004", {0.004f, -0.004f, 0.001f}, kFinishRecording, "silence"},
      {"cancelled after loud samples", {0.5f, -0.5f}, kCancelRecording, "cancelled"},
  };
  for (const auto& c : cases) {
    audio::FakeHost host;
    audio::ScopedHost scoped(host);
    audio::FakeDeviceSetup setup;
    setup.ranges = {range(1, 16000, 16000, audio::f32_format())};
    std::atomic<bool> delivered{false};
    setup.script = [&](const audio::FakeFeed& feed) {
      // delivered is set even when no block is fed, so the stopper goes on at once in the
      // no_samples case.
      if (!c.block.empty()) feed.f32(c.block);
      delivered.store(true);
      feed.wait_for_stop();
    };
    host.input = setup;
    DictationControl control{0};
    InputLevel level{0.0f};
    // Runs beside record_utterance, which blocks, and is joined inside the iteration because it
    // refers to that iteration's control, flag and case.
    std::thread stopper([&] {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (!delivered.load() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      control.store(c.stop_with);
    });
    const auto got = record_utterance(control, level, 120);
    stopper.join();
    std::string name = std::holds_alternative<Cancelled>(got)       ? "cancelled"
                       : std::holds_alternative<VoiceError>(got) ? std::string(outcome_name(std::get<VoiceError>(got)))
                                                                  : "recording";
    EXPECT_EQ(name, c.want) << c.what;
  }
}

}  // namespace
}  // namespace drav::voice
