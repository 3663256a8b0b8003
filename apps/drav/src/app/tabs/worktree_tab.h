#pragma once
// The new-tab menu's worktree entry: a worker makes a fresh worktree of a tracked repository
// and the frame opens it in a new tab with an agent session.
#include <filesystem>

namespace drav::app {

struct App;

// One request at a time; a second one only tells the user to wait.
void create_worktree_in_background(App& app, const std::filesystem::path& repo);
// The worker's answer becomes a tab, or git's message on the focused pane.
void poll_worktree_job(App& app);

}  // namespace drav::app
