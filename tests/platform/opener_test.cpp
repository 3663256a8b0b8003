/*
 * Runs the opener functions against a shell script named xdg-open that a test puts first on PATH
 * in place of the desktop's own. The script records its argument and the result of an environment
 * check in a log, so a test compares that log and the collected toasts with what it expects. The
 * opening itself goes on after the call returns, so the tests poll for a log or a toast. Both
 * outlive a single open, and a test that opens twice has to clear them in between.
 */
#include "drav/platform/opener.h"

#include <gtest/gtest.h>

#include <mutex>

#include "drav/core/thread.h"
#include "platform/proc_fixtures.h"

namespace drav::platform {
namespace {

using namespace std::chrono_literals;
using drav::testing::read_file;
using drav::testing::ScopedEnv;
using drav::testing::TempDir;
using drav::testing::wait_until;
using drav::testing::write_file;

struct Toasts {
  std::mutex lock;
  std::vector<std::string> items;
  // The callback keeps a pointer to this object, so the object must outlive any opener still at
  // work. It may be called from another thread, hence the lock here and in get(), which hands out
  // a copy.
  ToastFn fn() {
    return [this](std::string t) {
      std::lock_guard g(lock);
      items.push_back(std::move(t));
    };
  }
  std::vector<std::string> get() {
    std::lock_guard g(lock);
    return items;
  }
};

TEST(OpenInFileManagerText, DisplayNamesAndFailureWording) {
  // A trailing slash is dropped before the last name is taken. Paths without a usable last name,
  // such as "/" and "/a/..", are shown whole, and a byte that is not UTF-8 becomes U+FFFD.
  struct Case {
    std::string path, want;
  } cases[] = {{"/work/proj", "proj"}, {"/work/proj/", "proj"}, {"/", "/"}, {"/a/bad\xff", "bad\xEF\xBF\xBD"},
               {"file.txt", "file.txt"}, {"/a/..", "/a/.."}};
  for (const auto& c : cases) EXPECT_EQ(reveal_display_text(c.path), c.want) << c.path;

  OpenerOutcome failed_start{Error{"No such file or directory", IoKind::NotFound, 2}, {}};
  // A raw wait status holds the exit code in its second byte, so 4 << 8 reads back as exit status
  // 4.
  OpenerOutcome exit4{std::nullopt, ExitStatus{4 << 8}};
  OpenerOutcome ok{std::nullopt, ExitStatus{0}};
  // The last argument matters only for a nonzero exit: with true, exit 4 yields no message, with
  // false it does. A failed start is reported even with true.
  EXPECT_EQ(open_with_system_opener("proj", "xdg-open", failed_start, true),
            "Couldn't open proj — xdg-open could not run (No such file or directory)");
  EXPECT_EQ(open_with_system_opener("proj", "xdg-open", exit4, true), std::nullopt);
  EXPECT_EQ(open_with_system_opener("proj", "xdg-open", exit4, false),
            "Couldn't open proj — xdg-open could not run (exit status 4)");
  EXPECT_EQ(open_with_system_opener("proj", "xdg-open", ok, false), std::nullopt);
}

class OpenInFileManager : public ::testing::Test {
 protected:
  void SetUp() override {
    // The shim writes to a .tmp file and renames it at the end, so a log that exists is complete.
    // Its last line counts the environment lines holding drav_token in any letter case; a clean
    // run logs the path and then 0. SHIM_EXIT picks the exit code, 0 when unset.
    write_file(dir / "shim/xdg-open",
               "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + log().string() +
                   ".tmp'\nenv | grep -ci drav_token >> '" + log().string() + ".tmp'\nmv '" + log().string() +
                   ".tmp' '" + log().string() + "'\nexit ${SHIM_EXIT:-0}\n",
               0755);
    std::filesystem::create_directories(dir / "work/proj");
    std::filesystem::create_directories(dir / "empty");
  }
  std::filesystem::path log() const { return dir / "opened.log"; }
  // Reveals `path` and waits until the shim ran or a toast came.
  void reveal(const std::filesystem::path& path) {
    auto t0 = std::chrono::steady_clock::now();
    reveal_in_file_manager(path, toasts.fn());
    // Only the call itself is timed; the wait for the shim comes after.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 400ms) << "returns at once";
    wait_until([&] { return std::filesystem::exists(log()) || !toasts.get().empty(); }, 5s);
    // The shim renames its log before it exits, so the wait above can end before a failing exit
    // status has been toasted. Without this pause a test could read the toasts too early.
    std::this_thread::sleep_for(50ms);  // a toast after the shim's exit
  }
  TempDir dir;
  Toasts toasts;
};

TEST_F(OpenInFileManager, FolderGoesToTheOpenerWithoutSecrets) {
  // Two spellings of the token name check that case does not matter when the variables are kept
  // from the opener. The system folders stay on PATH because the shim itself runs env, grep and
  // mv.
  ScopedEnv path("PATH", (dir / "shim").string() + ":/usr/bin:/bin"), tok("DRAV_TOKEN", "t"), tok2("drav_Token", "u");
  reveal(dir / "work/proj");
  EXPECT_EQ(read_file(log()), (dir / "work/proj").string() + "\n0\n");
  EXPECT_TRUE(toasts.get().empty());
}

TEST_F(OpenInFileManager, AFileShowsItsFolderAndOddBytesPassUnchanged) {
  ScopedEnv path("PATH", (dir / "shim").string() + ":/usr/bin:/bin");
  write_file(dir / "work/proj/notes.txt", "x");
  reveal(dir / "work/proj/notes.txt");
  EXPECT_EQ(read_file(log()), (dir / "work/proj").string() + "\n0\n");
  // A log left from the first reveal would end the next wait at once, and the old path would be
  // read.
  std::filesystem::remove(log());
  // Only the display text replaces a bad byte; the opener must get the path byte for byte, or it
  // would name another folder.
  std::filesystem::path odd = dir / "work/odd\xff";
  std::filesystem::create_directories(odd);
  reveal(odd);
  EXPECT_EQ(read_file(log()), odd.string() + "\n0\n");
}

TEST_F(OpenInFileManager, DefaultAppGetsTheFileItselfMadeAbsolute) {
  ScopedEnv path("PATH", (dir / "shim").string() + ":/usr/bin:/bin");
  write_file(dir / "work/proj/notes.txt", "x");
  write_file(dir / "work/proj/-n", "x");
  // Does what reveal() does, but for the default app and without the timing. If nothing ran, the
  // missing log reads as an empty string and the comparison fails.
  const auto open = [&](const std::filesystem::path& p) {
    std::filesystem::remove(log());
    open_with_default_app(p, toasts.fn());
    wait_until([&] { return std::filesystem::exists(log()) || !toasts.get().empty(); }, 5s);
    return read_file(log());
  };
  EXPECT_EQ(open(dir / "work/proj/notes.txt"), (dir / "work/proj/notes.txt").string() + "\n0\n");
  // A relative name that looks like an option reaches the opener as an absolute path.
  const auto cwd = std::filesystem::current_path();
  // The working folder belongs to the whole process, so it is put back below before later checks
  // and tests run.
  std::filesystem::current_path(dir / "work/proj");
  EXPECT_EQ(open("-n"), (dir / "work/proj/-n").string() + "\n0\n");
  std::filesystem::current_path(cwd);
  EXPECT_TRUE(toasts.get().empty());
  ScopedEnv off("DRAV_DISABLE_EXTERNAL_OPEN", "1");
  std::filesystem::remove(log());
  open_with_default_app(dir / "work/proj/notes.txt", toasts.fn());
  // Read without waiting: the refusal has to be toasted before the call returns. It is also the
  // only toast, as the list was empty just above.
  EXPECT_EQ(toasts.get(), std::vector<std::string>{
                              "Not opening notes.txt — external opening is turned off (DRAV_DISABLE_EXTERNAL_OPEN)"});
  EXPECT_FALSE(std::filesystem::exists(log()));
}

TEST_F(OpenInFileManager, DisableSwitch) {
  ScopedEnv path("PATH", (dir / "shim").string() + ":/usr/bin:/bin");
  // Blank, empty, non-UTF-8 and unset values leave opening on; of the values tried, "1" and "yes"
  // turn it off.
  struct Case {
    std::optional<std::string> value;
    bool refused;
  } cases[] = {{"1", true}, {"yes", true}, {"  ", false}, {"", false}, {"\xff", false}, {std::nullopt, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.value_or("(unset)"));
    ScopedEnv off("DRAV_DISABLE_EXTERNAL_OPEN", c.value);
    // Log and toasts are both reset for each case, since either one left over would end the wait
    // in reveal() early.
    std::filesystem::remove(log());
    toasts.items.clear();
    reveal(dir / "work/proj");
    if (c.refused) {
      EXPECT_EQ(toasts.get(), std::vector<std::string>{
                                  "Not opening proj — external opening is turned off (DRAV_DISABLE_EXTERNAL_OPEN)"});
      EXPECT_FALSE(std::filesystem::exists(log()));
    } else {
      EXPECT_TRUE(toasts.get().empty());
      EXPECT_TRUE(std::filesystem::exists(log()));
    }
  }
}

TEST_F(OpenInFileManager, MissingOpenerAndFailingOpener) {
  {
    // A PATH with just an empty folder makes the start itself fail, so no log is written. The
    // block puts PATH back before the shim is brought in below.
    ScopedEnv path("PATH", (dir / "empty").string());
    reveal(dir / "work/proj");
    EXPECT_EQ(toasts.get(), std::vector<std::string>{"Couldn't open proj — xdg-open could not run (No such file or directory)"});
  }
  toasts.items.clear();
  // SHIM_EXIT reaches the script through the inherited environment. Here the opener does run and
  // writes its log, and the toast comes from its exit status.
  ScopedEnv path("PATH", (dir / "shim").string() + ":/usr/bin:/bin"), code("SHIM_EXIT", "4");
  reveal(dir / "work/proj");
  EXPECT_EQ(toasts.get(), std::vector<std::string>{"Couldn't open proj — xdg-open could not run (exit status 4)"});
}

// An opener whose thread cannot start says so rather than opening nothing in silence.
TEST_F(OpenInFileManager, RefusedThreadIsToasted) {
  ScopedEnv path("PATH", (dir / "shim").string() + ":/usr/bin:/bin");
  drav::core::testing::refuse_thread_starts("drav-opener");
  reveal(dir / "work/proj");
  drav::core::testing::refuse_thread_starts("");
  // The text is the system's wording for EAGAIN, the error a thread start gives when resources run
  // out.
  EXPECT_EQ(toasts.get(),
            std::vector<std::string>{"Couldn't open proj — xdg-open could not run (Resource temporarily unavailable)"});
  EXPECT_FALSE(std::filesystem::exists(log()));
}

TEST(OpenInFileManagerToasts, DefaultListCollectsFromAnyThread) {
  TempDir d;
  ScopedEnv off("DRAV_DISABLE_EXTERNAL_OPEN", "1");
  (void)take_toasts();
  std::thread([&] { reveal_in_file_manager(d.path() / "x"); }).join();
  // Taking the toasts also empties the list, as the next check shows.
  EXPECT_EQ(take_toasts(), std::vector<std::string>{"Not opening x — external opening is turned off (DRAV_DISABLE_EXTERNAL_OPEN)"});
  EXPECT_TRUE(take_toasts().empty());
}

}  // namespace
}  // namespace drav::platform
