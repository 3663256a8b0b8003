#include "agent/relay_client/tools/jobs.h"
#include "app/chrome/update_worker.h"

#include <chrono>
#include <mutex>
#include <stdexcept>

#include "agent/checkpoint.h"
#include "app/app.h"
#include "app/tabs/agent_panes.h"
#include "app/chrome/appearance.h"
#include "app/chrome/external_open.h"
#include "app/updater/check_worker.h"
#include "drav/update/apply.h"
#include "drav/core/thread.h"
#include "drav/platform/command.h"
#include "drav/platform/opener.h"
#include "drav/platform/process_tree.h"
#include "settings/settings_store.h"

namespace drav::app {
namespace {

// The offer's page opens in the browser; there is nothing to download and verify here.
class PageOpeningWorker final : public UpdateWorker {
 public:
  explicit PageOpeningWorker(std::string url) : url_(std::move(url)) {}
  std::optional<UpdateWorkerAnswer> poll(std::chrono::milliseconds) override {
    if (url_.empty()) return UpdateWorkerAnswer{UpdateWorkerAnswer::Kind::Finished, {}, {}};
    return UpdateWorkerAnswer{UpdateWorkerAnswer::Kind::OpenPage, url_, {}};
  }

 private:
  std::string url_;
};

class ReleaseChannelService final : public UpdateService {
 public:
  core::Receiver<UpdateStatus> spawn_update_checker(bool beta) override {
    // A check may block on the network, so it never runs on the caller's thread.
    return spawn_update_check_worker(beta ? update::UpdateChannel::Beta : update::UpdateChannel::Stable);
  }
  std::shared_ptr<UpdateWorker> start_update_worker(const UpdateStatus& offer, bool) override {
    return std::make_shared<PageOpeningWorker>(offer.url);
  }
  bool launch_installer(const InstallerData& installer) override {
    // The installer outlives this process: a session of its own, no pipes to us.
    return !update::launch_installer(installer.path).has_value();
  }
};

std::mutex g_service_lock;
std::shared_ptr<UpdateService> g_service;
ProcessExit g_exit;

std::shared_ptr<UpdateService> current_service() {
  std::lock_guard lock(g_service_lock);
  if (!g_service) g_service = default_update_service();
  return g_service;
}

}  // namespace

std::shared_ptr<UpdateService> default_update_service() { return std::make_shared<ReleaseChannelService>(); }

std::shared_ptr<UpdateService> set_update_service(std::shared_ptr<UpdateService> service) {
  std::lock_guard lock(g_service_lock);
  std::swap(g_service, service);
  return service;
}

ProcessExit set_process_exit(ProcessExit exit) {
  std::swap(g_exit, exit);
  return exit;
}

void start_update_check(App& app) {
  app.window.update_receiver = current_service()->spawn_update_checker(settings::settings_snapshot()->beta_updates);
}

void check_for_updates_now(App& app) {
  FrameWindowState& w = app.window;
  w.update_status = UpdateStatus{UpdateState::Checking, {}, {}, {}};
  w.update_receiver = current_service()->spawn_update_checker(settings::settings_snapshot()->beta_updates);
  w.manual_update_check = true;
}

void start_update_install(App& app) {
  if (app.window.update_status.state != UpdateState::Offer || app.chrome.update_worker) return;
  app.chrome.update_worker =
      current_service()->start_update_worker(app.window.update_status, settings::settings_snapshot()->beta_updates);
}

void save_open_conversations(App& app) { save_conversations_for_exit(app); }

void poll_update_worker(App& app) {
  if (!app.chrome.update_worker) return;
  auto answer = app.chrome.update_worker->poll(std::chrono::milliseconds(120));
  if (!answer) return;
  switch (answer->kind) {
    case UpdateWorkerAnswer::Kind::OpenPage:
      open_external_quietly(answer->url);
      app.chrome.update_worker.reset();
      break;
    case UpdateWorkerAnswer::Kind::Finished: app.chrome.update_worker.reset(); break;
    case UpdateWorkerAnswer::Kind::InstallNow: {
      const auto service = current_service();
      const InstallerData installer = answer->installer;
      const bool left = install_now_and_exit({[&] { save_open_conversations(app); },
                            [](double seconds) {
                              agent::flush_checkpoints(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                  std::chrono::duration<double>(seconds)));
                            },
                            [&] { return service->launch_installer(installer); },
                            [] {
                              platform::kill_queued_process_trees();
                              relay::kill_tracked_children();
                            },
                            g_exit});
      if (!left) {
        app.chrome.update_worker.reset();
        platform::push_toast("could not start the installer \u2014 your current install is unchanged");
      }
      break;
    }
  }
}

}  // namespace drav::app
