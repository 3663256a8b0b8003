// The window's update check is the release channel's: the default service asks the update
// server on a worker and the answer becomes the status the account menu and settings show.
#include <gtest/gtest.h>

#include "app/chrome/update_worker.h"
#include "app/updater/check_worker.h"
#include "support/loopback_server.h"
#include "support/temp_home.h"

namespace drav::app {
namespace {

class UpdateCheckWorker : public test::TempHomeTest {};

TEST_F(UpdateCheckWorker, TheDefaultServiceAsksTheReleaseChannel) {
  test::LoopbackServer server;
  std::string body;
  int status = 200;
  server.routes().Get("/release.json", [&](const httplib::Request&, httplib::Response& res) {
    res.status = status;
    res.set_content(body, "application/json");
  });
  server.start();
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
    EXPECT_EQ(c.state == UpdateState::Failed ? got->error : got->version, c.text) << c.body;
  }
}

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

}  // namespace
}  // namespace drav::app
