/*
 * Turns the messages between the server and a task process into single JSON lines and back. Each
 * message is wrapped in an object whose one member names its kind: "spec" and "answer" go to the
 * task, "ask" and "end" come from it. The json_desc tables say how each record maps to JSON, and
 * small helpers apply them in both directions. Readers choose the record by the member they find,
 * and report anything malformed as no message instead of throwing.
 */
#include "agent/mcp_serve/task_wire.h"

#include "drav/core/json/value.h"

namespace drav::mcp_serve {

namespace {

// Ask and answer members other than the id fall back to their defaults instead of refusing.
std::optional<std::string> lenient_string(const json::Value& v, std::string& out) {
  // The empty return means no error, so a value of another type leaves `out` as it was: "kind": 5
  // reads as an empty kind.
  if (v.is_string()) out = v.get<std::string>();
  return std::nullopt;
}

std::optional<std::string> lenient_bool(const json::Value& v, bool& out) {
  if (v.is_boolean()) out = v.get<bool>();
  return std::nullopt;
}

template <class T>
json::Value value_of(const T& r) {
  json::Value v;
  json::to_json(r, v);
  return v;
}

template <class T>
Result<T> record_from(const json::Value& v) {
  // Carries the JSON reader's error over as text, so callers handle the project's own Result and
  // not the reader's error type.
  auto r = json::from_json_value<T>(v);
  if (!r) return fail(r.error().text());
  return std::move(*r);
}

// Builds the envelope, as in {"ask":{...}}. The line feed is left to the caller, who must add it
// before sending.
std::string one_member_line(const char* name, json::Value inner) {
  json::Value outer = json::Value::object();
  outer[name] = std::move(inner);
  return json::write_value_text(outer);
}

// The object under `name` of a parsed line, when the line is an object that has it.
const json::Value* member(const json::Value& line, const char* name) {
  // The result points into `line`, so the readers below keep the parsed value alive while they use
  // it.
  if (!line.is_object()) return nullptr;
  auto it = line.find(name);
  return it == line.end() ? nullptr : &*it;
}

}  // namespace

// Task, folder and deadline must be present. The permissions may be missing and then read as
// false, so an incomplete spec gives the task fewer rights, not more. The table is built on first
// use and shared by all threads; initialising a local static is thread-safe.
const json::TypeDesc& json_desc(json::Tag<TaskSpec>) {
  static const json::TypeDesc d = json::record<TaskSpec>("TaskSpec")
                                      .field<&TaskSpec::task>("task")
                                      .field<&TaskSpec::folder>("folder")
                                      .field<&TaskSpec::model>("model", json::defaulted)
                                      .field<&TaskSpec::edit>("edit", json::defaulted)
                                      .field<&TaskSpec::run>("run", json::defaulted)
                                      .field<&TaskSpec::can_ask>("can_ask", json::defaulted)
                                      .field<&TaskSpec::client>("client", json::defaulted)
                                      .field<&TaskSpec::deadline_secs>("deadline_secs")
                                      .done();
  return d;
}

// Just the ending is required, so a short report with no counters still reads, with zeros. The
// order of the fields here is the order in which write_json() puts them, so moving one changes
// that text.
const json::TypeDesc& json_desc(json::Tag<End>) {
  static const json::TypeDesc d = json::record<End>("End")
                                      .field<&End::ending>("ending")
                                      .field<&End::message>("message", json::defaulted)
                                      .field<&End::result>("result", json::defaulted)
                                      .field<&End::tool_calls>("tool_calls", json::defaulted)
                                      .field<&End::files_changed>("files_changed", json::defaulted)
                                      .field<&End::total_ms>("total_ms", json::defaulted)
                                      .field<&End::approvals_asked>("approvals_asked", json::defaulted)
                                      .field<&End::approvals_approved>("approvals_approved", json::defaulted)
                                      .field<&End::approvals_denied>("approvals_denied", json::defaulted)
                                      .done();
  return d;
}

// The id stays strict because the answer has to repeat it for the task to match it to its
// question. Kind and detail serve the question's wording, so a wrong type there does not lose the
// question.
const json::TypeDesc& json_desc(json::Tag<TaskAsk>) {
  static const json::TypeDesc d =
      json::record<TaskAsk>("TaskAsk")
          .field<&TaskAsk::id>("id")
          .field<&TaskAsk::kind>("kind", json::defaulted, json::read_with(&lenient_string))
          .field<&TaskAsk::detail>("detail", json::defaulted, json::read_with(&lenient_string))
          .no_array_form()
          .done();
  return d;
}

// A flag that is missing or of the wrong type reads as false, so a damaged answer turns into a
// refusal and cannot become an approval.
const json::TypeDesc& json_desc(json::Tag<TaskAnswer>) {
  static const json::TypeDesc d =
      json::record<TaskAnswer>("TaskAnswer")
          .field<&TaskAnswer::id>("id")
          .field<&TaskAnswer::approve>("approve", json::defaulted, json::read_with(&lenient_bool))
          .field<&TaskAnswer::expired>("expired", json::defaulted, json::read_with(&lenient_bool))
          .no_array_form()
          .done();
  return d;
}

json::Value TaskSpec::to_value() const { return value_of(*this); }
Result<TaskSpec> TaskSpec::from_value(const json::Value& v) { return record_from<TaskSpec>(v); }
json::Value End::to_value() const { return value_of(*this); }
Result<End> End::from_value(const json::Value& v) { return record_from<End>(v); }
// For endings that the server decides itself, such as a cancel or a passed deadline, where no
// report from the task is used.
TaskOutcome task_outcome(std::string ending, std::string message) {
  TaskOutcome o;
  o.ending = std::move(ending);
  o.message = std::move(message);
  return o;
}

// Writes straight from the record, whereas to_value() builds a JSON value first.
std::string End::write_json() const { return json::to_json(*this); }

Result<End> read_task_end_fields(std::string_view text) {
  auto r = json::from_json<End>(text);
  if (!r) return fail(r.error().text());
  return std::move(*r);
}

std::string write_task_wire_request(const TaskWireRequest& m) {
  if (auto* task = std::get_if<TaskSpec>(&m)) return one_member_line("spec", task->to_value());
  // The variant holds one of two types, so whatever is not a TaskSpec is a TaskAnswer and std::get
  // cannot throw for a normally built message.
  return one_member_line("answer", value_of(std::get<TaskAnswer>(m)));
}

std::string write_task_wire_report(const TaskWireReport& m) {
  if (auto* ask = std::get_if<TaskAsk>(&m)) return one_member_line("ask", value_of(*ask));
  return one_member_line("end", std::get<End>(m).to_value());
}

std::optional<TaskWireReport> read_task_wire_report(std::string_view line) {
  auto v = json::parse_value(line);
  if (!v) return std::nullopt;
  // "ask" is looked for first: a line with both members reads as a question, and a malformed "ask"
  // gives none without trying "end".
  if (const json::Value* ask = member(*v, "ask")) {
    auto r = json::from_json_value<TaskAsk>(*ask);
    if (!r) return std::nullopt;
    return TaskWireReport{std::move(*r)};
  }
  if (const json::Value* end = member(*v, "end")) {
    auto r = End::from_value(*end);
    if (!r) return std::nullopt;
    return TaskWireReport{std::move(*r)};
  }
  return std::nullopt;
}

std::optional<TaskWireRequest> read_task_wire_request(std::string_view line) {
  auto v = json::parse_value(line);
  if (!v) return std::nullopt;
  if (const json::Value* body = member(*v, "spec")) {
    // Missing required members make the whole line no message; no half-filled spec gets out.
    auto r = TaskSpec::from_value(*body);
    if (!r) return std::nullopt;
    return TaskWireRequest{std::move(*r)};
  }
  if (const json::Value* answer = member(*v, "answer")) {
    auto r = json::from_json_value<TaskAnswer>(*answer);
    if (!r) return std::nullopt;
    return TaskWireRequest{std::move(*r)};
  }
  return std::nullopt;
}

}  // namespace drav::mcp_serve
