/*
 * Describes the relay's requests in JSON and reads them from parsed values. Each from_content goes
 * through json::from_json_value for its own type, so the rules on missing keys live in that type's
 * json_desc alone: fields marked json::defaulted may be absent, the others must be present. The
 * last function works apart from these descriptions and picks question texts out of tool
 * arguments, giving empty texts instead of an error when the shape is wrong.
 */
#include "agent/relay_client/wire/requests.h"

#include "drav/core/json/value.h"

namespace drav::relay {

const json::TypeDesc& json_desc(json::Tag<ToolRequest>) {
  // All four keys are required; the 0 that deadline_ms starts with does not stand in for a missing
  // key.
  static const json::TypeDesc d = json::record<ToolRequest>("ToolRequest")
                                      .field<&ToolRequest::id>("id")
                                      .field<&ToolRequest::name>("name")
                                      .field<&ToolRequest::args>("args")
                                      .field<&ToolRequest::deadline_ms>("deadline_ms")
                                      .done();
  return d;
}

const json::TypeDesc& json_desc(json::Tag<ProposedWorker>) {
  // The first four keys must be there, while task, command and layout read as empty when missing.
  static const json::TypeDesc d = json::record<ProposedWorker>("ProposedWorker")
                                      .field<&ProposedWorker::call_id>("call_id")
                                      .field<&ProposedWorker::name>("name")
                                      .field<&ProposedWorker::harness>("harness")
                                      .field<&ProposedWorker::model>("model")
                                      .field<&ProposedWorker::task>("task", json::defaulted)
                                      .field<&ProposedWorker::command>("command", json::defaulted)
                                      .field<&ProposedWorker::layout>("layout", json::defaulted)
                                      .done();
  return d;
}

const json::TypeDesc& json_desc(json::Tag<ApprovalRequest>) {
  // Missing workers read as an empty list, so id, kind and detail make a complete request.
  static const json::TypeDesc d = json::record<ApprovalRequest>("ApprovalRequest")
                                      .field<&ApprovalRequest::id>("id")
                                      .field<&ApprovalRequest::kind>("kind")
                                      .field<&ApprovalRequest::detail>("detail")
                                      .field<&ApprovalRequest::workers>("workers", json::defaulted)
                                      .done();
  return d;
}

const json::TypeDesc& json_desc(json::Tag<AskQuestion>) {
  // A question with only id and question is complete: the header and options are then empty and
  // multi_select is false.
  static const json::TypeDesc d = json::record<AskQuestion>("AskQuestion")
                                      .field<&AskQuestion::id>("id")
                                      .field<&AskQuestion::question>("question")
                                      .field<&AskQuestion::header>("header", json::defaulted)
                                      .field<&AskQuestion::options>("options", json::defaulted)
                                      .field<&AskQuestion::multi_select>("multi_select", json::defaulted)
                                      .done();
  return d;
}

const json::TypeDesc& json_desc(json::Tag<PlanCard>) {
  static const json::TypeDesc d = json::record<PlanCard>("PlanCard")
                                      .field<&PlanCard::title>("title")
                                      .field<&PlanCard::markdown>("markdown")
                                      .done();
  return d;
}

const json::TypeDesc& json_desc(json::Tag<AskRequest>) {
  // questions is required even when the request carries a plan; a missing plan reads as nullopt.
  static const json::TypeDesc d = json::record<AskRequest>("AskRequest")
                                      .field<&AskRequest::id>("id")
                                      .field<&AskRequest::intent>("intent")
                                      .field<&AskRequest::questions>("questions")
                                      .field<&AskRequest::plan>("plan", json::defaulted)
                                      .done();
  return d;
}

json::ReadResult<ToolRequest> ToolRequest::from_content(const json::Value& v) {
  return json::from_json_value<ToolRequest>(v);
}
json::ReadResult<ProposedWorker> ProposedWorker::from_content(const json::Value& v) {
  return json::from_json_value<ProposedWorker>(v);
}
json::ReadResult<ApprovalRequest> ApprovalRequest::from_content(const json::Value& v) {
  return json::from_json_value<ApprovalRequest>(v);
}
json::ReadResult<AskQuestion> AskQuestion::from_content(const json::Value& v) {
  return json::from_json_value<AskQuestion>(v);
}
json::ReadResult<PlanCard> PlanCard::from_content(const json::Value& v) {
  return json::from_json_value<PlanCard>(v);
}
json::ReadResult<AskRequest> AskRequest::from_content(const json::Value& v) {
  return json::from_json_value<AskRequest>(v);
}

// Gives one entry per element of the questions array, in order, with an empty text for an element
// that has none, so positions still match. An array holding {"question":"A"} and the number 5
// gives "A" and "".
std::vector<std::string> ask_user_question_texts(const json::Value& args) {
  auto text_of = [](const json::Value& obj) -> std::string {
    // Each check guards the next step: find is asked only of an object, and the text is taken only
    // from a string.
    if (!obj.is_object()) return {};
    auto it = obj.find("question");
    if (it == obj.end() || !it->is_string()) return {};
    return it->get<std::string>();
  };
  std::vector<std::string> out;
  if (args.is_object()) {
    auto qs = args.find("questions");
    if (qs != args.end() && qs->is_array()) {
      for (const auto& q : *qs) out.push_back(text_of(q));
      // Returns for an empty array too, giving an empty vector; a "question" key beside the array
      // is not looked at.
      return out;
    }
  }
  // Without a questions array the arguments count as one question: {"question":"B"} gives "B", and
  // arguments that are not an object give one empty text.
  out.push_back(text_of(args));
  return out;
}

}  // namespace drav::relay
