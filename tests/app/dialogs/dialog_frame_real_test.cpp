// The framed account menu in the real window under Xvfb: a click on the title bar's account disc
// opens it in the popup fill with its outline and shadow, and Escape closes it; opened again,
// it fades in over several frames.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_home.h"
#include "support/window_script.h"

namespace {

class DialogFrameReal : public drav::test::TempHomeTest {};

TEST_F(DialogFrameReal, TheAccountMenuOpensFramedAndClosesOnEscape) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "convert", "python3"}), "");
  const std::string out = drav::test::run_window_script("tests/app/dialogs/account_menu_window.sh", "drav", home(), 240,
                                                          "DRAV_RELAY_URL=http://127.0.0.1:9");
  ASSERT_NE(out.find("before=none\n"), std::string::npos) << out;
  ASSERT_EQ(out.find("menu=none"), std::string::npos) << out;
  // The dark popup outline RGB(57,57,57) beside the fill RGB(34,34,34).
  EXPECT_NE(out.find("outline=57 57 57\n"), std::string::npos) << out;
  // The shadow darkens what lies just below the menu compared with further down.
  const auto grey = [&](const std::string& key) { return drav::test::output_number(out, key); };
  EXPECT_LT(grey("shadow"), grey("beyond")) << out;
  EXPECT_NE(out.find("closed=yes"), std::string::npos) << out;
}

// "rrggbb" to its three channels.
std::array<int, 3> channels(const std::string& hex) {
  const unsigned v = unsigned(std::stoul(hex, nullptr, 16));
  return {int(v >> 16), int((v >> 8) & 0xff), int(v & 0xff)};
}

TEST_F(DialogFrameReal, TheAccountMenuFadesInFrameByFrame) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "convert", "python3"}), "");
  const std::string out = drav::test::run_window_script("tests/app/dialogs/dialog_fade_window.sh", "tests/tools/frame-window",
                                                          home(), 240, "DRAV_RELAY_URL=http://127.0.0.1:9");
  ASSERT_EQ(out.find("menu=none"), std::string::npos) << out;
  ASSERT_NE(out.find("fill_at_point=34 34 34\n"), std::string::npos) << out;
  ASSERT_NE(out.find("closed=yes"), std::string::npos) << out;
  // The colours the point took, each change once: what lay under the menu, the fade's steps,
  // and the dark popup fill RGB(34,34,34).
  std::vector<std::string> seen;
  std::stringstream list(drav::test::output_value(out, "probe"));
  for (std::string c; std::getline(list, c, '|');) seen.push_back(c);
  ASSERT_GE(seen.size(), 2u) << out;
  EXPECT_EQ(seen.back(), "222222") << out;
  const auto under = channels(seen.front());
  const auto fill = channels(seen.back());
  ASSERT_NE(under, fill) << out;
  // Over the toolkit's animation time (1/12 s) at 16 ms a frame: several frames part-way, each
  // nearer the fill than the one before.
  int steps = 0;
  int last_distance = 1 << 30;
  for (std::size_t i = 1; i + 1 < seen.size(); ++i) {
    const auto c = channels(seen[i]);
    int distance = 0;
    for (int k = 0; k < 3; ++k) {
      EXPECT_GE(c[k], std::min(under[k], fill[k])) << seen[i] << "\n" << out;
      EXPECT_LE(c[k], std::max(under[k], fill[k])) << seen[i] << "\n" << out;
      distance += std::abs(c[k] - fill[k]);
    }
    EXPECT_LT(distance, last_distance) << seen[i] << "\n" << out;
    last_distance = distance;
    ++steps;
  }
  EXPECT_GE(steps, 3) << out;
}

}  // namespace
