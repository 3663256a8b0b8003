/*
 * Creates a git worktree on a worker thread and opens the result in a new tab. app.worktree_job
 * marks the request under way and app.worktree_repo keeps the name for the title; polling clears
 * both once the worker has answered or gone.
 */
#include "app/tabs/worktree_tab.h"

#include <stdexcept>

#include "app/app.h"
#include "app/tabs/agent_panes.h"
#include "app/tabs/tab_ops.h"
#include "drav/core/thread.h"
#include "repos/repos.h"

namespace drav::app {

using repos::WorktreeAnswer;

void create_worktree_in_background(App& app, const std::filesystem::path& repo) {
  if (app.worktree_job) {
    app.window_notice.set("Already creating a worktree\u2026");
    return;
  }
  auto [tx, rx] = core::bounded_channel<WorktreeAnswer>(1);
  auto started = core::spawn_named("drav-worktree", [tx = std::move(tx), repo]() mutable {
    repos::create_worktree_worker(repo, std::move(tx));
  });
  if (!started) throw std::runtime_error("failed to spawn thread");
  // Stored only after the thread has started, so a refused start leaves no job behind to block the
  // next request.
  app.worktree_job = std::move(rx);
  app.worktree_repo = repo;
  app.window_notice.set("Creating a worktree for " + repos::repo_dir_name(repo) + "\u2026");
}

void poll_worktree_job(App& app) {
  if (!app.worktree_job) return;
  auto got = app.worktree_job->try_recv();
  if (!got) {
    // An empty channel means the worker is still busy and the job stays; a disconnected one means
    // that no answer will come.
    if (got.error() == core::TryRecvError::Disconnected) {
      app.worktree_job.reset();
      app.worktree_repo.reset();
    }
    return;
  }
  app.worktree_job.reset();
  // The name is taken before the reset below clears its source.
  const std::string repo = app.worktree_repo ? repos::repo_dir_name(*app.worktree_repo) : "worktree";
  app.worktree_repo.reset();
  if (!got->result) {
    if (Pane* p = focused_pane(app)) pane::set_pane_notice(*p, "worktree failed: " + got->result.error().message);
    return;
  }
  Pane pane = pane::pane_in_folder(app.take_pane_id(), *got->result, std::nullopt);
  send_prompt_to_agent(pane, std::nullopt);
  Tab tab = make_tab(std::move(pane));
  tab.title = repo + " \u00B7 " + got->branch;
  app.tabs.push_back(std::move(tab));
  app.active_tab = app.tabs.size() - 1;
}

}  // namespace drav::app
