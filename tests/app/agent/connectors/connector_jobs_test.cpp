/*
 * Runs the connector jobs against a fake relay and a temporary home, and checks the messages they
 * send as well as what they leave behind. Connect jobs go through run_connect, which gives them
 * their own thread, joins it and then drains the channel in order. The other jobs are mostly
 * called directly on the test thread, so their message is already queued when the call returns.
 * Stored tokens, mcp.json and the relay's request log then show whether a step really happened or
 * was skipped.
 */
#include <gtest/gtest.h>

#include "agent/connectors/connector_jobs.h"
#include "agent/mcp/key_store.h"
#include "agent/mcp/server_list.h"
#include "connectors_fixture.h"
#include "drav/core/file_read.h"
#include "drav/core/thread.h"

#include <fstream>

namespace drav::connectors {
namespace {

// Takes one message without waiting, so it suits jobs that ran inline. An empty result makes the
// comparison with an expected message fail instead of hanging the test.
template <class T>
std::optional<T> first(core::Receiver<T>& rx) {
  auto m = rx.try_recv();
  if (!m) return std::nullopt;
  return std::move(*m);
}

class ConnectorJobs : public testing_support::ConnectorHome {
 protected:
  // The answers text must be a complete JSON array, since it is pasted unchanged into the
  // scenario. Successive consent requests use its elements in order.
  test::FakeRelay& consent_relay(const std::string& answers) {
    return start_relay(R"([{"method":"POST","path":"/v1/connectors/exa/consent","answers":)" + answers + "}]");
  }
  // Runs a connect job on its own thread and gathers its messages and repaints.
  template <class Body>
  std::vector<ConnectJobMessage> run_connect(Body body) {
    // Nothing reads the channel until the job's thread has been joined, so its four slots must
    // hold whatever the job sends. The longest sequence expected here is two messages.
    auto [tx, rx] = core::make_channel<ConnectJobMessage>(std::optional<std::size_t>(4));
    repaints_ = std::make_shared<std::atomic<int>>(0);
    // The callback holds its own reference to the counter, so a copy kept by a job stays valid.
    // Each run starts a new counter at zero.
    Repaint repaint = [r = repaints_] { ++*r; };
    // Capturing body and repaint by reference is sound because the join below ends the thread
    // before this frame goes away. The sender is moved on, so the job owns it.
    std::thread t([&, tx = std::move(tx)]() mutable { body(std::move(tx), repaint); });
    t.join();
    std::vector<ConnectJobMessage> out;
    while (auto m = rx.try_recv()) out.push_back(std::move(*m));
    return out;
  }
  std::shared_ptr<std::atomic<int>> repaints_;
};

// With the consent flag true, the job posts the accepted version first and stores a sign-in after
// the relay has confirmed it.
TEST_F(ConnectorJobs, ConsentThenTheMarkerSignIn) {
  consent_relay(R"([{"status":200,"body":"{\"disclosure_version\":3}"}])");
  auto msgs = run_connect([](auto tx, auto repaint) {
    connect_without_credentials_job({"exa", 3, true}, std::move(tx), repaint);
  });
  EXPECT_EQ(msgs, (std::vector<ConnectJobMessage>{ConsentRecorded{3}, Connected{}}));
  // Two messages, two repaints: a message without its repaint could sit unseen in the channel.
  EXPECT_EQ(repaints_->load(), 2);
  EXPECT_EQ(bodies_to("/v1/connectors/exa/consent"), std::vector<std::string>{R"({"disclosure_version":3})"});
  const auto requests = requests_to("/v1/connectors/exa/consent");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(header_of(requests[0], "authorization"), std::optional<std::string>("Bearer tok"));
  EXPECT_EQ(header_of(requests[0], "content-type"), std::optional<std::string>("application/json"));
  auto token = load_connector_token("exa");
  ASSERT_TRUE(token);
  // The bytes C2 B7 are a middle dot in UTF-8. A connector without credentials still gets this
  // marker as its access token, so loading finds a record for it.
  EXPECT_EQ(token->access_token, "\xC2\xB7none\xC2\xB7");
}

TEST_F(ConnectorJobs, ConsentAnswers) {
  // A confirmed version must be nonzero once held in 32 bits: 4294967296 is 2^32 and becomes 0,
  // which is refused, while 4294967299 becomes 3. The relay's number is what comes back, so asking
  // with 3 and hearing 7 yields 7. Status 201 is accepted like 200.
  const std::pair<std::string, std::variant<std::uint32_t, std::string>> cases[] = {
      {R"({"status":200,"body":"{\"disclosure_version\":0}"})", "The relay did not record that you accepted."},
      {R"({"status":200,"body":"{}"})", "The relay did not record that you accepted."},
      {R"({"status":200,"body":"not json"})", "The relay did not record that you accepted."},
      {R"({"status":200,"body":"{\"disclosure_version\":-3}"})", "The relay did not record that you accepted."},
      {R"({"status":200,"body":"{\"disclosure_version\":4294967296}"})", "The relay did not record that you accepted."},
      {R"({"status":200,"body":"{\"disclosure_version\":4294967299}"})", std::uint32_t(3)},
      {R"({"status":201,"body":"{\"disclosure_version\":7}"})", std::uint32_t(7)},
      {R"({"status":400})", "That connector is not one Drav offers any more."},
      {R"({"status":401})", "Sign in to use connectors."},
      {R"({"status":503})", "The relay refused (503)."},
  };
  std::string answers;
  for (const auto& [a, _] : cases) answers += (answers.empty() ? "" : ",") + a;
  consent_relay("[" + answers + "]");
  // The requests must run in table order, because the relay's answers were joined in that order.
  for (const auto& [a, want] : cases) {
    auto got = accept_connector_disclosure("exa", 3);
    if (std::holds_alternative<std::uint32_t>(want)) {
      ASSERT_TRUE(got) << a;
      EXPECT_EQ(*got, std::get<std::uint32_t>(want)) << a;
    } else {
      ASSERT_FALSE(got) << a;
      EXPECT_EQ(got.error().message, std::get<std::string>(want)) << a;
    }
  }
}

// A refused consent ends the job before the key is stored: one failure message, one repaint, no
// token.
TEST_F(ConnectorJobs, AFailedConsentStoresNothing) {
  consent_relay(R"([{"status":200,"body":"{\"disclosure_version\":0}"}])");
  auto msgs = run_connect([](auto tx, auto repaint) { save_api_key_job({"exa", 2, true}, "key", std::move(tx), repaint); });
  EXPECT_EQ(msgs, (std::vector<ConnectJobMessage>{ConnectFailed{"The relay did not record that you accepted."}}));
  EXPECT_EQ(repaints_->load(), 1);
  EXPECT_FALSE(load_connector_token("exa"));
}

// Consent is sent before the key is looked at, so a blank key still leaves the acceptance recorded
// and reported ahead of the failure.
TEST_F(ConnectorJobs, ABlankKeyAfterConsent) {
  consent_relay(R"([{"status":200,"body":"{\"disclosure_version\":2}"}])");
  auto msgs = run_connect([](auto tx, auto repaint) { save_api_key_job({"exa", 2, true}, "   ", std::move(tx), repaint); });
  EXPECT_EQ(msgs, (std::vector<ConnectJobMessage>{ConsentRecorded{2}, ConnectFailed{"paste the API key first"}}));
}

// The relay would answer 500 if asked, so a lone Connected shows the false flag skipped the
// request. The pasted key loses its outer spaces before it is stored.
TEST_F(ConnectorJobs, NoConsentStepWhenNotAsked) {
  consent_relay(R"([{"status":500}])");
  auto msgs = run_connect([](auto tx, auto repaint) { save_api_key_job({"exa", 2, false}, " sk-1 ", std::move(tx), repaint); });
  EXPECT_EQ(msgs, (std::vector<ConnectJobMessage>{Connected{}}));
  EXPECT_TRUE(requests_to("/v1/connectors/exa/consent").empty());
  EXPECT_EQ(load_connector_token("exa")->access_token, "sk-1");
}

TEST_F(ConnectorJobs, ASignInThatCannotStartReportsWhy) {
  ConnectorEntry entry;
  // The entry has no sign-in id, so the job fails before any sign-in begins. The message uses the
  // display name, not the id.
  entry.id = "exa";
  entry.name = "Exa";
  entry.endpoint = "https://gw/exa";
  auto msgs = run_connect([&](auto tx, auto repaint) {
    oauth_sign_in_job({"exa", 1, false}, entry, std::make_shared<std::atomic<bool>>(false), std::move(tx), repaint);
  });
  EXPECT_EQ(msgs, (std::vector<ConnectJobMessage>{
                      ConnectFailed{"Exa is not ready to connect yet \xE2\x80\x94 it has no sign-in id"}}));
  EXPECT_FALSE(load_connector_token("exa"));
}

TEST_F(ConnectorJobs, AddAndRemoveACustomServer) {
  auto [tx, rx] = core::make_channel<ServerJobMessage>(std::optional<std::size_t>(2));
  // The record lists the variable names, and the values travel separately. PLAIN gets no value
  // here, yet its name must still reach the file.
  add_custom_server_job({"notes", "node", {"srv.js"}, {"API_TOKEN", "PLAIN"}}, {{"API_TOKEN", "s3cret"}}, std::move(tx), {});
  auto got = rx.try_recv();
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, ServerJobMessage(ServerDone{"notes added. Drav can call its tools now."}));
  auto text = core::read_whole_file(settings::config_dir() / "mcp.json");
  ASSERT_TRUE(text);
  auto doc = json::parse_value(*text);
  ASSERT_TRUE(doc);
  const auto& server = (*doc)["servers"]["notes"];
  EXPECT_EQ(server["command"], "node");
  EXPECT_EQ(server["args"], json::Value::array({"srv.js"}));
  // Both names are written with empty text; the real value goes to the key store under the
  // server's scope. The search below covers the whole file, so a copy of the secret in another
  // field would also fail.
  EXPECT_EQ(server["env"], (json::Value{{"API_TOKEN", ""}, {"PLAIN", ""}}));
  EXPECT_EQ(text->find("s3cret"), std::string::npos);
  EXPECT_EQ(agent::mcp::server_secret_lookup(agent::mcp::custom_secret_scope("notes"), "API_TOKEN"), std::optional<std::string>("s3cret"));

  auto [tx2, rx2] = core::make_channel<ServerJobMessage>(std::optional<std::size_t>(2));
  remove_custom_server_job("notes", std::move(tx2), {});
  EXPECT_EQ(first(rx2), std::optional<ServerJobMessage>(ServerDone{"notes removed."}));
  doc = json::parse_value(*core::read_whole_file(settings::config_dir() / "mcp.json"));
  EXPECT_FALSE((*doc)["servers"].contains("notes"));
  // Removing the server must take its secret too, or a later server of the same name could pick it
  // up.
  EXPECT_EQ(agent::mcp::server_secret_lookup(agent::mcp::custom_secret_scope("notes"), "API_TOKEN"), std::nullopt);

  // Gone already: still removed.
  auto [tx3, rx3] = core::make_channel<ServerJobMessage>(std::optional<std::size_t>(2));
  remove_custom_server_job("notes", std::move(tx3), {});
  EXPECT_EQ(first(rx3), std::optional<ServerJobMessage>(ServerDone{"notes removed."}));
}

TEST_F(ConnectorJobs, AnUnreadableServerListIsNotOverwritten) {
  // A fresh home may lack this folder, and the stream below does not create one.
  std::filesystem::create_directories(settings::config_dir());
  { std::ofstream(settings::config_dir() / "mcp.json") << "{oops"; }
  auto [tx, rx] = core::make_channel<ServerJobMessage>(std::optional<std::size_t>(2));
  add_custom_server_job({"notes", "node", {}, {}}, {}, std::move(tx), {});
  EXPECT_EQ(first(rx),
            std::optional<ServerJobMessage>(ServerFailed{"Drav could not read your server list. Open the file and check it."}));
  auto [tx2, rx2] = core::make_channel<ServerJobMessage>(std::optional<std::size_t>(2));
  remove_custom_server_job("notes", std::move(tx2), {});
  EXPECT_EQ(first(rx2), std::optional<ServerJobMessage>(ServerFailed{"Drav could not read your server list."}));
  // Both jobs must leave the broken text as it was, since writing a new list would destroy entries
  // the user could still repair by hand.
  EXPECT_EQ(*core::read_whole_file(settings::config_dir() / "mcp.json"), "{oops");
}

TEST_F(ConnectorJobs, Disconnect) {
  ASSERT_TRUE(save_connector_api_key("exa", "key"));
  publish_connector_catalogue(std::make_shared<const std::vector<ConnectorListItem>>());
  auto [tx, rx] = core::make_channel<std::string>(std::optional<std::size_t>(2));
  disconnect_connector_job("exa", "Exa Search", std::move(tx), {});
  EXPECT_EQ(first(rx), std::optional<std::string>("Exa Search: disconnected. Its sign-in was removed from this computer."));
  EXPECT_FALSE(load_connector_token("exa"));
  ASSERT_TRUE(connector_catalogue());  // rebuilt by the reload
  auto [tx2, rx2] = core::make_channel<std::string>(std::optional<std::size_t>(2));
  // A second disconnect finds no sign-in and still reports the same success.
  disconnect_connector_job("exa", "Exa Search", std::move(tx2), {});
  EXPECT_EQ(first(rx2), std::optional<std::string>("Exa Search: disconnected. Its sign-in was removed from this computer."));
}

TEST_F(ConnectorJobs, AJobThatCannotStartLeavesAClosedChannel) {
  auto [tx, rx] = core::make_channel<std::string>(std::optional<std::size_t>(2));
  core::testing::refuse_thread_starts("connector-job");
  // The task owns the sender. When the thread is refused, dropping the task closes the channel, so
  // recv returns empty instead of blocking forever.
  start_connector_job("connector-job", [tx = std::move(tx)]() mutable { (void)tx.send("never"); });
  core::testing::refuse_thread_starts("");
  EXPECT_FALSE(rx.recv());
}

}  // namespace
}  // namespace drav::connectors
