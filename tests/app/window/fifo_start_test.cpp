#include <gtest/gtest.h>
#include <unistd.h>


#include "support/temp_home.h"
#include "support/window_script.h"

namespace {

namespace fs = std::filesystem;

class FifoStart : public drav::test::TempHomeTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "convert"}), "")
        << "(scripts/install-deps installs it)";
  }
  std::string run() {
    // The real window keeps the home's own layout: no APPDATA, so the files sit in ~/.drav.
    return drav::test::run_window_script("tests/app/window/fifo_start.sh", "drav", home(), 120,
                                         "env -u APPDATA -u XDG_DATA_HOME");
  }
  static int number(const std::string& out, const std::string& key) { return drav::test::output_number(out, key); }
};

// FIFOs where settings.json and a tab config belong hold nothing up: the window draws, runs on
// the default settings, and the new-session menu lists the FIFO's load error under the config
// that did load.
TEST_F(FifoStart, WindowDrawsAndTheMenuShowsTheFifosError) {
  const std::string out = run();
  EXPECT_NE(out.find("window=yes"), std::string::npos) << out;
  EXPECT_NE(out.find("first_frame=yes"), std::string::npos) << out;
  EXPECT_NE(out.find("menu=yes"), std::string::npos) << out;
  // The error row is drawn in the muted text colour: many lit pixels, none as bright as the
  // config names above it.
  EXPECT_GT(number(out, "error_row_lit"), 100) << out;
  EXPECT_GT(number(out, "error_row_max"), 80) << out;
  EXPECT_LT(number(out, "error_row_max"), 170) << out;
  // Nothing replaced the FIFO: it is read only when the user commits a change.
  EXPECT_NE(out.find("settings_is_fifo=yes"), std::string::npos) << out;
  EXPECT_TRUE(fs::exists(home() / "menu.png")) << out;
  std::printf("%s", out.c_str());
}

}  // namespace
