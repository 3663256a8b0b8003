// The built program's skill, prompt and mcp commands in a temporary home: exact texts on both
// streams and exit codes.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <cstdlib>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include <fmt/format.h>

#include "agent/mcp/server_list.h"
#include "agent/mcp/sources.h"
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
  CliRun run(const std::string& args, bool path_first = false, const fs::path& input = "/dev/null") {
    const fs::path out = home() / "out.txt", err = home() / "err.txt";
    const std::string path = path_first ? build_.string() + ":/usr/bin:/bin" : "/usr/bin:/bin";
    const std::string cmd = "cd '" + (home() / "work").string() + "' && PATH='" + path + "' '" + (build_ / "drav").string() +
                            "' " + args + " >'" + out.string() + "' 2>'" + err.string() + "' <'" + input.string() + "'";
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

namespace {

// A server list in the layout Drav writes (two-space indent, keys in byte order, no final line
// feed): each server a command with its arguments, as `mcp add` writes it.
std::string written_list(const std::vector<std::pair<std::string, std::vector<std::string>>>& servers) {
  std::string out = "{\n  \"servers\": {";
  for (std::size_t i = 0; i < servers.size(); ++i) {
    const auto& [name, args] = servers[i];
    out += (i ? ",\n" : "\n");
    out += "    \"" + name + "\": {\n      \"args\": [";
    for (std::size_t a = 0; a < args.size(); ++a) out += (a ? ",\n" : "\n") + std::string("        \"") + args[a] + "\"";
    out += args.empty() ? "],\n" : "\n      ],\n";
    out += "      \"command\": \"node\",\n      \"env\": {},\n      \"env_from_keystore\": true\n    }";
  }
  out += servers.empty() ? "}\n}" : "\n  }\n}";
  return out;
}

// `n` servers srv0001… on one line each, then a last one whose argument pads the text to
// exactly `size` bytes.
std::string padded_list(int n, std::size_t size) {
  std::string out = "{\"servers\": {";
  for (int i = 1; i <= n; ++i) out += fmt::format("\"srv{:04}\": {{\"command\": \"node\", \"args\": [\"s.js\"]}}, ", i);
  const std::string tail_head = "\"pad\": {\"command\": \"node\", \"args\": [\"", tail_end = "\"]}}}";
  const std::size_t fixed = out.size() + tail_head.size() + tail_end.size();
  return out + tail_head + std::string(size > fixed ? size - fixed : 0, 'x') + tail_end;
}

std::set<std::string> folder_names(const fs::path& dir) {
  std::set<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) out.insert(e.path().filename().string());
  return out;
}

// The first column of `mcp list`, with each line's on/off word and its description.
struct Listed {
  std::string state, description;
  bool operator==(const Listed&) const = default;
};
std::map<std::string, Listed> listed_servers(const std::string& out) {
  std::map<std::string, Listed> m;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string name, state;
    words >> name >> state;
    const std::size_t dash = line.find("\xE2\x80\x94 ");
    m[name] = {state, dash == std::string::npos ? "" : line.substr(dash + 4)};
  }
  return m;
}

class ServerListCap : public LibraryCli {
 protected:
  fs::path file() const { return drav::settings::config_dir() / "mcp.json"; }
  void put(const std::string& bytes) const {
    fs::create_directories(file().parent_path());
    std::ofstream(file(), std::ios::binary | std::ios::trunc) << bytes;
  }
  std::string too_large() const {
    return "Drav could not read your server list: " + file().string() + " is larger than 64 KB and was not read.";
  }
};

// An add that takes the list to 65,536 bytes lands; one byte more and it is refused by the
// server's name and the limit, the file as it was.
TEST_F(ServerListCap, AnAddPastTheCapIsRefusedByNameWithTheLimit) {
  const std::size_t bare = written_list({{"pad", {""}}, {"zz", {"s.js"}}}).size();
  const std::string fits(65536 - bare, 'x');
  put(written_list({{"pad", {fits}}}));
  CliRun r = run("mcp add zz -- node s.js");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "Added zz \xE2\x80\x94 on. Drav's agent can call it from its next turn.\n");
  const std::string at_cap = drav::core::read_whole_file(file()).value_or("");
  EXPECT_EQ(at_cap.size(), 65536u);
  EXPECT_EQ(at_cap, written_list({{"pad", {fits}}, {"zz", {"s.js"}}}));

  const std::string before = written_list({{"pad", {fits + "x"}}});
  put(before);
  r = run("mcp add zz -- node s.js");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "zz was not added: " + file().string() +
                       " would then be larger than 64 KB, the most Drav reads of a server list.\n");
  EXPECT_EQ(drav::core::read_whole_file(file()).value_or(""), before);
  r = run("mcp list");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(listed_servers(r.out).count("pad"), 1u) << r.out;
}

// A list past the cap, 70 KB or 65 MB of good JSON, is told as too large by list, add, enable
// and disable, each with exit code 1; a list that does not read is told as such by enable and
// disable, never as a server that is not there.
TEST_F(ServerListCap, ListAddAndSwitchesOnAListPastTheCapSaySo) {
  const std::string huge = "{\"servers\": {\"srv0001\": {\"command\": \"node\", \"args\": [\"" + std::string(65u << 20, 'x') + "\"]}}}";
  for (const std::string& bytes : {padded_list(600, 70 * 1024), huge}) {
    SCOPED_TRACE(bytes.size());
    put(bytes);
    CliRun r = run("mcp list");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, too_large() + "\n");
    for (const char* args : {"mcp enable srv0001", "mcp disable srv0001", "mcp add other -- node x"}) {
      r = run(args);
      EXPECT_EQ(r.code, 1) << args;
      EXPECT_EQ(r.out, "") << args;
      EXPECT_EQ(r.err, too_large() + "\n") << args;
    }
    EXPECT_EQ(fs::file_size(file()), bytes.size());
    EXPECT_FALSE(fs::exists(drav::settings::config_dir() / "library.json"));
  }
  put("{\"servers\": {\"srv0001\": {\"command\": \"node\"");
  for (const char* args : {"mcp enable srv0001", "mcp disable srv0001"}) {
    const CliRun r = run(args);
    EXPECT_EQ(r.code, 1) << args;
    EXPECT_EQ(r.err, "Drav could not read your server list (" + file().string() + "). Open the file and check it.\n") << args;
  }
}

// At the cap, one byte past it and cut off: the agent's sources, the Connectors page's list
// (the MCP client's) and the Library index hold what `mcp list` prints, and the notice it gives.
TEST_F(ServerListCap, EveryReaderSeesWhatListSees) {
  struct Row {
    const char* what;
    std::string bytes;
    std::set<std::string> names;
    std::string notice;
  };
  std::set<std::string> at_cap_names = {"pad"};
  for (int i = 1; i <= 500; ++i) at_cap_names.insert(fmt::format("srv{:04}", i));
  const Row rows[] = {
      {"at the cap", padded_list(500, 65536), at_cap_names, ""},
      {"a byte past it", padded_list(500, 65537), {}, too_large()},
      {"cut off", padded_list(500, 65536).substr(0, 30000), {},
       "Drav could not read your server list (" + file().string() + "). Open the file and check it."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    put(row.bytes);
    const CliRun r = run("mcp list");
    std::set<std::string> cli;
    for (const auto& [name, l] : listed_servers(r.out)) cli.insert(name);
    EXPECT_EQ(cli, row.names);
    EXPECT_EQ(r.err, row.notice.empty() ? "" : row.notice + "\n");
    EXPECT_EQ(r.code, row.notice.empty() ? 0 : 1);

    drav::agent::mcp::invalidate_library_caches();
    const auto config = drav::agent::mcp::load_mcp_servers();
    std::set<std::string> client;
    for (const auto& e : config->servers) client.insert(e.name);
    EXPECT_EQ(client, row.names);
    EXPECT_EQ(config->notice.value_or(""), row.notice);
    const auto sources = drav::agent::mcp::collect_mcp_sources(true);
    std::set<std::string> agent(sources.turned_off.begin(), sources.turned_off.end());
    for (const auto& s : sources.sources) agent.insert(s.name);
    EXPECT_EQ(agent, row.names);
  }
}

class ImportAllOrNothing : public LibraryCli {
 protected:
  fs::path conf() const { return drav::settings::config_dir(); }
  fs::path file() const { return conf() / "mcp.json"; }
};

// An import the list refuses, from a file or from standard input, leaves the configuration
// folder as it was: no record, no secret, no temporary, the list's bytes untouched.
TEST_F(ImportAllOrNothing, ARefusedImportWritesNothing) {
  temp_home_.unset_env("DBUS_SESSION_BUS_ADDRESS");
  const std::string block = R"({"mcpServers": {"newone": {"command": "node", "args": ["n.js"], "env": {"TOKEN": "abc123"}}}})";
  std::ofstream(home() / "work" / "imp.json") << block;
  const std::string unreadable = "Drav could not read your server list. Open the file and check it.\n";
  const std::string whole = "{\n  \"servers\": {\n    \"notes\": {\n      \"command\": \"node\"\n    }\n  }\n}";
  std::string big_block = "{\"mcpServers\": {";
  for (int i = 1; i <= 400; ++i) big_block += fmt::format("{}\"s{:03}\": {{\"command\": \"node\", \"args\": [\"s.js\"]}}", i > 1 ? ", " : "", i);
  big_block += "}}";
  std::ofstream(home() / "work" / "big.json") << big_block;
  struct Row {
    const char* what;
    std::optional<std::string> list;  // none: no mcp.json
    const char* block;
    std::string err;
  };
  const Row rows[] = {
      {"cut off", whole.substr(0, whole.size() / 2), "imp.json", unreadable},
      {"not an object", "[1, 2]", "imp.json", unreadable},
      {"servers not an object", "{\"servers\": [\"notes\"]}", "imp.json", unreadable},
      {"not UTF-8", "{\"servers\": {\"n\xFF\": {\"command\": \"node\"}}}", "imp.json", unreadable},
      {"past the cap", padded_list(600, 70 * 1024), "imp.json",
       "Drav could not read your server list: " + file().string() + " is larger than 64 KB and was not read.\n"},
      {"would pass the cap", std::nullopt, "big.json",
       "Nothing was added: " + file().string() + " would then be larger than 64 KB, the most Drav reads of a server list.\n"},
  };
  for (const Row& row : rows) {
    for (const bool from_stdin : {false, true}) {
      SCOPED_TRACE(std::string(row.what) + (from_stdin ? ", standard input" : ", a file"));
      fs::remove_all(conf());
      fs::create_directories(conf());
      if (row.list) std::ofstream(file(), std::ios::binary) << *row.list;
      const std::set<std::string> before = folder_names(conf());
      const CliRun r = from_stdin ? run("mcp import -", false, home() / "work" / row.block)
                                  : run(std::string("mcp import ") + row.block);
      EXPECT_EQ(r.code, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, row.err);
      EXPECT_EQ(folder_names(conf()), before);
      if (row.list) {
        EXPECT_EQ(drav::core::read_whole_file(file()).value_or(""), *row.list);
      }
    }
  }
  // The same block on a list that reads lands, its secret with it: the folder above was
  // untouched for the refusal, not for want of anything to write.
  fs::remove_all(conf());
  const CliRun r = run("mcp import imp.json");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(folder_names(conf()).count("library.json"), 1u);
  EXPECT_EQ(folder_names(conf()).count("mcp.json"), 1u);
  EXPECT_EQ(folder_names(conf()).count("keys.json"), 1u) << ::testing::PrintToString(folder_names(conf()));
}

// The records' save fails after the list was written (library.json is a folder): the list is
// put back byte for byte and the import says why.
TEST_F(ImportAllOrNothing, ARecordsSaveThatFailsPutsTheListBack) {
  const std::string before = "{\"servers\": {\"keep\": {\"command\": \"old\"}}}";
  fs::create_directories(conf() / "library.json");
  std::ofstream(file()) << before;
  std::ofstream(home() / "work" / "imp.json") << R"({"mcpServers": {"newone": {"command": "node"}}})";
  const CliRun r = run("mcp import imp.json");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(r.err.starts_with("Drav could not save your Library settings to " + (conf() / "library.json").string() + " ("))
      << r.err;
  EXPECT_EQ(drav::core::read_whole_file(file()).value_or(""), before);
  EXPECT_EQ(listed_servers(run("mcp list").out).count("newone"), 0u);
}

// `drav mcp import` of 150 new servers and a new definition of one that is on, sent SIGTERM the
// moment its list lands (before its records can) and at random moments of its run: each time
// `mcp list`, the agent's sources and library.json read as before the import or as after the
// whole of it, never a mix.
TEST_F(ImportAllOrNothing, KilledMidwayLeavesTheListAndItsRecordsAsBeforeOrComplete) {
  const std::string old_record = R"({"imported_from": "a.json", "imported_at": "2024-01-01T00:00:00Z", "sha256": "0"})";
  const std::string before_list = "{\"servers\": {\"keep\": {\"command\": \"old\", \"args\": [], \"imported\": " + old_record + "}}}";
  // Many choices of other items, so the records' save takes long enough to be stopped in.
  std::string before_library = "{\"disabled\": [";
  for (int i = 0; i < 20000; ++i) before_library += fmt::format("{}\"skill:pad-{}\"", i ? ", " : "", i);
  before_library += "], \"enabled\": [\"mcp:keep\"], \"imported\": {\"mcp:keep\": " + old_record + "}}";
  std::string block = "{\"mcpServers\": {\"keep\": {\"command\": \"new\"}";
  std::set<std::string> all = {"keep"};
  for (int i = 1; i <= 150; ++i) {
    block += fmt::format(", \"s{:03}\": {{\"command\": \"node\", \"args\": [\"s.js\"]}}", i);
    all.insert(fmt::format("s{:03}", i));
  }
  std::ofstream(home() / "work" / "imp.json") << block << "}}";
  const std::string drav = (build_ / "drav").string();
  auto restore = [&] {
    fs::remove_all(conf());
    fs::create_directories(conf());
    std::ofstream(file()) << before_list;
    std::ofstream(conf() / "library.json") << before_library;
  };
  auto start = [&] {
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (::chdir((home() / "work").c_str()) != 0) ::_exit(126);
      ::setenv("PATH", "/usr/bin:/bin", 1);
      const int null = ::open("/dev/null", O_RDWR);
      for (int fd : {0, 1, 2}) ::dup2(null, fd);
      ::execl(drav.c_str(), "drav", "mcp", "import", "imp.json", nullptr);
      ::_exit(127);
    }
    return pid;
  };
  enum class Seen { before, complete, mixed };
  // What the readers make of the files now, checked against the two whole states.
  auto seen = [&](std::string& why) {
    const std::map<std::string, Listed> listed = listed_servers(run("mcp list").out);
    drav::agent::mcp::invalidate_library_caches();
    const auto sources = drav::agent::mcp::collect_mcp_sources(true);
    std::set<std::string> on, off(sources.turned_off.begin(), sources.turned_off.end());
    for (const auto& s : sources.sources) on.insert(s.name);
    const std::string lib = drav::core::read_whole_file(conf() / "library.json").value_or("");
    const bool records = lib.find("\"mcp:s001\"") != std::string::npos;
    if (listed == std::map<std::string, Listed>{{"keep", {"on", "Runs `old`"}}} && on == std::set<std::string>{"keep"} &&
        off.empty() && !records)
      return Seen::before;
    bool complete = listed.size() == all.size() && on.empty() && off == all && listed.at("keep").description == "Runs `new`";
    for (const auto& [name, l] : listed) complete = complete && all.count(name) && l.state == "off";
    if (complete) return Seen::complete;
    why = "listed " + std::to_string(listed.size()) + ", on " + std::to_string(on.size()) + ", off " +
          std::to_string(off.size()) + ", records " + (records ? "yes" : "no");
    return Seen::mixed;
  };

  // Stopped as the list's rename lands, seen by inotify: the records are not written yet.
  int split = 0;
  for (int round = 0; round < 8; ++round) {
    restore();
    const int in = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(in, 0);
    ASSERT_GE(::inotify_add_watch(in, conf().c_str(), IN_MOVED_TO), 0);
    const pid_t pid = start();
    ASSERT_GT(pid, 0);
    bool landed = false;
    alignas(inotify_event) char buf[4096];
    while (!landed) {
      pollfd p{in, POLLIN, 0};
      if (::poll(&p, 1, 10000) <= 0) break;
      const ssize_t n = ::read(in, buf, sizeof buf);
      for (ssize_t at = 0; at < n;) {
        const auto* ev = reinterpret_cast<const inotify_event*>(buf + at);
        if (ev->len && std::string(ev->name) == "mcp.json") landed = true;
        at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
      }
    }
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(in);
    ASSERT_TRUE(landed) << "round " << round;
    const std::string list = drav::core::read_whole_file(file()).value_or("");
    const std::string lib = drav::core::read_whole_file(conf() / "library.json").value_or("");
    split += WIFSIGNALED(status) && list.find("\"s150\"") != std::string::npos && lib == before_library;
    std::string why;
    EXPECT_NE(seen(why), Seen::mixed) << "round " << round << ": " << why;
  }
  // Without a stop between the two writes this test would say nothing.
  EXPECT_GT(split, 0) << "no stop landed between the list and its records";

  // Stopped at random moments of a whole run.
  restore();
  const auto t0 = std::chrono::steady_clock::now();
  int status = 0;
  ::waitpid(start(), &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  const auto run_us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count();
  std::string why;
  ASSERT_EQ(seen(why), Seen::complete) << why;
  std::mt19937 rng(20260301);
  std::uniform_int_distribution<long> delay_us(0, run_us * 6 / 5);
  int before = 0, complete = 0;
  for (int round = 0; round < 30; ++round) {
    restore();
    const pid_t pid = start();
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(rng)));
    ::kill(pid, SIGTERM);
    ::waitpid(pid, &status, 0);
    const Seen s = seen(why);
    EXPECT_NE(s, Seen::mixed) << "round " << round << ": " << why;
    before += s == Seen::before;
    complete += s == Seen::complete;
  }
  EXPECT_GT(before, 0);
  EXPECT_GT(complete, 0);
}

}  // namespace
