#include "drav/platform/audio_playback.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "audio_libs.h"

namespace drav::platform {
namespace {

using namespace std::chrono_literals;
constexpr auto kCommandWait = 30ms;
constexpr unsigned kLatencyUs = 200'000;
constexpr sf_count_t kChunkFrames = 1024;

struct SndCloser {
  void operator()(SNDFILE* f) const { sndfile().sf_close(f); }
};
struct PcmDropCloser {
  void operator()(snd_pcm_t* pcm) const {
    alsa().snd_pcm_drop(pcm);
    alsa().snd_pcm_close(pcm);
  }
};

std::string display_name(const std::string& path) {
  auto name = std::filesystem::path(path).filename().string();
  return name.empty() ? path : name;
}

// One open file and its output.
struct Playback {
  std::unique_ptr<SNDFILE, SndCloser> file;
  std::unique_ptr<snd_pcm_t, PcmDropCloser> pcm;
  std::string path;
  std::string name;
  unsigned rate = 0;
  int channels = 0;
  bool paused = false;
  bool can_pause = false;
  bool decoded_all = false;
  std::uint64_t frames_written = 0;
  std::vector<std::int16_t> chunk;
  std::size_t chunk_used = 0;   // frames of `chunk` already written
  std::size_t chunk_frames = 0;
};

void update(SharedAudioState& shared, const std::function<void(AudioPlayerState&)>& change) {
  std::lock_guard lock(shared.mutex);
  const AudioStatus before = shared.state.status;
  change(shared.state);
  if (shared.on_status && shared.state.status != before) shared.on_status(shared.state);
}

void fail_playback(SharedAudioState& shared, std::string message) {
  update(shared, [&](AudioPlayerState& s) {
    s.status = AudioStatus::Failed;
    s.message = std::move(message);
  });
}

std::optional<Playback> open_playback(const std::string& path, const char* device, SharedAudioState& shared) {
  Playback pb;
  pb.path = path;
  pb.name = display_name(path);
  std::string problem;
  if (!sndfile_calls(&problem)) {
    fail_playback(shared, pb.name + " is not an audio file Drav can read: " + problem);
    return std::nullopt;
  }
  if (!alsa_calls(&problem)) {
    fail_playback(shared, "could not open the audio output: " + problem);
    return std::nullopt;
  }
  SF_INFO info{};
  SNDFILE* f = sndfile().sf_open(path.c_str(), SFM_READ, &info);
  if (!f) {
    fail_playback(shared, pb.name + " is not an audio file Drav can read: " + sndfile().sf_strerror(nullptr));
    return std::nullopt;
  }
  pb.file.reset(f);
  if (info.channels <= 0 || info.samplerate <= 0) {
    fail_playback(shared, kAudioNoTrack);
    return std::nullopt;
  }
  pb.rate = unsigned(info.samplerate);
  pb.channels = info.channels;
  snd_pcm_t* raw = nullptr;
  if (int err = alsa().snd_pcm_open(&raw, device, SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK); err < 0) {
    if (err == -ENOENT || err == -ENODEV || err == -ENXIO) fail_playback(shared, kAudioNoDevice);
    else fail_playback(shared, std::string("could not open the audio output: ") + alsa().snd_strerror(err));
    return std::nullopt;
  }
  pb.pcm.reset(raw);
  // The plug layer of the device converts the file's rate and channels when it must.
  if (int err = alsa().snd_pcm_set_params(raw, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, unsigned(pb.channels),
                                          pb.rate, 1, kLatencyUs);
      err < 0) {
    fail_playback(shared, std::string("the audio device refused a configuration: ") + alsa().snd_strerror(err));
    return std::nullopt;
  }
  std::vector<unsigned char> hw_bytes(alsa().snd_pcm_hw_params_sizeof());
  auto* hw = reinterpret_cast<snd_pcm_hw_params_t*>(hw_bytes.data());
  if (alsa().snd_pcm_hw_params_current(raw, hw) == 0) pb.can_pause = alsa().snd_pcm_hw_params_can_pause(hw) == 1;
  if (int err = alsa().snd_pcm_prepare(raw); err < 0) {
    fail_playback(shared, std::string("could not start the audio output: ") + alsa().snd_strerror(err));
    return std::nullopt;
  }
  pb.chunk.resize(std::size_t(kChunkFrames) * std::size_t(pb.channels));
  const bool known = info.frames > 0 && info.frames != SF_COUNT_MAX;
  const float seconds = known ? float(double(info.frames) / double(info.samplerate)) : 0.0f;
  update(shared, [&](AudioPlayerState& s) {
    s.path = path;
    s.status = AudioStatus::Playing;
    s.message.clear();
    s.duration_known = known;
    s.duration_secs = seconds;
    s.position_secs = 0;
  });
  return pb;
}

float played_seconds(const Playback& pb) {
  snd_pcm_sframes_t delay = 0;
  if (alsa().snd_pcm_delay(pb.pcm.get(), &delay) < 0 || delay < 0) delay = 0;
  const auto played = pb.frames_written > std::uint64_t(delay) ? pb.frames_written - std::uint64_t(delay) : 0;
  return float(double(played) / double(pb.rate));
}

void finish(Playback& pb, SharedAudioState& shared) {
  const float pos = played_seconds(pb);
  update(shared, [&](AudioPlayerState& s) {
    if (s.path != pb.path) return;  // another file was asked for meanwhile
    s.status = AudioStatus::Finished;
    s.position_secs = s.duration_known ? s.duration_secs : pos;
  });
}

enum class Step { Wrote, Blocked, Done, Failed };

// Writes what the device takes now of the next chunk, decoding one when needed.
Step write_some(Playback& pb, SharedAudioState& shared) {
  if (pb.chunk_used == pb.chunk_frames) {
    if (pb.decoded_all) return Step::Done;
    const sf_count_t got = sndfile().sf_readf_short(pb.file.get(), pb.chunk.data(), kChunkFrames);
    if (got <= 0) {
      if (int err = sndfile().sf_error(pb.file.get()); err != SF_ERR_NO_ERROR) {
        fail_playback(shared, pb.name + ": the audio could not be decoded: " + sndfile().sf_error_number(err));
        return Step::Failed;
      }
      pb.decoded_all = true;
      return Step::Done;
    }
    pb.chunk_frames = std::size_t(got);
    pb.chunk_used = 0;
  }
  const std::int16_t* from = pb.chunk.data() + pb.chunk_used * std::size_t(pb.channels);
  const snd_pcm_sframes_t n = alsa().snd_pcm_writei(pb.pcm.get(), from, pb.chunk_frames - pb.chunk_used);
  if (n == -EAGAIN) return Step::Blocked;
  if (n < 0) {
    if (int err = alsa().snd_pcm_recover(pb.pcm.get(), int(n), 1); err < 0) {
      fail_playback(shared, std::string("could not start the audio output: ") + alsa().snd_strerror(err));
      return Step::Failed;
    }
    return Step::Wrote;
  }
  pb.chunk_used += std::size_t(n);
  pb.frames_written += std::uint64_t(n);
  return Step::Wrote;
}

// True once the device has played everything written.
bool drained(const Playback& pb) {
  snd_pcm_sframes_t delay = 0;
  const snd_pcm_state_t st = alsa().snd_pcm_state(pb.pcm.get());
  if (st != SND_PCM_STATE_RUNNING) return true;
  return alsa().snd_pcm_delay(pb.pcm.get(), &delay) < 0 || delay <= 0;
}

void toggle_pause(Playback& pb, SharedAudioState& shared) {
  pb.paused = !pb.paused;
  if (pb.can_pause) {
    alsa().snd_pcm_pause(pb.pcm.get(), pb.paused ? 1 : 0);
  } else if (pb.paused) {
    // Without pause support the queued sound is dropped; the position stays where it was heard.
    snd_pcm_sframes_t delay = 0;
    if (alsa().snd_pcm_delay(pb.pcm.get(), &delay) == 0 && delay > 0)
      pb.frames_written -= std::min<std::uint64_t>(pb.frames_written, std::uint64_t(delay));
    alsa().snd_pcm_drop(pb.pcm.get());
  } else {
    alsa().snd_pcm_prepare(pb.pcm.get());
  }
  update(shared, [&](AudioPlayerState& s) { s.status = pb.paused ? AudioStatus::Paused : AudioStatus::Playing; });
}

}  // namespace

void decode_and_play_audio(core::Receiver<AudioCommand> commands, SharedAudioState& shared, const char* device) {
  std::optional<Playback> current;
  const auto handle = [&](AudioCommand cmd) {
    if (auto* asked = std::get_if<std::string>(&cmd)) {
      // Requests already queued behind this one replace it before anything is opened.
      std::string path = std::move(*asked);
      int toggles = 0;
      while (auto more = commands.try_recv()) {
        if (auto* later = std::get_if<std::string>(&*more)) {
          path = std::move(*later);
          toggles = 0;
        } else {
          ++toggles;
        }
      }
      current.reset();
      current = open_playback(path, device, shared);
      for (; current && toggles > 0; --toggles) toggle_pause(*current, shared);
    } else if (current) {
      toggle_pause(*current, shared);
    }
  };
  for (;;) {
    if (!current || current->paused) {
      auto cmd = commands.recv_timeout(kCommandWait);
      if (!cmd) {
        if (cmd.error() == core::RecvTimeoutError::Disconnected) return;
        continue;
      }
      handle(std::move(*cmd));
      continue;
    }
    // Playing: commands first, then sound until the device is full or the file ends.
    if (auto cmd = commands.try_recv()) {
      handle(std::move(*cmd));
      continue;
    }
    Playback& pb = *current;
    Step step = Step::Wrote;
    const auto until = std::chrono::steady_clock::now() + kCommandWait;
    while (step == Step::Wrote && std::chrono::steady_clock::now() < until) step = write_some(pb, shared);
    if (step == Step::Failed) {
      current.reset();
      continue;
    }
    if (step == Step::Done) {
      // A file shorter than the start threshold never starts the device by itself.
      if (alsa().snd_pcm_state(pb.pcm.get()) == SND_PCM_STATE_PREPARED && pb.frames_written > 0)
        alsa().snd_pcm_start(pb.pcm.get());
      if (drained(pb)) {
        finish(pb, shared);
        current.reset();
        continue;
      }
      // Let the device play its queue out while still answering commands.
      const float pos = played_seconds(pb);
      update(shared, [&](AudioPlayerState& s) {
        if (s.path == pb.path) s.position_secs = pos;
      });
      auto cmd = commands.recv_timeout(10ms);
      if (cmd) handle(std::move(*cmd));
      else if (cmd.error() == core::RecvTimeoutError::Disconnected) return;
      continue;
    }
    const float pos = played_seconds(pb);
    update(shared, [&](AudioPlayerState& s) {
        if (s.path == pb.path) s.position_secs = pos;
      });
    if (step == Step::Blocked) {
      // The device is full: wait for room or a command.
      auto cmd = commands.recv_timeout(10ms);
      if (cmd) handle(std::move(*cmd));
      else if (cmd.error() == core::RecvTimeoutError::Disconnected) return;
    }
  }
}

}  // namespace drav::platform
