/*
 * Plays one audio file at a time from a worker loop that takes commands, decodes ahead with
 * libsndfile and reports progress. Each decoded block has its channels mapped, then its rate
 * converted if the file and device differ, and goes into the queue of a PlaybackShared that the
 * device callback drains. The loop and the callback meet only in that object: the queue under its
 * mutex, and atomics for pause, frames played and the end of decoding. The player state shown to
 * others is a separate object with its own mutex. Mapping must come before conversion, because the
 * converter is built for the output channel count.
 */
#include "drav/platform/audio_playback.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>

#include "audio_libs.h"

namespace drav::platform {
namespace {

namespace audio = platform::audio;
using namespace std::chrono_literals;

constexpr sf_count_t kPacketFrames = 4096;  // one sf_readf_float block is one packet

struct SndfileCloser {
  void operator()(SNDFILE* f) const { sndfile().sf_close(f); }
};

// Moves up to one block from the queue to the device and pads the rest with silence, so a decoder
// that falls behind gives a gap and not stale memory. While paused it touches neither the queue
// nor the frame count, so playback resumes at the very next sample.
template <class T, class Convert>
void fill_output(PlaybackShared& s, std::span<T> block, unsigned channels, T silence, Convert convert) {
  if (s.paused.load(std::memory_order_relaxed)) {
    std::fill(block.begin(), block.end(), silence);
    return;
  }
  std::size_t written = 0;
  {
    std::lock_guard lock(s.mutex);
    const std::size_t n = std::min(block.size(), s.queue.size());
    for (; written < n; ++written) {
      block[written] = convert(s.queue.front());
      s.queue.pop_front();
    }
  }
  std::fill(block.begin() + std::ptrdiff_t(written), block.end(), silence);
  // Only samples taken from the queue count, not the padding, so the position stands still during
  // a gap. For stereo, 960 samples add 480 frames.
  s.frames_played.fetch_add(written / std::max(channels, 1u), std::memory_order_relaxed);
}

// Decoded floats may lie beyond full scale, and converting a float that does not fit the integer
// type is undefined, so the integer outputs clamp first.
float clamp1(float x) { return std::clamp(x, -1.0f, 1.0f); }

struct Playback {
  std::string path;
  std::unique_ptr<SNDFILE, SndfileCloser> file;
  std::shared_ptr<PlaybackShared> shared;
  std::unique_ptr<audio::AudioStream> stream;  // dropped before what its callback reads
  unsigned source_channels = 2;
  std::uint32_t source_rate = 44100;
  unsigned out_channels = 2;
  std::uint32_t out_rate = 48000;
  // Output samples decoded beyond what the last refill needed; the next refill queues them first.
  std::vector<float> carry;
  std::vector<float> packet;
  std::vector<float> mapped;
  // Empty when the file and the device share a rate. It keeps its position between blocks, so one
  // converter must serve the whole playback.
  std::optional<RateConverter> converter;
  ~Playback() { stream.reset(); }
};

// The callback runs with the mutex still held, so it sees exactly the state just written, and a
// slow one delays everybody waiting for that state.
void set_player_state(SharedAudioState& shared, const std::function<void(AudioPlayerState&)>& change) {
  std::lock_guard lock(shared.mutex);
  change(shared.state);
  if (shared.on_status) shared.on_status(shared.state);
}

// The path is set here too, because a start that failed never got as far as storing it.
void fail_playback(SharedAudioState& shared, const std::string& path, std::string message) {
  set_player_state(shared, [&](AudioPlayerState& s) {
    s.path = path;
    s.status = AudioStatus::Failed;
    s.message = std::move(message);
  });
}

// The start of a playback, or the message it failed with.
std::variant<std::unique_ptr<Playback>, std::string> start_playback(const std::string& path, audio::AudioHost& host,
                                                                    SharedAudioState& shared) {
  std::string problem;
  if (!sndfile_calls(&problem)) return "not an audio file Drav can read: " + problem;
  {
    // A trial open, only to get the system's own reason for a missing or unreadable file before
    // libsndfile is asked.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "could not open " + path + ": " + std::strerror(errno);
    ::close(fd);
  }
  auto pb = std::make_unique<Playback>();
  pb->path = path;
  SF_INFO info{};
  // libsndfile probes by content, never by the name.
  SNDFILE* f = sndfile().sf_open(path.c_str(), SFM_READ, &info);
  // There is no handle after a failed open; a null one asks libsndfile for the error of that last
  // open.
  if (!f) return "not an audio file Drav can read: " + std::string(sndfile().sf_strerror(nullptr));
  pb->file.reset(f);
  if (info.channels <= 0) return "the file has no audio track";
  // The fallback keeps the rate above zero, since it divides the frame count below and sets the
  // converter's step.
  pb->source_rate = info.samplerate > 0 ? std::uint32_t(info.samplerate) : 44100;
  pb->source_channels = std::max(1, info.channels);
  // 441000 frames at 44100 Hz give 10 seconds. A frame count of zero or less leaves the duration
  // unknown.
  const bool has_duration = info.frames > 0 && double(info.frames) / double(pb->source_rate) > 0;
  const float duration = has_duration ? float(double(info.frames) / double(pb->source_rate)) : 0.0f;
  auto device = host.default_output_device();
  if (!device) return std::string(kAudioNoDevice);
  auto config = device->default_output_config();
  if (!config) return "the audio device refused a configuration: " + config.error().text();
  pb->out_channels = std::max<unsigned>(config->channels, 1);
  pb->out_rate = std::max<std::uint32_t>(config->rate, 1);
  pb->shared = std::make_shared<PlaybackShared>();
  const unsigned ch = pb->out_channels;
  // Each callback captures its own shared_ptr, so the queue lives as long as the callback does,
  // even if the Playback lets go of it first.
  std::shared_ptr<PlaybackShared> s = pb->shared;
  audio::OutputData data;
  // The device's format picks the callback's sample type. The queue holds floats in every case,
  // and conversion happens as the block is filled.
  switch (config->format.kind) {
    case audio::SampleKind::F32:
      data = std::function<void(std::span<float>)>([s, ch](std::span<float> b) { fill_output_f32(*s, b, ch); });
      break;
    case audio::SampleKind::I16:
      data = std::function<void(std::span<std::int16_t>)>(
          [s, ch](std::span<std::int16_t> b) { fill_output_i16(*s, b, ch); });
      break;
    case audio::SampleKind::U16:
      data = std::function<void(std::span<std::uint16_t>)>(
          [s, ch](std::span<std::uint16_t> b) { fill_output_u16(*s, b, ch); });
      break;
    case audio::SampleKind::Other:
      return "the audio device wants " + config->format.name + " samples, which Drav does not produce";
  }
  // Output errors are the device's to recover from; the player carries on.
  auto built = device->build_output_stream(*config, std::move(data), [](const audio::AudioError&) {});
  if (!built) return "could not open the audio output: " + built.error().text();
  pb->stream = std::move(*built);
  // The queue is still empty here. Callbacks that come before the first refill play silence and do
  // not advance the position.
  if (auto started = pb->stream->start(); !started) return "could not start the audio output: " + started.error().text();
  if (pb->source_rate != pb->out_rate) pb->converter.emplace(pb->source_rate, pb->out_rate, pb->out_channels);
  // Sized for the most one read can write: 4096 stereo frames are 8192 floats.
  pb->packet.resize(std::size_t(kPacketFrames) * pb->source_channels);
  // Playing is announced only after every step that can fail has passed; the caller reports the
  // failures.
  set_player_state(shared, [&](AudioPlayerState& st) {
    st.path = path;
    st.status = AudioStatus::Playing;
    st.message.clear();
    st.duration_known = has_duration;
    st.duration_secs = duration;
    st.position_secs = 0;
  });
  return pb;
}

// Tops the queue up to about two seconds of output. Reading and converting happen without the
// queue's lock, so the device callback never waits for the file. Only this function adds to the
// queue, so it can only shrink between the size check and the insert.
void refill_playback(Playback& pb, SharedAudioState& shared) {
  PlaybackShared& s = *pb.shared;
  if (s.decode_done.load(std::memory_order_acquire)) return;
  // At 48000 Hz in stereo the target is 192000 samples; with 150000 queued, 42000 are needed.
  const std::size_t target = std::size_t(double(pb.out_rate) * 2.0) * pb.out_channels;
  std::size_t queued = 0;
  {
    std::lock_guard lock(s.mutex);
    queued = s.queue.size();
  }
  if (queued >= target) return;
  const std::size_t need = target - queued;
  // The carried samples come before anything decoded now. A moved-from vector has unspecified
  // contents, hence the clear.
  std::vector<float> pending = std::move(pb.carry);
  pb.carry.clear();
  std::optional<std::string> fatal;
  while (pending.size() < need) {
    const sf_count_t got = sndfile().sf_readf_float(pb.file.get(), pb.packet.data(), kPacketFrames);
    // The end of the file and a decoding error both give no frames, and sf_error tells them apart.
    // At a plain end, what is already pending is still queued; a later call that finds nothing at
    // all marks decoding as done.
    if (got <= 0) {
      if (int err = sndfile().sf_error(pb.file.get()); err != SF_ERR_NO_ERROR)
        fatal = "the audio could not be decoded: " + std::string(sndfile().sf_error_number(err));
      break;
    }
    const std::span<const float> frames(pb.packet.data(), std::size_t(got) * pb.source_channels);
    map_channels(frames, pb.source_channels, pb.out_channels, pb.mapped);
    if (pb.converter)
      pb.converter->convert(pb.mapped, pending);
    else
      pending.insert(pending.end(), pb.mapped.begin(), pb.mapped.end());
  }
  // Samples decoded in this call are dropped, while those already queued still play out.
  // publish_progress then ends the playback without replacing the Failed status.
  if (fatal) {
    s.decode_done.store(true, std::memory_order_release);
    set_player_state(shared, [&](AudioPlayerState& st) {
      st.status = AudioStatus::Failed;
      st.message = *fatal;
    });
    return;
  }
  if (pending.empty()) {
    s.decode_done.store(true, std::memory_order_release);
    return;
  }
  // With 50000 pending and 42000 needed, the first 42000 are queued and 8000 carried over.
  if (pending.size() > need) {
    pb.carry.assign(pending.begin() + std::ptrdiff_t(need), pending.end());
    pending.resize(need);
  }
  std::lock_guard lock(s.mutex);
  s.queue.insert(s.queue.end(), pending.begin(), pending.end());
}

// False once the playback has ended.
bool publish_progress(Playback& pb, SharedAudioState& shared) {
  PlaybackShared& s = *pb.shared;
  // The callback counts frames at the device's rate, so that rate turns them into seconds: 24000
  // frames at 48000 Hz are 0.5.
  const float position = float(double(s.frames_played.load()) / double(pb.out_rate));
  bool empty = false;
  {
    std::lock_guard lock(s.mutex);
    empty = s.queue.empty();
  }
  // Both conditions are needed. An empty queue may only mean the decoder is behind, and finished
  // decoding may leave up to two seconds still to be heard.
  const bool ended = empty && s.decode_done.load(std::memory_order_acquire);
  {
    std::lock_guard lock(shared.mutex);
    AudioPlayerState& st = shared.state;
    st.position_secs = position;
    // Position changes are stored without a callback; only the finish is announced. A Failed
    // status is left as it is.
    if (ended && (st.status == AudioStatus::Playing || st.status == AudioStatus::Paused)) {
      st.status = AudioStatus::Finished;
      // Rate conversion and rounding can leave the counted position slightly off the end, so it is
      // set to the full duration.
      if (st.duration_known) st.position_secs = st.duration_secs;
      if (shared.on_status) shared.on_status(st);
    }
  }
  return !ended;
}

}  // namespace

void fill_output_f32(PlaybackShared& s, std::span<float> block, unsigned channels) {
  fill_output<float>(s, block, channels, 0.0f, [](float x) { return x; });
}
void fill_output_i16(PlaybackShared& s, std::span<std::int16_t> block, unsigned channels) {
  // Full scale maps evenly to both sides: 1.0 gives 32767 and -1.0 gives -32767.
  fill_output<std::int16_t>(s, block, channels, 0, [](float x) { return std::int16_t(clamp1(x) * 32767.0f); });
}
void fill_output_u16(PlaybackShared& s, std::span<std::uint16_t> block, unsigned channels) {
  // Silence is the middle of the unsigned range, the value 0.0 converts to: 0.5 * 65535 is
  // 32767.5, cut to 32767.
  fill_output<std::uint16_t>(s, block, channels, 32767,
                             [](float x) { return std::uint16_t((clamp1(x) + 1.0f) * 0.5f * 65535.0f); });
}

// Replaces the contents of out with the same frames in the new channel count. Samples are
// interleaved, and a partial frame at the end of the input is dropped.
void map_channels(std::span<const float> in, unsigned from, unsigned to, std::vector<float>& out) {
  from = std::max(from, 1u);
  to = std::max(to, 1u);
  const std::size_t frames = in.size() / from;
  out.resize(frames * to);
  const float* src = in.data();
  float* dst = out.data();
  // One branch per block, not per frame: this runs on every decoded block.
  if (from == to) {
    std::copy(src, src + frames * to, dst);
  } else if (from == 2 && to == 1) {
    // The average, not the sum, keeps the result within the range of its inputs: 0.8 and 0.4 give
    // 0.6.
    for (std::size_t f = 0; f < frames; ++f) dst[f] = (src[2 * f] + src[2 * f + 1]) * 0.5f;
  } else if (from == 1) {
    for (std::size_t f = 0; f < frames; ++f) std::fill(dst + f * to, dst + (f + 1) * to, src[f]);
  } else {
    // Channels are matched by index: six to two keeps the first two, and two to six leaves the
    // last four silent.
    for (std::size_t f = 0; f < frames; ++f)
      for (unsigned c = 0; c < to; ++c) dst[f * to + c] = c < from ? src[f * from + c] : 0.0f;
  }
}

// The step is how many source frames one output frame advances: 44100 to 48000 gives 0.91875.
RateConverter::RateConverter(std::uint32_t from_rate, std::uint32_t to_rate, unsigned channels)
    : step_(double(from_rate) / double(std::max<std::uint32_t>(to_rate, 1))), channels_(std::max(channels, 1u)) {}

// Interpolates linearly between neighbouring frames and appends to out. The last frame and the
// fractional position carry over to the next call, so a block boundary leaves no jump. The working
// list is that carried frame followed by this block, f + 1 frames in all.
void RateConverter::convert(std::span<const float> frames, std::vector<float>& out) {
  const std::size_t f = frames.size() / channels_;
  if (f == 0) return;
  work_.clear();
  // The first block has no frame before it, so its own first frame stands in.
  if (previous_.empty())
    work_.insert(work_.end(), frames.begin(), frames.begin() + channels_);
  else
    work_.insert(work_.end(), previous_.begin(), previous_.end());
  work_.insert(work_.end(), frames.begin(), frames.begin() + std::ptrdiff_t(f * channels_));
  // Up to the last pair of the working list: the position left over then lies in [0, step),
  // so the next block never reaches before its first frame.
  // Room for every frame this block gives, written in place and trimmed after.
  const std::size_t start = out.size();
  // With 4096 frames, position 0 and step 0.91875 this reserves 4460 frames; the loop writes 4459
  // and leaves position 0.70625 for the next block.
  out.resize(start + (std::size_t((double(f) - position_) / step_) + 2) * channels_);
  float* dst = out.data() + start;
  const float* end = out.data() + out.size();
  const float* w = work_.data();
  while (position_ < double(f) && dst + channels_ <= end) {
    // The position is never negative, so truncation is its floor.
    const std::size_t i = std::size_t(position_);
    // The position is below f, so i + 1 is at most f, the last frame of the working list.
    const float frac = float(position_ - double(i));
    const float* a = w + i * channels_;
    const float* b = a + channels_;
    for (unsigned c = 0; c < channels_; ++c) *dst++ = a[c] + (b[c] - a[c]) * frac;
    position_ += step_;
  }
  out.resize(std::size_t(dst - out.data()));
  // The last frame of this list becomes frame 0 of the next, so the position moves back by f.
  position_ -= double(f);
  previous_.assign(work_.end() - channels_, work_.end());
}

// Runs until the sending side of the channel is gone. A playback belongs to this thread alone; it
// is replaced by a new path and dropped at its end.
void decode_and_play_audio(core::Receiver<AudioCommand> commands, SharedAudioState& shared, audio::AudioHost* host) {
  audio::AudioHost& h = host ? *host : audio::default_host();
  std::unique_ptr<Playback> current;
  for (;;) {
    // The timeout is also the loop's clock: without commands, refill and progress still run about
    // every 30 ms, far more often than a two-second queue needs.
    auto cmd = commands.recv_timeout(30ms);
    if (!cmd && cmd.error() == core::RecvTimeoutError::Disconnected) break;
    if (cmd) {
      if (auto* path = std::get_if<std::string>(&*cmd)) {
        current.reset();  // no fade, nothing drained
        auto started = start_playback(*path, h, shared);
        if (auto* why = std::get_if<std::string>(&started))
          fail_playback(shared, *path, *why);
        else
          current = std::move(std::get<std::unique_ptr<Playback>>(started));
      } else if (current) {
        // A command that is not a path toggles pause, and does nothing when no playback is
        // current.
        const bool now_paused = !current->shared->paused.load();
        current->shared->paused.store(now_paused);  // only this thread flips it
        set_player_state(shared, [&](AudioPlayerState& st) {
          if (st.status == AudioStatus::Playing || st.status == AudioStatus::Paused)
            st.status = now_paused ? AudioStatus::Paused : AudioStatus::Playing;
        });
      }
    }
    if (current) {
      refill_playback(*current, shared);
      if (!publish_progress(*current, shared)) current.reset();
    }
  }
  current.reset();
}

}  // namespace drav::platform
