/*
 * Posts the typed text, `cwd` and the recent entries to the relay as one JSON object and reads a
 * single string back. Every way this can go wrong ends as nullopt, so the caller learns that there
 * is no proposal but not why. The job form runs the same call on its own copies of the arguments
 * and sends the result together with the text it was asked about.
 */
#include "agent/relay_client/account/suggestion.h"

#include "agent/relay_client/channel/relay_http.h"
#include "drav/core/json/value.h"

namespace drav::relay {

std::optional<std::string> fetch_suggestion(const std::string& partial, const std::string& cwd,
                                            const std::vector<std::string>& recent, std::chrono::milliseconds limit) {
  core::HttpRequest request;
  request.method = "POST";
  request.url = relay_base_url() + "/v1/suggest";
  request.headers.emplace_back("content-type", "application/json");
  json::Value list = json::Value::array();
  for (const auto& r : recent) list.push_back(r);
  request.body = json::write_value_text(json::Value{{"partial", partial}, {"cwd", cwd}, {"recent", std::move(list)}});
  request.total_timeout = limit;
  auto answer = send_relay_request(add_relay_auth(std::move(request)));
  // No answer at all and a status outside 200 to 299 are treated alike.
  if (!answer || answer->status < 200 || answer->status > 299) return std::nullopt;
  auto v = json::parse_value(answer->body);
  if (!v || !v->is_object()) return std::nullopt;
  const auto s = v->find("suggestion");
  if (s == v->end() || !s->is_string()) return std::nullopt;
  return s->get<std::string>();
}

void fetch_suggestion_job(core::Sender<SuggestionReply> tx, std::string partial, std::string cwd,
                          std::vector<std::string> recent, std::chrono::milliseconds limit) {
  // `partial` is read by reference here, so it may be moved into the reply only after this call
  // has returned.
  auto suggestion = fetch_suggestion(partial, cwd, recent, limit);
  (void)tx.send(SuggestionReply{std::move(partial), std::move(suggestion)});
}

}  // namespace drav::relay
