/*
 * Value types for what the relay asks during a turn, each with member-wise equality and a
 * from_content that reads it from a parsed JSON value. An ApprovalRequest holds its proposed
 * workers by value, and an AskRequest holds its questions and perhaps a plan in the same way.
 * from_content returns either the whole record or the read error, so a caller must check the
 * result before using it.
 */
#pragma once
// What the relay asks of the client during a turn: run a tool, approve an action, ask the user.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "agent/relay_client/wire/records/ask.h"
#include "agent/relay_client/wire/records/word_sets.h"
#include "drav/core/json/record.h"
#include "drav/core/json/value_fwd.h"

namespace drav::relay {

struct ToolRequest {
  std::string id;
  std::string name;
  std::string args;  // JSON text; an object in place of the string is refused
  std::uint64_t deadline_ms = 0;
  bool operator==(const ToolRequest&) const = default;
  static json::ReadResult<ToolRequest> from_content(const json::Value& v);
};

struct ProposedWorker {
  std::string call_id;
  std::string name;
  // Only the start value of a new object: a request without the harness key fails to read and does
  // not fall back to DravAgent.
  WorkerHarness harness = WorkerHarness::DravAgent;
  std::string model;
  std::string task;
  std::string command;
  std::string layout;
  bool operator==(const ProposedWorker&) const = default;
  static json::ReadResult<ProposedWorker> from_content(const json::Value& v);
};

struct ApprovalRequest {
  std::string id;
  ApprovalKind kind = ApprovalKind::Command;
  std::string detail;
  // Empty when the request leaves the key out.
  std::vector<ProposedWorker> workers;
  bool operator==(const ApprovalRequest&) const = default;
  static json::ReadResult<ApprovalRequest> from_content(const json::Value& v);
};

struct AskQuestion {
  std::string id;
  std::string question;
  // An absent header reads as empty, so the two cases look the same here.
  std::string header;
  std::vector<AskOption> options;
  bool multi_select = false;
  bool operator==(const AskQuestion&) const = default;
  static json::ReadResult<AskQuestion> from_content(const json::Value& v);
};

struct PlanCard {
  std::string title;
  std::string markdown;
  bool operator==(const PlanCard&) const = default;
  static json::ReadResult<PlanCard> from_content(const json::Value& v);
};

struct AskRequest {
  std::string id;
  AskIntent intent = AskIntent::Ask;
  std::vector<AskQuestion> questions;
  // nullopt when the key is missing, which differs from a plan whose title and markdown are empty.
  std::optional<PlanCard> plan;
  bool operator==(const AskRequest&) const = default;
  static json::ReadResult<AskRequest> from_content(const json::Value& v);
};


// The question texts of an `ask_user` tool call's parsed arguments.
std::vector<std::string> ask_user_question_texts(const json::Value& args);

const json::TypeDesc& json_desc(json::Tag<ToolRequest>);
const json::TypeDesc& json_desc(json::Tag<ProposedWorker>);
const json::TypeDesc& json_desc(json::Tag<ApprovalRequest>);
const json::TypeDesc& json_desc(json::Tag<AskQuestion>);
const json::TypeDesc& json_desc(json::Tag<PlanCard>);
const json::TypeDesc& json_desc(json::Tag<AskRequest>);

}  // namespace drav::relay
