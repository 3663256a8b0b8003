/*
 * Checks the plain rules behind the window's look and its updates: the limits on zoom and font
 * size, the wording of the last check's age, which check results give a notice, and the order of
 * the steps that install an update. The rules are called directly with values, without a drawn
 * frame. The install steps are handed in as callbacks, so two tests record their order in a list,
 * while the last one forks and lets the process really end.
 */
#include "app/chrome/appearance.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include <gtest/gtest.h>

#include "drav/platform/command.h"

namespace drav::app {
namespace {
namespace fs = std::filesystem;

TEST(Appearance, ZoomAndFontSizeLimits) {
  struct Case {
    float setting, zoom;
  };
  // Finite settings are held between 0.8 and 1.5. NaN and infinity fall back to 1.0 instead, so
  // infinity does not become the upper limit.
  for (const auto& c : {Case{0.5f, 0.8f}, Case{2.0f, 1.5f}, Case{1.1f, 1.1f},
                        Case{std::numeric_limits<float>::quiet_NaN(), 1.0f},
                        Case{std::numeric_limits<float>::infinity(), 1.0f}}) {
    EXPECT_FLOAT_EQ(zoom_from_setting(c.setting), c.zoom);
  }
  // A gap of 0.005 is left alone and one of 0.02 is applied, so tiny rounding differences do not
  // set the zoom again.
  EXPECT_FALSE(zoom_needs_applying(1.005f, 1.0f));
  EXPECT_TRUE(zoom_needs_applying(1.02f, 1.0f));
  EXPECT_FLOAT_EQ(font_size_from_setting(9), 12);
  EXPECT_FLOAT_EQ(font_size_from_setting(25), 20);
  EXPECT_FLOAT_EQ(font_size_from_setting(14), 14);
}

TEST(Appearance, LastCheckedAges) {
  struct Case {
    double age;
    const char* text;
  };
  // Ages are in seconds and are cut down to whole units: 150 s is two and a half minutes and reads
  // as 2, and 3599 s is still 59 minutes. A negative age counts as just now.
  for (const auto& c : {Case{-5, "just now"}, Case{0, "just now"}, Case{59, "just now"}, Case{60, "1 minute ago"},
                        Case{61, "1 minute ago"}, Case{150, "2 minutes ago"}, Case{3599, "59 minutes ago"},
                        Case{3600, "1 hour ago"}, Case{7200, "2 hours ago"}, Case{86399, "23 hours ago"},
                        Case{86400, "1 day ago"}, Case{3 * 86400 + 5, "3 days ago"}}) {
    EXPECT_EQ(last_checked_text(c.age), c.text) << c.age;
  }
}

TEST(Appearance, UpdateNoticesOnlyForManualChecks) {
  const UpdateStatus offer{UpdateState::Offer, "Drav 2.0", "https://x.invalid", ""};
  const UpdateStatus failed{UpdateState::Failed, "", "", "timed out"};
  const UpdateStatus latest{UpdateState::UpToDate, "", "", ""};
  EXPECT_EQ(update_result_notice(offer, false), std::nullopt);
  EXPECT_EQ(update_result_notice(offer, true), "Drav 2.0 is available — open the menu to install");
  EXPECT_EQ(update_result_notice(failed, true), "Couldn't check for updates — timed out");
  EXPECT_EQ(update_result_notice(latest, true), std::string("Drav ") + DRAV_VERSION + " is the latest version");

  // The result and its time are stored even when no notice is given. Taking a result also clears
  // the manual flag, so one request by hand gives one notice.
  FrameWindowState w;
  LastUpdateCheck last;
  EXPECT_EQ(take_update_result(w, last, offer, 42), std::nullopt);
  EXPECT_EQ(w.update_status.state, UpdateState::Offer);
  EXPECT_TRUE(last.done);
  EXPECT_EQ(last.at, 42);
  w.manual_update_check = true;
  EXPECT_EQ(take_update_result(w, last, failed, 50), "Couldn't check for updates — timed out");
  EXPECT_FALSE(w.manual_update_check);
  EXPECT_EQ(w.update_status.state, UpdateState::Failed);
}

TEST(Appearance, InstallNowRunsTheStepsInOrder) {
  std::vector<std::string> order;
  double waited = -1;
  // The callbacks are positional: save, wait for checkpoints, start the installer, kill, exit.
  // They do not run in that order: the installer, third here, goes first, because its answer
  // decides whether the rest happens.
  install_now_and_exit({[&] { order.push_back("save"); },
                        [&](double s) {
                          waited = s;
                          order.push_back("checkpoints");
                        },
                        [&] {
                          order.push_back("installer");
                          return true;
                        },
                        [&] { order.push_back("kill"); },
                        [&](int code) { order.push_back("exit " + std::to_string(code)); }});
  EXPECT_EQ(order, (std::vector<std::string>{"installer", "save", "checkpoints", "kill", "exit 0"}));
  EXPECT_DOUBLE_EQ(waited, 0.5);
}

TEST(Appearance, AnInstallerThatDoesNotStartKeepsTheWindow) {
  std::vector<std::string> order;
  const bool left = install_now_and_exit({[&] { order.push_back("save"); }, [&](double) { order.push_back("checkpoints"); },
                                          [&] {
                                            order.push_back("installer");
                                            return false;
                                          },
                                          [&] { order.push_back("kill"); },
                                          [&](int code) { order.push_back("exit " + std::to_string(code)); }});
  EXPECT_FALSE(left);
  EXPECT_EQ(order, (std::vector<std::string>{"installer"}));
}

// The real exit: a child process saves its conversation, starts a stub installer and ends with 0.
TEST(Appearance, InstallNowSavesBeforeTheProcessExits) {
  const fs::path dir = fs::temp_directory_path() / ("drav-install-now-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path installer = dir / "installer.sh";
  // The temporary stream closes at the end of the statement, so the script is complete on disk
  // before the child runs it.
  std::ofstream(installer) << "#!/bin/sh\necho started > '" << (dir / "installer.ran").string() << "'\n";
  ::chmod(installer.c_str(), 0755);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The empty callbacks leave out the wait and the kill. With no exit callback either, the
    // function has to end the process itself, which the parent sees as code 0 instead of 3.
    install_now_and_exit({[&] { std::ofstream(dir / "conversation.json") << "{\"saved\":true}"; }, {},
                          [&] {
                            auto out = platform::Command(installer.string()).output();
                            return out && out->status.success();
                          },
                          {}, {}});
    std::_Exit(3);  // not reached when the exit path works
  }
  int status = -1;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::ifstream saved(dir / "conversation.json");
  std::string text((std::istreambuf_iterator<char>(saved)), {});
  EXPECT_EQ(text, "{\"saved\":true}");
  EXPECT_TRUE(fs::exists(dir / "installer.ran"));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace drav::app
