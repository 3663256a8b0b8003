// The roads back to a saved conversation in the real window under Xvfb, against the fake
// relay: one click on the landing page's "Recent activity" row, on the terminal's bar for a
// conversation left for the terminal, or on that bar's "›" opens the conversation again.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "settings/data_dirs.h"
#include "settings/session.h"
#include "support/fake_relay.h"
#include "support/temp_home.h"
#include "support/test_dirs.h"
#include "support/window_script.h"

namespace {

namespace fs = std::filesystem;

class ConversationRoadsWindow : public drav::test::TempHomeTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "convert", "tesseract"}), "")
        << "missing: run scripts/install-deps";
  }
  std::string run(const std::string& mode) {
    drav::test::FakeRelayOptions o;
    o.scenario_json = R"({"connections":[{"upgrade":{"status":101,"protocol":"23"},"steps":[
      {"expect":"turn_start","timeout_ms":60000},
      {"send":{"type":"stream","part":"text","text":"The tide is at low water at noon."}},
      {"send":{"type":"turn_end","reason":{"reason":"completed"}}}]}]})";
    drav::test::FakeRelay relay(o);
    EXPECT_TRUE(relay.started());
    temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(relay.port()));
    temp_home_.set_env("DRAV_DISABLE_CONVO_SYNC", "1");
    EXPECT_TRUE(drav::settings::save_session("tok-roads", "ada@example.com"));
    return drav::test::run_window_script("tests/app/window/conversation_roads_window.sh", "drav", home(), 240,
                                         "RELAY_LOG='" + relay.log_path().string() + "' MODE=" + mode);
  }
};

TEST_F(ConversationRoadsWindow, OneClickOnARecentActivityRowOpensIt) {
  ASSERT_TRUE(drav::settings::save_session("tok-roads", "ada@example.com"));
  const fs::path dir = drav::settings::account_conversations_dir();
  fs::create_directories(dir);
  std::ofstream(dir / "tide-tables.json")
      << R"({"title":"Tide tables","created_epoch":)" << std::time(nullptr)
      << R"(,"items":[{"User":"when is the tide low"},{"Assistant":{"text":"The tide is at low water at noon.","done":true,"usage":null,"feedback":null}}]})";
  const std::string out = run("landing");
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  ASSERT_EQ(out.find("row=none"), std::string::npos) << "no Recent activity row\n" << out;
  EXPECT_NE(out.find("opened=yes"), std::string::npos) << out;
}

// The bar stands for a conversation the pane showed; its title and its "›" both open it.
void expect_bar_opens(const std::string& mode, const std::string& out) {
  ASSERT_NE(out.find("window=yes"), std::string::npos) << mode << "\n" << out;
  ASSERT_NE(out.find("answered=yes"), std::string::npos) << mode << "\n" << out;
  ASSERT_EQ(out.find("tick=0 "), std::string::npos) << "no bar in the terminal\n" << mode << "\n" << out;
  ASSERT_NE(out.find("left=yes"), std::string::npos) << "the answer still showed\n" << mode << "\n" << out;
  // The press waited for the bar's hover fill, which was not there before the pointer came.
  EXPECT_EQ(out.find("chip_left=32 32 32\n"), std::string::npos) << mode << "\n" << out;
  EXPECT_NE(out.find("chip_hovered=yes"), std::string::npos) << mode << "\n" << out;
  EXPECT_NE(out.find("opened=yes"), std::string::npos) << mode << "\n" << out;
}

TEST_F(ConversationRoadsWindow, OneClickOnTheTerminalsBarOpensIt) { expect_bar_opens("bar", run("bar")); }

TEST_F(ConversationRoadsWindow, OneClickOnTheBarsArrowOpensIt) { expect_bar_opens("arrow", run("arrow")); }

}  // namespace
