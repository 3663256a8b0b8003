/*
 * Checks how a ReviewPanel's fields change as it is made, refreshed and used to open files,
 * against folders and git repositories on disk. A load is asynchronous: while one runs, loading is
 * true and refresh_rx holds the receiving end of a channel, and poll_refresh must be called for
 * the outcome to show in the panel. Opening a file fills the editor record, and the drag-out check
 * at the end runs with that record in place.
 */
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "lsp/client.h"
#include "review/mod.h"
#include "review_git_fixture.h"
#include "support/review_editor_open.h"

namespace drav::review {
namespace {
namespace fs = std::filesystem;

// Polls every 5 ms and returns true at the first poll that ends a load, or false after 60 seconds.
// True does not prove that a list arrived: poll_refresh also returns true when the worker went
// away without a result.
bool wait_refresh(ReviewPanel& p) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    if (p.poll_refresh()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

class ReviewPanelState : public test::ReviewRepoTest {};

TEST_F(ReviewPanelState, ANewPanelStartsWithTheListedValues) {
  write("Cargo.toml", "[package]\n");
  commit();
  // Nothing polls this panel, so loading stays true and refresh_rx stays set however fast the
  // worker finishes.
  const ReviewPanel p = ReviewPanel::make(repo, true);
  struct Flag {
    const char* name;
    bool value;
    bool expected;
  };
  // Optional members are turned into a bool that is true when they are empty, so the "no ..." rows
  // expect true.
  const Flag flags[] = {
      {"loading", p.loading, true},          {"expanded", p.expanded, false},
      {"expanded_before_editor", p.expanded_before_editor, false},
      {"editor_focused", p.editor_focused, true},
      {"base_picker_open", p.base_picker_open, false},
      {"focus_base_filter", p.focus_base_filter, false},
      {"discard_all_armed", p.discard_all_armed, false},
      {"commit_open", p.commit_open, false},  {"language_enabled", p.language_enabled, false},
      {"language_requested", p.language_requested, false},
      {"file_list_open", p.file_list_open, true}, {"is_repo", p.is_repo, true},
      {"no editor", !p.editor, true},        {"no client", !p.lsp, true},
      {"refresh receiver", p.refresh_rx.has_value(), true},
      {"no grep job", !p.grep_hover_job, true}, {"no definition", !p.pending_definition, true},
      {"no hover", !p.pending_hover && !p.hover_key && !p.hover_at && !p.hover_since, true},
      {"no completion", !p.pending_completion, true}, {"no comment target", !p.comment_target, true},
      {"no prompt", !p.agent_prompt, true},  {"no drag", !p.dragged_path, true},
      {"no scroll", !p.scroll_to_file, true}, {"uncommitted", !p.base, true},
      {"no error", !p.last_error, true},     {"no language message", !p.language_status, true},
      {"empty texts", p.branch.empty() && p.base_filter.empty() && p.commit_message.empty() && p.comment_draft.empty(),
       true},
      {"empty lists", p.branches.empty() && p.files.empty() && p.comments.empty() && p.collapsed_files.empty() &&
                          p.hover_cache.empty() && p.opened_documents.empty(),
       true},
  };
  for (const auto& f : flags) EXPECT_EQ(f.value, f.expected) << f.name;
  EXPECT_EQ(p.root, repo);
  EXPECT_EQ(p.folder_name, "repo");
  // The label follows from the Cargo.toml written above; a folder without one gets "language
  // tools" in the next test.
  EXPECT_STREQ(p.language_label, "rust-analyzer");
}

TEST_F(ReviewPanelState, APanelOutsideARepositoryStartsNoRefresh) {
  const fs::path plain = home() / "plain";
  fs::create_directories(plain);
  const ReviewPanel p = ReviewPanel::for_folder(plain);
  EXPECT_FALSE(p.is_repo);
  EXPECT_FALSE(p.loading);
  EXPECT_FALSE(p.refresh_rx);
  EXPECT_EQ(p.root, plain);
  EXPECT_STREQ(p.language_label, "language tools");
  // The root directory has no last path component, so the folder name is empty.
  EXPECT_EQ(ReviewPanel::make("/", false).folder_name, "");
}

TEST_F(ReviewPanelState, ForAFolderInsideARepositoryThePanelIsRootedAtItsTop) {
  write("sub/deep/a.txt", "x\n");
  commit();
  const ReviewPanel p = ReviewPanel::for_folder(repo / "sub" / "deep");
  EXPECT_TRUE(p.is_repo);
  // The same folder can be spelled in several ways, for example through a symlink, so both sides
  // are resolved first.
  EXPECT_EQ(fs::canonical(p.root), fs::canonical(repo));
}

TEST_F(ReviewPanelState, TheNewestRefreshIsTheOneThatArrives) {
  write("a.txt", "1\n");
  commit();
  write("a.txt", "2\n");
  write("loose.txt", "u\n");
  ReviewPanel p = ReviewPanel::make(repo, true);
  // The first load would list loose.txt; the one started with a base does not.
  p.base = "main";
  p.spawn_refresh();
  ASSERT_TRUE(wait_refresh(p));
  EXPECT_FALSE(p.loading);
  EXPECT_FALSE(p.refresh_rx);
  EXPECT_EQ(p.branch, "main");
  ASSERT_EQ(p.files.size(), 1u);
  EXPECT_EQ(p.files[0].path, "a.txt");
  // Nothing more arrives afterwards.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // The pause gives the first load time to finish. If its result were still accepted, this poll
  // would return true and loose.txt would join the list.
  EXPECT_FALSE(p.poll_refresh());
  EXPECT_EQ(p.files.size(), 1u);
}

TEST_F(ReviewPanelState, AWorkerGoneWithoutAResultEndsTheLoadAndKeepsTheList) {
  ReviewPanel p = ReviewPanel::make(repo, false);
  p.files.emplace_back().path = "kept";
  {
    // tx dies at the closing brace without sending, which closes the channel, while the receiver
    // lives on in the panel.
    auto [tx, rx] = core::make_channel<ChangeList>(1);
    p.refresh_rx = std::move(rx);
    p.loading = true;
  }
  EXPECT_TRUE(p.poll_refresh());
  EXPECT_FALSE(p.loading);
  EXPECT_FALSE(p.refresh_rx);
  ASSERT_EQ(p.files.size(), 1u);
  EXPECT_EQ(p.files[0].path, "kept");
}

TEST_F(ReviewPanelState, OpeningAFileFillsTheEditorRecord) {
  write("src/main.rs", "fn main() {}\n");
  ReviewPanel p = ReviewPanel::make(repo, false);
  // Both flags are set to the opposite of a new panel's values, so the checks below can only pass
  // if opening the file updates the record.
  p.expanded = true;
  p.editor_focused = false;
  ASSERT_TRUE(drav::test::open_in_editor_now(p, repo / "src" / "main.rs", 7));
  ASSERT_TRUE(p.editor);
  EXPECT_EQ(p.editor->rel_path, "src/main.rs");
  EXPECT_EQ(p.editor->syntax, "rs");
  EXPECT_EQ(p.editor->text, "fn main() {}\n");
  EXPECT_EQ(p.editor->saved_text, p.editor->text);
  // The file has a single line, yet 7 is kept as given and not clamped.
  EXPECT_EQ(p.editor->goto_line, 7u);
  EXPECT_TRUE(p.expanded_before_editor);
  EXPECT_TRUE(p.editor_focused);
  // A file outside the root keeps its full path; one that cannot be read changes nothing.
  test::write_file(home() / "outside.txt", "o\n");
  ASSERT_TRUE(drav::test::open_in_editor_now(p, home() / "outside.txt", 1));
  EXPECT_EQ(p.editor->rel_path, (home() / "outside.txt").string());
  EXPECT_EQ(p.editor->syntax, "txt");
  // True does not mean the file was loaded: the editor still shows outside.txt afterwards.
  ASSERT_TRUE(drav::test::open_in_editor_now(p, home() / "missing.txt", 1));
  EXPECT_EQ(p.editor->path, home() / "outside.txt");
  // The drag-out hands over the path relative to the root.
  p.dragged_path = "outside.txt";
  p.editor_focused = false;
  // The result is not the string put in dragged_path but the full path that rel_path holds for a
  // file outside the root. The call also empties dragged_path and gives the editor the focus.
  EXPECT_EQ(p.take_dragged_path(), std::optional<std::string>((home() / "outside.txt").string()));
  EXPECT_TRUE(p.editor_focused);
  EXPECT_FALSE(p.dragged_path);
}

}  // namespace
}  // namespace drav::review
