// The panel's language services against the real clangd.
#include <gtest/gtest.h>

#include "lsp/client.h"
#include "lsp_fake_server.h"
#include "review/mod.h"
#include "review/services.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"

namespace drav::review {
namespace {
namespace fs = std::filesystem;

class LspClientClangd : public test::TempHomeTest, public ::testing::WithParamInterface<const char*> {
 protected:
  fs::path root;
  void SetUp() override {
    temp_home_.set_env("PATH", "/usr/bin:/bin");
    root = home() / GetParam();
    test::write_file(root / "util.h", "struct point { int x; };\n/* The value. */\nint util_value(void);\n");
    test::write_file(root / "main.c",
                     "#include \"util.h\"\n\nint main(void) {\n  int n = util_value();\n  struct point q = n;\n"
                     "  return q.x;\n}\n");
    test::write_file(root / "compile_commands.json",
                     "[{\"directory\": \"" + root.string() + "\", \"file\": \"" + (root / "main.c").string() +
                         "\", \"arguments\": [\"cc\", \"-c\", \"main.c\"]}]");
  }
  template <class F>
  bool pump_until(ReviewPanel& p, F f) {
    return test::eventually([&] {
      pump_lsp(p, core::system_clock());
      return f();
    });
  }
};

TEST_P(LspClientClangd, DiagnosticsHoverAndDefinition) {
  ASSERT_TRUE(fs::exists("/usr/bin/clangd")) << "missing: run scripts/install-deps";
  ReviewPanel panel = ReviewPanel::make(root, false);
  start_language_server(panel);
  ASSERT_TRUE(panel.lsp) << panel.language_status.value_or("");
  EXPECT_STREQ(panel.lsp->server_name(), "clangd");
  ASSERT_TRUE(pump_until(panel, [&] { return panel.lsp->ready(); }));
  const fs::path main = root / "main.c";
  panel.open_in_editor(main, 1);
  ASSERT_TRUE(pump_until(panel, [&] { return !panel.editor->errors.empty(); }));
  EXPECT_EQ(panel.editor->errors[0].first, 5u) << panel.editor->errors[0].second;

  panel.pending_hover = PendingHover{"main.c:3:util_value", lsp::lsp_request_hover(*panel.lsp, main, 3, 12), "util_value"};
  ASSERT_TRUE(pump_until(panel, [&] { return !panel.pending_hover; }));
  ASSERT_TRUE(panel.hover_cache.contains("main.c:3:util_value"));
  const auto& entry = panel.hover_cache["main.c:3:util_value"];
  ASSERT_TRUE(entry);
  EXPECT_NE(entry->text.find("util_value"), std::string::npos) << entry->text;
  EXPECT_LE(std::count(entry->text.begin(), entry->text.end(), '\n'), 7);
  EXPECT_LE(entry->text.size(), 503u);

  panel.pending_definition = lsp::lsp_request(*panel.lsp, "textDocument/definition", lsp::lsp_position_params(main, 3, 12));
  ASSERT_TRUE(pump_until(panel, [&] { return !panel.pending_definition; }));
  ASSERT_TRUE(panel.editor);
  EXPECT_EQ(panel.editor->path, root / "util.h");
  EXPECT_EQ(panel.editor->goto_line, 3u);
}

INSTANTIATE_TEST_SUITE_P(Folders, LspClientClangd, ::testing::Values("fixture", "c++ proj"),
                         [](const auto& info) { return std::string(info.index ? "SpaceAndPlus" : "Plain"); });

}  // namespace
}  // namespace drav::review
