/*
 * Maps the typed notices to JSON through one static description per type, built on the first call
 * and returned by reference from then on. TypedNotice ties the five kinds together and tells them
 * apart by a word under the key "notice".
 */
#include "agent/relay_client/records/typed_notice.h"

namespace drav::relay {

const json::TypeDesc& json_desc(json::Tag<NudgeRung>) {
  // No enumerator is named here, so the words go by position: their order has to follow the order
  // of the values in NudgeRung.
  static const json::TypeDesc d = json::words<NudgeRung>("NudgeRung", {"two_notices", "promises_past_the_limit"});
  return d;
}

namespace notice {
// These overloads sit in the namespace of the types they describe, where argument-dependent lookup
// on the Tag argument finds them.
const json::TypeDesc& json_desc(json::Tag<TurnRepaired>) {
  static const json::TypeDesc d =
      json::record<TurnRepaired>("TurnRepaired").field<&TurnRepaired::dangling_calls>("dangling_calls").done();
  return d;
}
const json::TypeDesc& json_desc(json::Tag<ToolCallClosed>) {
  static const json::TypeDesc d = json::record<ToolCallClosed>("ToolCallClosed")
                                      .field<&ToolCallClosed::name>("name")
                                      .field<&ToolCallClosed::call_id>("call_id")
                                      .done();
  return d;
}
const json::TypeDesc& json_desc(json::Tag<LineQuarantined>) {
  static const json::TypeDesc d = json::record<LineQuarantined>("LineQuarantined")
                                      .field<&LineQuarantined::at_line>("at_line")
                                      .field<&LineQuarantined::bytes>("bytes")
                                      .done();
  return d;
}
const json::TypeDesc& json_desc(json::Tag<HistoryPredatesJournal>) {
  static const json::TypeDesc d = json::record<HistoryPredatesJournal>("HistoryPredatesJournal")
                                      .field<&HistoryPredatesJournal::messages>("messages")
                                      .done();
  return d;
}
const json::TypeDesc& json_desc(json::Tag<NudgeStopped>) {
  // changed is left out when false and may be missing on reading, so a missing key and false mean
  // the same.
  static const json::TypeDesc d = json::record<NudgeStopped>("NudgeStopped")
                                      .field<&NudgeStopped::rung>("rung")
                                      .field<&NudgeStopped::changed>("changed", json::defaulted, json::skip_if_false)
                                      .done();
  return d;
}
}  // namespace notice

const json::TypeDesc& json_desc(json::Tag<TypedNotice>) {
  // The numbers are positions in the variant: an alternative inserted before the end shifts those
  // after it, and the words here must move with them. Index 4, for example, is written as
  // "nudge_stopped".
  static const json::TypeDesc d = json::tagged<TypedNotice>("TypedNotice", "notice")
                                      .fields<0>("turn_repaired")
                                      .fields<1>("tool_call_closed")
                                      .fields<2>("line_quarantined")
                                      .fields<3>("history_predates_journal")
                                      .fields<4>("nudge_stopped")
                                      .done();
  return d;
}

}  // namespace drav::relay
