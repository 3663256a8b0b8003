#pragma once
// The window's side of self-update: the checker started for a channel, the worker that
// fetches and verifies an offered release, and the installer hand-off. The release channel's
// own code sits behind `UpdateService`; the frame only polls.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/window/frame_state.h"
#include "drav/core/channel.h"

namespace drav::app {

struct App;

// What the installer needs once a download is verified.
struct InstallerData {
  std::string path;
  std::string version;
};

struct UpdateWorkerAnswer {
  enum class Kind : std::uint8_t { OpenPage, Finished, InstallNow };
  Kind kind = Kind::Finished;
  std::string url;          // OpenPage
  InstallerData installer;  // InstallNow
};

class UpdateWorker {
 public:
  virtual ~UpdateWorker() = default;
  // Collects progress, waiting at most `wait`; an answer once the worker is done.
  virtual std::optional<UpdateWorkerAnswer> poll(std::chrono::milliseconds wait) = 0;
  // The installer of an InstallNow answer did not start: the worker shows why and stays.
  virtual void installer_failed(const std::string& /*text*/) {}
};

class UpdateService {
 public:
  virtual ~UpdateService() = default;
  // A detached check of the stable or the beta channel.
  virtual core::Receiver<UpdateStatus> spawn_update_checker(bool beta) = 0;
  virtual std::shared_ptr<UpdateWorker> start_update_worker(const UpdateStatus& offer, bool beta) = 0;
  // Starts the installer; false when it could not be started.
  virtual bool launch_installer(const InstallerData& installer) = 0;
  // Why the last launch failed.
  virtual std::string launch_error() const { return "the installer did not start"; }
};

// A check asks the release channel on a worker; an install downloads and verifies on a worker
// of its own, followed by the update dialog.
std::shared_ptr<UpdateService> default_update_service();
// Tests put their own here; empty restores the default. Answers the one in place before.
std::shared_ptr<UpdateService> set_update_service(std::shared_ptr<UpdateService> service);


// The check a window start runs: not manual, so it shows no notice.
void start_update_check(App& app);
// Drops the previous status's text, marks it checking, starts the checker on the channel the
// settings choose (a receiver still waiting is replaced) and marks the check manual.
void check_for_updates_now(App& app);
// Starts the update worker for an offer unless one runs already.
void start_update_install(App& app);
// The frame's wait on the update worker: an opened page or a finished worker drops it; install
// now saves the open conversations, starts the installer and ends the process with 0.
void poll_update_worker(App& app);

// Every open conversation of every tab written out (the exit path before the installer).
void save_open_conversations(App& app);

// Test seam for the final step of install now; the default ends the process.
using ProcessExit = std::function<void(int)>;
ProcessExit set_process_exit(ProcessExit exit);

}  // namespace drav::app
