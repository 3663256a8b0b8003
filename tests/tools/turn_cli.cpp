// Runs one real relay turn with the least forms of the agent session's side, printing every
// agent event as one JSON line. Flags cancel, toggle plan mode, steer and answer at set times.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

#include "agent/agent_event.h"
#include "agent/relay_client/server_turn.h"
#include "agent/turn_spawn.h"
#include "drav/core/log_sink.h"
#include "settings/data_dirs.h"

namespace {

using namespace drav;
namespace ev = agent::event;

std::string json_text(std::string_view s) {
  std::string out;
  core::append_json_string(out, s);
  return out;
}

std::string event_line(const agent::AgentEvent& e) {
  std::string line = R"({"event":)" + json_text(e.name());
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (requires { v.text; }) line += R"(,"text":)" + json_text(v.text);
        if constexpr (requires { v.model; }) line += R"(,"model":)" + json_text(v.model);
        if constexpr (std::is_same_v<T, ev::ToolCard>)
          line += R"(,"title":)" + json_text(v.title) + R"(,"detail":)" + json_text(v.detail);
        if constexpr (std::is_same_v<T, ev::CallOutcome>)
          line += R"(,"outcome":)" + std::to_string(static_cast<int>(v.outcome));
        if constexpr (std::is_same_v<T, ev::QuestionAsked>) line += R"(,"question":)" + json_text(v.question);
        if constexpr (std::is_same_v<T, ev::MessagesUpdated>)
          line += R"(,"messages":)" + std::to_string(v.messages.size());
        if constexpr (std::is_same_v<T, ev::PlanModeChanged>) line += std::string(R"(,"on":)") + (v.on ? "true" : "false");
        if constexpr (std::is_same_v<T, ev::TurnSummary>)
          line += R"(,"legs":)" + std::to_string(v.stats.legs) + R"(,"total_ms":)" + std::to_string(v.stats.total_ms);
      },
      static_cast<const agent::AgentEvent::variant&>(e));
  return line + "}";
}

int usage() {
  std::fprintf(stderr,
               "usage: turn-cli --cwd DIR --prompt TEXT [--events-out FILE] [--journal FILE] [--log off|shadow|live]\n"
               "                [--cancel-ms N] [--plan-on-ms N] [--plan-off-ms N] [--steer-ms N TEXT] [--answer TEXT]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  relay::TurnRequest req;
  std::optional<std::string> events_out, answer, steer_text;
  std::optional<long> cancel_ms, plan_on_ms, plan_off_ms, steer_ms;
  std::string prompt;
  req.harness.log = "off";
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> std::optional<std::string> {
      if (i + 1 >= argc) return std::nullopt;
      return std::string(argv[++i]);
    };
    std::optional<std::string> v = next();
    if (!v) return usage();
    if (a == "--cwd") req.cwd = *v;
    else if (a == "--prompt") prompt = *v;
    else if (a == "--events-out") events_out = *v;
    else if (a == "--journal") req.journal_path = *v;
    else if (a == "--log") req.harness.log = *v;
    else if (a == "--answer") answer = *v;
    else if (a == "--cancel-ms") cancel_ms = std::stol(*v);
    else if (a == "--plan-on-ms") plan_on_ms = std::stol(*v);
    else if (a == "--plan-off-ms") plan_off_ms = std::stol(*v);
    else if (a == "--steer-ms") {
      steer_ms = std::stol(*v);
      auto t = next();
      if (!t) return usage();
      steer_text = *t;
    } else {
      return usage();
    }
  }
  if (req.cwd.empty() || prompt.empty()) return usage();
  (void)core::open_debug_log(settings::user_data_root());

  req.turn_id = "turn-cli";
  req.conversation_id = "turn-cli";
  req.model = "auto";
  relay::stored::WireMsg m;
  m.role = "user";
  m.content = prompt;
  req.messages = {m};
  req.steer = std::make_shared<agent::SteerQueue>();
  auto cancel = req.cancel;
  auto plan = req.plan_mode;
  auto steer = req.steer;

  auto [tx, rx] = core::make_channel<agent::AgentEvent>(std::nullopt);
  if (!agent::spawn_server_turn_thread(std::move(req), std::move(tx))) {
    std::fprintf(stderr, "turn-cli: no thread\n");
    return 1;
  }
  std::ofstream out;
  if (events_out) out.open(*events_out, std::ios::trunc);
  const auto began = std::chrono::steady_clock::now();
  auto due = [&](std::optional<long>& at) {
    if (!at || std::chrono::steady_clock::now() - began < std::chrono::milliseconds(*at)) return false;
    at.reset();
    return true;
  };
  int code = 1;
  for (;;) {
    if (due(cancel_ms)) cancel->store(1);
    if (due(plan_on_ms)) plan->store(1);
    if (due(plan_off_ms)) plan->store(0);
    if (due(steer_ms)) steer->push(*steer_text);
    auto e = rx.recv_timeout(std::chrono::milliseconds(10));
    if (!e) {
      if (e.error() == core::RecvTimeoutError::Disconnected) break;
      continue;
    }
    const std::string line = event_line(*e);
    std::cout << line << "\n" << std::flush;
    if (out) out << line << "\n" << std::flush;
    if (auto* q = std::get_if<ev::QuestionAsked>(&*e); q && answer) (void)q->reply.send(*answer);
    if (std::holds_alternative<ev::TurnSummary>(*e) || std::holds_alternative<ev::TurnStopped>(*e)) code = 0;
  }
  return code;
}
