/*
 * Queues audio commands for a single player thread and keeps the record that cards read. Commands
 * travel through a channel whose sending end is guarded by sender_mutex, while the player's
 * progress comes back through shared_state, which has its own mutex. send_audio_command takes the
 * sender lock first and the state lock inside it, so code holding the state lock must not send a
 * command.
 */
#include "agent/media/audio_player.h"

#include <memory>
#include <optional>

#include "agent/neighbours.h"
#include "drav/core/thread.h"
#include "drav/core/unicode.h"

namespace drav::agent {

namespace {

// Allocated once and never freed, so no static destructor can pull it away from a player thread
// still running at exit.
platform::SharedAudioState& shared_state() {
  static auto* state = new platform::SharedAudioState;  // lives as long as the thread
  return *state;
}

std::mutex& sender_mutex() {
  static std::mutex m;
  return m;
}
std::optional<core::Sender<AudioCommand>>& sender() {
  static std::optional<core::Sender<AudioCommand>> tx;
  return tx;
}

}  // namespace

void send_audio_command(AudioCommand command) {
  std::lock_guard lock(sender_mutex());
  if (!sender()) {
    auto [tx, rx] = core::make_channel<AudioCommand>(std::nullopt);
    // The receiver is moved into a shared_ptr so that the lambda holding it stays copyable.
    auto receiver = std::make_shared<core::Receiver<AudioCommand>>(std::move(rx));
    auto started = core::spawn_named("drav-audio-player", [receiver] {
      platform::decode_and_play_audio(std::move(*receiver), shared_state());
    });
    if (!started) {
      std::lock_guard state_lock(shared_state().mutex);
      shared_state().state.status = AudioStatus::Failed;
      shared_state().state.message = "could not start the audio player";
      // The sender is still empty here, which is what makes the next command try to start the
      // thread again.
      return;
    }
    sender() = std::move(tx);
  }
  (void)sender()->send(std::move(command));  // an undeliverable command is dropped
}

void play_audio_file(const std::filesystem::path& path) {
  if (core::trim(path.native()).empty()) return;
  // The card shows Loading from the moment the command is queued until the player answers.
  AudioPlayerState loading;
  loading.path = path.native();
  loading.status = AudioStatus::Loading;
  // Must come before the send: if the thread cannot start, Failed then replaces Loading, whereas
  // the other order would leave the card on Loading.
  show_audio_player_state(std::move(loading));
  send_audio_command(path.native());
}

AudioPlayerState audio_player_snapshot() {
  std::lock_guard lock(shared_state().mutex);
  return shared_state().state;
}

AudioCardView audio_card_view(std::string_view path) {
  std::lock_guard lock(shared_state().mutex);
  const AudioPlayerState& s = shared_state().state;
  if (s.path != path) return {};
  return {s.status, s.duration_known, s.duration_secs, s.position_secs};
}

void show_audio_player_state(AudioPlayerState state) {
  std::lock_guard lock(shared_state().mutex);
  shared_state().state = std::move(state);
}

}  // namespace drav::agent
