/*
 * Runs a dictation from microphone to transcript and draws its indicator. transcribe_recording
 * records, packs the samples as WAV, and hands them either to the user's local command through a
 * temporary file or to the relay as base64 inside JSON. Both routes return a Transcription holding
 * text or a VoiceError, which becomes a log line and one message on the channel; a cancelled
 * recording produces neither. The indicator functions share no state with the worker and get the
 * level and time as arguments.
 */
#include "voice/mod.h"

#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <chrono>

#include "agent/relay_client/channel/relay_http.h"
#include "drav/core/json/value.h"
#include "drav/core/log_sink.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "drav/platform/child_commands.h"
#include "drav/ui/color.h"
#include "drav/ui/repaint.h"
#include "drav/platform/file_io.h"
#include "settings/session.h"

namespace drav::voice {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// WAV numbers are little-endian, so the low byte goes first whatever the host's order: 0x1234 is
// written as 34 12.
void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(std::uint8_t(v & 0xFF));
  out.push_back(std::uint8_t(v >> 8));
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t((v >> (8 * i)) & 0xFF));
}
void put_tag(std::vector<std::uint8_t>& out, const char* tag) {
  for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(tag[i]));
}

// Every three bytes become four characters of 6 bits. The tail is padded to a full group: the
// single byte 0x4D gives "TQ==", and two left-over bytes give three characters and one "=".
std::string base64(const std::vector<std::uint8_t>& bytes) {
  static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const std::uint32_t v = (std::uint32_t(bytes[i]) << 16) | (std::uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
    for (int s = 18; s >= 0; s -= 6) out += kAlphabet[(v >> s) & 63];
  }
  if (i < bytes.size()) {
    std::uint32_t v = std::uint32_t(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= std::uint32_t(bytes[i + 1]) << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// A negative code is printed as its 32-bit pattern in hex, so -1 reads 0xffffffff. A signal is
// reported only when there is no exit code.
std::string exit_text(const platform::ExitStatus& status) {
  if (auto code = status.exit_code()) {
    if (*code < 0) return fmt::format("exit code: 0x{:x}", std::uint32_t(*code));
    return fmt::format("exit code: {}", *code);
  }
  if (auto sig = status.signal()) return fmt::format("signal: {}", *sig);
  return "unknown";
}

}  // namespace

// The 44-byte header describes mono 16-bit PCM at 16 kHz and must agree with what Recording holds.
// The RIFF size leaves out its own first 8 bytes, hence data + 36: one second is 16000 samples,
// 32000 data bytes and a RIFF size of 32036. The 32000 written after the rate is bytes per second,
// 16000 times 2.
std::vector<std::uint8_t> encode_wav(const std::vector<std::int16_t>& samples) {
  const auto data = std::uint32_t(samples.size() * 2);
  std::vector<std::uint8_t> out;
  out.reserve(44 + samples.size() * 2);
  put_tag(out, "RIFF");
  put32(out, data + 36);
  put_tag(out, "WAVE");
  put_tag(out, "fmt ");
  put32(out, 16);
  put16(out, 1);
  put16(out, 1);
  put32(out, 16000);
  put32(out, 32000);
  put16(out, 2);
  put16(out, 16);
  put_tag(out, "data");
  put32(out, data);
  for (std::int16_t s : samples) put16(out, std::uint16_t(s));
  return out;
}

// A plain command gets the file as its last argument: "mytool --fast" becomes mytool --fast
// "$DRAV_VOICE_WAV". Any $ or % in the command leaves it untouched, and it then has to refer to
// the file itself.
std::string voice_command_line(std::string_view command) {
  std::string line(command);
  if (line.find_first_of("$%") == std::string::npos) line += " \"$DRAV_VOICE_WAV\"";
  return line;
}

Transcription transcribe_via_command(const std::string& command, const fs::path& wav) {
  platform::Command cmd = platform::shell_command(voice_command_line(command));
  cmd.env("DRAV_VOICE_WAV", wav.string());
  // With no input attached, a command that reads stdin sees end of file instead of waiting.
  cmd.set_stdin(platform::Stdio::null());
  cmd.set_stdout(platform::Stdio::piped());
  cmd.set_stderr(platform::Stdio::null());
  auto ran = cmd.output();
  if (!ran) return LocalCmdFailed{ran.error().message};
  // The status is checked before the output, so text printed by a command that then failed is not
  // used as a transcript.
  if (!ran->status.success()) return LocalCmdFailed{"exited with status " + exit_text(ran->status)};
  std::string text(core::trim(core::from_utf8_lossy(ran->stdout_text)));
  if (text.empty()) return LocalCmdFailed{"it printed nothing to stdout"};
  return text;
}

// Fails with NotSignedIn before building anything when there is no token. The channels and
// sample_rate fields repeat what encode_wav wrote in the header, so change them together.
Transcription transcribe_via_relay(const std::vector<std::uint8_t>& wav) {
  const auto token = settings::relay_token();
  if (!token || token->empty()) return NotSignedIn{};
  json::Value body = json::Value::object();
  body["audio_b64"] = base64(wav);
  body["channels"] = 1;
  body["format"] = "wav";
  body["sample_rate"] = 16000;
  core::HttpRequest req;
  req.method = "POST";
  req.url = relay::relay_base_url() + "/v1/voice/transcribe";
  req.headers = {{"authorization", "Bearer " + settings::relay_token().value_or("")},
                 {"content-type", "application/json"}};
  req.body = json::write_value_text(body);
  req.total_timeout = std::chrono::seconds(90);
  const auto answer = relay::send_relay_request(req);
  if (!answer) {
    std::string_view why = answer.error().message;
    // Keeps only the part before the first colon: "connect failed: timed out" is shown as "connect
    // failed". Without a colon the whole message stays.
    why = core::trim(why.substr(0, why.find(':')));
    return Network{std::string(why)};
  }
  const auto parsed = json::parse_value(answer->body);
  const json::Value* v = parsed ? &*parsed : nullptr;
  // Gives nullopt for a body that is not JSON, not an object, or lacks a string under the key, so
  // the callers below need just one fallback.
  auto string_field = [&](const char* key) -> std::optional<std::string> {
    if (!v || !v->is_object()) return std::nullopt;
    auto it = v->find(key);
    if (it == v->end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  if (answer->status == 200) {
    if (auto text = string_field("text")) {
      std::string trimmed(core::trim(*text));
      if (!trimmed.empty()) return trimmed;
    }
    // A 200 answer with missing or blank text counts as a failure, so an empty transcript is never
    // returned.
    return Refused{"voice_empty", "Nothing recognisable was heard in that recording."};
  }
  // The relay's own code and message win when present. A 503 with an HTML body falls back to
  // "voice_upstream" and "Voice transcription failed (HTTP 503)."
  return Refused{string_field("error").value_or("voice_upstream"),
                 string_field("message").value_or(fmt::format("Voice transcription failed (HTTP {}).", answer->status))};
}

namespace {

// The recording is the user's voice: a fresh file readable by the user alone, under a name
// nobody else can have put in the shared temporary folder first.
std::variant<fs::path, std::string> stage_wav(const std::vector<std::uint8_t>& wav) {
  std::error_code ec;
  fs::path dir = fs::temp_directory_path(ec);
  if (ec) dir = "/tmp";
  std::string name = (dir / fmt::format("drav-voice-{}-XXXXXX.wav", ::getpid())).string();
  // mkstemps replaces the X's inside name, creates the file exclusively and opens it; 4 is the
  // length of the ".wav" suffix it must leave alone.
  const int fd = ::mkstemps(name.data(), 4);
  if (fd < 0) return std::string(std::strerror(errno));
  std::size_t done = 0;
  // write may take only part of the buffer, so the loop goes on from done, and an interrupted call
  // is repeated.
  while (done < wav.size()) {
    const ssize_t n = ::write(fd, wav.data() + done, wav.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of 0 bytes sets no errno and would loop forever, so it is reported as a full disk.
      // The text is taken before close and unlink, which may overwrite errno.
      const std::string why = std::strerror(n < 0 ? errno : ENOSPC);
      ::close(fd);
      ::unlink(name.c_str());
      return why;
    }
    done += std::size_t(n);
  }
  // Some file systems report a failed write only on close, so the file counts as staged only after
  // this succeeds. From then on the caller has to delete it.
  if (::close(fd) != 0) {
    const std::string why = std::strerror(errno);
    ::unlink(name.c_str());
    return why;
  }
  return fs::path(name);
}

}  // namespace

// Surrounding blanks are trimmed, and a value of nothing but blanks counts as unset.
std::optional<std::string> voice_command() {
  const char* v = std::getenv("DRAV_VOICE_CMD");
  if (!v) return std::nullopt;
  std::string t(core::trim(std::string_view(v)));
  if (t.empty()) return std::nullopt;
  return t;
}

namespace {
template <class... F>
struct Overload : F... {
  using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;
}  // namespace

// For Refused the message alone is shown; its code stays out of the sentence.
std::string dictation_error_text(const VoiceError& error) {
  return std::visit(
      Overload{
          [](const NoDevice&) -> std::string {
            return "No microphone found \u2014 connect one and try dictating again.";
          },
          [](const PermissionDenied&) -> std::string {
            return "Microphone access is off for Drav \u2014 turn it on in Settings \u25B8 Privacy & security "
                   "\u25B8 Microphone.";
          },
          [](const DeviceFailed& e) { return "The microphone could not be started: " + e.text; },
          [](const NoSamples&) -> std::string {
            return "The microphone produced no audio at all \u2014 check it is still connected.";
          },
          [](const Silence&) -> std::string {
            return "Nothing was heard \u2014 the microphone is running but silent (check it isn't muted).";
          },
          [](const NotSignedIn&) -> std::string {
            return "Sign in to Drav to use voice input, or set $DRAV_VOICE_CMD to transcribe locally.";
          },
          [](const Refused& e) { return e.message; },
          [](const Network& e) { return "Voice transcription could not reach Drav: " + e.text; },
          [](const LocalCmdFailed& e) { return "$DRAV_VOICE_CMD did not transcribe the recording: " + e.text; },
      },
      error);
}

// Minutes are not carried into hours: 125 s shows as 2:05 and 3600 s as 60:00.
std::string dictation_indicator_text(bool transcribing, std::uint64_t elapsed_secs) {
  return fmt::format("{}  {}:{:02}", transcribing ? "Transcribing\u2026" : "Listening\u2026", elapsed_secs / 60,
                     elapsed_secs % 60);
}

float dictation_pulse_radius(bool transcribing, double time, float level) {
  if (transcribing) return float((0.5 + 0.5 * std::sin(4.0 * time)) * 4.0);
  const float l = std::isnan(level) ? 0.0f : std::max(level, 0.0f);
  return std::min(std::sqrt(l * 4.0f), 1.0f) * 6.0f;
}

void draw_dictation_indicator(ui::Painter& p, ui::Rect rect, bool transcribing, std::uint64_t elapsed_secs,
                              double time, float level) {
  const ui::Vec2 text_centre = rect.center();
  const ui::Vec2 dot{text_centre.x, text_centre.y - 22.0f};
  const float r = dictation_pulse_radius(transcribing, time, level);
  const ui::Rgba halo = ui::themed(ui::premultiplied(1, 10, 63, 64), ui::premultiplied(32, 37, 64, 64));
  const ui::Rgba core = ui::themed(ui::premultiplied(2, 38, 251, 255), ui::premultiplied(129, 147, 255, 255));
  p.circle(dot, 8.0f + r, halo, {});
  // Drawn after the halo so that the steady dot stays on top of the pulsing ring.
  p.circle(dot, 5.0f, core, {});
  p.text(text_centre, dictation_indicator_text(transcribing, elapsed_secs), ui::proportional_font(13.0f), core);
  // Each drawing asks for the next one, about 30 a second, so the animation ends by itself once
  // the indicator is no longer drawn.
  ui::request_repaint_after(std::chrono::milliseconds(33));
}

// Blocks for the recording and the transcription, so it belongs on a worker thread.
void transcribe_recording(DictationWorkerArgs args) {
  const auto started = Clock::now();
  // An owner that has gone has dropped its end; nobody is left to tell.
  auto send = [&](DictationResult r) { (void)args.tx.send(std::move(r)); };
  auto failed = [&](VoiceError e) {
    // Logged before the send, which moves the error away. Only the fixed outcome name is written,
    // so the line needs no JSON escaping and carries no error text.
    core::write_log_line(fmt::format(R"({{"event":"voice_failed","outcome":"{}"}})", outcome_name(e)));
    send(std::move(e));
  };
  RecordOutcome got = record_utterance(*args.control, *args.level, kDictationLimitSecs);
  if (std::holds_alternative<Cancelled>(got)) return;
  if (auto* e = std::get_if<VoiceError>(&got)) return failed(std::move(*e));
  const auto& rec = std::get<Recording>(got);
  const std::vector<std::uint8_t> wav = encode_wav(rec.pcm);
  Transcription t;
  // The local command replaces the relay completely: if it fails, the recording is not uploaded as
  // a second try.
  if (!args.local_command) {
    t = transcribe_via_relay(wav);
  } else {
    auto staged = stage_wav(wav);
    if (auto* why = std::get_if<std::string>(&staged)) {
      t = LocalCmdFailed{"could not stage the recording: " + *why};
    } else {
      const auto& path = std::get<fs::path>(staged);
      t = transcribe_via_command(*args.local_command, path);
      std::error_code ec;
      // Runs whether or not the command succeeded, so the voice file does not stay behind; an
      // error from the removal itself is ignored.
      fs::remove(path, ec);
    }
  }
  if (auto* e = std::get_if<VoiceError>(&t)) return failed(std::move(*e));
  // Counted from before the recording began, so it includes the time spent speaking.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
  core::write_log_line(fmt::format(R"({{"event":"voice","wav_bytes":{},"ms":{}}})", wav.size(), ms));
  send(Transcript{std::move(std::get<std::string>(t)), rec.truncated});
}

}  // namespace drav::voice
