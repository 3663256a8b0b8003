/*
 * Carries one dictation from capture to a single result on the worker's channel.
 * transcribe_recording drives the steps: it records, rejects unusable audio, builds the WAV in
 * memory, then hands it to a shell command through a temporary file or to the relay as base64
 * inside JSON. Both routes return a Transcription, either text or an error, so success and failure
 * meet again at the end, where the outcome is logged before it is sent.
 */
#include "voice/transcribe.h"

#include <fmt/format.h>
#include <unistd.h>

#include <chrono>

#include "agent/relay_client/channel/relay_http.h"
#include "drav/core/json/value.h"
#include "drav/core/log_sink.h"
#include "drav/core/unicode.h"
#include "drav/platform/audio_capture.h"
#include "drav/platform/child_commands.h"
#include "drav/platform/file_io.h"
#include "settings/session.h"

namespace drav::voice {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// WAV numbers are little-endian, so the low byte goes first whatever the host's byte order: 0x1234
// becomes 34 12.
void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(std::uint8_t(v & 0xFF));
  out.push_back(std::uint8_t(v >> 8));
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t((v >> (8 * i)) & 0xFF));
}
// Copies exactly four characters without a terminator, so shorter names need padding, as in "fmt "
// with its trailing space.
void put_tag(std::vector<std::uint8_t>& out, const char* tag) {
  for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(tag[i]));
}

// Three bytes become four characters, and the reserve rounds up to whole groups. The loop leaves
// one or two bytes over: the single byte 0x4D is shifted to 0x4D0000, yields indices 19 and 16,
// and ends as "TQ==".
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

// The table is indexed by the variant's position, so its order must match the alternatives of
// DictationError; adding or moving one there means changing this list too.
std::string_view outcome_name(const DictationError& e) {
  static constexpr std::string_view kNames[] = {"no_device", "permission_denied", "device_failed",
                                                "no_samples", "silence",           "not_signed_in",
                                                "refused",   "network",           "local_cmd_failed"};
  return kNames[e.index()];
}

DictationError from_capture(const platform::CaptureError& e) {
  if (std::holds_alternative<platform::CaptureNoDevice>(e)) return NoMicrophone{};
  if (std::holds_alternative<platform::CapturePermissionDenied>(e)) return MicrophoneAccessOff{};
  return MicrophoneStartFailed{std::get<platform::CaptureDeviceFailed>(e).text};
}

// A negative code is shown as its 32-bit pattern, so -1 reads "exit code: 0xffffffff". A process
// ended by a signal has no exit code and falls to the second test.
std::string exit_text(const platform::ExitStatus& status) {
  if (auto code = status.exit_code()) {
    if (*code < 0) return fmt::format("exit code: 0x{:x}", std::uint32_t(*code));
    return fmt::format("exit code: {}", *code);
  }
  if (auto sig = status.signal()) return fmt::format("signal: {}", *sig);
  return "unknown";
}

}  // namespace

std::vector<std::uint8_t> encode_wav(const std::vector<std::int16_t>& samples) {
  const auto data = std::uint32_t(samples.size() * 2);
  std::vector<std::uint8_t> out;
  out.reserve(44 + samples.size() * 2);
  put_tag(out, "RIFF");
  // The RIFF size leaves out its own tag and size field, 8 of the 44 header bytes, hence 36. One
  // second of speech is 32000 data bytes and gives 32036 here.
  put32(out, data + 36);
  put_tag(out, "WAVE");
  put_tag(out, "fmt ");
  put32(out, 16);
  put16(out, 1);
  put16(out, 1);
  put32(out, 16000);
  // Bytes per second, then bytes per sample frame: 16000 samples of one 2-byte channel. These must
  // change together with the rate, channel count or bit depth.
  put32(out, 32000);
  put16(out, 2);
  put16(out, 16);
  put_tag(out, "data");
  put32(out, data);
  for (std::int16_t s : samples) put16(out, std::uint16_t(s));
  return out;
}

std::optional<DictationError> unusable_recording(const std::vector<std::int16_t>& samples) {
  if (samples.empty()) return NoAudio{};
  int peak = 0;
  // Widened to int before negating, because -32768 has no positive counterpart in 16 bits.
  for (std::int16_t s : samples) peak = std::max(peak, s < 0 ? -int(s) : int(s));
  // The limit falls at 163.84, so a peak of 163 counts as silent and 164 goes on to transcription.
  if (double(peak) / 32768.0 < 0.005) return Silent{};
  return std::nullopt;
}

std::string voice_command_line(std::string_view command) {
  std::string line(command);
  // The quotes keep a path with spaces as one argument.
  if (line.find_first_of("$%") == std::string::npos) line += " \"$DRAV_VOICE_WAV\"";
  return line;
}

Transcription transcribe_via_command(const std::string& command, const fs::path& wav) {
  platform::Command cmd = platform::shell_command(voice_command_line(command));
  cmd.env("DRAV_VOICE_WAV", wav.string());
  // With no input attached, a command that reads stdin meets end of file instead of waiting. Only
  // stdout is collected, so progress messages on stderr don't end up in the transcript.
  cmd.set_stdin(platform::Stdio::null());
  cmd.set_stdout(platform::Stdio::piped());
  cmd.set_stderr(platform::Stdio::null());
  auto ran = cmd.output();
  if (!ran) return VoiceCommandFailed{ran.error().message};
  // The status is checked before the text, so whatever a failing command printed is discarded.
  if (!ran->status.success()) return VoiceCommandFailed{"exited with status " + exit_text(ran->status)};
  std::string text(core::trim(ran->stdout_text));
  if (text.empty()) return VoiceCommandFailed{"it printed nothing to stdout"};
  return text;
}

Transcription transcribe_via_relay(const std::vector<std::uint8_t>& wav) {
  const auto token = settings::relay_token();
  // Checked first, so a signed-out user gets an answer without the recording being encoded or
  // sent.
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
  const auto answer = relay::relay_http_client()->send(req);
  if (!answer) {
    std::string_view why = answer.error().message;
    // Keeps only the part before the first colon: "timed out: details" becomes "timed out".
    // Without a colon, find returns npos and the whole message stays.
    why = core::trim(why.substr(0, why.find(':')));
    return TranscriptionUnreachable{std::string(why)};
  }
  const auto parsed = json::parse_value(answer->body);
  // Stays null when the body isn't JSON. string_field then returns nothing, so an unreadable
  // answer takes the same fallbacks as one lacking the field.
  const json::Value* v = parsed ? &*parsed : nullptr;
  auto string_field = [&](const char* key) -> std::optional<std::string> {
    if (!v || !v->is_object()) return std::nullopt;
    auto it = v->find(key);
    if (it == v->end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  // A 200 with missing or blank text counts as nothing heard. Other statuses show the relay's own
  // message when it has one, else the HTTP code.
  if (answer->status == 200) {
    if (auto text = string_field("text")) {
      std::string trimmed(core::trim(*text));
      if (!trimmed.empty()) return trimmed;
    }
    return OtherDictationError{"Nothing recognisable was heard in that recording."};
  }
  return OtherDictationError{string_field("message").value_or(
      fmt::format("Voice transcription failed (HTTP {}).", answer->status))};
}

fs::path voice_temp_path() {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  std::error_code ec;
  fs::path dir = fs::temp_directory_path(ec);
  if (ec) dir = "/tmp";
  // The process id and the time keep names of separate runs apart; a clock set before 1970 gives 0
  // rather than a negative number.
  return dir / fmt::format("drav-voice-{}-{}.wav", ::getpid(), ns < 0 ? 0 : ns);
}

void transcribe_recording(DictationWorkerArgs args) {
  const auto started = Clock::now();
  // A pane that closed has dropped its end; nobody is left to tell.
  auto send = [&](DictationResult r) { (void)args.tx.send(std::move(r)); };
  auto failed = [&](DictationError e) {
    // The log gets only the fixed outcome name, not the error's text. It is read here because the
    // next line moves the error away.
    core::write_log_line(fmt::format(R"({{"event":"voice_failed","outcome":"{}"}})", outcome_name(e)));
    send(std::move(e));
  };
  const platform::CaptureOutcome got = platform::record_speech(
      *args.stop, [&] { return args.tx.is_disconnected(); }, *args.level, std::chrono::seconds(kDictationLimitSecs));
  // A stopped capture ends the job without a result or a log line.
  if (std::holds_alternative<platform::CaptureStopped>(got)) return;
  if (auto* e = std::get_if<platform::CaptureError>(&got)) return failed(from_capture(*e));
  const auto& rec = std::get<platform::Captured>(got);
  // Runs before encoding, so silence reaches neither the command nor the relay.
  if (auto bad = unusable_recording(rec.samples)) return failed(std::move(*bad));
  const std::vector<std::uint8_t> wav = encode_wav(rec.samples);
  Transcription t;
  if (!args.local_command) {
    t = transcribe_via_relay(wav);
  } else {
    const fs::path path = voice_temp_path();
    // The recording is the user's voice: readable by the user alone, and never written
    // through a name someone else put in the shared temporary folder first.
    const std::string_view bytes(reinterpret_cast<const char*>(wav.data()), wav.size());
    if (!platform::write_new_file(path, bytes, 0600)) {
      t = VoiceCommandFailed{"could not stage the recording: the file could not be written"};
    } else {
      t = transcribe_via_command(*args.local_command, path);
      std::error_code ec;
      // Runs whether the command succeeded or failed. The error_code overload doesn't throw when
      // removal fails, so a finished transcript still gets delivered.
      fs::remove(path, ec);
    }
  }
  if (auto* e = std::get_if<DictationError>(&t)) return failed(std::move(*e));
  // The clock started before recording, so this figure includes the time spent speaking as well as
  // the transcription.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
  core::write_log_line(fmt::format(R"({{"event":"voice","wav_bytes":{},"ms":{}}})", wav.size(), ms));
  send(DictationSuccess{std::move(std::get<std::string>(t)), rec.hit_limit});
}

}  // namespace drav::voice
