// The code review panel reached by the user's own keys in the real window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/temp_home.h"
#include "support/window_script.h"

namespace {

class ReviewWindow : public drav::test::TempHomeTest {};

// The chord opens the panel; its language bar's Enable starts clangd (the project has a
// Makefile) and the title row's label turns green once the server answers; the chord closes it.
TEST_F(ReviewWindow, TheReviewChordOpensThePanelWhoseLanguageBarStartsTheServer) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "convert", "python3", "git", "clangd"}), "")
      << "missing: run scripts/install-deps";
  const std::filesystem::path work = home() / "work";
  std::filesystem::create_directories(work);
  std::ofstream(work / "a.txt") << "one\n";
  std::ofstream(work / "Makefile") << "all:\n";
  ASSERT_EQ(std::system(("cd '" + work.string() +
                         "' && git init -q -b main && git add -A && git -c user.email=a@b -c user.name=t commit -q -m i")
                            .c_str()),
            0);
  std::ofstream(work / "a.txt") << "two\n";
  const std::string out = drav::test::run_window_script("tests/app/window/review_window.sh", "drav", home(), 300);
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  // Open, the panel's caption lights its row in the right half; closed again, the row is the
  // empty terminal's once more.
  EXPECT_EQ(drav::test::output_number(out, "lit_closed"), 0) << out;
  EXPECT_GT(drav::test::output_number(out, "lit_open"), 40) << out;
  EXPECT_EQ(drav::test::output_number(out, "lit_closed_again"), 0) << out;
  EXPECT_EQ(drav::test::output_number(out, "green_before"), 0) << out;
  EXPECT_GT(drav::test::output_number(out, "green_after"), 10) << out;
}

}  // namespace
