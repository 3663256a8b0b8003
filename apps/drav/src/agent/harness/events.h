/*
 * Defines the closed set of turn endings as small structs held in one variant, TurnStatus.
 * Alternatives with fields carry what their text needs, while the empty ones stand for fixed
 * sentences. turn_end_text turns any of them into display text, and the defaulted comparisons let
 * whole statuses be compared.
 */
#pragma once
// How a turn ended, or how the harness stepped in, as the one status line every view shows.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "agent/relay_client/wire/records/word_sets.h"

namespace drav::relay {

namespace turn_status {
struct Stopped {
  bool operator==(const Stopped&) const = default;
};
struct Lock {
  std::string text;
  bool operator==(const Lock&) const = default;
};
struct Bolt {
  std::string text;
  bool operator==(const Bolt&) const = default;
};
struct Clock {
  std::string text;
  bool operator==(const Clock&) const = default;
};
struct Cross {
  std::string text;
  bool operator==(const Cross&) const = default;
};
// Displays exactly as Cross does, but stays a separate alternative, so the two compare unequal
// even with the same text.
struct CrossOther {
  std::string text;
  bool operator==(const CrossOther&) const = default;
};
struct ToolBudget {
  bool operator==(const ToolBudget&) const = default;
};
struct WorkerGone {
  bool operator==(const WorkerGone&) const = default;
};
struct Deadline {
  bool operator==(const Deadline&) const = default;
};
struct Nudged {
  // When empty, the nudge shows a general sentence instead of one for a specific kind.
  std::optional<DowngradeKind> kind;
  std::string note;
  bool operator==(const Nudged&) const = default;
};
struct StopGuard {
  std::uint8_t rung = 0;
  bool changed = false;
  bool operator==(const StopGuard&) const = default;
};
}  // namespace turn_status

// A struct rather than an alias, with the variant's constructors inherited so that any alternative
// converts to it. turn_end_text casts back to the base before visiting.
struct TurnStatus
    : std::variant<turn_status::Stopped, turn_status::Lock, turn_status::Bolt, turn_status::Clock, turn_status::Cross,
                   turn_status::CrossOther, turn_status::ToolBudget, turn_status::WorkerGone, turn_status::Deadline,
                   turn_status::Nudged, turn_status::StopGuard> {
  using variant::variant;
};

inline const TurnStatus kTurnStopped{turn_status::Stopped{}};
inline const TurnStatus kTurnToolBudget{turn_status::ToolBudget{}};
inline const TurnStatus kTurnWorkerGone{turn_status::WorkerGone{}};
inline const TurnStatus kTurnDeadline{turn_status::Deadline{}};

// The glyph, then the kind's text.
// The sentence a completion downgrade shows, after its "↻".
std::string_view downgrade_text(const std::optional<DowngradeKind>& kind);
std::string turn_end_text(const TurnStatus& status);

}  // namespace drav::relay
