/*
 * Checks the two halves of secret masking: mask_exact_values replaces given values in a text, and
 * known_secret_values gathers the values to look for. The gathering tests fill the credential
 * variables, the token file, the key files and the saved provider keys under a temporary home.
 * Part of that state belongs to the process, so it is reset around them.
 */
#include "agent/relay_client/turn/known_secrets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "agent/mcp/key_store.h"
#include "agent/mcp/provider_keys.h"
#include "settings/data_dirs.h"
#include "startup/session_secrets.h"
#include "support/temp_home.h"

namespace {

using namespace drav::relay;

TEST(KnownSecrets, ExactValuesAreMaskedWhateverTheirLength) {
  struct Row {
    std::string text;
    std::vector<std::string> values;
    std::string want;
    std::size_t count;
  };
  // Overlapping matches merge into one mark: in "aaa" the value "aa" matches at 0 and at 1, giving
  // a single span. In "abab" the matches only touch, so there are two marks. The count is of
  // marks, not matches, and an empty value is skipped.
  const Row rows[] = {
      {"token: Qz7rW2xK9mLp4TnVb\n", {"Qz7rW2xK9mLp4TnVb"}, "token: [REDACTED]\n", 1},
      {"ab ab", {"ab"}, "[REDACTED] [REDACTED]", 2},
      {"abab", {"ab"}, "[REDACTED][REDACTED]", 2},
      {"aaa", {"aa"}, "[REDACTED]", 1},                        // overlapping matches as one
      {"x-secret-long-y", {"secret", "secret-long"}, "x-[REDACTED]-y", 1},  // one inside another
      {"k1 k2", {"k2", "k1"}, "[REDACTED] [REDACTED]", 2},
      {"nothing here", {"absent", ""}, "nothing here", 0},
      {"", {"x"}, "", 0},
      {"caf\xC3\xA9!", {"\xC3\xA9"}, "caf[REDACTED]!", 1},
  };
  for (const auto& r : rows) {
    auto [text, count] = mask_exact_values(r.text, r.values);
    EXPECT_EQ(text, r.want) << r.text;
    EXPECT_EQ(count, r.count) << r.text;
  }
}

class KnownSecretsHome : public drav::test::TempHomeTest {
 protected:
  void TearDown() override {
    drav::app::reset_credential_env_for_tests();
    drav::agent::mcp::clear_saved_provider_keys_for_tests();
    drav::agent::mcp::reset_key_store_for_tests();
  }
};

TEST_F(KnownSecretsHome, TheTokensAndEveryStoredKeyOfCredentialLength) {
  drav::app::reset_credential_env_for_tests();
  // The surrounding blanks and the line break must be gone from the result.
  drav::app::set_credential_env("DRAV_TOKEN", " session-tok-17ch \n");
  drav::app::set_credential_env("DRAV_API_KEY", "api-key-12345");
  const auto data = drav::settings::user_data_root();
  std::filesystem::create_directories(data);
  std::ofstream(data / "auth_token") << "saved-token\n";
  ASSERT_TRUE(drav::agent::mcp::write_keys_file({{"openai", "sk-8char"}, {"mcp:srv:TOKEN", "scoped-value"}, {"blank", "  "}, {"tiny", "sk-7chr"}}));
  drav::agent::mcp::set_saved_provider_keys_for_tests({{"anthropic", "stored-in-keychain"}});
  auto got = known_secret_values();
  // Sorted so that the comparison does not depend on the order in which the sources are read.
  std::sort(got.begin(), got.end());
  // "sk-7chr" is too short to mask without masking ordinary words.
  const std::vector<std::string> want = {"api-key-12345", "saved-token", "scoped-value", "session-tok-17ch",
                                         "sk-8char", "stored-in-keychain"};
  EXPECT_EQ(got, want);
}

// An older copy's keys.json under the home folder: every string it holds is masked, whatever
// else the file holds; a file that is not a JSON object gives nothing.
TEST_F(KnownSecretsHome, AnOlderCopysKeysFileGivesItsStrings) {
  drav::app::reset_credential_env_for_tests();
  const auto older = home() / ".drav";
  // If both were the same folder, the test would be reading the current keys file instead of the
  // older one.
  ASSERT_NE(drav::settings::config_dir(), older);
  std::filesystem::create_directories(older);
  struct Row {
    std::string text;
    std::vector<std::string> want;
  };
  // Only strings at the top level count, so nested-value is left out. A repeated key keeps its
  // last value, and escapes are decoded.
  const Row rows[] = {
      {R"({"openai":"sk-older-key","mcp:s:T":"scoped-older"})", {"scoped-older", "sk-older-key"}},
      {R"({"openai":"sk-older-key","n":5,"o":{"x":"nested-value"},"b":null})", {"sk-older-key"}},
      {R"({"k":"first-value1","k":"second-value"})", {"second-value"}},
      {R"(  {"k" : "spaced-value"}  )", {"spaced-value"}},
      {R"({"k":"esc\u00e9aped-value"})", {"esc\xC3\xA9" "aped-value"}},
      {R"(["sk-in-an-array"])", {}},
      {R"("sk-a-bare-string")", {}},
      {R"({"k":"sk-unclosed-value")", {}},
      {R"({"k":"sk-trailing-text"} x)", {}},
      {"", {}},
  };
  for (const Row& r : rows) {
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is read.
    std::ofstream(older / "keys.json", std::ios::trunc) << r.text;
    EXPECT_EQ(known_secret_values(), r.want) << r.text;
  }
}

}  // namespace
