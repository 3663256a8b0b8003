// The AI page's provider keys in the real window under Xvfb, on the credential stores a Linux
// machine may have: none at all, a session bus without a Secret Service, and a keyring that
// holds a key but is locked.
#include <gtest/gtest.h>

#include <string>

#include "support/temp_home.h"
#include "support/window_script.h"

namespace {

class ProviderKeysWindow : public drav::test::TempHomeTest {};

// A fresh home where no keychain answers: no key was ever saved, so no row warns, and the page
// says the keys go to the local key file.
TEST_F(ProviderKeysWindow, NoKeychainServiceWarnsOfNothingAndNamesTheKeyFile) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "tesseract", "dbus-run-session"}),
            "");
  const std::string bare_bus = std::string(DRAV_SOURCE_DIR) + "/tests/support/bare_session_bus.conf";
  struct Case {
    const char* name;
    std::string prefix;
  };
  for (const Case& c : {Case{"no session bus", "env -u DBUS_SESSION_BUS_ADDRESS"},
                        Case{"a bus without a Secret Service", "dbus-run-session --config-file=" + bare_bus + " --"}}) {
    const std::string out = drav::test::run_window_script("tests/app/settings_view/provider_keys_window.sh", "drav",
                                                            home(), 240, "DRAV_RELAY_URL=http://127.0.0.1:9 " + c.prefix);
    ASSERT_NE(out.find("opened=yes"), std::string::npos) << c.name << "\n" << out;
    const std::string text = drav::test::output_value(out, "section_text");
    EXPECT_NE(text.find("Not set"), std::string::npos) << c.name << "\n" << out;
    EXPECT_EQ(drav::test::output_number(out, "red"), 0) << c.name << "\n" << out;
    EXPECT_EQ(text.find("save it again"), std::string::npos) << c.name << "\n" << out;
    EXPECT_NE(text.find("No OS keychain answers on this machine, so keys saved here are kept in"), std::string::npos)
        << c.name << "\n" << out;
    // The file's name; the reader may take its dot for a space.
    EXPECT_TRUE(text.find("/keys.json, a file only you can read") != std::string::npos ||
                text.find("/keys json, a file only you can read") != std::string::npos)
        << c.name << "\n" << out;
  }
}

// A key the keyring holds but refuses to hand over (its collection locked) still warns.
TEST_F(ProviderKeysWindow, AKeyTheKeychainRefusesStillWarns) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "tesseract", "dbus-run-session",
                                      "gnome-keyring-daemon", "secret-tool", "dbus-send"}),
            "");
  const std::string out = drav::test::run_window_script(
      "tests/app/settings_view/provider_keys_window.sh", "drav", home(), 240,
      "LOCKED_KEY=anthropic DRAV_RELAY_URL=http://127.0.0.1:9 " + std::string(DRAV_SOURCE_DIR) +
          "/tests/support/keyring_session.sh");
  ASSERT_NE(out.find("opened=yes"), std::string::npos) << out;
  const std::string text = drav::test::output_value(out, "section_text");
  EXPECT_NE(text.find("Anthropic key from your OS keychain \u2014 save it again."), std::string::npos) << out;
  EXPECT_GT(drav::test::output_number(out, "red"), 20) << out;
  // The keychain answers here, so the page does not send keys to the file.
  EXPECT_EQ(text.find("No OS keychain answers"), std::string::npos) << out;
}

}  // namespace
