/*
 * Pins the environment pairs that neutralize git settings able to start other programs. The tests
 * compare the fixed pairs, the table that gives a key its neutral value, and the pairs added for
 * keys found in a configuration. They travel as GIT_CONFIG_COUNT with numbered KEY and VALUE
 * variables, which git reads as configuration. The last test checks a ready-made command and then
 * runs real git, so git must be installed.
 */
#include "drav/platform/safe_git.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/git_fixtures.h"

namespace drav::platform {
namespace {

std::map<std::string, std::string> as_map(const EnvPairs& pairs) { return {pairs.begin(), pairs.end()}; }

// The (key, value) configuration pairs after the fixed ones, in order.
std::vector<std::pair<std::string, std::string>> extra_config(const EnvPairs& pairs) {
  // Expects pairs built without hooks: these hold six fixed entries, numbered 0 to 5, so the found
  // keys start at 6. A gap in the numbering makes at() throw, which fails the test.
  auto env = as_map(pairs);
  std::vector<std::pair<std::string, std::string>> out;
  int n = std::stoi(env.at("GIT_CONFIG_COUNT"));
  for (int i = 6; i < n; ++i)
    out.emplace_back(env.at("GIT_CONFIG_KEY_" + std::to_string(i)), env.at("GIT_CONFIG_VALUE_" + std::to_string(i)));
  return out;
}

TEST(SafeGitSettings, FixedPairsInOrderWithAndWithoutHooks) {
  EnvPairs want{{"GIT_CONFIG_COUNT", "6"},
                {"GIT_CONFIG_KEY_0", "core.fsmonitor"},        {"GIT_CONFIG_VALUE_0", "false"},
                {"GIT_CONFIG_KEY_1", "core.pager"},            {"GIT_CONFIG_VALUE_1", "cat"},
                {"GIT_CONFIG_KEY_2", "core.alternateRefsCommand"}, {"GIT_CONFIG_VALUE_2", ""},
                {"GIT_CONFIG_KEY_3", "protocol.ext.allow"},    {"GIT_CONFIG_VALUE_3", "never"},
                {"GIT_CONFIG_KEY_4", "log.showSignature"},     {"GIT_CONFIG_VALUE_4", "false"},
                {"GIT_CONFIG_KEY_5", "core.hooksPath"},        {"GIT_CONFIG_VALUE_5", "/dev/null"},
                {"GIT_OPTIONAL_LOCKS", "0"},                   {"GIT_TERMINAL_PROMPT", "0"},
                {"GIT_PAGER", "cat"},                          {"GIT_PROXY_COMMAND", ""}};
  EXPECT_EQ(apply_safe_git_settings({}, false), want);

  auto with_hooks = apply_safe_git_settings({}, true);
  // With hooks allowed, core.hooksPath is left out. It is the last fixed entry, so the count drops
  // to 5, two pairs vanish and no other index moves.
  EXPECT_EQ(with_hooks.front(), (std::pair<std::string, std::string>{"GIT_CONFIG_COUNT", "5"}));
  EXPECT_EQ(with_hooks.size(), want.size() - 2);
  for (auto& [k, v] : with_hooks) EXPECT_NE(v, "core.hooksPath");
}

TEST(SafeGitSettings, NeutralValuesByTheKeyTable) {
  // An empty optional means the key needs no override, while an empty string is itself the neutral
  // value. The subsection is what lies between the first and the last dot, so it may hold dots, as
  // in gpg.a.b.program. Some keys need one (diff.x.command) and others must not have one
  // (diff.external).
  struct Case {
    const char* key;
    std::optional<std::string> want;
  } cases[] = {
      {"gpg.program", "gpg"},          {"gpg.SSH.program", "ssh-keygen"}, {"gpg.ssh.program", "ssh-keygen"},
      {"gpg.X509.program", "gpgsm"},   {"gpg.other.program", "gpg"},      {"gpg.a.b.program", "gpg"},
      {"diff.x.command", ""},          {"diff.x.textconv", ""},           {"diff.command", std::nullopt},
      {"diff.external", ""},           {"diff.x.external", std::nullopt}, {"core.editor", ""},
      {"core.askpass", ""},            {"core.sshcommand", "ssh"},        {"Core.SshCommand", "ssh"},
      {"core.sub.sshcommand", std::nullopt}, {"merge.x.driver", ""},      {"merge.driver", std::nullopt},
      {"filter.lfs.clean", ""},        {"filter.lfs.smudge", ""},         {"filter.lfs.process", ""},
      {"filter.lfs.required", "false"}, {"filter.lfs.textconv", std::nullopt}, {"sequence.editor", ""},
      {"submodule.recurse", "false"},  {"credential.helper", ""},         {"credential.https://h.example.helper", ""},
      {"user.name", std::nullopt},     {"nodot", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(neutral_git_value(c.key), c.want) << c.key;
}

TEST(SafeGitSettings, FoundKeysSortedByBytesAndDeduplicated) {
  // Nine keys go in and six come out: gpg.program is given twice, and user.name and
  // filter.lfs.textconv have no neutral value. Byte order puts gpg.SSH.program before gpg.program,
  // as capitals sort before small letters.
  auto extra = extra_config(apply_safe_git_settings(
      {"gpg.program", "user.name", "gpg.SSH.program", "filter.lfs.required", "filter.lfs.textconv", "gpg.program",
       "core.sshCommand", "credential.helper", "credential.https://h.example.helper"},
      false));
  std::vector<std::pair<std::string, std::string>> want{
      {"core.sshCommand", "ssh"}, {"credential.helper", ""},    {"credential.https://h.example.helper", ""},
      {"filter.lfs.required", "false"}, {"gpg.SSH.program", "ssh-keygen"}, {"gpg.program", "gpg"}};
  EXPECT_EQ(extra, want);
}

TEST(SafeGitPlain, PlainCommandCarriesTheFixedOverrides) {
  drav::testing::TempDir d;
  auto cmd = plain_git_command(d.path());
  EXPECT_EQ(cmd.program(), "git");
  EXPECT_EQ(cmd.working_dir(), d.path());
  EXPECT_EQ(cmd.stdin_kind(), Stdio::Kind::Null);
  EXPECT_EQ(cmd.stdout_kind(), Stdio::Kind::Inherit);
  EXPECT_EQ(cmd.stderr_kind(), Stdio::Kind::Null);
  EXPECT_TRUE(cmd.scrubs_secrets());
  EXPECT_EQ(cmd.env_value("GIT_CONFIG_COUNT"), "6");
  // Index 5 being core.hooksPath shows that the plain command is built with hooks off.
  EXPECT_EQ(cmd.env_value("GIT_CONFIG_KEY_5"), "core.hooksPath");
  // Real git sees the overrides.
  drav::testing::GitSandbox sandbox;
  cmd.args({"config", "--get", "core.pager"});
  auto out = cmd.output();
  ASSERT_TRUE(out);
  EXPECT_EQ(out->stdout_text, "cat\n");
}

}  // namespace
}  // namespace drav::platform
