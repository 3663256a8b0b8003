/*
 * Works out the effective harness switches and words them for display. harness_flag lays the
 * environment over the stored settings, and resolved_harness_settings puts that result back into
 * the settings form. The environment is read again on each call, with nothing cached.
 * job_outcome_word stands apart and condenses a job's stop reason.
 */
#include "agent/harness/flags.h"

#include <cstdlib>
#include <optional>

#include "drav/core/unicode.h"
#include "drav/core/utf8.h"

namespace drav::relay {
namespace {

// The variable's word (trimmed, ASCII lower-cased) when it is set to valid text.
std::optional<std::string> env_word(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !core::is_valid_utf8(v)) return std::nullopt;
  return core::ascii_lower(core::trim(v));
}

// Any word other than the two tested, the empty one included, means Off, so a misspelt level turns
// the log off.
HarnessLog log_of(std::string_view text) {
  const std::string w = core::ascii_lower(core::trim(text));
  if (w == "shadow") return HarnessLog::Shadow;
  if (w == "live") return HarnessLog::Live;
  return HarnessLog::Off;
}

bool flag_of(const char* name, bool stored) {
  const auto w = env_word(name);
  // Only an unset variable or invalid UTF-8 falls back to the stored value. Any other text
  // decides: " ON " gives true, while "maybe" or an empty value gives false even when the stored
  // switch is true.
  if (!w) return stored;
  return *w == "1" || *w == "on" || *w == "yes" || *w == "true";
}

}  // namespace

std::string_view harness_log_word(HarnessLog log) {
  switch (log) {
    case HarnessLog::Off: return "off";
    case HarnessLog::Shadow: return "shadow";
    case HarnessLog::Live: return "live";
  }
  return "off";
}

HarnessFlags harness_flag(const settings::HarnessSettings& s) {
  HarnessFlags f;
  const char* log = std::getenv("DRAV_HARNESS_LOG");
  // A valid variable replaces the stored word entirely; if it is unrecognised the result is Off,
  // not the stored level.
  f.log = log && core::is_valid_utf8(log) ? log_of(log) : log_of(s.log);
  f.derive = flag_of("DRAV_HARNESS_DERIVE", s.derive);
  f.guards = flag_of("DRAV_HARNESS_GUARDS", s.guards);
  f.compaction = flag_of("DRAV_HARNESS_COMPACTION", s.compaction);
  f.settled = flag_of("DRAV_HARNESS_SETTLED", s.settled);
  f.prompts = flag_of("DRAV_HARNESS_PROMPTS", s.prompts);
  f.tools = flag_of("DRAV_HARNESS_TOOLS", s.tools);
  f.events = flag_of("DRAV_HARNESS_EVENTS", s.events);
  // Neither the settings nor the environment supplies the marker, so it starts as unknown.
  f.marker = HarnessMarker::Unknown;
  return f;
}

settings::HarnessSettings resolved_harness_settings(const settings::HarnessSettings& stored) {
  const HarnessFlags f = harness_flag(stored);
  settings::HarnessSettings s;
  // The level passes through the enum, so an unrecognised stored word comes back as "off".
  s.log = std::string(harness_log_word(f.log));
  s.derive = f.derive;
  s.guards = f.guards;
  s.compaction = f.compaction;
  s.settled = f.settled;
  s.prompts = f.prompts;
  s.tools = f.tools;
  s.events = f.events;
  return s;
}

std::string harness_flags_summary(const HarnessFlags& f) {
  auto onoff = [](bool b) { return b ? "on" : "off"; };
  std::string s = "harness flags: log=";
  s += harness_log_word(f.log);
  const std::pair<const char*, bool> items[] = {{"derive", f.derive},     {"guards", f.guards},
                                                {"compaction", f.compaction}, {"settled", f.settled},
                                                {"prompts", f.prompts},   {"tools", f.tools},
                                                {"events", f.events}};
  // The leading std::string makes each + a string concatenation; two bare character pointers could
  // not be added.
  for (const auto& [name, on] : items) s += std::string(" ") + name + "=" + onoff(on);
  s += " marker=";
  s += f.marker == HarnessMarker::Yes ? "yes" : f.marker == HarnessMarker::No ? "no" : "unknown";
  return s;
}

std::string job_outcome_word(const JobStopReason& reason) {
  std::string raw = std::visit(
      [](const auto& r) -> std::string {
        using T = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<T, job_stop::Completed>) return "completed";
        else if constexpr (std::is_same_v<T, job_stop::StartRefused>) return "start refused: " + r.reason;
        else if constexpr (std::is_same_v<T, job_stop::Error>) return "error: " + r.message;
        else if constexpr (std::is_same_v<T, job_stop::DeadlineExceeded>) return "deadline exceeded";
        else if constexpr (std::is_same_v<T, job_stop::Cancelled>) return "cancelled";
        else return "unknown stop reason: " + r.text;
      },
      reason);
  // Cutting at the line feed first also lets a preceding carriage return go: "error: disk
  // full\r\nretry" becomes "error: disk full". The length limit then applies to that first line
  // alone.
  if (const std::size_t nl = raw.find('\n'); nl != std::string::npos) {
    raw.resize(nl);
    if (raw.ends_with('\r')) raw.pop_back();
  }
  return std::string(core::truncate_chars(raw, 160));
}

}  // namespace drav::relay
