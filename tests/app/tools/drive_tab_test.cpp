/*
 * Exercises the Drive tab from its directory listing up to clicks in a drawn frame, against real
 * files in a temporary home. The listing tests turn rows into short strings and compare them; the
 * action tests feed row actions to the panel and look at the card, the editor or the action handed
 * back; the drawing tests count vertices and popups in a headless harness. The panel state, with
 * its open folders, search, card and editor, is shared by the steps of a test, so their order
 * matters. Team items come from a globally published snapshot, and the last tests cover sharing
 * and the hover card's placement.
 */
#include <gtest/gtest.h>

#include <imgui.h>
#include <set>
#include <imgui_internal.h>

#include "agent/drive/drive_objects.h"
#include "agent/drive/drive_records.h"
#include "agent/context/rules_text.h"
#include "agent/relay_client/team_shared/team_shared.h"
#include "drav/core/json/record.h"
#include "settings/data_dirs.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"
#include "support/ui_harness.h"
#include "tools/drive.h"
#include "tools/drive_editor.h"
#include "tools/mod.h"

namespace drav::tools {
namespace {

namespace fs = std::filesystem;
using test::slurp;
using test::write_file;

class DriveTab : public test::TempHomeTest {
 protected:
  // Creates the starter objects, so Personal is not empty at first. Tests that compare an exact
  // listing delete it before writing their own files.
  void SetUp() override { panel_.drive.root = agent::ensure_drive_starters(); }
  // The published snapshot is global and would otherwise show a team section in later tests.
  void TearDown() override { relay::publish_team_shared_items(nullptr); }
  fs::path personal() const { return panel_.drive.root / "Personal"; }
  std::vector<std::string> names(const std::vector<DriveEntry>& entries) {
    std::vector<std::string> out;
    for (const DriveEntry& e : entries) out.push_back(agent::drive_display_name(e.path));
    return out;
  }
  // Writes each row as text, two spaces per level and a slash after an open folder: an open "ops"
  // holding "deploy" gives "ops/" and "  deploy".
  std::vector<std::string> tree() {
    std::vector<std::string> out;
    for (const DriveTreeRow& r : drive_tree_rows(panel_.drive))
      out.push_back(std::string(std::size_t(r.depth) * 2, ' ') + agent::drive_display_name(r.entry.path) +
                    (r.open ? "/" : ""));
    return out;
  }
  ToolsPanel panel_;
};

TEST_F(DriveTab, FoldersFirstThenObjectsByLowerCasedName) {
  const fs::path dir = home() / "sorted";
  fs::create_directories(dir / "Zeta");
  fs::create_directories(dir / "alpha");
  write_file(dir / "b.workflow.json", "");
  write_file(dir / "A.notebook.md", "");
  write_file(dir / "other.txt", "");
  // By plain byte order "Zeta" would come before "alpha", so this shows that names are compared in
  // lower case. The .txt file is not a Drive object and is left out. Reversing the order turns the
  // names round within each group but keeps folders on top.
  EXPECT_EQ(names(collect_drive_entries(dir, false)), (std::vector<std::string>{"alpha", "Zeta", "A", "b"}));
  EXPECT_EQ(names(collect_drive_entries(dir, true)), (std::vector<std::string>{"Zeta", "alpha", "b", "A"}));
  EXPECT_TRUE(collect_drive_entries(home() / "missing", false).empty());
}

TEST_F(DriveTab, ASearchOpensFoldersAndClearingItClosesThemAgain) {
  fs::remove_all(personal());
  write_file(personal() / "ops" / "deploy.workflow.json", "");
  write_file(personal() / "ops" / "notes.notebook.md", "");
  write_file(personal() / "top.rules.md", "");
  EXPECT_EQ(tree(), (std::vector<std::string>{"ops", "top"}));
  panel_.drive.search = "DEPL";
  // The search ignores case, opens the folder that holds a match, and hides "notes" and "top".
  EXPECT_EQ(tree(), (std::vector<std::string>{"ops/", "  deploy"}));
  panel_.drive.search.clear();
  // The search did not add "ops" to the open folders, so clearing it shows the folder closed
  // again. The toggle below does add it.
  EXPECT_EQ(tree(), (std::vector<std::string>{"ops", "top"}));
  (void)apply_drive_row_action(panel_, DriveToggle{personal() / "ops"});
  EXPECT_EQ(tree(), (std::vector<std::string>{"ops/", "  deploy", "  notes", "top"}));
}

// Links may lead out of the Drive: the tab lists a folder as the Drive scan does, so the tab
// and the palette (the scan) show the same objects, and neither follows a link.
TEST_F(DriveTab, TheTabListsTheObjectsTheScanFindsAndNoLinks) {
  fs::remove_all(personal());
  write_file(personal() / "ops" / "deploy.workflow.json", "");
  write_file(personal() / "top.rules.md", "");
  const fs::path outside = home() / "outside";
  write_file(outside / "secret.workflow.json", "");
  write_file(outside / "far.prompt.json", "");
  fs::create_directory_symlink(outside, personal() / "linked");
  // A link to a folder with a workflow's file name, so a listing that judged by name alone would
  // take it for an object.
  fs::create_directory_symlink(outside, personal() / "ops" / "linked.workflow.json");
  fs::create_symlink(outside / "far.prompt.json", personal() / "near.prompt.json");
  // The link is marked open as well, to show that even this does not bring its contents in.
  panel_.drive.open_folders = {personal() / "ops", personal() / "linked"};
  std::vector<std::string> tab;
  std::set<fs::path> tab_objects;
  for (const DriveTreeRow& r : drive_listed_rows(panel_.drive)) {
    tab.push_back(std::string(std::size_t(r.depth) * 2, ' ') + agent::drive_display_name(r.entry.path));
    // Folders are left out because the scan is compared on objects, and sets are used so that the
    // two orders need not agree.
    if (r.entry.kind != std::uint8_t(agent::DriveKind::Folder)) tab_objects.insert(r.entry.path);
  }
  EXPECT_EQ(tab, (std::vector<std::string>{"ops", "  deploy", "top"}));
  std::set<fs::path> scanned;
  for (const agent::DriveObject& o : agent::list_drive_objects()) scanned.insert(o.path);
  EXPECT_EQ(tab_objects, scanned);
  // The rows carry the kind the listing read.
  const std::vector<DriveEntry> ops = collect_drive_entries(personal() / "ops", false);
  EXPECT_EQ(ops, (std::vector<DriveEntry>{{personal() / "ops" / "deploy.workflow.json",
                                           std::uint8_t(agent::DriveKind::Workflow)}}));
}

// Thousands of Drive rows cost what the view shows: rows out of view are not drawn (a folder's
// chevron is lines, which the toolkit does not cut away by itself), and the list is as long as
// all of them one under another.
TEST_F(DriveTab, ThousandsOfRowsDrawOnlyThoseInView) {
  struct Drawn {
    int vertices = 0;
    float height = 0;
  };
  // Rows are passed in directly, so no folders have to exist on disk, and a new harness for each
  // count keeps scrolling and window state from carrying over.
  const auto tab_with = [&](int count) {
    std::vector<DriveTreeRow> rows;
    // Counting from 10000 gives names of equal length, "f10000" to "f12999", so the rows in view
    // have the same number of glyphs whatever the total.
    for (int i = 0; i < count; ++i)
      rows.push_back({{personal() / ("f" + std::to_string(10000 + i)), std::uint8_t(agent::DriveKind::Folder)}});
    test::UiHarness h;
    Drawn d;
    // The toolkit works out a window's content size from the frame before, so one frame would not
    // be enough to read the height.
    h.run(3, [&] { (void)show_drive_tab(panel_, ui::Rect{{0, 0}, {320, 700}}, rows); });
    d.vertices = h.draw_data()->TotalVtxCount;
    // A child window's full name also contains its parent's, so this looks for a part of the name.
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
      if (std::string_view(w->Name).find("drive_list") != std::string_view::npos) d.height = w->ContentSize.y;
    return d;
  };
  const Drawn few = tab_with(40), one_more = tab_with(41), many = tab_with(3000);
  // The difference between 41 and 40 rows is one row with its spacing, free of any fixed padding.
  const float row = one_more.height - few.height;
  EXPECT_GE(row, 24);
  EXPECT_LE(row, 24 + 8);
  // 3000 rows are 2960 more than 40, and the skipped ones must still take up their full height for
  // the scroll bar to be right.
  EXPECT_NEAR(many.height - few.height, row * 2960, 1.0f);
  // Forty rows of at least 24 points need 960, more than the 700-point panel, so both lists fill
  // the view and should draw the same amount.
  EXPECT_EQ(many.vertices, few.vertices);
}

TEST_F(DriveTab, TheKeptListingFollowsTheDisk) {
  fs::remove_all(personal());
  write_file(personal() / "ops" / "a.workflow.json", "");
  // Asks for the kept listing again after each change on disk, with no explicit refresh in
  // between.
  auto names_now = [&] {
    std::vector<std::string> out;
    for (const DriveTreeRow& r : drive_listed_rows(panel_.drive)) out.push_back(agent::drive_display_name(r.entry.path));
    return out;
  };
  EXPECT_EQ(names_now(), (std::vector<std::string>{"ops"}));
  panel_.drive.open_folders.insert(personal() / "ops");
  EXPECT_EQ(names_now(), (std::vector<std::string>{"ops", "a"}));
  write_file(personal() / "ops" / "b.rules.md", "");
  // The new file is inside an open subfolder, so a check of the top folder alone would miss it.
  EXPECT_EQ(names_now(), (std::vector<std::string>{"ops", "a", "b"}));
  fs::rename(personal() / "ops" / "a.workflow.json", personal() / "ops" / "c.workflow.json");
  // A rename leaves the number of entries as it was, so comparing counts would not notice it; the
  // order changes too.
  EXPECT_EQ(names_now(), (std::vector<std::string>{"ops", "b", "c"}));
  write_file(personal() / "top.notebook.md", "");
  EXPECT_EQ(names_now(), (std::vector<std::string>{"ops", "b", "c", "top"}));
  // Matches the listing made from scratch.
  EXPECT_EQ(drive_listed_rows(panel_.drive).size(), drive_tree_rows(panel_.drive).size());
}

TEST_F(DriveTab, WorkflowClicksOpenMoveAndCloseTheCard) {
  const fs::path a = personal() / "a.workflow.json", b = personal() / "b.workflow.json";
  ASSERT_TRUE(agent::write_workflow(a, {"A", "", "ls"}));
  ASSERT_TRUE(agent::write_workflow(b, {"B", "", "pwd"}));
  (void)apply_drive_row_action(panel_, DriveOpen{a, agent::DriveKind::Workflow});
  EXPECT_EQ(panel_.drive.card, a);
  (void)apply_drive_row_action(panel_, DriveOpen{b, agent::DriveKind::Workflow});
  // Opening another workflow moves the card straight to it, with no closing click between.
  EXPECT_EQ(panel_.drive.card, b);
  (void)apply_drive_row_action(panel_, DriveOpen{b, agent::DriveKind::Workflow});
  // The second click on the same row closes the card, but the row stays selected.
  EXPECT_FALSE(panel_.drive.card);
  EXPECT_EQ(panel_.drive.selected, b);
}

TEST_F(DriveTab, TheStartersCommandIsPastedWithItsPlaceholders) {
  const fs::path starter = personal() / "Starter workflows" / "Download youtube audio.workflow.json";
  (void)apply_drive_row_action(panel_, DriveOpen{starter, agent::DriveKind::Workflow});
  // The call takes no path and works on the card that is open, so the row has to be opened first.
  // It hands back a paste, with the placeholders left for the user to fill in, and closes the
  // card.
  const auto got = click_workflow_command(panel_);
  ASSERT_TRUE(got);
  const auto* paste = std::get_if<panel_action::PasteIntoPane>(&*got);
  ASSERT_TRUE(paste);
  EXPECT_EQ(paste->text,
            "yt-dlp --extract-audio --audio-format m4a -o \"{file_name}.%(ext)s\" \"{url}\" && open -R \"{file_name}.m4a\"");
  EXPECT_FALSE(panel_.drive.card);
}

// Vertices of this frame's draw lists in one colour: a text in it has four per visible glyph.
int vertices_in(ui::Rgba color) {
  int n = 0;
  // Goes through the windows of the current context, and a comparison adds 0 or 1. The match is on
  // the exact packed colour, so the same colour with another alpha is not counted.
  for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
    if (w->DrawList)
      for (const ImDrawVert& v : w->DrawList->VtxBuffer) n += v.col == color.packed();
  return n;
}

TEST_F(DriveTab, TheCommandBoxDrawsPlaceholdersAsBareNamesOnTheirTint) {
  struct Case {
    const char* command;
    int name_glyphs;  // glyphs in the placeholder text colour
    bool tint;
  };
  // "{who}" gives three glyphs, so 3 × 4 = 12 vertices; braces in the same colour would make it
  // 20. A name with a space, a doubled brace and an empty pair are not placeholders, so nothing is
  // coloured.
  const Case cases[] = {
      {"echo {who}", 3, true},
      {"echo {a b} {{x}} {}", 0, false},
  };
  for (const std::uint8_t theme : {0, 1}) {
    const ui::Rgba name = theme ? ui::rgb(0x12, 0x57, 0xc9) : ui::rgb(0x7f, 0xb3, 0xff);
    const ui::Rgba tint = theme ? ui::rgb(0xe4, 0xed, 0xff) : ui::rgb(0x1c, 0x2c, 0x44);
    for (const Case& c : cases) {
      const fs::path wf = personal() / "w.workflow.json";
      ASSERT_TRUE(agent::write_workflow(wf, {"W", "", c.command}));
      panel_.drive.card = wf;
      test::HarnessOptions options;
      options.light = theme == 1;
      test::UiHarness h(options);
      // Starting at -1 makes the checks fail if the frame callback never runs, as 0 is a valid
      // result.
      int names = -1, tints = -1;
      h.run(2, [&] {
        (void)show_drive_tab(panel_, ui::Rect{{0, 0}, {320, 700}});
        // Counted inside the callback, while the draw lists hold this frame's content.
        names = vertices_in(name);
        tints = vertices_in(tint);
      });
      EXPECT_EQ(names, 4 * c.name_glyphs) << c.command << " theme " << int(theme);
      // The size of the tint's shape is left open; it only has to be there or not.
      EXPECT_EQ(tints > 0, c.tint) << c.command << " theme " << int(theme);
    }
  }
}

TEST_F(DriveTab, TheNewObjectMenuDrawsNoMissingGlyph) {
  panel_.drive.menu_open = true;
  test::UiHarness h;
  int fallback = -1;
  h.run(2, [&] {
    (void)show_drive_tab(panel_, ui::Rect{{0, 0}, {320, 700}});
    ImGuiWindow* menu = ImGui::FindWindowByName("##drive_new_menu");
    // A failed ASSERT in a lambda leaves just the lambda, and the value of -1 then fails the final
    // check.
    ASSERT_TRUE(menu);
    fallback = 0;
    for (const ImFont* font : ImGui::GetIO().Fonts->Fonts) {
      const ImFontGlyph* g = font->FallbackGlyph;
      if (!g) continue;
      // A character that no font has is drawn with the fallback glyph. One corner of that glyph's
      // texture box identifies it, so each such character adds one to the count.
      for (const ImDrawVert& v : menu->DrawList->VtxBuffer) fallback += v.uv.x == g->U0 && v.uv.y == g->V0;
    }
  });
  EXPECT_EQ(fallback, 0);
}

TEST_F(DriveTab, APromptRunsAndLeavesTheEditorAsItWas) {
  const fs::path note = personal() / "n.notebook.md";
  write_file(note, "text");
  // Opens a notebook first, so there is editor content that a prompt could wrongly replace.
  drive_editor(panel_).open_markdown(note);
  const fs::path prompt = personal() / "Greet.prompt.json";
  library::PromptObj obj;
  obj.title = "Greet";
  obj.body = "Say hi to {{who}}";
  write_file(prompt, obj.serialize());
  const auto got = apply_drive_row_action(panel_, DriveOpen{prompt, agent::DriveKind::Prompt});
  ASSERT_TRUE(got);
  const auto* run = std::get_if<panel_action::RunLibraryPrompt>(&*got);
  ASSERT_TRUE(run);
  EXPECT_EQ(run->title, "Greet");
  // The placeholder is still in the body, so filling it in is left to whoever handles the action.
  EXPECT_EQ(run->body, "Say hi to {{who}}");
  const auto* m = std::get_if<MarkdownContent>(&drive_editor(panel_).content());
  ASSERT_TRUE(m);
  EXPECT_EQ(m->path, note);
}

TEST_F(DriveTab, AnEditedNotebookIsWrittenBeforeAnotherObjectOpensButNotForAFolder) {
  const fs::path note = personal() / "n.notebook.md";
  write_file(note, "old");
  fs::create_directories(personal() / "dir");
  DriveEditor& editor = drive_editor(panel_);
  editor.open_markdown(note);
  std::get<MarkdownContent>(editor.content()).text = "new";
  // Sets by hand what typing would: the new text is in memory and the file still holds "old".
  std::get<MarkdownContent>(editor.content()).dirty = true;
  (void)apply_drive_row_action(panel_, DriveToggle{personal() / "dir"});
  // Toggling a folder does not replace the editor's content, so there is no reason to write yet.
  EXPECT_EQ(slurp(note), "old");
  const fs::path env = personal() / "e.env.json";
  ASSERT_TRUE(agent::write_env_set(env, {"E", "", {}}));
  (void)apply_drive_row_action(panel_, DriveOpen{env, agent::DriveKind::EnvSet});
  // Opening the env set takes over the editor, and the unsaved text would be lost if it were not
  // written first.
  EXPECT_EQ(slurp(note), "new");
  EXPECT_TRUE(std::holds_alternative<EnvContent>(editor.content()));
}

TEST_F(DriveTab, NotebookTwiceGivesUntitledThenUntitled2) {
  create_drive_object(panel_, DriveNewObject::Notebook);
  create_drive_object(panel_, DriveNewObject::Notebook);
  EXPECT_EQ(slurp(personal() / "Untitled.notebook.md"), "");
  // The second one is numbered 2, with no "Untitled 1", and the first file is not overwritten. The
  // editor moves on to the newest.
  EXPECT_TRUE(fs::exists(personal() / "Untitled 2.notebook.md"));
  const auto* m = std::get_if<MarkdownContent>(&drive_editor(panel_).content());
  ASSERT_TRUE(m);
  EXPECT_EQ(m->path, personal() / "Untitled 2.notebook.md");
  create_drive_object(panel_, DriveNewObject::Rules);
  EXPECT_EQ(slurp(personal() / "Agent rules.rules.md"),
            "# Agent rules\n\nRules the Drav agent follows in every conversation on this machine.\n\n- \n");
  create_drive_object(panel_, DriveNewObject::Folder);
  create_drive_object(panel_, DriveNewObject::Folder);
  EXPECT_TRUE(fs::is_directory(personal() / "New folder 2"));
}

// The team section in a headless frame.
class DriveTabFrame : public DriveTab {};

TEST_F(DriveTab, TeamRowsListOnlyDriveKindsWithTheirFiles) {
  relay::TeamSharedSnapshot snap;
  snap.mirror.items = {relay::Item{.id = "a", .kind = "drive_workflow", .name = "A"},
                       relay::Item{.id = "t", .kind = "tab_config", .name = "T"},
                       relay::Item{.id = "b", .kind = "rules", .name = "B", .updated_by = "ann"},
                       relay::Item{.id = "c", .kind = "drive_env", .name = "C"}};
  snap.files = {{"b", "/m/b.rules.md"}, {"t", "/m/t.json"}, {"a", "/m/a.workflow.json"}};
  const auto rows = team_drive_items(snap);
  // Of four items two remain: the tab config is no Drive kind, although it has a file, and the env
  // set has no file in the snapshot.
  ASSERT_EQ(rows.size(), 2u);
  // Files are matched by id and not by position: they are listed b, t, a, while the rows keep the
  // items' order.
  EXPECT_EQ(rows[0].id, "a");
  EXPECT_EQ(rows[0].kind, agent::DriveKind::Workflow);
  EXPECT_EQ(rows[1].id, "b");
  EXPECT_EQ(rows[1].kind, agent::DriveKind::Rules);
  EXPECT_EQ(rows[1].updated_by, "ann");
  EXPECT_EQ(rows[1].path, fs::path("/m/b.rules.md"));
}

TEST_F(DriveTabFrame, ReadAccessTeamRowsHaveNoMenuWriteAccessDoes) {
  // Expected number of open popups after a right click on the team row: none with read access, one
  // with write access.
  for (const auto& [access, want] : {std::pair{relay::TeamAccess::Read, 0}, std::pair{relay::TeamAccess::Write, 1}}) {
    // An emptied Personal has no rows to push the team section down, which the fixed click
    // position below relies on.
    fs::remove_all(personal());
    fs::create_directories(personal());
    const fs::path local = home() / "accounts" / "k" / "team-shared" / "drive" / "Style.rules.md";
    write_file(local, "x");
    auto snap = std::make_shared<relay::TeamSharedSnapshot>();
    snap->mirror.access = access;
    snap->mirror.team_name = "Acme";
    snap->mirror.items.push_back(relay::Item{.id = "rules-style-1", .kind = "rules", .name = "Style"});
    snap->files.push_back({"rules-style-1", local});
    // The tab is not given the snapshot as an argument, so it must be published before the first
    // frame.
    relay::publish_team_shared_items(snap);
    test::UiHarness h;
    int open_popups = -1;
    auto frame = [&](int n) {
      h.run(n, [&] {
        (void)show_drive_tab(panel_, ui::Rect{{0, 0}, {320, 700}});
        // Read inside the callback, where the harness's toolkit context is in use.
        open_popups = ImGui::GetCurrentContext()->OpenPopupStack.Size;
      });
    };
    frame(2);
    // Header 4 + 22, 6, PERSONAL 24 (the list from 60), 10 and the TEAM heading 24, each gap
    // with the toolkit's 4 of item spacing: the row spans 102 to 126.
    h.click_button(100, 114, 1);
    frame(4);
    EXPECT_EQ(open_popups, want) << int(access);
    // A left click opens the mirror file read-only in the editor.
    h.click(100, 114);
    frame(4);
    EXPECT_TRUE(drive_editor(panel_).read_only()) << int(access);
  }
}

// ---- Sharing ----

class DriveSharing : public DriveTab {};

TEST_F(DriveSharing, ObjectBodies) {
  struct Case {
    const char* kind;
    const char* text;
    const char* want;  // compact JSON, or null for none
  };
  // The keys go in as name, description, command and come out in alphabetical order. A workflow
  // must be a JSON object, so the array is refused although it is valid JSON. Notebooks and rules
  // are plain text and get wrapped in a "markdown" field, even when empty, and a folder has no
  // body to share.
  const Case cases[] = {
      {"workflow", R"({"name":"n","description":"","command":"ls"})", R"({"command":"ls","description":"","name":"n"})"},
      {"workflow", R"(["n","","ls"])", nullptr},
      {"workflow", "{not json", nullptr},
      {"env", R"({"title":"t"})", R"({"title":"t"})"},
      {"notebook", "", R"({"markdown":""})"},
      {"rules", "# r\n", R"({"markdown":"# r\n"})"},
      {"folder", "x", nullptr},
  };
  for (const Case& c : cases) {
    const auto body = agent::drive_object_json(c.kind, c.text);
    if (!c.want) {
      EXPECT_FALSE(body) << c.kind << " " << c.text;
      continue;
    }
    ASSERT_TRUE(body) << c.kind << " " << c.text;
    EXPECT_EQ(json::to_json(*body), c.want) << c.kind;
  }
}

TEST_F(DriveSharing, TheMenuReadsUpdateForTheSameObjectAndShareOnceMoved) {
  const std::uint8_t workflow = std::uint8_t(agent::DriveKind::Workflow);
  const fs::path wf = personal() / "ops" / "deploy.workflow.json";
  // create_directories returns true only if it made something, so this also confirms that "ops"
  // was not there before.
  ASSERT_TRUE(fs::create_directories(wf.parent_path()));
  ASSERT_TRUE(agent::write_workflow(wf, {"Deploy", "", "make"}));
  relay::TeamSharedSnapshot snap;
  snap.mirror.access = relay::TeamAccess::Write;
  EXPECT_EQ(share_menu_label(snap, panel_.drive.root, {wf, workflow}), "Share with team");
  // Shared once: the snapshot holds the id formed from its kind, name and place.
  const std::string id = relay::drive_share_entry(panel_.drive.root, wf, "drive_workflow");
  EXPECT_EQ(id, relay::team_shared_item_id("drive_workflow", "deploy", "Personal/ops/deploy.workflow.json"));
  // Stands in for a finished share by putting the item into the snapshot; nothing is sent
  // anywhere.
  snap.mirror.items.push_back(relay::Item{.id = id, .kind = "drive_workflow", .name = "deploy"});
  EXPECT_EQ(share_menu_label(snap, panel_.drive.root, {wf, workflow}), "Update the team's copy");
  EXPECT_EQ(relay::drive_share_entry(panel_.drive.root, wf, "drive_workflow"), id);
  const fs::path moved = personal() / "deploy.workflow.json";
  fs::rename(wf, moved);
  // The id includes the path below the Drive root, so the moved file gets a new one that the
  // snapshot doesn't hold, and would be shared as a separate item.
  EXPECT_EQ(share_menu_label(snap, panel_.drive.root, {moved, workflow}), "Share with team");
}

TEST_F(DriveSharing, AnEnvSetWithLiteralsAsksFirst) {
  const fs::path path = personal() / "Prod.env.json";
  const DriveEntry env{path, std::uint8_t(agent::DriveKind::EnvSet)};
  ASSERT_TRUE(agent::write_env_set(path, {"Prod", "", {{"A", "1", "literal", ""}, {"B", "x", "Command", ""},
                                                       {"C", "op://v/i/f", "1password", ""}, {"D", "", "literal", ""}}}));
  // The text depends on the count, with "values" for two and "value" for one. The escapes are the
  // UTF-8 bytes of curly quotation marks around the set's title.
  EXPECT_EQ(share_warning(env),
            "\xE2\x80\x9CProd\xE2\x80\x9D holds 2 values in clear; your team will see them. Share anyway?");
  ASSERT_TRUE(agent::write_env_set(path, {"Prod", "", {{"A", "1", "literal", ""}}}));
  EXPECT_EQ(share_warning(env),
            "\xE2\x80\x9CProd\xE2\x80\x9D holds 1 value in clear; your team will see them. Share anyway?");
  ASSERT_TRUE(agent::write_env_set(path, {"Prod", "", {{"C", "op://v/i/f", "1password", ""}}}));
  // A 1password entry holds a reference and not the secret itself, so a set with nothing else
  // needs no question.
  EXPECT_FALSE(share_warning(env));
  // The question is about env sets; a notebook is shared without one.
  EXPECT_FALSE(share_warning({personal() / "Getting started with Notebooks.notebook.md",
                              std::uint8_t(agent::DriveKind::Notebook)}));
}

// The hover card of a row at (206, 150) beside a panel ending at 200, over the places right of
// it; the card's lines want 80 points at 308 wide and 20 more at any narrower width.
TEST(DriveHoverCard, SitsBesideThePanelInsideThePlaceItStartsIn) {
  // Stands in for text wrapping, so the card has to settle its width before it asks for a height.
  const auto height_at = [](float width) { return width >= 308 ? 80.0f : 100.0f; };
  const ui::Rect window{{0, 0}, {1000, 700}};
  const ui::Vec2 at{206, 150};
  struct Case {
    const char* what;
    std::vector<ui::Rect> rooms;
    ui::Vec2 at;
    ui::Rect want;
  };
  // Full size is 206 + 308 = 514 across and 150 + 80 = 230 down. Left of the divider, 399.5 - 6 =
  // 393.5 leaves 187.5 across, so the text takes 100 and ends at 250. Above a divider at 200 the
  // bottom is 194 and the top 194 - 80 = 114. In the pane from 36 to 90 just 48 points fit, so the
  // card is cut to 36 to 84. A row at 40 beside a pane that begins at 71 has its card pushed down
  // to 71.
  const Case cases[] = {
      {"a wide pane: 308 wide at the row's top", {{{200, 36}, {1000, 700}}}, at, {{206, 150}, {514, 230}}},
      {"the left of a split: ends 6 before the divider, its text wrapped taller",
       {{{200, 36}, {399.5f, 700}}, {{400.5f, 36}, {1000, 700}}}, at, {{206, 150}, {393.5f, 250}}},
      {"the top of a split down: moved up to end 6 above the divider",
       {{{200, 36}, {1000, 200}}, {{200, 201}, {1000, 700}}}, at, {{206, 114}, {514, 194}}},
      {"a pane lower than the card: cut to it, from its top",
       {{{200, 36}, {1000, 90}}, {{200, 91}, {1000, 700}}}, {206, 40}, {{206, 36}, {514, 84}}},
      {"a row beside the workers strip: the pane under it",
       {{{200, 71}, {1000, 700}}}, {206, 40}, {{206, 71}, {514, 151}}},
      {"no place beside the panel: the window", {}, at, {{206, 150}, {514, 230}}},
  };
  for (const Case& c : cases) EXPECT_EQ(drive_hover_card_frame(c.rooms, window, c.at, height_at), c.want) << c.what;
}

}  // namespace
}  // namespace drav::tools
