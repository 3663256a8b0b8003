/*
 * Checks that erasing a variable clears it from the start-up block that /proc shows, not just from
 * getenv. The main test forks and runs this same program with a hand-made environment, selecting
 * the disabled child test. Two pipes order the steps: the child reports once it has erased, then
 * stays alive until the parent has read its block.
 */
#include "drav/platform/startup_env.h"
#include "support/file_bytes.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr const char* kChildMark = "DRAV_STARTUP_ENV_CHILD_FD";

// The process must still be running, because its block can no longer be read once it has ended.
std::string read_environ(pid_t pid) {
  return drav::test::slurp("/proc/" + std::to_string(pid) + "/environ");
}

// Run again as a child with the secrets in its start-up block: it erases them, says so on the
// given descriptor and waits for its standard input to close while its parent looks. Disabled,
// so that only the parent's run starts it.
TEST(StartupEnvChild, DISABLED_ErasesAndWaits) {
  const char* fd_text = std::getenv(kChildMark);
  if (!fd_text) GTEST_SKIP() << "runs only as the child of StartupEnv";
  const int fd = std::atoi(fd_text);
  auto token = drav::platform::erase_startup_env_var("DRAV_TOKEN");
  auto key = drav::platform::erase_startup_env_var("DRAV_API_KEY");
  ASSERT_TRUE(token);
  ASSERT_TRUE(key);
  EXPECT_EQ(*token, 2);  // both copies of the name
  EXPECT_EQ(*key, 1);
  EXPECT_EQ(std::getenv("DRAV_TOKEN"), nullptr);
  EXPECT_EQ(std::getenv("DRAV_API_KEY"), nullptr);
  EXPECT_STREQ(std::getenv("KEEP_ME"), "stays");
  // This must follow the erasing, since the parent reads the block as soon as the byte arrives.
  ASSERT_EQ(::write(fd, "w", 1), 1);
  char c;
  while (::read(0, &c, 1) > 0) {
  }
}

TEST(StartupEnv, AChildFindsNoErasedValueInTheBlock) {
  int ready[2];
  int hold[2];
  ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
  // Close-on-exec drops the child's own copy of the write end. Were it kept, the child would wait
  // for an end of file that never comes.
  ASSERT_EQ(::pipe2(hold, O_CLOEXEC), 0);
  const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::dup2(hold[0], 0);
    const int fd = ::dup(ready[1]);  // not close-on-exec
    const std::string mark = std::string(kChildMark) + "=" + std::to_string(fd);
    // The repeated name needs a hand-made block, as setenv would replace the first copy. KEEP_ME
    // sits between erased entries to show that neighbours survive.
    std::vector<std::string> env = {mark, "DRAV_TOKEN=tok-5f3a9c", "KEEP_ME=stays", "DRAV_API_KEY=key-77b1e0",
                                    "DRAV_TOKEN=tok-second-copy"};
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string filter = "--gtest_filter=StartupEnvChild.DISABLED_ErasesAndWaits";
    std::string disabled = "--gtest_also_run_disabled_tests";
    char* argv[] = {const_cast<char*>(exe.c_str()), filter.data(), disabled.data(), nullptr};
    ::execve(exe.c_str(), argv, envp.data());
    ::_exit(127);
  }
  ::close(ready[1]);
  ::close(hold[0]);
  char c = 0;
  // If the child dies first, the read returns 0 instead of hanging, because the parent has closed
  // its own write end.
  const bool said = ::read(ready[0], &c, 1) == 1;
  const std::string seen = said ? read_environ(pid) : std::string();
  ::close(hold[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ::close(ready[0]);
  ASSERT_TRUE(said);
  // A failed expectation inside the child shows up here as a non-zero exit status.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(seen.find("tok-"), std::string::npos);
  EXPECT_EQ(seen.find("key-77b1e0"), std::string::npos);
  EXPECT_EQ(seen.find("DRAV_TOKEN"), std::string::npos);
  EXPECT_NE(seen.find(std::string("KEEP_ME=stays") + '\0'), std::string::npos);
}

TEST(StartupEnv, NamesThatCannotBeVariablesAreRefused) {
  for (const char* name : {"", "A=B"}) EXPECT_FALSE(drav::platform::erase_startup_env_var(name)) << name;
}

TEST(StartupEnv, AVariableSetLaterIsRemovedWithNothingToOverwrite) {
  // setenv stores the variable outside the start-up block, so it is removed but the count of
  // overwritten copies is 0.
  ASSERT_EQ(::setenv("DRAV_STARTUP_ENV_LATE", "v", 1), 0);
  auto n = drav::platform::erase_startup_env_var("DRAV_STARTUP_ENV_LATE");
  ASSERT_TRUE(n);
  EXPECT_EQ(*n, 0);
  EXPECT_EQ(std::getenv("DRAV_STARTUP_ENV_LATE"), nullptr);
}

}  // namespace
