/*
 * Runs a typing script against the real window and compares the text it reports with the text
 * expected.
 */
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "support/temp_home.h"
#include "support/window_script.h"

namespace {

// Keys sent in one burst reach the prompt whole and in order (tests/app/window/typing_burst.sh).
class TypingBurstWindow : public drav::test::TempHomeTest {};

TEST_F(TypingBurstWindow, ShiftedKeysAndABackspaceInABurstTypeWhatWasSent) {
  const std::string log = drav::test::run_window_script("tests/app/window/typing_burst.sh", "drav", home(), 300);
  std::map<std::string, std::string> out;
  std::istringstream lines(log);
  // Splits at the first equals sign, so a value may contain more of them; a repeated key keeps its
  // last value.
  for (std::string line; std::getline(lines, line);)
    if (auto eq = line.find('='); eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
  ASSERT_EQ(out["window"], "yes") << log;
  EXPECT_EQ(out["typed"], "Ab1 \"Q\" xEND") << log;
}

}  // namespace
