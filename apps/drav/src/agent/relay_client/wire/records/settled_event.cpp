#include "agent/relay_client/wire/records/settled_event.h"

#include <nlohmann/json.hpp>

#include "drav/core/json/value.h"
#include "drav/core/json/writer.h"

namespace drav::relay {

const json::TypeDesc& json_desc(json::Tag<DecisionSource>) {
  static const json::TypeDesc d = json::words<DecisionSource>(
      "DecisionSource", {"user_message", "approved_plan", "tool_approval", "model_recorded"});
  return d;
}

const json::TypeDesc& json_desc(json::Tag<DecisionState>) {
  static const json::TypeDesc d = json::words<DecisionState>("DecisionState", {"proposed", "confirmed"});
  return d;
}

const json::TypeDesc& json_desc(json::Tag<EnvKey>) {
  static const json::TypeDesc d = json::keyed<EnvKey>("EnvKey")
                                      .unit<0>("working_root")
                                      .unit<1>("remote")
                                      .unit<2>("branch")
                                      .unit<3>("shell_dialect")
                                      .unit<4>("path_separator")
                                      .value<5>("port")
                                      .unit<6>("build_command")
                                      .done();
  return d;
}

namespace settled {

const json::TypeDesc& json_desc(json::Tag<Decision>) {
  static const json::TypeDesc d = json::record<Decision>("Decision")
                                      .field<&Decision::key>("key")
                                      .field<&Decision::text>("text")
                                      .field<&Decision::source>("source")
                                      .field<&Decision::at>("at")
                                      .field<&Decision::state>("state")
                                      .done();
  return d;
}

const json::TypeDesc& json_desc(json::Tag<QuestionAnswer>) {
  // custom is optional but always written, null when there is none.
  static const json::TypeDesc d = json::record<QuestionAnswer>("QuestionAnswer")
                                      .field<&QuestionAnswer::key>("key")
                                      .field<&QuestionAnswer::question_id>("question_id")
                                      .field<&QuestionAnswer::question>("question")
                                      .field<&QuestionAnswer::selected>("selected")
                                      .field<&QuestionAnswer::custom>("custom")
                                      .field<&QuestionAnswer::at>("at")
                                      .done();
  return d;
}

const json::TypeDesc& json_desc(json::Tag<EnvironmentFact>) {
  static const json::TypeDesc d = json::record<EnvironmentFact>("EnvironmentFact")
                                      .field<&EnvironmentFact::key>("key")
                                      .field<&EnvironmentFact::value>("value")
                                      .field<&EnvironmentFact::evidence>("evidence")
                                      .field<&EnvironmentFact::at>("at")
                                      .done();
  return d;
}

}  // namespace settled

const json::TypeDesc& json_desc(json::Tag<SettledEvent>) {
  static const json::TypeDesc d = json::tagged<SettledEvent>("SettledEvent", "settled")
                                      .fields<0>("decision")
                                      .fields<1>("question_answer")
                                      .fields<2>("environment_fact")
                                      .done();
  return d;
}

json::ReadResult<std::vector<SettledEvent>> read_settled_list(const json::Value& array) {
  if (auto list = json::from_json_value<std::vector<SettledEvent>>(array)) return std::move(*list);
  else return std::unexpected(std::move(list.error()));
}

}  // namespace drav::relay
