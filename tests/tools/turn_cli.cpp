// Runs one real relay turn with the window's tool table, printing every agent event as one
// JSON line with all it carries. Flags set the turn's permissions as a conversation's settings
// would, and cancel, toggle plan mode, steer and answer at set times. Nobody sits at this end:
// a question or an approval prompt without a flag for it is let go of at once, which dismisses
// or denies it.
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

#include "agent/harness/agent_event.h"
#include "agent/relay_client/tools/jobs.h"
#include "agent/relay_client/turn/server_turn.h"
#include "agent/relay_client/turn/turn_tool_runner.h"
#include "agent/session/turn_spawn.h"
#include "drav/core/json/record.h"
#include "drav/core/json/writer.h"
#include "drav/core/log_sink.h"
#include "drav/platform/limited_run.h"
#include "drav/platform/process_tree.h"
#include "settings/data_dirs.h"
#include "settings/settings_store.h"
#include "startup/session_secrets.h"
#include "turn_cli_answers.h"

namespace {

using namespace drav;
namespace ev = agent::event;
using turn_cli::Answers;

// Writes the event's own fields, then answers a question or an approval as the flags say
// and notes the answer as "reply" (null: let go of unanswered).
std::string handle_event(agent::AgentEvent& e, const Answers& answers) {
  std::string line;
  json::Writer w(line);
  w.begin_object();
  w.key("event");
  w.string(e.name());
  auto str = [&](std::string_view k, std::string_view v) {
    w.key(k);
    w.string(v);
  };
  auto num = [&](std::string_view k, std::uint64_t v) {
    w.key(k);
    w.u64(v);
  };
  auto flag = [&](std::string_view k, bool v) {
    w.key(k);
    w.boolean(v);
  };
  auto rec = [&](std::string_view k, const auto& v) {
    w.key(k);
    json::to_json(v, w);
  };
  std::visit(
      [&](auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, ev::SessionEventUpdate>) rec("journal", v.event);
        if constexpr (requires { v.text; }) str("text", v.text);
        if constexpr (requires { v.model; }) str("model", v.model);
        if constexpr (std::is_same_v<T, ev::BillingSubject>) rec("subject", v.subject);
        if constexpr (std::is_same_v<T, ev::ToolStarted>) {
          str("title", v.title);
          str("detail", v.detail);
        }
        if constexpr (std::is_same_v<T, ev::ToolFinished>) rec("outcome", v.outcome);
        if constexpr (std::is_same_v<T, ev::AgentsSpawned> || std::is_same_v<T, ev::MemoriesSaved>) num("count", v.count);
        if constexpr (std::is_same_v<T, ev::PlanModeChanged>) flag("on", v.on);
        if constexpr (std::is_same_v<T, ev::TokenRatio>) num("ratio_bits", std::bit_cast<std::uint32_t>(v.ratio));
        if constexpr (std::is_same_v<T, ev::TasksChanged>) rec("items", v.items);
        if constexpr (std::is_same_v<T, ev::HistoryReplaced>) rec("messages", v.messages);
        if constexpr (std::is_same_v<T, ev::MemoriesRecalled>) rec("items", v.items);
        if constexpr (std::is_same_v<T, ev::Compacted>) {
          num("rows", v.rows);
          num("saved_tokens", v.saved_tokens);
        }
        if constexpr (std::is_same_v<T, ev::ToolsSize>) num("chars", v.chars);
        if constexpr (std::is_same_v<T, ev::TurnCompleted>) {
          const agent::TurnStats& s = v.stats;
          num("first_output_ms", s.first_output_ms);
          num("total_ms", s.total_ms);
          num("ended_at_s", s.ended_at_s);
          num("input_tokens", s.input_tokens);
          num("output_tokens", s.output_tokens);
          num("cached_input_tokens", s.cached_input_tokens);
          num("credits_milli", s.credits_milli);
          num("legs", s.legs);
          num("calls_announced", s.calls_announced);
          num("tools_run", s.tools_run);
          num("tools_failed", s.tools_failed);
          num("tools_denied", s.tools_denied);
          num("questions_asked", s.questions_asked);
          flag("synthesis_seen", s.synthesis_seen);
          str("model_label", s.model_label);
          str("route_text", s.route_text);
        }
        if constexpr (std::is_same_v<T, ev::QuestionAsked>) {
          str("question", v.question);
          rec("options", v.options);
          turn_cli::answer_question(v, answers, w);
        }
        if constexpr (turn_cli::ApprovalPrompt<T>) turn_cli::answer_approval(v, answers, w);
      },
      static_cast<agent::AgentEvent::variant&>(e));
  w.end_object();
  return line;
}

std::vector<std::string> split_commas(const std::string& s) {
  std::vector<std::string> out;
  if (s.empty()) return out;  // a present, empty list: no tool may run
  std::size_t at = 0;
  for (;;) {
    const std::size_t comma = s.find(',', at);
    out.push_back(s.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
    if (comma == std::string::npos) return out;
    at = comma + 1;
  }
}

std::optional<long> milliseconds_of(const std::string& s) {
  char* end = nullptr;
  const long v = std::strtol(s.c_str(), &end, 10);
  if (s.empty() || *end != '\0' || v < 0) return std::nullopt;
  return v;
}

int usage() {
  std::fprintf(stderr,
               "usage: turn-cli --cwd DIR --prompt TEXT [--events-out FILE] [--journal FILE] [--log off|shadow|live]\n"
               "                [--auto-approve-edits] [--auto-approve-commands] [--autonomous] [--readonly-unasked]\n"
               "                [--tool-allow a,b]\n"
               "                [--approve once|always|deny] [--answer TEXT]\n"
               "                [--cancel-ms N] [--plan-on-ms N] [--plan-off-ms N] [--steer-ms N TEXT]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // As every entry of the program does: no signal state of the launcher's; a watch (this program
  // again) that ends the look-ups and commands it started however this process ends; and the
  // probes' and the login shell's children ended on a signal before it exits.
  platform::reset_inherited_signals();
  if (argc == 3 && argv[1] == platform::kOwnerWatchArgument) return platform::run_owner_watch(argv[2]);
  platform::set_owner_watch("/proc/self/exe", {std::string(platform::kOwnerWatchArgument)});
  platform::end_fact_children_on_stop_signal();
  // As the window does first of all: the relay's token and key leave the environment, and the
  // bytes of the start-up block, so a command the model runs cannot read them back.
  app::capture_credential_env();
  relay::TurnRequest req;
  std::optional<std::string> events_out, steer_text;
  std::optional<long> cancel_ms, plan_on_ms, plan_off_ms, steer_ms;
  Answers answers;
  std::string prompt;
  std::string log = "off";
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--auto-approve-edits") {
      req.auto_approve_edits = true;
      continue;
    }
    if (a == "--auto-approve-commands") {
      req.auto_approve_commands = true;
      continue;
    }
    if (a == "--autonomous") {
      req.autonomous = true;
      continue;
    }
    // As a pane with the read-only rule on and read-only commands not asked about.
    if (a == "--readonly-unasked") {
      req.readonly_unasked = true;
      continue;
    }
    if (i + 1 >= argc) return usage();
    const std::string v = argv[++i];
    auto ms = [&](std::optional<long>& at) {
      at = milliseconds_of(v);
      return at.has_value();
    };
    if (a == "--cwd") req.cwd = v;
    else if (a == "--prompt") prompt = v;
    else if (a == "--events-out") events_out = v;
    else if (a == "--journal") req.journal_path = v;
    else if (a == "--log") log = v;
    else if (a == "--answer") answers.question = v;
    else if (a == "--tool-allow") req.tool_allow = split_commas(v);
    else if (a == "--approve") {
      answers.approval = turn_cli::approval_reply_of(v);
      if (!answers.approval) return usage();
    } else if (a == "--cancel-ms") {
      if (!ms(cancel_ms)) return usage();
    } else if (a == "--plan-on-ms") {
      if (!ms(plan_on_ms)) return usage();
    } else if (a == "--plan-off-ms") {
      if (!ms(plan_off_ms)) return usage();
    } else if (a == "--steer-ms") {
      if (!ms(steer_ms) || i + 1 >= argc) return usage();
      steer_text = argv[++i];
    } else {
      return usage();
    }
  }
  if (req.cwd.empty() || prompt.empty()) return usage();
  (void)core::open_debug_log(settings::user_data_root());
  // The harness flags come from the settings, as a pane's turn takes them.
  req.harness = settings::settings_snapshot()->harness;
  req.harness.log = log;
  relay::install_turn_tools();

  req.turn_id = "turn-cli";
  req.conversation_id = "turn-cli";
  req.model = "auto";
  relay::stored::WireMsg m;
  m.role = "user";
  m.content = prompt;
  req.messages = {m};
  req.steer = std::make_shared<agent::SteeringCell>();
  auto cancel = req.cancel;
  auto plan = req.plan_mode;
  auto steer = req.steer;

  auto rx = agent::spawn_server_turn_thread(std::move(req));
  std::ofstream out;
  if (events_out) {
    out.open(*events_out, std::ios::trunc);
    if (!out) {
      std::fprintf(stderr, "turn-cli: cannot write %s\n", events_out->c_str());
      return 1;
    }
  }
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
    if (due(steer_ms)) steer->add_follow_up(*steer_text);
    auto e = rx.recv_timeout(std::chrono::milliseconds(10));
    if (!e) {
      if (e.error() == core::RecvTimeoutError::Disconnected) break;
      continue;
    }
    const std::string line = handle_event(*e, answers);
    std::cout << line << "\n" << std::flush;
    if (out) out << line << "\n" << std::flush;
    if (std::holds_alternative<ev::TurnCompleted>(*e) || std::holds_alternative<ev::TurnStopped>(*e)) code = 0;
  }
  // Background jobs the turn started end with it, as they end with the window.
  relay::kill_tracked_children();
  return code;
}
