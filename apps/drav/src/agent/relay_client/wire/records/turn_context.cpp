#include "agent/relay_client/wire/records/turn_context.h"

namespace drav::relay {

const json::TypeDesc& json_desc(json::Tag<RuntimeContext>) {
  static const json::TypeDesc d = json::record<RuntimeContext>("RuntimeContext")
                                      .field<&RuntimeContext::cwd>("cwd", json::defaulted)
                                      .field<&RuntimeContext::model>("model", json::defaulted)
                                      .field<&RuntimeContext::approval_policy>("approval_policy", json::defaulted)
                                      .field<&RuntimeContext::sandbox_policy>("sandbox_policy", json::defaulted)
                                      .field<&RuntimeContext::delegation_scope>("delegation_scope", json::defaulted)
                                      .done();
  return d;
}

const json::TypeDesc& json_desc(json::Tag<Projections>) {
  static const json::TypeDesc d =
      json::record<Projections>("Projections").field<&Projections::runtime>("runtime").done();
  return d;
}

const json::TypeDesc& json_desc(json::Tag<LoggedToolCall>) {
  static const json::TypeDesc d = json::record<LoggedToolCall>("LoggedToolCall")
                                      .field<&LoggedToolCall::call_id>("call_id")
                                      .field<&LoggedToolCall::name>("name")
                                      .field<&LoggedToolCall::arguments>("arguments", json::defaulted)
                                      .done();
  return d;
}

const json::TypeDesc& json_desc(json::Tag<Usage>) {
  static const json::TypeDesc d = json::record<Usage>("Usage")
                                      .field<&Usage::prompt>("prompt", json::defaulted)
                                      .field<&Usage::completion>("completion", json::defaulted)
                                      .done();
  return d;
}

const json::TypeDesc& json_desc(json::Tag<LineRange>) {
  static const json::TypeDesc d = json::record<LineRange>("LineRange")
                                      .field<&LineRange::start>("start")
                                      .field<&LineRange::end>("end")
                                      .done();
  return d;
}

const json::TypeDesc& json_desc(json::Tag<ContextItem>) {
  // range and text are optional; a short array form leaves them none.
  static const json::TypeDesc d = json::record<ContextItem>("ContextItem")
                                      .field<&ContextItem::path>("path")
                                      .field<&ContextItem::range>("range", json::defaulted)
                                      .field<&ContextItem::text>("text", json::defaulted)
                                      .done();
  return d;
}

}  // namespace drav::relay
