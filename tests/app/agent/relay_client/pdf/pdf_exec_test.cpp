/*
 * Checks the steps around running an external PDF maker: building its names, URL and arguments,
 * making its scratch folder, running it under a time limit and a cancel flag, and moving the
 * result into place. The runs start real /bin/sh children through run_with_timeout and look at its
 * result: exit code, the two end flags, the stderr text and the stdout byte count. An error
 * instead of a result stands for a program that could not be started. The timing tests leave slack
 * for a loaded machine, and several checks rely on Linux tools and paths.
 */
#include "agent/relay_client/pdf/pdf_exec.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "pdf_checks.h"
#include "support/temp_home.h"

using namespace drav;
using namespace std::chrono_literals;
using relay::run_with_timeout;

namespace {

// The whole line travels as one argument after -c, so the shell itself handles pipes, redirections
// and background jobs in it.
platform::Command sh(const std::string& line) {
  platform::Command cmd("/bin/sh");
  cmd.arg("-c").arg(line);
  return cmd;
}

// The peak memory of this process, which Linux gives in KiB. It never falls, and RUSAGE_SELF
// leaves the children out, so growth between two readings is memory that the test process itself
// took.
long max_rss_kib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

const std::atomic<bool> kNoCancel{false};

}  // namespace

// The accented letter is two bytes in UTF-8 and so becomes two escapes, %C3%A9. A percent sign in
// the path is itself encoded, as %25. A drive path gets its backslashes turned, a slash put in
// front and keeps its colon.
TEST(PdfRun, FileUrlsEncodeEveryByteOutsideTheSafeSet) {
  struct Case {
    const char* path;
    const char* url;
  } cases[] = {
      {"/tmp/a b/\u00e9.html", "file:///tmp/a%20b/%C3%A9.html"},
      {"/tmp/x/doc.html", "file:///tmp/x/doc.html"},
      {"C:\\Users\\Ann Lee\\doc.html", "file:///C:/Users/Ann%20Lee/doc.html"},
      {"/a~b_c-d.e/%#?", "file:///a~b_c-d.e/%25%23%3F"},
  };
  for (const Case& c : cases) EXPECT_EQ(relay::file_url_for_path(c.path), c.url) << c.path;
}

TEST(PdfRun, StderrTailKeepsTheLast800Characters) {
  std::string thousand;
  for (int i = 0; i < 1000; ++i) thousand += char('a' + i % 26);
  // Of 1000 letters the first 200 go and an ellipsis marks the cut, so the result is 801
  // characters long.
  EXPECT_EQ(relay::stderr_tail(thousand), "\u2026" + thousand.substr(200));
  std::string eight_hundred(800, 'x');
  // White space at both ends is trimmed before the length is judged: the 800 letters fit exactly
  // and get no ellipsis.
  EXPECT_EQ(relay::stderr_tail("  \n" + eight_hundred + "\n "), eight_hundred);
  // Characters, not bytes: 801 two-byte letters lose exactly one.
  std::string wide;
  for (int i = 0; i < 801; ++i) wide += "\u00e9";
  EXPECT_EQ(relay::stderr_tail(wide), "\u2026" + wide.substr(2));
}

// Each of the nine becomes one dash, without merging or trimming, so a name may end in a dash.
// Spaces, accented letters and even a tab stay as they are.
TEST(PdfRun, SafeFileNameReplacesTheNineCharacters) {
  EXPECT_EQ(relay::safe_file_name("Plan/v2: what?"), "Plan-v2- what-");
  EXPECT_EQ(relay::safe_file_name("a\\b*c\"d<e>f|g"), "a-b-c-d-e-f-g");
  EXPECT_EQ(relay::safe_file_name("\u00e9t\u00e9\t"), "\u00e9t\u00e9\t");
  EXPECT_EQ(relay::safe_file_name(""), "");
}

TEST(PdfRun, ScratchFolderNames) {
  test::TempHome home;
  std::string pid = std::to_string(::getpid());
  std::regex shape("drav-pdf-" + pid + "-[0-9a-f]+");
  std::filesystem::path plain = relay::pdf_scratch_dir(std::nullopt);
  EXPECT_TRUE(std::regex_match(plain.filename().string(), shape)) << plain;
  EXPECT_EQ(plain.parent_path(), std::filesystem::temp_directory_path());
  // A snap-confined browser can't use the system's temp folder as other programs see it, so its
  // folder goes below the snap's own common folder, here in the temporary home.
  std::filesystem::path snap = relay::pdf_scratch_dir(std::string("chromium"));
  EXPECT_EQ(snap.parent_path(), home.home() / "snap" / "chromium" / "common");
  EXPECT_TRUE(std::regex_match(snap.filename().string(), shape));
}

TEST(PdfRun, ScratchFoldersAreMadeFreshAndPrivate) {
  test::TempHome home;
  auto a = relay::make_pdf_scratch_dir(std::nullopt);
  auto b = relay::make_pdf_scratch_dir(std::nullopt);
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  for (const auto& dir : {*a, *b}) {
    // lstat does not follow links, so a symbolic link under this name would fail the directory
    // check. The mask 0777 drops the file type bits and leaves the permissions, which must be for
    // the owner alone.
    struct stat st {};
    ASSERT_EQ(::lstat(dir.c_str(), &st), 0) << dir;
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u) << dir;
    EXPECT_TRUE(std::filesystem::is_empty(dir));
    std::filesystem::remove_all(dir);
  }
}

TEST(PdfRun, BrowserCommandLine) {
  relay::PrintJob job{"/usr/bin/chromium", "/tmp/s", "/tmp/s/out.pdf", "/tmp/s/doc.html", nullptr};
  // The comparison covers the order too: extra arguments stand between the profile folder and the
  // output option, and the page URL comes last. The profile lies inside the scratch folder, apart
  // from the user's own.
  std::vector<std::string> expected = {"--headless",
                                       "--disable-gpu",
                                       "--no-pdf-header-footer",
                                       "--no-first-run",
                                       "--no-default-browser-check",
                                       "--disable-extensions",
                                       "--user-data-dir=/tmp/s/profile",
                                       "--no-sandbox",
                                       "--print-to-pdf=/tmp/s/out.pdf",
                                       "file:///tmp/s/doc.html"};
  EXPECT_EQ(relay::headless_print_args(job, {"--no-sandbox"}), expected);
}

TEST(PdfRun, ExitCodeAndStderrAreReported) {
  // The shell's printf turns \377 into the byte 0xFF, which is not valid UTF-8 and must come back
  // as U+FFFD. On stdout, \"out\" and its line feed make 4 bytes. A nonzero exit is still a
  // result, not an error.
  auto run = run_with_timeout(sh("printf 'bad \\377 byte' >&2; echo out; exit 3"), 5s, kNoCancel);
  ASSERT_TRUE(run.has_value()) << run.error().message;
  EXPECT_EQ(run->exit_code, 3);
  EXPECT_FALSE(run->timed_out);
  EXPECT_FALSE(run->cancelled);
  EXPECT_EQ(run->stderr_text, "bad \ufffd byte");
  EXPECT_EQ(run->stdout_bytes, 4u);
}

TEST(PdfRun, ChildPastTheLimitIsKilledWithItsGroup) {
  auto limit = 400ms;
  auto start = std::chrono::steady_clock::now();
  // One sleeper runs in the background and one in the foreground, so ending the shell alone would
  // leave processes behind.
  auto run = run_with_timeout(sh("sleep 1000 & sleep 1000"), limit, kNoCancel);
  auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(run.has_value()) << run.error().message;
  EXPECT_TRUE(run->timed_out);
  EXPECT_FALSE(run->exit_code.has_value());
  EXPECT_GE(took, limit);
  // A poll is 60 ms; the rest is room for a loaded machine, far below the children's 1,000 s.
  EXPECT_LT(took, limit + 1s) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
}

TEST(PdfRun, NothingOfTheGroupSurvivesATimeout) {
  test::TempDir dir;
  auto pid_file = dir / "pid";
  // $$ is the shell's process id, which is also the group id when the shell leads its own group.
  // It is written before the sleeps start, so that it is on disk when the limit strikes.
  auto run = run_with_timeout(sh("echo $$ > " + pid_file.string() + "; sleep 1000 & sleep 1000"), 300ms, kNoCancel);
  ASSERT_TRUE(run.has_value());
  std::string group = test::read_bytes(pid_file);
  while (!group.empty() && group.back() == '\n') group.pop_back();
  ASSERT_FALSE(group.empty());
  // Dead members may wait a while for the system's init to reap them; none may still run.
  test::Captured left = test::capture("pgrep -g " + group + " --runstates D,R,S,T,t");
  // pgrep exits nonzero when nothing matches, but also on a usage error. capture merges stderr
  // into the output, so the empty output below rules that second case out.
  EXPECT_NE(left.status, 0) << left.output;
  EXPECT_EQ(left.output, "");
}

TEST(PdfRun, CancelEndsTheRunWithinAPoll) {
  std::atomic<bool> cancel{false};
  std::chrono::steady_clock::time_point cancelled_at;
  std::thread setter([&] {
    std::this_thread::sleep_for(300ms);
    cancelled_at = std::chrono::steady_clock::now();
    cancel.store(true);
  });
  auto run = run_with_timeout(sh("sleep 1000"), 30s, cancel);
  auto done = std::chrono::steady_clock::now();
  // The time is taken before the join, so waiting for the thread is not measured. The join must
  // come before cancelled_at is read, and before an ASSERT can return, since destroying a joinable
  // thread ends the program.
  setter.join();
  ASSERT_TRUE(run.has_value());
  EXPECT_TRUE(run->cancelled);
  EXPECT_FALSE(run->timed_out);
  EXPECT_FALSE(run->exit_code.has_value());
  // One 60 ms poll, with room for a loaded machine; the limit was 30 s.
  EXPECT_LT(done - cancelled_at, 1s) << std::chrono::duration_cast<std::chrono::milliseconds>(done - cancelled_at).count();
}

TEST(PdfRun, GrandchildHoldingStderrDoesNotDelayTheReturn) {
  auto start = std::chrono::steady_clock::now();
  // The background sleep inherits stderr and holds it open for 600 s. Waiting for end of file
  // would run into the limit; the return must follow the shell's exit and still carry what was
  // written before it.
  auto run = run_with_timeout(sh("sleep 600 & echo started >&2; exit 0"), 20s, kNoCancel);
  auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(run.has_value());
  EXPECT_EQ(run->exit_code, 0);
  EXPECT_EQ(run->stderr_text, "started\n");
  EXPECT_LT(took, 1s);
}

TEST(PdfRun, LargeStdoutIsCountedNotKept) {
  long before = max_rss_kib();
  // The child writes 50 MiB while the peak may grow by less than 20 MiB, so keeping the output in
  // memory would show.
  auto run = run_with_timeout(sh("head -c 52428800 /dev/zero"), 20s, kNoCancel);
  long after = max_rss_kib();
  ASSERT_TRUE(run.has_value());
  EXPECT_EQ(run->exit_code, 0);
  EXPECT_EQ(run->stdout_bytes, 52428800u);
  EXPECT_LT(after - before, 20 * 1024);
}

TEST(PdfRun, StderrIsKeptUpToEightMebibytes) {
  // The zero bytes become the letter e, one byte each in UTF-8, so the length of the text equals
  // the number of bytes kept.
  auto run = run_with_timeout(sh("head -c 10000000 /dev/zero | tr '\\0' e >&2"), 20s, kNoCancel);
  ASSERT_TRUE(run.has_value());
  EXPECT_EQ(run->stderr_text.size(), relay::kStderrKeepBytes);
}

TEST(PdfRun, MissingProgramFailsToLaunch) {
  // A failed start is reported as an error with the system's reason, not as an exit code such as a
  // shell's 127.
  auto run = run_with_timeout(platform::Command("/nonexistent/browser"), 5s, kNoCancel);
  ASSERT_FALSE(run.has_value());
  EXPECT_EQ(run.error().message, "failed to launch: No such file or directory");
}

TEST(PdfRun, SessionSecretsStayOutOfTheMakersEnvironment) {
  test::TempHome home;
  home.set_env("DRAV_TOKEN", "t0ken");
  home.set_env("DRAV_API_KEY", "k3y");
  // This variable shares the prefix of the other two and must still arrive, so dropping everything
  // that starts with DRAV_ would fail here.
  home.set_env("DRAV_PDF_PROBE", "seen");
  auto cmd = relay::pdf_maker_command("/bin/sh");
  cmd.arg("-c").arg("echo \"$DRAV_TOKEN|$DRAV_API_KEY|$DRAV_PDF_PROBE\" >&2");
  auto run = run_with_timeout(std::move(cmd), 5s, kNoCancel);
  ASSERT_TRUE(run.has_value());
  EXPECT_EQ(run->stderr_text, "||seen\n");
}

TEST(PdfRun, MoveIntoPlaceRenamesOrReportsTheCopyError) {
  test::TempDir dir;
  test::write_bytes(dir / "out.pdf", "%PDF-1.4 x");
  ASSERT_TRUE(relay::move_pdf_into_place(dir / "out.pdf", dir / "final.pdf").has_value());
  EXPECT_EQ(test::read_bytes(dir / "final.pdf"), "%PDF-1.4 x");
  EXPECT_FALSE(std::filesystem::exists(dir / "out.pdf"));

  test::write_bytes(dir / "again.pdf", "%PDF-1.4 y");
  // The missing target folder is not created, and the source must survive the failure, so the
  // finished PDF is not lost.
  auto failed = relay::move_pdf_into_place(dir / "again.pdf", dir / "missing" / "x.pdf");
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message, "could not move the PDF into place: No such file or directory");
  EXPECT_TRUE(std::filesystem::exists(dir / "again.pdf"));
}

TEST(PdfRun, MoveAcrossFileSystemsCopiesAndRemovesTheSource) {
  // /dev/shm is a tmpfs of its own, so a rename from the build tree fails with EXDEV.
  test::TempDir dir;
  std::filesystem::path src = test::pdf_out_dir() / "cross-device-source.pdf";
  test::write_bytes(src, "%PDF-1.4 z");
  // The process id keeps test runs at the same time from using the same file. It lies outside the
  // temporary folders, hence the removal at the end.
  std::filesystem::path shm = "/dev/shm/drav-pdf-move-" + std::to_string(::getpid()) + ".pdf";
  ASSERT_TRUE(relay::move_pdf_into_place(src, shm).has_value());
  EXPECT_EQ(test::read_bytes(shm), "%PDF-1.4 z");
  EXPECT_FALSE(std::filesystem::exists(src));
  std::filesystem::remove(shm);
}
