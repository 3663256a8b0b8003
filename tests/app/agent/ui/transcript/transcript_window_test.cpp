#include <gtest/gtest.h>

#include <string>

#include "support/temp_home.h"
#include "support/test_dirs.h"
#include "support/window_script.h"

namespace {

class TranscriptWindow : public drav::test::TempHomeTest {};

// The saved conversation opens from the shell pane's conversation picker; "Copy response" under
// its last reply puts that turn's answer on the X clipboard, and the PDF card's "Copy path" its
// file's path.
TEST_F(TranscriptWindow, SavedConversationOpensAndCopyResponseFillsTheClipboard) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "convert", "xclip"}), "");
  const std::string src = DRAV_SOURCE_DIR;
  // A loaded machine slows every screenshot the script takes; the ctest limit is longer still.
  const std::string cmd = "timeout 420 " + src + "/tests/support/x-run 1280x800x24 bash " + src +
                          "/tests/app/agent/ui/transcript/transcript_window.sh " + std::string(DRAV_BINARY_DIR) +
                          "/drav " + home().string() + " " + src + "/tests/fixtures/convo/all_items.json 2>&1";
  const std::string out = drav::test::command_output(cmd);
  EXPECT_NE(out.find("window=yes"), std::string::npos) << out;
  EXPECT_NE(out.find("opened=yes"), std::string::npos) << out;
  EXPECT_NE(out.find("clipboard=I will list every generated file first, then propose one owner for each.\n"),
            std::string::npos)
      << out;
  // The PDF card's "Copy path" in the same window.
  EXPECT_NE(out.find("pdf_clipboard=/home/u/proj/docs/build-notes.pdf\n"), std::string::npos) << out;
}

// Keys typed while the window was busy reach it in one go: "/conversations", Enter, the title
// and Enter still open the saved conversation, the last Enter acting on the picker that the
// first one opened and the title filtered.
TEST_F(TranscriptWindow, KeysTypedWhileTheWindowIsBusyStillOpenTheConversation) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "convert"}), "");
  const std::string src = DRAV_SOURCE_DIR;
  const std::string cmd = "timeout 300 " + src + "/tests/support/x-run 1280x800x24 bash " + src +
                          "/tests/app/agent/ui/transcript/typed_ahead_window.sh " + std::string(DRAV_BINARY_DIR) +
                          "/drav " + home().string() + " " + src + "/tests/fixtures/convo/all_items.json 2>&1";
  const std::string out = drav::test::command_output(cmd);
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  ASSERT_NE(out.find("left=yes"), std::string::npos) << out;
  EXPECT_NE(out.find("opened=yes"), std::string::npos) << out;
}

}  // namespace
