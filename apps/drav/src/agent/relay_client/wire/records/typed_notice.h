#pragma once
// Notices of out-of-the-ordinary turns: a repaired turn, a closed tool call, lines set aside,
// a history older than its journal, a stopped nudge.
//
// Two types share one JSON form: `TypedNotice` as the relay's event frames carry it, and
// `JournalTypedNotice` as the journal's notice event stores it. They differ only in the word
// that names a count's type in read failures ("u64" against "usize").
#include <cstdint>
#include <string>
#include <variant>

#include "drav/core/json/record.h"

namespace drav::relay {

enum class NudgeRung : std::uint8_t { TwoNotices, PromisesPastTheLimit };
const json::TypeDesc& json_desc(json::Tag<NudgeRung>);

namespace notice {
struct TurnRepaired {
  std::uint64_t dangling_calls = 0;
  bool operator==(const TurnRepaired&) const = default;
};
struct ToolCallClosed {
  std::string name;
  std::string call_id;
  bool operator==(const ToolCallClosed&) const = default;
};
struct LineQuarantined {
  std::uint64_t at_line = 0;
  std::uint64_t bytes = 0;
  bool operator==(const LineQuarantined&) const = default;
};
struct HistoryPredatesJournal {
  std::uint64_t messages = 0;
  bool operator==(const HistoryPredatesJournal&) const = default;
};
struct NudgeStopped {
  NudgeRung rung = NudgeRung::TwoNotices;
  bool changed = false;
  bool operator==(const NudgeStopped&) const = default;
};
const json::TypeDesc& json_desc(json::Tag<TurnRepaired>);
const json::TypeDesc& json_desc(json::Tag<ToolCallClosed>);
const json::TypeDesc& json_desc(json::Tag<LineQuarantined>);
const json::TypeDesc& json_desc(json::Tag<HistoryPredatesJournal>);
const json::TypeDesc& json_desc(json::Tag<NudgeStopped>);

using Alternatives = std::variant<TurnRepaired, ToolCallClosed, LineQuarantined, HistoryPredatesJournal, NudgeStopped>;
}  // namespace notice

struct TypedNotice : notice::Alternatives {
  using variant::variant;
};
const json::TypeDesc& json_desc(json::Tag<TypedNotice>);

struct JournalTypedNotice : notice::Alternatives {
  using variant::variant;
  JournalTypedNotice() = default;
  explicit JournalTypedNotice(const TypedNotice& n) : variant(static_cast<const notice::Alternatives&>(n)) {}
};
const json::TypeDesc& json_desc(json::Tag<JournalTypedNotice>);

}  // namespace drav::relay
