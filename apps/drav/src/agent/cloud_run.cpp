#include "agent/cloud_run.h"

#include <atomic>
#include <chrono>

#include <fmt/format.h>

#include "agent/relay_client/channel/relay_http.h"
#include "drav/core/json/value.h"
#include "drav/core/unicode.h"

namespace drav::agent {

namespace {
std::atomic<std::uint64_t> g_started{0};
constexpr auto kLimit = std::chrono::seconds(20);

json::Value body_object(const std::string& body) {
  auto v = json::parse_value(body);
  if (!v || !v->is_object()) return json::Value::object();
  return std::move(*v);
}

std::string string_member(const json::Value& o, const char* key) {
  auto it = o.find(key);
  return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string message_or(const json::Value& o, std::string_view fallback) {
  auto it = o.find("message");
  return it != o.end() && it->is_string() ? it->get<std::string>() : std::string(fallback);
}

core::HttpResult post(std::string path, std::string body) {
  core::HttpRequest req;
  req.method = "POST";
  req.url = relay::relay_base_url() + path;
  if (!body.empty()) {
    req.headers.emplace_back("Content-Type", "application/json");
    req.body = std::move(body);
  }
  req.total_timeout = kLimit;
  return relay::send_relay_request(relay::add_relay_auth(std::move(req)));
}
}  // namespace

std::string cloud_run_body(const CloudRunRequest& r) {
  json::Value o = json::Value::object();
  o["kind"] = "task";
  o["prompt"] = r.prompt;
  o["autonomous"] = r.autonomous;
  o["deadline_secs"] = r.deadline_secs;
  if (!r.conversation_id.empty()) o["conversation_id"] = r.conversation_id;
  if (!r.cwd.empty()) o["cwd"] = r.cwd;
  if (!r.model.empty() && r.model != "auto") o["model"] = r.model;
  return json::write_value_text(o);
}

Result<std::string> start_cloud_run(const CloudRunRequest& r) {
  if (core::trim(r.prompt).empty())
    return fail("nothing to run in the background \xE2\x80\x94 type a prompt first");
  auto created = post("/v1/jobs", cloud_run_body(r));
  if (!created) return fail(fmt::format("could not reach the relay: {}", created.error().message));
  const json::Value job = body_object(created->body);
  const std::string error = string_member(job, "error");
  const long status = created->status;
  if (status == 402 && error == "insufficient_credits") {
    auto num = [&](const char* k) {
      auto it = job.find(k);
      return it != job.end() && it->is_number_integer() ? it->get<std::int64_t>() : std::int64_t{0};
    };
    return fail(
        fmt::format("not enough credits for a cloud task (need {}, have {})", num("need"), num("have")));
  }
  if (status == 403 && error == "consent_required")
    return fail("accept Telegram consent in Settings before a cloud task");
  if (status == 409 && error == "handoff_active")
    return fail("a phone handoff is already active on this conversation");
  if (status == 409 && error == "not_linked")
    return fail("link Telegram in Settings to get updates while the cloud works");
  if (status == 409 && error == "queue_full")
    return fail("the cloud job queue is full \xE2\x80\x94 try again shortly");
  if (status == 400) return fail(message_or(job, "the relay refused the handoff"));
  if (status != 201)
    return fail(fmt::format("relay refused ({}): {}", status, message_or(job, "the relay refused the handoff")));
  const std::string id = string_member(job, "id");
  auto launched = post("/v1/jobs/" + id + "/launch", {});
  if (!launched) return fail(fmt::format("could not reach the relay: {}", launched.error().message));
  const json::Value answer = body_object(launched->body);
  if (launched->status != 200 || string_member(answer, "task_arn").empty()) {
    const std::string msg = launched->status == 200 ? std::string("the relay reported a launch with no task")
                                                    : message_or(answer, "the relay could not start it");
    return fail(fmt::format("relay refused ({}): {}", launched->status, msg));
  }
  g_started.fetch_add(1);
  return id;
}

std::uint64_t take_started_cloud_tasks() { return g_started.exchange(0); }
std::uint64_t started_cloud_tasks() { return g_started.load(); }

}  // namespace drav::agent
