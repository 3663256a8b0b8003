/*
 * Gives the session context its JSON form through one descriptor, used both for a bare string and
 * for a writer already in the middle of a larger message. SessionContext::write only wraps the
 * string in a writer and hands on to write_session_context, so the two routes cannot drift apart.
 */
#include "agent/relay_client/wire/session_context.h"

#include "drav/core/json/writer.h"

namespace drav::relay {

const json::TypeDesc& json_desc(json::Tag<SessionContext>) {
  static const json::TypeDesc d = json::record<SessionContext>("SessionContext")
                                      .field<&SessionContext::date>("date")
                                      .field<&SessionContext::shell>("shell")
                                      .field<&SessionContext::git>("git")
                                      .field<&SessionContext::instructions>("instructions")
                                      .field<&SessionContext::check>("check", json::defaulted, json::skip_if_empty)
                                      .field<&SessionContext::env>("env", json::defaulted, json::skip_if_none)
                                      .done();
  return d;
}

void SessionContext::write(const SessionContext& c, std::string& out) {
  json::Writer w(out);
  write_session_context(c, w);
}

void write_session_context(const SessionContext& c, json::Writer& w) { json::to_json(c, w); }

}  // namespace drav::relay
