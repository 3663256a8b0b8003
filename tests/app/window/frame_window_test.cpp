// The frame's surfaces in the real window under Xvfb, driven by xdotool: the runs button,
// the workers strip, the jobs badge from a relay, a tab config written while the window runs,
// a pane that keeps drawing under the settings flag, and GL errors the driver reports.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <sstream>
#include <string_view>
#include <vector>

#include "settings/session.h"
#include "support/fake_relay.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"
#include "support/test_dirs.h"
#include "support/window_script.h"

namespace {

namespace fs = std::filesystem;

class FrameStepsWindow : public drav::test::TempHomeTest {
 protected:
  void SetUp() override {
    TempHomeTest::SetUp();
    // These peers are installed by scripts/install-deps; without them the test cannot run.
    ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "compare"}), "") << "missing";
  }
  std::string run(const std::string& script, const std::string& env_prefix = "") {
    const std::string out = drav::test::run_window_script("tests/app/window/" + script, "tests/tools/frame-window",
                                                          home(), 150, env_prefix);
    if (const char* keep = std::getenv("FRAME_WINDOW_KEEP"))
      for (const auto& e : fs::directory_iterator(home()))
        if (e.path().extension() == ".png") fs::copy_file(e.path(), fs::path(keep) / e.path().filename(), fs::copy_options::overwrite_existing);
    return out;
  }
};

TEST_F(FrameStepsWindow, RunsButtonShowsTheDashboardOverTheWorkersStrip) {
  const std::string out = run("frame_window_runs.sh");
  EXPECT_NE(out.find("window=yes"), std::string::npos) << out;
  // The orchestration's strip pushes the panes 35 points down; the runs button takes the area.
  EXPECT_NE(out.find("strip=yes"), std::string::npos) << out;
  EXPECT_NE(out.find("dashboard=1\n"), std::string::npos) << out;
  EXPECT_NE(out.find("closed=0 top=70\n"), std::string::npos) << out;
}

TEST_F(FrameStepsWindow, BadgeMenuAndAPaneAfterTheSettingsWindow) {
  drav::test::FakeRelayOptions o;
  o.scenario_json =
      R"({"http":[{"method":"GET","path":"/v1/jobs","status":200,"body":"{\"jobs\":[{\"id\":\"j1\",\"status\":\"running\",\"title\":\"One\"},{\"id\":\"j2\",\"status\":\"queued\",\"title\":\"Two\"}]}"}]})";
  drav::test::FakeRelay relay(o);
  ASSERT_TRUE(relay.started());
  temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(relay.port()));
  ASSERT_TRUE(drav::settings::save_session("tok-frame", "ada@example.com"));
  const std::string out = run("frame_window_menu.sh");
  EXPECT_NE(out.find("window=yes"), std::string::npos) << out;
  EXPECT_NE(out.find("jobs=2\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Written Later"), std::string::npos) << out;
  EXPECT_NE(out.find("menu=1\n"), std::string::npos) << out;
  EXPECT_NE(out.find("settings=0\n"), std::string::npos) << out;
  EXPECT_NE(out.find("block=cat running\n"), std::string::npos) << out;
  EXPECT_NE(out.find("prompt=hello-cat\n"), std::string::npos) << out;
  EXPECT_NE(out.find("still_settings=-\n"), std::string::npos) << out;
  // The pane area's pixels changed after the typing: the pane is drawn again once it is closed.
  const auto at = out.find("changed=");
  ASSERT_NE(at, std::string::npos) << out;
  EXPECT_GT(std::atol(out.c_str() + at + 8), 0) << out;
}

std::vector<std::string> lines_with(const std::string& text, std::string_view needle) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.find(needle) != std::string::npos) out.push_back(line);
  return out;
}

TEST_F(FrameStepsWindow, FastRendererCountsDriverErrorsAndWedgesOnTheEighth) {
  const std::string out = run("frame_window_gpu_errors.sh");
  EXPECT_NE(out.find("window=yes"), std::string::npos) << out;
  EXPECT_NE(out.find("renderer=opengl3\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("witness=no"), std::string::npos) << out;
  EXPECT_NE(out.find("clean_errors=0\n"), std::string::npos) << out;
  // Nine invalid calls: all counted, the eighth wedges the renderer and shows the notice.
  EXPECT_NE(out.find("\nerrors=9\n"), std::string::npos) << out;
  EXPECT_NE(out.find("wedged=1\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Graphics driver is failing"), std::string::npos) << out;
  const fs::path root = temp_home_.data_home() / "drav";
  EXPECT_EQ(drav::test::slurp(root / "renderer.fallback"), R"({"crashes":0,"event":"renderer_fallback","relaunched_at":0})");
  const std::string log = drav::test::slurp(root / "support.log");
  const auto errors = lines_with(log, "\"renderer_error\"");
  ASSERT_EQ(errors.size(), 8u) << log;
  EXPECT_EQ(errors[0], R"({"class":"validation","event":"renderer_error","seq":1})");
  EXPECT_EQ(errors[7], R"({"class":"validation","event":"renderer_error","seq":8})");
  EXPECT_EQ(lines_with(log, "renderer_wedged"), std::vector<std::string>{R"({"event":"renderer_wedged","marker":true,"seq":8})"});
}

TEST_F(FrameStepsWindow, CompatibilityRendererLeavesDriverErrorsUncounted) {
  const std::string out = run("frame_window_gpu_errors.sh", "FRAME_WINDOW_RENDERER=gl2");
  EXPECT_NE(out.find("window=yes"), std::string::npos) << out;
  EXPECT_NE(out.find("renderer=opengl2\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("witness=no"), std::string::npos) << out;
  EXPECT_NE(out.find("\nerrors=0\n"), std::string::npos) << out;
  EXPECT_NE(out.find("wedged=0\n"), std::string::npos) << out;
  EXPECT_FALSE(fs::exists(temp_home_.data_home() / "drav" / "renderer.fallback"));
}

}  // namespace
