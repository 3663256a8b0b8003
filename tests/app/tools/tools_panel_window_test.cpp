// The tools panel in the real window under Xvfb: the chord opens it, the Search icon switches
// to search in files, whose query, typed with no click into the field, finds a file of the
// working folder through rg; the global-search chord does the same.
#include <gtest/gtest.h>

#include <string>

#include "support/file_bytes.h"
#include "support/temp_home.h"
#include "support/test_dirs.h"
#include "support/window_script.h"

namespace {

class ToolsPanelWindow : public drav::test::TempHomeTest {};

TEST_F(ToolsPanelWindow, TheChordOpensThePanelAndSearchFindsAFile) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "rg"}), "");
  drav::test::write_file(home() / "work" / "notes" / "hello.txt", "one\nthe needle is here\n");
  std::string hay;
  for (int i = 0; i < 10; ++i) hay += "a haystack line " + std::to_string(i) + "\n";
  drav::test::write_file(home() / "work" / "notes" / "hay.txt", hay);
  const std::string cmd = "timeout 200 " + std::string(DRAV_SOURCE_DIR) + "/tests/support/x-run 1280x800x24 bash " +
                          std::string(DRAV_SOURCE_DIR) + "/tests/app/tools/tools_panel_window.sh " +
                          std::string(DRAV_BINARY_DIR) + "/drav " + home().string() + " 2>&1";
  const std::string out = drav::test::command_output(cmd);
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  ASSERT_EQ(out.find("panel=none"), std::string::npos) << out;
  // The dark theme's panel fill, its right edge line, and the pane area's own colour beyond.
  EXPECT_NE(out.find("fill_px=050505"), std::string::npos) << out;
  EXPECT_NE(out.find("edge_px=1e1e1e"), std::string::npos) << out;
  EXPECT_EQ(out.find("beyond_px=1e1e1e"), std::string::npos) << out;
  // Typed straight after the click on the Search icon: the field has the keys.
  const auto first = drav::test::output_number(out, "highlight_pixels");
  EXPECT_GT(first, 20) << out;
  // After the global-search chord the new query replaced the old one: ten highlighted lines
  // instead of one (the old hits left standing, or no hits, means the keys went elsewhere).
  EXPECT_GT(drav::test::output_number(out, "chord_highlight_pixels"), 5 * first) << out;
  // Choosing a tab in the strip is stored.
  EXPECT_NE(out.find("stored=\"tools_view\":\"search\""), std::string::npos) << out;
}

}  // namespace

namespace {

class MemoryConsentWindow : public drav::test::TempHomeTest {};

// Before consent the Memory tab shows a card whose column is the panel less 14 points a side:
// the paragraph wraps there, so none of its words runs past the panel's right edge.
TEST_F(MemoryConsentWindow, TheConsentParagraphWrapsInsideThePanel) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "convert", "python3"}), "");
  const std::string out =
      drav::test::run_window_script("tests/app/tools/memory_consent_window.sh", "drav", home(), 180);
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  ASSERT_EQ(out.find("panel_top=none"), std::string::npos) << out;
  EXPECT_LE(drav::test::output_number(out, "text_right"), 290 - 14) << out;
  // The whole text at 11.5 points in a 262-point column takes more than two lines.
  EXPECT_GE(drav::test::output_number(out, "text_lines"), 3) << out;
}

}  // namespace
