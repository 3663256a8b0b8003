/*
 * Checks which folder holds the settings: first the pure choice made from three optional values,
 * then the same choice read from the environment, and last that a lookup leaves an existing folder
 * as it was.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "settings/data_dirs.h"
#include "support/temp_home.h"

namespace drav::settings {
namespace {

namespace fs = std::filesystem;

// APPDATA wins, then HOME, then USERPROFILE; with none of them the result is a relative path.
TEST(ConfigDir, ResolvedFromTheThreeVariables) {
  struct Case {
    std::optional<std::string> appdata, home, userprofile;
    fs::path want;
  };
  const Case cases[] = {
      {"/a", "/h", "/u", fs::path("/a") / "drav" / "config"},
      {std::nullopt, "/h", "/u", fs::path("/h") / ".drav"},
      {std::nullopt, std::nullopt, "/u", fs::path("/u") / ".drav"},
      {std::nullopt, std::nullopt, std::nullopt, fs::path(".drav")},
  };
  for (const Case& c : cases) EXPECT_EQ(resolve_config_dir(c.appdata, c.home, c.userprofile), c.want);
}

class ConfigDirEnv : public drav::test::TempHomeTest {};

TEST_F(ConfigDirEnv, EmptyOrInvalidVariablesCountAsAbsentAndEveryCallReadsAgain) {
  temp_home_.unset_env("APPDATA");
  // Set to a different place so that a result under home() shows HOME being preferred.
  temp_home_.set_env("USERPROFILE", "/elsewhere");
  EXPECT_EQ(config_dir(), home() / ".drav");
  temp_home_.set_env("APPDATA", "");
  EXPECT_EQ(config_dir(), home() / ".drav");
  // These bytes are not valid UTF-8, so the lookup falls through to HOME.
  temp_home_.set_env("APPDATA", "\xff\xfe");
  EXPECT_EQ(config_dir(), home() / ".drav");
  temp_home_.set_env("APPDATA", (home() / "roaming").string());
  EXPECT_EQ(config_dir(), home() / "roaming" / "drav" / "config");
}

TEST_F(ConfigDirEnv, TheFolderIsAlsoTheOlderLocationSoNothingIsCopiedOntoItself) {
  temp_home_.unset_env("APPDATA");
  fs::create_directories(home() / ".drav");
  {
    std::ofstream(home() / ".drav" / "settings.json") << "{\"font_size\":14.0}";
  }
  const fs::path dir = config_dir();
  EXPECT_EQ(dir, home() / ".drav");
  std::ifstream in(dir / "settings.json");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, "{\"font_size\":14.0}");
  // A single entry means that the lookup left no copy or marker beside settings.json.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++entries;
  EXPECT_EQ(entries, 1u);
}

}  // namespace
}  // namespace drav::settings
