#pragma once
// Settled decisions, answers and environment facts of a conversation.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "drav/core/json/error.h"
#include "drav/core/json/record.h"

namespace drav::relay {

enum class DecisionSource : std::uint8_t { UserMessage, ApprovedPlan, ToolApproval, ModelRecorded };
enum class DecisionState : std::uint8_t { Proposed, Confirmed };
const json::TypeDesc& json_desc(json::Tag<DecisionSource>);
const json::TypeDesc& json_desc(json::Tag<DecisionState>);

namespace env_key {
struct WorkingRoot {
  bool operator==(const WorkingRoot&) const = default;
};
struct Remote {
  bool operator==(const Remote&) const = default;
};
struct Branch {
  bool operator==(const Branch&) const = default;
};
struct ShellDialect {
  bool operator==(const ShellDialect&) const = default;
};
struct PathSeparator {
  bool operator==(const PathSeparator&) const = default;
};
struct BuildCommand {
  bool operator==(const BuildCommand&) const = default;
};
}  // namespace env_key

// Which environment fact: a bare word, or {"port": text}.
struct EnvKey : std::variant<env_key::WorkingRoot, env_key::Remote, env_key::Branch, env_key::ShellDialect,
                             env_key::PathSeparator, std::string, env_key::BuildCommand> {
  using variant::variant;
  static constexpr std::size_t kPort = 5;
  static EnvKey port(std::string p) { return EnvKey(std::in_place_index<kPort>, std::move(p)); }
};
const json::TypeDesc& json_desc(json::Tag<EnvKey>);

namespace settled {
struct Decision {
  std::string key;
  std::string text;
  DecisionSource source = DecisionSource::UserMessage;
  std::uint64_t at = 0;
  DecisionState state = DecisionState::Proposed;
  bool operator==(const Decision&) const = default;
};
struct QuestionAnswer {
  std::string key;
  std::string question_id;
  std::string question;
  std::vector<std::string> selected;
  std::optional<std::string> custom;
  std::uint64_t at = 0;
  bool operator==(const QuestionAnswer&) const = default;
};
struct EnvironmentFact {
  EnvKey key;
  std::string value;
  std::string evidence;
  std::uint64_t at = 0;
  bool operator==(const EnvironmentFact&) const = default;
};
const json::TypeDesc& json_desc(json::Tag<Decision>);
const json::TypeDesc& json_desc(json::Tag<QuestionAnswer>);
const json::TypeDesc& json_desc(json::Tag<EnvironmentFact>);
}  // namespace settled

struct SettledEvent : std::variant<settled::Decision, settled::QuestionAnswer, settled::EnvironmentFact> {
  using variant::variant;
};
const json::TypeDesc& json_desc(json::Tag<SettledEvent>);

// All or nothing: the first element that does not read fails the whole list with its message.
json::ReadResult<std::vector<SettledEvent>> read_settled_list(const json::Value& array);

}  // namespace drav::relay
