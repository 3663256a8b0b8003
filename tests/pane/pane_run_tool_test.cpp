/*
 * Runs the built pane-run tool as a child process, once under dash and once under bash, and checks
 * the JSON it prints for the finished command. run_tool collects its stdout through a pipe; the
 * test parses that text.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "drav/core/json/value.h"
#include "support/test_dirs.h"

namespace {

std::string run_tool(const std::string& shell) {
  std::string cmd = std::string(DRAV_BINARY_DIR) + "/tests/tools/pane-run --width 4000 --char 9 --shell " + shell +
                    " -- 'stty size; printf \"\\033[31mred\\033[0m\\n\"; exit 3'";
  std::string out;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

TEST(PaneRunTool, PrintsFinishedBlockForEachShell) {
  for (const char* shell : {"/bin/dash", "/bin/bash"}) {
    auto parsed = drav::json::parse_value(run_tool(shell));
    ASSERT_TRUE(parsed) << shell;
    const auto& b = *parsed;
    EXPECT_EQ(b["state"], "Failed") << shell;
    EXPECT_EQ(b["exit_code"], 3) << shell;
    // stty size prints rows, then columns: a width of 4000 at 9 per character gives 4000 / 9 = 444
    // whole columns.
    EXPECT_NE(b["output"].get<std::string>().find("50 444"), std::string::npos) << shell;
    bool red = false;
    for (const auto& line : b["lines"])
      for (const auto& span : line["spans"])
        if (span["text"] == "red" && span["fg"] == drav::json::Value::array({205, 49, 49})) red = true;
    EXPECT_TRUE(red) << shell;
  }
}

}  // namespace
