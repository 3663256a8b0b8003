#include "drav/core/redaction.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace drav::core;

namespace {

struct Case {
  const char* name;
  std::string input;
  std::string expected;
  std::size_t count;
};

const std::string kHash = "0123456789abcdef0123456789ABCDEF01234567";  // 40 hex

// Fake credentials in each vendor's shape (never real keys).
const std::string kAnthropic = "sk-ant-api03-AbCdEfGh1234567890xyz";
const std::string kOpenAi = "sk-proj-AbCdEfGh1234567890";
const std::string kStripe = "sk_live_51Hx9AbCdEf";
const std::string kWebhook = "whsec_Ab12Cd34Ef";
const std::string kGithub = "ghp_AbCdEfGh1234567890IjKl";
const std::string kGithubPat = "github_pat_11AbCdEf_1234567890";
const std::string kDravW = "dravw_Ab.12-cd_34";
const std::string kDravK = "dravk_Ab12Cd34";
const std::string kSlack = "xoxb-1234-5678-AbCd";
const std::string kGitlab = "glpat-AbCd1234EfGh5678";
const std::string kHf = "hf_AbCdEfGh1234567890";
const std::string kXai = "xai-AbCdEfGh12345678";
const std::string kGoogle = "AIzaSyA1b2C3d4E5f6G7h8I9j0";
const std::string kGoogleOauth = "ya29.a0AbCd12-_xy";
const std::string kDrav = "drav_Ab12Cd34Ef";
const std::string kAws = "AKIAIOSFODNN7EXAMPLE";
const std::string kJwt = "eyJhbGciOi.eyJzdWIiOi.SflKxwRJSM";

}  // namespace

TEST(RedactionReport, TableAndPasses) {
  const std::vector<Case> cases = {
      {"empty", "", "", 0},
      {"nothing_to_mask", "plain words and 42 numbers\n", "plain words and 42 numbers\n", 0},
      {"pem_block", "a\n-----BEGIN RSA PRIVATE KEY-----\nMIIB\nxyz\n-----END RSA PRIVATE KEY-----\nb",
       "a\n[REDACTED]\nb", 1},
      {"pem_unterminated", "x -----BEGIN CERTIFICATE-----\nMIIB\nrest", "x [REDACTED]", 1},
      {"bearer", "got Bearer abcdefgh12345678 back", "got [REDACTED] back", 1},
      // The scheme word stays part of the assignment, so the credential goes too.
      {"authorization_header", "Authorization: Bearer abc123def456", "[REDACTED]", 1},
      {"assignment_password", "password = hunter2!", "[REDACTED]", 1},
      {"assignment_caseless", "API-KEY:xyz", "[REDACTED]", 1},
      {"assignment_underscore", "my Private_Key \t= abc", "my [REDACTED]", 1},
      {"assignment_bare_key_kept", "key=abcd target=all", "key=abcd target=all", 0},
      // A long s is an "s" to caseless matching, and a no-break space is white space.
      {"assignment_long_s", "\xC5\xBF" "ecret=x", "[REDACTED]", 1},
      {"assignment_unicode_blank", "token\xC2\xA0=x", "[REDACTED]", 1},
      {"anthropic_before_openai", "k=" + kAnthropic, "k=[REDACTED]", 1},
      {"openai", kOpenAi, "[REDACTED]", 1},
      {"stripe", "use " + kStripe, "use [REDACTED]", 1},
      {"stripe_webhook", kWebhook, "[REDACTED]", 1},
      {"github", kGithub + " " + kGithubPat, "[REDACTED] [REDACTED]", 2},
      {"drav_forms", kDravW + " " + kDravK + " " + kDrav, "[REDACTED] [REDACTED] [REDACTED]", 3},
      {"slack_gitlab", kSlack + " " + kGitlab, "[REDACTED] [REDACTED]", 2},
      {"hf_xai", kHf + "," + kXai, "[REDACTED],[REDACTED]", 2},
      {"google", kGoogle + " " + kGoogleOauth, "[REDACTED] [REDACTED]", 2},
      {"aws", "id " + kAws + ".", "id [REDACTED].", 1},
      {"aws_needs_boundary", "X" + kAws, "X" + kAws, 0},
      {"jwt", "t " + kJwt, "t [REDACTED]", 1},
      {"email", "mail me: jane.doe+x@example.co.uk ok", "mail me: [REDACTED] ok", 1},
      {"commit_hash_kept", "commit " + kHash, "commit " + kHash, 0},
      {"hash_with_non_hex_replaced", "commit 0123456789abcdef0123456789ABCDEF0123456g",
       "commit [REDACTED]", 1},
      {"long_lower_kept", std::string(32, 'q'), std::string(32, 'q'), 0},
      {"long_upper_kept", std::string(32, 'Q'), std::string(32, 'Q'), 0},
      {"long_with_digit", std::string(31, 'q') + "7", "[REDACTED]", 1},
      {"long_mixed_case", std::string(16, 'q') + std::string(16, 'Q'), "[REDACTED]", 1},
      {"long_after_multibyte", "\xC3\xA9" + std::string(31, 'q') + "7!", "\xC3\xA9[REDACTED]!", 1},
      {"long_after_invalid_byte", "\xFF" + std::string(31, 'q') + "7", "\xFF[REDACTED]", 1},
      {"long_runs_apart", std::string(31, 'q') + "7." + std::string(31, 'Q') + "7",
       "[REDACTED].[REDACTED]", 2},
      {"long_31_kept", std::string(30, 'q') + "7", std::string(30, 'q') + "7", 0},
      {"export_16", "export DATABASE_URL=abcdefghijklmnop", "export DATABASE_URL=[REDACTED]", 1},
      {"export_15", "export DATABASE_URL=abcdefghijklmno", "export DATABASE_URL=abcdefghijklmno", 0},
      // The name's capital at the last byte of an eight-byte run, at the next one, and in a
      // text too short for a run.
      {"export_name_at_7", "123456 DATABASE_URL=abcdefghijklmnop", "123456 DATABASE_URL=[REDACTED]", 1},
      {"export_name_at_8", "1234567 DATABASE_URL=abcdefghijklmnop", "1234567 DATABASE_URL=[REDACTED]", 1},
      {"export_short_name", "A_B=abcdefghijklmnop", "A_B=[REDACTED]", 1},
      {"export_no_keyword", "  DATABASE_URL = abcdefghijklmnop\n",
       "  DATABASE_URL = [REDACTED]\n", 1},
      // Row 2 knows API_KEY, so the table pass takes name and value first.
      {"export_api_key", "export API_KEY=abcdefghijklmnopqrst", "export [REDACTED]", 1},
  };
  for (const auto& c : cases) {
    auto r = redact_report_text(c.input, true);
    EXPECT_EQ(r.text, c.expected) << c.name;
    EXPECT_EQ(r.count, c.count) << c.name;
  }
}

TEST(RedactionReport, PathWords) {
  const std::vector<Case> cases = {
      {"ssh_key", "read ~/.ssh/id_ed25519 now", "read [REDACTED] now", 1},
      {"dotenv_quoted_comma", "files: \"./config/.env.local\", done",
       "files: [REDACTED] done", 1},
      {"aws_folder", "(/home/u/.aws/credentials);", "[REDACTED]", 1},
      {"env_exact", "cat ./.env", "cat [REDACTED]", 1},
      {"trailing_stop_stripped", "see ./.env.", "see [REDACTED]", 1},
      {"envrc_kept", "cat ./.envrc", "cat ./.envrc", 0},
      {"pem_file", "/etc/ssl/site.pem", "[REDACTED]", 1},
      {"p12_file", "~/certs/id.p12", "[REDACTED]", 1},
      {"key_without_slash_kept", "notes.key", "notes.key", 0},
      {"windows_path_kept", "C:\\Users\\me\\.ssh\\id_rsa", "C:\\Users\\me\\.ssh\\id_rsa", 0},
      {"case_sensitive", "/x/.ENV /x/a.PEM", "/x/.ENV /x/a.PEM", 0},
      {"plain_path_kept", "/usr/bin/env", "/usr/bin/env", 0},
      // Tabs do not split words: the whole tab-joined word goes.
      {"tab_joined", "a\t/x/.env b", "[REDACTED] b", 1},
      {"layout_kept", "  two  spaces\n/k/a.key\n\n", "  two  spaces\n[REDACTED]\n\n", 1},
  };
  for (const auto& c : cases) {
    auto r = redact_report_text(c.input, true);
    EXPECT_EQ(r.text, c.expected) << c.name;
    EXPECT_EQ(r.count, c.count) << c.name;
  }
}

TEST(RedactionReport, PathsOffLeavesTextByteForByte) {
  const std::string text = "read ~/.ssh/id_ed25519\tand\r\n./config/.env.local,\n";
  auto r = redact_report_text(text, false);
  EXPECT_EQ(r.text, text);
  EXPECT_EQ(r.count, 0u);
}

TEST(RedactionReport, InvalidUtf8AndMarkersSurvive) {
  const std::string text = "\xFF\xFE token=abc \xC3 " + kGithub + " \xE2\x82";
  auto r = redact_report_text(text, true);
  EXPECT_EQ(r.text, "\xFF\xFE [REDACTED] \xC3 [REDACTED] \xE2\x82");
  EXPECT_EQ(r.count, 2u);
}

TEST(RedactionSecrets, SettingsLines) {
  const std::vector<Case> cases = {
      {"secret_name_keeps_layout", "  \"db_password\" : 'x',  \n", "  \"db_password\" : [REDACTED],  \n", 1},
      {"dotted_lower_name", "service.auth.token=abc", "service.auth.token=[REDACTED]", 1},
      {"pin_inside_name", "SHIPPING_URL=https://example.com", "SHIPPING_URL=[REDACTED]", 1},
      {"nested_block_kept", "secrets: {\napi_key: [\n", "secrets: {\napi_key: [\n", 0},
      {"empty_value_kept", "TOKEN=\n", "TOKEN=\n", 0},
      {"port_kept", "PORT=8080", "PORT=8080", 0},
      {"bool_kept", "debug: true", "debug: true", 0},
      {"level_kept", "LOG_LEVEL=Warning", "LOG_LEVEL=Warning", 0},
      {"mode_word_kept", "mode = fast-path", "mode = fast-path", 0},
      {"abs_path_kept", "HOME_DIR=/usr/local/share", "HOME_DIR=/usr/local/share", 0},
      {"plain_url_kept", "ENDPOINT=https://api.example.com", "ENDPOINT=https://api.example.com", 0},
      {"url_port_path_kept", "ENDPOINT=http://127.0.0.1:8080/v/api_x",
       "ENDPOINT=http://127.0.0.1:8080/v/api_x", 0},
      {"url_version_in_path", "ENDPOINT=https://api.example.com/v1", "ENDPOINT=[REDACTED]", 1},
      {"url_query", "ENDPOINT=https://api.example.com/?q=x", "ENDPOINT=[REDACTED]", 1},
      {"url_userinfo", "ENDPOINT=https://u:p@example.com", "ENDPOINT=[REDACTED]", 1},
      {"path_with_space", "DIR=/srv/my data", "DIR=[REDACTED]", 1},
      {"path_with_random_segment", "DIR=/srv/AbCdEfGh12345678", "DIR=[REDACTED]", 1},
      {"quoted_empty", "NAME=\"\"", "NAME=[REDACTED]", 1},
      {"random_value", "NAME=Xy12", "NAME=[REDACTED]", 1},
      {"carriage_return_in_value", "NAME=Xy12\r\nPORT=1\n", "NAME=[REDACTED]\nPORT=1\n", 1},
      // git's configuration through the environment: a plain word is a setting, not a secret.
      {"git_config_value_word", "GIT_CONFIG_VALUE_3=never", "GIT_CONFIG_VALUE_3=never", 0},
      {"git_config_value_capital_word", "GIT_CONFIG_VALUE_0=Never\nGIT_CONFIG_VALUE_1=utf8", "GIT_CONFIG_VALUE_0=Never\nGIT_CONFIG_VALUE_1=utf8", 0},
      {"git_config_value_token", "GIT_CONFIG_VALUE_1=ghp_Xy12AbCdEf", "GIT_CONFIG_VALUE_1=[REDACTED]", 1},
      {"git_config_value_header", "GIT_CONFIG_VALUE_2=Authorization: Bearer abc", "GIT_CONFIG_VALUE_2=[REDACTED]", 1},
      {"git_config_value_random", "GIT_CONFIG_VALUE_4=aZ3kP9qL2mX7", "GIT_CONFIG_VALUE_4=[REDACTED]", 1},
      {"git_config_key_kept_masked", "GIT_CONFIG_KEY_3=never", "GIT_CONFIG_KEY_3=[REDACTED]", 1},
  };
  for (const auto& c : cases) {
    auto r = redact_secrets(c.input, true);
    EXPECT_EQ(r.text, c.expected) << c.name;
    EXPECT_EQ(r.count, c.count) << c.name;
  }
}

TEST(RedactionSecrets, TablePassContextAndExport) {
  const std::vector<Case> cases = {
      {"email_kept", "mail jane@example.com", "mail jane@example.com", 0},
      {"token_replaced", "key " + kGithub, "key [REDACTED]", 1},
      {"token_at_start", kGithub, "[REDACTED]", 1},
      {"glued_token_kept", "x" + kGithub, "x" + kGithub, 0},
      {"bearer_plain_word_kept", "Bearer abcdefghij", "Bearer abcdefghij", 0},
      {"bearer_mixed", "Bearer abcdefgh12", "[REDACTED]", 1},
      {"pem", "-----BEGIN KEY-----\nx\n-----END KEY-----", "[REDACTED]", 1},
      {"dotenv_left_when_not_full", "password=hunter2", "password=hunter2", 0},
      {"long_token_left_when_not_full", std::string(31, 'q') + "7", std::string(31, 'q') + "7", 0},
      {"export_literal_secret", "export SERVICE_ID=Ab12Cd34Ef56Gh78", "export SERVICE_ID=[REDACTED]", 1},
      {"export_env_reference", "export SERVICE_ID=process.env.SERVICE_ID||'dev'",
       "export SERVICE_ID=process.env.SERVICE_ID||'dev'", 0},
      {"export_env_index", "CONFIG_VALUE=os.environ['SERVICE_KEY']",
       "CONFIG_VALUE=os.environ['SERVICE_KEY']", 0},
      {"export_url_kept", "export SERVICE_URL=https://Example.com/X1", "export SERVICE_URL=https://Example.com/X1", 0},
      {"export_url_creds", "export SERVICE_URL=https://u:Pw1@example.com", "export SERVICE_URL=[REDACTED]", 1},
      {"export_variable_kept", "export SERVICE_ID=$OTHER_SERVICE_ID1", "export SERVICE_ID=$OTHER_SERVICE_ID1", 0},
  };
  for (const auto& c : cases) {
    auto r = redact_secrets(c.input, false);
    EXPECT_EQ(r.text, c.expected) << c.name;
    EXPECT_EQ(r.count, c.count) << c.name;
  }
}

TEST(RedactionSecrets, FullAddsLongTokensAndCountsEveryPass) {
  const std::string text = "API_TOKEN=abc\n" + kGithub + " " + std::string(31, 'q') + "7 " + kHash;
  auto r = redact_secrets(text, true);
  EXPECT_EQ(r.text, "API_TOKEN=[REDACTED]\n[REDACTED] [REDACTED] " + kHash);
  EXPECT_EQ(r.count, 3u);
}

TEST(RedactionLooksSecret, Answers) {
  struct L {
    std::string text;
    bool secret;
  };
  const std::vector<L> cases = {
      {"", false},
      {"hello world", false},
      {"jane@example.com", false},
      {kHash, false},
      {std::string(40, 'z'), false},
      {"x" + kGithub, true},  // no context test here
      {"password: x", true},
      {"-----BEGIN X-----", true},
      {std::string(31, 'q') + "7", true},
  };
  for (const auto& c : cases) EXPECT_EQ(looks_secret(c.text), c.secret) << c.text;
}

TEST(RedactionHelpers, CodeReferencesAndLiterals) {
  struct V {
    const char* value;
    bool secret;
  };
  const std::vector<V> values = {
      {"process.env.API_TOKEN", false},
      {"process.env.API_TOKEN||'fallback'", false},
      {"process.env.API_TOKEN ?? 'x'", true},  // a space is no operator
      {"os.environ['SERVICE_KEY']", false},
      {"os.getenv(\"SERVICE_KEY\",10)", false},
      {"os.getenv(\"SERVICE_KEY\", 10)", true},  // a space inside a call
      {"Config.Secret.Value1", true},  // capitalised chain without a call
      {"config.secret.value1", false},
      {"AbCdEf1234567890", true},
      {"abcdefghijklmnop", false},  // not mixed
      {"'Xy9AbCdEf123456'", true},
      {"env['AbCdEfGh12345678AbCd']", true},  // long literal that is itself secret
      {"https://example.com/X1", false},
      {"https://u:P1@example.com", true},
      {"$HOME_Dir1", false},
  };
  for (const auto& v : values) EXPECT_EQ(value_looks_secret(v.value), v.secret) << v.value;

  EXPECT_EQ(identifier_prefix("abcdefg"), 7u);
  EXPECT_EQ(identifier_prefix("abc1defgh"), std::nullopt);    // long, digit and lower
  EXPECT_EQ(identifier_prefix("ABC1DEFGH"), 9u);
  EXPECT_EQ(identifier_prefix(std::string(24, 'A')), 24u);
  EXPECT_EQ(identifier_prefix(std::string(25, 'A')), std::nullopt);
  EXPECT_EQ(identifier_prefix("1abc"), std::nullopt);
  EXPECT_EQ(code_reference("word"), (std::pair<bool, std::size_t>{false, 4}));
  EXPECT_EQ(code_reference("f(x)"), (std::pair<bool, std::size_t>{false, 1}));
  EXPECT_EQ(code_reference("f(a.b)+1"), (std::pair<bool, std::size_t>{true, 6}));
  EXPECT_EQ(code_reference("a.b(1"), (std::pair<bool, std::size_t>{true, 5}));  // unclosed
  EXPECT_EQ(quoted_literal("'abc' rest"), (std::pair<bool, std::size_t>{true, 5}));
  EXPECT_EQ(quoted_literal("\"open"), (std::pair<bool, std::size_t>{true, 5}));
  EXPECT_EQ(quoted_literal("x"), (std::pair<bool, std::size_t>{false, 1}));
  EXPECT_EQ(trim_quotes("\"'a'\"'"), "a");
  EXPECT_EQ(normalise_env_name("db.pass-word"), "DB_PASS_WORD");
  EXPECT_TRUE(is_plain_word("WARNING"));
  EXPECT_FALSE(is_plain_word("warnings"));
  EXPECT_TRUE(looks_mixed("a1"));
  EXPECT_TRUE(looks_mixed("aB"));
  EXPECT_FALSE(looks_mixed("ab-CD"[0] == 'a' ? "abc" : ""));
  EXPECT_TRUE(is_plain_url("http://[::1]:8080/x"));
  EXPECT_FALSE(is_plain_url("http://[]/x"));
  EXPECT_FALSE(is_plain_url("http://host:123456"));
  EXPECT_TRUE(is_plain_url("http://host:"));
  EXPECT_FALSE(is_plain_url("HTTP://host"));
}

TEST(RedactionTable, TwentyOneRowsInOrder) {
  ASSERT_EQ(redaction_pattern_count(), 21u);
  EXPECT_EQ(redaction_pattern_kind(0), RedactionKind::PemBlock);
  EXPECT_EQ(redaction_pattern_kind(1), RedactionKind::Assignment);
  for (std::size_t i = 2; i < 20; ++i) EXPECT_EQ(redaction_pattern_kind(i), RedactionKind::Token);
  EXPECT_EQ(redaction_pattern_kind(20), RedactionKind::Email);
}

TEST(RedactionReport, LongRunsStayLinear) {
  // Runs that would make a naive e-mail or settings scan quadratic.
  std::string text(2'000'000, 'a');
  text += "@x.io " + std::string(500'000, ' ') + "b\nNAME=" + std::string(300'000, ' ') + "x  \n";
  auto r = redact_report_text(text, true);
  EXPECT_EQ(r.count, 1u);
  auto s = redact_secrets(text, true);
  EXPECT_EQ(s.count, 0u);  // "x" is a mode word
}

TEST(RedactionReport, HugeUnterminatedPemIsMaskedWhole) {
  // Long enough that a default engine step limit would stop the lazy body scan.
  std::string text = "-----BEGIN OPENSSH PRIVATE KEY-----\n";
  const std::string body = "abc def ghi\n";
  text.reserve(52u << 20);
  while (text.size() < (51u << 20)) text += body;
  auto r = redact_report_text(text, true);
  EXPECT_EQ(r.text, "[REDACTED]");
  EXPECT_EQ(r.count, 1u);
}
