#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <map>
#include <sstream>

#include "support/temp_home.h"
#include "support/test_dirs.h"

namespace {

namespace fs = std::filesystem;

// The terminal pane as a new user meets it, in the real window (tests/app/window/pane_view.sh).
class PaneViewWindow : public drav::test::TempHomeTest {
 protected:
  std::map<std::string, std::string> run() {
    const std::string server = std::to_string(100 + (::getpid() % 700));
    const std::string cmd = "timeout 600 xvfb-run -a -n " + server + " -s '-screen 0 1280x800x24' bash " +
                            std::string(DRAV_SOURCE_DIR) + "/tests/app/window/pane_view.sh " +
                            std::string(DRAV_BINARY_DIR) + "/drav " + home().string() + " 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    std::array<char, 8192> buf{};
    while (std::fgets(buf.data(), buf.size(), p) != nullptr) log_ += buf.data();
    ::pclose(p);
    std::map<std::string, std::string> out;
    std::istringstream lines(log_);
    for (std::string line; std::getline(lines, line);)
      if (auto eq = line.find('='); eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
    return out;
  }
  std::string log_;
};

// The numbers among the copied rows, in order.
std::vector<long> numbers(const std::string& text) {
  std::vector<long> out;
  std::istringstream in(text);
  for (std::string w; in >> w;)
    if (w.find_first_not_of("0123456789") == std::string::npos) out.push_back(std::stol(w));
  return out;
}

long columns(const std::string& stty) {
  std::istringstream in(stty);
  long rows = 0, cols = 0;
  in >> rows >> cols;
  return cols;
}

TEST_F(PaneViewWindow, OutputComesIntoViewAndTheFirstPaneReachesTheShell) {
  auto out = run();
  ASSERT_EQ(out["window"], "yes") << log_;
  // The first pane opens in the agent view; Escape shows the prompt and a typed command runs.
  EXPECT_EQ(out["first_view"], "agent") << log_;
  EXPECT_EQ(out["escape_prompt"], "yes") << log_;
  EXPECT_EQ(out["escape"], "ok") << log_;
  // After `ls -la /`, the newest block (`echo hi`) fills the rows right above the prompt.
  EXPECT_EQ(out["bottom_rows"], "echo hi|hi|") << log_;
  // A click on a block or on the scroll bar leaves typed keys to the prompt.
  EXPECT_EQ(out["kept"], "kept") << log_;
  EXPECT_EQ(out["bar"], "bar") << log_;
  // `seq 1 200000` ends on screen with its last lines.
  const std::vector<long> bottom = numbers(out["seq_bottom"]);
  ASSERT_FALSE(bottom.empty()) << log_;
  EXPECT_EQ(bottom.back(), 200000) << log_;
  // Shift+PageUp moves a page up: the same rows now hold lines about a page of rows earlier.
  const std::vector<long> up = numbers(out["seq_page_up"]);
  ASSERT_FALSE(up.empty()) << log_;
  const double page_rows = std::stod(out["page_height"]) / (12.0 * 16.0 / 13.0);
  EXPECT_NEAR(double(bottom.back() - up.back()), page_rows, 3.0) << log_;
  // A new split's first console is as wide as the split: as wide as its next one, and about
  // half as wide as the whole pane's.
  const long full = columns(out["full"]), first = columns(out["split_first"]), second = columns(out["split_second"]);
  EXPECT_EQ(out["split_view"], "agent") << log_;
  ASSERT_GT(full, 0) << log_;
  ASSERT_GT(second, 0) << log_;
  EXPECT_NEAR(first, second, 2) << log_;
  EXPECT_LT(first, full * 6 / 10) << log_;
  EXPECT_TRUE(fs::exists(home() / "seq.png")) << log_;
  EXPECT_TRUE(fs::exists(home() / "page-up.png")) << log_;
}

}  // namespace
