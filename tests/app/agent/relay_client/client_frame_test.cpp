#include "agent/relay_client/wire/client_frame.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "app/agent/relay_client/wire/records/record_checks.h"

namespace {

using namespace drav;
using namespace drav::relay;

std::string text_of(const ClientFrame& f) {
  std::string out;
  EXPECT_TRUE(ClientFrame::serialize(f, out));
  return out;
}

TurnStart minimal_turn_start() {
  TurnStart t;
  t.conversation_id = "c1";
  t.turn_id = "t1";
  t.turn = 1;
  t.model = "auto";
  t.bias = "balanced";
  t.cwd = "/home/u/p";
  t.flags_requested = "none";
  t.client.app_version = "0.1.0";
  return t;
}

TEST(ClientFrame, SmallFramesInExactForm) {
  ToolResult plain;
  plain.id = "r1";
  plain.content = "done";
  plain.elapsed_ms = 12;
  ToolResult full = plain;
  full.outcome = ToolOutcome::Failed;
  full.version = FileVersion{3, (static_cast<unsigned __int128>(1) << 64) + 5, 9};
  full.job = JobInfo{};
  full.job->job_id = "j";
  full.job->exit_code = -1;
  full.job->bytes = 4;
  full.mutates = true;
  full.images = {{"image/png", "AA=="}};
  full.shot = WireImage{"image/png", "BB=="};
  ApprovalAnswer answer;
  answer.id = "a";
  answer.reply = ApprovalReply::ApproveAlways;
  ApprovalAnswer with_worker = answer;
  ProposedWorker worker;
  worker.call_id = "c";
  worker.name = "w";
  worker.harness = WorkerHarness::CodexCli;
  worker.model = "m";
  with_worker.workers = {worker};
  struct Case {
    ClientFrame frame;
    const char* want;
  };
  const Case cases[] = {
      {client::Cancel{}, R"({"type":"cancel"})"},
      {client::PlanMode{true}, R"({"type":"plan_mode","on":true})"},
      {client::FastForward{false}, R"({"type":"fast_forward","on":false})"},
      {client::Pong{std::numeric_limits<std::uint64_t>::max()}, R"({"type":"pong","nonce":18446744073709551615})"},
      {client::Steer{std::string("q\"b\\t\t\x1f\x7f") + "é"},
       "{\"type\":\"steer\",\"text\":\"q\\\"b\\\\t\\t\\u001f\x7f\xc3\xa9\"}"},
      {client::ApprovalPending{"p", ApprovalKind::BackgroundCommand}, R"({"type":"approval_pending","id":"p","kind":"background_command"})"},
      {client::ApprovalSettled{"p"}, R"({"type":"approval_settled","id":"p"})"},
      {client::ToolProgress{"r", 10, "tail"}, R"({"type":"tool_progress","id":"r","bytes_so_far":10,"tail":"tail"})"},
      {client::AskReply{"q", {{"q1", {}, std::nullopt}, {"q2", {"A"}, "mine"}}, false},
       R"({"type":"ask_reply","id":"q","answers":[{"id":"q1","selected":[]},{"id":"q2","selected":["A"],"custom":"mine"}],"dismissed":false})"},
      {plain, R"({"type":"tool_result","id":"r1","outcome":"ok","content":"done","elapsed_ms":12})"},
      {full,
       R"({"type":"tool_result","id":"r1","outcome":"failed","content":"done","version":{"len":3,"mtime_ns":"18446744073709551621","hash64":9},"elapsed_ms":12,"job":{"job_id":"j","exit_code":-1,"signal":null,"timed_out":false,"bytes":4,"spill":null},"mutates":true,"images":[{"media_type":"image/png","data_b64":"AA=="}],"shot":{"media_type":"image/png","data_b64":"BB=="}})"},
      {answer, R"({"type":"approval_answer","id":"a","reply":"approve_always"})"},
      {with_worker,
       R"({"type":"approval_answer","id":"a","reply":"approve_always","workers":[{"call_id":"c","name":"w","harness":"codex_cli","model":"m","task":"","command":"","layout":""}]})"},
  };
  std::vector<std::pair<std::string, std::string>> for_python;
  for (const auto& c : cases) {
    EXPECT_EQ(text_of(c.frame), c.want);
    for_python.emplace_back(text_of(c.frame), "");
  }
  // Python reads every frame and its first key is always `type`.
  auto orders = drav::test::python_key_orders([&] {
    std::vector<std::string> v;
    for (auto& [t, _] : for_python) v.push_back(t);
    return v;
  }());
  ASSERT_EQ(orders.size(), for_python.size());
  for (const auto& o : orders) EXPECT_TRUE(o.starts_with("type")) << o;
}

TEST(ClientFrame, MinimalTurnStartHasTwentyTwoKeysAfterType) {
  auto text = text_of(minimal_turn_start());
  EXPECT_EQ(text,
            R"({"type":"turn_start","protocol":23,"conversation_id":"c1","turn_id":"t1","turn":1,"messages":[],)"
            R"("model":"auto","bias":"balanced","reasoning":null,"prior_model":null,"auto_pinned":false,)"
            R"("tool_role":"normal","cwd":"/home/u/p","remote":null,"auto_approve_edits":false,)"
            R"("auto_approve_commands":false,"autonomous":false,"memory_enabled":false,"plan_mode":false,)"
            R"("calibration":null,"settled_gestures":[],"flags_requested":"none",)"
            R"("client":{"app_version":"0.1.0","platform":"posix","tool_names_available":[]}})");
  drav::test::expect_python_key_orders(
      {{text,
        "type,protocol,conversation_id,turn_id,turn,messages,model,bias,reasoning,prior_model,auto_pinned,"
        "tool_role,cwd,remote,auto_approve_edits,auto_approve_commands,autonomous,memory_enabled,plan_mode,"
        "calibration,settled_gestures,flags_requested,client;app_version,platform,tool_names_available"}});
}

TEST(ClientFrame, TurnStartCalibrationAndOptionalKeys) {
  struct Case {
    std::optional<float> calibration;
    const char* want;
  };
  const Case cases[] = {
      {1.25f, "\"calibration\":1.25,"},
      {0.1f, "\"calibration\":0.1,"},
      {1.0f, "\"calibration\":1.0,"},
      {std::nanf(""), "\"calibration\":null,"},
      {std::numeric_limits<float>::infinity(), "\"calibration\":null,"},
      {-std::numeric_limits<float>::infinity(), "\"calibration\":null,"},
  };
  for (const auto& c : cases) {
    auto t = minimal_turn_start();
    t.calibration = c.calibration;
    EXPECT_NE(text_of(t).find(c.want), std::string::npos) << c.want << " in " << text_of(t);
  }

  auto t = minimal_turn_start();
  t.project_id = "p";
  t.plan_pending = true;
  t.remote = RemoteTarget{"host", {"-p", "22"}};
  t.provider_keys = {{"zeta", "k2"}, {"alpha", "k1"}};
  t.tool_allow = std::vector<std::string>{};
  t.review = true;
  t.reminders = Reminders{2,
                          {reminder::AutonomousOn{}, reminder::CreditsLow{-5},
                           reminder::SessionContextNote{"2026-01-01", std::nullopt, "clean", ""}}};
  t.compaction = CompactionRequest{"list", true};
  t.gates = ToolGates{true, false, true};
  t.previous_end = EndReason{};
  t.client.device_id = "0123456789abcdef01234567";
  auto text = text_of(t);
  for (const char* piece : {
           R"("cwd":"/home/u/p","project_id":"p","remote":{"target":"host","args":["-p","22"]},)",
           R"("plan_mode":false,"plan_pending":true,"calibration":null,)",
           R"("provider_keys":{"alpha":"k1","zeta":"k2"},"tool_allow":[],"review":true,)",
           R"("reminders":{"at":2,"notes":[{"kind":"autonomous_on"},{"kind":"credits_low","remaining":-5},{"kind":"session_context","date":"2026-01-01","git":"clean"}]},)",
           R"("compaction":{"checklist":"list","forced":true},"gates":{"mcp":true,"desktop":false,"browser":true},)",
           R"("previous_end":{"reason":"completed"},)",
           R"("client":{"app_version":"0.1.0","platform":"posix","device_id":"0123456789abcdef01234567","tool_names_available":[]}})",
       }) {
    EXPECT_NE(text.find(piece), std::string::npos) << piece << "\nin " << text;
  }
  EXPECT_EQ(drav::test::python_key_orders({text}).size(), 1u);
}

TEST(ClientFrame, SessionContextWriter) {
  SessionContext c;
  c.date = "d";
  c.git = "g";
  c.instructions = "i";
  std::string out;
  SessionContext::write(c, out);
  EXPECT_EQ(out, R"({"date":"d","shell":null,"git":"g","instructions":"i"})");
  c.shell = "bash";
  c.check = "make";
  c.env = app::EnvFacts{};
  c.env->os = "linux";
  c.env->repo = app::RepoSummary{"main", 2};
  c.env->entries_more = 3;
  app::ToolInfo py;
  py.name = "python3";
  py.version = "3.11";
  app::ToolInfo node;
  node.name = "node";
  node.missing = true;
  c.env->runtimes = {py, node};
  out.clear();
  SessionContext::write(c, out);
  EXPECT_EQ(out,
            R"({"date":"d","shell":"bash","git":"g","instructions":"i","check":"make","env":{"os":"linux",)"
            R"("runtimes":[{"name":"python3","version":"3.11"},{"name":"node","missing":true}],)"
            R"("docker":"absent","repo":{"branch":"main","changed":2},"entries_more":3}})");
}

}  // namespace
