/*
 * Draws the review panel's language bar in a test window, clicks its button and checks the texts,
 * colours and language state that result. The marker files in the project folder choose the
 * server, and PATH decides whether it can be launched, so both are set before the click. Drawing,
 * clicking and the panel's fields all run on the one panel held by the fixture. The marker table
 * skips the window and asks choose_language_server directly.
 */
#include <imgui.h>

#include <gtest/gtest.h>

#include "drav/ui/color.h"
#include "lsp/client.h"
#include "lsp_fake_server.h"
#include "review/lang_bar.h"
#include "review/services.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"
#include "support/ui_harness.h"

namespace drav::review {
namespace {
namespace fs = std::filesystem;

class LanguageStartup : public test::TempHomeTest {
 protected:
  test::UiHarness ui{test::HarnessOptions{.width = 800, .height = 600}};
  const ui::Rect rect{{100, 50}, {700, 550}};
  fs::path root;
  // Made by the test body rather than SetUp, so marker files can be in root first. frames and
  // click_button dereference it unchecked, so make_panel has to run before them.
  std::optional<ReviewPanel> panel;
  void SetUp() override {
    root = home() / "fx";
    fs::create_directories(root);
  }
  void make_panel() { panel = ReviewPanel::make(root, false); }
  void frames(int n) {
    ui.run(n, [&] {
      // The host window covers the whole harness, so rect lies inside it and a click at the button
      // lands on this window.
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(800, 600));
      ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoDecoration);
      draw_language_bar(*panel, rect);
      ImGui::End();
    });
  }
  // The button's place: 12 points inside the right edge, 22 high, centred on the 30-point bar.
  void click_button(float inset_from_left = 2) {
    // Measured from the current label, so the click follows the button when its text changes. For
    // a width of 162.6 the left edge is 700 - 12 - 162.6 = 525.4, and the default click lands at x
    // 527.4, y 535.
    const float w = language_button_width(language_button_label(*panel));
    ui.click(rect.max.x - 12 - w + inset_from_left, rect.max.y - 15);
    // The bar reacts only while it is being drawn, so the click has no effect until these frames
    // run.
    frames(5);
  }
  // A PATH holding only these programs' folders.
  void path_of(const std::string& folders) { temp_home_.set_env("PATH", folders); }
};

TEST_F(LanguageStartup, TheBarOffersToEnableTheProjectsLabel) {
  make_panel();
  EXPECT_EQ(language_bar_text(*panel).joined(), "\u2731 Language support is not currently enabled for fx");
  EXPECT_EQ(language_button_label(*panel).joined(), "Enable language tools");
  // The label has 21 characters, which gives 138.6 + 24 = 162.6.
  EXPECT_FLOAT_EQ(language_button_width(language_button_label(*panel)), 6.6f * 21 + 24);
  EXPECT_EQ(language_bar_text_color(*panel), ui::muted_text_color());
  frames(2);
  // A click just left of the button does nothing; one on it tries the markers.
  click_button(-3);
  EXPECT_FALSE(panel->language_requested);
  click_button();
  EXPECT_TRUE(panel->language_requested);
  // The folder holds no marker, so no server is chosen: the request is recorded, but there is no
  // client and the panel is not enabled.
  EXPECT_EQ(panel->language_status,
            std::optional<std::string>("No language server is known for this project \u2014 hover docs use grep"));
  EXPECT_EQ(language_bar_text(*panel).joined(),
            "\u2731 No language server is known for this project \u2014 hover docs use grep");
  EXPECT_EQ(language_bar_text_color(*panel), ui::themed(ui::rgb(173, 33, 102), ui::rgb(244, 114, 182)));
  EXPECT_EQ(language_button_label(*panel).joined(), "Retry language tools");
  EXPECT_FALSE(panel->lsp);
  EXPECT_FALSE(panel->language_enabled);
}

TEST_F(LanguageStartup, AMissingServerIsNamedAndOfferedAgain) {
  test::touch_file(root / "Cargo.toml");
  make_panel();
  // This folder is not created, so the start fails even on a machine that has rust-analyzer.
  path_of((home() / "empty").string());
  EXPECT_EQ(language_button_label(*panel).joined(), "Enable rust-analyzer");
  frames(2);
  click_button();
  EXPECT_EQ(panel->language_status,
            std::optional<std::string>("Couldn't start rust-analyzer \u2014 install it and make sure it's on PATH"));
  EXPECT_EQ(language_button_label(*panel).joined(), "Retry rust-analyzer");
  EXPECT_FALSE(panel->lsp);
  EXPECT_TRUE(panel->language_requested);
}

TEST_F(LanguageStartup, MarkersChooseTheServerInOrder) {
  struct Case {
    std::vector<const char*> files;
    bool folder;
    const char* program;
    std::vector<std::string> args;
    const char* name;
  };
  // Rows with two markers settle precedence: Cargo.toml wins although package.json is listed
  // first, and go.mod wins over Makefile.
  const std::vector<Case> cases = {
      {{"package.json", "Cargo.toml"}, false, "rust-analyzer", {}, "rust-analyzer"},
      {{"package.json"}, true, "typescript-language-server", {"--stdio"}, "typescript-language-server"},
      {{"requirements.txt"}, false, "pyright-langserver", {"--stdio"}, "pyright"},
      {{"go.mod", "Makefile"}, false, "gopls", {}, "gopls"},
      {{"Makefile"}, false, "clangd", {}, "clangd"},
      {{"compile_commands.json"}, false, "clangd", {}, "clangd"},
  };
  int n = 0;
  for (const auto& c : cases) {
    // A folder for each row keeps one row's markers from deciding the next.
    const fs::path dir = home() / ("m" + std::to_string(n++));
    for (const char* f : c.files) {
      if (c.folder) fs::create_directories(dir / f);
      else test::touch_file(dir / f);
    }
    const auto got = choose_language_server(dir);
    ASSERT_TRUE(got) << c.name;
    EXPECT_STREQ(got->program, c.program);
    EXPECT_EQ(got->args, c.args);
    EXPECT_STREQ(got->display_name, c.name);
  }
  EXPECT_FALSE(choose_language_server(home() / "nothing"));
}

TEST_F(LanguageStartup, TheStatusLabelTurnsGreenOnceTheServerAnswers) {
  test::touch_file(root / "Makefile");
  make_panel();
  EXPECT_EQ(language_button_label(*panel).joined(), "Enable language tools");
  // A stand-in clangd on PATH: the fake server, answering initialize only when told to.
  const fs::path bin = home() / "bin";
  // With exec, python takes over the shell's process, so the process the panel started is the
  // server itself.
  test::write_file(bin / "clangd", "#!/bin/sh\nexec /usr/bin/python3 " + std::string(test::source_dir()) +
                                       "/tests/lsp/fake_lsp.py --script " + (home() / "script.json").string() +
                                       " --log " + (home() / "server.log").string() + "\n");
  fs::permissions(bin / "clangd", fs::perms::owner_all);
  test::write_file(home() / "script.json", R"([{"wait": "go"}, {"reply_initialize": {"result": {}}}])");
  path_of(bin.string() + ":/usr/bin:/bin");
  frames(2);
  click_button();
  ASSERT_TRUE(panel->lsp);
  EXPECT_TRUE(panel->language_enabled);
  EXPECT_FALSE(panel->language_status);
  EXPECT_EQ(language_status_text(*panel), std::optional<std::string>("\u25cf  clangd"));
  EXPECT_EQ(language_status_color(*panel), ui::muted_text_color());
  lsp::lsp_notify(*panel->lsp, "go", nullptr);
  ASSERT_TRUE(test::eventually([&] { return panel->lsp->ready(); }));
  EXPECT_EQ(language_status_color(*panel), ui::success_color());
  // Enabled, the bar is gone: its button no longer takes clicks.
  panel->language_requested = false;
  // The flag was reset just before, so a click that still counted would set it again.
  click_button();
  EXPECT_FALSE(panel->language_requested);
}

}  // namespace
}  // namespace drav::review
