/*
 * Checks how the program picks its mode from the command line, first as a function and then by
 * running the built binary and comparing what it prints and its exit code. The table test calls
 * dispatch_mode directly; the others build a shell command, pass it to run() and read the captured
 * text. The last test adds a temporary home with a .env file, and tells from which log file
 * appears which setting was obeyed.
 */
#include "startup/lib.h"

#include <array>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

namespace drav::app {
namespace {

TEST(AppMain, DispatchComparesTheFirstArgumentExactly) {
  using V = std::vector<std::string>;
  struct Case {
    V args;
    Mode mode;
  };
  // Anything not matched exactly opens the window, so "REVIEW", "--Version" and a "review" in
  // second place all give Window. Only mcp looks at the second word here: serve and task select
  // the server, while "Serve" stays with the command line.
  const Case cases[] = {
      {{}, Mode::Window},
      {{"review"}, Mode::Review},
      {{"REVIEW"}, Mode::Window},
      {{"x", "review"}, Mode::Window},
      {{"-v"}, Mode::Version},
      {{"--version"}, Mode::Version},
      {{"--Version"}, Mode::Window},
      {{"-h"}, Mode::Help},
      {{"whatsnew"}, Mode::Whatsnew},
      {{"mcp"}, Mode::McpCli},
      {{"mcp", "list"}, Mode::McpCli},
      {{"mcp", "serve"}, Mode::McpServer},
      {{"mcp", "task"}, Mode::McpServer},
      {{"mcp", "Serve"}, Mode::McpCli},
      {{"ide"}, Mode::Ide},
      {{"skill", "list"}, Mode::Skill},
      {{"prompt"}, Mode::Prompt},
      {{"/some/dir"}, Mode::Window},
  };
  for (const auto& c : cases) {
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    EXPECT_EQ(dispatch_mode(c.args), c.mode) << joined;
  }
}

// Returns the command's standard output and stores its exit code in status. Standard error is
// captured only when the command itself redirects it with 2>&1.
std::string run(const std::string& cmd, int* status) {
  std::string out;
  FILE* p = ::popen(cmd.c_str(), "r");
  std::array<char, 512> buf{};
  while (std::fgets(buf.data(), buf.size(), p) != nullptr) out += buf.data();
  // pclose gives a wait status, not the exit code: an exit with 2 arrives as 512, and WEXITSTATUS
  // turns it back into 2.
  int rc = ::pclose(p);
  *status = WEXITSTATUS(rc);
  return out;
}

const std::string kDrav = std::string(DRAV_BINARY_DIR) + "/drav";

TEST(AppMain, PrintingModes) {
  // The help is compared as a whole, so a changed word or column must be changed here too. The
  // version comes from version(), so a new version number needs no edit.
  const std::string want_help = "drav " + std::string(version()) +
                                " \u2014 agentic terminal\n"
                                "\n"
                                "USAGE: drav [OPTIONS] [DIR]\n"
                                "drav [SUBCOMMAND]\n"
                                "\n"
                                "OPTIONS:\n"
                                "  -p, --path DIR   Open in DIR (same as positional DIR)\n"
                                "\n"
                                "SUBCOMMANDS:\n"
                                "  (none)      Launch the terminal\n"
                                "  skill       Skills: list, new, add (import), enable, disable (drav skill help)\n"
                                "  prompt      Prompts: list, new, run (drav prompt help)\n"
                                "  mcp         MCP servers: list, add, import, enable, disable, serve (drav mcp help)\n"
                                "  ide serve   Serve Drav's agent to the VS Code extension\n"
                                "  review      Review a pull request, read-only (drav review --help)\n"
                                "  --version   Print the version\n"
                                "  whatsnew    Show release notes\n"
                                "  --help      Show this help\n";
  int rc = -1;
  for (const char* flag : {" --help", " -h"}) {
    EXPECT_EQ(run(kDrav + flag, &rc), want_help) << flag;
    EXPECT_EQ(rc, 0) << flag;
  }
  EXPECT_EQ(run(kDrav + " --version", &rc), "drav " + std::string(version()) + "\n");
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(run(kDrav + " whatsnew", &rc),
            "Drav \u2014 an agentic terminal.\n"
            "  \u2022 Intro to Blocks: pixel-perfect zero state landing screen\n");
  EXPECT_EQ(rc, 0);
}

TEST(AppMain, IdeWithoutServePrintsUsage) {
  int rc = -1;
  // A usage error exits with 2, unlike the requested help above, which exits with 0.
  EXPECT_EQ(run(kDrav + " ide 2>&1", &rc), ide_usage_text());
  EXPECT_EQ(rc, 2);
  run(kDrav + " ide serve extra 2>&1", &rc);
  EXPECT_EQ(rc, 2);
}

// skill, prompt and every mcp verb but serve and task reach the library's command line.
TEST(AppMain, LibraryWordsReachTheirCommandLine) {
  for (const char* word : {"skill", "prompt", "mcp"}) {
    int rc = -1;
    const std::string out = run(kDrav + " " + word + " frobnicate 2>&1", &rc);
    // Only the start is compared, so the usage text after the dash can change without breaking
    // this test.
    EXPECT_TRUE(out.starts_with("`drav " + std::string(word) + " frobnicate` is not a command.\n\ndrav " + word +
                                " \xE2\x80\x94 "))
        << out;
    EXPECT_EQ(rc, 2) << word;
  }
}

}  // namespace
}  // namespace drav::app

#include <filesystem>
#include <fstream>

#include "support/temp_home.h"
#include "support/test_dirs.h"

namespace drav::app {
namespace {

class AppMainDotenv : public test::TempHomeTest {};

// The review mode runs before .env and logging; every other mode reads the .env (which may
// not name the log) and logs where the environment says.
TEST_F(AppMainDotenv, ReviewSkipsDotenvAndLogging) {
  auto dir = home() / "proj";
  std::filesystem::create_directories(dir);
  auto dbg = home() / "dbg.log";
  auto planted = home() / "planted.log";
  // The .env and the environment name different log files, so the file that exists afterwards
  // shows which one won.
  std::ofstream(dir / ".env") << "DRAV_DEBUG_LOG=" << planted.string() << "\n";
  const std::string env = "env DRAV_DEBUG_LOG=" + dbg.string() + " ";
  int rc = -1;
  // The order of the redirections sends standard error to the pipe and drops standard output, so
  // said holds only messages.
  std::string said = run("cd " + dir.string() + " && " + env + kDrav + " review 2>&1 >/dev/null", &rc);
  // This must be checked before the --version run below, which creates the same file.
  EXPECT_FALSE(std::filesystem::exists(dbg));
  EXPECT_EQ(said.find(".env"), std::string::npos) << said;
  said = run("cd " + dir.string() + " && " + env + kDrav + " --version 2>&1", &rc);
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(std::filesystem::exists(dbg));
  EXPECT_FALSE(std::filesystem::exists(planted));
  EXPECT_NE(said.find("drav: ignored DRAV_DEBUG_LOG from " + (dir / ".env").string()), std::string::npos) << said;
}

}  // namespace
}  // namespace drav::app
