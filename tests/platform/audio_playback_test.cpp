#include "drav/platform/audio_playback.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/audio_fixture.h"
#include "support/temp_home.h"

namespace drav::platform {
namespace {

using namespace std::chrono_literals;

// The player thread over a channel, with every status change recorded.
struct Player {
  SharedAudioState shared;
  std::vector<AudioStatus> seen;
  std::optional<core::Sender<AudioCommand>> tx;
  std::thread thread;

  Player() {
    shared.on_status = [this](const AudioPlayerState& s) { seen.push_back(s.status); };
    auto [t, rx] = core::make_channel<AudioCommand>(std::nullopt);
    tx = std::move(t);
    thread = std::thread([this, rx = std::move(rx)]() mutable { decode_and_play_audio(std::move(rx), shared); });
  }
  ~Player() {
    tx.reset();
    thread.join();
  }
  // Sets Loading as the caller of the player does, then asks for the file.
  void play(const std::string& path) {
    {
      std::lock_guard lock(shared.mutex);
      shared.state = AudioPlayerState{};
      shared.state.path = path;
      shared.state.status = AudioStatus::Loading;
      seen.push_back(AudioStatus::Loading);
    }
    (void)tx->send(path);
  }
  AudioPlayerState wait_done() {
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < until) {
      {
        std::lock_guard lock(shared.mutex);
        if (shared.state.status == AudioStatus::Finished || shared.state.status == AudioStatus::Failed)
          return shared.state;
      }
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

TEST(AudioPlayer, RealFilesPlayToTheEndThroughTheOutput) {
  test::TempHome home;
  test::AudioFiles files(home);
  for (const char* ext : {"wav", "flac", "ogg"}) {
    SCOPED_TRACE(ext);
    const auto file = files.make(ext);
    std::filesystem::remove(files.played());
    Player player;
    player.play(file.string());
    const AudioPlayerState end = player.wait_done();
    EXPECT_EQ(player.statuses(),
              (std::vector<AudioStatus>{AudioStatus::Loading, AudioStatus::Playing, AudioStatus::Finished}))
        << end.message;
    ASSERT_EQ(end.status, AudioStatus::Finished) << end.message;
    EXPECT_TRUE(end.duration_known);
    EXPECT_NEAR(end.duration_secs, test::AudioFiles::seconds(file), 0.05);
    EXPECT_EQ(end.position_secs, end.duration_secs);
    // Every decoded frame went through the device: 16-bit samples of each channel.
    const auto bytes = std::filesystem::file_size(files.played());
    EXPECT_EQ(long(bytes), test::AudioFiles::samples(file) * test::AudioFiles::channels(file) * 2);
  }
}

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
  EXPECT_EQ(end.message.rfind("notes.wav is not an audio file Drav can read: ", 0), 0u) << end.message;
  EXPECT_GT(end.message.size(), std::string("notes.wav is not an audio file Drav can read: ").size());
}

TEST(AudioPlayer, NoDeviceIsReportedAsSuch) {
  test::TempHome home;
  test::AudioFiles files(home);
  const auto file = files.make("wav");
  SharedAudioState shared;
  auto [tx, rx] = core::make_channel<AudioCommand>(std::nullopt);
  std::thread t([&, rx = std::move(rx)]() mutable { decode_and_play_audio(std::move(rx), shared, "no_such_device"); });
  (void)tx.send(file.string());
  const auto until = std::chrono::steady_clock::now() + 10s;
  AudioPlayerState s;
  while (std::chrono::steady_clock::now() < until) {
    {
      std::lock_guard lock(shared.mutex);
      s = shared.state;
    }
    if (s.status == AudioStatus::Failed) break;
    std::this_thread::sleep_for(5ms);
  }
  { auto drop = std::move(tx); }
  t.join();
  ASSERT_EQ(s.status, AudioStatus::Failed);
  EXPECT_TRUE(s.message == kAudioNoDevice || s.message.rfind("could not open the audio output: ", 0) == 0) << s.message;
}

TEST(AudioPlayer, PauseToggleWithNothingOpenChangesNothing) {
  Player player;
  (void)player.tx->send(AudioPauseToggle{});
  std::this_thread::sleep_for(100ms);
  std::lock_guard lock(player.shared.mutex);
  EXPECT_EQ(player.shared.state.status, AudioStatus::Idle);
  EXPECT_TRUE(player.seen.empty());
}

}  // namespace
}  // namespace drav::platform
