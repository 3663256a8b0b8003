// A start whose cache folder sits on a full disk: the GL driver's shader cache, which writes
// through a mapped file, is kept off that disk, so the window comes up and stays; and a start
// that dies of a fatal signal says so on standard error.
#include <gtest/gtest.h>

#include <string>

#include "support/temp_home.h"
#include "support/window_script.h"

namespace {

class FullDiskStartWindow : public drav::test::TempHomeTest {
 protected:
  std::string run(const std::string& mode, const std::string& more = "") {
    EXPECT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "unshare"}), "")
        << "missing: run scripts/install-deps";
    return drav::test::run_window_script("tests/app/window/full_disk_start_window.sh", "drav", home(), 240,
                                         "FULL_DISK_MODE=" + mode + more);
  }
};

TEST_F(FullDiskStartWindow, TheWindowDrawsAndStaysWithItsCacheFolderOnAFullDisk) {
  const std::string out = run("start");
  ASSERT_EQ(drav::test::output_number(out, "free_blocks"), 0) << out;
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  EXPECT_EQ(drav::test::output_value(out, "alive"), "yes") << out;
  // The driver never made its cache there, and the support log says why.
  EXPECT_EQ(drav::test::output_value(out, "cache_files"), "./fill ") << out;
  EXPECT_EQ(drav::test::output_value(out, "log"), R"({"event":"shader_cache_off","why":"no_space"})") << out;
}

TEST_F(FullDiskStartWindow, AFatalSignalIsToldOnStandardError) {
  const std::string out = run("signal");
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  EXPECT_EQ(drav::test::output_value(out, "ended"), "yes") << out;
  EXPECT_EQ(drav::test::output_value(out, "stderr"), "Drav stopped: fatal signal 7 (Bus error).") << out;
}

class FatalSignalLine : public FullDiskStartWindow {};

// An abort (a failed assertion, std::terminate), a quit and a user signal end the window as
// the other fatal signals do: with their line on standard error, within 3 s.
TEST_F(FatalSignalLine, AbortQuitAndUserSignalAreToldAndEndTheWindow) {
  struct Case {
    const char* signal;
    const char* line;
  };
  for (const Case c : {Case{"ABRT", "Drav stopped: fatal signal 6 (Aborted)."}, Case{"QUIT", "Drav stopped: fatal signal 3 (Quit)."},
                       Case{"USR1", "Drav stopped: fatal signal 10 (User defined signal 1)."}}) {
    SCOPED_TRACE(c.signal);
    const std::string out = run("signal", std::string(" FATAL_SIGNAL=") + c.signal + " FATAL_WAIT=30");
    ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
    EXPECT_EQ(drav::test::output_value(out, "ended"), "yes") << out;
    EXPECT_EQ(drav::test::output_value(out, "stderr"), c.line) << out;
  }
}

}  // namespace
