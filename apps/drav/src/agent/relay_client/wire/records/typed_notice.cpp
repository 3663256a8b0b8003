/*
 * Builds the JSON descriptions that read and write the notices: one for the rung word, one for
 * each payload struct and one for each of the two variant types. Both variant types come from the
 * same template, so their tag words and field names stay alike. The journal's type then swaps its
 * payload descriptions for copies with relabelled counts. Each description is a function-local
 * static, built on the first call and shared by reference afterwards.
 */
#include "agent/relay_client/wire/records/typed_notice.h"

namespace drav::relay {

const json::TypeDesc& json_desc(json::Tag<NudgeRung>) {
  // The words stand in the enumerators' order, so a new rung needs its word at the same place in
  // this list.
  static const json::TypeDesc d = json::words<NudgeRung>("NudgeRung", {"two_notices", "promises_past_the_limit"});
  return d;
}

namespace notice {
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
  // rung must be present. A missing changed reads as false and a false one is left out when
  // written, so a payload may hold the rung alone.
  static const json::TypeDesc d = json::record<NudgeStopped>("NudgeStopped")
                                      .field<&NudgeStopped::rung>("rung")
                                      .field<&NudgeStopped::changed>("changed", json::defaulted, json::skip_if_false)
                                      .done();
  return d;
}

namespace {
// The journal's payload of variant I: the frame's, with its counts named "usize".
template <std::size_t I>
const json::TypeDesc& journal_payload() {
  static const json::TypeDesc d = [] {
    // desc_of gives the frame's shared description, so the edit is made on a copy; the frame's own
    // reading errors keep their wording.
    json::TypeDesc t = json::desc_of<std::variant_alternative_t<I, Alternatives>>();
    // Only 64-bit counts change: at_line and bytes of LineQuarantined both do, while the texts of
    // ToolCallClosed and the two fields of NudgeStopped stay as they are.
    for (auto& f : t.fields)
      if (f.type().kind == json::DescKind::Int && f.type().width == json::IntWidth::U64)
        f.type = [] () -> const json::TypeDesc& {
          return json::builtin_desc(json::DescKind::Int, json::IntWidth::Usize);
        };
    t.finish();
    return t;
  }();
  return d;
}

template <class T>
json::TypeDesc notice_desc() {
  // The number in fields is the alternative's place in Alternatives, so reordering that variant
  // means reordering these tags too.
  return json::tagged<T>("TypedNotice", "notice")
      .template fields<0>("turn_repaired")
      .template fields<1>("tool_call_closed")
      .template fields<2>("line_quarantined")
      .template fields<3>("history_predates_journal")
      .template fields<4>("nudge_stopped")
      .done();
}
}  // namespace
}  // namespace notice

const json::TypeDesc& json_desc(json::Tag<TypedNotice>) {
  static const json::TypeDesc d = notice::notice_desc<TypedNotice>();
  return d;
}

const json::TypeDesc& json_desc(json::Tag<JournalTypedNotice>) {
  static const json::TypeDesc d = [] {
    json::TypeDesc t = notice::notice_desc<JournalTypedNotice>();
    const json::DescFn payloads[] = {&notice::journal_payload<0>, &notice::journal_payload<1>,
                                     &notice::journal_payload<2>, &notice::journal_payload<3>,
                                     &notice::journal_payload<4>};
    // v.alt is an unchecked index, so payloads needs one entry per alternative, in variant order:
    // alt 2 takes journal_payload<2>, the LineQuarantined copy. A sixth alternative without a
    // sixth entry would read past the array.
    for (auto& v : t.variants) v.type = payloads[v.alt];
    t.finish();
    return t;
  }();
  return d;
}

}  // namespace drav::relay
