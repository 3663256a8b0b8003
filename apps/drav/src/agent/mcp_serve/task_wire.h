#pragma once
// The line protocol between the MCP task server and each task process: the server writes a
// task and later answers; the task writes asks and, last, its end report. One compact JSON
// object per line, members sorted.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "drav/core/json/record.h"
#include "drav/core/json/value_fwd.h"
#include "drav/core/result.h"

namespace drav::mcp_serve {

// A task's instructions.
struct TaskSpec {
  std::string task;
  std::string folder;
  std::string model;
  bool edit = false;
  bool run = false;
  bool can_ask = false;
  std::string client;
  std::uint64_t deadline_secs = 0;

  bool operator==(const TaskSpec&) const = default;
  json::Value to_value() const;
  static Result<TaskSpec> from_value(const json::Value& v);
};

// A task process's end report; the server keeps it as the task's outcome.
struct End {
  std::string ending;
  std::string message;
  std::string result;
  std::uint64_t tool_calls = 0;
  std::uint64_t files_changed = 0;
  std::uint64_t total_ms = 0;
  std::uint32_t approvals_asked = 0;
  std::uint32_t approvals_approved = 0;
  std::uint32_t approvals_denied = 0;

  bool operator==(const End&) const = default;
  json::Value to_value() const;
  static Result<End> from_value(const json::Value& v);
  // Compact text with the members in table order (not sorted), for the review's own reports.
  std::string write_json() const;
};
using TaskOutcome = End;

// An outcome with this ending and message, an empty result and every counter zero.
TaskOutcome task_outcome(std::string ending, std::string message);

// The same End read straight from text, where a member named twice refuses the record.
Result<End> read_task_end_fields(std::string_view text);

// An approval question from the task process.
struct TaskAsk {
  std::string id;
  std::string kind;
  std::string detail;
  bool operator==(const TaskAsk&) const = default;
};

// The verdict on one question; both flags false is a refusal.
struct TaskAnswer {
  std::string id;
  bool approve = false;
  bool expired = false;
  bool operator==(const TaskAnswer&) const = default;
};

using TaskWireRequest = std::variant<TaskSpec, TaskAnswer>;
using TaskWireReport = std::variant<TaskAsk, End>;

// Each writer gives the line without its line feed; readers give none for a line that is not
// a task message.
std::string write_task_wire_request(const TaskWireRequest& m);
std::string write_task_wire_report(const TaskWireReport& m);
std::optional<TaskWireReport> read_task_wire_report(std::string_view line);
std::optional<TaskWireRequest> read_task_wire_request(std::string_view line);

const json::TypeDesc& json_desc(json::Tag<TaskSpec>);
const json::TypeDesc& json_desc(json::Tag<End>);
const json::TypeDesc& json_desc(json::Tag<TaskAsk>);
const json::TypeDesc& json_desc(json::Tag<TaskAnswer>);

}  // namespace drav::mcp_serve
