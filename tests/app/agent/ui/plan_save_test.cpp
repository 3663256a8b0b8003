// "Save as markdown file" with the dialog replaced: the proposed name and folder, the atomic
// write, and the toasts of a save, a cancel and a missing dialog.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "agent/agent_session.h"
#include "agent/ui/plan_panel/plan_drive.h"
#include "agent/ui/agent_pane.h"
#include "agent/ui/plan_panel/plan_save.h"
#include "drav/core/thread.h"
#include "drav/platform/opener.h"
#include "support/temp_home.h"

namespace {

using namespace drav::agent;

std::string read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(PlanActionsSaveAs, ProposedNames) {
  EXPECT_EQ(plan_markdown_file_name("a/b:c?"), "a-b-c-.md");
  EXPECT_EQ(plan_markdown_file_name("  Release plan \n"), "Release plan.md");
  EXPECT_EQ(plan_markdown_file_name("   "), "Plan.md");
  EXPECT_EQ(plan_markdown_file_name(""), "Plan.md");
}

class PlanActionsSaveAsFiles : public drav::test::TempHomeTest {
 protected:
  void SetUp() override {
    drav::platform::take_toasts();
  }
};

TEST_F(PlanActionsSaveAsFiles, StartsInDownloadsElseHome) {
  // xdg-user-dir without a user-dirs file answers the home folder itself.
  EXPECT_EQ(plan_save_start_folder(), home());
  std::filesystem::create_directories(home() / "Downloads");
  EXPECT_EQ(plan_save_start_folder(), home() / "Downloads");
  // A configured download folder that exists comes first.
  std::filesystem::create_directories(home() / ".config");
  std::filesystem::create_directories(home() / "Fetched");
  std::ofstream(home() / ".config" / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n";
  EXPECT_EQ(plan_save_start_folder(), home() / "Fetched");
}

TEST_F(PlanActionsSaveAsFiles, ChosenPathGetsTheBytesAndTheToast) {
  std::filesystem::path proposed;
  const std::filesystem::path target = home() / "out" / "chosen.md";
  std::filesystem::create_directories(target.parent_path());
  save_plan_as_markdown("a/b:c?", "# Plan\n\n- [ ] one\n", [&](const std::filesystem::path& p) {
    proposed = p;
    return PlanSaveAnswer{PlanSaveAnswer::Kind::Chosen, target};
  });
  EXPECT_EQ(proposed, home() / "a-b-c-.md");
  EXPECT_EQ(read_all(target), "# Plan\n\n- [ ] one\n");
  EXPECT_EQ(drav::platform::take_toasts(), std::vector<std::string>{"Saved the plan to " + target.string()});
  // No temporary sibling is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(target.parent_path()), {}), 1);
}

TEST_F(PlanActionsSaveAsFiles, CancelIsSilentAndMissingDialogToasts) {
  struct Case {
    PlanSaveAnswer::Kind kind;
    std::vector<std::string> toasts;
  };
  const Case cases[] = {
      {PlanSaveAnswer::Kind::Cancelled, {}},
      {PlanSaveAnswer::Kind::Unavailable, {"Could not save the plan: no file dialog is available (install zenity)"}},
  };
  for (const Case& c : cases) {
    save_plan_as_markdown("", "x", [&](const std::filesystem::path&) { return PlanSaveAnswer{c.kind, {}}; });
    EXPECT_EQ(drav::platform::take_toasts(), c.toasts);
  }
}

TEST_F(PlanActionsSaveAsFiles, WriteFailureToasts) {
  // The chosen folder is a plain file.
  std::ofstream(home() / "file") << "x";
  const std::filesystem::path target = home() / "file" / "p.md";
  save_plan_as_markdown("P", "x", [&](const std::filesystem::path&) {
    return PlanSaveAnswer{PlanSaveAnswer::Kind::Chosen, target};
  });
  const auto toasts = drav::platform::take_toasts();
  ASSERT_EQ(toasts.size(), 1u);
  EXPECT_TRUE(toasts[0].starts_with("Could not save the plan: ")) << toasts[0];
  EXPECT_FALSE(std::filesystem::exists(target));
}

}  // namespace

namespace {

using namespace drav::agent;

class PlanActionsDrive : public drav::test::TempHomeTest {};

TEST_F(PlanActionsDrive, SameContentSamePathChangedPlanNextName) {
  const auto first = save_plan_to_drive("Release", "- [ ] tag");
  ASSERT_TRUE(first) << first.error().message;
  EXPECT_EQ(first->filename(), "Release.notebook.md");
  EXPECT_EQ(first->parent_path().filename(), "Plans");
  EXPECT_EQ(read_all(*first), "# Release\n\n- [ ] tag");
  const auto again = save_plan_to_drive("Release", "- [ ] tag");
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *first);
  const auto changed = save_plan_to_drive("Release", "# Own heading\n- [ ] tag");
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->filename(), "Release 2.notebook.md");
  EXPECT_EQ(read_all(*changed), "# Own heading\n- [ ] tag");
  const auto blank = save_plan_to_drive("  ", "x");
  ASSERT_TRUE(blank);
  EXPECT_EQ(blank->filename(), "Plan.notebook.md");
}

TEST_F(PlanActionsDrive, WorkerResultReachesTheToastThroughThePoll) {
  drav::platform::take_toasts();
  AgentSession s;
  start_plan_drive_save(s, "Release", "- [ ] tag", false);
  for (int i = 0; i < 200 && poll_plan_save_jobs(s); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(drav::platform::take_toasts(), std::vector<std::string>{"Saved the plan to Drav Drive \xE2\x96\xB8 Plans"});
  start_plan_drive_save(s, "Release", "- [ ] tag", true);
  for (int i = 0; i < 200 && poll_plan_save_jobs(s); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(drav::platform::take_toasts(), std::vector<std::string>{"Attached the plan to the active session"});
}

// A save whose thread cannot start is reported as failed instead of waiting in the pane for good.
TEST_F(PlanActionsDrive, ASaveWhoseThreadCannotStartIsReportedAsFailed) {
  drav::platform::take_toasts();
  AgentSession s;
  drav::core::testing::refuse_thread_starts("drav-plan-drive");
  start_plan_drive_save(s, "Release", "- [ ] tag", false);
  drav::core::testing::refuse_thread_starts("");
  EXPECT_FALSE(poll_plan_save_jobs(s));
  EXPECT_EQ(drav::platform::take_toasts(), std::vector<std::string>{"Could not save the plan to Drav Drive"});
}

}  // namespace
