/*
 * Describes the relay's server frames to the JSON layer and names their variants. The event types
 * take their words from tables indexed by variant position, and the same tables serve both the
 * descriptions and word(), so reading and naming agree. ServerFrame ties the frame types together
 * under a "type" word, and deserialize is the entry point that parses a text through these
 * descriptions.
 */
#include "agent/relay_client/server_frame.h"

#include <array>

#include "drav/core/json/value.h"

namespace drav::relay {
namespace {

// The position of a word is the index of its SessionEventTag alternative, so both must be kept in
// the same order. The frame table below leaves out some words, which shifts the positions:
// "assistant_message" is 4 here and 2 there, so an index from one type must not be used with the
// other table. Too few words would still compile and leave empty entries at the end.
constexpr std::array<std::string_view, kSessionEventCount> kSessionWords = {
    "turn_start", "step_start", "user_message", "system_message", "assistant_message",
    "tool_result", "fs_observed", "turn_end", "wall_note_written", "notice",
    "completion_downgraded", "completion_cap_exhausted", "empty_answer", "leg_note",
    "thinking_over_budget", "request_attempt", "turn_cost", "compaction_start", "prune",
    "compaction_summary", "compaction_end", "spill", "settled", "todo", "goal", "ask_ended",
    "memory_obligation", "memory_outcome", "job_settled", "approval_asked", "approval_decided",
    "subagent_dispatch", "subagent_state", "tool_progress",
};

// Event frames carry the journal's variants less those only the client writes.
constexpr std::array<std::string_view, kFrameEventCount> kFrameWords = {
    "step_start", "system_message", "assistant_message", "wall_note_written", "notice",
    "completion_downgraded", "completion_cap_exhausted", "empty_answer", "leg_note",
    "thinking_over_budget", "request_attempt", "turn_cost", "compaction_start", "prune",
    "compaction_summary", "compaction_end", "spill", "settled", "todo", "goal", "ask_ended",
    "memory_obligation", "memory_outcome", "approval_asked", "subagent_dispatch", "subagent_state",
};

// Indexed by the numeric value of FrameKind, and in the same order as the carries<> list of
// ServerFrame: "ping" is 6 in both. Change the two together.
constexpr std::array<std::string_view, 11> kKindNames = {
    "event", "stream", "status", "tool_request", "approval_request", "ask_request", "ping",
    "turn_end", "catalog", "rows", "journal",
};

// Registers one unit alternative per word: the index pack expands to unit<0> with words[0],
// unit<1> with words[1] and so on. N and the pack are deduced from the arguments, so the caller's
// make_index_sequence has to match the size of the table.
template <class T, std::size_t N, std::size_t... I>
json::TypeDesc slot_desc(const char* name, const char* tag,
                         const std::array<std::string_view, N>& words, std::index_sequence<I...>) {
  auto b = json::tagged<T>(name, tag);
  (b.template unit<I>(std::string(words[I])), ...);
  b.positions();
  return b.done();
}

}  // namespace

// The subscript is not bounds checked, so index() must be below the table size. The view points at
// a string literal and stays valid for the whole run.
std::string_view FrameEvent::word() const { return kFrameWords[index()]; }
std::string_view SessionEventTag::word() const { return kSessionWords[index()]; }
std::string_view frame_kind_name(FrameKind k) { return kKindNames[static_cast<std::size_t>(k)]; }

// The tag argument only selects the overload. The description is a function-local static, built
// once on the first call even when threads race for it, and later calls return the same object;
// the other json_desc functions work the same way.
const json::TypeDesc& json_desc(json::Tag<FrameEvent>) {
  static const json::TypeDesc d = slot_desc<FrameEvent>("FrameEvent", "ev", kFrameWords,
                                                        std::make_index_sequence<kFrameEventCount>{});
  return d;
}

const json::TypeDesc& json_desc(json::Tag<SessionEventTag>) {
  static const json::TypeDesc d = slot_desc<SessionEventTag>(
      "SessionEvent", "ev", kSessionWords, std::make_index_sequence<kSessionEventCount>{});
  return d;
}

// The string given to record is "JournalRow", not the C++ type name. The event is the one field
// marked flatten, unlike seq, at and surface, which are plain named fields.
const json::TypeDesc& json_desc(json::Tag<FrameJournalRow>) {
  static const json::TypeDesc d = json::record<FrameJournalRow>("JournalRow")
                                      .field<&FrameJournalRow::seq>("seq")
                                      .field<&FrameJournalRow::at>("at")
                                      .field<&FrameJournalRow::event>("event", json::flatten)
                                      .field<&FrameJournalRow::surface>("surface")
                                      .no_array_form()
                                      .done();
  return d;
}

namespace frame {

// These overloads sit inside frame because argument-dependent lookup for json::Tag<Stream>
// searches the namespace of Stream; moved outside, an unqualified call from elsewhere might no
// longer find them.
const json::TypeDesc& json_desc(json::Tag<Stream>) {
  static const json::TypeDesc d =
      json::record<Stream>("Stream").field<&Stream::part>("part").field<&Stream::text>("text").done();
  return d;
}
const json::TypeDesc& json_desc(json::Tag<Ping>) {
  static const json::TypeDesc d = json::record<Ping>("Ping").field<&Ping::nonce>("nonce").done();
  return d;
}
const json::TypeDesc& json_desc(json::Tag<TurnEnd>) {
  static const json::TypeDesc d =
      json::record<TurnEnd>("TurnEnd").field<&TurnEnd::reason>("reason").done();
  return d;
}
const json::TypeDesc& json_desc(json::Tag<Rows>) {
  static const json::TypeDesc d =
      json::record<Rows>("Rows").field<&Rows::at>("at").field<&Rows::rows>("rows").done();
  return d;
}

}  // namespace frame

const json::TypeDesc& json_desc(json::Tag<CatalogRow>) {
  static const json::TypeDesc d = json::record<CatalogRow>("CatalogRow")
                                      .field<&CatalogRow::label>("label")
                                      .field<&CatalogRow::id>("id")
                                      .field<&CatalogRow::window>("window")
                                      .field<&CatalogRow::modalities>("modalities")
                                      .done();
  return d;
}
const json::TypeDesc& json_desc(json::Tag<CatalogData>) {
  static const json::TypeDesc d =
      json::record<CatalogData>("CatalogData").field<&CatalogData::rows>("rows").done();
  return d;
}

const json::TypeDesc& json_desc(json::Tag<ServerFrame>) {
  static const json::TypeDesc d = json::tagged<ServerFrame>("ServerFrame", "type")
                                      .carries<0>("event")
                                      .carries<1>("stream")
                                      .carries<2>("status")
                                      .carries<3>("tool_request")
                                      .carries<4>("approval_request")
                                      .carries<5>("ask_request")
                                      .carries<6>("ping")
                                      .carries<7>("turn_end")
                                      .carries<8>("catalog")
                                      .carries<9>("rows")
                                      .carries<10>("journal")
                                      .done();
  return d;
}

json::ReadResult<ServerFrame> ServerFrame::deserialize(std::string_view text) {
  return json::from_json<ServerFrame>(text);
}

}  // namespace drav::relay
