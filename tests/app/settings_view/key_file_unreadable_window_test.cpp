// A key file that cannot be read, in the real window under Xvfb: the AI page says so and where
// the file was kept, the notification centre tells of it once, and what the file held is kept
// aside, be it a file cut off or a folder in its place.
#include <gtest/gtest.h>

#include <string>

#include "support/temp_home.h"
#include "support/window_script.h"

namespace {

class KeyFileUnreadableWindow : public drav::test::TempHomeTest {};

TEST_F(KeyFileUnreadableWindow, ThePageAndANotificationSayWhereTheFileWasKept) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "convert", "tesseract"}), "")
      << "missing: run scripts/install-deps";
  struct Case {
    const char* name;
    const char* kept_file;    // what the kept file holds ("" for a folder)
    const char* folder_file;  // what the kept folder's file holds ("" for a file)
  };
  for (const Case& c : {Case{"cut", "{\"openai\": \"sk-proj-abc", ""}, Case{"folder", "", "mine"}}) {
    SCOPED_TRACE(c.name);
    const std::string out = drav::test::run_window_script(
        "tests/app/settings_view/key_file_unreadable_window.sh", "drav", home(), 240,
        std::string("KEY_CASE=") + c.name + " DRAV_RELAY_URL=http://127.0.0.1:9 env -u DBUS_SESSION_BUS_ADDRESS");
    ASSERT_NE(out.find("opened=yes"), std::string::npos) << out;
    // One set aside, whatever the number of reads, under a dated name.
    const std::string kept = drav::test::output_value(out, "kept");
    ASSERT_EQ(kept.rfind("keys.json.unreadable-", 0), 0u) << out;
    ASSERT_EQ(kept.find(' '), kept.size() - 1) << out;
    EXPECT_EQ(drav::test::output_value(out, "kept_file"), c.kept_file) << out;
    EXPECT_EQ(drav::test::output_value(out, "kept_folder_file"), c.folder_file) << out;
    const std::string name = kept.substr(0, kept.size() - 1);

    // The page names the file kept, in the words of its notice; the reader may take a dot for
    // a space and breaks the path where the page wraps it.
    const std::string text = drav::test::output_value(out, "section_text");
    EXPECT_NE(text.find("Not set"), std::string::npos) << out;
    EXPECT_NE(text.find("Drav couldn't read your key file; it was kept as"), std::string::npos) << out;
    EXPECT_NE(text.find("save your keys again."), std::string::npos) << out;
    const std::string stamp = name.substr(std::string("keys.json.unreadable-").size());
    EXPECT_NE(text.find(stamp), std::string::npos) << stamp << "\n" << out;

    const std::string panel = drav::test::output_value(out, "panel_text");
    EXPECT_NE(panel.find("Your key file couldn't be read"), std::string::npos) << out;
    EXPECT_NE(panel.find("Drav couldn't read your key file"), std::string::npos) << out;
  }
}

}  // namespace
