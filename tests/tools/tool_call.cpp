// Runs one tool call through the real runner with stub tools and a scripted pane, and prints
// the result frame, the messages the pane saw and the frames sent to the relay.
//
// tool-call --tool NAME [--args JSON | --args-file FILE] [--tool NAME [--args ...]]... [--ctx ctx.json]
//           [--cwd DIR] [--id ID]
//           [--message '{"text":"..","calls":[{"call_id":"c1","name":"t","arguments":"{}"}]}']
//           [--answer approve|always|deny|drop]... [--can-ask yes|no] [--tools on|off]
//           [--autonomous yes|no] [--stub NAME=FILE]... [--approval-stub NAME=KIND[:SCOPE]]...
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "agent/relay_client/channel/turn_channel.h"
#include "agent/relay_client/tools/tool_table.h"
#include "agent/relay_client/turn/turn_tool_runner.h"
#include "support/fake_pane.h"

namespace {

using namespace drav;
using namespace drav::relay;
using nlohmann::ordered_json;

int usage(const std::string& why) {
  std::cerr << "tool-call: " << why << "\n";
  return 2;
}

// Read straight into one string: the arguments of a big write are its content's size, and the
// peak memory of a call is measured through this program.
std::optional<std::string> slurp(const std::filesystem::path& p) {
  // The read has to fill the whole string, so a file that shrinks after its size was taken counts
  // as unreadable. An empty file gives an empty string, not nullopt.
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::error_code ec;
  const auto size = std::filesystem::file_size(p, ec);
  std::string text(ec ? 0 : size, '\0');
  if (!in.read(text.data(), static_cast<std::streamsize>(text.size()))) return std::nullopt;
  return text;
}

// Anything but these three words is a no, misspellings included.
bool yes(const std::string& v) { return v == "yes" || v == "on" || v == "true"; }

// A missing key leaves the field at its default. A key with a value of the wrong type makes get
// throw.
template <class T>
void take(const ordered_json& j, const char* key, T& out) {
  if (j.contains(key)) out = j.at(key).get<T>();
}

// The context file: the fields of the turn's context by name; the cells as booleans.
void read_context(const ordered_json& j, ToolCallContext& c) {
  take(j, "turn_id", c.turn_id);
  take(j, "model", c.model);
  take(j, "conversation_id", c.conversation_id);
  if (j.contains("cwd")) c.cwd = j["cwd"].get<std::string>();
  if (j.contains("remote") && j["remote"].is_object()) {
    RemoteTarget r;
    take(j["remote"], "target", r.target);
    take(j["remote"], "args", r.args);
    c.remote = r;
  }
  // An empty array still assigns an empty list, which is not the same as leaving the key out.
  if (j.contains("tool_allow") && j["tool_allow"].is_array()) c.tool_allow = j["tool_allow"].get<std::vector<std::string>>();
  if (j.contains("review_root") && j["review_root"].is_string()) c.review_root = j["review_root"].get<std::string>();
  // The value is stored in the cell the context already holds, not in a new one, so whoever shares
  // that cell sees it.
  for (auto [key, cell] : {std::pair{"plan_mode", &c.plan_mode}, std::pair{"cancelled", &c.cancelled},
                           std::pair{"hands_off", &c.hands_off}})
    if (j.contains(key)) (*cell)->store(j[key].get<bool>() ? 1 : 0);
  take(j, "auto_approve_edits", c.auto_approve_edits);
  take(j, "auto_approve_commands", c.auto_approve_commands);
  take(j, "autonomous", c.autonomous);
  take(j, "can_ask", c.can_ask);
  take(j, "memory_enabled", c.memory_enabled);
  take(j, "readonly_unasked", c.readonly_unasked);
  take(j, "auto_pinned", c.auto_pinned);
  if (j.contains("harness")) {
    const auto& h = j["harness"];
    take(h, "derive", c.harness.derive);
    take(h, "guards", c.harness.guards);
    take(h, "compaction", c.harness.compaction);
    take(h, "settled", c.harness.settled);
    take(h, "prompts", c.harness.prompts);
    take(h, "tools", c.harness.tools);
    take(h, "events", c.harness.events);
    take(h, "log", c.harness.log);
  }
}

// Any outcome other than Ok and Denied is printed as failed.
std::string outcome_word(ToolOutcome o) {
  return o == ToolOutcome::Ok ? "ok" : o == ToolOutcome::Denied ? "denied" : "failed";
}

}  // namespace

int main(int argc, char** argv) {
  ToolCallContext ctx;
  ctx.cwd = std::filesystem::current_path();
  // Repeated --tool/--args pairs are calls of one turn.
  std::vector<std::pair<std::string, std::string>> calls;
  std::string id = "call-1";
  std::optional<std::string> message;
  std::vector<test::ApprovalStep> answers;
  std::vector<std::pair<std::string, std::string>> stubs, approval_stubs;
  std::optional<bool> can_ask, tools_on, autonomous;
  std::optional<std::string> cwd;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Each option takes exactly one value. This is checked before the name, so an unknown option
    // at the very end is reported as missing its value.
    if (i + 1 >= argc) return usage("missing the value of " + a);
    const std::string v = argv[++i];
    // Starts a new call with empty arguments, and a later --args replaces those of the latest
    // call: "--tool a --args X --tool b" gives a with X and b with {}.
    if (a == "--tool") calls.emplace_back(v, "{}");
    else if (a == "--args" || a == "--args-file") {
      if (calls.empty()) return usage(a + " before --tool");
      if (a == "--args") calls.back().second = v;
      else if (auto text = slurp(v)) calls.back().second = std::move(*text);
      else return usage("cannot read " + v);
    }
    else if (a == "--id") id = v;
    else if (a == "--cwd") cwd = v;
    else if (a == "--message") message = v;
    else if (a == "--can-ask") can_ask = yes(v);
    else if (a == "--tools") tools_on = yes(v);
    else if (a == "--autonomous") autonomous = yes(v);
    else if (a == "--ctx") {
      auto text = slurp(v);
      if (!text) return usage("cannot read " + v);
      // With exceptions off, text that is not JSON parses to a discarded value, which is not an
      // object either, so one check covers both cases.
      auto j = ordered_json::parse(*text, nullptr, false);
      if (!j.is_object()) return usage(v + " is not a JSON object");
      read_context(j, ctx);
    } else if (a == "--answer") {
      // Answers are kept in the order given; "drop" is a step with no reply in it.
      if (v == "approve") answers.push_back({ApprovalReply::ApproveOnce, {}, {}});
      else if (v == "always") answers.push_back({ApprovalReply::ApproveAlways, {}, {}});
      else if (v == "deny") answers.push_back({ApprovalReply::Deny, {}, {}});
      else if (v == "drop") answers.push_back({std::nullopt, {}, {}});
      else return usage("unknown answer " + v);
    } else if (a == "--stub" || a == "--approval-stub") {
      // Only the first equals sign splits, so the value may hold more of them: "read=a=b.txt" is
      // the tool read and the file a=b.txt.
      const auto eq = v.find('=');
      if (eq == std::string::npos) return usage(a + " wants NAME=VALUE");
      (a == "--stub" ? stubs : approval_stubs).emplace_back(v.substr(0, eq), v.substr(eq + 1));
    } else {
      return usage("unknown option " + a);
    }
  }
  if (calls.empty()) return usage("--tool is required");
  // Applied after the loop, so these flags win over the context file wherever --ctx stands on the
  // command line.
  if (cwd) ctx.cwd = *cwd;
  if (can_ask) ctx.can_ask = *can_ask;
  if (tools_on) ctx.harness.tools = *tools_on;
  if (autonomous) ctx.autonomous = *autonomous;

  ToolDispatcher table;
  // The real tools go in first, so a stub of the same name replaces one. Approval stubs come last
  // and win over plain stubs.
  add_turn_tools(table);
  for (const auto& [name, file] : stubs) {
    // Relative stub files are looked up under the turn's folder, so this has to follow the --cwd
    // override. The --ctx and --args-file paths are opened as given.
    const std::filesystem::path p = std::filesystem::path(file).is_absolute() ? std::filesystem::path(file) : ctx.cwd / file;
    auto text = slurp(p);
    if (!text) return usage("cannot read " + p.string());
    // The file is read once and its text kept in the tool, so repeated calls return the same
    // content.
    table[name] = [text = *text](ToolCall&) { return text; };
  }
  for (const auto& [name, answer] : approval_stubs) {
    const auto colon = answer.find(':');
    // "1:3" gives kind 1 and scope 3; "1" alone gives kind 1 and scope 2. std::stoi throws if
    // there is no number.
    const int kind = std::stoi(answer.substr(0, colon));
    const int scope = colon == std::string::npos ? 2 : std::stoi(answer.substr(colon + 1));
    table[name] = [kind, scope](ToolCall& call) {
      const bool ok = request_approval(call.state, call.site, static_cast<std::uint8_t>(kind), "stub approval",
                                       static_cast<std::uint8_t>(scope));
      // On a refusal the stub closes its own card as denied; the returned text alone does not do
      // that.
      if (!ok) end_tool_card(call.outcome, call.state.sender, kOutcomeDenied);
      return std::string(ok ? "approved" : "denied");
    };
  }

  auto [tx, rx] = core::make_channel<agent::AgentEvent>(std::nullopt);
  test::FakePane pane(std::move(rx));
  // Scripted before the first call runs, so a prompt finds its answers waiting.
  pane.script_approvals(answers);
  TurnChannel channel;
  auto [ftx, frx] = core::make_channel<OutboundItem>(std::nullopt);
  channel.outbound = std::move(ftx);

  ToolCallSite site;
  // The site holds a plain pointer, so the channel has to outlive the calls.
  site.conn = &channel;
  site.id = id;
  if (message) {
    auto m = ordered_json::parse(*message, nullptr, false);
    if (!m.is_object()) return usage("--message is not a JSON object");
    site.message.text = m.value("text", "");
    if (m.contains("calls"))
      for (const auto& c : m["calls"])
        site.message.calls.push_back(
            LoggedToolCall{c.value("call_id", ""), c.value("name", ""), c.value("arguments", "")});
  }

  std::vector<ToolResult> results;
  const auto t0 = std::chrono::steady_clock::now();
  {
    // The runner takes over the event sender and lives in its own block: its end lets the sender
    // go, which the wait for the pane to see the channel closed depends on.
    TurnToolRunner runner(ctx, std::make_shared<JournalCell>(std::nullopt), std::move(tx));
    runner.tools = std::move(table);
    for (std::size_t i = 0; i < calls.size(); ++i) {
      // The first call keeps the id as given and later ones are numbered from 2: with --id x,
      // three calls are x, x-2 and x-3.
      const std::string call_id = i == 0 ? id : id + "-" + std::to_string(i + 1);
      site.id = call_id;
      // The arguments are moved, not copied, to keep a big write from being held twice;
      // calls[i].second must not be read after this.
      results.push_back(runner.run_tool(ToolRequest{call_id, calls[i].first, std::move(calls[i].second), 0}, site));
    }
  }
  // Taken after the runner is gone, so its teardown counts, but the wait for the pane does not.
  const auto wall = std::chrono::steady_clock::now() - t0;
  // Drops the sending end of the outbound channel before its frames are read below.
  channel.outbound = {};
  (void)pane.wait_until_closed();

  // Nothing is printed until the calls are over, so the output is grouped: results, then events,
  // then frames, and the time last.
  for (auto& result : results) {
    std::string frame;
    (void)ClientFrame::serialize(ClientFrame(std::move(result)), frame);
    std::cout << "result " << frame << "\n";
  }
  for (const auto& e : pane.seen()) {
    ordered_json j;
    j["name"] = e.name;
    // Empty fields are left out, while kind and outcome are printed by event name, so a zero kind
    // still shows.
    if (!e.title.empty()) j["title"] = e.title;
    if (!e.detail.empty()) j["detail"] = e.detail;
    if (!e.text.empty()) j["text"] = e.text;
    if (e.name == "ApprovalAsked" || e.name == "AlwaysAllowed") j["kind"] = e.kind;
    if (e.name == "ToolFinished") j["outcome"] = outcome_word(e.outcome);
    std::cout << "event " << j.dump() << "\n";
  }
  // Takes what is already queued without waiting. An item that is not a ClientFrame would make
  // std::get throw.
  while (auto f = frx.try_recv()) {
    std::string text;
    (void)ClientFrame::serialize(std::get<ClientFrame>(*f), text);
    std::cout << "frame " << text << "\n";
  }
  std::cout << "wall_ms " << std::chrono::duration_cast<std::chrono::milliseconds>(wall).count() << "\n";
  return 0;
}
