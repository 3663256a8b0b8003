/*
 * Runs the two carry-over functions on a throwaway folder tree and checks which old files reach
 * the new place. The fixture points HOME and the current folder into that tree, a test writes old
 * files there, makes the call and reads the target back. Both settings belong to the whole
 * process, so these tests cannot share it with others running at the same time.
 */
#include "startup/carry_over.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace drav::app {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& p, std::string_view text) {
  fs::create_directories(p.parent_path());
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // next call reads it.
  std::ofstream(p, std::ios::binary) << text;
}

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class CarryOver : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "drav-carry-XXXXXX").string();
    // mkdtemp writes the final name into the buffer, so it needs a string it may change. The
    // canonical path has no links left in it, even if the temporary folder is reached through one.
    root_ = fs::canonical(::mkdtemp(tmpl.data()));
    // Copied into a string, since the pointer from getenv may not survive the setenv below.
    old_home_ = std::getenv("HOME") ? std::getenv("HOME") : "";
    old_cwd_ = fs::current_path();
    ::setenv("HOME", (root_ / "home").c_str(), 1);
    ::unsetenv("USERPROFILE");
    fs::create_directories(root_ / "home");
    fs::create_directories(root_ / "cwd");
    fs::current_path(root_ / "cwd");
  }
  void TearDown() override {
    // Leaves the tree before it is deleted, so the process is not left in a folder that is gone.
    fs::current_path(old_cwd_);
    ::setenv("HOME", old_home_.c_str(), 1);
    fs::remove_all(root_);
  }
  fs::path old_data() { return root_ / "home" / ".local" / "share" / "drav"; }
  fs::path root_;
  std::string old_home_;
  fs::path old_cwd_;
};

TEST_F(CarryOver, CopiesSessionAndMissingConversationsOnce) {
  write(old_data() / "auth_token", "tok");
  write(old_data() / "auth_email", "a@b.c");
  write(old_data() / "conversations" / "c1.json", "old1");
  write(old_data() / "conversations" / "c2.json", "old2");
  auto data = root_ / "xdg" / "drav";
  // Already present in the target, so it must win over the old "old1".
  write(data / "conversations" / "c1.json", "kept");
  legacy_data_carry_over(data);
  EXPECT_EQ(read(data / "auth_token"), "tok");
  EXPECT_EQ(read(data / "auth_email"), "a@b.c");
  EXPECT_EQ(read(data / "conversations" / "c1.json"), "kept");
  EXPECT_EQ(read(data / "conversations" / "c2.json"), "old2");
  struct stat st{};
  ASSERT_EQ(::stat((data / "auth_token").c_str(), &st), 0);
  // The mask drops the file type bits; what remains lets the owner alone read and write the token.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  write(old_data() / "conversations" / "c3.json", "newer");
  legacy_data_carry_over(data);  // auth_token is in place now: nothing more is copied
  EXPECT_FALSE(fs::exists(data / "conversations" / "c3.json"));
}

TEST_F(CarryOver, NeverCopiesFromTheCurrentFolder) {
  // Laid out like the old folders under HOME, so a lookup relative to the current folder would
  // find these files.
  write(root_ / "cwd" / ".local" / "share" / "drav" / "auth_token", "planted");
  write(root_ / "cwd" / ".drav" / "settings.json", "{}");
  legacy_data_carry_over(root_ / "xdg" / "drav");
  legacy_config_carry_over(root_ / "appdata" / "drav" / "config");
  EXPECT_FALSE(fs::exists(root_ / "xdg" / "drav" / "auth_token"));
  EXPECT_FALSE(fs::exists(root_ / "appdata" / "drav" / "config" / "settings.json"));
}

TEST_F(CarryOver, SamePathIsSkipped) {
  write(old_data() / "auth_token", "tok");
  // The data root reached through a link is still the old folder itself.
  fs::create_symlink(old_data(), root_ / "link");
  // The two paths differ as text but name one folder. A copy would write the token onto itself and
  // could empty it.
  legacy_data_carry_over(root_ / "link");
  EXPECT_EQ(read(old_data() / "auth_token"), "tok");
}

TEST_F(CarryOver, ConfigFilesAndTabConfigs) {
  auto old = root_ / "home" / ".drav";
  write(old / "settings.json", "{\"a\":1}");
  write(old / "keys.json", "{}");
  write(old / "tab_configs" / "one.toml", "x");
  auto cfg = root_ / "appdata" / "drav" / "config";
  legacy_config_carry_over(cfg);
  EXPECT_EQ(read(cfg / "settings.json"), "{\"a\":1}");
  EXPECT_EQ(read(cfg / "keys.json"), "{}");
  EXPECT_EQ(read(cfg / "tab_configs" / "one.toml"), "x");
}

TEST_F(CarryOver, OnePermissionsAckBlocksTheConfigCarryOver) {
  write(root_ / "home" / ".drav" / "settings.json", "{}");
  auto cfg = root_ / "appdata" / "drav" / "config";
  // The file is empty: that it exists is enough to stop the copy.
  write(cfg / "permissions_ack", "");
  legacy_config_carry_over(cfg);
  EXPECT_FALSE(fs::exists(cfg / "settings.json"));
}

TEST_F(CarryOver, AnEmptyOldFolderStillEndsTheSearch) {
  fs::create_directories(root_ / "home" / ".drav");
  // A second place to look, with a file worth copying. The empty folder under HOME comes first and
  // ends the search, so this file stays where it is.
  write(root_ / "profile" / ".drav" / "settings.json", "{}");
  ::setenv("USERPROFILE", (root_ / "profile").c_str(), 1);
  auto cfg = root_ / "appdata" / "drav" / "config";
  legacy_config_carry_over(cfg);
  ::unsetenv("USERPROFILE");
  EXPECT_FALSE(fs::exists(cfg / "settings.json"));
}

}  // namespace
}  // namespace drav::app
