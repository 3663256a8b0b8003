// The conversation export from the real window under Xvfb, against the fake relay: the palette
// command on an answered conversation writes the archive, read back with python's zipfile.
#include <gtest/gtest.h>

#include <string>

#include "settings/session.h"
#include "support/fake_relay.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"
#include "support/test_dirs.h"
#include "support/window_script.h"

namespace {

// Both tests have the program answer a prompt from the same relay scenario, trigger an export to a
// path fixed in advance, and open the resulting zip with Python to look for that prompt in the
// transcript. They differ in the way in: the palette command or the header's share icon.
// Environment, session and relay must be ready before the script starts, and the archive is read
// only once the script has reported exported=yes.
class ExportWindow : public drav::test::TempHomeTest {};

TEST_F(ExportWindow, ThePaletteCommandWritesTheArchive) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "python3"}), "");
  drav::test::FakeRelayOptions o;
  o.scenario_json = drav::test::slurp(std::string(DRAV_SOURCE_DIR) + "/tests/relay/scenarios/streamed_answer.json");
  drav::test::FakeRelay relay(o);
  ASSERT_TRUE(relay.started());
  temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(relay.port()));
  temp_home_.set_env("DRAV_DISABLE_CONVO_SYNC", "1");
  temp_home_.set_env("DRAV_TEST_EXPORT_CONFIRM", "1");
  const std::string target = (home() / "x.zip").string();
  // The same path goes to the program here and to the script as EXPORT_TO below, and the two must
  // agree for the script to find the archive.
  temp_home_.set_env("DRAV_TEST_EXPORT_TO", target);
  ASSERT_TRUE(drav::settings::save_session("tok-export", "ada@example.com"));
  // The prompt and paths are single-quoted for the shell, so the spaces in the prompt do not split
  // it into several words.
  const std::string cmd = "RELAY_LOG='" + relay.log_path().string() + "' PROMPT='please export me' EXPORT_TO='" +
                          target + "' timeout 250 " + std::string(DRAV_SOURCE_DIR) + "/tests/support/x-run 1280x800x24 bash " +
                          std::string(DRAV_SOURCE_DIR) + "/tests/app/window/export_window.sh " +
                          std::string(DRAV_BINARY_DIR) + "/drav " + home().string() + " 2>&1";
  const std::string out = drav::test::command_output(cmd);
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  // This fails only on an explicit "no"; output that lacks the prompt_sent line passes here and is
  // left to the export check.
  EXPECT_EQ(out.find("prompt_sent=no"), std::string::npos) << out;
  ASSERT_NE(out.find("exported=yes"), std::string::npos) << out;
  // The Python code sits inside single quotes and so uses only double quotes itself, with the
  // archive's path passed as an argument. It prints two lines: the member names, then True or
  // False for the prompt.
  const std::string read = drav::test::command_output(
      "/usr/bin/python3 -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); print(\" \".join(z.namelist())); "
      "print(\"please export me\" in z.read(\"transcript.md\").decode())' '" + target + "' 2>&1");
  // Names and their order must match exactly, so an added, missing or reordered member fails. If
  // Python fails, its error text is compared instead and shown in the message.
  EXPECT_EQ(read.substr(0, read.find('\n')), "README.txt conversation.json meta.json transcript.md usage.csv") << read;
  // The line breaks on both sides make this match the second line as a whole, not a "True" within
  // other text.
  EXPECT_NE(read.find("\nTrue\n"), std::string::npos) << read;
}

// The header's share icon asks for the same dialog as the palette, also on a pane that is not
// focused: the press that focuses the pane handed the keyboard to its composer before the
// release, so the icon's click never ended and nothing opened.
TEST_F(ExportWindow, TheHeadersShareIconOpensTheExportDialog) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "convert", "python3", "tesseract"}), "");
  drav::test::FakeRelayOptions o;
  o.scenario_json = drav::test::slurp(std::string(DRAV_SOURCE_DIR) + "/tests/relay/scenarios/streamed_answer.json");
  drav::test::FakeRelay relay(o);
  ASSERT_TRUE(relay.started());
  temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(relay.port()));
  temp_home_.set_env("DRAV_DISABLE_CONVO_SYNC", "1");
  temp_home_.set_env("DRAV_TEST_EXPORT_CONFIRM", "1");
  const std::string target = (home() / "icon.zip").string();
  temp_home_.set_env("DRAV_TEST_EXPORT_TO", target);
  ASSERT_TRUE(drav::settings::save_session("tok-export", "ada@example.com"));
  const std::string out = drav::test::run_window_script(
      "tests/app/window/export_share_icon_window.sh", "drav", home(), 240,
      "RELAY_LOG='" + relay.log_path().string() + "' PROMPT='share me please' EXPORT_TO='" + target + "'");
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  ASSERT_NE(out.find("conversation_saved=yes"), std::string::npos) << out;
  // With a single header there would be no unfocused pane to click in, and the case this test is
  // about would not be reached.
  ASSERT_EQ(drav::test::output_number(out, "headers"), 2) << out;
  ASSERT_NE(out.find("exported=yes"), std::string::npos) << out;
  const std::string read = drav::test::command_output(
      "/usr/bin/python3 -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
      "print(\"share me please\" in z.read(\"transcript.md\").decode())' '" + target + "' 2>&1");
  // Only one line is printed this time, so the whole output can be compared, and a Python error
  // joined in by 2>&1 fails it too.
  EXPECT_EQ(read, "True\n") << read;
}

}  // namespace
