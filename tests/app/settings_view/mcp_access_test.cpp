// The Profiles page's "Other apps (MCP server)" section: the add refusals, the two path
// classifiers, and the grant lines driven by clicks and typing down to settings.json.
#include <gtest/gtest.h>

#include <imgui.h>

#include "app/settings_view/mcp_access.h"
#include "app/settings_view/mod.h"
#include "app/settings_view/widgets.h"
#include "settings/settings_store.h"
#include "support/temp_home.h"
#include "support/test_dirs.h"
#include "support/x_session.h"
#include "support/ui_harness.h"

namespace drav::app {
namespace {

using settings::McpFolderGrant;

constexpr std::string_view kFullPath = "Use the folder's full path (for example /home/you/project or C:\\code\\app).";

TEST(McpGrants, AddRefusesAndAcceptsByTheTable) {
  std::vector<McpFolderGrant> list = {{"/code/app", false, false}};
  struct Case {
    const char* typed;
    const char* notice;
    bool error;
    bool added;
  };
  const Case cases[] = {
      {"", "Type the folder's full path first.", true, false},
      {"   \t ", "Type the folder's full path first.", true, false},
      {"code/app", kFullPath.data(), true, false},
      {"~/code", kFullPath.data(), true, false},
      {"  /code/app  ", "That folder is already in the list.", true, false},
      // Letter case and a trailing separator count.
      {"/Code/app", "Added /Code/app \u2014 turn on what outside apps may do there (both are off).", false, true},
      {" /code/app/ ", "Added /code/app/ \u2014 turn on what outside apps may do there (both are off).", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    std::string typed = c.typed;
    std::optional<McpNotice> notice;
    const auto before = list.size();
    EXPECT_EQ(add_mcp_folder(list, typed, notice), c.added);
    ASSERT_TRUE(notice);
    EXPECT_EQ(*notice, (McpNotice{c.notice, c.error}));
    EXPECT_EQ(list.size(), before + (c.added ? 1 : 0));
    // A refusal keeps the typed text; an add empties it.
    EXPECT_EQ(typed, c.added ? "" : c.typed);
  }
  EXPECT_EQ(list, (std::vector<McpFolderGrant>{{"/code/app", false, false}, {"/Code/app", false, false},
                                                {"/code/app/", false, false}}));
}

TEST(McpGrants, WindowsRulesAreTheirOwnTable) {
  const std::pair<const char*, bool> cases[] = {
      {"C:\\code\\app", true}, {"c:/code", true}, {"\\\\server\\share\\app", true}, {"\\\\?\\C:\\x", true},
      {"\\code\\app", false},  {"C:code", false}, {"C:", false},                    {"code", false},
      {"/code/app", false},
  };
  for (const auto& [path, absolute] : cases) EXPECT_EQ(is_absolute_windows_path(path), absolute) << path;
  EXPECT_FALSE(is_absolute_posix_path("C:\\code\\app"));
  std::vector<McpFolderGrant> list;
  std::string typed = " C:\\code\\app ";
  std::optional<McpNotice> notice;
  EXPECT_TRUE(add_mcp_folder(list, typed, notice, is_absolute_windows_path));
  typed = "c:\\code\\app";
  EXPECT_TRUE(add_mcp_folder(list, typed, notice, is_absolute_windows_path));
  typed = "C:code";
  EXPECT_FALSE(add_mcp_folder(list, typed, notice, is_absolute_windows_path));
  EXPECT_EQ(notice->text, kFullPath);
  EXPECT_EQ(list.size(), 2u);
}

// Tall enough that the section, which ends the Profiles page, shows without scrolling.
struct McpFrame {
  test::UiHarness h{test::HarnessOptions{1280, 1600, 1.0f / 60.0f, false}};
  ui::RecordingPainter rec;
  ui::Rect rect{{0, 0}, {1000, 1580}};
  void run(SettingsView& v, int frames = 1) {
    h.run(frames, [&] {
      rec.clear();
      SettingsPainterOverride o(&rec);
      (void)show_settings_window(rect, v, false);
    });
  }
  std::vector<ui::TextShape> texts(std::string_view text) const {
    std::vector<ui::TextShape> out;
    for (const auto& t : rec.all<ui::TextShape>())
      if (t.text == text) out.push_back(t);
    return out;
  }
  // The add line's field: the framed 30-point box right of the page list.
  std::optional<ui::Rect> add_field() const {
    for (const auto& r : rec.all<ui::RectShape>())
      if (r.rect.height() == 30 && r.rounding == 8 && r.rect.min.x > 240) return r.rect;
    return std::nullopt;
  }
  // The grant switches in drawing order: each line's "Run commands", then its "Edit files"
  // (the permission rows' switch sits above the first line's "Remove").
  std::vector<ui::Rect> switches() const {
    std::vector<ui::Rect> out;
    const auto remove = texts("Remove");
    const float top = remove.empty() ? 0 : remove[0].anchor.y - 15;
    for (const auto& r : rec.all<ui::RectShape>())
      if (r.rect.width() == 36 && r.rect.height() == 20 && r.rect.min.y >= top) out.push_back(r.rect);
    return out;
  }
};

class McpGrantsWindow : public test::TempHomeTest {
 protected:
  void SetUp() override {
    temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:9");
    settings::testing::reset_settings_store();
  }
  void TearDown() override { settings::testing::reset_settings_store(); }

  void add(McpFrame& f, SettingsView& v, const std::string& path) {
    f.run(v, 2);
    const auto button = f.texts("Add folder");
    ASSERT_EQ(button.size(), 1u);
    const auto field = f.add_field();
    ASSERT_TRUE(field);
    f.h.click(field->center().x, field->center().y);
    f.run(v, 2);
    f.h.type_text(path);
    f.run(v, 2);
    f.h.click(button[0].anchor.x, button[0].anchor.y);
    f.run(v, 3);
  }
  std::string settings_json_grants() {
    settings::flush_settings_writes();
    const auto file = settings::settings_file_path(*settings::settings_snapshot());
    return test::command_output(
        "python3 -c 'import json,sys,collections; d=json.load(open(sys.argv[1]), "
        "object_pairs_hook=collections.OrderedDict); print(json.dumps(d[\"mcp_folders\"]))' '" +
        file.string() + "'");
  }
};

TEST_F(McpGrantsWindow, TypedFoldersAreAddedFlippedAndRemovedByClicks) {
  McpFrame f;
  SettingsView v = new_settings_view();
  v.page = SettingsPage::Profiles;
  for (const char* p : {"/code/app", "/srv/two", "/srv/three"}) add(f, v, p);
  f.run(v, 2);
  EXPECT_TRUE(v.mcp_new_folder.empty());
  const auto added = f.texts("Added /srv/three \u2014 turn on what outside apps may do there (both are off).");
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0].color, ui::rgb(155, 155, 155));
  EXPECT_EQ(settings_json_grants(),
            "[{\"path\": \"/code/app\", \"edit\": false, \"run\": false}, "
            "{\"path\": \"/srv/two\", \"edit\": false, \"run\": false}, "
            "{\"path\": \"/srv/three\", \"edit\": false, \"run\": false}]\n");

  // "Run commands" on the second line flips only its grant, and is saved at once.
  auto sw = f.switches();
  ASSERT_EQ(sw.size(), 6u);
  f.h.click(sw[2].center().x, sw[2].center().y);
  f.run(v, 3);
  EXPECT_EQ(settings::settings_snapshot()->mcp_folders,
            (std::vector<McpFolderGrant>{{"/code/app", false, false}, {"/srv/two", false, true},
                                         {"/srv/three", false, false}}));

  // The same path again with spaces is refused in the error colour, the text kept.
  add(f, v, "  /srv/two ");
  f.run(v, 1);
  const auto refused = f.texts("That folder is already in the list.");
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].color, ui::rgb(224, 108, 117));
  EXPECT_EQ(v.mcp_new_folder, "  /srv/two ");
  v.mcp_new_folder.clear();

  // Removing the first of three keeps the other two in order.
  f.run(v, 2);
  const auto remove = f.texts("Remove");
  ASSERT_EQ(remove.size(), 3u);
  f.h.click(remove[0].anchor.x, remove[0].anchor.y);
  f.run(v, 3);
  EXPECT_EQ(f.texts("Removed /code/app \u2014 outside apps are read-only there again.").size(), 1u);
  EXPECT_EQ(settings_json_grants(),
            "[{\"path\": \"/srv/two\", \"edit\": false, \"run\": true}, "
            "{\"path\": \"/srv/three\", \"edit\": false, \"run\": false}]\n");
}

}  // namespace
}  // namespace drav::app
