/*
 * Checks how a GLFW error raised during a clipboard read becomes a stored paste error that a
 * caller takes afterwards. Two tests hand errors straight to the log callback and need no display;
 * the third provokes a real one with an X server and an xclip child. The log sink and the stored
 * error outlive a single test, so the fixture resets the one and drains the other before each.
 * Within a test the order matters: an error counts only when it arrives inside a read scope.
 */
#include "startup/clipboard_capture.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "drav/core/log_clipboard.h"
#include "drav/core/log_sink.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace drav::app;
using namespace drav::core;

namespace {

// A logger set up in a fresh data root, so GLFW records reach the capture.
class LoggerInTempRoot : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so the template must be a writable string, and
    // the final path is read back from it.
    std::string tmpl = (std::filesystem::temp_directory_path() / "drav-clip-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    for (const char* v : {"DRAV_SUPPORT_LOG", "DRAV_DEBUG_LOG", "DRAV_DEBUG_LOG_LEVEL"}) ::unsetenv(v);
    reset_log_sink_for_tests();
    ASSERT_TRUE(open_debug_log(root_));
    (void)take_clipboard_paste_error();
  }
  // The sink is reset before its folder is deleted. The error_code form keeps a failed removal
  // from throwing.
  void TearDown() override {
    reset_log_sink_for_tests();
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  fs::path root_;
};

class ClipboardCaptureGlfw : public LoggerInTempRoot {};
class ClipboardCaptureXvfb : public LoggerInTempRoot {};

// Used both as input and in the expected text, which shows that the message itself passes through
// unaltered.
const char* kX11Text = "X11: Failed to convert selection to string";

// Runs cmd through the shell and returns its standard output. A failed popen and a silent command
// both give an empty string, and the exit status is dropped.
std::string run_output(const std::string& cmd) {
  std::string out;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (p == nullptr) return out;
  char buf[256];
  while (std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
  ::pclose(p);
  return out;
}

}  // namespace

TEST_F(ClipboardCaptureGlfw, MessageForms) {
  EXPECT_EQ(glfw_error_message(GLFW_FORMAT_UNAVAILABLE, kX11Text),
            std::string("paste error: ") + kX11Text + " (requested format is not available)");
  EXPECT_EQ(glfw_error_message(GLFW_PLATFORM_ERROR, "X11: oops"), "X11: oops");
}

TEST_F(ClipboardCaptureGlfw, OnlyErrorsDuringAClipboardReadAreCaptured) {
  glfw_error_to_log(GLFW_FORMAT_UNAVAILABLE, kX11Text);
  EXPECT_FALSE(take_clipboard_paste_error());
  {
    ClipboardReadScope outer;
    {
      ClipboardReadScope inner;
    }
    EXPECT_TRUE(clipboard_read_running());  // the inner scope restores, not clears
    // Sent after inner has closed, so it is stored only if outer still counts as a running read.
    glfw_error_to_log(GLFW_FORMAT_UNAVAILABLE, kX11Text);
  }
  EXPECT_FALSE(clipboard_read_running());
  auto e = take_clipboard_paste_error();
  ASSERT_TRUE(e);
  EXPECT_EQ(e->label, "x11");
  // The stored reason has the suffix but not the "paste error: " prefix that glfw_error_message
  // adds.
  EXPECT_EQ(e->reason, std::string(kX11Text) + " (requested format is not available)");
  EXPECT_TRUE(is_benign_clipboard_error(e->reason));
  glfw_error_to_log(GLFW_PLATFORM_ERROR, nullptr);  // a null text is tolerated
}

// A real X server and xclip offering only image/png on the clipboard. The test runs
// itself again under xvfb-run (a server of its own), which sets DRAV_CLIPBOARD_XVFB.
TEST_F(ClipboardCaptureXvfb, ImageOnlyClipboardIsBenign) {
  if (std::getenv("DRAV_CLIPBOARD_XVFB") == nullptr) {
    if (::access("/usr/bin/xvfb-run", X_OK) != 0) GTEST_SKIP() << "xvfb-run is not installed";
    // Resolved here because /proc/self inside the shell that runs cmd would name another process.
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string cmd = "DRAV_CLIPBOARD_XVFB=1 /usr/bin/xvfb-run -a '" + self +
                            "' --gtest_filter=ClipboardCaptureXvfb.ImageOnlyClipboardIsBenign";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return;
  }
  ASSERT_NE(std::getenv("DISPLAY"), nullptr);
  const fs::path png = root_ / "pixel.png";
  {
    static const unsigned char kPng[] = {
        0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
        0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
        0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x44, 0x41, 0x54, 0x78,
        0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0xF0, 0x1F, 0x00, 0x05, 0x00, 0x01, 0xFF, 0x89, 0x99,
        0x3D, 0x1D, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
    std::ofstream(png, std::ios::binary).write(reinterpret_cast<const char*>(kPng), sizeof kPng);
  }
  // GLFW accepts an error callback before glfwInit, so failures of the initialization reach it
  // too.
  install_glfw_error_capture();
  ASSERT_EQ(glfwInit(), GLFW_TRUE);

  // xclip keeps serving the selection in the foreground (-quiet) until it is killed.
  std::string png_path = png.string();
  const char* argv[] = {"xclip", "-quiet", "-selection", "clipboard", "-t", "image/png",
                        "-i",    png_path.c_str(), nullptr};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t xclip = -1;
  int rc = ::posix_spawnp(&xclip, "xclip", &fa, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&fa);
  ASSERT_EQ(rc, 0) << "xclip not found";

  // The spawn returns before xclip owns the selection, so its targets are polled up to 250 times
  // with 20 ms pauses, about 5 s plus xclip's own time.
  bool offered = false;
  for (int i = 0; i < 250 && !offered; ++i) {
    offered = run_output("xclip -o -selection clipboard -t TARGETS 2>/dev/null")
                  .find("image/png") != std::string::npos;
    if (!offered) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(offered);

  (void)take_clipboard_paste_error();
  EXPECT_EQ(read_clipboard_text(nullptr), nullptr);
  auto e = take_clipboard_paste_error();
  ASSERT_TRUE(e) << "no paste error captured";
  EXPECT_EQ(e->label, "x11");
  EXPECT_TRUE(is_benign_clipboard_error(e->reason)) << e->reason;
  // rfind from position 0 can match only at the start, so this is a prefix check.
  EXPECT_EQ(e->reason.rfind("X11: Failed to convert selection", 0), 0u) << e->reason;

  ::kill(xclip, SIGTERM);
  // Waiting reaps the child and makes sure the old selection owner is gone before the text is set.
  int status = 0;
  ::waitpid(xclip, &status, 0);

  // Text on the clipboard reads back with nothing captured.
  glfwSetClipboardString(nullptr, "hello");
  const char* text = read_clipboard_text(nullptr);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "hello");
  EXPECT_FALSE(take_clipboard_paste_error());
  glfwTerminate();
}
