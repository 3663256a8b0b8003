// The attachment notice in the real window under Xvfb at the window's smallest size: twelve
// pictures picked through the attach chip's file dialog (DRAV_TEST_ATTACH answers it) add ten
// chips, which reach past the pane's edge, and the notice that skips the other two wraps across
// the composer below them, its words whole on the screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/fake_relay.h"
#include "support/image_fixtures.h"
#include "support/temp_home.h"
#include "support/window_script.h"

namespace {

namespace fs = std::filesystem;

class AttachNoticeWindow : public drav::test::TempHomeTest {};

TEST_F(AttachNoticeWindow, TenPicturesAtTheSmallestWindowLeaveTheSkippedNoticeReadable) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "convert", "tesseract"}), "")
      << "missing: run scripts/install-deps";
  drav::test::FakeRelayOptions o;
  o.scenario_json = R"({"connections":[{"upgrade":{"status":101,"protocol":"23"},"steps":[
    {"expect":"turn_start","timeout_ms":120000}]}]})";
  drav::test::FakeRelay relay(o);
  ASSERT_TRUE(relay.started());
  // Twelve solid pictures, wider than tall as a screenshot is; the last two are past the limit
  // of ten a message holds.
  // The two skipped ones have names of letters only, which the reading cannot take for others.
  std::string paths;
  for (int i = 1; i <= 12; ++i) {
    const fs::path p = home() / (i == 11 ? std::string("eleven.png")
                                 : i == 12 ? std::string("twelve.png")
                                           : "shot" + std::to_string(i) + ".png");
    drav::test::write_solid_png(p, 40, 30, 0x33, 0x99, 0xCC);
    paths += (paths.empty() ? "" : "\n") + p.string();
  }
  temp_home_.set_env("DRAV_TEST_ATTACH", paths);
  ASSERT_TRUE(drav::test::sign_in_at(temp_home_, relay, "tok-notice"));
  const std::string out = drav::test::run_window_script("tests/app/agent/ui/composer/attach_notice_window.sh", "drav",
                                                        home(), 300, "RELAY_LOG='" + relay.log_path().string() + "'");
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  ASSERT_EQ(drav::test::output_value(out, "size"), "560x400") << out;
  ASSERT_EQ(out.find("chips=no"), std::string::npos) << out;
  // The words as read, spaces left out: the small text's gaps come and go in the reading.
  std::string words = drav::test::output_value(out, "words");
  std::erase_if(words, [](char c) { return c == ' '; });
  const auto count = [&](const std::string& what) {
    int n = 0;
    for (std::size_t at = words.find(what); at != std::string::npos; at = words.find(what, at + 1)) ++n;
    return n;
  };
  // Both skipped pictures are named, each with the whole reason (the reading may lose the
  // small dot and colon after a name).
  EXPECT_EQ(count("eleven"), 1) << out;
  EXPECT_EQ(count("twelve"), 1) << out;
  EXPECT_EQ(count("skipped"), 2) << out;
  EXPECT_EQ(count("atmost10imagespermessage"), 2) << out;
  // Nothing of it runs into the window's right edge.
  EXPECT_EQ(drav::test::output_number(out, "notice_at_edge"), 0) << out;
}

}  // namespace
