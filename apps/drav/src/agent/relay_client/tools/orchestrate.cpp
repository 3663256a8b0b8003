#include "agent/relay_client/tools/orchestrate.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "agent/relay_client/channel/turn_channel.h"
#include "agent/relay_client/wire/records/worker_words.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "drav/platform/child_commands.h"

namespace drav::relay {
namespace ev = agent::event;
using agent::PaneRequest;
using agent::PaneRequestKind;

namespace {

constexpr std::string_view kDeclinedText =
    "<the user declined to start additional agents for this task \xE2\x80\x94 continue the work yourself in this "
    "conversation, or propose a smaller/different team and ask again>";

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Waits for one answer; a stopped turn stops waiting, as a pane that dropped the card would.
template <class T>
std::optional<T> wait_answer(core::Receiver<T>& rx, const agent::SharedFlag& cancelled) {
  while (true) {
    auto got = rx.recv_timeout(std::chrono::milliseconds(200));
    if (got) return std::move(*got);
    if (got.error() == core::RecvTimeoutError::Disconnected || agent::flag_set(cancelled)) return std::nullopt;
  }
}

std::string harness_word_program(WorkerHarness h, bool broken) {
  if (h == WorkerHarness::ClaudeCli) return broken ? "claude-missing-for-test" : "claude";
  return broken ? "codex-missing-for-test" : "codex";
}

}  // namespace

std::optional<std::string> orchestration_round(const agent::EventSender& sender, PaneRequest request,
                                               const agent::SharedFlag& cancelled) {
  auto [tx, rx] = core::make_channel<std::string>(std::size_t{1});
  request.answer = std::move(tx);
  // Refused, the event comes back with its sender and is dropped, so the wait ends at once.
  (void)agent::EventSender(sender).send(agent::AgentEvent(ev::Orchestration{std::move(request)}));
  return wait_answer(rx, cancelled);
}

std::string tool_pane_orchestration(const agent::EventSender& sender, std::string_view name, const ToolArgs& args,
                                    std::uint8_t& outcome, const agent::SharedFlag& cancelled) {
  // A pane is a non-negative JSON integer; "3" or 3.0 asks for pane 0.
  const std::uint64_t pane = count_arg(args, "pane").value_or(0);
  const std::string text = text_arg(args, "text");
  const std::string hash = "#" + std::to_string(pane);
  const std::string with_text = hash + ": " + std::string(core::truncate_chars(text, 60));
  PaneRequest request;
  request.target = pane;
  std::string title, detail;
  if (name == "list_panes") {
    title = "List panes";
    request.kind = PaneRequestKind::ListPanes;
  } else if (name == "read_pane") {
    title = "Read pane";
    detail = hash;
    request.kind = PaneRequestKind::ReadPane;
  } else if (name == "send_keys") {
    title = "Send to pane";
    detail = with_text;
    request.kind = PaneRequestKind::SendToPane;
    request.text = text;
  } else if (name == "send_agent") {
    title = "Send to agent";
    detail = with_text;
    request.kind = PaneRequestKind::MessageAgent;
    request.text = text;
  } else {
    title = "Read agent";
    detail = hash;
    request.kind = PaneRequestKind::ReadAgent;
  }
  open_tool_card(sender, std::move(title), std::move(detail));
  auto answer = orchestration_round(sender, std::move(request), cancelled);
  // No pane host took it: that is a failure, not an answer.
  end_tool_card(outcome, sender, answer ? kOutcomeOk : kOutcomeFailed);
  return answer ? std::move(*answer) : std::string(kOrchestrationUnavailable);
}

std::pair<std::string, std::optional<std::string>> validate_pane_layout(std::string_view layout,
                                                                        std::string_view fallback) {
  if (layout.empty()) return {std::string(fallback), std::nullopt};
  if (layout == "right" || layout == "down" || layout == "tab") return {std::string(layout), std::nullopt};
  return {"tab", "(note: layout '" + std::string(layout) +
                     "' is not valid \xE2\x80\x94 valid values are 'right', 'down', 'tab'; opened as 'tab' instead)"};
}

std::string derive_worker_name(std::string_view text) {
  // Sentences and clauses are the candidates; the first that says what to do names the worker.
  std::vector<std::string_view> segments;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    const bool end = i == text.size();
    std::size_t cut = 0;
    if (end) cut = 0;
    else if (text[i] == ';' || text[i] == '\n') cut = 1;
    else if (text[i] == '.' && i + 1 < text.size() && text[i + 1] == ' ') cut = 2;
    if (!end && cut == 0) continue;
    segments.push_back(text.substr(start, i - start));
    if (end) break;
    start = i + cut;
    i += cut - 1;
  }
  std::string_view chosen = text;
  for (std::string_view seg : segments) {
    const std::string low = lower_ascii(core::trim(seg));
    if (low.empty() || low.find("project name") != std::string::npos || low.starts_with("use ") ||
        low.starts_with("first ") || low.find("recall(") != std::string::npos)
      continue;
    chosen = seg;
    break;
  }
  std::string name;
  MeaningfulWords words = meaningful_words(chosen);
  for (int n = 0; n < 3; ++n) {
    auto word = words.next();
    if (!word) break;
    if (!name.empty()) name += '-';
    name += *word;
  }
  return name.empty() ? std::string("worker") : name;
}

SpawnBuild build_agent_spawn_request(const LoggedToolCall& call) {
  ToolArgs args = read_tool_args(call.arguments);
  if (!args.is_object()) args = ToolArgs::object();
  SpawnBuild b;
  ProposedWorker& w = b.worker;
  w.call_id = call.call_id;
  if (call.name == "spawn_agent") {
    const std::string preset = lower_ascii(core::trim(text_arg(args, "preset", "general-purpose")));
    std::string task;
    if (preset == "explore") task = kExplorePreset;
    else if (preset == "plan") task = kPlanPreset;
    task += text_arg(args, "task");
    auto [layout, note] = validate_pane_layout(text_arg(args, "layout"), "tab");
    w.layout = std::move(layout);
    b.layout_note = std::move(note);
    w.model = text_arg(args, "model", "auto");
    w.name = derive_worker_name(task);
    w.task = std::move(task);
    w.harness = WorkerHarness::DravAgent;
    return b;
  }
  const bool has_command = args.contains("command") && args["command"].is_string();
  w.command = text_arg(args, "command");
  std::string_view cmd = w.command;
  const auto first_begin = std::find_if_not(cmd.begin(), cmd.end(), is_ascii_space);
  const auto first_end = std::find_if(first_begin, cmd.end(), is_ascii_space);
  const std::string_view first(first_begin, first_end);
  w.harness = first == "claude" ? WorkerHarness::ClaudeCli : first == "codex" ? WorkerHarness::CodexCli : WorkerHarness::Shell;
  auto [layout, note] = validate_pane_layout(text_arg(args, "layout"), "right");
  w.layout = std::move(layout);
  b.layout_note = std::move(note);
  w.name = derive_worker_name(has_command ? std::string_view(w.command) : std::string_view("terminal"));
  w.model = "auto";
  return b;
}

std::vector<LoggedToolCall> spawn_batch_calls(const std::vector<LoggedToolCall>& calls) {
  std::vector<LoggedToolCall> out;
  for (const auto& c : calls)
    if (c.name == "spawn_agent" || c.name == "open_pane") out.push_back(c);
  return out;
}

std::string spawn_approval_detail(std::string_view message_text, std::size_t workers) {
  std::string_view rest = message_text;
  for (;;) {
    const std::size_t nl = rest.find('\n');
    const std::string_view line = core::trim(rest.substr(0, nl));
    if (!line.empty()) return std::string(core::truncate_chars(line, 220));
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  return std::to_string(workers) +
         " independent subtask(s) with disjoint file ownership \xE2\x80\x94 safe to run in parallel.";
}

void dedupe_worker_names(std::vector<ProposedWorker>& workers) {
  std::map<std::string, std::size_t> seen;
  for (auto& w : workers) {
    const std::size_t n = ++seen[w.name];
    if (n > 1) w.name += "-" + std::to_string(n);
  }
}

std::string harness_cli_command(const ProposedWorker& w) {
  if (w.task.empty() || w.harness == WorkerHarness::DravAgent || w.harness == WorkerHarness::Shell) return w.command;
  // The test switch names a program that cannot exist, so the host's missing-program path runs.
  const bool broken = std::getenv("DRAV_TEST_BREAK_CLI") != nullptr;
  const std::string program = harness_word_program(w.harness, broken);
  if (w.harness == WorkerHarness::ClaudeCli)
    return program + " --permission-mode acceptEdits -p " + platform::shell_single_quote(w.task);
  return program + " exec --full-auto " + platform::shell_single_quote(w.task);
}

std::optional<std::uint64_t> started_pane_id(std::string_view answer) {
  constexpr std::string_view kMark = "pane id ";
  const auto at = answer.find(kMark);
  if (at == std::string_view::npos) return std::nullopt;
  const char* begin = answer.data() + at + kMark.size();
  const char* end = answer.data() + answer.size();
  const char* digits_end = std::find_if(begin, end, [](char c) { return c < '0' || c > '9'; });
  if (digits_end == begin) return std::nullopt;
  std::uint64_t n = 0;
  auto [ptr, ec] = std::from_chars(begin, digits_end, n);
  if (ec != std::errc() || ptr != digits_end) return std::nullopt;
  return n;
}

SpawnOutcome orchestrate_spawn(const agent::EventSender& sender, const ProposedWorker& w,
                               std::uint32_t& batch_spawn_count, const agent::SharedFlag& cancelled) {
  PaneRequest request;
  request.layout = w.layout;
  std::string title, detail;
  std::string command;
  if (w.harness == WorkerHarness::DravAgent) {
    title = "Spawn agent";
    detail = w.model + " \xC2\xB7 " + std::string(core::truncate_chars(w.task, 50));
    request.kind = PaneRequestKind::SpawnAgent;
    request.model = w.model;
    request.text = w.task;
    request.name = w.name;
  } else {
    command = harness_cli_command(w);
    title = "Open pane";
    detail = command.empty() ? w.layout : w.layout + " \xC2\xB7 " + command;
    request.kind = PaneRequestKind::OpenPane;
    request.text = command;
  }
  open_tool_card(sender, std::move(title), std::move(detail));
  auto answer = orchestration_round(sender, std::move(request), cancelled);
  SpawnOutcome out;
  out.answer = answer ? std::move(*answer) : std::string(kOrchestrationUnavailable);
  if (auto id = started_pane_id(out.answer)) {
    ++batch_spawn_count;
    ev::WorkerStarted started;
    started.name = w.name;
    started.task = w.task.empty() ? (w.harness == WorkerHarness::DravAgent ? w.command : command) : w.task;
    started.settings = ev::WorkerSettings{w.model, static_cast<std::uint8_t>(w.harness)};
    started.pane_id = *id;
    agent::post_event(sender, std::move(started));
    out.started = true;
  }
  return out;
}

std::string tool_start_agents(ToolRunState& state, const ToolRequest& request, const ToolCallSite& site,
                              std::uint8_t& outcome) {
  const bool hands_off = state.ctx.autonomous || agent::flag_set(state.ctx.hands_off);
  const LoggedToolCall self{request.id, request.name, request.args};
  if (!state.batch_spawn_asked) {
    state.batch_spawn_asked = true;
    auto batch = spawn_batch_calls(site.message.calls);
    // A call the message does not list is asked about with its batch, never started unasked.
    if (std::none_of(batch.begin(), batch.end(), [&](const auto& c) { return c.call_id == request.id; }))
      batch.push_back(self);
    if (!hands_off) {
      std::vector<ProposedWorker> workers;
      for (const auto& c : batch) workers.push_back(build_agent_spawn_request(c).worker);
      dedupe_worker_names(workers);
      std::string detail = spawn_approval_detail(site.message.text, workers.size());
      auto [tx, rx] = core::make_channel<std::optional<std::vector<ProposedWorker>>>(std::size_t{1});
      send_frame(site, client::ApprovalPending{site.id, ApprovalKind::Spawn});
      agent::post_event(state.sender, ev::SpawnRequested{ev::SpawnRequest{std::move(detail), std::move(workers), std::move(tx)}});
      auto answer = wait_answer(rx, state.ctx.cancelled);
      send_frame(site, client::ApprovalSettled{site.id});
      // Every call of an asked batch gets a decision: a worker dropped on the card is declined.
      for (const auto& c : batch) state.batch_spawned[c.call_id] = std::nullopt;
      if (answer && *answer)
        for (auto& w : **answer)
          if (state.batch_spawned.contains(w.call_id)) state.batch_spawned[w.call_id] = std::move(w);
    }
  }

  const bool tools = state.ctx.harness.tools;
  auto settle = [&](bool started) { end_tool_card(outcome, state.sender, tools && !started ? kOutcomeFailed : kOutcomeOk); };
  auto node = state.batch_spawned.extract(request.id);
  if (!node.empty() && !node.mapped()) {
    if (tools) end_tool_card(outcome, state.sender, kOutcomeDenied);
    return std::string(kDeclinedText);
  }
  if (!node.empty()) {
    auto spawned = orchestrate_spawn(state.sender, *node.mapped(), state.batch_spawn_count, state.ctx.cancelled);
    settle(spawned.started);
    return spawned.answer;
  }
  if (!hands_off) {
    // Asked earlier in this batch without this call: nobody approved it.
    if (tools) end_tool_card(outcome, state.sender, kOutcomeDenied);
    return std::string(kDeclinedText);
  }
  SpawnBuild built = build_agent_spawn_request(self);
  auto spawned = orchestrate_spawn(state.sender, built.worker, state.batch_spawn_count, state.ctx.cancelled);
  settle(spawned.started);
  if (built.layout_note) return spawned.answer + " " + *built.layout_note;
  return spawned.answer;
}

}  // namespace drav::relay
