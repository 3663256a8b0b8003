#pragma once
// An update service for the window tests: checks answer what the test sends, the worker answers
// what the test scripts, the installer runs the test's hook.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/chrome/update_worker.h"
#include "settings/settings_store.h"
#include "support/temp_home.h"

namespace drav::app::test_support {

class ScriptedWorker final : public UpdateWorker {
 public:
  explicit ScriptedWorker(std::optional<UpdateWorkerAnswer> answer) : answer_(std::move(answer)) {}
  std::optional<UpdateWorkerAnswer> poll(std::chrono::milliseconds) override { return answer_; }

 private:
  std::optional<UpdateWorkerAnswer> answer_;
};

class FakeUpdates final : public UpdateService {
 public:
  core::Receiver<UpdateStatus> spawn_update_checker(bool) override {
    auto [tx, rx] = core::make_channel<UpdateStatus>(1);
    sender = std::move(tx);
    return std::move(rx);
  }
  std::shared_ptr<UpdateWorker> start_update_worker(const UpdateStatus& offer, bool) override {
    workers.push_back(offer.version);
    return std::make_shared<ScriptedWorker>(answer);
  }
  bool launch_installer(const InstallerData& installer) override { return launch ? launch(installer) : true; }

  std::optional<core::Sender<UpdateStatus>> sender;  // the last check's
  std::vector<std::string> workers;                   // versions the worker was started for
  std::optional<UpdateWorkerAnswer> answer;
  std::function<bool(const InstallerData&)> launch;
};

// A temporary home with fresh settings and the fake in place of the update service.
class UpdatesTest : public drav::test::TempHomeTest {
 protected:
  void SetUp() override {
    settings::testing::reset_settings_store();
    previous_ = set_update_service(updates);
  }
  void TearDown() override {
    set_update_service(previous_);
    settings::testing::reset_settings_store();
  }
  std::shared_ptr<FakeUpdates> updates = std::make_shared<FakeUpdates>();

 private:
  std::shared_ptr<UpdateService> previous_;
};

}  // namespace drav::app::test_support
