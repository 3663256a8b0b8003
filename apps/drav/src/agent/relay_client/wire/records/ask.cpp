#include "agent/relay_client/wire/records/ask.h"

namespace drav::relay {

const json::TypeDesc& json_desc(json::Tag<AskAnswer>) {
  static const json::TypeDesc d = json::record<AskAnswer>("AskAnswer")
                                      .field<&AskAnswer::id>("id")
                                      .field<&AskAnswer::selected>("selected", json::defaulted)
                                      .field<&AskAnswer::custom>("custom", json::defaulted, json::skip_if_none)
                                      .done();
  return d;
}

namespace ask_end {

const json::TypeDesc& json_desc(json::Tag<Answered>) {
  static const json::TypeDesc d =
      json::record<Answered>("Answered").field<&Answered::answers>("answers").done();
  return d;
}

const json::TypeDesc& json_desc(json::Tag<AlreadySettled>) {
  static const json::TypeDesc d =
      json::record<AlreadySettled>("AlreadySettled").field<&AlreadySettled::at>("at").done();
  return d;
}

const json::TypeDesc& json_desc(json::Tag<Expired>) {
  static const json::TypeDesc d =
      json::record<Expired>("Expired").field<&Expired::after_ms>("after_ms").done();
  return d;
}

}  // namespace ask_end

const json::TypeDesc& json_desc(json::Tag<AskEnd>) {
  static const json::TypeDesc d = json::tagged<AskEnd>("AskEnd", "end")
                                      .fields<0>("answered")
                                      .fields<1>("already_settled")
                                      .unit<2>("abandoned")
                                      .unit<3>("no_answerer")
                                      .fields<4>("expired")
                                      .unit<5>("delegated_caller")
                                      .done();
  return d;
}

const json::TypeDesc& json_desc(json::Tag<AskOption>) {
  static const json::TypeDesc d = json::record<AskOption>("AskOption")
                                      .field<&AskOption::label>("label")
                                      .field<&AskOption::description>("description")
                                      .done();
  return d;
}

const json::TypeDesc& json_desc(json::Tag<AskIntent>) {
  static const json::TypeDesc d = json::words<AskIntent>("AskIntent", {"ask", "plan_review"});
  return d;
}

}  // namespace drav::relay
