#include <imgui.h>
#include <imgui_internal.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "drav/core/clock.h"
#include "drav/ui/font_id.h"
#include "drav/ui/widgets.h"
#include "review/files.h"
#include "review/mod.h"
#include "review/panel_frame.h"
#include "review_git_fixture.h"
#include "support/ui_harness.h"

namespace drav::review {
namespace {
namespace fs = std::filesystem;

TEST(ReviewPanel, BaseButtonWidthIsSevenPointsPerBytePlusFortyWithinItsClamp) {
  const struct {
    const char* label;
    float width;
  } cases[] = {
      {"main", 120},                 // 68, raised to the floor
      {"feature/x1", 120},           // 110
      {"Uncommitted changes", 173},  // 19 bytes
      {"a-twenty-byte-branch", 180},
      {"a-branch-name-of-thirty-bytes!", 240},  // 250, cut to the ceiling
      {"\xc3\xa9t\xc3\xa9-fix-branch-long", 187},  // 21 bytes, counted in bytes
  };
  for (const auto& c : cases) EXPECT_FLOAT_EQ(base_button_width(c.label), c.width) << c.label;
  ReviewPanel p;
  EXPECT_EQ(base_button_label(p), "Uncommitted changes");
  p.base = "develop";
  EXPECT_EQ(base_button_label(p), "develop");
}

TEST(ReviewPanel, HeaderRefreshIsShortWhenNarrowOrLoading) {
  const struct {
    float width;
    bool loading;
    std::string label;
    float w;
  } cases[] = {
      {319.5f, false, "\xe2\x86\xbb", 26}, {320, false, "\xe2\x86\xbb Refresh", 78},
      {600, false, "\xe2\x86\xbb Refresh", 78}, {600, true, "\xe2\x86\xbb", 26},
      {200, true, "\xe2\x86\xbb", 26},
  };
  for (const auto& c : cases) {
    const auto [label, w] = refresh_button_label(c.width, c.loading);
    EXPECT_EQ(label, c.label) << c.width << " " << c.loading;
    EXPECT_FLOAT_EQ(w, c.w) << c.width << " " << c.loading;
  }
}

TEST(ReviewPanel, CountedLabelsDropThePluralForOne) {
  EXPECT_EQ(comments_count_text(1), "1 comment");
  EXPECT_EQ(comments_count_text(3), "3 comments");
  EXPECT_EQ(commit_button_label(1), "Commit 1 file");
  EXPECT_EQ(commit_button_label(2), "Commit 2 files");
}

ChangedFile file_of(std::initializer_list<std::size_t> hunk_lines, bool truncated = false) {
  ChangedFile f;
  f.path = "src/a.rs";
  std::uint32_t n = 0;
  for (std::size_t count : hunk_lines) {
    DiffHunk h;
    for (std::size_t i = 0; i < count; ++i) h.lines.push_back({"x", ++n, DiffLineKind::Added});
    f.hunks.push_back(std::move(h));
  }
  f.truncated = truncated;
  return f;
}

TEST(ReviewCards, HeightsComeFromLineAndHunkCounts) {
  EXPECT_FLOAT_EQ(file_card_height(file_of({2, 1, 4}), false), 213);
  EXPECT_FLOAT_EQ(file_card_height(file_of({2, 1, 4}, true), false), 231);
  EXPECT_FLOAT_EQ(file_card_height(file_of({2, 1, 4}), true), 32);
  EXPECT_FLOAT_EQ(file_card_height(file_of({1}), false), 59);
  EXPECT_FLOAT_EQ(file_card_height(file_of({}), false), 38);
}

TEST(ReviewPanel, FileListRequestsAreCarriedOutInOrder) {
  ReviewPanel p;
  p.collapsed_files = {"a", "b"};
  p.scroll_to_file = "old";
  FileListRequests r;
  r.toggle_file = "a";
  r.toggle_list = true;
  r.jump_to_file = "b";
  p.comment_draft = "half";
  r.comment_target = CommentTarget{"c", "int x;", {1, 2}, 7};
  apply_file_list_requests(p, std::move(r));
  EXPECT_TRUE(p.collapsed_files.empty());  // "a" toggled open, "b" opened by the jump
  EXPECT_FALSE(p.file_list_open);
  EXPECT_EQ(p.scroll_to_file, "b");
  EXPECT_EQ(p.comment_draft, "");
  ASSERT_TRUE(p.comment_target);
  EXPECT_EQ(p.comment_target->line, 7u);
  // A frame without a jump clears the scroll target; a toggle of an open card collapses it.
  FileListRequests next;
  next.toggle_file = "z";
  apply_file_list_requests(p, std::move(next));
  EXPECT_FALSE(p.scroll_to_file);
  EXPECT_TRUE(p.collapsed_files.contains("z"));
}

class ReviewPanelGit : public test::ReviewRepoTest {
 protected:
  bool wait_action(ReviewPanel& p) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      if (p.poll_git_action()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  bool wait_refresh(ReviewPanel& p) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      if (p.poll_refresh()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  void hook(const std::string& body) {
    write(".git/hooks/pre-commit", "#!/bin/sh\n" + body + "\n");
    fs::permissions(repo / ".git/hooks/pre-commit", fs::perms::owner_all);
  }
  ReviewPanel panel_with_change() {
    write("a.txt", "one\n");
    sh("git add -A && git commit -q --no-verify -m first");
    write("a.txt", "two\n");
    ReviewPanel p = ReviewPanel::make(repo, true);
    EXPECT_TRUE(wait_refresh(p));
    EXPECT_EQ(p.files.size(), 1u);
    p.commit_open = true;
    p.commit_message = "the change";
    return p;
  }
  void start_commit(ReviewPanel& p) {
    const auto root = p.root;
    const std::string message = p.commit_message;
    ASSERT_TRUE(p.start_git_action([root, message] { return commit_all(root, message); }));
  }
};

TEST_F(ReviewPanelGit, ACommitLandsClosesTheBoxAndRefreshes) {
  ReviewPanel p = panel_with_change();
  start_commit(p);
  ASSERT_TRUE(wait_action(p));
  EXPECT_EQ(sh("git log -1 --format=%s"), "the change\n");
  EXPECT_EQ(p.commit_message, "");
  EXPECT_FALSE(p.commit_open);
  EXPECT_FALSE(p.last_error);
  EXPECT_TRUE(p.refresh_rx.has_value());
  ASSERT_TRUE(wait_refresh(p));
  EXPECT_TRUE(p.files.empty());
}

TEST_F(ReviewPanelGit, AFailingHookKeepsTheBoxOpenWithItsTextAndNoRefresh) {
  const struct {
    const char* name;
    const char* hook;
    const char* error;
  } cases[] = {
      {"lint", "echo 'lint failed' >&2; exit 1", "lint failed"},
      // Standard input is the null device: a hook that waits for an answer fails at once.
      {"stdin", "read answer || { echo 'no answer' >&2; exit 1; }", "no answer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sh("rm -rf .git/hooks/pre-commit a.txt && git add -A && git commit -q --allow-empty -m reset");
    hook(c.hook);
    ReviewPanel p = panel_with_change();
    const std::string before = sh("git log -1 --format=%H");
    start_commit(p);
    ASSERT_TRUE(wait_action(p));
    EXPECT_EQ(p.last_error, c.error);
    EXPECT_TRUE(p.commit_open);
    EXPECT_EQ(p.commit_message, "the change");
    EXPECT_FALSE(p.refresh_rx.has_value());
    EXPECT_EQ(sh("git log -1 --format=%H"), before);
  }
}

TEST_F(ReviewPanelGit, ASlowHookRunsWhileThePanelGoesOnWithItsFrames) {
  hook("sleep 3");
  ReviewPanel p = panel_with_change();
  start_commit(p);
  // The GUI thread returns at once: the commit is still running and nothing has landed yet.
  EXPECT_FALSE(p.poll_git_action());
  EXPECT_TRUE(p.git_busy());
  EXPECT_EQ(sh("git log -1 --format=%s"), "first\n");
  // A second action waits for the first.
  EXPECT_FALSE(p.start_git_action([] { return GitActionResult{}; }));
  ASSERT_TRUE(wait_action(p));
  EXPECT_FALSE(p.git_busy());
  EXPECT_EQ(sh("git log -1 --format=%s"), "the change\n");
}

TEST_F(ReviewPanelGit, DiscardsRestoreFromHeadStagedPartsIncluded) {
  const struct {
    const char* name;
    const char* setup;
    bool all;
    const char* path;
    bool untracked;
    const char* status_after;
  } cases[] = {
      {"staged and unstaged", "echo staged > a.txt && git add a.txt && echo more > a.txt", false, "a.txt", false, ""},
      {"staged only", "echo staged > a.txt && git add a.txt", false, "a.txt", false, ""},
      {"untracked is deleted", "echo new > u.txt", false, "u.txt", true, ""},
      {"one of two", "echo x > a.txt && echo y > b.txt", false, "a.txt", false, " M b.txt\n"},
      {"all leaves untracked files", "echo s > a.txt && git add a.txt && echo y > b.txt && echo n > u.txt", true, "",
       false, "?? u.txt\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sh("git reset -q --hard 2>/dev/null; git clean -qfd; true");
    write("a.txt", "one\n");
    write("b.txt", "bee\n");
    commit();
    sh(c.setup);
    ReviewPanel p = ReviewPanel::make(repo, true);
    ASSERT_TRUE(wait_refresh(p));
    const auto root = p.root;
    const std::string path = c.path;
    const bool untracked = c.untracked;
    if (c.all) ASSERT_TRUE(p.start_git_action([root] { return discard_all(root); }));
    else ASSERT_TRUE(p.start_git_action([root, path, untracked] { return discard_file(root, path, untracked); }));
    ASSERT_TRUE(wait_action(p));
    EXPECT_FALSE(p.last_error);
    EXPECT_TRUE(p.refresh_rx.has_value());
    EXPECT_EQ(sh("git status --porcelain"), c.status_after);
    EXPECT_EQ(sh("cat a.txt"), "one\n");
    // git diff takes the index lock while it refreshes; the next case's commit must not meet it.
    EXPECT_TRUE(wait_refresh(p));
  }
}

TEST_F(ReviewPanelGit, WithoutACommitADiscardRestoresFromTheIndex) {
  write("a.txt", "staged\n");
  sh("git add a.txt");
  write("a.txt", "edited\n");
  (void)discard_file(repo, "a.txt", false);
  EXPECT_EQ(sh("cat a.txt"), "staged\n");
  EXPECT_EQ(sh("git status --porcelain"), "A  a.txt\n");
  write("a.txt", "edited again\n");
  EXPECT_FALSE(discard_all(repo).error);
  EXPECT_EQ(sh("cat a.txt"), "staged\n");
}

TEST_F(ReviewPanelGit, AFailedDiscardAllShowsGitsErrorAndStillRefreshes) {
  write("a.txt", "one\n");
  commit();
  write("a.txt", "two\n");
  // A locked index makes every restore fail.
  write(".git/index.lock", "");
  ReviewPanel p = ReviewPanel::make(repo, true);
  ASSERT_TRUE(wait_refresh(p));
  const auto root = p.root;
  ASSERT_TRUE(p.start_git_action([root] { return discard_all(root); }));
  ASSERT_TRUE(wait_action(p));
  ASSERT_TRUE(p.last_error);
  EXPECT_NE(p.last_error->find("index.lock"), std::string::npos) << *p.last_error;
  EXPECT_TRUE(p.refresh_rx.has_value());
}

TEST_F(ReviewPanelGit, AFileDiscardBlockedByTheIndexLockShowsGitsError) {
  write("a.txt", "one\n");
  commit();
  write("a.txt", "two\n");
  write(".git/index.lock", "");
  ReviewPanel p = ReviewPanel::make(repo, true);
  ASSERT_TRUE(wait_refresh(p));
  const auto root = p.root;
  ASSERT_TRUE(p.start_git_action([root] { return discard_file(root, "a.txt", false); }));
  ASSERT_TRUE(wait_action(p));
  ASSERT_TRUE(p.last_error);
  EXPECT_NE(p.last_error->find("index.lock"), std::string::npos) << *p.last_error;
  EXPECT_EQ(sh("cat a.txt"), "two\n");
  EXPECT_TRUE(p.refresh_rx.has_value());
  EXPECT_TRUE(wait_refresh(p));
  // Without a commit the checkout that follows the restore meets the same lock.
  sh("rm -rf .git && git init -q && git add a.txt && echo three > a.txt && touch .git/index.lock");
  const GitActionResult unborn = discard_file(repo, "a.txt", false);
  ASSERT_TRUE(unborn.error);
  EXPECT_NE(unborn.error->find("index.lock"), std::string::npos) << *unborn.error;
  EXPECT_EQ(sh("cat a.txt"), "three\n");
}

// The panel's frame in the harness, a 600-point column at the left of the display.
class ReviewPanelFrame : public ReviewPanelGit {
 protected:
  test::UiHarness ui{test::HarnessOptions{.width = 1000, .height = 700}};
  const ui::Rect rect{{0, 0}, {600, 700}};
  std::optional<ReviewPanel> panel;
  core::ManualClock clock;
  bool closed = false;
  void frames(int n) {
    ui.run(n, [&] {
      if (panel && !panel->show(rect, clock)) closed = true;
    });
  }
  void click(float x, float y) {
    ui.click(x, y);
    frames(4);
  }
  // Discard all: 110 wide, its right edge 16 points inside the panel, on the summary row.
  void click_discard_all() { click(rect.max.x - 16 - 55, 57); }
  bool frames_until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      frames(1);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
};

TEST_F(ReviewPanelFrame, DiscardAllArmsDisarmsOnAnotherClickAndRunsOnTheSecond) {
  write("a.txt", "one\n");
  commit();
  write("a.txt", "two\n");
  panel = ReviewPanel::make(repo, true);
  ASSERT_TRUE(frames_until([&] { return !panel->loading; }));
  ASSERT_EQ(panel->files.size(), 1u);
  click_discard_all();
  EXPECT_TRUE(panel->discard_all_armed);
  click(300, 400);  // the body
  EXPECT_FALSE(panel->discard_all_armed);
  EXPECT_EQ(sh("cat a.txt"), "two\n");
  click_discard_all();
  click_discard_all();
  EXPECT_FALSE(panel->discard_all_armed);
  ASSERT_TRUE(frames_until([&] { return !panel->git_busy() && !panel->loading; }));
  EXPECT_EQ(sh("cat a.txt"), "one\n");
  EXPECT_TRUE(panel->files.empty());
  EXPECT_FALSE(closed);
}

TEST_F(ReviewPanelFrame, ABaseDimsCommitAndDiscardAllAndHidesTheBox) {
  write("a.txt", "one\n");
  commit();
  write("a.txt", "two\n");
  panel = ReviewPanel::make(repo, true);
  ASSERT_TRUE(frames_until([&] { return !panel->loading; }));
  panel->base = "main";
  // Commit: 86 wide, 8 points left of Discard all.
  click(rect.max.x - 16 - 110 - 8 - 43, 57);
  EXPECT_FALSE(panel->commit_open);
  click_discard_all();
  EXPECT_FALSE(panel->discard_all_armed);
  panel->base.reset();
  click(rect.max.x - 16 - 110 - 8 - 43, 57);
  EXPECT_TRUE(panel->commit_open);
  ImGui::SetCurrentContext(ui.context());
  EXPECT_NE(ImGui::FindWindowByName("##rev_commit_box"), nullptr);
}

TEST_F(ReviewPanelFrame, HeaderRefreshStartsOneUnlessLoadingAndCloseEndsThePanel) {
  commit();
  panel = ReviewPanel::make(repo, true);
  ASSERT_TRUE(frames_until([&] { return !panel->loading; }));
  ASSERT_TRUE(panel->files.empty());
  write("a.txt", "new\n");
  // While loading the header button is the short one, 26 wide, right edge at x1 - 74; a click
  // on it starts nothing, so the new file never shows.
  panel->loading = true;
  click(rect.max.x - 74 - 13, 17);
  EXPECT_FALSE(panel->refresh_rx.has_value());
  frames(20);
  EXPECT_TRUE(panel->files.empty());
  panel->loading = false;
  click(rect.max.x - 74 - 39, 17);
  ASSERT_TRUE(frames_until([&] { return panel->files.size() == 1; }));
  EXPECT_FALSE(closed);
  click(rect.max.x - 22, 17);
  EXPECT_TRUE(closed);
}

}  // namespace
}  // namespace drav::review

namespace drav::review {
namespace {

TEST(ReviewComments, AgentTextMatchesTheGoldenFile) {
  const std::vector<ReviewComment> comments{
      // Typed spaces stay; the line text loses its indentation.
      {"src/main.rs", "        let x = compute();  ", " rename this, please ", 10},
      {"lib/util.py", "\treturn a + a", "Why **twice**?", 3},
  };
  const std::string golden =
      test::slurp(std::filesystem::path(DRAV_SOURCE_DIR) / "tests/fixtures/review/agent_text.golden");
  EXPECT_EQ(review_agent_text(comments), golden);
}

TEST(ReviewComments, AMarkerMatchesByPathAndLineNumberOnly) {
  ReviewPanel p;
  p.comments.push_back({"a.rs", "old", "gone?", 10});
  EXPECT_TRUE(has_comment(p, "a.rs", 10));
  EXPECT_FALSE(has_comment(p, "a.rs", 11));
  EXPECT_FALSE(has_comment(p, "b.rs", 10));
}

TEST(ReviewPicker, TheFilterKeepsMatchingRowsInAnyCase) {
  const std::vector<std::string> branches{"main", "feature/Commit-box", "fix-typo", "release"};
  using Rows = std::vector<std::optional<std::string>>;
  const struct {
    const char* query;
    Rows rows;
  } cases[] = {
      {"", {std::nullopt, "main", "feature/Commit-box", "fix-typo", "release"}},
      {"UNCOMMITTED", {std::nullopt}},
      {"commit", {std::nullopt, "feature/Commit-box"}},
      {"Fi", {"fix-typo"}},
      {"ease", {"release"}},
      {"zzz", {}},
      {"d ch", {std::nullopt}},
  };
  for (const auto& c : cases) EXPECT_EQ(base_picker_rows(branches, c.query), c.rows) << c.query;
}

}  // namespace
}  // namespace drav::review

namespace drav::review {
namespace {

ImGuiWindow* window_named(ImGuiContext* ctx, std::string_view part) {
  ImGui::SetCurrentContext(ctx);
  for (ImGuiWindow* w : GImGui->Windows)
    if (std::string_view(w->Name).find(part) != std::string_view::npos && w->Active) return w;
  return nullptr;
}

class ReviewCommentsFrame : public ReviewPanelFrame {
 protected:
  // The first card's diff row `i`: its middle, and the marker 13 points inside the card's right.
  ImVec2 marker_of_row(int i) {
    ImGuiWindow* body = window_named(ui.context(), "##rev_body");
    EXPECT_NE(body, nullptr);
    if (!body) return {};
    const float card_top = body->DC.CursorStartPos.y + 10 + 12;
    return ImVec2(body->WorkRect.Max.x - 12 - 13, card_top + 35 + 21.0f * i + 10.5f);
  }
};

TEST_F(ReviewCommentsFrame, AMarkerClickOpensTheBoxAddStoresTheCommentAndSendHandsTheText) {
  write("a.txt", "one\n");
  commit();
  write("a.txt", "two\n");
  panel = ReviewPanel::make(repo, true);
  ASSERT_TRUE(frames_until([&] { return !panel->loading; }));
  frames(2);
  // Row 0 is removed line 1 ("one"), row 1 added line 1 ("two").
  const ImVec2 m0 = marker_of_row(0);
  click(m0.x, m0.y);
  ASSERT_TRUE(panel->comment_target);
  EXPECT_EQ(panel->comment_target->line, 1u);
  EXPECT_EQ(panel->comment_target->line_text, "one");
  // Escape closes the box without a comment; a second marker click opens it again.
  ui.chord(ImGuiKey_Escape);
  frames(3);
  EXPECT_FALSE(panel->comment_target);
  click(m0.x, m0.y);
  ASSERT_TRUE(panel->comment_target);
  ui.type_text("why?");
  frames(3);
  EXPECT_EQ(panel->comment_draft, "why?");
  ImGuiWindow* box = window_named(ui.context(), "##rev_comment_box");
  ASSERT_NE(box, nullptr);
  // Add comment: the first button of the box's last row, 24 high, above the 8-point margin.
  click(box->Pos.x + 8 + 10, box->Pos.y + box->Size.y - 8 - 12);
  ASSERT_EQ(panel->comments.size(), 1u) << box->Pos.x << "," << box->Pos.y << " " << box->Size.x << "x" << box->Size.y
                                        << " target " << panel->comment_target.has_value() << " draft " << panel->comment_draft;
  EXPECT_FALSE(panel->comment_target);
  EXPECT_EQ(panel->comments[0].text, "why?");
  // Added line 1 carries the same number: marked, and its marker opens no box.
  const ImVec2 m1 = marker_of_row(1);
  click(m1.x, m1.y);
  EXPECT_FALSE(panel->comment_target);
  // Send to Agent: 110 wide, 12 inside the right edge, on the 36-point bar above the language bar.
  const auto expected = review_agent_text(panel->comments);
  click(rect.max.x - 12 - 55, rect.max.y - 30 - 18);
  EXPECT_EQ(panel->agent_prompt, expected);
  EXPECT_TRUE(panel->comments.empty());
}

TEST_F(ReviewPanelFrame, ThePickerFiltersByTypingAndAChosenBranchReloadsWithoutDiscards) {
  write("a.txt", "one\n");
  commit();
  sh("git branch develop && git branch hotfix");
  write("a.txt", "two\n");
  panel = ReviewPanel::make(repo, true);
  ASSERT_TRUE(frames_until([&] { return !panel->loading; }));
  panel->collapsed_files.insert("a.txt");
  // The base button: 173 wide ("Uncommitted changes"), 8 left of Commit.
  const float base_right = rect.max.x - 16 - 110 - 8 - 86 - 8;
  click(base_right - 173 / 2.0f, 57);
  ASSERT_TRUE(panel->base_picker_open);
  ui.type_text("DEV");
  frames(3);
  EXPECT_EQ(panel->base_filter, "DEV");
  ImGuiWindow* rows = window_named(ui.context(), "##rev_base_rows");
  ASSERT_NE(rows, nullptr);
  click(rows->Pos.x + 100, rows->Pos.y + 13);  // the only row left: develop
  EXPECT_FALSE(panel->base_picker_open);
  EXPECT_EQ(panel->base, "develop");
  EXPECT_TRUE(panel->collapsed_files.empty());
  EXPECT_TRUE(panel->loading);
  ASSERT_TRUE(frames_until([&] { return !panel->loading; }));
  EXPECT_FALSE(commit_enabled(*panel));
  // Reopened, a click outside closes it unchanged.
  click(base_right - 40, 57);
  ASSERT_TRUE(panel->base_picker_open);
  EXPECT_EQ(panel->base_filter, "");
  click(20, 650);
  EXPECT_FALSE(panel->base_picker_open);
  EXPECT_EQ(panel->base, "develop");
}

}  // namespace
}  // namespace drav::review

namespace drav::review {
namespace {

// A card's discard box: 46 points inside the card's right edge, on its 32-point header.
TEST_F(ReviewCommentsFrame, TheCardsDiscardBoxDeletesAnUntrackedFileAndRestoresAStagedOne) {
  write("a.txt", "one\n");
  commit();
  const auto click_discard_box = [&] {
    ImGuiWindow* body = window_named(ui.context(), "##rev_body");
    ASSERT_NE(body, nullptr);
    click(body->WorkRect.Max.x - 12 - 46, body->DC.CursorStartPos.y + 10 + 12 + 16);
  };
  write("u.txt", "new\n");
  panel = ReviewPanel::make(repo, true);
  ASSERT_TRUE(frames_until([&] { return !panel->loading && panel->files.size() == 1; }));
  frames(2);
  click_discard_box();
  ASSERT_TRUE(frames_until([&] { return !panel->git_busy() && !panel->loading; }));
  EXPECT_FALSE(fs::exists(repo / "u.txt"));
  EXPECT_TRUE(panel->files.empty());

  sh("echo staged > a.txt && git add a.txt");
  panel->spawn_refresh();
  ASSERT_TRUE(frames_until([&] { return !panel->loading && panel->files.size() == 1; }));
  frames(2);
  click_discard_box();
  ASSERT_TRUE(frames_until([&] { return !panel->git_busy() && !panel->loading; }));
  EXPECT_EQ(sh("git status --porcelain"), "");
  EXPECT_EQ(sh("cat a.txt"), "one\n");
}

}  // namespace
}  // namespace drav::review

namespace drav::review {
namespace {

TEST(ReviewHover, ThePopupHintNamesTheDefinitionWhenOneIsKnown) {
  EXPECT_EQ(hover_popup_hint(HoverEntry{"src/lib.rs", "fn compute() -> i32", 12}),
            "src/lib.rs:12  \xc2\xb7  Ctrl+Click to open");
  EXPECT_EQ(hover_popup_hint(HoverEntry{"", "i32", 0}), "Ctrl+Click for definition");
}

// Resting on a word in a diff row asks once, only after more than 300 ms, and shows the answer.
TEST_F(ReviewCommentsFrame, OneHoverRequestOnlyAfterTheWordRestsOver300Ms) {
  write("a.rs", "fn compute() -> i32 { 1 }\n");
  commit();
  write("a.rs", "fn compute() -> i32 { 1 }\nfn main() { compute(); }\n");
  panel = ReviewPanel::make(repo, true);
  ASSERT_TRUE(frames_until([&] { return !panel->loading; }));
  ASSERT_EQ(panel->files.size(), 1u);
  panel->language_enabled = true;
  frames(2);
  ImGuiWindow* body = window_named(ui.context(), "##rev_body");
  ASSERT_NE(body, nullptr);
  ImGui::SetCurrentContext(ui.context());
  const float code_x = body->DC.CursorStartPos.x + 12 + 60;
  // Row 1: the added "fn main() { compute(); }"; "compute" starts at column 12.
  const ImVec2 m = marker_of_row(1);
  float w = 0;
  {
    ImGui::SetCurrentContext(ui.context());
    ui.run(1, [&] { w = ui::text_width("M", ui::monospace_font(13)); });
  }
  ui.move_mouse(code_x + w * 14.5f, m.y);
  frames(3);
  const std::string key = "a.rs:1:compute";
  EXPECT_EQ(panel->hover_key, key);
  EXPECT_FALSE(panel->grep_hover_job);
  clock.advance(std::chrono::milliseconds(300));
  frames(3);
  EXPECT_FALSE(panel->grep_hover_job);
  EXPECT_FALSE(panel->hover_cache.contains(key));
  clock.advance(std::chrono::milliseconds(1));
  frames(1);
  EXPECT_TRUE(panel->grep_hover_job || panel->hover_cache.contains(key));
  ASSERT_TRUE(frames_until([&] { return panel->hover_cache.contains(key); }));
  ASSERT_TRUE(panel->hover_cache[key]);
  EXPECT_EQ(panel->hover_cache[key]->def_path, "a.rs");
  // Cached: no second request however long the pointer rests.
  clock.advance(std::chrono::seconds(5));
  frames(5);
  EXPECT_FALSE(panel->grep_hover_job);
  EXPECT_NE(window_named(ui.context(), "##rev_hover"), nullptr);
  // Off the word, the key is gone and the popup with it.
  ui.move_mouse(code_x - 30, m.y);
  frames(3);
  EXPECT_FALSE(panel->hover_key);
  EXPECT_EQ(window_named(ui.context(), "##rev_hover"), nullptr);
}

}  // namespace
}  // namespace drav::review

namespace drav::review {
namespace {

// Enter in the commit box commits a message that is not blank; Escape closes the box, keeping it.
TEST_F(ReviewPanelFrame, EnterCommitsOnlyAMessageThatIsNotBlank) {
  write("a.txt", "one\n");
  sh("git add -A && git commit -q -m first");
  write("a.txt", "two\n");
  panel = ReviewPanel::make(repo, true);
  ASSERT_TRUE(frames_until([&] { return !panel->loading; }));
  click(rect.max.x - 16 - 110 - 8 - 43, 57);
  ASSERT_TRUE(panel->commit_open);
  frames(2);
  ui.type_text("   ");
  frames(2);
  ui.typed_key(ImGuiKey_Enter, "");
  frames(3);
  EXPECT_EQ(panel->commit_message, "   ");
  EXPECT_FALSE(panel->git_busy());
  EXPECT_EQ(sh("git log -1 --format=%s"), "first\n");
  // Escape closes the box and keeps the text.
  ui.chord(ImGuiKey_Escape);
  frames(3);
  EXPECT_FALSE(panel->commit_open);
  EXPECT_EQ(panel->commit_message, "   ");
  panel->commit_message.clear();
  click(rect.max.x - 16 - 110 - 8 - 43, 57);
  ASSERT_TRUE(panel->commit_open);
  frames(2);
  ui.type_text("  from enter ");
  frames(2);
  ui.typed_key(ImGuiKey_Enter, "");
  ASSERT_TRUE(frames_until([&] { return !panel->commit_open && !panel->git_busy(); }));
  EXPECT_EQ(sh("git log -1 --format=%s"), "from enter\n");
  EXPECT_EQ(panel->commit_message, "");
}

}  // namespace
}  // namespace drav::review
