#include "app/services/handoff_dialog.h"

#include <fmt/format.h>

#include "agent/relay_client/channel/relay_http.h"
#include "drav/core/json/value.h"
#include "drav/core/thread.h"
#include "settings/session.h"

namespace drav::app {

HandoffDialogState make_handoff_dialog(std::uint64_t pane_id, const std::filesystem::path& file,
                                       HandoffSourceTexts source, std::optional<std::uint64_t> credits_per_hour) {
  HandoffDialogState d;
  d.handoff = start_cloud_handoff(pane_id, file, std::move(source), credits_per_hour);
  d.conversation_file = file;
  return d;
}

HandoffRequest handoff_request_of(const HandoffDialogState& s, std::string duration, bool include_changes) {
  HandoffRequest r;
  r.conversation_id = s.handoff.conversation_id;
  r.conversation_file = s.conversation_file;
  r.title = s.handoff.source.title;
  r.model = s.handoff.source.model;
  if (s.handoff.context) {
    r.repo = s.handoff.context->github_repo;
    r.branch = s.handoff.context->branch;
  }
  r.duration = std::move(duration);
  r.include_changes = include_changes;
  return r;
}

namespace {

void put_optional(json::Value& v, const char* key, const std::optional<std::string>& text) {
  if (text) v[key] = *text;
}

std::string text_of(const json::Value& v, const char* key) {
  auto it = v.is_object() ? v.find(key) : v.end();
  return it != v.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::int64_t number_of(const json::Value& v, const char* key) {
  auto it = v.is_object() ? v.find(key) : v.end();
  return it != v.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

}  // namespace

void run_handoff(const HandoffRequest& req, const std::function<void(HandoffMessage)>& send) {
  send(HandoffProgress{0});
  json::Value body = json::Value::object();
  body["conversation_id"] = req.conversation_id;
  put_optional(body, "title", req.title);
  put_optional(body, "model", req.model);
  put_optional(body, "repo", req.repo);
  put_optional(body, "branch", req.branch);
  body["duration"] = req.duration;
  body["include_changes"] = req.include_changes;
  core::HttpRequest request;
  request.method = "POST";
  request.url = relay::relay_base_url() + "/v1/handoff";
  request.headers = {{"content-type", "application/json"}};
  request.body = json::write_value_text(body);
  request.total_timeout = std::chrono::seconds(30);
  request = relay::add_relay_auth(std::move(request));
  send(HandoffProgress{1});
  const core::HttpResult answer = relay::relay_http_client()->send(request);
  if (!answer) {
    send(HandoffError{"could not reach the relay: " + answer.error().message});
    return;
  }
  auto parsed = json::parse_value(answer->body);
  const json::Value reply = parsed ? std::move(*parsed) : json::Value::object();
  if (answer->status == 200 || answer->status == 201) {
    send(HandoffProgress{2});
    Handoff h;
    h.job_id = text_of(reply, "job_id");
    h.deadline = number_of(reply, "deadline");
    h.started_epoch = number_of(reply, "started_epoch");
    h.cost = std::uint64_t(std::max<std::int64_t>(0, number_of(reply, "cost")));
    if (auto b = text_of(reply, "branch"); !b.empty()) h.branch = b;
    else h.branch = req.branch;
    h.repo = req.repo;
    if (h.job_id.empty()) {
      send(HandoffError{"the relay returned no job"});
      return;
    }
    send(std::move(h));
    return;
  }
  std::string why = text_of(reply, "message");
  if (why.empty()) why = text_of(reply, "error");
  if (answer->status == 401 || answer->status == 403) why = "sign in to Drav first";
  if (why.empty()) why = fmt::format("relay answered HTTP {}", answer->status);
  send(HandoffError{why});
}

core::Receiver<HandoffMessage> spawn_handoff_worker(HandoffRequest request) {
  auto [tx, rx] = core::unbounded_channel<HandoffMessage>();
  core::spawn_named_or_log("drav-handoff", [tx = std::move(tx), request = std::move(request)]() mutable {
    // A dialog closed meanwhile has dropped its end; later messages go nowhere.
    run_handoff(request, [&](HandoffMessage m) { (void)tx.send(std::move(m)); });
  });
  return std::move(rx);
}

void note_handoff_progress(HandoffDialogState& s, const std::optional<std::string>& banner) {
  if (s.phase == HandoffPhase::Live || s.phase == HandoffPhase::Failed) return;
  if (s.handoff.progress_rx) s.phase = HandoffPhase(std::min<std::uint8_t>(s.handoff.step, 2));
  if (!banner) return;
  if (s.handoff.record) {
    s.phase = HandoffPhase::Live;
  } else {
    s.phase = HandoffPhase::Failed;
    s.error = banner;
  }
  s.handoff.progress_rx.reset();
}

}  // namespace drav::app
