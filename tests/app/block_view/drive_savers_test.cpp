/*
 * Checks how plans and terminal commands are saved as files in the drive folder of a temporary
 * home: the name derived from the title or command, the exact bytes written, and what happens when
 * a name is taken. Both savers keep one file for the same content and move on to a numbered name
 * for different content. One test replaces the rename step of the atomic writer to stage a race.
 */
#include <gtest/gtest.h>

#include "agent/drive/drive_records.h"
#include "drav/core/atomic_file.h"
#include "agent/ui/plan_panel/plan_drive.h"
#include "agent/drive/block_workflow.h"
#include "settings/data_dirs.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"

namespace drav {
namespace {

namespace fs = std::filesystem;
using test::slurp;

class DriveSavers : public test::TempHomeTest {
 protected:
  fs::path drive() const { return settings::user_data_root() / "drive"; }
};

TEST_F(DriveSavers, PlanGoesToPlansAndReusesOnlyTheSameText) {
  const auto first = agent::save_plan_to_drive("Deploy", "## Steps\n- ship");
  ASSERT_TRUE(first) << first.error().message;
  EXPECT_EQ(*first, drive() / "Plans" / "Deploy.notebook.md");
  EXPECT_EQ(slurp(*first), "## Steps\n- ship");
  // An unchanged write time shows that the second save did not write the same bytes again.
  const auto before = fs::last_write_time(*first);
  const auto again = agent::save_plan_to_drive("Deploy", "## Steps\n- ship");
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *first);
  EXPECT_EQ(fs::last_write_time(*first), before);
  const auto other = agent::save_plan_to_drive("Deploy", "- other");
  ASSERT_TRUE(other);
  EXPECT_EQ(*other, drive() / "Plans" / "Deploy 2.notebook.md");
  // This text has no heading, so the title is put in front of it; the first plan began with "##
  // Steps" and was saved as it came.
  EXPECT_EQ(slurp(*other), "# Deploy\n\n- other");
}

TEST_F(DriveSavers, PlanTitlesAndHeadings) {
  struct Case {
    const char* title;
    const char* markdown;
    const char* file;
    const char* content;
  };
  // A blank title gives the file name Plan but still an empty heading. In " a/b:c " the slash and
  // colon become hyphens in the file name only. A blank line before "# Own" does not hide that
  // heading, so no title is added.
  const Case cases[] = {
      {"   ", "no heading", "Plan.notebook.md", "# \n\nno heading"},
      {" a/b:c ", "x", "a-b-c.notebook.md", "# a/b:c\n\nx"},
      {"T", "  \n# Own", "T.notebook.md", "  \n# Own"},
  };
  for (const Case& c : cases) {
    const auto saved = agent::save_plan_to_drive(c.title, c.markdown);
    ASSERT_TRUE(saved) << c.title;
    EXPECT_EQ(*saved, drive() / "Plans" / c.file) << c.title;
    EXPECT_EQ(slurp(*saved), c.content) << c.title;
  }
}

// Another notebook lands on the free name while the plan is being written: it is kept, and the
// plan takes the next name.
TEST_F(DriveSavers, PlanNeverReplacesANotebookThatTookItsNameMeanwhile) {
  static fs::path* raced = nullptr;
  const fs::path taken = drive() / "Plans" / "Deploy.notebook.md";
  raced = new fs::path(taken);
  core::AtomicFileOps ops = core::default_atomic_file_ops();
  ops.rename = [](const char* from, const char* to, bool no_replace) {
    // Fires once, on the first rename onto the wanted name, and plants the rival file just before
    // the real rename runs. Clearing raced also tells the test that the hook was reached.
    if (raced && *raced == to) {
      test::write_file(*raced, "someone else's notes");
      delete raced;
      raced = nullptr;
    }
    return core::default_atomic_file_ops().rename(from, to, no_replace);
  };
  core::set_atomic_file_ops_for_tests(&ops);
  const auto saved = agent::save_plan_to_drive("Deploy", "# new");
  // ops is a local passed by address, so the override is taken out before a failing ASSERT can
  // return and leave it in place for later tests.
  core::set_atomic_file_ops_for_tests(nullptr);
  const bool hooked = raced == nullptr;
  delete raced;
  raced = nullptr;
  ASSERT_TRUE(hooked) << "the plan was not written through the atomic writer";
  ASSERT_TRUE(saved) << saved.error().message;
  EXPECT_EQ(slurp(taken), "someone else's notes");
  EXPECT_EQ(*saved, drive() / "Plans" / "Deploy 2.notebook.md");
  EXPECT_EQ(slurp(*saved), "# new");
}

TEST_F(DriveSavers, The999thTakenNameFails) {
  fs::create_directories(drive() / "Plans");
  test::write_file(drive() / "Plans" / "Deploy.notebook.md", "other 1");
  // The bare "Deploy" counts as the first name, so numbers 2 to 999 bring the total to 999 files.
  // Each holds other text, so none can be reused.
  for (int i = 2; i <= 999; ++i)
    test::write_file(drive() / "Plans" / ("Deploy " + std::to_string(i) + ".notebook.md"), "other");
  const auto saved = agent::save_plan_to_drive("Deploy", "# new");
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().message, "Plans already holds 999 notebooks named \xE2\x80\x9C" "Deploy\xE2\x80\x9D");
}

TEST_F(DriveSavers, BlockNamedByFourWordsWithTheTrimmedCommand) {
  // The saved command loses only its outer spaces, while the name joins its first four words with
  // single spaces.
  ASSERT_TRUE(agent::save_block_as_workflow("  git   commit -m fix typo "));
  const fs::path file = drive() / "Personal" / "git commit -m fix.workflow.json";
  EXPECT_EQ(slurp(file),
            "{\n  \"name\": \"git commit -m fix\",\n  \"description\": \"Saved from a terminal block\",\n"
            "  \"command\": \"git   commit -m fix typo\"\n}");
  // The same command again keeps one file; another command with the same words gets its own.
  ASSERT_TRUE(agent::save_block_as_workflow("git   commit -m fix typo"));
  EXPECT_FALSE(fs::exists(drive() / "Personal" / "git commit -m fix 2.workflow.json"));
  ASSERT_TRUE(agent::save_block_as_workflow("git commit -m fix other"));
  EXPECT_EQ(agent::read_workflow(file).command, "git   commit -m fix typo");
  EXPECT_EQ(agent::read_workflow(drive() / "Personal" / "git commit -m fix 2.workflow.json").command,
            "git commit -m fix other");
}

TEST_F(DriveSavers, BlankBlockWritesNothing) {
  const auto saved = agent::save_block_as_workflow(" \t\n ");
  ASSERT_TRUE(saved);
  // A blank command is a successful result with its own outcome, not an error, and not even the
  // drive folder is created.
  EXPECT_EQ(*saved, agent::SaveBlockOutcome::BlankCommand);
  EXPECT_FALSE(fs::exists(drive()));
}

}  // namespace
}  // namespace drav
