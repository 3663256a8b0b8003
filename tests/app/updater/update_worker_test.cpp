// The window's update check is the release channel's: the default service asks the update
// server on a worker and the answer becomes the status the account menu and settings show.
#include <gtest/gtest.h>

#include <thread>

#include "app/chrome/update_worker.h"
#include "app/updater/check_worker.h"
#include "app/updater/update_dialog.h"
#include "drav/core/thread.h"
#include "support/loopback_server.h"
#include "support/temp_home.h"

namespace drav::app {
namespace {

class UpdateCheckWorker : public test::TempHomeTest {};

TEST_F(UpdateCheckWorker, TheDefaultServiceAsksTheReleaseChannel) {
  test::LoopbackServer server;
  // The handler reads both by reference, so each case sets its answer before it starts a check,
  // and recv waits for that check to end before the next case changes them.
  std::string body;
  int status = 200;
  server.routes().Get("/release.json", [&](const httplib::Request&, httplib::Response& res) {
    res.status = status;
    res.set_content(body, "application/json");
  });
  server.start();
  // Points the check at the loopback server; it has to be set before the service starts its
  // worker.
  temp_home_.set_env("DRAV_UPDATE_API", server.url("/release.json"));
  struct Case {
    int status;
    std::string body;
    UpdateState state;
    std::string text;  // the error, or the offered version
  } cases[] = {
      {200, R"({"tag_name":"v0.0.1"})", UpdateState::UpToDate, ""},
      // This build trusts no unsigned release.
      {200, R"({"tag_name":"v999.0.0","html_url":"https://example.invalid/r"})", UpdateState::Failed,
       "the release manifest is not signed by Drav \u2014 refusing it"},
      {500, "oops", UpdateState::Failed, "update server answered HTTP 500"},
  };
  for (const auto& c : cases) {
    status = c.status;
    body = c.body;
    auto rx = default_update_service()->spawn_update_checker(false);
    auto got = rx.recv();
    ASSERT_TRUE(got) << c.body;
    EXPECT_EQ(got->state, c.state) << c.body;
    // A failed check is judged by its error and the others by their version, which is empty when
    // there is nothing to offer.
    EXPECT_EQ(c.state == UpdateState::Failed ? got->error : got->version, c.text) << c.body;
  }
}

// Covers the mapping alone, without a server: each kind of answer from the check becomes one
// state, and an offer or an error carries its texts over unchanged.
TEST_F(UpdateCheckWorker, StatusOfEachAnswer) {
  const auto offer = update_status_of(update::UpdateInfo{"v0.2.0", "https://example.invalid/r", {}, {}, update::Absent{}});
  EXPECT_EQ(offer.state, UpdateState::Offer);
  EXPECT_EQ(offer.version, "v0.2.0");
  EXPECT_EQ(offer.url, "https://example.invalid/r");
  EXPECT_EQ(update_status_of(update::NoUpdate{}).state, UpdateState::UpToDate);
  const auto failed = update_status_of(update::CheckError{"network error: refused"});
  EXPECT_EQ(failed.state, UpdateState::Failed);
  EXPECT_EQ(failed.error, "network error: refused");
}

TEST(UpdateDialogState, MessagesOfOneFrameAreAppliedInOrder) {
  UpdateDialog d;
  // No capacity is given, so this one thread can send all six messages before it receives any.
  auto [tx, rx] = core::make_channel<InstallMessage>(std::nullopt);
  d.rx = std::move(rx);
  for (InstallMessage m : {InstallMessage{update::ApplyProgress{update::ApplyStarted{}}},
                           InstallMessage{update::ApplyProgress{update::ApplyDownloading{100, 50}}},
                           InstallMessage{update::ApplyProgress{update::ApplyVerifying{}}},
                           InstallMessage{update::ApplyProgress{update::ApplyApplying{}}},
                           InstallMessage{update::ApplyProgress{update::ApplyDone{}}},
                           InstallMessage{InstallFinished{"/tmp/x/setup.exe"}}})
    ASSERT_TRUE(tx.send(std::move(m)));
  // One call takes everything that is queued. It returns false although the sender is still alive,
  // because InstallFinished ends the install; stopping after the first message would leave the
  // dialog in an early phase.
  EXPECT_FALSE(receive_install_messages(d));
  EXPECT_TRUE(std::holds_alternative<PhaseReady>(d.phase));
  EXPECT_EQ(d.installer, std::filesystem::path("/tmp/x/setup.exe"));
  // The dialog still listens once it is ready, so a failure to start the installer, which can only
  // come afterwards, replaces the ready phase.
  ASSERT_TRUE(tx.send(InstallFailed{"could not start the installer: Permission denied"}));
  receive_install_messages(d);
  ASSERT_TRUE(std::holds_alternative<PhaseFailed>(d.phase));
  EXPECT_EQ(std::get<PhaseFailed>(d.phase).text, "could not start the installer: Permission denied");
}

// A megabyte is 1048576 bytes here, so 5242880 of 10485760 reads 5.0 of 10.0 and fills half the
// bar. A total of 0 is treated like an unknown one: no total in the line and an empty bar instead
// of a division by zero. More bytes than the total, 20 of 10, stop at a full bar. The phases after
// the download keep it full.
TEST(UpdateDialogState, LinesAndBar) {
  struct Case {
    UpdatePhase phase;
    std::string line;
    float fraction;
  } cases[] = {
      {PhaseDownloading{5242880, 10485760}, "Downloading\u2026 5.0 MB / 10.0 MB", 0.5f},
      {PhaseDownloading{1048576, std::nullopt}, "Downloading\u2026 1.0 MB", 0.0f},
      {PhaseDownloading{12897484, 0}, "Downloading\u2026 12.3 MB", 0.0f},
      {PhaseDownloading{20, 10}, "Downloading\u2026 0.0 MB / 0.0 MB", 1.0f},
      {PhaseVerifying{}, "Verifying checksum\u2026", 1.0f},
      {PhaseApplying{}, "Applying update\u2026", 1.0f},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(update_phase_line(c.phase), c.line);
    EXPECT_FLOAT_EQ(update_phase_fraction(c.phase), c.fraction) << c.line;
  }
}

// A pretended offer still installs through the real check: a server with nothing newer ends
// the flow with "no update is available".
TEST_F(UpdateCheckWorker, TheInstallWorkerRunsTheRealCheck) {
  test::LoopbackServer server;
  server.routes().Get("/release.json", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"tag_name":"v0.0.1"})", "application/json");
  });
  server.start();
  temp_home_.set_env("DRAV_UPDATE_API", server.url("/release.json"));
  // The pretended version and the server disagree on purpose: if the worker believed 9.9.9, the
  // flow would not end with the message expected below.
  temp_home_.set_env("DRAV_FAKE_UPDATE", "9.9.9");
  UpdateDialog d;
  d.rx = spawn_update_apply(update::UpdateChannel::Stable, {});
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // receive_install_messages returns false once the flow has ended. The limit of 60 seconds keeps
  // a stuck worker from hanging the test; the phase check then fails instead.
  while (receive_install_messages(d) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(std::holds_alternative<PhaseFailed>(d.phase));
  EXPECT_EQ(std::get<PhaseFailed>(d.phase).text, "no update is available");
}

// Without a worker neither the window's check nor the dialog waits for an answer that cannot
// come: the check's channel closes and the dialog fails.
TEST(UpdateWorkersRefused, ACheckOrInstallWhoseThreadCannotStartEndsAtOnce) {
  // The refusal goes by thread name, so each name is set just before the worker that uses it is
  // started.
  core::testing::refuse_thread_starts("update-check");
  auto check = spawn_update_check_worker(update::UpdateChannel::Stable);
  core::testing::refuse_thread_starts("update-apply");
  UpdateDialog d;
  d.rx = spawn_update_apply(update::UpdateChannel::Stable, {});
  // Lifted before the first assertion, since a failed ASSERT leaves the test at once and would
  // otherwise keep the refusal in force for later tests.
  core::testing::refuse_thread_starts("");
  // try_recv does not block, so a channel left open fails the test instead of hanging it.
  // Disconnected is the point: an empty but open channel would mean that an answer is still
  // expected.
  auto got = check.try_recv();
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), core::TryRecvError::Disconnected);
  EXPECT_FALSE(receive_install_messages(d));
  ASSERT_TRUE(std::holds_alternative<PhaseFailed>(d.phase));
  // Unlike the check, the install reports the refusal as a message, with the system's text for the
  // failed thread start at its end.
  EXPECT_EQ(std::get<PhaseFailed>(d.phase).text, "could not start the update: Resource temporarily unavailable");
}

}  // namespace
}  // namespace drav::app
