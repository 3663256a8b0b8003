// The update dialog reached in the real window under Xvfb: the account menu's update row of an
// offered release starts the install flow, whose real check finds nothing newer on a loopback server;
// the failure view's Close button dismisses it.
#include <gtest/gtest.h>

#include "support/loopback_server.h"
#include "support/temp_home.h"
#include "support/window_script.h"

namespace {

class UpdateDialogWindow : public drav::test::TempHomeTest {};

TEST_F(UpdateDialogWindow, AnInstallWithNothingNewerEndsInTheFailureView) {
  drav::test::LoopbackServer server;
  server.routes().Get("/release.json", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"tag_name":"v0.0.1","html_url":"https://example.invalid/r"})", "application/json");
  });
  server.start();
  temp_home_.set_env("DRAV_FAKE_UPDATE", "9.9.9");
  temp_home_.set_env("DRAV_UPDATE_API", server.url("/release.json"));
  const std::string out =
      drav::test::run_window_script("tests/app/window/update_dialog_window.sh", "drav", home(), 300);
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  EXPECT_NE(out.find("menu_open=yes"), std::string::npos) << out;
  // "✗ no update is available" in the failure red, over the dimmed window, and the
  // "Download manually" button in the primary fill.
  EXPECT_NE(out.find("dialog_failed=yes"), std::string::npos) << out;
  EXPECT_GT(drav::test::output_number(out, "primary_button_pixels"), 120 * 32 / 2) << out;
  // Its "Close" button takes the dialog and its failure text away.
  EXPECT_NE(out.find("dialog_closed=yes"), std::string::npos) << out;
  // ...for good: a second install request from the menu opens a new one.
  EXPECT_NE(out.find("dialog_reopened=yes"), std::string::npos) << out;
}

}  // namespace
