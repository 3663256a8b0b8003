/*
 * Checks for updates, shows the install dialog and hands over to the installer. The functions that
 * take an App start their work through one shared UpdateService, built on first use and
 * replaceable, and keep the resulting receiver or worker in the App. Each poll of the worker takes
 * in its messages, draws the dialog inside a frame and may return an answer, which either ends the
 * worker or starts the exit sequence. If the exit does not go through, the same worker is told
 * why, so its dialog stays up.
 */
#include "app/chrome/update_worker.h"

#include <chrono>
#include <mutex>
#include <stdexcept>

#include "agent/saved/checkpoint.h"
#include "app/app.h"
#include "app/tabs/agent_panes.h"
#include "app/chrome/appearance.h"
#include "app/chrome/external_open.h"
#include "app/updater/check_worker.h"
#include "app/updater/update_dialog.h"
#include <imgui.h>
#include <imgui_internal.h>
#include "drav/update/apply.h"
#include "drav/core/thread.h"
#include "drav/platform/command.h"
#include "drav/platform/opener.h"
#include "settings/settings_store.h"

namespace drav::app {
namespace {

// The install flow behind the update dialog: the worker's messages are taken each frame and the
// dialog's buttons become the answers the frame carries out.
class DialogWorker final : public UpdateWorker {
 public:
  // Creating the object already starts the apply work, so it should be built only once the user
  // has chosen to install.
  DialogWorker(const UpdateStatus& offer, bool beta) {
    dialog_.version = offer.version;
    dialog_.release_page = offer.url;
    // The frame comes round every 120 ms while a worker exists, so the worker wakes nothing.
    dialog_.rx = spawn_update_apply(beta ? update::UpdateChannel::Beta : update::UpdateChannel::Stable, {});
  }
  // Returns without waiting, as the timeout is not used. Messages are taken in even outside an
  // ImGui frame, but the dialog is drawn only within one, so without a frame there is never an
  // answer.
  std::optional<UpdateWorkerAnswer> poll(std::chrono::milliseconds) override {
    receive_install_messages(dialog_);
    ImGuiContext* ctx = ImGui::GetCurrentContext();
    if (!ctx || !ctx->WithinFrameScope) return std::nullopt;
    const DialogAction action = draw_update_dialog(dialog_);
    if (auto* run = std::get_if<RunInstaller>(&action))
      return UpdateWorkerAnswer{UpdateWorkerAnswer::Kind::InstallNow, {}, {run->installer.string(), dialog_.version}};
    if (auto* page = std::get_if<OpenReleasePage>(&action))
      return UpdateWorkerAnswer{UpdateWorkerAnswer::Kind::OpenPage, page->url, {}};
    if (std::holds_alternative<CloseDialog>(action)) return UpdateWorkerAnswer{UpdateWorkerAnswer::Kind::Finished, {}, {}};
    return std::nullopt;
  }
  // Only the phase changes here; the next poll inside a frame draws it.
  void installer_failed(const std::string& text) override { dialog_.phase = PhaseFailed{text}; }

 private:
  UpdateDialog dialog_;
};

class ReleaseChannelService final : public UpdateService {
 public:
  core::Receiver<UpdateStatus> spawn_update_checker(bool beta) override {
    // A check may block on the network, so it never runs on the caller's thread.
    return spawn_update_check_worker(beta ? update::UpdateChannel::Beta : update::UpdateChannel::Stable);
  }
  std::shared_ptr<UpdateWorker> start_update_worker(const UpdateStatus& offer, bool beta) override {
    return std::make_shared<DialogWorker>(offer, beta);
  }
  bool launch_installer(const InstallerData& installer) override {
    // The installer outlives this process: a session of its own, no pipes to us.
    launch_error_ = update::launch_installer(installer.path).value_or("");
    // An empty text means success. Each launch overwrites the text of the one before, so
    // launch_error speaks of the latest attempt only.
    return launch_error_.empty();
  }
  std::string launch_error() const override { return launch_error_; }

 private:
  std::string launch_error_;
};

std::mutex g_service_lock;
std::shared_ptr<UpdateService> g_service;
ProcessExit g_exit;

std::shared_ptr<UpdateService> current_service() {
  // The default is built with the lock held, and std::mutex is not recursive, so
  // default_update_service must not come back to current_service or set_update_service.
  std::lock_guard lock(g_service_lock);
  if (!g_service) g_service = default_update_service();
  return g_service;
}

}  // namespace

std::shared_ptr<UpdateService> default_update_service() { return std::make_shared<ReleaseChannelService>(); }

// Hands back the service that was set before, or null if none had been made yet. Passing null
// makes the next use build the default again.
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
  // Shows the checking state at once, before the new receiver has delivered anything.
  w.update_status = UpdateStatus{UpdateState::Checking, {}, {}, {}};
  w.update_receiver = current_service()->spawn_update_checker(settings::settings_snapshot()->beta_updates);
  w.manual_update_check = true;
}

void start_update_install(App& app) {
  // Needs an offer and no worker yet, so asking again while the dialog is open does not start a
  // second install.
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
      // The same object is held for the launch and for launch_error, so the text belongs to this
      // launch even if the service is replaced meanwhile.
      const auto service = current_service();
      const InstallerData installer = answer->installer;
      const bool left = install_now_and_exit({[&] { save_open_conversations(app); },
                            [](double seconds) {
                              // The seconds arrive as a double and are cut to whole nanoseconds:
                              // 0.5 becomes 500,000,000.
                              agent::flush_checkpoints(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                  std::chrono::duration<double>(seconds)));
                            },
                            [&] { return service->launch_installer(installer); },
                            [] { end_window_processes(); },
                            g_exit});
      // Drav stays open: the dialog says why and offers the release page.
      if (!left) app.chrome.update_worker->installer_failed("could not start the installer: " + service->launch_error());
      break;
    }
  }
}

}  // namespace drav::app
