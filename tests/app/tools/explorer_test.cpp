/*
 * Checks the file explorer at three levels: plain functions on names and paths, deletes and
 * renames on real files under a temporary home, and the drawn panel driven by simulated clicks.
 * The window tests build on the disk fixture, set panel.root and call settle(), which runs frames
 * until the background listings have arrived. Clicks take effect as later frames run, so a click
 * is followed by frames() or settle() before its result is checked. row() and menu_item() work out
 * screen points from fixed pixel sizes, so a layout change in the panel must be matched there.
 */
#include "tools/tree.h"

#include <imgui.h>

#include <gtest/gtest.h>

#include <thread>

#include "app/tools/tools_test_util.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"
#include "support/ui_harness.h"
#include "tools/mod.h"

namespace drav::tools {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace test_util;

// Keeps the order of the entries and marks folders with a trailing slash, so one comparison checks
// both sorting and kind.
std::vector<std::string> names(const std::vector<TreeEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.name + (e.is_folder ? "/" : ""));
  return out;
}

TEST(Explorer, BadgesGoByTheExactExtension) {
  struct Case {
    const char* name;
    FileBadge badge;
  };
  // Matching is case-sensitive: photo.JPG falls back to Page while photo.jpg is an Image. A name
  // with nothing after its dot also gets Page.
  const Case cases[] = {
      {"Makefile", FileBadge::Page}, {"photo.JPG", FileBadge::Page},  {"photo.jpg", FileBadge::Image},
      {"a.json", FileBadge::Braces}, {"Cargo.lock", FileBadge::Braces}, {"x.tsx", FileBadge::Ts},
      {"x.mjs", FileBadge::Js},      {"README.md", FileBadge::Markdown}, {"c.yml", FileBadge::Gear},
      {"m.rs", FileBadge::Rust},     {"s.py", FileBadge::Python},    {"g.go", FileBadge::Go},
      {"run.bash", FileBadge::Shell}, {"a.tar.gz", FileBadge::Page},  {"trailing.", FileBadge::Page},
  };
  for (const auto& c : cases) EXPECT_EQ(file_badge(c.name), c.badge) << c.name;
}

TEST(Explorer, TheRenameFieldSelectsTheNameUpToItsExtension) {
  struct Case {
    const char* name;
    bool is_dir;
    std::size_t selected;
  };
  // The count is in characters, not bytes: the ï takes two bytes in UTF-8, yet naïve gives 5. The
  // cut is at the last dot, so archive.tar.gz selects the 11 characters of archive.tar. A leading
  // dot starts no extension, so .env is selected whole, and so is a folder such as v1.2.
  const Case cases[] = {
      {"notes.txt", false, 5},     {"pic.png", false, 3},    {"archive.tar.gz", false, 11},
      {"Makefile", false, 8},      {".env", false, 4},       {".config.json", false, 7},
      {"trailing.", false, 8},     {"v1.2", true, 4},        {"na\u00efve.md", false, 5},
  };
  for (const auto& c : cases) EXPECT_EQ(rename_stem_chars(c.name, c.is_dir), c.selected) << c.name;
}

TEST(Explorer, RelativePathsAndMenuFolders) {
  EXPECT_EQ(display_relative_path("/w/proj", "/w/proj/a.txt"), "a.txt");
  EXPECT_EQ(display_relative_path("/w/proj", "/w/proj/src/deep/x.c"), "src/deep/x.c");
  // /w/project begins with the text /w/proj but is another folder, so a bare string prefix test
  // would go wrong here. Paths outside the root come back unchanged.
  EXPECT_EQ(display_relative_path("/w/proj", "/w/project/a.txt"), "/w/project/a.txt");
  EXPECT_EQ(display_relative_path("/w/proj", "/elsewhere/a"), "/elsewhere/a");
  EXPECT_EQ(entry_folder("/w/proj/src/a.txt", false), fs::path("/w/proj/src"));
  EXPECT_EQ(entry_folder("/w/proj/src", true), fs::path("/w/proj/src"));
}

class ExplorerDisk : public test::TempHomeTest {
 protected:
  fs::path root() { return home() / "proj"; }
};

TEST_F(ExplorerDisk, DeletingALinkToAFolderLeavesTheTargetsFiles) {
  write_file(root() / "target" / "keep.txt", "k");
  fs::create_directory_symlink(root() / "target", root() / "link");
  EXPECT_EQ(delete_entry(root() / "link"), "Deleted " + (root() / "link").string());
  EXPECT_TRUE(fs::exists(root() / "target" / "keep.txt"));
  // symlink_status looks at the link itself instead of following it to the target, which still
  // exists.
  EXPECT_FALSE(fs::symlink_status(root() / "link").type() != fs::file_type::not_found);

  write_file(root() / "dir" / "sub" / "f", "x");
  EXPECT_EQ(delete_entry(root() / "dir"), "Deleted " + (root() / "dir").string());
  EXPECT_FALSE(fs::exists(root() / "dir"));
  // The text after the colon is the reason for the failure, so only the part before it is
  // compared.
  const std::string missing = delete_entry(root() / "nothing");
  EXPECT_TRUE(missing.starts_with("Could not delete " + (root() / "nothing").string() + ": ")) << missing;
}

TEST_F(ExplorerDisk, RenameTrimsAndRefusesNamesWithAFolderPart) {
  write_file(root() / "x.txt", "x");
  const Renamed ok = rename_entry(root() / "x.txt", " y.txt ");
  EXPECT_EQ(ok.path, std::optional(root() / "y.txt"));
  EXPECT_FALSE(ok.notice);
  EXPECT_TRUE(fs::exists(root() / "y.txt"));
  // "." and ".." contain no slash but are refused with the same notice.
  for (const char* bad : {"../x", "a/b", ".", "..", "/abs"}) {
    SCOPED_TRACE(bad);
    const Renamed r = rename_entry(root() / "y.txt", bad);
    EXPECT_FALSE(r.path);
    EXPECT_EQ(r.notice, "Could not rename to \u201c" + std::string(bad) + "\u201d: a name cannot hold a folder part");
    EXPECT_TRUE(fs::exists(root() / "y.txt"));
  }
  // From proj, "../x" would land in the home folder, so this shows that nothing moved out.
  EXPECT_FALSE(fs::exists(home() / "x"));
  // The explicit length keeps the NUL inside the string; built from the literal alone it would end
  // up as "a".
  const Renamed nul = rename_entry(root() / "y.txt", std::string("a\0b", 3));
  EXPECT_TRUE(nul.notice);
  // An unchanged or blank name counts as a cancelled edit: neither a path nor a notice comes back.
  for (const char* same : {"y.txt", "  ", ""}) {
    const Renamed r = rename_entry(root() / "y.txt", same);
    EXPECT_FALSE(r.path);
    EXPECT_FALSE(r.notice);
  }
  EXPECT_TRUE(fs::exists(root() / "y.txt"));
}

TEST_F(ExplorerDisk, RenameOntoATakenNameKeepsBothEntries) {
  struct Case {
    const char* taken;  // what already holds the new name
    bool folder;
  };
  // POSIX rename() silently replaces an existing file, so a taken name has to be caught
  // separately. Both cases must give the same notice, whatever kind of entry is in the way.
  for (const Case c : {Case{"file", false}, Case{"empty folder", true}}) {
    SCOPED_TRACE(c.taken);
    write_file(root() / "a.txt", "mine");
    if (c.folder) fs::create_directories(root() / "b.txt");
    else write_file(root() / "b.txt", "theirs");
    const Renamed r = rename_entry(root() / "a.txt", "b.txt");
    EXPECT_FALSE(r.path);
    EXPECT_EQ(r.notice, "Could not rename to \u201c" "b.txt" "\u201d: File exists");
    EXPECT_EQ(drav::test::slurp(root() / "a.txt"), "mine");
    if (c.folder) EXPECT_TRUE(fs::is_directory(root() / "b.txt"));
    else EXPECT_EQ(drav::test::slurp(root() / "b.txt"), "theirs");
    // Frees the name for the next round, which puts a folder where the file was.
    fs::remove_all(root() / "b.txt");
  }
  // A dangling link holds the name too.
  fs::create_symlink(root() / "nowhere", root() / "c.txt");
  // fs::exists follows links and would call this name free, so the check for a taken name must see
  // the link itself.
  EXPECT_TRUE(rename_entry(root() / "a.txt", "c.txt").notice);
  EXPECT_EQ(drav::test::slurp(root() / "a.txt"), "mine");
  EXPECT_TRUE(fs::is_symlink(root() / "c.txt"));
}

class ExplorerWindow : public ExplorerDisk {
 protected:
  void SetUp() override {
    ExplorerDisk::SetUp();
    panel.open = true;
    panel.tab = ToolsTab::Explorer;
  }
  // Keeps the latest action the panel returned. A frame without one does not clear it, so a test
  // that waits for another action has to reset it first.
  void frames(int n) {
    harness.run(n, [&] {
      if (auto a = show(panel, rect, std::nullopt)) action = std::move(a);
    });
  }
  // Frames until every listing has come in (60 s at most).
  void settle() {
    // Plays the queued input first, so that a listing started by a click is under way before the
    // wait begins.
    frames(harness.pending_steps() + 1);
    // Running out of time is not reported here; the assertions that follow settle() fail instead.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    // The body runs before the condition is tested, because a frame is needed to start and collect
    // listing jobs. The short sleep gives their threads time to work.
    do {
      frames(1);
      std::this_thread::sleep_for(2ms);
    } while ((!panel.explorer.listing_jobs.empty() || !panel.explorer.listings.contains(panel.root)) &&
             std::chrono::steady_clock::now() < deadline);
    frames(1);
  }
  // The centre of the row below the root row, counting from 0.
  ImVec2 row(int i) {
    ImGuiWindow* list = harness_window("tree_list");
    EXPECT_NE(list, nullptr);
    // The root row takes the first 24 pixels and half a row adds 12, so row(0) is 36 below the top
    // of the list and row(1) is 60. A missing window fails the check above, and (0, 0) avoids
    // reading through null.
    return list ? ImVec2(list->Pos.x + 90, list->Pos.y + 24 + 24.0f * i + 12) : ImVec2(0, 0);
  }
  // The centre of the open menu's item k (separators after items 4 and 5).
  ImVec2 menu_item(int k) {
    ImGuiWindow* menu = ImGui::FindWindowByName("##tree_ctx");
    EXPECT_NE(menu, nullptr);
    // Items are 27 high after 5 of padding, with 7 more per separator passed: item 4 is centred at
    // 5 + 108 + 13 = 126, item 6 at 5 + 162 + 14 + 13 = 194.
    const float y = 5 + 27.0f * k + (k >= 5 ? 7 : 0) + (k >= 6 ? 7 : 0) + 13;
    return menu ? ImVec2(menu->Pos.x + 60, menu->Pos.y + y) : ImVec2(0, 0);
  }

  test::UiHarness harness;
  ToolsPanel panel;
  const ui::Rect rect{{0, 0}, {320, 700}};
  std::optional<PanelAction> action;
};

TEST_F(ExplorerWindow, FoldersComeFirstAndDotNamesAreHidden) {
  for (const char* f : {"b", "A", ".env", "a.txt"}) write_file(root() / f, "x");
  fs::create_directories(root() / "Z");
  panel.root = root();
  settle();
  ASSERT_TRUE(panel.explorer.listings.contains(root()));
  // Z would come last by letter, so its place at the front is due to its being a folder.
  EXPECT_EQ(names(panel.explorer.listings[root()]), (std::vector<std::string>{"Z/", "A", "a.txt", "b"}));

  // A click on a folder opens and selects it; its children are listed below it.
  write_file(root() / "Z" / "inner.md", "m");
  harness.click(row(0).x, row(0).y);
  settle();

  EXPECT_TRUE(panel.explorer.expanded.contains(root() / "Z"));
  EXPECT_EQ(panel.explorer.selected, std::optional(root() / "Z"));
  EXPECT_EQ(names(panel.explorer.listings[root() / "Z"]), std::vector<std::string>{"inner.md"});
}

TEST_F(ExplorerWindow, AFolderIsDeletedByTwoClicksAndAFileByOne) {
  write_file(root() / "dir" / "f", "x");
  write_file(root() / "file.txt", "x");
  panel.root = root();
  settle();
  // Button 1 is the right button in ImGui; it opens the context menu for the row.
  harness.click_button(row(0).x, row(0).y, 1);
  frames(4);
  ASSERT_TRUE(panel.explorer.context_menu);
  EXPECT_EQ(panel.explorer.context_menu->path, root() / "dir");
  harness.click(menu_item(4).x, menu_item(4).y);
  frames(4);
  EXPECT_TRUE(panel.explorer.context_menu);  // still open, now armed
  EXPECT_EQ(panel.explorer.armed_delete, std::optional(root() / "dir"));
  EXPECT_TRUE(fs::exists(root() / "dir"));
  // The notice comes with the real deletion, not with the arming click.
  EXPECT_FALSE(action);
  harness.click(menu_item(4).x, menu_item(4).y);
  frames(4);
  EXPECT_FALSE(fs::exists(root() / "dir"));
  EXPECT_FALSE(panel.explorer.context_menu);
  ASSERT_TRUE(action);
  ASSERT_TRUE(std::holds_alternative<panel_action::ShowNotice>(*action));
  EXPECT_EQ(std::get<panel_action::ShowNotice>(*action).text, "Deleted " + (root() / "dir").string());

  action.reset();
  // The fresh listing has to arrive before the next click, since file.txt moves up into row(0)
  // only once dir is gone from the list.
  settle();
  harness.click_button(row(0).x, row(0).y, 1);  // file.txt is the only row now
  frames(4);
  ASSERT_TRUE(panel.explorer.context_menu);
  harness.click(menu_item(4).x, menu_item(4).y);
  frames(4);
  EXPECT_FALSE(fs::exists(root() / "file.txt"));
  EXPECT_FALSE(panel.explorer.context_menu);
}

// Folders sort first, so sub is row(0) and top.txt, the target of these clicks, is row(1).
TEST_F(ExplorerWindow, MenuItemsForARootChild) {
  write_file(root() / "sub" / "a.txt", "x");
  write_file(root() / "top.txt", "x");
  panel.root = root();
  settle();
  // "Copy Relative Path" of a root child: just its name.
  harness.click_button(row(1).x, row(1).y, 1);
  frames(4);
  harness.click(menu_item(7).x, menu_item(7).y);
  frames(4);
  EXPECT_EQ(harness.clipboard(), "top.txt");
  EXPECT_FALSE(panel.explorer.context_menu);
  // "Copy Path": the whole path.
  harness.click_button(row(1).x, row(1).y, 1);
  frames(4);
  harness.click(menu_item(6).x, menu_item(6).y);
  frames(4);
  EXPECT_EQ(harness.clipboard(), (root() / "top.txt").string());
  // "Open in New Pane" on a file: its folder.
  harness.click_button(row(1).x, row(1).y, 1);
  frames(4);
  harness.click(menu_item(0).x, menu_item(0).y);
  frames(4);
  ASSERT_TRUE(action);
  ASSERT_TRUE(std::holds_alternative<panel_action::OpenFolderInNewPane>(*action));
  EXPECT_EQ(std::get<panel_action::OpenFolderInNewPane>(*action).folder, root());
}

}  // namespace
}  // namespace drav::tools
