// The conversation store in the real program under Xvfb: the move out of the legacy folder at
// start-up, and a clean close through the exit steps.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "agent/convo/saved_conversation.h"
#include "settings/data_dirs.h"
#include "support/temp_home.h"
#include "support/test_dirs.h"
#include "support/window_script.h"

namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class StoreWindow : public drav::test::TempHomeTest {};

TEST_F(StoreWindow, StartMovesLegacyConversationsAndCloseIsClean) {
  const std::string missing = drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import"});
  ASSERT_EQ(missing, "") << "scripts/install-deps installs " << missing;
  const fs::path root = temp_home_.data_home() / "drav";
  fs::create_directories(root / "conversations");
  std::ofstream(root / "auth_token") << "tok";
  std::ofstream(root / "auth_email") << "someone@example.com";
  std::ofstream(root / "conversations" / "a.json") << R"({"title":"legacy","created_epoch":1,"items":[]})";
  // A signed-in start asks the relay for the account: only a closed loopback port here.
  temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:9");
  const std::string out = drav::test::run_window_script("tests/app/window/store_window.sh", "drav", home(), 120);
  EXPECT_NE(out.find("window=yes"), std::string::npos) << out;
  EXPECT_NE(out.find("migrated=yes"), std::string::npos) << out;
  EXPECT_NE(out.find("closed=yes status=0"), std::string::npos) << out;
  const std::string key = drav::settings::account_dir_key("someone@example.com");
  const fs::path moved = root / "accounts" / key / "conversations" / "a.json";
  auto record = drav::agent::read_saved_conversation(read(moved));
  ASSERT_TRUE(record) << out;
  EXPECT_EQ(record->title, "legacy");
  EXPECT_EQ(record->owner_uid, key);
  EXPECT_NE(read(root / "conversations" / "MIGRATED.txt").find("Last pass: 1 moved, 0 already present"), std::string::npos);
}

}  // namespace
