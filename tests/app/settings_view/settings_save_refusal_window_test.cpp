// A setting flipped in the real window's settings window is a write of settings.json: the
// file keeps the mode its owner gave it, and each refused write is told in the window's notice,
// naming settings.json and the cause in words, with the file left as it was.
#include <gtest/gtest.h>

#include <string>

#include "support/temp_home.h"
#include "support/window_script.h"

namespace drav::settings_save_refusal {
namespace {

class SettingsSaveRefusalWindow : public drav::test::TempHomeTest {
 protected:
  std::string run(const std::string& cases) {
    EXPECT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "convert", "python3", "tesseract",
                                        "setpriv", "flock", "unshare"}),
              "")
        << "missing: run scripts/install-deps";
    return drav::test::run_window_script("tests/app/settings_view/settings_save_refusal_window.sh", "drav", home(), 400,
                                         "CASES='" + cases + "'");
  }
};

// The reader may split or join words and drop a dot or a colon: compared by letters and digits.
std::string squeezed(const std::string& s) {
  std::string out;
  for (char c : s)
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) out += c;
  return out;
}

// The notice names the file and says the cause: "Couldn't save settings.json (<cause>) — the
// change holds for now and is saved with the next one." Read from "save" through the cause's
// words that tell it apart, since the reader now and then garbles the first word's letters or
// the end of a long line.
void expect_notice(const std::string& out, const std::string& name, const std::string& cause) {
  const std::string want = "save settings.json (" + cause;
  EXPECT_NE(squeezed(drav::test::output_value(out, name + "_notice")).find(squeezed(want)), std::string::npos)
      << name << " wants: " << want << "\n"
      << out;
  EXPECT_EQ(drav::test::output_value(out, name + "_kept"), "yes") << name << "\n" << out;
  // A notice is told once until a write lands again: the next flip, the cause put away, lands.
  EXPECT_EQ(drav::test::output_value(out, name + "_then_saved"), "yes") << name << "\n" << out;
}

TEST_F(SettingsSaveRefusalWindow, FileModeKeptAndEachRefusalNamesTheFile) {
  const std::string out = run("mode600 mode640 mode444 ro_folder lock_link lock_folder");
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  ASSERT_NE(drav::test::output_value(out, "switch"), "none") << out;
  // The first two flips are written, the file's mode kept.
  EXPECT_EQ(drav::test::output_value(out, "mode600_mode"), "600") << out;
  EXPECT_EQ(drav::test::output_value(out, "mode600_dim"), "True") << out;
  EXPECT_EQ(drav::test::output_value(out, "mode640_mode"), "640") << out;
  EXPECT_EQ(drav::test::output_value(out, "mode640_dim"), "False") << out;
  // A file its owner made read-only is refused by name and kept.
  EXPECT_EQ(drav::test::output_value(out, "mode444_mode"), "444") << out;
  expect_notice(out, "mode444", "it is read-only)");
  expect_notice(out, "ro_folder", "no permission to write its folder)");
  expect_notice(out, "lock_link", "its lock file settings.json.lock is a link)");
  expect_notice(out, "lock_folder", "its lock file settings.json.lock is a folder)");
}

// Slow (the 30 s limit of the stopped holder): its own run, beside the others.
TEST_F(SettingsSaveRefusalWindow, AFullDiskAndAStoppedLockHolderAreTold) {
  const std::string out = run("full_disk stopped_holder");
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  expect_notice(out, "full_disk", "no space left)");
  expect_notice(out, "stopped_holder", "another Drav process kept it lock");
  EXPECT_EQ(drav::test::output_value(out, "stopped_holder_waited"), "yes") << out;
  const int took = drav::test::output_number(out, "stopped_holder_took");
  EXPECT_GE(took, 29) << out;
  EXPECT_LE(took, 34) << out;  // the reader's own seconds come on top of the 30
}

}  // namespace
}  // namespace drav::settings_save_refusal
