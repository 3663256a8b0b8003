/*
 * Drives the drive editor through UI frames and checks its content in memory and the files it
 * leaves in a temporary home. The fixture follows each input with a few frames and hands back the
 * load action that show() may return. Workflow tests set the content directly and call save(),
 * notebook tests type into the field, and environment tests run real commands and wait for the
 * values. A load must be requested before waiting for it, and a team set with commands also needs
 * its confirmation in between.
 */
#include <gtest/gtest.h>

#include <imgui.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "agent/drive/drive_objects.h"
#include "agent/drive/drive_records.h"
#include "app/services/text_into_panes.h"
#include "drav/core/clock.h"
#include "pane/run_command.h"
#include "settings/data_dirs.h"
#include "pane/pane.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"
#include "support/test_dirs.h"
#include "support/ui_harness.h"
#include "tools/drive_editor.h"
#include "tools/mod.h"

namespace drav {
namespace {

namespace fs = std::filesystem;
using tools::EnvContent;
using tools::EnvPairs;
using LoadEnvIntoPane = tools::panel_action::LoadEnvIntoPane;
using tools::MarkdownContent;
using tools::WorkflowContent;
using tools::resolve_env_vars;
using namespace std::chrono_literals;
using test::slurp;

constexpr float kW = 400, kH = 800;

class DriveEditorTest : public test::TempHomeTest {
 protected:
  fs::path personal() const { return agent::ensure_drive_starters() / "Personal"; }
  // Draws n frames and keeps the last load action among them; other actions of the editor are
  // dropped here.
  std::optional<LoadEnvIntoPane> frames(int n) {
    std::optional<LoadEnvIntoPane> got;
    h_.run(n, [&] {
      if (auto a = editor_.show(ui::Rect{{0, 0}, {kW, kH}}))
        if (auto* load = std::get_if<LoadEnvIntoPane>(&*a)) got = std::move(*load);
    });
    return got;
  }
  // std::get throws when something other than a notebook is open, so call this only after
  // open_markdown.
  MarkdownContent& markdown() { return std::get<MarkdownContent>(editor_.content()); }
  // A notebook opened and its text field focused.
  void edit_notebook(const fs::path& path) {
    // Emptying the file first lets a test reuse one path without text from an earlier round.
    test::write_file(path, "");
    editor_.open_markdown(path);
    frames(2);
    h_.click(200, 200);
    frames(4);
  }
  // The frames after the input give the editor time to take in the queued characters before a test
  // reads its content.
  void type(const std::string& text) {
    h_.type_text(text);
    frames(2);
  }
  void key(int k) {
    h_.chord(k);
    frames(3);
  }
  test::UiHarness h_;
  // Moves only when a test advances it. It is declared before the editor, so it is destroyed after
  // it and the pointer given to set_clock stays valid.
  core::ManualClock clock_;
  tools::DriveEditor editor_;
};

// ---- Save and Create ----

class DriveEditor : public DriveEditorTest {};

// Only the file name falls back to Untitled; the name stored inside stays empty.
TEST_F(DriveEditor, EmptyTitledNewWorkflowBecomesUntitledAndCloses) {
  editor_.open_workflow(std::nullopt);
  frames(2);
  editor_.save();
  EXPECT_FALSE(editor_.is_open());
  EXPECT_EQ(slurp(personal() / "Untitled.workflow.json"),
            "{\n  \"name\": \"\",\n  \"description\": \"\",\n  \"command\": \"\"\n}");
}

TEST_F(DriveEditor, TakenTitleGivesTheNextFreeName) {
  // The title is trimmed for the file name, so " Deploy " collides with this file and becomes
  // "Deploy 2". The stored name keeps its spaces.
  test::write_file(personal() / "Deploy.workflow.json", "keep");
  editor_.open_workflow(std::nullopt);
  std::get<WorkflowContent>(editor_.content()).workflow = agent::Workflow{" Deploy ", "d", "make"};
  editor_.save();
  EXPECT_EQ(slurp(personal() / "Deploy.workflow.json"), "keep");
  EXPECT_EQ(agent::read_workflow(personal() / "Deploy 2.workflow.json"), (agent::Workflow{" Deploy ", "d", "make"}));
}

// Saving an environment set leaves the editor open, unlike a workflow, so the second save must go
// to the file the first one made.
TEST_F(DriveEditor, EnvSetSavedTwiceKeepsOneFile) {
  editor_.open_env_set(std::nullopt);
  auto& c = std::get<EnvContent>(editor_.content());
  ASSERT_EQ(c.set.vars.size(), 1u);  // a new set starts with one blank literal
  EXPECT_EQ(c.set.vars[0].source, "literal");
  c.set.title = "Dev";
  editor_.save();
  ASSERT_TRUE(editor_.is_open());
  // The content is fetched again after the save, so nothing depends on the earlier reference still
  // being good.
  std::get<EnvContent>(editor_.content()).set.vars[0] = {"A", "1", "literal", ""};
  editor_.save();
  int sets = 0;
  // Each match adds one. The starter files are counted as well, so the total of 1 also needs
  // Personal to start without an environment set.
  for (const auto& e : fs::directory_iterator(personal())) sets += e.path().string().ends_with(".env.json");
  EXPECT_EQ(sets, 1);
  EXPECT_EQ(agent::read_env_set(personal() / "Dev.env.json").vars.at(0).name, "A");
}

// An opened file keeps its path; a new title changes only the name field inside it.
TEST_F(DriveEditor, SavedWorkflowKeepsItsFileNameWhenRetitled) {
  const fs::path f = personal() / "Old.workflow.json";
  ASSERT_TRUE(agent::write_workflow(f, agent::Workflow{"Old", "", "ls"}));
  editor_.open_workflow(f);
  std::get<WorkflowContent>(editor_.content()).workflow.name = "New";
  editor_.save();
  EXPECT_EQ(agent::read_workflow(f).name, "New");
  EXPECT_FALSE(fs::exists(personal() / "New.workflow.json"));
}

TEST_F(DriveEditor, UnreadableWorkflowIsSetAsideOnTheFirstSave) {
  const fs::path f = personal() / "Twice.workflow.json";
  // The repeated "name" key makes the reader reject the file, so the editor shows an empty
  // workflow.
  const std::string original = R"({"name":"a","name":"b","description":"","command":"x"})";
  test::write_file(f, original);
  editor_.open_workflow(f);
  EXPECT_EQ(std::get<WorkflowContent>(editor_.content()).workflow, agent::Workflow{});
  std::get<WorkflowContent>(editor_.content()).workflow.command = "y";
  editor_.save();
  // The first save moves the unread bytes to a .corrupt neighbour before writing, so the user's
  // original text is not lost.
  EXPECT_EQ(slurp(personal() / "Twice.workflow.json.corrupt"), original);
  EXPECT_EQ(agent::read_workflow(f).command, "y");
}

// ---- Markdown ----

TEST_F(DriveEditor, SlashUpEnterInsertsADividerWithTheCursorAfterIt) {
  edit_notebook(personal() / "n.notebook.md");
  type("/");
  ASSERT_TRUE(markdown().slash_open);
  EXPECT_EQ(markdown().slash_row, 0);
  // Up from row 0 wraps to the last row, 10, which is the divider.
  key(ImGuiKey_UpArrow);
  EXPECT_EQ(markdown().slash_row, 10);
  key(ImGuiKey_Enter);
  EXPECT_FALSE(markdown().slash_open);
  // The chosen block replaces the typed slash instead of following it.
  EXPECT_EQ(markdown().text, "---\n");
  type("x");
  EXPECT_EQ(markdown().text, "---\nx");
}

TEST_F(DriveEditor, SlashMenuRows) {
  struct Case {
    int downs;
    const char* want;
  };
  // Row 6 inserts nothing: choosing it just removes the slash and leaves an empty text.
  const Case cases[] = {{0, "```sh\n\n```\n"}, {6, ""}, {3, "# "}, {9, "- [ ] "}};
  for (const Case& c : cases) {
    edit_notebook(personal() / "m.notebook.md");
    type("/");
    for (int i = 0; i < c.downs; ++i) key(ImGuiKey_DownArrow);
    key(ImGuiKey_Enter);
    EXPECT_EQ(markdown().text, c.want) << c.downs;
    // Closing writes the pending text now, before the next round empties the same file.
    editor_.close();
  }
}

TEST_F(DriveEditor, TypingAfterTheSlashClosesTheMenu) {
  edit_notebook(personal() / "n.notebook.md");
  type("a/");
  EXPECT_TRUE(markdown().slash_open);
  // Any further character would be part of the text, so the menu goes away and the slash stays as
  // typed.
  type("b");
  EXPECT_FALSE(markdown().slash_open);
  EXPECT_EQ(markdown().text, "a/b");
}

TEST_F(DriveEditor, AutosaveAfterMoreThan600Milliseconds) {
  // Set before typing, because the wait for the autosave is measured on this clock.
  editor_.set_clock(&clock_);
  const fs::path f = personal() / "n.notebook.md";
  edit_notebook(f);
  type("hi");
  EXPECT_TRUE(markdown().dirty);
  // At exactly 600 ms the file is still empty; the step to 601 ms is what triggers the write.
  clock_.advance(600ms);
  frames(2);
  EXPECT_EQ(slurp(f), "");
  clock_.advance(1ms);
  frames(2);
  EXPECT_EQ(slurp(f), "hi");
  EXPECT_FALSE(markdown().dirty);
}

TEST_F(DriveEditor, ClosingWritesAtOnce) {
  editor_.set_clock(&clock_);
  const fs::path f = personal() / "n.notebook.md";
  edit_notebook(f);
  type("now");
  // The clock has not moved, so the text found later can only come from closing.
  EXPECT_EQ(slurp(f), "");
  h_.click(kW - 18, 17);  // the close cross
  frames(4);
  EXPECT_FALSE(editor_.is_open());
  EXPECT_EQ(slurp(f), "now");
}

TEST_F(DriveEditor, TeamRulesOpenInPreviewAndAreNeverWritten) {
  // The team-shared folder in the path is what makes the editor open this file read-only.
  const fs::path f = home() / "accounts" / "k1" / "team-shared" / "drive" / "Style.rules.md";
  test::write_file(f, "# Team style");
  editor_.open_markdown(f);
  frames(3);
  EXPECT_TRUE(editor_.read_only());
  EXPECT_TRUE(markdown().preview);
  // The change is forced in behind the interface, so this tests that close() itself refuses to
  // write, even with the dirty mark set.
  markdown().text = "changed";
  markdown().dirty = true;
  editor_.close();
  EXPECT_EQ(slurp(f), "# Team style");
}

// ---- Environment value sources ----

class EnvSources : public DriveEditorTest {
 protected:
  void SetUp() override {
    // The fake tools come first in PATH and hide real ones of the same name; the rest stays so
    // that ordinary commands are still found.
    const std::string path = std::string(DRAV_SOURCE_DIR) + "/tests/fakebin:" + (std::getenv("PATH") ? std::getenv("PATH") : "");
    temp_home_.set_env("PATH", path);
    temp_home_.set_env("FAKE_OP_LOG", (home() / "op-args").string());
  }
  // Frames until the editor answers (or the deadline).
  std::optional<LoadEnvIntoPane> answer() {
    // Real time is used here because the values come from real processes.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
      // The answer is looked at before resolving(), since the frame that delivers it may also be
      // the one that ends the resolving.
      if (auto a = frames(1)) return a;
      // Resolving has ended without an action, so there is nothing to load and no reason to wait
      // out the minute.
      if (!editor_.resolving()) return std::nullopt;
      std::this_thread::sleep_for(10ms);
    }
    return std::nullopt;
  }
};

TEST_F(EnvSources, ResolvedValuesBySource) {
  const std::vector<relay::EnvVar> vars = {
      {" LIT ", "  spaced  ", "literal", ""},
      {"CMD", "echo '  word  '", "command", ""},
      {"BAD", "exit 3", "command", ""},
      {"OP", "op://vault/it's item/pw", "1password", ""},
      {"LP", "some entry", "lastpass", ""},
      {"TWO WORDS", "x", "literal", ""},
      {"1X", "x", "literal", ""},
      {"", "x", "literal", ""},
  };
  const EnvPairs got = resolve_env_vars(vars, 20s);
  // Names are trimmed and literal values are not, while command output is: '  word  ' gives
  // "word". A failing source yields an error text as its value. Names that are empty, hold a space
  // or start with a digit are left out.
  EXPECT_EQ(got, (EnvPairs{{"LIT", "  spaced  "},
                           {"CMD", "word"},
                           {"BAD", "<error: command failed>"},
                           {"OP", "s3cret"},
                           {"LP", "<error: lastpass failed>"}}));
  // The reference reached op as one argument, its apostrophe removed.
  EXPECT_EQ(slurp(home() / "op-args"), "read\nop://vault/its item/pw\n");
}

// A new set holds one blank variable, so after dropping it no pair is left and no load action
// comes.
TEST_F(EnvSources, OnlyAnEmptyNameGivesNoExport) {
  editor_.open_env_set(std::nullopt);
  editor_.request_load();
  EXPECT_FALSE(answer());
}

TEST_F(EnvSources, LoadedValuesGoIntoThePaneAndItsNextCommand) {
  editor_.open_env_set(std::nullopt);
  std::get<EnvContent>(editor_.content()).set.vars = {{"A", "1", "literal", ""}};
  editor_.request_load();
  const auto first = answer();
  ASSERT_TRUE(first);
  pane::Pane p;
  app::load_env_into_pane(p, first->vars);
  std::get<EnvContent>(editor_.content()).set.vars = {{"A", "it's", "literal", ""}};
  editor_.request_load();
  const auto second = answer();
  ASSERT_TRUE(second);
  app::load_env_into_pane(p, second->vars);
  // The second load replaces the value of A; appending would have left two entries.
  EXPECT_EQ(p.exported_vars, (std::vector<std::pair<std::string, std::string>>{{"A", "it's"}}));
  // A single quote cannot stand inside single quotes, so it's is written as 'it'\''s': close,
  // escaped quote, reopen.
  EXPECT_TRUE(pane::build_run_line("ls", p.exported_vars, std::nullopt).line.starts_with("export A='it'\\''s'; "));
}

TEST_F(EnvSources, AHungSourceEndsAtTheLimitWhileFramesGoOn) {
  // Far shorter than the 1000-second sleep, so the command can only end by being cut off.
  editor_.set_env_command_limit(300ms);
  editor_.open_env_set(std::nullopt);
  std::get<EnvContent>(editor_.content()).set.vars = {{"H", "sleep 1000", "command", ""}};
  editor_.request_load();
  // This frame returns while the command still runs, which shows that drawing does not wait for
  // it.
  frames(1);
  EXPECT_TRUE(editor_.resolving());
  const auto got = answer();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->vars, (EnvPairs{{"H", "<error: command failed>"}}));
  EXPECT_FALSE(editor_.resolving());
}

TEST_F(EnvSources, TeamSetCommandsRunOnlyAfterTheConfirmation) {
  const fs::path f = home() / "accounts" / "k1" / "team-shared" / "drive" / "Team.env.json";
  const fs::path marker = home() / "ran";
  // The command creates the marker file, so its presence tells whether the command has run.
  test::write_file(f, agent::env_set_text(agent::EnvSet{
                          "Team", "", {{"T", "touch " + marker.string() + " && echo v", "command", ""}}}));
  editor_.open_env_set(f);
  editor_.request_load();
  frames(3);
  // The request only lists what would run; the marker is still absent until confirm_run(true).
  ASSERT_EQ(editor_.confirmation_rows(), (std::vector<std::string>{"command: touch " + marker.string() + " && echo v"}));
  EXPECT_FALSE(editor_.resolving());
  EXPECT_FALSE(fs::exists(marker));
  editor_.confirm_run(true);
  const auto got = answer();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->vars, (EnvPairs{{"T", "v"}}));
  EXPECT_TRUE(fs::exists(marker));
  // Confirmed once for this content: a second load runs at once.
  editor_.request_load();
  frames(1);
  EXPECT_TRUE(editor_.confirmation_rows().empty());
}

}  // namespace
}  // namespace drav
