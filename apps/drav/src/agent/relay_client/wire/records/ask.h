#pragma once
// How a question to the user ended, the user's answers, the options offered, and the intent.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "drav/core/json/record.h"

namespace drav::relay {

struct AskAnswer {
  std::string id;
  std::vector<std::string> selected;  // labels of the chosen options
  std::optional<std::string> custom;  // typed answer; left out when none
  bool operator==(const AskAnswer&) const = default;
};
const json::TypeDesc& json_desc(json::Tag<AskAnswer>);

namespace ask_end {
struct Answered {
  std::vector<AskAnswer> answers;
  bool operator==(const Answered&) const = default;
};
struct AlreadySettled {
  std::uint64_t at = 0;
  bool operator==(const AlreadySettled&) const = default;
};
struct Abandoned {
  bool operator==(const Abandoned&) const = default;
};
struct NoAnswerer {
  bool operator==(const NoAnswerer&) const = default;
};
struct Expired {
  std::uint64_t after_ms = 0;
  bool operator==(const Expired&) const = default;
};
struct DelegatedCaller {
  bool operator==(const DelegatedCaller&) const = default;
};
const json::TypeDesc& json_desc(json::Tag<Answered>);
const json::TypeDesc& json_desc(json::Tag<AlreadySettled>);
const json::TypeDesc& json_desc(json::Tag<Expired>);
}  // namespace ask_end

struct AskEnd : std::variant<ask_end::Answered, ask_end::AlreadySettled, ask_end::Abandoned,
                             ask_end::NoAnswerer, ask_end::Expired, ask_end::DelegatedCaller> {
  using variant::variant;
};
const json::TypeDesc& json_desc(json::Tag<AskEnd>);

// Read only: an option of a question of an ask request.
struct AskOption {
  std::string label;
  std::optional<std::string> description;
  bool operator==(const AskOption&) const = default;
};
const json::TypeDesc& json_desc(json::Tag<AskOption>);

// Read only: an ask request's intent.
enum class AskIntent : std::uint8_t { Ask, PlanReview };
const json::TypeDesc& json_desc(json::Tag<AskIntent>);

}  // namespace drav::relay
