#include <gtest/gtest.h>

#include "app/agent/relay_client/account_fixture.h"
#include "agent/relay_client/sync/share_link.h"

namespace drav::test {
namespace {

class ShareLink : public AccountTest {};

TEST_F(ShareLink, EveryAnswerHasItsLine) {
  struct Case {
    int status;
    std::string body;
    std::string want;
  };
  const Case cases[] = {
      {201, R"({"url":"https://drav.example/s/k1"})",
       "Share link copied: https://drav.example/s/k1 \xE2\x80\x94 public for 30 days; anyone with the link can read it"},
      {200, R"({"url":"https://drav.example/s/k2"})",
       "Share link copied: https://drav.example/s/k2 \xE2\x80\x94 public for 30 days; anyone with the link can read it"},
      {200, R"({"url":""})", "Could not share: relay returned no url"},
      {201, "{}", "Could not share: relay returned no url"},
      {202, R"({"url":"https://drav.example/s/k3"})", "Could not share: 202: unknown error"},
      {401, "{}", "Sign in to share a conversation."},
      {413, "{}", "This conversation is too large to share."},
      {500, R"({"message":"down"})", "Could not share: 500: down"},
      {500, R"({"error":"store"})", "Could not share: 500: store"},
      {502, "<html>bad gateway</html>", "Could not share: 502: unknown error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    start_relay({{"share", {{"status", c.status}, {"body", c.body}}}});
    EXPECT_EQ(relay::share_outcome_text(relay::upload_share_transcript("Title", "# hi\n")), c.want);
    ASSERT_EQ(requests(), std::vector<std::string>{"POST /v1/share"});
  }
  relay_->stop();
  const std::string down = relay::share_outcome_text(relay::upload_share_transcript("Title", "# hi\n"));
  EXPECT_TRUE(down.starts_with("Could not reach the relay: ")) << down;
  EXPECT_EQ(relay::share_outcome_text(relay::upload_share_transcript("Title", " \n\t")),
            "Nothing to share yet \xE2\x80\x94 send a prompt first.");
}

TEST_F(ShareLink, SecretsArePostedMaskedAndCountedOnce) {
  start_relay(nlohmann::json::object());
  const std::string secret = "ghp_" + std::string("a1B2c3D4e5F6g7H8i9J0k1L2m3N4o5P6q7R8");
  relay::ShareSnapshot snap{std::nullopt, "conv-s", {"please use " + secret + " for the push", "  ", "done"}};
  const std::string md = relay::render_share_markdown(snap);
  EXPECT_EQ(md, "# (untitled conversation)\n\n- Conversation: conv-s\n\nplease use " + secret +
                    " for the push\n\ndone\n\n");
  const std::string masked = relay::scrub_share_transcript(md);
  auto rx = relay::spawn_share_worker("T", masked);
  auto got = rx.recv_timeout(std::chrono::seconds(10));
  ASSERT_TRUE(got);
  EXPECT_TRUE(std::holds_alternative<relay::share::Shared>(*got));
  const auto body = nlohmann::json::parse(relay_events("body").back()["body"].get<std::string>());
  EXPECT_EQ(body["title"], "T");
  const std::string posted = body["transcript_md"];
  EXPECT_EQ(posted.find(secret), std::string::npos) << posted;
  EXPECT_NE(posted.find("[REDACTED]"), std::string::npos) << posted;
  EXPECT_EQ(events("share_scrubbed"), std::vector<std::string>{R"({"event":"share_scrubbed","masked":1})"});
  (void)relay::scrub_share_transcript("nothing secret here");
  EXPECT_EQ(events("share_scrubbed").size(), 1u);
}

}  // namespace
}  // namespace drav::test
