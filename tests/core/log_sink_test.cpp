/*
 * Tests the process-wide log sink against real files in a temporary folder. Environment variables
 * select the outputs, open_debug_log sets them up once, and then raw lines go to the support log
 * and the debug log, while leveled records go to the debug log only. The tests set the variables
 * before the call that reads them and reset the sink when they need a second set-up. Forked
 * children and threads check blocking opens and whole lines across rotations.
 */
#include "drav/core/log_sink.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "drav/core/log.h"
#include "drav/core/log_clipboard.h"

#include "support/file_bytes.h"

namespace fs = std::filesystem;
using namespace drav::core;
namespace dlog = drav::log;

namespace {

using drav::test::slurp;

// A final newline adds no empty entry, so the size of the result is the number of lines written.
std::vector<std::string> lines_of(const fs::path& p) {
  std::vector<std::string> out;
  std::istringstream in(slurp(p));
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// A null value removes the variable, which lets the tables tell an unset variable from an empty
// one.
void set_env(const char* name, const char* value) {
  if (value == nullptr) ::unsetenv(name);
  else ::setenv(name, value, 1);
}

// A fresh data root and clean DRAV_* log variables for every test; the sink is
// process-wide, so it is reset before and after.
class SupportLog : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in this buffer, so the string holds the real folder name
    // only after the call.
    std::string tmpl = (std::filesystem::temp_directory_path() / "drav-logs-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    // Only the path is set; the folder is not created, as the first-run test relies on it being
    // absent.
    root_ = dir_ / "data" / "drav";
    for (const char* v : {"DRAV_SUPPORT_LOG", "DRAV_DEBUG_LOG", "DRAV_DEBUG_LOG_LEVEL"}) {
      ::unsetenv(v);
    }
    reset_log_sink_for_tests();
    (void)take_clipboard_paste_error();
  }
  void TearDown() override {
    reset_log_sink_for_tests();
    for (const char* v : {"DRAV_SUPPORT_LOG", "DRAV_DEBUG_LOG", "DRAV_DEBUG_LOG_LEVEL"}) {
      ::unsetenv(v);
    }
    // The error_code overload keeps a failed removal from throwing out of the clean-up.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path support() const { return root_ / "support.log"; }
  fs::path predecessor() const { return root_ / "support.log.1"; }
  fs::path debug() const { return dir_ / "debug.log"; }

  fs::path dir_;
  fs::path root_;
};

}  // namespace

TEST_F(SupportLog, PathFollowsTheSwitch) {
  struct C {
    const char* value;
    bool on;
  };
  // Only off, false and 0 switch the log off, after trimming and in either case. Other values,
  // such as no, disabled or a byte that is not valid UTF-8, leave it on.
  const std::vector<C> cases = {
      {nullptr, true}, {"", true},     {" OFF ", false}, {"off", false}, {"False", false},
      {"0", false},    {"no", true},   {"disabled", true}, {"/tmp/other.log", true},
      {"\xFF", true},  {"\t0\n", false},
  };
  for (const auto& c : cases) {
    set_env("DRAV_SUPPORT_LOG", c.value);
    auto p = support_log_path(root_);
    EXPECT_EQ(p.has_value(), c.on) << (c.value ? c.value : "(unset)");
    if (p) {
      EXPECT_EQ(*p, root_ / "support.log");  // the value is never a path
    }
  }
  EXPECT_EQ(support_log_predecessor(root_ / "support.log"), root_ / "support.log.1");
}

TEST_F(SupportLog, DebugLevelAndPathFromEnvironment) {
  struct C {
    const char* value;
    int level;
  };
  // Names are trimmed and matched without case, from error at 1 to trace at 5. Unknown names fall
  // back to 3, so "warning" gives 3 where "warn" gives 2.
  const std::vector<C> cases = {{nullptr, 3}, {"", 3},         {"Debug", 4}, {"verbose", 3},
                                {"info", 3},  {" TRACE ", 5}, {"error", 1}, {"warn", 2},
                                {"warning", 3}};
  for (const auto& c : cases) {
    set_env("DRAV_DEBUG_LOG_LEVEL", c.value);
    EXPECT_EQ(debug_log_level(), c.level) << (c.value ? c.value : "(unset)");
  }
  set_env("DRAV_DEBUG_LOG", "   ");
  EXPECT_FALSE(debug_log_path());
  set_env("DRAV_DEBUG_LOG", " rel.log ");
  EXPECT_EQ(debug_log_path(), " rel.log ");  // kept untrimmed
}

TEST_F(SupportLog, FirstRunCreatesFoldersAndWritesWholeLines) {
  ASSERT_FALSE(fs::exists(root_));
  EXPECT_TRUE(open_debug_log(root_));
  write_log_line(R"({"event":"a"})");
  write_log_line(R"({"event":"b"})");
  EXPECT_EQ(slurp(support()), "{\"event\":\"a\"}\n{\"event\":\"b\"}\n");
  // Without a debug log the leveled log runs at warn.
  EXPECT_EQ(dlog::max_level(), 2);
}

// FIFOs nobody reads at the support log's and the debug log's paths: opening the logs returns
// at once instead of waiting for a reader, and logging goes on without them.
TEST_F(SupportLog, FifosWithoutAReaderDoNotHoldTheOpen) {
  fs::create_directories(root_);
  ASSERT_EQ(::mkfifo(support().c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo(debug().c_str(), 0644), 0);
  set_env("DRAV_DEBUG_LOG", debug().c_str());
  // The open runs in a child, so if it blocks, only the child hangs and the test can still report
  // it.
  const pid_t kid = ::fork();
  ASSERT_GE(kid, 0);
  if (kid == 0) {
    (void)open_debug_log(root_);
    write_log_line(R"({"event":"a"})");
    dlog::warn("drav::test", "still running");
    ::_exit(0);
  }
  // If the child never ends, waitpid leaves status alone. On Linux, -1 does not read as a normal
  // exit, whereas a starting 0 would look like success.
  int status = -1;
  // Polls up to 500 times with 10 ms between tries, so a stuck child is given about five seconds.
  for (int i = 0; i < 500 && ::waitpid(kid, &status, WNOHANG) == 0; ++i) ::usleep(10000);
  // The stuck child is killed and then waited for, so it does not stay behind as a zombie.
  if (!WIFEXITED(status)) {
    ::kill(kid, SIGKILL);
    ::waitpid(kid, &status, 0);
    FAIL() << "the open waited on a FIFO";
  }
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(fs::is_fifo(support()));
}

TEST_F(SupportLog, RotatesOnlyOnceTheCapIsReached) {
  struct C {
    std::size_t prefill;
    bool rotates_on_first;
  };
  // The size is checked before a line is added. At 262,143 bytes "first" still fits and brings the
  // file to 262,149; at 262,144 the file is moved aside first.
  for (const C c : {C{262'143, false}, C{262'144, true}}) {
    // A second set-up is ignored while the first stands, so each pass needs its own reset.
    reset_log_sink_for_tests();
    fs::create_directories(root_);
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // the sink opens it.
    std::ofstream(support(), std::ios::binary | std::ios::trunc) << std::string(c.prefill, 'x');
    std::ofstream(predecessor(), std::ios::binary | std::ios::trunc) << "old predecessor\n";
    ASSERT_TRUE(open_debug_log(root_));
    write_log_line("first");
    if (c.rotates_on_first) {
      EXPECT_EQ(slurp(support()), "first\n");
      EXPECT_EQ(fs::file_size(predecessor()), c.prefill);  // replaced the old one
    } else {
      EXPECT_EQ(fs::file_size(support()), c.prefill + 6);
      EXPECT_EQ(slurp(predecessor()), "old predecessor\n");
      write_log_line("second");  // now past the cap: the next line starts a new file
      EXPECT_EQ(slurp(support()), "second\n");
      EXPECT_EQ(fs::file_size(predecessor()), c.prefill + 6);
    }
  }
}

TEST_F(SupportLog, SwitchedOffAfterStartClosesAtNextRotation) {
  ASSERT_TRUE(open_debug_log(root_));
  set_env("DRAV_SUPPORT_LOG", "off");
  // 262,200 characters and the newline make 262,201 bytes, past the cap, so the next write has to
  // rotate and looks at the switch again.
  write_log_line(std::string(262'200, 'y'));  // still written: no rotation yet
  EXPECT_EQ(fs::file_size(support()), 262'201u);
  write_log_line("dropped");  // the rotation finds it off and closes the log
  set_env("DRAV_SUPPORT_LOG", nullptr);
  // The switch is on again by now, but the closed log stays closed: the file keeps its size.
  write_log_line("also dropped");
  EXPECT_EQ(fs::file_size(support()), 262'201u);
  EXPECT_FALSE(fs::exists(predecessor()));
}

TEST_F(SupportLog, SecondSetUpChangesNothing) {
  ASSERT_TRUE(open_debug_log(root_));
  set_env("DRAV_DEBUG_LOG", debug().c_str());
  // The refused call must have no side effects: no debug log, no second folder and no change of
  // level, although the environment now asks for a debug log.
  EXPECT_FALSE(open_debug_log(dir_ / "elsewhere"));
  write_log_line("x");
  EXPECT_EQ(slurp(support()), "x\n");
  EXPECT_FALSE(fs::exists(debug()));
  EXPECT_FALSE(fs::exists(dir_ / "elsewhere"));
  EXPECT_EQ(dlog::max_level(), 2);
}

TEST_F(SupportLog, DebugLogGetsLinesAndMaskedRecords) {
  set_env("DRAV_DEBUG_LOG", debug().c_str());
  set_env("DRAV_DEBUG_LOG_LEVEL", "debug");
  ASSERT_TRUE(open_debug_log(root_));
  EXPECT_EQ(dlog::max_level(), 4);
  write_log_line(R"({"event":"x"})");
  dlog::warn("drav::relay", "request failed: Bearer abcDEF123456789 \"quoted\"\n");
  dlog::trace("drav::relay", "too detailed");
  // Two lines are expected from three calls, because the trace record lies above the debug level.
  auto lines = lines_of(debug());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], R"({"event":"x"})");
  // The token is masked, and the line break inside the message is written as an escape, so one
  // record stays one line.
  EXPECT_EQ(lines[1],
            R"({"event":"log","level":"WARN","message":"request failed: [REDACTED] \"quoted\"\n","target":"drav::relay"})");
  // Leveled records never reach the support log.
  EXPECT_EQ(slurp(support()), "{\"event\":\"x\"}\n");
}

TEST_F(SupportLog, QuietTargetsDropDetailUnlessTrace) {
  struct C {
    const char* target;
    bool quiet;
  };
  // A prefix alone does not make a target quiet: glfw_sys is, glfwx is not, and gl::shader is
  // while glow is not.
  const std::vector<C> targets = {{"glfw", true},      {"glfw::clipboard", true},
                                  {"glfw_sys", true},   {"imgui", true},
                                  {"gl::shader", true}, {"glfwx", false},
                                  {"glow", false},      {"drav::pane", false}};
  for (const auto& t : targets) EXPECT_EQ(is_quiet_log_target(t.target), t.quiet) << t.target;

  for (const char* level : {"debug", "trace"}) {
    reset_log_sink_for_tests();
    std::error_code ec;
    // Removing the file makes the counts below those of this pass alone.
    fs::remove(debug(), ec);
    set_env("DRAV_DEBUG_LOG", debug().c_str());
    set_env("DRAV_DEBUG_LOG_LEVEL", level);
    ASSERT_TRUE(open_debug_log(root_));
    dlog::debug("glfw", "noise");
    dlog::info("glfw", "kept at info");
    dlog::debug("drav::pane", "ours");
    auto lines = lines_of(debug());
    bool trace = std::string(level) == "trace";
    ASSERT_EQ(lines.size(), trace ? 3u : 2u) << level;
    // At trace the glfw debug record is kept and comes first, moving the info record from index 0
    // to 1.
    EXPECT_NE(lines[trace ? 1 : 0].find("kept at info"), std::string::npos);
  }
}

TEST_F(SupportLog, BlankOrMissingDebugLogFolder) {
  set_env("DRAV_DEBUG_LOG", "   ");
  set_env("DRAV_DEBUG_LOG_LEVEL", "trace");
  ASSERT_TRUE(open_debug_log(root_));
  EXPECT_EQ(dlog::max_level(), 2);  // behaves as unset

  reset_log_sink_for_tests();
  // Unlike the support log's folders, which are created on first run, a missing debug log folder
  // stays missing and the record is lost without an error.
  const fs::path missing = dir_ / "no" / "such" / "debug.log";
  set_env("DRAV_DEBUG_LOG", missing.c_str());
  ASSERT_TRUE(open_debug_log(root_));
  EXPECT_EQ(dlog::max_level(), 5);  // the level still applies
  dlog::error("drav::x", "nowhere to go");
  EXPECT_FALSE(fs::exists(missing.parent_path()));
}

TEST_F(SupportLog, SlowFrameLinesUseTheirOwnHandle) {
  using namespace std::chrono;
  ASSERT_TRUE(open_debug_log(root_));  // no debug log at set-up: the slot stays empty
  // Made-up time points give exact durations, so the 250 ms limit can be tested from both sides:
  // 249 writes nothing, 250 writes a line.
  auto t0 = steady_clock::time_point{} + hours(1);
  log_slow_frame(1, 2, t0, t0 + milliseconds(300));
  EXPECT_FALSE(fs::exists(debug()));  // DRAV_DEBUG_LOG unset: nothing

  // The variable is set after set-up and the line is still written, so the path is looked up when
  // a slow frame is logged.
  set_env("DRAV_DEBUG_LOG", debug().c_str());
  set_frame_phase("central_panel");
  log_slow_frame(1, 2, t0, t0 + milliseconds(249));
  EXPECT_FALSE(fs::exists(debug()));
  log_slow_frame(3, 7, t0, t0 + milliseconds(250));
  EXPECT_EQ(slurp(debug()),
            "{\"event\":\"slow_frame\",\"ms\":250,\"phase\":\"central_panel\",\"tabs\":3,\"panes\":7}\n");
  EXPECT_EQ(slurp(support()), "");  // the support log is never touched
}

TEST_F(SupportLog, ClipboardRecordsAreCapturedThroughTheLogger) {
  set_env("DRAV_DEBUG_LOG", debug().c_str());
  ASSERT_TRUE(open_debug_log(root_));
  // Goes through the logger rather than calling the capture function, so it fails if the sink
  // stops passing records on to the slot.
  dlog::error(kClipboardLogTarget,
             "paste error: X11: Failed to convert selection to string (requested format is not "
             "available)");
  auto e = take_clipboard_paste_error();
  ASSERT_TRUE(e);
  EXPECT_EQ(e->label, "x11");
  EXPECT_TRUE(is_benign_clipboard_error(e->reason));
  // The record goes on to the debug log as usual, and never to the support log.
  EXPECT_NE(slurp(debug()).find("\"target\":\"glfw::clipboard\""), std::string::npos);
  EXPECT_EQ(slurp(support()), "");
}

TEST_F(SupportLog, JsonStringsAreValidUtf8) {
  std::string out;
  // The explicit length of 13 ends the text inside a three-byte character. FF, E2 and 82 each
  // become their own replacement character, while 7F passes through unescaped.
  append_json_string(out, std::string("a\"b\\c\x01\x1f\x7f\xC3\xA9\xFF\xE2\x82", 13));
  EXPECT_EQ(out, "\"a\\\"b\\\\c\\u0001\\u001f\x7f\xC3\xA9\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"");
}

TEST_F(SupportLog, ThreadsWriteWholeLinesAcrossRotations) {
  set_env("DRAV_DEBUG_LOG", debug().c_str());
  ASSERT_TRUE(open_debug_log(root_));
  constexpr int kThreads = 8;
  constexpr int kLines = 2'000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop changes it while threads start. Each thread numbers
    // its own range, so thread 3 writes 6000 to 7999 and no number occurs twice.
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) {
        write_log_line(R"({"event":"t","n":)" + std::to_string(t * kLines + i) + R"(,"pad":")" +
                       std::string(20 + i % 50, 'z') + "\"}");
      }
    });
  }
  for (auto& th : threads) th.join();
  // The debug log has no cap: every line is there exactly once and whole.
  auto debug_lines = lines_of(debug());
  ASSERT_EQ(debug_lines.size(), static_cast<std::size_t>(kThreads * kLines));
  std::vector<bool> seen(kThreads * kLines);
  for (const auto& l : debug_lines) {
    ASSERT_EQ(l.rfind(R"({"event":"t","n":)", 0), 0u) << l;
    // The fixed prefix is 17 characters long, and stoi stops at the comma after the number.
    int n = std::stoi(l.substr(17));
    ASSERT_FALSE(seen[n]);
    seen[n] = true;
  }
  // The support log rotated on the way and holds the newest lines, each whole.
  ASSERT_TRUE(fs::exists(predecessor()));
  // Lines are at least 49 bytes, so 16,000 of them pass the cap more than once and older ones are
  // replaced. Hence only wholeness is checked here, not the count.
  for (const auto& f : {support(), predecessor()}) {
    for (const auto& l : lines_of(f)) ASSERT_EQ(l.back(), '}') << l;
  }
}

TEST_F(SupportLog, ProcessesAppendWholeLinesAcrossRotations) {
  constexpr int kProcs = 4;
  constexpr int kLines = 10'000;
  std::vector<pid_t> kids;
  for (int p = 0; p < kProcs; ++p) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The child inherits a copy of the parent's sink state; the reset makes it do its own
      // set-up, so the processes meet only at the files.
      reset_log_sink_for_tests();
      open_debug_log(root_);
      for (int i = 0; i < kLines; ++i) {
        write_log_line(R"({"event":"soak","proc":)" + std::to_string(p) + R"(,"seq":)" +
                       std::to_string(i) + R"(,"pad":")" + std::string(40 + (i % 37), 'p') + "\"}");
      }
      ::_exit(0);
    }
    kids.push_back(pid);
  }
  for (pid_t pid : kids) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  ASSERT_TRUE(fs::exists(support()));
  ASSERT_TRUE(fs::exists(predecessor()));
  // A process that rotated a file another had just started would leave a short predecessor, so its
  // size shows that rotation waits for the cap across processes too.
  EXPECT_GE(fs::file_size(predecessor()), kSupportLogRotateBytes);
  // jq parses both files and exits non-zero on a broken line. It must be on the PATH, as a missing
  // command fails the check as well.
  const std::string cmd = "jq -c . '" + support().string() + "' '" + predecessor().string() +
                          "' >/dev/null 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  for (const auto& f : {support(), predecessor()}) {
    for (const auto& line : lines_of(f)) {
      ASSERT_EQ(line.rfind(R"({"event":"soak")", 0), 0u) << line;
      ASSERT_EQ(line.back(), '}');
    }
  }
}
