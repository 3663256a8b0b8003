#pragma once
// How a turn ended (relay and journal forms) and how a compaction attempt came out.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "drav/core/json/record.h"

namespace drav::relay {

enum class AbortCause : std::uint8_t { User, Parent, Hook, Disposed };
enum class BlockKind : std::uint8_t { Question, CreditsExhausted, RateLimited, Deadline };
const json::TypeDesc& json_desc(json::Tag<AbortCause>);
const json::TypeDesc& json_desc(json::Tag<BlockKind>);

namespace end_reason {
struct Completed {
  bool operator==(const Completed&) const = default;
};
struct Aborted {
  AbortCause cause = AbortCause::User;
  bool operator==(const Aborted&) const = default;
};
struct Blocked {
  BlockKind blocked = BlockKind::Question;
  bool operator==(const Blocked&) const = default;
};
struct Error {
  std::string code;
  std::string message;
  bool operator==(const Error&) const = default;
};
struct MaxTokens {
  bool operator==(const MaxTokens&) const = default;
};
struct Interrupted {
  bool operator==(const Interrupted&) const = default;
};
struct Superseded {
  bool operator==(const Superseded&) const = default;
};
struct Disconnected {
  bool operator==(const Disconnected&) const = default;
};
struct ApprovalExpired {
  bool operator==(const ApprovalExpired&) const = default;
};
struct ProtocolMismatch {
  std::uint32_t client = 0;
  std::uint32_t server = 0;
  bool operator==(const ProtocolMismatch&) const = default;
};
const json::TypeDesc& json_desc(json::Tag<Aborted>);
const json::TypeDesc& json_desc(json::Tag<Blocked>);
const json::TypeDesc& json_desc(json::Tag<Error>);
const json::TypeDesc& json_desc(json::Tag<ProtocolMismatch>);
}  // namespace end_reason

// The relay's form: carried by the turn-end frame ("reason") and the turn start ("previous_end").
struct EndReason
    : std::variant<end_reason::Completed, end_reason::Aborted, end_reason::Blocked, end_reason::Error,
                   end_reason::MaxTokens, end_reason::Interrupted, end_reason::Superseded,
                   end_reason::Disconnected, end_reason::ApprovalExpired, end_reason::ProtocolMismatch> {
  using variant::variant;
};

// The journal's form: the first seven variants of EndReason, same words and fields.
struct JournalEndReason
    : std::variant<end_reason::Completed, end_reason::Aborted, end_reason::Blocked, end_reason::Error,
                   end_reason::MaxTokens, end_reason::Interrupted, end_reason::Superseded> {
  using variant::variant;
};

enum class CompactionReason : std::uint8_t {
  NoRoute, NothingCompactable, AlreadyRunning, LegUnavailable, NoShrink, Failed
};
const json::TypeDesc& json_desc(json::Tag<CompactionReason>);

namespace attempt {
struct Ok {
  std::uint32_t shrank_by = 0;
  bool operator==(const Ok&) const = default;
};
struct NoShrink {
  bool operator==(const NoShrink&) const = default;
};
const json::TypeDesc& json_desc(json::Tag<Ok>);
}  // namespace attempt

// How a compaction attempt came out. Refused and failed both carry a CompactionReason, so they
// are told apart by position: use the k* indices or the helpers.
struct AttemptOutcome
    : std::variant<attempt::Ok, attempt::NoShrink, CompactionReason, CompactionReason> {
  using variant::variant;
  static constexpr std::size_t kOk = 0, kNoShrink = 1, kRefused = 2, kFailed = 3;
  static AttemptOutcome refused(CompactionReason r) { return AttemptOutcome(std::in_place_index<kRefused>, r); }
  static AttemptOutcome failed(CompactionReason r) { return AttemptOutcome(std::in_place_index<kFailed>, r); }
};

// Records a relay end in the journal: relay-only endings become error with their word as code.
JournalEndReason to_journal_end(const EndReason& relay);
// Fills "previous_end" from the journal; none when the value does not read back.
std::optional<EndReason> to_relay_end(const JournalEndReason& journal);

const json::TypeDesc& json_desc(json::Tag<EndReason>);
const json::TypeDesc& json_desc(json::Tag<JournalEndReason>);
const json::TypeDesc& json_desc(json::Tag<AttemptOutcome>);

}  // namespace drav::relay
