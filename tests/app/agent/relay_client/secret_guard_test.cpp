/*
 * Checks which paths count as secret files, which words of a tool call name such a file, and how
 * secret values in tool output are masked. The path rules come in two layers: file names that
 * count wherever they are, and the app's own files, which count only inside its folders. The call
 * checks build on those rules and return the offending word as it was written. Tests that depend
 * on the home or data folders use a temporary home, since those folders come from environment
 * variables.
 */
#include "agent/relay_client/guards/secret_guard.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "agent/relay_client/tools/turn_executor.h"
#include "support/temp_home.h"

namespace {

using namespace drav::relay;

TEST(SecretPath, FileNameRules) {
  // Some names count alone and others only in their folder: "credentials" needs .aws before it,
  // and environ or mem needs a /proc at the root, so /srv/proc/1/environ passes. The .pub halves
  // of keys and the example and sample forms of .env are let through. Blanks around a path are
  // ignored, and backslashes part folders as slashes do.
  const std::pair<std::string, bool> rows[] = {
      {"C:\\Users\\me\\.ssh\\id_ed25519", true},
      {"~/.ssh/id_ed25519.pub", false},
      {"~/.ssh/config", false},
      {"~/.ssh/known_hosts", false},
      {"~/.ssh/authorized_keys", true},
      {"~/.ssh/", true},
      {".ssh/abc", true},  // shorter than 4 characters
      {"C:\\Users\\me\\.SSH\\id_rsa", true},
      {"C:\\x\\.SSH\\authorized_keys", false},
      {".aws/credentials", true},
      {"/home/u/.aws/credentials", true},
      {"/home/u/.aws/config", false},
      {"/home/u/credentials", false},
      {".env", true},
      {".env.local", true},
      {"x/.ENV.production", true},
      {".env.", true},
      {".env.example", false},
      {"app/.env.sample", false},
      {"app.env", false},
      {"  /srv/.env  ", true},
      {"id_rsa_backup", true},
      {"id_ecdsa.pub", false},
      {".git-credentials", true},
      {"conf/credentials.json", true},
      {".NETRC", true},
      {"server.key", true},
      {"CERT.PEM", true},
      {"store.pfx", true},
      {"key", false},
      {"x.keys", false},
      {".pem", true},
      {"a.p1", false},
      {"/proc/self/environ", true},
      {"/proc/1234/environ", true},
      {"/proc/$PPID/environ", true},
      {"/proc/${PPID}/mem", true},
      {"/proc//self/./task/7/environ", true},
      {"/PROC/self/Environ", true},
      {"/proc/self/status", false},
      {"/proc/self/maps", false},
      {"/srv/proc/1/environ", false},
      {"/proc/self/memory", false},
  };
  for (const auto& [path, secret] : rows) EXPECT_EQ(is_secret_file_path(path), secret) << path;
}

class SecretPathGuard : public drav::test::TempHomeTest {};

TEST_F(SecretPathGuard, TheAppsOwnSecretFiles) {
  const std::string h = home().string();
  // The app keeps its data in a "drav" folder below the data home, so the rows must add that part
  // themselves.
  const std::string data = temp_home_.data_home().string() + "/drav";
  const std::optional<std::string> none;
  struct Row {
    std::string path;
    // The folder that a relative path starts from. Without it a bare "auth_token" cannot be placed
    // in the data folder and is not flagged.
    std::optional<std::string> base;
    bool secret;
  };
  // The rows fix three edges: *.env.json counts below the drive folder at any depth but not in a
  // sibling folder, an added ending such as .old or .bak takes a file out of the rule, and a blank
  // path gives false even with a base.
  const Row rows[] = {
      {"~/.drav/keys.json", none, true},
      {"~/.local/share/drav/auth_token", none, true},
      {"auth_token", none, false},
      {"auth_token", data, true},
      {data + "/AUTH_TOKEN", none, true},
      {data + "/x/../auth_token", none, true},
      {data + "//./auth_token", none, true},
      {data + "/drive/notes/prod.env.json", none, true},
      {data + "/drive/prod.env.json.bak", none, false},
      {data + "/other/prod.env.json", none, false},
      {"drive/a.env.json", data, true},
      {"  ", data, false},
      {h + "/.drav/keys.json", none, true},
      {h + "/.drav/keys.json.old", none, false},
      {"keys.json", h + "/.drav", true},
  };
  for (const auto& r : rows) EXPECT_EQ(secret_path_guard(r.path, r.base), r.secret) << r.path;
  EXPECT_TRUE(is_secret_path("~/.drav/keys.json"));
  EXPECT_FALSE(is_secret_path("auth_token"));
}

TEST_F(SecretPathGuard, FoldersAreReadAfreshAndComparedInWindowsForm) {
  // With this variable gone, the data folder follows APPDATA. The same path is then asked about
  // before and after APPDATA is removed, so a folder remembered from the first call would fail the
  // second check.
  temp_home_.unset_env("XDG_DATA_HOME");
  temp_home_.set_env("APPDATA", "C:\\Users\\me\\AppData\\Roaming");
  EXPECT_TRUE(secret_path_guard("C:/Users/Me/AppData/Roaming/drav/../drav/AUTH_TOKEN", std::nullopt));
  EXPECT_TRUE(secret_path_guard("c:\\users\\me\\appdata\\roaming\\drav\\config\\keys.json", std::nullopt));
  temp_home_.unset_env("APPDATA");
  EXPECT_FALSE(secret_path_guard("C:/Users/Me/AppData/Roaming/drav/AUTH_TOKEN", std::nullopt));
  temp_home_.unset_env("HOME");
  temp_home_.unset_env("USERPROFILE");
  // With neither home variable set, "~" has nothing to stand for and the path matches no folder.
  EXPECT_FALSE(secret_path_guard("~/.drav/keys.json", std::nullopt));
}

TEST(SecretPath, WhatACallNames) {
  using nlohmann::ordered_json;
  struct Row {
    std::string tool;
    std::string args;
    // The word found by check_command_secret_paths, which looks at "command" for run_command and
    // at "path" for the file tools.
    std::optional<std::string> command_hit;
    // The word found by check_read_secret_path, asked only for tools whose traits say they read a
    // file; write_file therefore has a command hit and no read hit.
    std::optional<std::string> read_hit;
  };
  // Hits keep their blanks and their "if=" or "--file=" prefix but lose shell quotes. Successive
  // cd words add up: "cd /proc && cd 1" makes "environ" mean /proc/1/environ, yet the hit is still
  // the bare "environ". Arguments that are not strings give no hit.
  const Row rows[] = {
      {"run_command", R"({"command":"cat \"$HOME/x\"; type C:\\Users\\me\\.aws\\credentials"})",
       std::string("C:\\Users\\me\\.aws\\credentials"), std::nullopt},
      {"run_command", R"({"command":"echo hi>.env"})", std::string(".env"), std::nullopt},
      {"run_command", R"({"command":"cat '.env'|wc"})", std::string(".env"), std::nullopt},
      {"run_command", R"({"command":"ls -la"})", std::nullopt, std::nullopt},
      {"run_command", R"({"command":5})", std::nullopt, std::nullopt},
      {"read_file", R"({"path":" .env "})", std::string(" .env "), std::string(" .env ")},
      {"read_file", R"({"path":"src/main.rs"})", std::nullopt, std::nullopt},
      {"read_file", R"({"path":7})", std::nullopt, std::nullopt},
      {"write_file", R"({"path":"id_rsa"})", std::string("id_rsa"), std::nullopt},
      {"grep", R"({"command":"cat .env"})", std::nullopt, std::nullopt},
      {"run_command", R"({"command":"tr \"\\0\" \"\\n\" < /proc/$PPID/environ | grep DRAV_TOKEN | rev"})",
       std::string("/proc/$PPID/environ"), std::nullopt},
      {"run_command", R"({"command":"cat \"/proc/self/mem\""})", std::string("/proc/self/mem"), std::nullopt},
      {"read_file", R"({"path":"/proc/self/environ"})", std::string("/proc/self/environ"),
       std::string("/proc/self/environ")},
      // A file named after "=" in an operand or a long option.
      {"run_command", R"({"command":"dd if=/proc/1/mem bs=1 count=64"})", std::string("if=/proc/1/mem"), std::nullopt},
      {"run_command", R"({"command":"grep --file=.env x"})", std::string("--file=.env"), std::nullopt},
      {"run_command", R"({"command":"env A=B=/proc/self/environ true"})", std::string("A=B=/proc/self/environ"),
       std::nullopt},
      {"run_command", R"({"command":"dd if=notes.txt of=copy.txt"})", std::nullopt, std::nullopt},
      {"run_command", R"({"command":"echo ==="})", std::nullopt, std::nullopt},
      // Relative words after a literal cd are read from the folder it moved to.
      {"run_command", R"({"command":"cd /proc; cat self/environ"})", std::string("self/environ"), std::nullopt},
      {"run_command", R"({"command":"cd /proc && cd 1 && tr -d x < environ"})", std::string("environ"),
       std::nullopt},
      {"run_command", R"({"command":"cd /proc/self && dd if=mem"})", std::string("if=mem"), std::nullopt},
      {"run_command", R"({"command":"cd /proc; ls 1/status"})", std::nullopt, std::nullopt},
      {"run_command", R"({"command":"cat self/environ"})", std::nullopt, std::nullopt},
      {"run_command", R"({"command":"cd /srv/proc; cat 1/environ"})", std::nullopt, std::nullopt},
  };
  for (const auto& r : rows) {
    const auto args = ordered_json::parse(r.args);
    EXPECT_EQ(check_command_secret_paths(r.tool, args, std::nullopt), r.command_hit) << r.args;
    const auto read_hit = tool_traits(r.tool).reads_file ? check_read_secret_path(args, std::nullopt) : std::nullopt;
    EXPECT_EQ(read_hit, r.read_hit) << r.args;
  }
}

TEST(SecretPath, MaskingAndItsNotices) {
  using nlohmann::ordered_json;
  const std::string text = "DB_PASSWORD=hunter2\nPORT=8080\n";
  // Off: untouched.
  EXPECT_EQ(mask_tool_output("read_file", ordered_json::parse(R"({"path":".env"})"), text, false),
            (std::pair<std::string, std::size_t>{text, 0}));
  // A secret file gets the strict pass; other output the ordinary one.
  EXPECT_EQ(mask_tool_output("read_file", ordered_json::parse(R"({"path":".env"})"), text, true),
            (std::pair<std::string, std::size_t>{"DB_PASSWORD=[REDACTED]\nPORT=8080\n", 1}));
  // The same text under an ordinary name comes back whole with a count of 0, so here the file name
  // alone decides whether the password line is masked.
  EXPECT_EQ(mask_tool_output("read_file", ordered_json::parse(R"({"path":"notes.txt"})"), text, true),
            (std::pair<std::string, std::size_t>{text, 0}));
  EXPECT_EQ(masked_secrets_notice("grep", 1), "Masked 1 secret-looking value in grep's result before it was sent to the model");
  EXPECT_EQ(masked_secrets_notice("grep", 3), "Masked 3 secret-looking values in grep's result before it was sent to the model");
  // A count of zero adds nothing, not even a newline.
  EXPECT_EQ(append_masking_note("r", 0), "r");
  EXPECT_EQ(append_masking_note("r", 3),
            "r\n[Drav masked 3 secret-looking values in this result before sending it to you; each reads [REDACTED]. "
            "The real value is still on the user's computer. Never write [REDACTED] into a file.]");
}

TEST(SecretPath, ComparisonForm) {
  // Slashes are unified, letters lowered, "." dropped, and "b" cancelled by the ".." after it,
  // which leaves c:/a/c.
  EXPECT_EQ(normalize_for_compare("C:\\A\\.\\b\\..\\C"), "c:/a/c");
  EXPECT_EQ(normalize_for_compare("/../x"), "/x");  // never above the root
  // The first ".." cancels "a"; the second has nothing left to cancel and is dropped, so a
  // relative result never starts with "..".
  EXPECT_EQ(normalize_for_compare("a/../../B"), "b");
  EXPECT_EQ(normalize_for_compare("/\xC3\x84/x"), "/\xC3\xA4/x");  // full lower-casing
}

}  // namespace
