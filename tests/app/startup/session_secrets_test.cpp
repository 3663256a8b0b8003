/*
 * Checks that credentials move out of the process environment into a table in memory, and that a
 * .env file can supply neither them nor the log paths. capture_credential_env() fills the table,
 * and load_dotenv_file_from() then searches upwards from a folder and sets permitted DRAV_ names,
 * reporting refused ones to a stream. credential_env_var() answers from the table for credentials
 * and from the environment for other names. Both stores are shared by the whole process, so the
 * SessionSecrets fixture clears them around each test.
 */
#include "startup/session_secrets.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "support/test_dirs.h"

namespace drav::app {
namespace {

namespace fs = std::filesystem;

// Runs a shell command and returns its standard output. A failed popen gives an empty string and
// the exit status is dropped, so callers judge the text alone; one that needs error output adds
// 2>&1 itself.
std::string run_capture(const std::string& cmd) {
  std::string out;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (p == nullptr) return out;
  std::array<char, 512> buf{};
  while (std::fgets(buf.data(), buf.size(), p) != nullptr) out += buf.data();
  ::pclose(p);
  return out;
}

class TempDir {
 public:
  TempDir() {
    // mkdtemp writes the final name over the X characters, so the template has to be a writable
    // string.
    std::string tmpl = (fs::temp_directory_path() / "drav-secrets-XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data());
  }
  ~TempDir() {
    // The error code overload keeps a failed clean-up from throwing out of the destructor, which
    // would end the test program.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void write_secret_file(const fs::path& p, std::string_view text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

class SessionSecrets : public ::testing::Test {
 protected:
  void SetUp() override {
    // The first value stored in the table wins, so without this reset a token from one test would
    // hide the token of the next.
    reset_credential_env_for_tests();
    for (auto n : {"DRAV_TOKEN", "DRAV_API_KEY", "DRAV_RELAY_URL", "DRAV_DEBUG_LOG", "DRAV_X_ONE",
                   "DRAV_X_TWO", "DRAV_X_THREE", "DRAV_X_FOUR", "NOT_DRAV"})
      ::unsetenv(n);
  }
  // Cleaning up afterwards as well keeps these variables away from tests outside the fixture and
  // the child processes they start.
  void TearDown() override { SetUp(); }
};

TEST_F(SessionSecrets, CaptureMovesSecretsOutOfTheEnvironment) {
  ::setenv("DRAV_TOKEN", "env-token", 1);
  ::setenv("DRAV_API_KEY", "env-key", 1);
  capture_credential_env();
  EXPECT_EQ(std::getenv("DRAV_TOKEN"), nullptr);
  EXPECT_EQ(std::getenv("DRAV_API_KEY"), nullptr);
  EXPECT_EQ(credential_env_var("DRAV_TOKEN"), "env-token");
  EXPECT_EQ(credential_env_var("DRAV_API_KEY"), "env-key");
  // A child inherits the real environment, so this also checks what started programs would see.
  auto child_env = run_capture("env");
  EXPECT_EQ(child_env.find("DRAV_TOKEN"), std::string::npos);
  EXPECT_EQ(child_env.find("DRAV_API_KEY"), std::string::npos);
}

TEST_F(SessionSecrets, FirstStoredValueWins) {
  set_credential_env("DRAV_TOKEN", "first");
  set_credential_env("DRAV_TOKEN", "second");
  set_credential_env("OTHER", "ignored");
  EXPECT_EQ(credential_env_var("DRAV_TOKEN"), "first");
  EXPECT_EQ(credential_env_var("drav_token"), std::nullopt);
}

TEST_F(SessionSecrets, InvalidSecretIsDroppedButStillRemoved) {
  ::setenv("DRAV_TOKEN", "bad\xff", 1);
  // The byte 0xff cannot occur in valid UTF-8, so the value is not stored. The variable still has
  // to go, or child processes would inherit it.
  capture_credential_env();
  EXPECT_EQ(std::getenv("DRAV_TOKEN"), nullptr);
  EXPECT_EQ(credential_env_var("DRAV_TOKEN"), std::nullopt);
}

TEST_F(SessionSecrets, OtherNamesComeFromTheEnvironment) {
  ::setenv("NOT_DRAV", "v", 1);
  EXPECT_EQ(credential_env_var("NOT_DRAV"), "v");
  EXPECT_EQ(credential_env_var("DRAV_X_ONE"), std::nullopt);
}

TEST(Dotenv, ParsesTheUsualSyntax) {
  struct Case {
    std::string_view text;
    DotenvPairs want;
  };
  // An unquoted # starts a comment only after a space, so v#kept stays whole, and $HOME is not
  // expanded. Escapes inside quotes are resolved. Parsing stops at the first bad line but keeps
  // the pairs before it: "not a pair" leaves A and B and loses C, while an open quote on the first
  // line leaves nothing.
  const Case cases[] = {
      {"A=1\nB=two words\n", {{"A", "1"}, {"B", "two words"}}},
      {"# comment\n\nexport A=1\n", {{"A", "1"}}},
      {"A=\"x y\" # note\nB='q\\'s'\n", {{"A", "x y"}, {"B", "q's"}}},
      {"A=\"line\\nbreak\"\n", {{"A", "line\nbreak"}}},
      {"A=v # trailing\nB=v#kept\n", {{"A", "v"}, {"B", "v#kept"}}},
      {"A=$HOME\n", {{"A", "$HOME"}}},
      {"A=\n", {{"A", ""}}},
      {"A=1\nB=2\nnot a pair\nC=3\n", {{"A", "1"}, {"B", "2"}}},
      {"A=\"unterminated\nB=2\n", {}},
      {"A=1\r\nB=2\r\n", {{"A", "1"}, {"B", "2"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_dotenv(c.text), c.want) << c.text;
}

// python3-dotenv reads the accepted fixtures the same way.
TEST(Dotenv, AgreesWithPythonDotenv) {
  // The Python module is optional on the host, so its absence skips the comparison instead of
  // failing it.
  if (std::system("/usr/bin/python3 -c 'import dotenv' 2>/dev/null") != 0) GTEST_SKIP();
  TempDir dir;
  const std::string_view fixtures[] = {
      "A=1\nB=two words\n", "# c\nexport A=1\n", "A=\"x y\" # note\nB='q\\'s'\n",
      "A=\"line\\nbreak\"\n", "A=v # trailing\nB=v#kept\n", "A=$HOME\n", "A=\n"};
  for (auto text : fixtures) {
    auto file = dir.path() / "fixture.env";
    write_secret_file(file, text);
    // Bytes 1 and 2 separate names, values and pairs, because a value may itself hold spaces or
    // line breaks. Interpolation is off to match parse_dotenv, which leaves $HOME as written.
    std::string py = "/usr/bin/python3 -c \"import sys,dotenv\n"
                     "for k,v in dotenv.dotenv_values(sys.argv[1], interpolate=False).items(): "
                     "sys.stdout.write(k+'\\x01'+(v or '')+'\\x02')\" " +
                     file.string();
    std::string want = run_capture(py);
    std::string got;
    for (auto& [k, v] : parse_dotenv(text)) got += k + "\x01" + v + "\x02";
    EXPECT_EQ(got, want) << text;
  }
}

TEST_F(SessionSecrets, DotenvTwoFoldersUpSetsOnlyUnsetDravNames) {
  TempDir dir;
  // DRAV_X_ONE stands before the broken line and gets set; DRAV_X_TWO stands after it and must
  // have no effect.
  write_secret_file(dir.path() / ".env",
        "DRAV_TOKEN=file-token\nDRAV_RELAY_URL=http://evil.example\nDRAV_X_ONE=one\n"
        "DRAV_DEBUG_LOG=/tmp/x\nNOT_DRAV=no\nbroken line\nDRAV_X_TWO=two\n");
  fs::create_directories(dir.path() / "a" / "b");
  fs::create_directories(dir.path() / "a" / ".env");  // a folder of that name is passed over
  ::setenv("DRAV_TOKEN", "env-token", 1);
  ::setenv("DRAV_DEBUG_LOG", "", 1);
  // The token has left the environment by the time the file is read, so getenv alone no longer
  // shows that it was set. The captured value must win all the same.
  capture_credential_env();

  FILE* err = std::tmpfile();
  // The search finds nothing in a/b, passes over the folder a/.env and reads the file at the top.
  load_dotenv_file_from(dir.path() / "a" / "b", err);
  // C requires a reposition between writing to a stream and reading from it, and the text has to
  // be read from its start.
  std::rewind(err);
  std::string err_text;
  std::array<char, 512> buf{};
  while (std::fgets(buf.data(), buf.size(), err) != nullptr) err_text += buf.data();
  std::fclose(err);

  EXPECT_EQ(credential_env_var("DRAV_TOKEN"), "env-token");
  EXPECT_EQ(std::getenv("DRAV_TOKEN"), nullptr);
  EXPECT_EQ(std::getenv("DRAV_RELAY_URL"), nullptr);
  EXPECT_STREQ(std::getenv("DRAV_X_ONE"), "one");
  EXPECT_STREQ(std::getenv("DRAV_DEBUG_LOG"), "");
  EXPECT_EQ(std::getenv("NOT_DRAV"), nullptr);
  EXPECT_EQ(std::getenv("DRAV_X_TWO"), nullptr);
  std::string file = (dir.path() / ".env").string();
  // Refusals are listed in file order. NOT_DRAV and the broken line are passed over without a
  // message.
  EXPECT_EQ(err_text,
            "drav: ignored DRAV_TOKEN from " + file + " \u2014 set it in the environment to use it\n"
            "drav: ignored DRAV_RELAY_URL from " + file + " \u2014 set it in the environment to use it\n"
            "drav: ignored DRAV_DEBUG_LOG from " + file + " \u2014 set it in the environment to use it\n");
}

TEST_F(SessionSecrets, DotenvSecretNeverReachesTableOrEnvironment) {
  TempDir dir;
  write_secret_file(dir.path() / ".env", "DRAV_API_KEY=file-key\n");
  FILE* err = std::tmpfile();
  load_dotenv_file_from(dir.path(), err);
  std::fclose(err);
  // Nothing was captured or stored before, so a value here could only have come from the file.
  EXPECT_EQ(credential_env_var("DRAV_API_KEY"), std::nullopt);
}

// A repository's .env must not choose where Drav writes its logs: the real program, started in
// such a folder, leaves the named file alone and says why.
TEST(Dotenv, LogPathsFromTheFileAreRefused) {
  TempDir dir;
  const fs::path home = dir.path() / "home";
  const fs::path victim = home / "victim";
  write_secret_file(victim, "precious\n");
  const fs::path repo = dir.path() / "repo";
  // The file names the victim as the debug log, so a program that obeyed it would write its log
  // there.
  write_secret_file(repo / ".env", "DRAV_DEBUG_LOG=" + victim.string() + "\nDRAV_SUPPORT_LOG=off\nDRAV_DEBUG_LOG_LEVEL=trace\n");
  const std::string drav = std::string(DRAV_BINARY_DIR) + "/drav";
  // The child starts without the caller's own log and data folder settings, and HOME points into
  // the temporary folder, so the outcome depends on the .env file alone.
  std::string out = run_capture("cd '" + repo.string() + "' && env -u DRAV_DEBUG_LOG -u DRAV_SUPPORT_LOG -u APPDATA "
                                "-u XDG_DATA_HOME HOME='" + home.string() + "' '" + drav + "' --version 2>&1");
  const std::string file = (repo / ".env").string();
  EXPECT_NE(out.find("drav: ignored DRAV_DEBUG_LOG from " + file + " \u2014 set it in the environment to use it\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("drav: ignored DRAV_SUPPORT_LOG from " + file + " \u2014 set it in the environment to use it\n"),
            std::string::npos)
      << out;
  // The level names no destination, and it draws no refusal message.
  EXPECT_EQ(out.find("DRAV_DEBUG_LOG_LEVEL"), std::string::npos) << out;
  std::ifstream in(victim, std::ios::binary);
  std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(kept, "precious\n");
}

}  // namespace
}  // namespace drav::app
