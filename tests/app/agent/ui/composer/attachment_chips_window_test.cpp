// The attachment chips above the prompt in the real window under Xvfb, against the fake relay:
// two pictures and a PDF picked through the attach chip's file dialog (DRAV_TEST_ATTACH answers
// it) show as three chips, the pictures' own pixels on the screen; the first one's remove
// button takes it out, and the message sends the other two.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "drav/core/json/value.h"
#include "support/fake_relay.h"
#include "support/image_fixtures.h"
#include "support/temp_home.h"
#include "support/test_dirs.h"
#include "support/window_script.h"

namespace {

namespace fs = std::filesystem;
namespace json = drav::json;

class AttachmentChipsWindow : public drav::test::TempHomeTest {};

TEST_F(AttachmentChipsWindow, TwoPicturesAndAPdfShowAsChipsAndTheRemovedOneStaysBehind) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "convert"}), "");
  drav::test::FakeRelayOptions o;
  o.scenario_json = R"({"connections":[{"upgrade":{"status":101,"protocol":"23"},"steps":[
    {"expect":"turn_start","timeout_ms":120000},
    {"send":{"type":"stream","part":"text","text":"Got them."}},
    {"send":{"type":"turn_end","reason":{"reason":"completed"}}}]}]})";
  drav::test::FakeRelay relay(o);
  ASSERT_TRUE(relay.started());
  // Solid colours the script looks for on the screen: a pink picture wider than tall, a green
  // one taller than wide.
  const fs::path pink = home() / "pink.png", green = home() / "green.png", pdf = home() / "notes.pdf";
  drav::test::write_solid_png(pink, 40, 30, 0xCC, 0x33, 0x66);
  drav::test::write_solid_png(green, 30, 40, 0x33, 0xAA, 0x55);
  std::ofstream(pdf) << "%PDF-1.4\n1 0 obj<<>>endobj\ntrailer<<>>\n%%EOF\n";
  temp_home_.set_env("DRAV_TEST_ATTACH", pink.string() + "\n" + green.string() + "\n" + pdf.string());
  ASSERT_TRUE(drav::test::sign_in_at(temp_home_, relay, "tok-chips"));
  const std::string out = drav::test::run_window_script("tests/app/agent/ui/composer/attachment_chips_window.sh",
                                                        "drav", home(), 300,
                                                        "RELAY_LOG='" + relay.log_path().string() + "'");
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  // Both pictures drawn whole: 40 × 30 and 30 × 40 drawn at most 44 points tall, their
  // corners rounded.
  EXPECT_GT(drav::test::output_number(out, "pink_pixels"), 900) << out;
  EXPECT_GT(drav::test::output_number(out, "green_pixels"), 900) << out;
  EXPECT_EQ(drav::test::output_number(out, "remove_buttons"), 3) << out;
  // The PDF's chip: a card 30 points tall.
  EXPECT_GE(drav::test::output_number(out, "file_chip_rows"), 10) << out;
  // The first picture's remove button took it out; the others stay.
  EXPECT_EQ(drav::test::output_number(out, "removed_pink_pixels"), 0) << out;
  EXPECT_GT(drav::test::output_number(out, "removed_green_pixels"), 900) << out;
  EXPECT_EQ(drav::test::output_number(out, "removed_remove_buttons"), 2) << out;
  EXPECT_GE(drav::test::output_number(out, "removed_file_chip_rows"), 10) << out;
  // The turn's message carries the green picture (30 × 40) and the PDF, and nothing else.
  const std::vector<json::Value> starts = relay.received_frames("turn_start");
  ASSERT_EQ(starts.size(), 1u) << out;
  std::vector<std::string> pictures, files;
  for (const json::Value& m : starts[0].value("messages", json::Value::array())) {
    if (m.value("content", "") != "chips on their way") continue;
    for (const json::Value& i : m.value("images", json::Value::array())) {
      const auto size = drav::test::picture_size_of(drav::test::openssl_unbase64(i.value("data_b64", "")));
      pictures.push_back(i.value("media_type", "") + " " + std::to_string(size.width) + "x" +
                         std::to_string(size.height));
    }
    for (const json::Value& f : m.value("files", json::Value::array()))
      files.push_back(f.value("media_type", "") + " " + f.value("name", "") + " " +
                      drav::test::openssl_unbase64(f.value("data_b64", "")).substr(0, 8));
  }
  EXPECT_EQ(pictures, std::vector<std::string>{"image/png 30x40"}) << json::write_value_text(starts[0]).substr(0, 3000);
  EXPECT_EQ(files, std::vector<std::string>{"application/pdf notes.pdf %PDF-1.4"})
      << json::write_value_text(starts[0]).substr(0, 3000);
}

}  // namespace
