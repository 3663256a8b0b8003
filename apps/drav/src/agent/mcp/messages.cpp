/*
 * Builds the JSON-RPC texts of a session and reads its answer: initialize goes out with id 1, the
 * call itself with id 2, and the notification carries no id because JSON-RPC sends no reply to
 * one.
 */
#include "agent/mcp/messages.h"

#include "drav/core/json/value.h"
#include "drav/core/utf8.h"
#include "version.h"

namespace drav::agent::mcp {
using Json = json::Value;

std::string initialize_request(std::string_view protocol) {
  Json v = {{"jsonrpc", "2.0"},
            {"id", 1},
            {"method", "initialize"},
            {"params",
             {{"protocolVersion", std::string(protocol)},
              {"capabilities", Json::object()},
              {"clientInfo", {{"name", "drav"}, {"version", std::string(drav::app::version())}}}}}};
  return json::write_value_text(v);
}

std::string initialized_notification() {
  return json::write_value_text(Json{{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}});
}

std::string call_request(std::string_view method, const Json& params) {
  return json::write_value_text(Json{{"jsonrpc", "2.0"}, {"id", 2}, {"method", std::string(method)}, {"params", params}});
}

// An "error" that is not null wins over a "result" beside it. A non-object error, or one without a
// string message, gives the general text. A `cut_chars` of 0 leaves the message whole, and an
// answer that is no object gives null.
McpResult answer_outcome(const Json& answer, std::size_t cut_chars) {
  if (answer.is_object()) {
    if (auto err = answer.find("error"); err != answer.end() && !err->is_null()) {
      std::string message = "server returned an error";
      if (err->is_object())
        if (auto m = err->find("message"); m != err->end() && m->is_string()) message = m->get<std::string>();
      if (cut_chars) message = std::string(core::truncate_chars(message, cut_chars));
      return fail("<mcp: " + message + ">");
    }
    if (auto r = answer.find("result"); r != answer.end()) return json::FreeValue(*r);
  }
  return json::FreeValue();
}

}  // namespace drav::agent::mcp
