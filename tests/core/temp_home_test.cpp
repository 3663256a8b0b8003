// The shared temp-home fixture: later tests rely on it to keep the real home
// and the developer's DRAV_* settings out of their way.
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace drav::test {
namespace {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "<unset>";
}

TEST(CoreTempHome, PointsHomeAtAFreshFolderAndRestoresEverything) {
  ::setenv("DRAV_TOKEN", "secret-token", 1);
  ::setenv("DRAV_SUPPORT_LOG", "0", 1);
  ::unsetenv("APPDATA");
  const std::string home_before = env("HOME");
  std::filesystem::path root;
  {
    TempHome th;
    root = th.root();
    EXPECT_TRUE(std::filesystem::is_directory(root));
    EXPECT_TRUE(std::filesystem::is_empty(root / ".local" / "share"));
    EXPECT_EQ(env("HOME"), root.string());
    EXPECT_EQ(env("XDG_DATA_HOME"), th.data_home().string());
    EXPECT_EQ(env("APPDATA"), th.app_data().string());
    EXPECT_EQ(env("DRAV_TOKEN"), "<unset>");
    EXPECT_EQ(env("DRAV_SUPPORT_LOG"), "<unset>");
    th.set_env("DRAV_RELAY_URL", "http://127.0.0.1:1");
    th.set_env("HOME", "/elsewhere");  // set twice: the original still comes back
    EXPECT_EQ(env("DRAV_RELAY_URL"), "http://127.0.0.1:1");
  }
  EXPECT_FALSE(std::filesystem::exists(root));
  EXPECT_EQ(env("HOME"), home_before);
  EXPECT_EQ(env("DRAV_TOKEN"), "secret-token");
  EXPECT_EQ(env("DRAV_SUPPORT_LOG"), "0");
  EXPECT_EQ(env("DRAV_RELAY_URL"), "<unset>");
  EXPECT_EQ(env("APPDATA"), "<unset>");
  ::unsetenv("DRAV_TOKEN");
  ::unsetenv("DRAV_SUPPORT_LOG");
}

class CoreTempHomeFixture : public TempHomeTest {};

TEST_F(CoreTempHomeFixture, FixtureSetsHome) {
  EXPECT_EQ(env("HOME"), home().string());
  EXPECT_TRUE(std::filesystem::is_directory(home()));
}

}  // namespace
}  // namespace drav::test
