// A colour emoji printed by a command shows in its block, in colour, in the real window.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <regex>

#include "support/temp_home.h"
#include "support/test_dirs.h"

namespace {

namespace fs = std::filesystem;

class EmojiWindow : public drav::test::TempHomeTest {};

int figure(const std::string& out, const std::string& key) {
  std::smatch m;
  if (!std::regex_search(out, m, std::regex(key + "=([0-9]+)"))) return -1;
  return std::stoi(m[1]);
}

TEST_F(EmojiWindow, AnEmojiInABlockIsDrawnInColour) {
  for (const char* tool : {"xvfb-run", "xdotool", "openbox", "import", "convert"})
    ASSERT_EQ(std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()), 0)
        << tool << " missing: run scripts/install-deps";
  const std::string server = std::to_string(200 + (::getpid() % 700));
  const std::string cmd = "timeout 120 xvfb-run -a -n " + server + " -s '-screen 0 1280x800x24' bash " +
                          std::string(DRAV_SOURCE_DIR) + "/tests/app/window/emoji_window.sh " +
                          std::string(DRAV_BINARY_DIR) + "/drav " + home().string() + " 2>&1";
  std::string out;
  FILE* p = ::popen(cmd.c_str(), "r");
  std::array<char, 4096> buf{};
  while (std::fgets(buf.data(), buf.size(), p) != nullptr) out += buf.data();
  ::pclose(p);
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  const int before = figure(out, "yellow_before");
  const int after = figure(out, "yellow_after");
  ASSERT_GE(before, 0) << out;
  // A face of about 15 pixels is mostly yellow; nothing in the empty window is.
  EXPECT_LT(before, 10) << out;
  EXPECT_GT(after, before + 40) << out;
  EXPECT_TRUE(fs::exists(home() / "after.png")) << out;
}

}  // namespace
