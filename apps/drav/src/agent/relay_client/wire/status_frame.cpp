/*
 * Describes to the JSON layer how each status report is laid out, so that reading a frame needs no
 * hand-written parsing. Status::from_content hands a value to the generic reader, which uses the
 * Status description to pick a variant alternative by the "status" word and that alternative's own
 * description for its members. Each description is a function-local static, built on the first
 * call and returned by reference from then on.
 */
#include "agent/relay_client/wire/status_frame.h"

#include <bit>

#include "drav/core/json/value.h"

namespace drav::relay {

// The element form for the items of a "memory_recalled" report; none of its keys is marked
// defaulted.
const json::TypeDesc& json_desc(json::Tag<RecalledMemory>) {
  static const json::TypeDesc d = json::record<RecalledMemory>("RecalledMemory")
                                      .field<&RecalledMemory::snippet>("snippet")
                                      .field<&RecalledMemory::age>("age")
                                      .field<&RecalledMemory::similarity_pct>("similarity_pct")
                                      .done();
  return d;
}

namespace status {

// Reinterprets the stored bits and does no numeric conversion: 1065353216 (0x3F800000) gives 1.0f,
// not about 1.07 billion.
float Calibration::ratio() const { return std::bit_cast<float>(ratio_bits); }

// Pastes the field chain between record<T>(#T) and .done(). #T is the bare type name, so
// status::Router is described as "Router".
#define DRAV_STATUS_RECORD(T, ...)                                      \
  const json::TypeDesc& json_desc(json::Tag<T>) {                      \
    static const json::TypeDesc d = json::record<T>(#T) __VA_ARGS__.done(); \
    return d;                                                           \
  }

// Only model must be present here; provider and reason may be missing. Meta below requires its
// provider.
DRAV_STATUS_RECORD(Router, .field<&Router::model>("model")
                               .field<&Router::provider>("provider", json::defaulted)
                               .field<&Router::reason>("reason", json::defaulted))
DRAV_STATUS_RECORD(Meta, .field<&Meta::model>("model").field<&Meta::provider>("provider"))
DRAV_STATUS_RECORD(Billing, .field<&Billing::subject>("subject"))
DRAV_STATUS_RECORD(MemoryRecalled, .field<&MemoryRecalled::items>("items"))
DRAV_STATUS_RECORD(MemorySaved, .field<&MemorySaved::count>("count"))
DRAV_STATUS_RECORD(PlanMode, .field<&PlanMode::on>("on"))
DRAV_STATUS_RECORD(Calibration, .field<&Calibration::ratio_bits>("ratio_bits"))
DRAV_STATUS_RECORD(Notice, .field<&Notice::message>("message"))
DRAV_STATUS_RECORD(Refusal, .field<&Refusal::http>("http").field<&Refusal::message>("message"))
DRAV_STATUS_RECORD(Steered, .field<&Steered::text>("text").field<&Steered::count>("count"))
DRAV_STATUS_RECORD(Compacted,
                   .field<&Compacted::rows>("rows").field<&Compacted::saved_tokens>("saved_tokens"))
DRAV_STATUS_RECORD(ToolsSize, .field<&ToolsSize::chars>("chars"))
DRAV_STATUS_RECORD(LeakRefused, .field<&LeakRefused::tool>("tool"))

#undef DRAV_STATUS_RECORD

}  // namespace status

const json::TypeDesc& json_desc(json::Tag<Status>) {
  // Each number is an index into Status's variant list, so reordering the alternatives in the
  // header without changing these lines would tie words to the wrong types. For example,
  // "memory_saved" selects index 4, MemorySaved, whose "count" is then read.
  static const json::TypeDesc d = json::tagged<Status>("Status", "status")
                                      .fields<0>("router")
                                      .fields<1>("meta")
                                      .fields<2>("billing")
                                      .fields<3>("memory_recalled")
                                      .fields<4>("memory_saved")
                                      .fields<5>("plan_mode")
                                      .fields<6>("calibration")
                                      .fields<7>("notice")
                                      .fields<8>("refusal")
                                      .fields<9>("steered")
                                      .fields<10>("compacted")
                                      .fields<11>("tools_size")
                                      .fields<12>("leak_refused")
                                      .positions()
                                      .done();
  return d;
}

json::ReadResult<Status> Status::from_content(const json::Value& v) {
  return json::from_json_value<Status>(v);
}

}  // namespace drav::relay
