// MCP server import into real files of a temporary home: the block's servers, the checks every
// definition from outside passes, references resolved from a stubbed login shell, and
// library.json's records; checksums against Python's hashlib.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include <fmt/format.h>

#include "agent/mcp/key_store.h"
#include "agent/mcp/mcp_import.h"
#include "drav/core/file_read.h"
#include "drav/core/json/value.h"
#include "drav/shell/login_env.h"
#include "library/settings_file.h"
#include "settings/data_dirs.h"
#include "support/failure_text.h"
#include "support/temp_home.h"

namespace drav::agent::mcp::import_tests {
namespace {

namespace fs = std::filesystem;

// A missing or unparsable file becomes a default value, so the test fails on a comparison instead
// of on reading an empty result.
json::Value read_json_file(const fs::path& p) {
  auto v = json::parse_value(core::read_whole_file(p).value_or(""));
  return v ? *v : json::Value();
}

// The key store is reset before and after each test, so a secret saved by one import cannot answer
// a lookup in another test.
class McpImport : public test::TempHomeTest {
 protected:
  void SetUp() override {
    reset_key_store_for_tests();
    fs::create_directories(settings::config_dir());
  }
  void TearDown() override { reset_key_store_for_tests(); }
  fs::path user_file() const { return settings::config_dir() / "mcp.json"; }
  json::Value library() const { return read_json_file(settings::config_dir() / "library.json"); }
};

TEST(McpImportRules, NamesReferencesAndChecks) {
  // No message means the name is accepted. Length is counted after trimming: 60 letters and "1.-_"
  // make exactly 64 and pass, 65 fail, and three spaces count as an empty name. The message shows
  // a bad tab as \t, so the reader can see it.
  const std::pair<std::string, std::optional<std::string>> names[] = {
      {"files", std::nullopt},
      {"  padded  ", std::nullopt},
      {std::string(60, 'a') + "1.-_", std::nullopt},
      {"two words", "\"two words\" was not added \u2014 its name has ' ' in it, and a server name is letters, digits, '-', '_' and '.'."},
      {std::string(65, 'a'), "\"" + std::string(65, 'a') + "\" was not added \u2014 a server name is 1\u201364 characters."},
      {"   ", "\"\" was not added \u2014 a server name is 1\u201364 characters."},
      {"a\tb", "\"a\tb\" was not added \u2014 its name has '\\t' in it, and a server name is letters, digits, '-', '_' and '.'."},
  };
  for (const auto& [name, want] : names) EXPECT_EQ(validate_mcp_server_name(name), want) << name;

  // There are three outcomes: a name, an empty string for a reference that names nothing, and
  // nullopt for a plain literal. "$TO-KEN" is a literal because of its dash, so it would be
  // treated as a value and not looked up.
  const std::pair<std::string, std::optional<std::string>> refs[] = {
      {"${env:TOKEN}", "TOKEN"}, {" ${env: TOKEN } ", "TOKEN"}, {"${TOKEN}", "TOKEN"}, {"$TOKEN", "TOKEN"},
      {"${env:}", ""},           {"plain", std::nullopt},       {"$TO-KEN", std::nullopt}, {"${}", ""}, {"$", ""},
  };
  for (const auto& [value, want] : refs) EXPECT_EQ(env_reference_name(value), want) << value;

  // Builds either a remote entry or a local one: giving a URL leaves the command empty, and
  // without one the command is node.
  auto entry = [](std::optional<std::string> url, std::optional<std::string> type, TextPairs env = {}, TextPairs headers = {}) {
    McpServerEntry e;
    e.name = "s";
    e.command = url ? "" : "node";
    e.url = std::move(url);
    e.type = std::move(type);
    e.env = std::move(env);
    e.headers = std::move(headers);
    return e;
  };
  using library::LibrarySource;
  // The path alone decides, since the host is an arbitrary one, and the check holds even for the
  // user's own entries.
  EXPECT_EQ(check_mcp_server_entry(entry("https://x.example/v1/mcp/gw/abc", std::nullopt), LibrarySource::user),
            "its URL names Drav's own connector gateway path, and Drav sends your sign-in there; add the connector from "
            "Settings \u25B8 Connectors instead");
  EXPECT_EQ(check_mcp_server_entry(entry("https://x.example/mcp", "sse"), LibrarySource::user),
            "it uses the older SSE transport; Drav speaks Streamable HTTP (the same `url` entry without `\"type\": "
            "\"sse\"`, if the server offers it)");
  // The type is compared by exact case: "sse" is refused above, while "SSE" passes.
  EXPECT_EQ(check_mcp_server_entry(entry("https://x.example/mcp", "SSE"), LibrarySource::user), std::nullopt);
  const std::string secret = "sk-abcdefghijklmnopqrstuvwxyz012345";
  const std::string refusal =
      "its environment value API_KEY looks like a secret, and a shared file may hold only the NAME. Leave the value "
      "empty in the file; each person adds it on their own computer by pasting the block in Settings \u25B8 Library, "
      "where the value goes to the keychain";
  // The source decides here: the same literal secret is refused for a project and accepted for the
  // user.
  EXPECT_EQ(check_mcp_server_entry(entry(std::nullopt, std::nullopt, {{"API_KEY", secret}}), LibrarySource::project), refusal);
  EXPECT_EQ(check_mcp_server_entry(entry(std::nullopt, std::nullopt, {{"API_KEY", secret}}), LibrarySource::user), std::nullopt);
  // A reference holds only a name, so it may stand in a shared file.
  EXPECT_EQ(check_mcp_server_entry(entry(std::nullopt, std::nullopt, {{"API_KEY", "${env:API_KEY}"}}), LibrarySource::workspace),
            std::nullopt);
  // A reference inside longer text is accepted as well; the header value need not be the reference
  // alone.
  EXPECT_EQ(check_mcp_server_entry(entry("https://x.example/mcp", std::nullopt, {}, {{"Authorization", "Bearer ${TOKEN}"}}),
                                   LibrarySource::project),
            std::nullopt);
}

TEST_F(McpImport, ServersBeatMcpServersAndTheRecordHoldsTheChecksum) {
  // The name dup stands in both groups with different commands, to show which one is used. The
  // other entries mix good servers with one example of each reason to skip.
  const std::string block = R"({"mcpServers":{"dup":{"command":"old"},"files":{"command":"npx","args":["-y","pkg"],
    "env":{"API_KEY":"  abc=def  ","EMPTY":""}},"gw":{"url":"https://h.example/v1/mcp/gw/x"},
    "stream":{"url":"https://h.example/sse","type":"sse"},"bad name":{"command":"x"},"none":{"args":["x"]},
    "upper":{"url":"https://h.example/mcp","type":"SSE"}},
    "servers":{"dup":{"command":"new"}}})";
  auto got = import_mcp_servers(block, false, std::nullopt, "a pasted mcpServers block");
  ASSERT_TRUE(got) << got.error().message;
  // dup comes last because it is taken from "servers", after what is left of "mcpServers", and it
  // is listed once. One bad entry does not stop the good ones.
  EXPECT_EQ(got->added, (std::vector<std::string>{"files", "upper", "dup"}));
  // The skipped servers are reported in order of name, not in the order of the block: gw stands
  // before "bad name" in the text but after it here.
  EXPECT_EQ(got->skipped,
            (std::vector<std::string>{
                "\"bad name\" was not added \u2014 its name has ' ' in it, and a server name is letters, digits, '-', '_' and '.'.",
                "\"gw\" was not added \u2014 its URL names Drav's own connector gateway path, and Drav sends your sign-in "
                "there; add the connector from Settings \u25B8 Connectors instead.",
                "\"none\" was not added \u2014 it names no `command` and no `url`.",
                "\"stream\" was not added \u2014 it uses the older SSE transport; Drav speaks Streamable HTTP (the same "
                "`url` entry without `\"type\": \"sse\"`, if the server offers it)."}));
  EXPECT_TRUE(got->warnings.empty());
  const json::Value mcp = read_json_file(user_file());
  EXPECT_EQ(mcp["servers"]["dup"]["command"], "new");
  // The name stays in the file with an empty value, while the literal itself goes to the key
  // store.
  EXPECT_EQ(mcp["servers"]["files"]["env"]["API_KEY"], "");
  // Searches the raw text, so a copy of the secret under any other member would be found too.
  EXPECT_EQ(core::read_whole_file(user_file()).value_or("").find("abc=def"), std::string::npos);
  // The literal is stored trimmed; the empty one is dropped.
  EXPECT_EQ(server_secret_lookup(custom_secret_scope("files"), "API_KEY"), "abc=def");
  EXPECT_EQ(server_secret_lookup(custom_secret_scope("files"), "EMPTY"), std::nullopt);
  // Python's hashlib over the six parts, each after its length: values take no part.
  const fs::path digest = home() / "digest";
  // The arguments are joined by a zero byte, and so are the variable names. EMPTY is hashed as a
  // name although its value was dropped. Since values are left out, a changed secret keeps the
  // same checksum. The doubled backslashes leave the zero bytes for Python to make, as a shell
  // argument cannot hold one.
  ASSERT_EQ(std::system(("/usr/bin/python3 -c 'import hashlib\n"
                         "h=hashlib.sha256()\n"
                         "for p in [b\"files\", b\"npx\", b\"-y\\0pkg\", b\"API_KEY\\0EMPTY\", b\"\", b\"\"]:\n"
                         "  h.update(len(p).to_bytes(8,\"little\")+p)\n"
                         "print(h.hexdigest(), end=\"\")' > '" + digest.string() + "'")
                            .c_str()),
            0);
  const json::Value lib = library();
  // The "?" stands in when the digest file cannot be read, so two missing values cannot pass as
  // equal.
  EXPECT_EQ(lib["imported"]["mcp:files"]["sha256"], core::read_whole_file(digest).value_or("?"));
  EXPECT_EQ(lib["imported"]["mcp:files"]["imported_from"], "a pasted mcpServers block");
  // mcp.json carries the same checksum as library.json, so the entry and its import record can be
  // matched.
  EXPECT_EQ(mcp["servers"]["files"]["imported"]["sha256"], lib["imported"]["mcp:files"]["sha256"]);

  // Turned on, then imported again: one entry, a fresh record, and off again.
  ASSERT_EQ(library::update_library_state([](library::LibrarySettings& s) { s.enabled.insert("mcp:files"); }), std::nullopt);
  // Importing a name again replaces its entry. The new definition must be turned on again, because
  // approval of the old command says nothing about the new one.
  ASSERT_TRUE(import_mcp_servers(R"({"servers":{"files":{"command":"npx"}}})", false, std::nullopt, "again"));
  const json::Value after = library();
  EXPECT_EQ(std::find(after["enabled"].begin(), after["enabled"].end(), "mcp:files"), after["enabled"].end());
  EXPECT_EQ(after["imported"]["mcp:files"]["imported_from"], "again");
  // Still files, upper and dup: the repeated import added no second entry and removed no other
  // server.
  EXPECT_EQ(read_json_file(user_file())["servers"].size(), 3u);
}

TEST_F(McpImport, ReferencesComeFromTheLoginShellOrWarn) {
  // The stub replaces the real login shell, so the result does not depend on the profile of
  // whoever runs the tests.
  shell::set_login_env_capture_step([] { return std::optional<shell::EnvMap>(shell::EnvMap{{"SHELL_TOKEN", "from-shell"}}); });
  // The capture has to run before the import, which looks up references in what it stored.
  ASSERT_TRUE(shell::try_capture_login_env());
  temp_home_.set_env("DRAV_OWN_VALUE", "from-drav");
  // Makes sure the third reference fails even if the machine running the tests happens to set that
  // name.
  temp_home_.unset_env("NOT_SET_ANYWHERE");
  // Three spellings with three outcomes: A is found in the login shell, B in Drav's own
  // environment and C nowhere.
  auto got = import_mcp_servers(
      R"({"mcpServers":{"s":{"command":"x","env":{"A":"${env:SHELL_TOKEN}","B":"$DRAV_OWN_VALUE","C":"${NOT_SET_ANYWHERE}"}}}})",
      false, std::nullopt, "fx.json");
  ASSERT_TRUE(got) << got.error().message;
  EXPECT_EQ(got->added, std::vector<std::string>{"s"});
  EXPECT_EQ(server_secret_lookup(custom_secret_scope("s"), "A"), "from-shell");
  EXPECT_EQ(server_secret_lookup(custom_secret_scope("s"), "B"), "from-drav");
  // An unresolved reference stores nothing, not even an empty secret. The server is still added
  // and the user gets a warning instead.
  EXPECT_EQ(server_secret_lookup(custom_secret_scope("s"), "C"), std::nullopt);
  // The warning repeats the reference as it was written, braces included, and names the user's own
  // file as a place for the value.
  EXPECT_EQ(got->warnings,
            std::vector<std::string>{"s: C refers to ${NOT_SET_ANYWHERE}, which is not set on this computer, so the server "
                                     "starts without it. Put the value in " +
                                     user_file().string() +
                                     " \u2014 the \"C\" entry under \"s\" \u2014 or set NOT_SET_ANYWHERE in your shell "
                                     "profile and add the block again."});
  // The project's wording, and the project's file with its own top member.
  fs::create_directories(home() / "repo" / ".git");
  // A bare map of servers without a wrapping member is accepted too. The flag and the folder send
  // it to the project's file instead of the user's.
  auto project = import_mcp_servers(R"({"t":{"command":"y","env":{"C":"$NOT_SET_ANYWHERE"}}})", true, home() / "repo", "p");
  ASSERT_TRUE(project) << project.error().message;
  // The advice differs from the user's case: it must not suggest typing the value into a file that
  // is shared.
  EXPECT_EQ(project->warnings,
            std::vector<std::string>{"t: C refers to $NOT_SET_ANYWHERE, which is not set on this computer, so the server "
                                     "starts without it. A project's file holds names only: set NOT_SET_ANYWHERE in your "
                                     "shell profile, restart Drav, and add the block again \u2014 its value then goes to "
                                     "this computer's keychain."});
  // The project's file keeps its servers under "mcpServers", where the user's file has "servers".
  EXPECT_EQ(read_json_file(home() / "repo" / ".drav" / "mcp.json")["mcpServers"]["t"]["command"], "y");
}

TEST_F(McpImport, WholeBlockRefusalsChangeNothing) {
  // In a bare map one member without a command or URL, here b, means the text is not taken as
  // servers at all, so a is not added either. Under "mcpServers" such an entry is only skipped.
  // When every server is skipped the import fails and carries the reasons in its message.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"mcpServers":{}})", "No servers found. Paste a block like {\"mcpServers\": {\"name\": {\"command\": \u2026}}}."},
      {R"({"a":{"command":"x"},"b":{"args":[]}})",
       "No servers found. Paste a block like {\"mcpServers\": {\"name\": {\"command\": \u2026}}}."},
      {R"({"mcpServers":{"x y":{"command":"x"}}})",
       "Nothing was added. \"x y\" was not added \u2014 its name has ' ' in it, and a server name is letters, digits, "
       "'-', '_' and '.'."},
  };
  for (const auto& [text, want] : cases)
    EXPECT_EQ(test::failure_text(import_mcp_servers(text, false, std::nullopt, "t")), want) << text;
  const auto not_json = import_mcp_servers("not json", false, std::nullopt, "t");
  ASSERT_FALSE(not_json);
  // The middle of the message is the parser's own detail, so only the fixed words on both sides
  // are checked.
  EXPECT_TRUE(not_json.error().message.starts_with("That is not JSON Drav can read (")) << not_json.error().message;
  EXPECT_TRUE(not_json.error().message.ends_with("). Paste the whole `mcpServers` block.")) << not_json.error().message;
  // All checks come before the first write, so a refused block does not even create the files.
  EXPECT_FALSE(fs::exists(user_file()));
  EXPECT_FALSE(fs::exists(settings::config_dir() / "library.json"));
}

}  // namespace
}  // namespace drav::agent::mcp::import_tests
