/*
 * Follows a signed-in session through its life: finding the token and e-mail, saving them,
 * resetting per-account caches, signing out and calling the relay. SessionHooks replaces the
 * process-wide hooks with recorders, so the tests can check the order of side effects as well as
 * the files and the account key. The fixture resets credentials, account state and relay HTTP
 * state around each test, because these live outside the fixture object. Relay traffic goes to a
 * FakeRelay whose address is passed in DRAV_RELAY_URL, or to a closed port when the relay must be
 * unreachable.
 */
#include "settings/session.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <mutex>
#include <vector>

#include "app/agent/relay_client/relay_http_fake.h"
#include "app/settings/settings_test_env.h"
#include "agent/neighbours.h"
#include "agent/relay_client/channel/relay_http.h"
#include "startup/session_secrets.h"
#include "settings/data_dirs.h"
#include "settings/hooks.h"
#include "support/loopback_server.h"

namespace drav::settings {
namespace {
namespace fs = std::filesystem;

// Records the order in which the per-account hooks run.
class SessionHooks {
 public:
  SessionHooks() {
    // Entry i labels the step with enum value i, so this list must follow the order of
    // AccountResetStep and hold at least kAccountResetStepCount names.
    const char* names[] = {"figures", "usage", "refresh_times", "names", "telegram", "email_results",
                           "team_shared", "config_seen", "connector_fetch"};
    for (std::size_t i = 0; i < kAccountResetStepCount; ++i) {
      set_account_reset_hook(static_cast<AccountResetStep>(i), [this, n = std::string(names[i])] { note(n); });
    }
    set_wake_convo_sync_hook([this] { note("wake_sync"); });
    set_convo_sync_sign_out_hook([this] { note("sync_sign_out"); });
    set_conversation_list_invalidator([this] { note("list_invalidated"); });
  }
  // The installed hooks capture this, so they must be cleared before the object goes away.
  ~SessionHooks() {
    for (std::size_t i = 0; i < kAccountResetStepCount; ++i) {
      set_account_reset_hook(static_cast<AccountResetStep>(i), {});
    }
    set_wake_convo_sync_hook({});
    set_convo_sync_sign_out_hook({});
    set_conversation_list_invalidator({});
  }
  std::vector<std::string> take() {
    std::lock_guard lock(mu_);
    // Handing over the list also empties it, so each call returns only the events since the
    // previous one.
    return std::exchange(seen_, {});
  }

 private:
  void note(std::string n) {
    // The lock allows a hook to run on a thread other than the test's.
    std::lock_guard lock(mu_);
    seen_.push_back(std::move(n));
  }
  std::mutex mu_;
  std::vector<std::string> seen_;
};

// Must match the labels in SessionHooks, position by position.
const std::vector<std::string> kResetOrder = {"figures",       "usage",       "refresh_times", "names", "telegram",
                                              "email_results", "team_shared", "config_seen",
                                              "connector_fetch"};

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class SignedInSession : public test::TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    app::reset_credential_env_for_tests();
    testing::reset_account_cells();
    relay::testing::reset_relay_http();
  }
  void TearDown() override {
    relay::testing::reset_relay_http();
    app::reset_credential_env_for_tests();
    testing::reset_account_cells();

  }
  // Built before SetUp and destroyed after TearDown, so the hooks also record what happens during
  // setup. Tests call take() to drop such events before the action they check.
  SessionHooks hooks_;
};

// save_session and sign_out.
class SavedSession : public SignedInSession {};

TEST_F(SignedInSession, TokenFromSecretsThenFile) {
  EXPECT_EQ(relay_token(), std::nullopt);
  write(data_root() / "auth_token", "file-token\r\n");
  EXPECT_EQ(relay_token(), "file-token");
  write(data_root() / "auth_token", " \n\t");
  EXPECT_EQ(relay_token(), std::nullopt) << "a blank file is no token";

  write(data_root() / "auth_token", "file-token");
  app::set_credential_env("DRAV_TOKEN", "   ");
  EXPECT_EQ(relay_token(), "file-token") << "a blank DRAV_TOKEN is ignored";
  app::reset_credential_env_for_tests();
  app::set_credential_env("DRAV_TOKEN", " env-token\n");
  // The file still holds "file-token", so a DRAV_TOKEN that isn't blank takes precedence over it,
  // and is trimmed like the file's text.
  EXPECT_EQ(relay_token(), "env-token");
}

TEST_F(SignedInSession, EmailNeedsAToken) {
  write(data_root() / "auth_email", " me@example.com \n");
  // A stored e-mail alone does not count as signed in; it is reported once a token exists,
  // whichever source the token has.
  EXPECT_EQ(signed_in_email(), std::nullopt);
  app::set_credential_env("DRAV_TOKEN", "env-token");
  EXPECT_EQ(signed_in_email(), "me@example.com");
  write(data_root() / "auth_email", "\n");
  EXPECT_EQ(signed_in_email(), std::nullopt);
}

TEST_F(SavedSession, SaveWritesTrimmedSecretFilesAndResets) {
  // Starting with no key guarantees that the save changes it, which is what makes the conversation
  // list get invalidated.
  set_current_account_key(std::nullopt);
  hooks_.take();
  ASSERT_TRUE(save_session("  tok\n", " ABC ").has_value());
  EXPECT_EQ(read(data_root() / "auth_token"), "tok");
  EXPECT_EQ(read(data_root() / "auth_email"), "ABC");
  struct stat st{};
  ASSERT_EQ(::stat((data_root() / "auth_token").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The key is the first 16 hex digits of the SHA-256 of "abc": " ABC " is trimmed and lower-cased
  // for the key, while the file keeps "ABC".
  EXPECT_EQ(current_account_key(), "ba7816bf8f01cfea");
  EXPECT_EQ(relay_token(), "tok");
  EXPECT_EQ(signed_in_email(), "ABC");
  // The list is invalidated first, then come the reset steps, and sync is woken last, when the old
  // account's caches are already cleared.
  EXPECT_EQ(hooks_.take(), concat(concat({"list_invalidated"}, kResetOrder), {"wake_sync"}));
}

TEST_F(SavedSession, SaveFailsWhenTheTokenCannotBeWritten) {
  write(data_root() / "auth_email", "old@example.com");
  // A folder that isn't empty can't be replaced by a rename, so the write of the token fails.
  fs::create_directories(data_root() / "auth_token" / "in_the_way");  // a folder where the file goes
  set_current_account_key("0123456789abcdef");
  hooks_.take();
  auto r = save_session("tok", "new@example.com");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message.rfind("can't save " + (data_root() / "auth_token").string() + ": ", 0), 0u)
      << r.error().message;
  // A failed token write must leave the old session whole: same e-mail, same key and no hook run.
  EXPECT_EQ(read(data_root() / "auth_email"), "old@example.com");
  EXPECT_EQ(current_account_key(), "0123456789abcdef");
  EXPECT_TRUE(hooks_.take().empty());
}

TEST_F(SavedSession, SaveSucceedsWhenOnlyTheEmailFails) {
  fs::create_directories(data_root() / "auth_email" / "in_the_way");
  set_current_account_key(std::nullopt);
  ASSERT_TRUE(save_session("tok", "abc").has_value());
  EXPECT_EQ(current_account_key(), "ba7816bf8f01cfea") << "the key comes from the e-mail passed in";
}

TEST_F(SignedInSession, ResetRunsEveryStepInOrderPastAFailingOne) {
  set_account_reset_hook(AccountResetStep::TelegramCaches, [] { throw std::runtime_error("poisoned"); });
  reset_account_caches();
  auto expected = kResetOrder;
  // Index 4 is "telegram", whose recorder was replaced by the throwing hook. The steps before and
  // after it must still be there.
  expected.erase(expected.begin() + 4);
  EXPECT_EQ(hooks_.take(), expected);
}

TEST_F(SavedSession, SignOutTellsTheRelayThenForgetsTheSession) {
  relay::fake::FakeRelay relay;
  // The extra slash must not show up in the request path, which is checked below as
  // "/v1/auth/signout".
  set_env("DRAV_RELAY_URL", relay.base() + "/");
  ASSERT_TRUE(save_session("tok", "abc").has_value());
  hooks_.take();

  relay::sign_out();
  const auto seen = relay.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].path, "/v1/auth/signout");
  // The token has to be read before its file is removed, or the request would go out without it.
  EXPECT_EQ(seen[0].headers.at("authorization"), "Bearer tok");
  EXPECT_EQ(seen[0].body, "");
  EXPECT_FALSE(fs::exists(data_root() / "auth_token"));
  EXPECT_FALSE(fs::exists(data_root() / "auth_email"));
  EXPECT_EQ(current_account_key(), std::nullopt);
  EXPECT_EQ(relay_token(), std::nullopt);
  // Unlike a save, signing out begins with the sync hook and does not wake sync at the end.
  EXPECT_EQ(hooks_.take(), concat({"sync_sign_out", "list_invalidated"}, kResetOrder));

  // With no token there is no request, so the relay's count stays at 1, but the cache resets run
  // again.
  relay::sign_out();  // nothing left to tell the relay; same end state
  EXPECT_EQ(relay.count(), 1u);
  EXPECT_EQ(hooks_.take(), concat({"sync_sign_out"}, kResetOrder)) << "the key did not change again";
}

TEST_F(SavedSession, SignOutKeepsAnEnvironmentToken) {
  relay::fake::FakeRelay relay;
  set_env("DRAV_RELAY_URL", relay.base());
  app::set_credential_env("DRAV_TOKEN", "env-token");
  ASSERT_TRUE(save_session("tok", "abc").has_value());
  relay::sign_out();
  ASSERT_EQ(relay.count(), 1u);
  // The environment token outranks the saved "tok" in the request too. Signing out removes only
  // the files, so this token is still there afterwards while the e-mail is gone.
  EXPECT_EQ(relay.seen()[0].headers.at("authorization"), "Bearer env-token");
  EXPECT_EQ(relay_token(), "env-token");
  EXPECT_EQ(signed_in_email(), std::nullopt);
}

TEST_F(SavedSession, SignOutReturnsAtItsLimit) {
  relay::fake::FakeRelay relay;
  relay.answer("/v1/auth/signout", 0);  // hangs
  set_env("DRAV_RELAY_URL", relay.base());
  ASSERT_TRUE(save_session("tok", "abc").has_value());
  const auto start = std::chrono::steady_clock::now();
  relay::sign_out(std::chrono::milliseconds(300));
  const auto took = std::chrono::steady_clock::now() - start;
  // The lower bound, a little under 300 ms, shows that the call did wait for the relay; the upper
  // one leaves room for a slow machine.
  EXPECT_GE(took, std::chrono::milliseconds(250));
  EXPECT_LT(took, std::chrono::seconds(3));
  EXPECT_FALSE(fs::exists(data_root() / "auth_token"));
  EXPECT_EQ(current_account_key(), std::nullopt);
}

TEST_F(SavedSession, SignOutWithTheRelayDown) {
  // Nothing listens on this port, so the request fails, yet the local session must be forgotten
  // all the same.
  set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(drav::test::closed_loopback_port()));
  ASSERT_TRUE(save_session("tok", "abc").has_value());
  relay::sign_out();
  EXPECT_FALSE(fs::exists(data_root() / "auth_token"));
  EXPECT_FALSE(fs::exists(data_root() / "auth_email"));
  EXPECT_EQ(current_account_key(), std::nullopt);
}

TEST_F(SignedInSession, RelayRequestsCarryTheBearerToken) {
  relay::fake::FakeRelay relay;
  set_env("DRAV_RELAY_URL", relay.base());
  core::HttpRequest plain;
  plain.url = relay.base() + "/v1/me";
  // Without a token the request comes back with no header added, not even an empty one.
  EXPECT_TRUE(relay::add_relay_auth(plain).headers.empty());
  write(data_root() / "auth_token", "tok\n");
  auto answer = relay::send_relay_request(relay::add_relay_auth(plain));
  ASSERT_TRUE(answer.has_value()) << answer.error().message;
  EXPECT_EQ(answer->status, 200);
  ASSERT_EQ(relay.count(), 1u);
  EXPECT_EQ(relay.seen()[0].headers.at("authorization"), "Bearer tok");
}

TEST_F(SignedInSession, RelayProbeThreadSendsTheAnswer) {
  relay::fake::FakeRelay relay;
  relay.answer("/health", 200, "ok");
  set_env("DRAV_RELAY_URL", relay.base());
  // Room for one value lets the probe thread deliver its answer without waiting for the receiver.
  auto [tx, rx] = core::bounded_channel<bool>(1);
  ASSERT_TRUE(agent::start_relay_probe(std::move(tx)).has_value());
  auto answer = rx.recv_timeout(std::chrono::seconds(10));
  ASSERT_TRUE(answer.has_value());
  EXPECT_TRUE(*answer);

  EXPECT_TRUE(relay::probe_local_relay());
  EXPECT_EQ(relay.count(), 1u) << "the second probe used the answer seen a moment ago";
}

}  // namespace
}  // namespace drav::settings
