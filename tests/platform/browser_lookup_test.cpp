#include "drav/platform/browser_lookup.h"

#include <gtest/gtest.h>

#include "platform/proc_fixtures.h"

namespace drav::platform {
namespace {

namespace fs = std::filesystem;
using drav::testing::ScopedEnv;
using drav::testing::TempDir;
using drav::testing::write_file;

// Stand-in programs in two PATH folders and one folder off PATH; DRAV_BROWSER picks among them.
class BrowserLookup : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(first_);
    fs::create_directories(second_);
    fs::create_directories(off_path_);
    write_file(second_ / "chromium", "#!/bin/sh\n", 0755);
    write_file(first_ / "google-chrome", "#!/bin/sh\n", 0755);
    write_file(first_ / "my-browser", "#!/bin/sh\n", 0755);
    write_file(first_ / "not-executable", "#!/bin/sh\n", 0644);
    write_file(off_path_ / "browser", "#!/bin/sh\n", 0755);
    fs::create_symlink(off_path_ / "browser", first_ / "linked-browser");
  }
  std::string path_value() const { return (dir_.path() / "empty").string() + ":" + first_.string() + ":" + second_.string(); }

  TempDir dir_;
  fs::path first_ = dir_.path() / "a", second_ = dir_.path() / "b", off_path_ = dir_.path() / "off";
};

TEST_F(BrowserLookup, DravBrowserIsANameOnPathOrAPathAndNothingElseWhenSet) {
  ScopedEnv path("PATH", path_value());
  ScopedEnv home("HOME", dir_.path().string());
  struct Case {
    std::string value;
    std::optional<fs::path> found;
  };
  const Case cases[] = {
      {"my-browser", first_ / "my-browser"},                 // a bare name, on PATH
      {"linked-browser", first_ / "linked-browser"},         // a link to a program counts
      {(off_path_ / "browser").string(), off_path_ / "browser"},  // an absolute path, off PATH
      {"  \t" + (off_path_ / "browser").string() + " \n", off_path_ / "browser"},  // trimmed
      {"~/off/browser", off_path_ / "browser"},              // the home folder
      {"no-such-browser", std::nullopt},                     // refused, though chromium is on PATH
      {(off_path_ / "missing").string(), std::nullopt},
      {off_path_.string(), std::nullopt},                    // a folder
      {"not-executable", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    ScopedEnv browser("DRAV_BROWSER", c.value);
    EXPECT_EQ(look_up_browser(), c.found);
  }
}

TEST_F(BrowserLookup, UnsetTakesTheFirstKnownNameOnPath) {
  ScopedEnv browser("DRAV_BROWSER", std::nullopt);
  {
    // "chromium" comes before "google-chrome" in the names, whatever the PATH order.
    ScopedEnv path("PATH", path_value());
    EXPECT_EQ(look_up_browser(), second_ / "chromium");
    fs::remove(second_ / "chromium");
    EXPECT_EQ(look_up_browser(), first_ / "google-chrome");
    fs::remove(first_ / "google-chrome");
    write_file(second_ / "microsoft-edge-stable", "#!/bin/sh\n", 0755);
    EXPECT_EQ(look_up_browser(), second_ / "microsoft-edge-stable");
    // Programs by other names are never taken.
    fs::remove(second_ / "microsoft-edge-stable");
    EXPECT_EQ(look_up_browser(), std::nullopt);
  }
  ScopedEnv no_path("PATH", std::nullopt);
  EXPECT_EQ(look_up_browser(), std::nullopt);
}

}  // namespace
}  // namespace drav::platform
