/*
 * Exercises write_file_atomically against a real folder: contents, file mode, error texts and
 * behaviour under competing writers. The tests rely on a replacement becoming visible in one step,
 * through a temporary file beside the target that is then renamed over it. Listing the folder
 * afterwards shows whether such a temporary file was left behind, after success as well as after
 * failure.
 */
#include "settings/session_file_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/settings/settings_test_env.h"

namespace drav::settings {
namespace {
namespace fs = std::filesystem;

class SessionFileWriter : public test::TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    home_ = home_ / "w";  // a folder of its own, so listings show only what the writer left
    std::filesystem::create_directories(home_);
  }
  std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    // Sorted so that the comparisons do not depend on directory order.
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(SessionFileWriter, CreatesFolderChainAndReplaces) {
  const fs::path target = home_ / "a" / "b" / "auth_token";
  ASSERT_TRUE(write_file_atomically(target, "first").has_value());
  EXPECT_EQ(read(target), "first");
  ASSERT_TRUE(write_file_atomically(target, "second").has_value());
  EXPECT_EQ(read(target), "second");
  // Empty content is an ordinary write: the file stays and becomes zero bytes long.
  ASSERT_TRUE(write_file_atomically(target, "").has_value());
  EXPECT_EQ(read(target), "");
  EXPECT_EQ(names_in(target.parent_path()), std::vector<std::string>{"auth_token"}) << "no temporary file left";
}

TEST_F(SessionFileWriter, SecretModeAppliesToNewAndReplacedFiles) {
  const fs::path target = home_ / "auth_token";
  write(target, "old");
  // The old file starts as 0644, so ending at 0600 shows that the mode comes from the call and not
  // from the file being replaced.
  fs::permissions(target, fs::perms(0644));
  ASSERT_TRUE(write_file_atomically(target, "tok", 0600).has_value());
  struct stat st{};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SessionFileWriter, FailureMessages) {
  write(home_ / "plain", "x");
  fs::create_directories(home_ / "dir_target" / "child");

  struct Case {
    fs::path target;
    std::string prefix;
  };
  // The rows fail at successive stages: no usable file name, a parent that is a plain file, a
  // folder where the temporary file can't be created, and a rename onto a folder that isn't empty.
  // The /proc row also pins the temporary name, a dot, the target's name and another dot, in the
  // target's own folder.
  const Case cases[] = {
      {"", "invalid path"},
      {"/", "invalid path"},
      {home_ / "plain" / "auth_token", "can't create " + (home_ / "plain").string() + ": "},
      {"/proc/self/drav_auth_token", "can't write /proc/self/.drav_auth_token."},
      {home_ / "dir_target", "can't save " + (home_ / "dir_target").string() + ": "},
  };
  for (const auto& c : cases) {
    auto r = write_file_atomically(c.target, "bytes");
    ASSERT_FALSE(r.has_value()) << c.target;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(r.error().message.rfind(c.prefix, 0), 0u) << r.error().message;
    if (c.prefix != "invalid path") {
      EXPECT_GT(r.error().message.size(), c.prefix.size()) << "system text follows";
    }
  }
  EXPECT_EQ(names_in(home_), (std::vector<std::string>{"dir_target", "plain"})) << "failed rename leaves no temp";
  EXPECT_EQ(read(home_ / "plain"), "x");
}

// Two processes writing one file never share a temporary file, so the target is always
// one complete version.
TEST_F(SessionFileWriter, ConcurrentProcessesNeverMixVersions) {
  const fs::path target = home_ / "auth_token";
  // The two versions differ in both letter and length, so a mixed or cut file equals neither.
  const std::string a(4096, 'a');
  const std::string b(8192, 'b');
  // The file exists from the start, so every read below must see one whole version.
  ASSERT_TRUE(write_file_atomically(target, a).has_value());
  pid_t kids[2];
  for (int k = 0; k < 2; ++k) {
    kids[k] = ::fork();
    ASSERT_GE(kids[k], 0);
    if (kids[k] == 0) {
      for (int i = 0; i < 300; ++i) {
        // The child leaves through _exit, so it never runs the parent's fixture teardown or exit
        // handlers.
        if (!write_file_atomically(target, k == 0 ? a : b).has_value()) ::_exit(1);
      }
      ::_exit(0);
    }
  }
  int seen = 0;
  for (int i = 0; i < 2000; ++i) {
    auto text = read(target);
    if (!text) continue;
    ++seen;
    ASSERT_TRUE(*text == a || *text == b) << "torn file of " << text->size() << " bytes";
  }
  for (pid_t kid : kids) {
    int status = 0;
    ASSERT_EQ(::waitpid(kid, &status, 0), kid);
    // Status 0 means that all 300 writes of that child succeeded.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // Reads that yield nothing are skipped above, so this makes sure that some content was really
  // compared.
  EXPECT_GT(seen, 0);
  EXPECT_EQ(names_in(home_), std::vector<std::string>{"auth_token"});
}

}  // namespace
}  // namespace drav::settings
