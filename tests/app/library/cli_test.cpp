// The built program's skill, prompt and mcp commands in a temporary home: exact texts on both
// streams and exit codes.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <cstdlib>
#include <fstream>
#include <random>
#include <thread>

#include "drav/core/file_read.h"
#include "settings/data_dirs.h"
#include "support/temp_home.h"
#include "support/x_session.h"

namespace {
namespace fs = std::filesystem;

struct CliRun {
  std::string out, err;
  int code = -1;
};

class LibraryCli : public drav::test::TempHomeTest {
 protected:
  LibraryCli() {
    const char* bin = std::getenv("DRAV_TEST_BINARY_DIR");
    build_ = bin ? fs::path(bin) : fs::path(DRAV_BINARY_DIR);
    fs::create_directories(home() / "work");
  }
  // Runs `drav ARGS` in ~/work; `path_first` puts the build folder first on PATH.
  CliRun run(const std::string& args, bool path_first = false) {
    const fs::path out = home() / "out.txt", err = home() / "err.txt";
    const std::string path = path_first ? build_.string() + ":/usr/bin:/bin" : "/usr/bin:/bin";
    const std::string cmd = "cd '" + (home() / "work").string() + "' && PATH='" + path + "' '" + (build_ / "drav").string() +
                            "' " + args + " >'" + out.string() + "' 2>'" + err.string() + "' </dev/null";
    const int status = std::system(cmd.c_str());
    return {drav::core::read_whole_file(out).value_or(""), drav::core::read_whole_file(err).value_or(""),
            WIFEXITED(status) ? WEXITSTATUS(status) : -1};
  }
  std::string drav_path() const { return (build_ / "drav").lexically_normal().string(); }
  fs::path build_;
};

const std::string kSkillUsage =
    "drav skill \xE2\x80\x94 the skills Drav's agent can load\n"
    "\n"
    "USAGE:\n"
    "  drav skill list                        Every skill: on or off, and where it is from\n"
    "  drav skill new <name> [--project]      A new skill from the template, in ~/.drav/skills\n"
    "                                         (or this repository's .drav/skills with --project)\n"
    "  drav skill add <source> [--project]    Import skills. <source> is a GitHub URL (a repository, or one\n"
    "                                         folder of it: \xE2\x80\xA6/tree/<ref>/<path>), owner/repo, a folder, or a .zip\n"
    "  drav skill enable <name>               Turn a skill on\n"
    "  drav skill disable <name>              Turn a skill off\n"
    "\n"
    "An imported skill starts OFF: read its SKILL.md and its scripts, then `drav skill enable <name>`.\n"
    "A name is lowercase letters, digits and hyphens, at most 64 characters. A skill may hold 500 files\n"
    "and 10 MB; a .zip may be 50 MB and unpack to 50 MB; links and paths outside the folder are refused.";

TEST_F(LibraryCli, HelpAndUnknownVerb) {
  CliRun r = run("skill frobnicate");
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "`drav skill frobnicate` is not a command.\n\n" + kSkillUsage + "\n");
  for (const char* help : {"skill", "skill help", "skill --help"}) {
    r = run(help);
    EXPECT_EQ(r.code, 0) << help;
    EXPECT_EQ(r.out, kSkillUsage + "\n") << help;
  }
}

TEST_F(LibraryCli, ParseErrors) {
  struct Row {
    const char* args;
    std::string err;
  };
  const Row rows[] = {
      {"skill new", "A name is needed.\n\n" + kSkillUsage + "\n"},
      {"skill new a b", "One name, please.\n\n" + kSkillUsage + "\n"},
      {"skill new -x", "One name, please.\n\n" + kSkillUsage + "\n"},
      {"skill enable a --project", "One name, please.\n\n" + kSkillUsage + "\n"},
      {"prompt run p --input", "--input needs NAME=VALUE.\n"},
      {"prompt run p =x", "The input \"=x\" has no name.\n"},
      {"prompt run p lang", "The input \"lang\" needs the form NAME=VALUE.\n"},
      {"mcp add s --url http://127.0.0.1:9 -- node x", "A server is a command or a --url, not both.\n"},
      {"mcp add s --header 'A: b' -- node x", "--header is for a --url server; a command takes --env.\n"},
      {"mcp add s --url http://127.0.0.1:9 --env K=V", "--env is for a command; a URL server takes --header.\n"},
      {"mcp add s --env K", "--env \"K\" needs the form NAME=VALUE.\n"},
  };
  for (const Row& row : rows) {
    const CliRun r = run(row.args);
    EXPECT_EQ(r.code, 2) << row.args;
    EXPECT_EQ(r.err, row.err) << row.args;
  }
  const CliRun two = run("mcp add s t -- node");
  EXPECT_EQ(two.code, 2);
  EXPECT_TRUE(two.err.starts_with("\"t\": a command goes after `--`.\n\ndrav mcp \xE2\x80\x94 the MCP servers")) << two.err;
  EXPECT_FALSE(fs::exists(drav::settings::config_dir() / "mcp.json"));
}

TEST_F(LibraryCli, ListsAndTheInvocationName) {
  CliRun r = run("mcp list");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "No MCP servers yet. `" + drav_path() + " mcp help` says how to add one.\n");
  r = run("mcp list", true);
  EXPECT_EQ(r.out, "No MCP servers yet. `drav mcp help` says how to add one.\n");
  r = run("skill list");
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("\nverify               on   Built-in  \xE2\x80\x94 Prove a change actually works \xE2\x80\x94 the "
                       "localhost loop, tests, and what cou\xE2\x80\xA6\n"),
            std::string::npos)
      << r.out;
  r = run("prompt list");
  EXPECT_NE(r.out.find("\nfix-this-error     on   Built-in  \xE2\x80\x94 Paste an error and Drav finds the cause.  [inputs: "
                       "error]\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\nexplain-this-repo  on   Built-in  \xE2\x80\x94 Get a map of this codebase in 2 minutes.\n"),
            std::string::npos)
      << r.out;
}

TEST_F(LibraryCli, PromptRunFillsOrNamesWhatIsMissing) {
  CliRun r = run("prompt run fix-this-error");
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "\"fix-this-error\" needs error: give it as name=value (" + drav_path() +
                       " prompt run fix-this-error error=\xE2\x80\xA6).\n");
  r = run("prompt run fix-this-error --input 'error=boom here'");
  EXPECT_EQ(r.code, 0);
  EXPECT_TRUE(r.out.starts_with("I get this error:\r\n\r\nboom here\r\n\r\n")) << r.out;
  r = run("prompt run nothing-like-it", true);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "There is no prompt named \"nothing-like-it\". `drav prompt list` shows them.\n");
}

TEST_F(LibraryCli, ImportedServerIsOffUntilEnabled) {
  std::ofstream(home() / "work" / "fx.json") << R"({"mcpServers":{"x":{"command":"node","args":["srv.js"]}}})";
  CliRun r = run("mcp import fx.json", true);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "Imported x \xE2\x80\x94 OFF. Check its command with `drav mcp list`, then turn it on with `drav mcp "
                   "enable x` (or in Drav: Settings \xE2\x96\xB8 Library).\n");
  r = run("mcp list");
  EXPECT_EQ(r.out, "x     off  Imported from fx.json  \xE2\x80\x94 Runs `node srv.js`\n");
  r = run("mcp enable x");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "mcp x is on.\n");
  r = run("mcp enable nope");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "There is no MCP server named \"nope\" in the Library.\n");
}

// A change that meets a library.json it cannot read: one line on standard error says where the
// file went, and the change is made.
TEST_F(LibraryCli, ASetAsideLibraryFileIsToldOnStandardError) {
  const fs::path file = drav::settings::config_dir() / "library.json";
  fs::create_directories(file.parent_path());
  std::ofstream(file) << "{\"enabled\": [";
  CliRun r = run("skill disable verify");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "skill verify is off.\n");
  EXPECT_EQ(r.err, "note: Drav could not read your Library settings (" + file.string() + "); the file was moved aside to " +
                       (file.parent_path() / "library.corrupt").string() +
                       " and imported items stay off until you turn them on again.\n");
  EXPECT_EQ(*drav::core::read_whole_file(file.parent_path() / "library.corrupt"), "{\"enabled\": [");
  r = run("skill enable verify");
  EXPECT_EQ(r.err, "");
}

TEST_F(LibraryCli, NewSkillPrintsItsFile) {
  CliRun r = run("skill new my-tool");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "Created " + (drav::settings::config_dir() / "skills" / "my-tool" / "SKILL.md").string() +
                       "\nEdit its description and steps; the skill is on.\n");
  r = run("skill new my-tool");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "A skill named \"my-tool\" already exists at " +
                       (drav::settings::config_dir() / "skills" / "my-tool" / "SKILL.md").string() + ".\n");
}

// `drav skill new` killed at random moments of its run, 200 times: never a skill folder without
// its SKILL.md, at most one unfinished creation left at a time, none after the next creation.
TEST_F(LibraryCli, KilledNewSkillNeverLeavesAHalfMadeSkill) {
  const fs::path skills = drav::settings::config_dir() / "skills";
  const std::string drav = (build_ / "drav").string();
  auto start = [&](const std::string& name) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (::chdir((home() / "work").c_str()) != 0) ::_exit(126);
      ::setenv("PATH", "/usr/bin:/bin", 1);
      const int null = ::open("/dev/null", O_RDWR);
      for (int fd : {0, 1, 2}) ::dup2(null, fd);
      ::execl(drav.c_str(), "drav", "skill", "new", name.c_str(), nullptr);
      ::_exit(127);
    }
    return pid;
  };
  // How long a whole run takes here, so the kills spread over all of it.
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < 5; ++i) {
    int status = 0;
    ::waitpid(start("warm-" + std::to_string(i)), &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }
  const auto run_us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count() / 5;
  std::mt19937 rng(20261229);
  std::uniform_int_distribution<long> delay_us(0, run_us * 6 / 5);
  int unfinished_left = 0, killed = 0;
  for (int round = 0; round < 200; ++round) {
    const pid_t pid = start("s" + std::to_string(round));
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(rng)));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    killed += WIFSIGNALED(status);
    // Unfinished creations by the skill they were for: a hidden entry named after it.
    std::map<std::string, int> unfinished;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(skills, ec)) {
      const std::string leaf = e.path().filename().string();
      if (leaf.starts_with('.')) ++unfinished[leaf.substr(1, leaf.find('.', 1) - 1)];
      else ASSERT_TRUE(fs::is_regular_file(e.path() / "SKILL.md")) << leaf << " has no SKILL.md, round " << round;
    }
    for (const auto& [name, n] : unfinished) ASSERT_EQ(n, 1) << name << ", round " << round;
    unfinished_left += !unfinished.empty();
  }
  // Runs that end before their kill, or kills that land before the skill is begun, say nothing.
  EXPECT_GT(killed, 50) << "most runs ended before their kill (a run takes " << run_us << " us)";
  EXPECT_GT(unfinished_left, 5) << "hardly a kill landed while a skill was being made (" << killed << " killed)";
  const CliRun r = run("skill new after");
  ASSERT_EQ(r.code, 0) << r.err;
  for (const auto& e : fs::directory_iterator(skills)) {
    EXPECT_FALSE(e.path().filename().string().starts_with('.')) << e.path();
    EXPECT_TRUE(fs::is_regular_file(e.path() / "SKILL.md")) << e.path();
  }
}

TEST_F(LibraryCli, McpAddChecksTheNameAndTheDefinition) {
  CliRun r = run("mcp add 'a b' -- node x");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "\"a b\" was not added \xE2\x80\x94 its name has ' ' in it, and a server name is letters, digits, "
                   "'-', '_' and '.'.\n");
  r = run("mcp add gw --url https://relay.example/v1/mcp/gw/abc");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "\"gw\" was not added \xE2\x80\x94 its URL names Drav's own connector gateway path, and Drav sends "
                   "your sign-in there; add the connector from Settings \xE2\x96\xB8 Connectors instead.\n");
  EXPECT_FALSE(fs::exists(drav::settings::config_dir() / "mcp.json"));
  r = run("mcp add ok -- node srv.js");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "Added ok \xE2\x80\x94 on. Drav's agent can call it from its next turn.\n");
}

// A bare repository cloned by the real git over file://: each skill is listed off, then on.
TEST_F(LibraryCli, SkillAddClonesAGitAddressAndListsTheSkillsOff) {
  const fs::path src = home() / "src";
  fs::create_directories(src / "pdf" / "scripts");
  std::ofstream(src / "pdf" / "SKILL.md") << "---\nname: pdf\ndescription: Reads PDFs.\n---\nSteps.\n";
  std::ofstream(src / "pdf" / "scripts" / "split.py") << "print(1)\n";
  const std::string git = "git -c user.name=t -c user.email=t@t";
  ASSERT_EQ(std::system(("cd '" + src.string() + "' && " + git + " init -q && " + git + " add -A && " + git +
                         " commit -qm one && git clone -q --bare . '" + (home() / "skills.git").string() + "'")
                            .c_str()),
            0);
  CliRun r = run("skill add file://" + (home() / "skills.git").string(), true);
  EXPECT_EQ(r.code, 0) << r.err;
  const fs::path installed = drav::settings::config_dir() / "skills" / "pdf";
  EXPECT_EQ(r.out, "Imported pdf \xE2\x80\x94 OFF. Read " + installed.string() +
                       "/SKILL.md (scripts: split.py), then turn it on with `drav skill enable pdf` (or in Drav: "
                       "Settings \xE2\x96\xB8 Library).\n");
  r = run("skill list");
  EXPECT_NE(r.out.find("pdf                  off  Imported from file://" + (home() / "skills.git").string()),
            std::string::npos)
      << r.out;
  r = run("skill add '" + (home() / "nowhere").string() + "'");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, (home() / "nowhere").string() + " is not a folder, a .zip or a GitHub URL here.\n");
  r = run("skill add '" + src.string() + "/pdf'");
  EXPECT_EQ(r.code, 0) << r.err;
  r = run("skill enable pdf");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "skill pdf is on.\n");
}

// A server list that is there but does not read is told as such by list, in add's words with
// the file named, on standard error with exit code 1; neither list nor add touches a byte of it.
TEST_F(LibraryCli, ListOnAnUnreadableServerListSaysSoAndKeepsTheFile) {
  const fs::path file = drav::settings::config_dir() / "mcp.json";
  const std::string notice = "Drav could not read your server list (" + file.string() + "). Open the file and check it.\n";
  const std::string whole = "{\n  \"servers\": {\n    \"notes\": {\n      \"command\": \"node\",\n      \"args\": [\"srv.js\"]\n    }\n  }\n}\n";
  struct Row {
    const char* what;
    std::string bytes;
  };
  const Row rows[] = {
      {"cut off", whole.substr(0, whole.size() / 2)},
      {"not an object", "[1, 2]"},
      {"servers not an object", "{\"servers\": [\"notes\"]}"},
      {"not UTF-8", "{\"servers\": {\"n\xFF\": {\"command\": \"node\"}}}"},
  };
  for (const Row& row : rows) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << row.bytes;
    CliRun r = run("mcp list");
    EXPECT_EQ(r.code, 1) << row.what;
    EXPECT_EQ(r.out, "") << row.what;
    EXPECT_EQ(r.err, notice) << row.what;
    r = run("mcp add other -- node x");
    EXPECT_EQ(r.code, 1) << row.what;
    EXPECT_EQ(r.err, "Drav could not read your server list. Open the file and check it.\n") << row.what;
    EXPECT_EQ(drav::core::read_whole_file(file).value_or(""), row.bytes) << row.what;
  }
  // A readable list is listed and exits 0 again.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << whole;
  const CliRun r = run("mcp list");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(r.out.starts_with("notes")) << r.out;
}

// Twenty pairs of adds, the two of each pair let go at the same moment by a shared lock the
// test holds until both wait on it: every one of the forty servers is in the file and each add
// said so.
TEST_F(LibraryCli, PairsOfAddsStartedAtOnceKeepEveryServer) {
  const fs::path script = home() / "pairs.sh";
  std::ofstream(script) << "set -u\ncd '" << (home() / "work").string() << "'\nexport PATH=/usr/bin:/bin\n"
                        << "gate='" << (home() / "gate").string() << "'\n"
                        << "for i in $(seq 1 20); do\n"
                           "  exec 9>\"$gate\"; flock -x 9\n"
                           "  rm -f ready.*\n"
                           "  for side in a b; do\n"
                           "    (touch ready.$side; flock -s \"$gate\" true; exec '" << drav_path() << "' mcp add $side$i -- node s.js >out.$side$i 2>&1) &\n"
                           "  done\n"
                           "  while [ ! -e ready.a ] || [ ! -e ready.b ]; do sleep 0.01; done\n"
                           "  sleep 0.05\n"
                           "  flock -u 9; exec 9>&-\n"
                           "  wait\n"
                           "done\n";
  ASSERT_EQ(std::system(("bash '" + script.string() + "'").c_str()), 0);
  const std::string text = drav::core::read_whole_file(drav::settings::config_dir() / "mcp.json").value_or("");
  int kept = 0;
  for (int i = 1; i <= 20; ++i)
    for (const char* side : {"a", "b"}) {
      const std::string name = side + std::to_string(i);
      kept += text.find("\"" + name + "\"") != std::string::npos;
      EXPECT_EQ(drav::core::read_whole_file(home() / "work" / ("out." + name)).value_or(""),
                "Added " + name + " \xE2\x80\x94 on. Drav's agent can call it from its next turn.\n");
    }
  EXPECT_EQ(kept, 40) << text;
}

// Two processes at once, each alternating its own two commands a hundred times: the file ends
// with the last command of each, so no write lost the other's.
TEST_F(LibraryCli, TwoProcessesAlternatingLoseNothing) {
  for (const char* n : {"a", "b"}) {
    fs::create_directories(drav::settings::config_dir() / "skills" / n);
    std::ofstream(drav::settings::config_dir() / "skills" / n / "SKILL.md")
        << "---\nname: " << n << "\ndescription: d\n---\nbody\n";
  }
  const std::string drav = "'" + drav_path() + "'";
  // Process one ends with `enable a`, process two with `disable b`.
  const std::string one = "for i in $(seq 1 50); do " + drav + " skill disable a >/dev/null; " + drav +
                          " skill enable a >/dev/null; done";
  const std::string two = "for i in $(seq 1 50); do " + drav + " skill enable b >/dev/null; " + drav +
                          " skill disable b >/dev/null; done";
  const fs::path script = home() / "both.sh";
  std::ofstream(script) << "cd '" << home().string() << "'\n(" << one << ") &\n(" << two << ") &\nwait\n";
  ASSERT_EQ(std::system(("bash '" + script.string() + "'").c_str()), 0);
  const std::string lib = *drav::core::read_whole_file(drav::settings::config_dir() / "library.json");
  EXPECT_EQ(lib, "{\n  \"disabled\": [\n    \"skill:b\"\n  ],\n  \"enabled\": [\n    \"skill:a\"\n  ],\n  \"imported\": {}\n}");
}

}  // namespace
