#pragma once
// The harness switches as this process sees them: stored settings, each overridable by its
// DRAV_HARNESS_* variable; the summary line every turn start carries; and how a background
// job stopped, in one short line.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "settings/settings_record.h"

namespace drav::relay {

enum class HarnessLog : std::uint8_t { Off = 0, Shadow = 1, Live = 2 };
enum class HarnessMarker : std::uint8_t { Yes = 0, No = 1, Unknown = 2 };

struct HarnessFlags {
  bool derive = true, guards = true, compaction = true, settled = true, prompts = true, tools = true, events = true;
  HarnessLog log = HarnessLog::Live;
  HarnessMarker marker = HarnessMarker::Unknown;
  bool operator==(const HarnessFlags&) const = default;
};

std::string_view harness_log_word(HarnessLog log);
HarnessFlags harness_flag(const settings::HarnessSettings& stored);
inline HarnessFlags harness_flag(const settings::DravSettings& s) {
  return harness_flag(s.harness);
}
std::string harness_flags_summary(const HarnessFlags& flags);
// The stored switches with each DRAV_HARNESS_* variable applied: what a turn's tools obey.
settings::HarnessSettings resolved_harness_settings(const settings::HarnessSettings& stored);

namespace job_stop {
struct Completed {};
struct StartRefused {
  std::string reason;
};
struct Error {
  std::string message;
};
struct DeadlineExceeded {};
struct Cancelled {};
struct Unrecognised {
  std::string text;
};
}  // namespace job_stop
using JobStopReason = std::variant<job_stop::Completed, job_stop::StartRefused, job_stop::Error,
                                   job_stop::DeadlineExceeded, job_stop::Cancelled, job_stop::Unrecognised>;

// First line only, at most 160 characters.
std::string job_outcome_word(const JobStopReason& reason);

}  // namespace drav::relay
