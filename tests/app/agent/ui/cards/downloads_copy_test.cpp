/*
 * Checks that saving a copy of a file into the Downloads folder gives the right file and the right
 * one-line notice. The fixture builds a temporary home holding a small PDF, and the tests pass it
 * either to the synchronous save, whose return value is the notice, or to the variant that hands
 * its notice to a callback. Failures are provoked with real file system states, such as a folder
 * in place of the source or a file in the folder's path, so the system's own error text ends up in
 * the notice.
 */
#include "agent/ui/cards/downloads_copy.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>

#include <fmt/format.h>

#include "support/file_bytes.h"
#include "support/temp_home.h"

namespace drav::agent {
namespace {

namespace fs = std::filesystem;

using test::slurp;

class Downloads : public ::testing::Test {
 protected:
  // With both variables unset, the folder lookup starts from HOME alone. folder_ is only a path
  // here: tests that don't create it rely on the save to make the folder.
  void SetUp() override {
    home_.unset_env("USERPROFILE");
    home_.unset_env("XDG_CONFIG_HOME");
    source_ = home_.root() / "out" / "report.pdf";
    fs::create_directories(source_.parent_path());
    // The temporary stream closes at the end of this statement, so the bytes are on disk before a
    // test reads the file.
    std::ofstream(source_, std::ios::binary) << "%PDF-1.4\n1 0 obj << >> endobj\ntrailer << >>\n%%EOF\n";
    folder_ = home_.root() / "Downloads";
  }
  test::TempHome home_;
  fs::path source_;
  fs::path folder_;
};

TEST_F(Downloads, FolderFromProfileXdgOrHome) {
  EXPECT_EQ(downloads_folder(), folder_);
  fs::create_directories(home_.root() / ".config");
  // Other lines precede the wanted entry, so the lookup has to pick it by key, and its $HOME has
  // to be replaced by the home path.
  std::ofstream(home_.root() / ".config" / "user-dirs.dirs")
      << "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n";
  EXPECT_EQ(downloads_folder(), home_.root() / "Fetched");
  // The config file still names Fetched, so this shows that USERPROFILE outranks it.
  home_.set_env("USERPROFILE", "/profiles/ada");
  EXPECT_EQ(downloads_folder(), fs::path("/profiles/ada/Downloads"));
  home_.unset_env("USERPROFILE");
  // HOME goes last: the config file is still on disk, but without either variable there is nothing
  // to start from, and the answer is nullopt.
  home_.unset_env("HOME");
  EXPECT_EQ(downloads_folder(), std::nullopt);
}

// The number goes before the extension, and the first file stays as it was while the second gets
// its own name.
TEST_F(Downloads, TwoSavesGiveTwoNamesAndTheNoticeNamesTheSavedFile) {
  EXPECT_EQ(save_copy_in_folder(source_, folder_), "Saved report.pdf to Downloads");
  EXPECT_EQ(save_copy_in_folder(source_, folder_), "Saved report (1).pdf to Downloads");
  EXPECT_EQ(slurp(folder_ / "report.pdf"), slurp(source_));
  EXPECT_EQ(slurp(folder_ / "report (1).pdf"), slurp(source_));
}

TEST_F(Downloads, CopyToDownloadsReportsFromItsThread) {
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::string> notices;
  const auto notice = [&](std::string t) {
    std::lock_guard lock(m);
    notices.push_back(std::move(t));
    // Notifying under the lock keeps the test from waking, returning and destroying cv while
    // notify_all still runs.
    cv.notify_all();
  };
  copy_to_downloads(source_, notice);
  std::unique_lock lock(m);
  // The predicate also covers a notice that came before the wait began, when the notification
  // itself found nobody waiting.
  ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return !notices.empty(); }));
  EXPECT_EQ(notices, std::vector<std::string>{"Saved report.pdf to Downloads"});
  EXPECT_TRUE(fs::exists(folder_ / "report.pdf"));
}

TEST_F(Downloads, DeletedSourceLeavesNoFile) {
  fs::remove(source_);
  EXPECT_EQ(save_copy_in_folder(source_, folder_), "report.pdf is no longer on disk");
  EXPECT_FALSE(fs::exists(folder_ / "report.pdf"));
}

TEST_F(Downloads, ANameTakenAfterTheChoiceIsNotOverwritten) {
  fs::create_directories(folder_);
  bool raced = false;
  // The callback runs between the choice of a name and the creation of the file. Only its first
  // call puts a rival file there; with raced set, later calls leave the name free, so the save
  // ends at report (1).pdf.
  const std::string notice = save_copy_in_folder(source_, folder_, [&](const fs::path& chosen) {
    if (raced) return;
    raced = true;
    std::ofstream(chosen) << "another program's file";
  });
  EXPECT_EQ(notice, "Saved report (1).pdf to Downloads");
  EXPECT_EQ(slurp(folder_ / "report.pdf"), "another program's file");
  EXPECT_EQ(slurp(folder_ / "report (1).pdf"), slurp(source_));
}

TEST_F(Downloads, AThousandCopiesAreTooMany) {
  fs::create_directories(folder_);
  std::ofstream(folder_ / "report.pdf") << "0";
  // The bare name and the numbers 1 to 999 make 1000 taken names, which is where the search gives
  // up.
  for (int n = 1; n <= 999; ++n) std::ofstream(folder_ / fmt::format("report ({}).pdf", n)) << n;
  EXPECT_EQ(save_copy_in_folder(source_, folder_), "Too many copies of report.pdf in Downloads already");
}

TEST_F(Downloads, AFailedCopyRemovesItsPartialFile) {
  // A folder opens for reading but cannot be read: the copy fails after the target exists.
  const fs::path odd = home_.root() / "report.pdf";
  fs::create_directories(odd);
  EXPECT_EQ(save_copy_in_folder(odd, folder_), "Couldn't save report.pdf to Downloads \xE2\x80\x94 Is a directory");
  EXPECT_FALSE(fs::exists(folder_ / "report.pdf"));
}

TEST_F(Downloads, AFolderThatCannotBeMadeIsReported) {
  std::ofstream(home_.root() / "blocker") << "a file where a folder should be";
  EXPECT_EQ(save_copy_in_folder(source_, home_.root() / "blocker" / "Downloads"),
            "Couldn't open your Downloads folder \xE2\x80\x94 Not a directory");
}

TEST_F(Downloads, AReadOnlyFolderIsReported) {
  // Mode 0555 lets the folder be entered and listed but not written. The home and the source's
  // folder get 0755 so that the unprivileged user can still reach both paths.
  fs::create_directories(folder_);
  ::chmod(folder_.c_str(), 0555);
  ::chmod(home_.root().c_str(), 0755);
  ::chmod(source_.parent_path().c_str(), 0755);
  // Permissions bind only a user without the administrator's override, so the save runs as
  // nobody when the test runs as root.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // Dropping privileges can't be undone, so it happens in a child process, which sends its notice
  // back through the pipe.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(fds[0]);
    // The group has to change first, since a process that has given up root may no longer change
    // it. Exit code 3 makes the status check in the parent fail.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
    const std::string notice = save_copy_in_folder(source_, folder_);
    (void)!::write(fds[1], notice.data(), notice.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string notice;
  char buf[512];
  // The loop ends at end of file, which comes only because the parent closed its own write end
  // beforehand.
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) notice.append(buf, std::size_t(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::chmod(folder_.c_str(), 0755);
  // Checked only after the folder is writable again, because a failed ASSERT leaves the test at
  // once and would leave the folder read-only for the cleanup.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(notice, "Couldn't save report.pdf to Downloads \xE2\x80\x94 Permission denied");
  EXPECT_FALSE(fs::exists(folder_ / "report.pdf"));
}

TEST_F(Downloads, NoHomeAndNoProfile) {
  home_.unset_env("HOME");
  std::vector<std::string> notices;
  // The vector has no lock and is read right after the call, so this notice has to come before
  // copy_to_downloads returns.
  copy_to_downloads(source_, [&](std::string t) { notices.push_back(std::move(t)); });
  EXPECT_EQ(notices, std::vector<std::string>{"Couldn't find your Downloads folder"});
}

}  // namespace
}  // namespace drav::agent
