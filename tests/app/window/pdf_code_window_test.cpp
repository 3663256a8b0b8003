// A PDF of a report with a code block, made from the real window under Xvfb against the fake
// relay: the create_pdf call the relay asks for runs the machine's own makers (and, forced, the
// built-in one) and the file's listing is coloured.
#include <gtest/gtest.h>

#include <string>

#include "app/agent/relay_client/pdf/pdf_checks.h"
#include "settings/session.h"
#include "support/fake_relay.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"
#include "support/test_dirs.h"
#include "support/window_script.h"

namespace {

// The maker forced through DRAV_PDF_BACKEND; empty: the machine's own order.
class PdfCodeWindow : public drav::test::TempHomeTest, public ::testing::WithParamInterface<const char*> {};

// `text` as the inside of a JSON string.
std::string json_escaped(const std::string& text) {
  // Newline, quote and backslash are the characters escaped, so the input must hold no other
  // control characters; the listing built below has none.
  std::string out;
  for (char c : text) {
    if (c == '\n') out += "\\n";
    else if (c == '"' || c == '\\') out += std::string("\\") + c;
    else out += c;
  }
  return out;
}

std::string scenario() {
  std::string md = "# Listing\n\n```cpp\n";
  // Every line has a keyword and a number, which gives the colour counts plenty of pixels. The
  // last is total_39, the one looked for in the PDF's text.
  for (int i = 0; i < 40; ++i) md += "return 4242 + total_" + std::to_string(i) + ";\n";
  md += "```\n";
  // The listing is escaped twice: here as a string inside the arguments, and again below because
  // the arguments themselves travel as a JSON string. A newline thus ends up as two backslashes
  // and an n in the scenario.
  const std::string args = "{\"content\":\"" + json_escaped(md) + "\",\"output_path\":\"listing.pdf\"}";
  // The script waits for the turn to start, asks for the PDF and holds back the closing text and
  // the turn's end until a result with the same id, p1, arrives.
  return R"({"connections":[{"upgrade":{"status":101,"protocol":"23"},"steps":[
  {"expect":"turn_start","timeout_ms":60000},
  {"send":{"type":"tool_request","id":"p1","name":"create_pdf","args":")" +
         json_escaped(args) + R"(","deadline_ms":120000}},
  {"expect":"tool_result","match":{"id":"p1"},"timeout_ms":120000},
  {"send":{"type":"stream","part":"text","text":"Printed it."}},
  {"send":{"type":"turn_end","reason":{"reason":"completed"}}}]}]})";
}

TEST_P(PdfCodeWindow, PromptBringsAColouredListingPdf) {
  ASSERT_EQ(drav::test::missing_tool({"xvfb-run", "xdotool", "openbox", "import", "pdftoppm"}), "");
  const std::string forced = GetParam();
  // Set before the command runs, so the window's process inherits it; the same holds for the
  // relay's address below.
  if (!forced.empty()) temp_home_.set_env("DRAV_PDF_BACKEND", forced);
  drav::test::FakeRelayOptions o;
  o.scenario_json = scenario();
  drav::test::FakeRelay relay(o);
  ASSERT_TRUE(relay.started());
  // The port is known once the relay runs, so this has to follow the started check.
  temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(relay.port()));
  ASSERT_TRUE(drav::settings::save_session("tok-pdf", "ada@example.com"));
  // The time limit ends a window that hangs, and error output is joined in so that a failed check
  // prints it too.
  const std::string cmd = "RELAY_LOG='" + relay.log_path().string() + "' timeout 200 " + std::string(DRAV_SOURCE_DIR) +
                          "/tests/support/x-run 1280x800x24 bash " + std::string(DRAV_SOURCE_DIR) +
                          "/tests/app/window/pdf_code_window.sh " + std::string(DRAV_BINARY_DIR) + "/drav " +
                          home().string() + " 2>&1";
  const std::string out = drav::test::command_output(cmd);
  ASSERT_NE(out.find("window=yes"), std::string::npos) << out;
  ASSERT_NE(out.find("pdf=yes"), std::string::npos) << out;
  // The relay asked for the relative path "listing.pdf"; the file is expected in the work folder
  // under the home.
  const std::filesystem::path pdf = home() / "work" / "listing.pdf";
  const std::string text = drav::test::capture("pdftotext " + drav::test::shell_quote(pdf.string()) + " -").output;
  EXPECT_NE(text.find("return 4242 + total_39;"), std::string::npos) << text;
  // The "base16-ocean.dark" colours of keywords and numbers.
  const auto pixels = drav::test::first_page_pixels(pdf, home() / "page");
  // Without a rendered page both colour counts would fail and mislead about the cause.
  ASSERT_FALSE(pixels.empty());
  EXPECT_GT(drav::test::pixels_near(pixels, 0xb48ead), 200u) << "no keyword colour";
  EXPECT_GT(drav::test::pixels_near(pixels, 0xd08770), 200u) << "no number colour";
  bool answered = false;
  // The tool's answer names the maker when one is forced, as in "via builtin"; otherwise the
  // general wording is enough.
  const std::string made = forced.empty() ? "created PDF" : "via " + forced;
  for (const auto& line : relay.log_lines())
    answered |= line.find("tool_result") != std::string::npos && line.find(made) != std::string::npos;
  // Both pieces must stand in the same log line, so the wording counts only as part of a tool
  // result.
  EXPECT_TRUE(answered) << out;
}

INSTANTIATE_TEST_SUITE_P(Makers, PdfCodeWindow, ::testing::Values("", "builtin"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           // GoogleTest does not accept an empty test name, so the empty parameter
                           // gets a word of its own.
                           return *info.param ? std::string(info.param) : std::string("MachinesOwn");
                         });

}  // namespace
