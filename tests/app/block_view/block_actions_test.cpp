/*
 * Applies block card actions to a pane and checks the state they leave behind: selection, filters,
 * bookmarks, prompt text, split requests and toasts. Saving a workflow goes further and writes a
 * JSON file below the user data root. Those tests create a TempHome before anything else, so the
 * path resolves inside the temporary home.
 */
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "block_view/block_list.h"
#include "pane/block_card_actions.h"
#include "agent/drive/block_workflow.h"
#include "settings/data_dirs.h"
#include "pane/pane.h"
#include "support/temp_home.h"

namespace bv = drav::block_view;
namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Blocks with ids 1 to 3 and commands "echo 1" to "echo 3"; the actions below refer to blocks by
// these ids, not by position.
drav::pane::Pane pane_with_blocks() {
  drav::pane::Pane p;
  for (std::uint64_t id : {1, 2, 3}) {
    drav::shell::CommandBlock b;
    b.id = id;
    b.command = "echo " + std::to_string(id);
    p.blocks.push_back(b);
  }
  return p;
}

}  // namespace

TEST(BlockListActions, SelectDeselectAndMove) {
  auto p = pane_with_blocks();
  drav::pane::apply_card_action(p, bv::SelectBlock{2});
  EXPECT_EQ(p.selected_block, 2u);
  drav::pane::apply_card_action(p, bv::SelectBlock{3});
  EXPECT_EQ(p.selected_block, 3u);
  drav::pane::apply_card_action(p, bv::DeselectBlock{3});
  EXPECT_FALSE(p.selected_block);
}

// A new filter starts with empty text, so the presence of the key is what marks it as open.
// Toggling again must erase the entry, since one left behind with empty text would still count as
// an open filter.
TEST(BlockListActions, TogglesRestoreTheStateBefore) {
  auto p = pane_with_blocks();
  drav::pane::apply_card_action(p, bv::BlockMenuAction{bv::ToggleFilter{2}});
  ASSERT_TRUE(p.block_filters.contains(2));
  EXPECT_EQ(p.block_filters.at(2).text, "");
  drav::pane::apply_card_action(p, bv::BlockMenuAction{bv::ToggleFilter{2}});
  EXPECT_TRUE(p.block_filters.empty());
  drav::pane::apply_card_action(p, bv::BlockMenuAction{bv::ToggleBookmark{1}});
  EXPECT_TRUE(p.bookmarks.contains(1));
  drav::pane::apply_card_action(p, bv::BlockMenuAction{bv::ToggleBookmark{1}});
  EXPECT_TRUE(p.bookmarks.empty());
}

// A space is added only when the prompt has text that does not already end in one. The line break
// inside the attached text is kept.
TEST(BlockListActions, AttachAddsOneSpaceOnlyWhereNeeded) {
  const struct {
    std::string prompt, expected;
  } cases[] = {
      {"run tests", "run tests ls\nout"},
      {"", "ls\nout"},
      {"run ", "run ls\nout"},
  };
  for (const auto& c : cases) {
    auto p = pane_with_blocks();
    p.prompt_text = c.prompt;
    drav::pane::apply_card_action(p, bv::BlockMenuAction{bv::AttachAsContext{"ls\nout"}});
    EXPECT_EQ(p.prompt_text, c.expected);
    EXPECT_TRUE(p.focus_prompt_request);
    EXPECT_TRUE(p.prompt_attached);  // context for the agent: Enter does not run it
  }
}

TEST(BlockListActions, SplitRequestCarriesTheDirection) {
  auto p = pane_with_blocks();
  drav::pane::apply_card_action(p, bv::BlockMenuAction{bv::SplitPane{true}});
  EXPECT_EQ(p.split_request, true);
  // The first request has not been taken yet; the later one replaces it.
  drav::pane::apply_card_action(p, bv::BlockMenuAction{bv::SplitPane{false}});
  EXPECT_EQ(p.split_request, false);
}

// The name is the first four words joined by single spaces, so "typo" is left out. The command
// loses only its outer blanks and keeps the inner double and triple spaces, which may matter to
// the shell.
TEST(BlockListSaveWorkflow, SavedFileAndToast) {
  drav::test::TempHome home;
  auto p = pane_with_blocks();
  drav::pane::apply_card_action(p, bv::BlockMenuAction{bv::SaveAsWorkflow{"  git commit  -m fix   typo \t"}});
  ASSERT_TRUE(p.toast);
  EXPECT_EQ(p.toast->text, "Saved to Drav Drive workflows");
  const fs::path file = (drav::settings::user_data_root() / "drive") / "Personal" / "git commit -m fix.workflow.json";
  EXPECT_EQ(read_file(file),
            "{\n  \"name\": \"git commit -m fix\",\n  \"description\": \"Saved from a terminal block\",\n"
            "  \"command\": \"git commit  -m fix   typo\"\n}");
}

// Spaces and tabs alone count as no command. The check comes before any folder is made, so not
// even the drive folder appears.
TEST(BlockListSaveWorkflow, BlankCommandSavesNothing) {
  drav::test::TempHome home;
  auto p = pane_with_blocks();
  drav::pane::apply_card_action(p, bv::BlockMenuAction{bv::SaveAsWorkflow{" \t "}});
  ASSERT_TRUE(p.toast);
  EXPECT_EQ(p.toast->text, "Nothing to save — this block has no command.");
  EXPECT_FALSE(fs::exists((drav::settings::user_data_root() / "drive")));
}

TEST(BlockListSaveWorkflow, UnwritableDriveGivesTheFailureToast) {
  drav::test::TempHome home;
  // A file where the Personal folder belongs fails for every user, root included.
  fs::create_directories((drav::settings::user_data_root() / "drive"));
  // The temporary stream closes at the end of this statement, so the file is in place before the
  // save tries to use that path as a folder.
  std::ofstream((drav::settings::user_data_root() / "drive") / "Personal") << "x";
  auto p = pane_with_blocks();
  drav::pane::apply_card_action(p, bv::BlockMenuAction{bv::SaveAsWorkflow{"make all"}});
  ASSERT_TRUE(p.toast);
  EXPECT_TRUE(p.toast->text.starts_with("Couldn't save the workflow — ")) << p.toast->text;
  // Some reason must follow the dash; the wording is left open because it can differ between
  // systems.
  EXPECT_GT(p.toast->text.size(), std::string("Couldn't save the workflow — ").size());
}

// The characters / : and | become - in the file name only, while the JSON keeps the name as typed.
// The fifth word, "h", is dropped from both.
TEST(BlockListSaveWorkflow, FileNameCharactersReplacedNameKept) {
  drav::test::TempHome home;
  ASSERT_TRUE(drav::agent::save_block_as_workflow("a/b c:d e|f g h"));
  const fs::path file = (drav::settings::user_data_root() / "drive") / "Personal" / "a-b c-d e-f g.workflow.json";
  EXPECT_NE(read_file(file).find("\"name\": \"a/b c:d e|f g\""), std::string::npos);
}
