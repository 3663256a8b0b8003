// Drav's data and configuration folders on a full disk: what could not be written costs nothing
// once space is back. The starter prompts the first start could not write come at the next start,
// a conversation that could not be saved leaves no empty file, and a setting that could not be
// saved is told once in the window, stays applied and reaches the file with a later change.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "support/fake_relay.h"
#include "support/temp_home.h"
#include "support/window_script.h"

namespace {

class FullDataFolder : public drav::test::TempHomeTest {};

TEST_F(FullDataFolder, WhatTheFullDiskRefusedIsToldAndWrittenOnceSpaceIsBack) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "convert", "tesseract", "unshare"}),
            "")
      << "missing: run scripts/install-deps";
  drav::test::FakeRelayOptions o;
  o.scenario_json = drav::test::kHelloTurnScenario;
  drav::test::FakeRelay relay(o);
  ASSERT_TRUE(relay.started());
  ASSERT_TRUE(drav::test::sign_in_at(temp_home_, relay, "tok-full"));
  const std::string out = drav::test::run_window_script("tests/app/window/full_data_folder_window.sh", "drav",
                                                        home(), 300, "RELAY_LOG='" + relay.log_path().string() + "'");
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  ASSERT_EQ(drav::test::output_number(out, "free_blocks"), 0) << out;
  ASSERT_EQ(out.find("prompt_sent=no"), std::string::npos) << out;
  ASSERT_EQ(out.find("turn_closed=no"), std::string::npos) << out;

  // Nothing of the starter prompts got written, so they are not marked as seeded; the next
  // start, with space, writes all ten.
  EXPECT_EQ(drav::test::output_number(out, "prompts_first"), 0) << out;
  EXPECT_EQ(drav::test::output_value(out, "marker_first"), "no") << out;
  EXPECT_EQ(drav::test::output_number(out, "prompts_second"), 10) << out;

  // The conversation that could not be saved left no empty file.
  EXPECT_EQ(drav::test::output_value(out, "empty_files"), "") << out;

  // The zoom change says which file could not be saved and why, once; the file keeps its old
  // record on the full disk, and the applied zoom (three steps up from 1.0) lands with the
  // change after space came back.
  // The reader takes the "j" of ".json" for a bar now and then, so the file's ending is read
  // loosely.
  const std::regex settings_notice(R"(Couldn't save settings\.\S{2,5}on \(no space left\))");
  const std::regex tabs_notice(R"(Couldn't save tab_settings\.\S{2,5}on \(no space left\))");
  EXPECT_TRUE(std::regex_search(drav::test::output_value(out, "notice_zoom"), settings_notice)) << out;
  EXPECT_EQ(drav::test::output_value(out, "zoom_full"), "None") << out;
  EXPECT_EQ(drav::test::output_value(out, "notice_again").find("Couldn't save"), std::string::npos) << out;
  EXPECT_TRUE(std::regex_search(drav::test::output_value(out, "notice_tabs"), tabs_notice)) << out;
  EXPECT_EQ(drav::test::output_value(out, "zoom_freed"), "1.5") << out;
}

}  // namespace
