// `drav mcp task` as the MCP task server sees it: the real program, driven by
// tests/tools/task_parent.py, its turns served by the fake relay.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/agent/relay_client/wire/records/record_checks.h"
#include "settings/settings_store.h"
#include "support/fake_relay.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"
#include "support/test_dirs.h"

namespace drav::agent {
namespace {

using Json = nlohmann::json;

using drav::test::slurp;

// What task_parent.py reported about one run, sorted by line prefix. An unset end or an exit of -1
// means that no such line came; a line with an unknown prefix goes to bad.
struct TaskRun {
  std::vector<Json> asks;
  std::optional<Json> end;
  std::vector<std::string> bad;
  int exit = -1;
  std::string err;
};

class McpTaskChild : public test::TempHomeTest {
 protected:
  void SetUp() override {
    test::TempHomeTest::SetUp();
    work_ = std::filesystem::path(getenv("HOME")) / "work";
    std::filesystem::create_directories(work_);
  }
  // Has to come before run(): the program is a child process and finds the relay and its token
  // through the environment it inherits.
  void serve(const std::string& scenario) {
    test::FakeRelayOptions o;
    o.scenario_json = slurp(std::string(DRAV_SOURCE_DIR) + "/tests/relay/scenarios/" + scenario + ".json");
    relay_ = std::make_unique<test::FakeRelay>(o);
    temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(relay_->port()));
    temp_home_.set_env("DRAV_TOKEN", "test-token");
  }
  Json instructions(bool edit, bool run, bool can_ask, std::uint64_t deadline = 60) const {
    return {{"task", "look around"}, {"folder", work_.string()}, {"model", ""}, {"edit", edit}, {"run", run},
            {"can_ask", can_ask}, {"client", "Cl"}, {"deadline_secs", deadline}};
  }
  // Passes the script the instructions as JSON, then one word that says how to treat an approval
  // question, then optionally a settings file and the content to put in it during the task. If the
  // script's output can't be had, the result is an empty TaskRun.
  TaskRun run(const Json& s, const std::string& answer, std::vector<std::string> settings = {}) {
    std::vector<std::string> argv = {"/usr/bin/python3", std::string(DRAV_SOURCE_DIR) + "/tests/tools/task_parent.py",
                                     std::string(DRAV_BINARY_DIR) + "/drav", s.dump(), answer};
    argv.insert(argv.end(), settings.begin(), settings.end());
    TaskRun r;
    auto out = test::pipe_through(argv, "");
    if (!out) return r;
    for (const auto& line : test::lines_of(*out)) {
      if (line.starts_with("ask ")) r.asks.push_back(Json::parse(line.substr(4)));
      else if (line.starts_with("end ")) r.end = Json::parse(line.substr(4));
      else if (line.starts_with("exit ")) r.exit = std::stoi(line.substr(5));
      else if (line.starts_with("stderr ")) r.err = Json::parse(line.substr(7)).template get<std::string>();
      else r.bad.push_back(line);
    }
    return r;
  }
  // Joins the .json files under HOME, leaving out those directly in a folder named work, so a test
  // can look for a saved notice without knowing the conversation's path.
  std::string conversation_texts() const {
    std::string all;
    for (const auto& e : std::filesystem::recursive_directory_iterator(getenv("HOME")))
      if (e.path().extension() == ".json" && e.path().parent_path().filename() != "work") all += slurp(e.path());
    return all;
  }
  std::filesystem::path settings_path() const { return settings::settings_file_path(settings::load_settings_file()); }
  std::filesystem::path work_;
  std::unique_ptr<test::FakeRelay> relay_;
};

TEST_F(McpTaskChild, NoInstructionsIsABadSpec) {
  // With sh -c the next argument becomes $0, so the program's path needs no quoting inside the
  // script. Standard output then holds two lines: the end message and the exit code.
  auto out = test::pipe_through({"/bin/sh", "-c", "\"$0\" mcp task </dev/null 2>/dev/null; echo $?",
                                 std::string(DRAV_BINARY_DIR) + "/drav"},
                                "");
  ASSERT_TRUE(out);
  const auto lines = test::lines_of(*out);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "2");
  const auto end = Json::parse(lines[0]);
  EXPECT_EQ(end["end"]["ending"], "bad_spec");
  EXPECT_EQ(end["end"]["message"], "the task never received its instructions");
  const auto missing = run({{"task", "x"}, {"folder", (work_ / "nope").string()}, {"model", ""}, {"edit", false},
                            {"run", false}, {"can_ask", false}, {"client", "c"}, {"deadline_secs", 5}},
                           "approve");
  // Exit code 2 goes with a task that could not start; the edit test below expects 0 even when the
  // task ends on an expired approval.
  EXPECT_EQ(missing.exit, 2);
  ASSERT_TRUE(missing.end);
  EXPECT_EQ((*missing.end)["message"], "the task's folder is not a directory");
}

TEST_F(McpTaskChild, AReadOnlyTaskReportsItsAnswer) {
  serve("streamed_answer");
  const auto r = run(instructions(false, false, false), "approve");
  // The streamed part is evaluated only if the check fails, so front() isn't called on an empty
  // list.
  EXPECT_TRUE(r.bad.empty()) << r.bad.front();
  EXPECT_EQ(r.exit, 0);
  ASSERT_TRUE(r.end);
  EXPECT_EQ((*r.end)["ending"], "done");
  EXPECT_EQ((*r.end)["result"], "Hello there");
  EXPECT_TRUE(r.asks.empty());
  // The relay's log holds what the program sent, so the permission text is checked in the request
  // itself.
  std::string sent;
  for (const auto& l : relay_->log_lines())
    if (l.find("turn_start") != std::string::npos) sent += l;
  EXPECT_NE(sent.find("Editing files here: NOT available"), std::string::npos);
  EXPECT_NE(sent.find("Running commands here: NOT available"), std::string::npos);
  EXPECT_NE(r.err.find("drav-mcp-task: done \xE2\x80\x94 "), std::string::npos) << r.err;
}

TEST_F(McpTaskChild, AnEditIsAskedOfTheClient) {
  struct Case {
    std::string answer, ending;
    bool written;
  };
  for (const Case& c : {Case{"approve", "done", true}, Case{"expired", "approval_expired", false},
                        Case{"close", "approval_unreachable", false}}) {
    // Without this, a file from the approved round would make the later rounds look as if they had
    // written it.
    std::filesystem::remove(work_ / "new.txt");
    serve("edit_approval");
    const auto r = run(instructions(false, false, true), c.answer);
    ASSERT_TRUE(r.end) << c.answer << r.err;
    EXPECT_EQ((*r.end)["ending"], c.ending) << c.answer;
    ASSERT_EQ(r.asks.size(), 1u);
    EXPECT_EQ(r.asks[0]["id"], "1");
    EXPECT_EQ(r.asks[0]["kind"], "edit");
    EXPECT_EQ(std::filesystem::exists(work_ / "new.txt"), c.written) << c.answer;
    EXPECT_EQ((*r.end)["approvals_asked"], 1);
    EXPECT_EQ(r.exit, 0);
    relay_.reset();
  }
}

TEST_F(McpTaskChild, AGrantRemovedMidTaskIsAskedAgain) {
  auto s = settings::load_settings_file();
  s.mcp_folders = {{work_.string(), true, false}};
  settings::save_settings_file(s);
  const auto path = settings_path();
  ASSERT_TRUE(std::filesystem::exists(path));
  auto without = Json::parse(slurp(path));
  // The same settings with the folder list emptied, which the script puts in place while the task
  // runs. The instructions still say that editing is allowed, so the program must look at the
  // grant again when the edit comes.
  without["mcp_folders"] = Json::array();
  const std::string granted = slurp(path);
  for (const bool can_ask : {true, false}) {
    // The previous round left the file without the grant, so it is put back. The temporary stream
    // closes at the end of the statement, before the program starts.
    std::ofstream(path) << granted;
    serve("edit_approval");
    const auto r = run(instructions(true, false, can_ask), "deny", {path.string(), without.dump()});
    ASSERT_TRUE(r.end) << r.err;
    // The prompt said allowed; the grant's removal made it an ask, or a refusal without one.
    EXPECT_EQ(r.asks.size(), can_ask ? 1u : 0u);
    // A refusal made without asking counts as denied too.
    EXPECT_EQ((*r.end)["approvals_denied"], 1);
    EXPECT_FALSE(std::filesystem::exists(work_ / "new.txt"));
    if (!can_ask) {
      EXPECT_NE(conversation_texts().find("\xE2\x9C\x97 Refused \xE2\x80\x94 an outside app's task needs this folder's permission"),
                std::string::npos);
    }
    relay_.reset();
  }
}

TEST_F(McpTaskChild, ADeadlineEndsAnOpenAsk) {
  serve("edit_approval");
  // The limit is 0 seconds and the parent gives no answer, so the question is opened and the
  // deadline closes it. Both notices must be in the saved files, one for the question and one for
  // the turn.
  const auto r = run(instructions(false, false, true, 0), "silent");
  ASSERT_TRUE(r.end) << r.err;
  EXPECT_EQ((*r.end)["ending"], "deadline");
  EXPECT_EQ((*r.end)["message"], "the task ran past its time limit");
  const auto saved = conversation_texts();
  EXPECT_NE(saved.find("\xE2\x8F\xB1 Denied \xE2\x80\x94 the job's deadline passed while this question was open."), std::string::npos);
  EXPECT_NE(saved.find("\xE2\x8F\xB1 The job's deadline passed before this turn finished."), std::string::npos);
}

}  // namespace
}  // namespace drav::agent
