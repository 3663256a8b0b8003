/*
 * Models one report as a variant over small plain structs, one for each kind, so a consumer finds
 * out which report arrived from the active alternative. Status::from_content is the way in from a
 * JSON value, and the json_desc declarations give the reader the layout of each type. Every struct
 * has defaulted equality, which compares member by member.
 */
#pragma once
// The relay's reports on a running turn ("status" frames). Read only.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "agent/relay_client/wire/records/word_sets.h"
#include "drav/core/json/record.h"
#include "drav/core/json/value_fwd.h"

namespace drav::relay {

// One entry of a MemoryRecalled report.
struct RecalledMemory {
  std::string snippet;
  std::string age;
  // Held in 8 bits, so its range is 0 to 255.
  std::uint8_t similarity_pct = 0;
  bool operator==(const RecalledMemory&) const = default;
};

namespace status {
// Provider and reason stay empty when the frame leaves them out.
struct Router {
  std::string model;
  std::string provider;
  std::string reason;
  bool operator==(const Router&) const = default;
};
struct Meta {
  std::string model;
  std::string provider;
  bool operator==(const Meta&) const = default;
};
struct Billing {
  // Metered is only the value before reading; the key itself is required.
  BillingSubject subject = BillingSubject::Metered;
  bool operator==(const Billing&) const = default;
};
struct MemoryRecalled {
  std::vector<RecalledMemory> items;
  bool operator==(const MemoryRecalled&) const = default;
};
struct MemorySaved {
  std::uint32_t count = 0;
  bool operator==(const MemorySaved&) const = default;
};
struct PlanMode {
  bool on = false;
  bool operator==(const PlanMode&) const = default;
};
// Keeping the ratio as an integer makes equality compare bits: the same NaN pattern equals itself,
// while 0.0 and -0.0 differ.
struct Calibration {
  std::uint32_t ratio_bits = 0;  // IEEE-754 single bit pattern
  float ratio() const;
  bool operator==(const Calibration&) const = default;
};
// Distinct from session_event::Notice, which wraps a typed notice; this one is plain text.
struct Notice {
  std::string message;
  bool operator==(const Notice&) const = default;
};
struct Refusal {
  std::uint16_t http = 0;
  std::string message;
  bool operator==(const Refusal&) const = default;
};
struct Steered {
  std::string text;
  std::uint32_t count = 0;
  bool operator==(const Steered&) const = default;
};
struct Compacted {
  std::uint32_t rows = 0;
  std::uint64_t saved_tokens = 0;
  bool operator==(const Compacted&) const = default;
};
struct ToolsSize {
  std::uint64_t chars = 0;
  bool operator==(const ToolsSize&) const = default;
};
struct LeakRefused {
  std::string tool;
  bool operator==(const LeakRefused&) const = default;
};
}  // namespace status

// The order of the alternatives is part of the contract with json_desc in the source file, which
// names them by index. A default-constructed Status holds an empty Router, so that state alone
// does not show that a router report was received.
struct Status : std::variant<status::Router, status::Meta, status::Billing, status::MemoryRecalled,
                             status::MemorySaved, status::PlanMode, status::Calibration,
                             status::Notice, status::Refusal, status::Steered, status::Compacted,
                             status::ToolsSize, status::LeakRefused> {
  using variant::variant;
  // The frame's members without `type`, as a value (object or the array form's rest).
  static json::ReadResult<Status> from_content(const json::Value& v);
};

const json::TypeDesc& json_desc(json::Tag<RecalledMemory>);
const json::TypeDesc& json_desc(json::Tag<Status>);
namespace status {
// Declared inside the status namespace because argument-dependent lookup on Tag<Router> searches
// the namespace of Router.
const json::TypeDesc& json_desc(json::Tag<Router>);
const json::TypeDesc& json_desc(json::Tag<Meta>);
const json::TypeDesc& json_desc(json::Tag<Billing>);
const json::TypeDesc& json_desc(json::Tag<MemoryRecalled>);
const json::TypeDesc& json_desc(json::Tag<MemorySaved>);
const json::TypeDesc& json_desc(json::Tag<PlanMode>);
const json::TypeDesc& json_desc(json::Tag<Calibration>);
const json::TypeDesc& json_desc(json::Tag<Notice>);
const json::TypeDesc& json_desc(json::Tag<Refusal>);
const json::TypeDesc& json_desc(json::Tag<Steered>);
const json::TypeDesc& json_desc(json::Tag<Compacted>);
const json::TypeDesc& json_desc(json::Tag<ToolsSize>);
const json::TypeDesc& json_desc(json::Tag<LeakRefused>);
}  // namespace status

}  // namespace drav::relay
