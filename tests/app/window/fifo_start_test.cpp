#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <regex>

#include "support/temp_home.h"
#include "support/test_dirs.h"

namespace {

namespace fs = std::filesystem;

class FifoStart : public drav::test::TempHomeTest {
 protected:
  void SetUp() override {
    for (const char* tool : {"xvfb-run", "xdotool", "openbox", "import", "convert"})
      if (std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) != 0)
        GTEST_FAIL() << "no " << tool << " (scripts/install-deps installs it)";
  }
  std::string run() {
    const std::string server = std::to_string(200 + (::getpid() % 700));
    // The real window keeps the home's own layout: no APPDATA, so the files sit in ~/.drav.
    const std::string cmd = "env -u APPDATA -u XDG_DATA_HOME timeout 120 xvfb-run -a -n " + server +
                            " -s '-screen 0 1280x800x24' bash " + std::string(DRAV_SOURCE_DIR) +
                            "/tests/app/window/fifo_start.sh " + std::string(DRAV_BINARY_DIR) + "/drav " +
                            home().string() + " 2>&1";
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    std::array<char, 4096> buf{};
    while (std::fgets(buf.data(), buf.size(), p) != nullptr) out += buf.data();
    ::pclose(p);
    return out;
  }
  static int number(const std::string& out, const std::string& key) {
    std::smatch m;
    if (!std::regex_search(out, m, std::regex(key + "=(\\d+)"))) return -1;
    return std::stoi(m[1]);
  }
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
