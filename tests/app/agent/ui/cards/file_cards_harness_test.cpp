// The PDF and audio cards in a headless frame loop, with a fake xdg-open recording what it is
// handed, the harness's clipboard, and the real player behind the audio card.
#include <imgui.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <thread>

#include "agent/convo/chat_item.h"
#include "agent/neighbours.h"
#include "agent/ui/agent_pane.h"
#include "agent/media/audio_player.h"
#include "agent/ui/cards/card_parts.h"
#include "agent/ui/cards/decision_cards.h"
#include "drav/platform/opener.h"
#include "platform/audio_fixture.h"
#include "support/fake_opener.h"
#include "support/temp_home.h"
#include "support/ui_harness.h"
#include "sensed_layout.h"

namespace drav::agent {
namespace {

namespace cp = card_parts;
using namespace std::chrono_literals;

// Goes into both the card's input and cp::item_id. The two must agree, or the ids the tests look
// up would not be those the cards register.
constexpr std::uint64_t kHarnessSalt = 11;

using card_tests::SensedLayout;
using card_tests::click_item;

// Puts a fake xdg-open in place of the real one, so a click that opens something leaves its
// argument in a file the test can read.
class FileCards : public test::FakeOpenerTest {
 protected:
  void SetUp() override {
    FakeOpenerTest::SetUp();
    fake("xdg-open", 0);
    // Drains toasts left by earlier tests, since the tests compare the whole list.
    platform::take_toasts();
  }
  // What the fake opener was handed, once it ran.
  std::string opened() {
    // The opener runs as a separate process, so its record is polled for: 500 tries of 10 ms,
    // about 5 seconds. The text returned after that matches no path and shows up in the failed
    // comparison.
    for (int i = 0; i < 500; ++i) {
      if (auto a = args("xdg-open")) return *a;
      std::this_thread::sleep_for(10ms);
    }
    return "(never ran)";
  }
  // opened() returns as soon as a record exists, so the old one must go before the next click or
  // it would be read again.
  void forget_opened() { std::filesystem::remove(dir_ / "xdg-open.args"); }
};

TEST_F(FileCards, PdfCardActions) {
  const auto folder = dir_ / "docs";
  std::filesystem::create_directories(folder);
  const auto pdf = folder / "report.pdf";
  std::ofstream(pdf) << "%PDF-1.4\n";
  chat::Pdf item{pdf.string(), "builtin", "# Report\n", "Report"};
  FileCardInput in{2, kHarnessSalt, "Report", "via built-in renderer", folder.string(), 600};
  // Built from the same salt and index 2 as the input above; the ids of the card's parts derive
  // from it through sub_id.
  const std::uint32_t card = cp::item_id("pdf_card", kHarnessSalt, 2);
  std::optional<TranscriptRequests::Document> viewed;
  test::UiHarness h;
  SensedLayout r;
  // The requests start empty in each frame, while the click runs several. Keeping the document in
  // viewed saves it from the later frames that ask for nothing.
  const auto draw = [&] {
    TranscriptRequests out;
    draw_pdf_card(item, in, out);
    if (out.open_document) viewed = out.open_document;
  };
  // The first frames lay the card out, so that click_item finds a recorded place for the part it
  // clicks.
  h.run(2, draw);

  click_item(h, r, cp::sub_id(card, "view"), draw);
  ASSERT_TRUE(viewed);
  EXPECT_EQ(viewed->title, "Report");
  EXPECT_EQ(viewed->markdown, "# Report\n");
  EXPECT_EQ(viewed->file, pdf.string());

  click_item(h, r, cp::sub_id(card, "copy"), draw);
  EXPECT_EQ(h.clipboard(), pdf.string());
  EXPECT_EQ(platform::take_toasts(), std::vector<std::string>{"Copied the file path"});

  click_item(h, r, cp::sub_id(card, "reveal"), draw);
  // Reveal hands over the folder, not the file. The fake ends the recorded argument with a line
  // break.
  EXPECT_EQ(opened(), folder.string() + "\n");

  // The title opens the file itself with the application registered for it.
  forget_opened();
  click_item(h, r, cp::sub_id(card, "title"), draw);
  EXPECT_EQ(opened(), pdf.string() + "\n");
}

TEST_F(FileCards, PdfWithoutSourceHasNoViewButton) {
  // The source is only white space, which counts as none, and the input's folder is empty. So view
  // and reveal are both missing, while copy and download need just the path.
  chat::Pdf item{(dir_ / "a.pdf").string(), "", "  \n ", "A"};
  FileCardInput in{4, kHarnessSalt, "A", "", "", 600};
  const std::uint32_t card = cp::item_id("pdf_card", kHarnessSalt, 4);
  test::UiHarness h;
  SensedLayout r;
  h.run(2, [&] {
    TranscriptRequests out;
    draw_pdf_card(item, in, out);
  });
  EXPECT_FALSE(r.has(cp::sub_id(card, "view")));
  EXPECT_FALSE(r.has(cp::sub_id(card, "reveal")));
  EXPECT_TRUE(r.has(cp::sub_id(card, "copy")));
  EXPECT_TRUE(r.has(cp::sub_id(card, "download")));
}

TEST_F(FileCards, AudioCardActionsAndFolderLine) {
  const auto folder = dir_ / "speech";
  std::filesystem::create_directories(folder);
  const auto wav = folder / "reply.wav";
  // One byte is no sound, but the buttons clicked here only pass the path on and never play the
  // file.
  std::ofstream(wav) << "x";
  chat::Audio item{wav.string(), "alloy", "tts", 120, 48000, 3.5f};
  const std::uint32_t card = cp::item_id("audio_card", kHarnessSalt, 5);
  test::UiHarness h;
  SensedLayout r;
  FileCardInput bare{5, kHarnessSalt, "reply.wav", "alloy · tts", "", 600};
  // The card without a folder has to be drawn first. SensedLayout keeps each id it has seen, and
  // both inputs share index 5, so drawing the full card earlier would leave reveal and open
  // recorded and break the two checks for their absence.
  h.run(2, [&] { draw_audio_card(item, bare); });
  EXPECT_TRUE(r.has(cp::sub_id(card, "play")));
  EXPECT_FALSE(r.has(cp::sub_id(card, "reveal")));
  EXPECT_FALSE(r.has(cp::sub_id(card, "open")));

  // Only the folder differs from the input above, and it is what brings in the open and reveal
  // parts.
  FileCardInput in{5, kHarnessSalt, "reply.wav", "alloy · tts", folder.string(), 600};
  const auto draw = [&] { draw_audio_card(item, in); };
  h.run(2, draw);
  click_item(h, r, cp::sub_id(card, "open"), draw);
  EXPECT_EQ(opened(), wav.string() + "\n");
  forget_opened();
  click_item(h, r, cp::sub_id(card, "reveal"), draw);
  EXPECT_EQ(opened(), folder.string() + "\n");
  forget_opened();
  click_item(h, r, cp::sub_id(card, "title"), draw);
  EXPECT_EQ(opened(), wav.string() + "\n");
  click_item(h, r, cp::sub_id(card, "copy"), draw);
  EXPECT_EQ(h.clipboard(), wav.string());
  EXPECT_EQ(platform::take_toasts(), std::vector<std::string>{"Copied the file path"});
}

// Polls until playback ends either way, 2000 tries of 5 ms or about 10 seconds. On a timeout it
// returns the view as it stands, so the caller's status check fails with the real state instead of
// hanging.
AudioCardView wait_settled(const std::string& path) {
  for (int i = 0; i < 2000; ++i) {
    const AudioCardView v = audio_card_view(path);
    if (v.status == AudioStatus::Finished || v.status == AudioStatus::Failed) return v;
    std::this_thread::sleep_for(5ms);
  }
  return audio_card_view(path);
}

TEST(AudioCard, PlayButtonPlaysAndASecondFileTurnsTheFirstCardBack) {
  test::TempHome home;
  test::AudioFiles files(home);
  const auto wav = files.make("wav");
  const auto flac = files.make("flac");
  chat::Audio first{wav.string(), "", "", 0, 0, 1.0f};
  chat::Audio second{flac.string(), "", "", 0, 0, 1.0f};
  FileCardInput a{1, kHarnessSalt, "hello.wav", "", "", 600};
  FileCardInput b{2, kHarnessSalt, "hello.flac", "", "", 600};
  test::UiHarness h;
  SensedLayout r;
  // Both cards are drawn in the same frame and share one player, so a card shows playback only
  // while the player holds its path.
  const auto draw = [&] {
    draw_audio_card(first, a);
    draw_audio_card(second, b);
  };
  h.run(2, draw);
  click_item(h, r, cp::sub_id(cp::item_id("audio_card", kHarnessSalt, 1), "play"), draw);
  const AudioCardView done = wait_settled(wav.string());
  ASSERT_EQ(done.status, AudioStatus::Finished) << audio_player_snapshot().message;
  EXPECT_EQ(done.position_secs, done.duration_secs);
  // Compared with the length of the fixture file, so the duration has to come from the player
  // rather than from the 1.0 stored in the chat item.
  EXPECT_NEAR(done.duration_secs, test::AudioFiles::seconds(wav), 0.05);

  click_item(h, r, cp::sub_id(cp::item_id("audio_card", kHarnessSalt, 2), "play"), draw);
  // No waiting here: once the player has taken the second path, the first card is idle again, even
  // though its own playback had reached Finished.
  EXPECT_EQ(audio_card_view(wav.string()).status, AudioStatus::Idle);
  EXPECT_EQ(wait_settled(flac.string()).status, AudioStatus::Finished);
}

TEST(AudioPlayer, PlayAudioFileGoesFromLoadingToFinished) {
  test::TempHome home;
  test::AudioFiles files(home);
  const auto ogg = files.make("ogg");
  play_audio_file(ogg);
  const AudioPlayerState asked = audio_player_snapshot();
  EXPECT_EQ(asked.path, ogg.string());
  // Loading goes on beside the test, so by the time of the snapshot a short file may already be
  // playing or done. Idle and Failed are what this rules out.
  EXPECT_TRUE(asked.status == AudioStatus::Loading || asked.status == AudioStatus::Playing ||
              asked.status == AudioStatus::Finished);
  const AudioCardView done = wait_settled(ogg.string());
  EXPECT_EQ(done.status, AudioStatus::Finished);
  EXPECT_NEAR(done.position_secs, test::AudioFiles::seconds(ogg), 0.05);
}

TEST(AudioPlayer, BlankPathLeavesTheStateUntouched) {
  AudioPlayerState playing;
  playing.path = "/music/a.wav";
  playing.status = AudioStatus::Paused;
  playing.duration_known = true;
  playing.duration_secs = 9;
  playing.position_secs = 3;
  // Sets the player's state directly, with no file behind it, so the test has a paused position
  // that any reset would visibly change.
  show_audio_player_state(playing);
  // The later checks compare with this snapshot, taken after the state went in, so they measure
  // only what the blank call changes.
  const AudioPlayerState before = audio_player_snapshot();
  ASSERT_EQ(before.path, "/music/a.wav");
  play_audio_file("   \t ");
  const AudioPlayerState s = audio_player_snapshot();
  EXPECT_EQ(s.path, before.path);
  EXPECT_EQ(s.status, before.status);
  EXPECT_EQ(s.position_secs, before.position_secs);
  EXPECT_EQ(s.duration_known, before.duration_known);
}

TEST(AudioPlayer, TextFileFailsAndTheCardOffersTryAgain) {
  test::TempHome home;
  test::AudioFiles files(home);
  // The name ends in .wav while the content is text, so the failure has to come from reading the
  // file, not from its extension.
  const auto fake = home.root() / "notes.wav";
  std::ofstream(fake) << "plain text, no sound\n";
  play_audio_file(fake);
  const AudioCardView v = wait_settled(fake.string());
  EXPECT_EQ(v.status, AudioStatus::Failed);
  // The path stays in the player after the failure, which is how audio_card_view can still report
  // Failed for this file.
  EXPECT_EQ(audio_player_snapshot().path, fake.string());
  // Only the fixed start of the message is compared; the reason after the colon is left open.
  EXPECT_NE(audio_player_snapshot().message.find("not an audio file Drav can read: "), std::string::npos);
}

}  // namespace
}  // namespace drav::agent
