/*
 * Gives the turn-end and compaction types their JSON words and fields, and converts turn ends
 * between the relay's form and the journal's. Each descriptor is a function-local static, built on
 * the first call and then handed out by reference. Both end-reason records start from one shared
 * list of seven variants, and the two converters rely on that: they write one form as JSON and
 * read it back as the other.
 */
#include "agent/relay_client/wire/records/end_reason.h"

#include <nlohmann/json.hpp>

#include "drav/core/json/value.h"
#include "drav/core/json/writer.h"

namespace drav::relay {

const json::TypeDesc& json_desc(json::Tag<AbortCause>) {
  // The list holds words only, so each pairs with an enumerator by position: Disposed has the
  // value 3 and takes the fourth word. A new enumerator needs its word at the same place.
  static const json::TypeDesc d =
      json::words<AbortCause>("AbortCause", {"user", "parent", "hook", "disposed"});
  return d;
}

const json::TypeDesc& json_desc(json::Tag<BlockKind>) {
  static const json::TypeDesc d = json::words<BlockKind>(
      "BlockKind", {"question", "credits_exhausted", "rate_limited", "deadline"});
  return d;
}

namespace end_reason {

const json::TypeDesc& json_desc(json::Tag<Aborted>) {
  static const json::TypeDesc d = json::record<Aborted>("Aborted").field<&Aborted::cause>("cause").done();
  return d;
}

const json::TypeDesc& json_desc(json::Tag<Blocked>) {
  static const json::TypeDesc d = json::record<Blocked>("Blocked").field<&Blocked::blocked>("blocked").done();
  return d;
}

const json::TypeDesc& json_desc(json::Tag<Error>) {
  static const json::TypeDesc d = json::record<Error>("Error")
                                      .field<&Error::code>("code")
                                      .field<&Error::message>("message")
                                      .done();
  return d;
}

const json::TypeDesc& json_desc(json::Tag<ProtocolMismatch>) {
  static const json::TypeDesc d = json::record<ProtocolMismatch>("ProtocolMismatch")
                                      .field<&ProtocolMismatch::client>("client")
                                      .field<&ProtocolMismatch::server>("server")
                                      .done();
  return d;
}

}  // namespace end_reason

namespace {

// The seven variants both end-reason records share, in declaration order.
template <class T>
json::TaggedBuilder<T> shared_end_variants() {
  // The numbers below are variant indices, so they must match the order of the alternatives in
  // both records. The builder is returned without done(), which lets a caller add more variants
  // first.
  auto b = json::tagged<T>("EndReason", "reason");
  // The type of b depends on T, so the template keyword is needed before each call with explicit
  // arguments.
  b.template unit<0>("completed")
      .template fields<1>("aborted")
      .template fields<2>("blocked")
      .template fields<3>("error")
      .template unit<4>("max_tokens")
      .template unit<5>("interrupted")
      .template unit<6>("superseded");
  return b;
}

}  // namespace

const json::TypeDesc& json_desc(json::Tag<EndReason>) {
  // Indices 7 to 9 exist in EndReason only, so they are added here and not in the shared list.
  static const json::TypeDesc d = shared_end_variants<EndReason>()
                                      .unit<7>("disconnected")
                                      .unit<8>("approval_expired")
                                      .fields<9>("protocol_mismatch")
                                      .done();
  return d;
}

const json::TypeDesc& json_desc(json::Tag<JournalEndReason>) {
  // Nothing is added: the journal's variant stops at index 6, so a word such as "disconnected" has
  // no place in it.
  static const json::TypeDesc d = shared_end_variants<JournalEndReason>().done();
  return d;
}

const json::TypeDesc& json_desc(json::Tag<CompactionReason>) {
  static const json::TypeDesc d = json::words<CompactionReason>(
      "CompactionReason", {"no_route", "nothing_compactable", "already_running", "leg_unavailable",
                           "no_shrink", "failed"});
  return d;
}

namespace attempt {
const json::TypeDesc& json_desc(json::Tag<Ok>) {
  static const json::TypeDesc d = json::record<Ok>("Ok").field<&Ok::shrank_by>("shrank_by").done();
  return d;
}
}  // namespace attempt

const json::TypeDesc& json_desc(json::Tag<AttemptOutcome>) {
  // Indices 2 and 3 both hold a CompactionReason, so only the position selects the word:
  // refused(NoRoute) and failed(NoRoute) differ in "outcome" alone.
  static const json::TypeDesc d = json::tagged<AttemptOutcome>("AttemptOutcome", "outcome")
                                      .fields<0>("ok")
                                      .unit<1>("no_shrink")
                                      .carries<2>("refused")
                                      .carries<3>("failed")
                                      .done();
  return d;
}

JournalEndReason to_journal_end(const EndReason& relay) {
  // The journal has no words for the relay-only endings: keep the word as an error code.
  auto relay_only = [](const char* word) { return JournalEndReason(end_reason::Error{word, ""}); };
  // These three are caught before the JSON trip because the journal's descriptor lacks their
  // words, and they would otherwise end up in the fallback below. The message stays empty, so the
  // client and server numbers of a protocol mismatch are not kept.
  if (std::holds_alternative<end_reason::Disconnected>(relay)) return relay_only("disconnected");
  if (std::holds_alternative<end_reason::ApprovalExpired>(relay)) return relay_only("approval_expired");
  if (std::holds_alternative<end_reason::ProtocolMismatch>(relay)) return relay_only("protocol_mismatch");
  json::Value v;
  json::to_json(relay, v);
  if (auto back = json::from_json_value<JournalEndReason>(v)) return std::move(*back);
  // The return type has no empty state, so a value that does not read back is recorded as aborted
  // by Disposed. The opposite converter returns none instead.
  return JournalEndReason(end_reason::Aborted{AbortCause::Disposed});
}

// Each journal word is also a relay word, so no variant needs special handling. The two converters
// are not inverses: Disconnected goes into the journal as an error with code "disconnected" and
// comes back as that Error.
std::optional<EndReason> to_relay_end(const JournalEndReason& journal) {
  json::Value v;
  json::to_json(journal, v);
  if (auto back = json::from_json_value<EndReason>(v)) return std::move(*back);
  return std::nullopt;
}

}  // namespace drav::relay
