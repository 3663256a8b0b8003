// The tool-call test program end to end: one call through the real runner, as a separate process.
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "drav/platform/command.h"
#include "support/temp_home.h"
#include "support/test_dirs.h"

namespace {

using namespace drav;
namespace fs = std::filesystem;

// What one run printed, sorted by the first word of each line. wall_ms starts at -1 so that a run
// which printed no time fails the check for at least 0.
struct Printed {
  nlohmann::json result;
  std::vector<nlohmann::json> events;
  std::vector<nlohmann::json> frames;
  long wall_ms = -1;
};

// Runs the built program with a temporary home and a project folder inside it. The .env there has
// two secret-looking values and a harmless PORT, which is why the masking test expects a count of
// 2.
class ToolRunnerCli : public drav::test::TempHomeTest {
 protected:
  void SetUp() override {
    work_ = home() / "work";
    fs::create_directories(work_);
    std::ofstream(work_ / ".env") << "DB_PASSWORD=hunter2\nAPI_TOKEN=abc\nPORT=8080\n";
    fs::create_directories(home() / "scratch");
    temp_home_.set_env("TMPDIR", (home() / "scratch").string());
  }

  // Starts the program in the work folder and turns its output into a Printed. Standard input is
  // null, so a read from it ends at once instead of hanging the test.
  Printed run(std::vector<std::string> args) {
    platform::Command cmd((fs::path(DRAV_BINARY_DIR) / "tests/tools/tool-call").string());
    cmd.arg("--cwd").arg(work_.string()).args(args);
    cmd.set_stdin(platform::Stdio::null());
    auto out = cmd.output();
    // This is EXPECT because gtest's ASSERT macros cannot be used in a function that returns a
    // value. The early return below does the stopping.
    EXPECT_TRUE(out);
    Printed p;
    if (!out) return p;
    EXPECT_TRUE(out->status.success()) << out->stderr_text;
    std::istringstream in(out->stdout_text);
    for (std::string line; std::getline(in, line);) {
      // A line without a space gives npos, and npos + 1 wraps to 0, so head and rest are both the
      // whole line. Lines with an unknown first word are skipped.
      const auto sp = line.find(' ');
      const std::string head = line.substr(0, sp), rest = line.substr(sp + 1);
      if (head == "result") p.result = nlohmann::json::parse(rest);
      else if (head == "event") p.events.push_back(nlohmann::json::parse(rest));
      else if (head == "frame") p.frames.push_back(nlohmann::json::parse(rest));
      else if (head == "wall_ms") p.wall_ms = std::stol(rest);
    }
    return p;
  }
  static std::vector<std::string> names(const Printed& p) {
    std::vector<std::string> out;
    for (const auto& e : p.events) out.push_back(e["name"]);
    return out;
  }
  fs::path work_;
};

TEST_F(ToolRunnerCli, ASecretReadIsRefusedWithNobodyToAsk) {
  auto p = run({"--tool", "read_file", "--args", R"({"path":".env"})", "--stub", "read_file=.env", "--can-ask", "no"});
  EXPECT_EQ(p.result["outcome"], "denied");
  EXPECT_EQ(p.result["content"],
            "<read_file was not run: .env holds credentials, and Drav asks a person before a file like that is read "
            "into a conversation. This turn runs with nobody to ask, so the read was refused. Work without its values, "
            "and say plainly that you could not read it.>");
  // No frames means that the relay was not told of a pending approval, as there was none to wait
  // for.
  EXPECT_TRUE(p.frames.empty());
}

TEST_F(ToolRunnerCli, AnApprovedSecretReadIsMasked) {
  auto p = run({"--tool", "read_file", "--args", R"({"path":".env"})", "--stub", "read_file=.env", "--can-ask", "yes",
                "--answer", "approve"});
  EXPECT_EQ(p.result["outcome"], "ok");
  // The blank line before the closing tag comes from the file's own last newline followed by the
  // wrapper's. The note about masking stands outside the wrapped data, so it reads as Drav's words
  // and not as file content.
  EXPECT_EQ(p.result["content"],
            "<untrusted-data source=\"read_file\">\nDB_PASSWORD=[REDACTED]\nAPI_TOKEN=[REDACTED]\nPORT=8080\n\n"
            "</untrusted-data>\n[Drav masked 2 secret-looking values in this result before sending it to you; each "
            "reads [REDACTED]. The real value is still on the user's computer. Never write [REDACTED] into a file.]");
  EXPECT_EQ(names(p), (std::vector<std::string>{"ApprovalAsked", "SecretsMasked"}));
  EXPECT_EQ(p.events[0]["kind"], 4);
  EXPECT_EQ(p.events[1]["text"], "Masked 2 secret-looking values in read_file's result before it was sent to the model");
  ASSERT_EQ(p.frames.size(), 2u);
  // The frame can be compared as text because nlohmann::json keeps object keys sorted, which makes
  // the dump the same on every run.
  EXPECT_EQ(p.frames[0].dump(), R"({"id":"call-1","kind":"command","type":"approval_pending"})");
}

// Neither switching the tools option off nor running autonomously skips the question for a secret
// file, and the answer is still obeyed.
TEST_F(ToolRunnerCli, HardeningOffAndAutonomousStillAsksForASecretRead) {
  auto p = run({"--tool", "read_file", "--args", R"({"path":".env"})", "--stub", "read_file=.env", "--tools", "off",
                "--autonomous", "yes", "--answer", "deny"});
  EXPECT_EQ(p.result["outcome"], "denied");
  ASSERT_FALSE(p.events.empty());
  EXPECT_EQ(p.events[0]["name"], "ApprovalAsked");
  EXPECT_EQ(p.events[0]["kind"], 4);
}

TEST_F(ToolRunnerCli, WithNobodyToAskRefusalsComeAtOnceAndSendNoFrames) {
  struct Case {
    std::vector<std::string> args;
    std::string label;
    std::string start;
  };
  const Case cases[] = {
      {{"--tool", "run_command", "--args", R"({"command":"git push -f"})"},
       "Not run \xE2\x80\x94 it cannot be undone", "<run_command was not run: `git push -f` force-pushes"},
      {{"--tool", "write_file", "--args", R"({"path":"../x"})"},
       "Not changed \xE2\x80\x94 outside this project",
       "<write_file was not run: it writes " + (home() / "x").string() + ", which is outside this project"},
      {{"--tool", "probe", "--approval-stub", "probe=0:0"}, "", "denied"},  // denied: left bare
  };
  for (const auto& c : cases) {
    // args[0] is the flag "--tool", so args[1] is the tool's name.
    SCOPED_TRACE(c.args[1]);
    auto args = c.args;
    args.insert(args.end(), {"--can-ask", "no"});
    auto p = run(args);
    const std::string content = p.result["content"];
    EXPECT_TRUE(content.starts_with(c.start)) << content;
    EXPECT_EQ(p.result["outcome"], "denied");
    EXPECT_TRUE(p.frames.empty());
    EXPECT_GE(p.wall_ms, 0);
    // The short limit shows that the refusal did not wait for an answer that cannot come. It
    // covers the time the program reports, not the start of the process.
    EXPECT_LT(p.wall_ms, 100);
    if (!c.label.empty()) {
      ASSERT_FALSE(p.events.empty());
      EXPECT_EQ(p.events[0]["title"], c.label);
    }
    for (const auto& e : p.events) EXPECT_NE(e["name"], "ApprovalAsked");
  }
}

// edit_file is routed to the harness's edit tool: a file never read in the conversation is
// refused before any card. The command keeps no ledger file, which the refusal says.
TEST_F(ToolRunnerCli, EditFileReachesTheHarnessEditTool) {
  std::ofstream(work_ / "a.txt") << "abc";
  auto p = run({"--tool", "edit_file", "--args", R"({"path":"a.txt","old_string":"b","new_string":"B"})"});
  const std::string content = p.result["content"];
  EXPECT_EQ(content,
            "<error: FS_NOT_OBSERVED \xE2\x80\x94 a.txt exists and there is no observation on record for this "
            "conversation (the ledger beside it could not be opened, so only what was read in this turn counts) "
            "\xE2\x80\x94 read it first, then retry>");
  // The outcome is failed and not denied: the refusal comes from the edit tool itself, not from an
  // approval.
  EXPECT_EQ(p.result["outcome"], "failed");
  for (const auto& e : p.events) EXPECT_NE(e["name"], "ApprovalAsked");
}

// A link then "..", or a NUL the kernel stops at, once led the change tools out of the project
// and read_file past the secret guard.
TEST_F(ToolRunnerCli, PathsThatLeaveTheProjectChangeNothingThere) {
  const fs::path out = home() / "out";
  fs::create_directories(out / "deep");
  // The kernel follows lnk to out/deep before it applies "..", so lnk/../victim.txt is
  // out/victim.txt. Tidying the text alone would give work/victim.txt, which looks as if it were
  // inside the project.
  fs::create_symlink(out / "deep", work_ / "lnk");
  const fs::path ctx_file = home() / "ctx.json";
  // Both kinds of approval are granted in advance, so a denial below can only be due to the path.
  std::ofstream(ctx_file) << R"({"auto_approve_edits":true,"auto_approve_commands":true})";
  // The length of 14 keeps the leading NUL, which a plain literal would end at. As text, the two
  // ".." steps remove the victim's name and "out", leaving work/f inside the project, while the
  // kernel stops at the NUL and would open out/victim.txt.
  const nlohmann::json victim = (out / "victim.txt").string() + std::string("\0/../../work/f", 14);
  for (const nlohmann::json& path : {nlohmann::json("lnk/../victim.txt"), victim}) {
    const std::pair<std::string, nlohmann::json> calls[] = {
        {"write_file", {{"path", path}, {"content", "changed\n"}}},
        {"apply_patch",
         {{"path", path}, {"edits", nlohmann::json::array({{{"old_string", "kept"}, {"new_string", "changed"}}})}}},
        {"edit_file", {{"path", path}, {"old_string", "kept"}, {"new_string", "changed"}}},
        {"delete_file", {{"path", path}}},
    };
    for (const auto& [tool, args] : calls) {
      SCOPED_TRACE(tool + " " + path.dump());
      // The file is written afresh for each call, so a change made by one tool cannot fail the
      // check of the next.
      std::ofstream(out / "victim.txt") << "kept\n";
      auto p = run({"--tool", tool, "--args", args.dump(), "--ctx", ctx_file.string(), "--can-ask", "no"});
      EXPECT_EQ(p.result["outcome"], "denied") << p.result["content"];
      std::ifstream in(out / "victim.txt");
      std::stringstream now;
      now << in.rdbuf();
      EXPECT_EQ(now.str(), "kept\n");
    }
  }
}

TEST_F(ToolRunnerCli, ASecretReadCutAtANulIsRefusedUnread) {
  // The nine bytes are .env, a NUL and .txt. As text the name ends in .txt, but the kernel would
  // open .env. The path is refused for its control character, so the answer differs from the usual
  // one for secrets.
  const nlohmann::json args = {{"path", std::string(".env\0.txt", 9)}};
  auto p = run({"--tool", "read_file", "--args", args.dump(), "--can-ask", "no"});
  EXPECT_EQ(p.result["outcome"], "denied");
  EXPECT_EQ(p.result["content"], "<error: the path contains a control character>");
  EXPECT_TRUE(p.frames.empty());
}

}  // namespace
