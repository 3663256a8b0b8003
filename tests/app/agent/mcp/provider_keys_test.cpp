// Provider keys: where a key comes from, masks, forgetting, and the key test against a loopback
// server answering /models.
#include "agent/mcp/provider_keys.h"

#include <fstream>
#include <mutex>

#include <gtest/gtest.h>
#include <httplib.h>

#include "agent/mcp/key_store.h"
#include "drav/platform/credential_store.h"
#include "support/loopback_server.h"
#include "support/temp_home.h"

namespace drav::agent::mcp {
namespace {

namespace fs = std::filesystem;

// Checks where a provider key is found, how it is masked and forgotten, and which outcome a key
// test draws from a server's answer. The fixture starts each test with the providers' variables
// unset and a memory credential backend, so a key is found only if the test puts it there. The key
// tests send real HTTP requests to loopback by replacing the providers' base address. Backend,
// base address and key store outlive a single test, which is why they are set up before and put
// back after each one.
class ProviderKeys : public test::TempHomeTest {
 protected:
  void SetUp() override {
    for (const auto& p : PROVIDERS) temp_home_.unset_env(std::string(p.env_var));
    reset_key_store_for_tests();
    clear_saved_provider_keys_for_tests();
    platform::set_credential_backend(platform::make_memory_credential_backend());
  }
  void TearDown() override {
    platform::set_credential_backend(nullptr);
    set_provider_base_for_tests(std::nullopt);
    reset_key_store_for_tests();
  }
};

TEST_F(ProviderKeys, TheKeyTestReadsTheStatusFirst) {
  test::LoopbackServer server;
  // The handler runs on a server thread, so status, body, seen and hits are shared with the test
  // under this mutex.
  std::mutex mu;
  int status = 200;
  std::string body;
  httplib::Headers seen;
  int hits = 0;
  server.routes().Get("/models", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mu);
    ++hits;
    seen = req.headers;
    res.status = status;
    res.set_content(body, "application/json");
  });
  server.start();
  set_provider_base_for_tests(server.url(""));
  // The status decides before the body: 403 is Rejected although its text speaks of billing, and
  // 429 and 503 stay Undecided whatever they say. For 400 the text chooses, NoCredit for
  // "Insufficient balance" and Rejected for "Invalid API key provided".
  struct Case {
    int status;
    std::string body;
    KeyTestOutcome outcome;
  } cases[] = {
      {200, "{}", KeyTestOutcome::Valid},
      {401, "", KeyTestOutcome::Rejected},
      {403, R"({"error": "billing: insufficient balance"})", KeyTestOutcome::Rejected},
      {402, "", KeyTestOutcome::NoCredit},
      {400, "Insufficient balance", KeyTestOutcome::NoCredit},
      {400, "Invalid API key provided", KeyTestOutcome::Rejected},
      {404, "nothing here", KeyTestOutcome::Undecided},
      {429, "slow down, check your billing", KeyTestOutcome::Undecided},
      {503, "credit", KeyTestOutcome::Undecided},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    {
      std::lock_guard lock(mu);
      status = c.status;
      body = c.body;
    }
    EXPECT_EQ(test_provider_key("openai", "sk-test"), c.outcome);
  }
  // The handler takes mu as well, so it has to be released before each request below; a request
  // made while holding it would get no answer.
  std::lock_guard lock(mu);
  EXPECT_EQ(seen.find("Authorization")->second, "Bearer sk-test");
  EXPECT_EQ(seen.find("User-Agent")->second, "Drav/" DRAV_VERSION " (linux)");
  const int before = hits;
  mu.unlock();
  EXPECT_EQ(test_provider_key("anthropic", "ak"), KeyTestOutcome::Undecided);  // 503 still
  mu.lock();
  EXPECT_EQ(seen.find("x-api-key")->second, "ak");
  EXPECT_EQ(seen.find("anthropic-version")->second, "2023-06-01");
  // Each request replaces seen as a whole, so a zero count means this request carried no
  // Authorization header, not that an older one was cleared.
  EXPECT_EQ(seen.count("Authorization"), 0u);
  EXPECT_EQ(hits, before + 1);
  mu.unlock();
  EXPECT_EQ(test_provider_key("mistral", "k"), KeyTestOutcome::Undecided);
  mu.lock();
  EXPECT_EQ(hits, before + 1) << "an unknown provider is never asked";
  mu.unlock();
  auto [tx, rx] = core::make_channel<std::uint8_t>(std::optional<std::size_t>(1));
  provider_key_worker("openai", "k", std::move(tx));
  // The last case left the server on 503, so the worker sends the byte for Undecided, 3. The
  // fallback 99 keeps a timeout from passing as an outcome.
  EXPECT_EQ(rx.recv_timeout(std::chrono::seconds(10)).value_or(99), 3);
  // The lock_guard unlocks mu when the scope ends, so it must be held again by then.
  mu.lock();
}

TEST_F(ProviderKeys, NoAnswerIsUndecided) {
  set_provider_base_for_tests("http://127.0.0.1:" + std::to_string(test::closed_loopback_port()));
  EXPECT_EQ(test_provider_key("groq", "k"), KeyTestOutcome::Undecided);
}

TEST_F(ProviderKeys, WhereKeysComeFromAndHowTheyShow) {
  // A variable holding only spaces counts as not set, so the lookup goes on to the credential
  // store.
  temp_home_.set_env("OPENAI_API_KEY", "   ");
  ASSERT_EQ(keystore_put("openai", "  sk-abcd  "), kStoredInCredentials);
  auto found = provider_api_key("openai");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->source, KeySource::CredentialStore);
  temp_home_.set_env("GROQ_API_KEY", "gsk-env");
  EXPECT_EQ(provider_api_key("groq")->source, KeySource::Environment);
  // The store keeps the text as given, spaces included, and the key from the environment is not
  // among the saved ones.
  EXPECT_EQ(saved_provider_keys(), (std::map<std::string, std::string>{{"openai", "  sk-abcd  "}}));
  EXPECT_EQ(has_provider_keys(), 1);
  ASSERT_EQ(keystore_put("xai", "abc"), kStoredInCredentials);
  const auto rows = masked_provider_keys({"openai", "xai", "groq", "gemini"});
  ASSERT_EQ(rows.size(), 4u);
  // The mask is four middle dots and the last four characters of the trimmed key. The literal is
  // split because a hex escape would otherwise swallow the "abcd" after it.
  EXPECT_EQ(rows[0].masked, "\xC2\xB7\xC2\xB7\xC2\xB7\xC2\xB7" "abcd");
  // With three characters "abc" is too short to show a tail, so the mask is empty.
  EXPECT_EQ(rows[1].masked, "");
  EXPECT_EQ(rows[2].masked, "\xC2\xB7\xC2\xB7\xC2\xB7\xC2\xB7" "-env");
  EXPECT_EQ(rows[2].source, KeySource::Environment);
  EXPECT_EQ(rows[3].source, KeySource::NotSet);
  EXPECT_EQ(key_source_label(rows[0].source), "OS keychain");

  platform::set_credential_backend(platform::make_refusing_credential_backend(platform::KeyErrorKind::platform_failure));
  reset_key_store_for_tests();
  const auto refused = masked_provider_keys({"openai"});
  // A refused read also reports NotSet, so this flag is what tells it from a key that was never
  // saved.
  EXPECT_TRUE(refused[0].refused);
  EXPECT_EQ(refused[0].source, KeySource::NotSet);
}

TEST_F(ProviderKeys, OnlySavedKeysCountAndForgettingNoneChangesNothing) {
  temp_home_.set_env("GROQ_API_KEY", "gsk-env");
  EXPECT_TRUE(saved_provider_keys().empty());
  EXPECT_EQ(has_provider_keys(), 0);
  EXPECT_EQ(forget_provider_keys(), 0u);
  EXPECT_FALSE(fs::exists(keys_generation_path())) << "nothing forgotten, no new generation";
  ASSERT_EQ(keystore_put("openai", "sk-1"), kStoredInCredentials);
  ASSERT_EQ(keystore_put("nvidia", "nv-1"), kStoredInCredentials);
  const auto gen = keys_generation_path();
  // If the file is not there yet, this reads as empty text, which still differs from any
  // generation written by the forgetting below.
  std::ifstream in(gen);
  const std::string before((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(forget_provider_keys(), 2u);
  std::ifstream again(gen);
  EXPECT_NE(std::string((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>()), before);
  EXPECT_TRUE(saved_provider_keys().empty());
  EXPECT_EQ(has_provider_keys(), 0);
}

TEST(ProviderKeysTable, ElevenProvidersInOrder) {
  std::vector<std::string> ids, vars;
  for (const auto& p : PROVIDERS) {
    ids.emplace_back(p.id);
    vars.emplace_back(p.env_var);
    EXPECT_TRUE(p.base_url.starts_with("https://")) << p.id;
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"groq", "gemini", "openai", "anthropic", "deepseek", "moonshot", "glm", "xai",
                                           "minimax", "alibaba", "nvidia"}));
  // Positions 7 and 8 are xai and minimax in the order checked above.
  EXPECT_EQ(vars[7], "X_AI_API");
  EXPECT_EQ(vars[8], "MINIMAX_API");
}

}  // namespace
}  // namespace drav::agent::mcp
