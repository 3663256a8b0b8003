/*
 * Tests the environment probe from its text helpers up to a complete run. The helper tests feed in
 * strings, the folder tests list a throwaway tree, and the run tests put fake shell-script tools
 * in a private bin folder, pass that folder to the probe as its PATH and compare the returned
 * facts. The project folder is separate from bin, so anything the probe leaves in it or runs from
 * it can be noticed. Some tests change the environment or current folder of the whole process and
 * put them back afterwards.
 */
#include "startup/env_probe.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace drav::app {
namespace {

namespace fs = std::filesystem;

// A version needs at least one dot with digits after it, so "v18" gives nothing and "release 10."
// is passed over for 2.0. A fifth part is cut off: 1.2.3.4.5 becomes 1.2.3.4. The thirteen-digit
// parts are too long, and the search moves on to 1.5.
TEST(EnvProbe, ExtractVersion) {
  struct Case {
    std::string_view in;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"Python 3.12.1", "3.12.1"},
      {"git version 2.43.0.windows.1", "2.43.0"},
      {"1.2.3.4.5", "1.2.3.4"},
      {"v18", std::nullopt},
      {"node v20.20.2\n", "20.20.2"},
      {"openjdk version \"17.0.15\" 2025-04-15", "17.0.15"},
      {"x 1234567890123.4567890123456 then 1.5", "1.5"},
      {"release 10. then 2.0", "2.0"},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(extract_version(c.in), c.want) << c.in;
}

// Each control character turns into one question mark; U+0085 takes two bytes but still gives one
// mark, so the replacement works on characters. The limit is 64: a name of 64 stays whole, while
// one of 70 keeps 63 and gains an ellipsis, which makes 64 again.
TEST(EnvProbe, TidyEntryName) {
  EXPECT_EQ(tidy_entry_name("a\tb\x7f"), "a?b?");
  EXPECT_EQ(tidy_entry_name("x\xc2\x85y"), "x?y");  // U+0085 is a C1 control
  std::string long_name(70, 'n');
  EXPECT_EQ(tidy_entry_name(long_name), std::string(63, 'n') + "\u2026");
  EXPECT_EQ(tidy_entry_name(std::string(64, 'n')), std::string(64, 'n'));
}

class EnvProbeFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "drav-probe-XXXXXX").string();
    // mkdtemp returns a pointer into tmpl, and the assignment copies the text before tmpl goes out
    // of scope.
    dir_ = ::mkdtemp(tmpl.data());
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Creates missing parent folders first. The exec flag sets the execute bits, which is the
  // difference between ruff and mypy in the tools test.
  void touch(const fs::path& p, bool exec = false) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "#!/bin/sh\n";
    if (exec) ::chmod(p.c_str(), 0755);
  }
  fs::path dir_;
};

// The two withheld are .ssh and .my-secrets, which are counted but not named. The .git folder is
// in neither the list nor the count. A link to a folder is listed without the trailing slash that
// src/ gets.
TEST_F(EnvProbeFolder, ListingWithholdsSecretFolders) {
  fs::create_directories(dir_ / ".ssh");
  fs::create_directories(dir_ / ".my-secrets");
  fs::create_directories(dir_ / ".git");
  fs::create_directories(dir_ / "src");
  touch(dir_ / ".env");
  touch(dir_ / "vault");  // a file of that name is not a secret folder
  fs::create_symlink(dir_ / "src", dir_ / "link");
  auto l = list_folder_entries(dir_, false);
  EXPECT_EQ(l.entries, (std::vector<std::string>{".env", "link", "src/", "vault"}));
  EXPECT_EQ(l.withheld, 2u);
  EXPECT_EQ(l.more, 0u);
}

// The names f100 to f144 have equal length, so text order is number order. Of 45 files 30 are
// listed and 15 counted in more; with the second argument true all 45 are counted as withheld and
// none is named.
TEST_F(EnvProbeFolder, ListingKeepsThirty) {
  for (int i = 0; i < 45; ++i) touch(dir_ / ("f" + std::to_string(100 + i)));
  auto l = list_folder_entries(dir_, false);
  EXPECT_EQ(l.entries.size(), 30u);
  EXPECT_EQ(l.entries.front(), "f100");
  EXPECT_EQ(l.more, 15u);
  auto w = list_folder_entries(dir_, true);
  EXPECT_TRUE(w.entries.empty());
  EXPECT_EQ(w.withheld, 45u);
}

TEST_F(EnvProbeFolder, ProjectLocalTools) {
  touch(dir_ / "node_modules" / ".bin" / "eslint", true);
  touch(dir_ / ".venv" / "bin" / "ruff", true);
  touch(dir_ / ".venv" / "bin" / "mypy", false);
  EXPECT_TRUE(is_project_local_tool(dir_, "eslint"));
  EXPECT_TRUE(is_project_local_tool(dir_, "ruff"));
  EXPECT_FALSE(is_project_local_tool(dir_, "mypy"));
  EXPECT_FALSE(is_project_local_tool(dir_, "tsc"));
  EXPECT_FALSE(is_project_local_tool(dir_, "shellcheck"));
}

// The match goes by whole path parts, so /srv/private-not is not covered although its text begins
// with /srv/private.
TEST(EnvProbe, WithheldFolderCoversItsSubfolders) {
  add_withheld_folder("/srv/private");
  EXPECT_TRUE(is_withheld_folder("/srv/private"));
  EXPECT_TRUE(is_withheld_folder("/srv/private/a/b"));
  EXPECT_FALSE(is_withheld_folder("/srv/private-not"));
  EXPECT_FALSE(is_withheld_folder("/srv"));
}

}  // namespace
}  // namespace drav::app

namespace drav::app {
namespace {

class EnvProbeRun : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "drav-probe-run-XXXXXX").string();
    root_ = ::mkdtemp(tmpl.data());
    fs::create_directories(root_ / "bin");
    fs::create_directories(root_ / "work");
  }
  void TearDown() override { fs::remove_all(root_); }
  void script(const std::string& name, const std::string& body) {
    auto p = root_ / "bin" / name;
    // The temporary stream closes at the end of this statement. Linux refuses to execute a file
    // that is still open for writing, so the script must be closed before a probe starts it.
    std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
    ::chmod(p.c_str(), 0755);
  }
  ProbeContext context(std::string path) {
    ProbeContext ctx = make_probe_context(root_ / "work");
    // Replaces the machine's own PATH, so a tool without a script in bin counts as missing even
    // where it is installed.
    ctx.path = std::move(path);
    // Long enough for a quick fake tool to answer on a machine busy with parallel builds;
    // the hanging one still ends at the limit.
    ctx.time_limit = std::chrono::milliseconds(8000);
    ctx.grace = std::chrono::milliseconds(300);
    return ctx;
  }
  // The result points into list and is valid only as long as that is. An unknown name gives null,
  // so callers that dereference at once rely on the probe listing tools it did not find.
  static const ToolInfo* find(const std::vector<ToolInfo>& list, std::string_view name) {
    for (const auto& t : list)
      if (t.name == name) return &t;
    return nullptr;
  }
  fs::path root_;
};

TEST_F(EnvProbeRun, FakeToolsOnAPrivatePath) {
  script("bun", "echo 1.1.30");
  script("python3", "echo Python 3.11.7");
  // A docker that is found but fails with this message must give not_running; no docker at all
  // gives absent, as NoToolsAtAll shows.
  script("docker", "echo 'Cannot connect to the Docker daemon' >&2; exit 1");
  script("uv", "echo secret > \"$PWD/uv-ran-here\"; echo uv 0.4.1");
  // Hangs and leaves a grandchild; both must be gone after the deadline.
  script("node", "sleep 30 & echo $! > " + (root_ / "grandchild.pid").string() + "; sleep 30");
  fs::create_directories(root_ / "work" / "planted");
  std::ofstream(root_ / "work" / "planted" / "git") << "#!/bin/sh\ntouch " << (root_ / "planted-ran").string() << "\n";
  ::chmod((root_ / "work" / "planted" / "git").c_str(), 0755);

  auto facts = probe_environment(root_ / "work", context((root_ / "bin").string()));
  EXPECT_EQ(facts.runtimes.size(), 9u);
  EXPECT_EQ(facts.package_managers.size(), 6u);
  EXPECT_EQ(*find(facts.runtimes, "bun"), (ToolInfo{"bun", "1.1.30", false, false}));
  EXPECT_EQ(*find(facts.runtimes, "python"), (ToolInfo{"python", "3.11.7", false, false}));
  // A tool that ran into the time limit is present with an empty version. The missing flag is for
  // one not found on the path, such as go.
  EXPECT_EQ(*find(facts.runtimes, "node"), (ToolInfo{"node", "", false, false}));
  EXPECT_TRUE(find(facts.runtimes, "go")->missing);
  EXPECT_EQ(*find(facts.package_managers, "uv"), (ToolInfo{"uv", "0.4.1", false, false}));
  EXPECT_FALSE(fs::exists(root_ / "work" / "uv-ran-here"));  // jobs never run in the project
  EXPECT_EQ(facts.docker, DockerState::not_running);
  EXPECT_TRUE(facts.docker_version.empty());
  EXPECT_FALSE(facts.git.has_value());
  EXPECT_EQ(facts.checkers.size(), 12u);
  EXPECT_EQ(facts.checkers.back(), (ToolInfo{"cargo clippy", "", true, false}));
  EXPECT_EQ(facts.entries, (std::vector<std::string>{"planted/"}));

  std::ifstream pid_file(root_ / "grandchild.pid");
  pid_t grandchild = 0;
  pid_file >> grandchild;
  // With a pid of 0 there would be no stat file, and the check that the grandchild has ended would
  // pass without testing anything.
  ASSERT_GT(grandchild, 0);
  // Gone, or a zombie waiting for a parent that does not reap here.
  auto alive = [&] {
    std::ifstream stat("/proc/" + std::to_string(grandchild) + "/stat");
    std::string all;
    std::getline(stat, all);
    // The command name stands in brackets and may itself contain brackets or spaces, so the last
    // one is the anchor and the state letter comes two places later. In "123 (sleep) S 1" the
    // bracket is at 10 and the S at 12. For a process that is gone the open fails and the stream
    // tests false.
    auto close = all.rfind(')');
    return stat && close != std::string::npos && all.size() > close + 2 && all[close + 2] != 'Z';
  };
  for (int i = 0; i < 500 && alive(); ++i) ::usleep(10'000);
  EXPECT_FALSE(alive()) << "grandchild still running";
}

// Sets an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    // Copied before setenv runs, since changing the variable can invalidate the pointer from
    // getenv.
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  // Kept as a pointer, so the name must outlive the object; the callers pass string literals.
  const char* name_;
  // Empty when the variable was not set before, in which case the destructor unsets it instead of
  // leaving an empty value.
  std::optional<std::string> old_;
};

// A missing file gives no lines, so a fake tool that did not run shows up as an empty list.
std::vector<std::string> lines_of(const fs::path& file) {
  std::vector<std::string> out;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Children run in one folder of the user's data, the same for every probe, and no probe leaves
// a folder in the temporary folder: one per probe was left whenever the program ended mid-probe.
TEST_F(EnvProbeRun, ChildrenRunInOneKeptFolderOfTheUsersData) {
  fs::create_directories(root_ / "tmp");
  ScopedEnv data("XDG_DATA_HOME", (root_ / "data").string());
  ScopedEnv tmp("TMPDIR", (root_ / "tmp").string());
  // Appends its folder, so two probes leave two lines to compare.
  script("bun", "pwd >> " + (root_ / "where").string() + "; echo 1.1.30");
  for (int i = 0; i < 2; ++i) {
    auto facts = probe_environment(root_ / "work", context((root_ / "bin").string()));
    EXPECT_EQ(*find(facts.runtimes, "bun"), (ToolInfo{"bun", "1.1.30", false, false}));
  }
  const std::string kept = (root_ / "data" / "drav" / "probe").string();
  EXPECT_EQ(lines_of(root_ / "where"), (std::vector<std::string>{kept, kept}));
  EXPECT_TRUE(fs::is_empty(root_ / "tmp"));
}

// Where the data folder cannot be made, a fresh folder serves the probe and goes with it; the
// temporary folder itself is never the one removed.
TEST_F(EnvProbeRun, WithoutADataFolderAFreshFolderServesAndGoes) {
  fs::create_directories(root_ / "tmp");
  // A plain file where a folder is expected makes creating anything below it fail even for root,
  // which a permission bit would not.
  std::ofstream(root_ / "not-a-folder") << "x";
  std::ofstream(root_ / "tmp" / "someone-elses") << "x";
  ScopedEnv data("XDG_DATA_HOME", (root_ / "not-a-folder").string());
  ScopedEnv tmp("TMPDIR", (root_ / "tmp").string());
  script("bun", "pwd >> " + (root_ / "where").string() + "; echo 1.1.30");
  auto facts = probe_environment(root_ / "work", context((root_ / "bin").string()));
  EXPECT_EQ(*find(facts.runtimes, "bun"), (ToolInfo{"bun", "1.1.30", false, false}));
  const auto where = lines_of(root_ / "where");
  ASSERT_EQ(where.size(), 1u);
  EXPECT_TRUE(where[0].starts_with((root_ / "tmp" / "drav-probe-").string())) << where[0];
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(root_ / "tmp")) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, (std::vector<std::string>{"someone-elses"}));
}

TEST_F(EnvProbeRun, RelativePathEntriesNeverRun) {
  fs::create_directories(root_ / "work" / "planted");
  std::ofstream(root_ / "work" / "planted" / "git") << "#!/bin/sh\ntouch " << (root_ / "planted-ran").string() << "\n";
  ::chmod((root_ / "work" / "planted" / "git").c_str(), 0755);
  ::setenv("PATH_BEFORE_TEST", std::getenv("PATH"), 1);
  // Both relative entries come first, so a lookup that followed them from the project folder would
  // find planted/git before the real git.
  std::string path = std::string("planted:.:") + std::getenv("PATH");
  ::setenv("PATH", path.c_str(), 1);
  auto old = fs::current_path();
  fs::current_path(root_ / "work");
  // Made after PATH and the current folder have changed, and without the fixture's context(),
  // which would replace the path under test.
  ProbeContext ctx = make_probe_context(root_ / "work");
  ctx.time_limit = std::chrono::milliseconds(5000);
  auto facts = probe_environment(root_ / "work", ctx);
  fs::current_path(old);
  ::setenv("PATH", std::getenv("PATH_BEFORE_TEST"), 1);
  EXPECT_FALSE(fs::exists(root_ / "planted-ran"));
  ASSERT_TRUE(facts.git.has_value());  // the real git from an absolute entry
  EXPECT_FALSE(facts.git->version.empty());
}

// The bin folder is empty here. The system name and kernel are still filled in, so they do not
// depend on a tool from that path.
TEST_F(EnvProbeRun, NoToolsAtAll) {
  auto facts = probe_environment(root_ / "work", context((root_ / "bin").string()));
  for (const auto& t : facts.runtimes) EXPECT_TRUE(t.missing) << t.name;
  for (const auto& t : facts.package_managers) EXPECT_TRUE(t.missing) << t.name;
  EXPECT_EQ(facts.docker, DockerState::absent);
  EXPECT_FALSE(facts.git.has_value());
  EXPECT_FALSE(facts.os.empty());
  EXPECT_FALSE(facts.kernel.empty());
}

}  // namespace
}  // namespace drav::app

namespace drav::app {
namespace {

// Empty strings, false flags, empty lists and zero counts are left out, but docker is written even
// at its default. Reading the text back gives an equal record because the omitted members return
// to their defaults.
TEST(EnvProbe, WrittenFormLeavesEmptyMembersOut) {
  EnvFacts f;
  f.os = "Debian GNU/Linux 12";
  f.arch = "x86_64";
  f.command_shell = "bash";
  f.runtimes = {{"node", "20.20.2", false, false}, {"bun", "", true, false}};
  f.checkers = {{"eslint", "", false, true}};
  f.git = ToolInfo{"git", "2.39.5", false, false};
  f.entries = {"src/"};
  f.entries_more = 0;
  f.entries_withheld = 1;
  EXPECT_EQ(json::to_json(f),
            R"({"os":"Debian GNU/Linux 12","arch":"x86_64","command_shell":"bash",)"
            R"("runtimes":[{"name":"node","version":"20.20.2"},{"name":"bun","missing":true}],)"
            R"("docker":"absent","checkers":[{"name":"eslint","project":true}],)"
            R"("git":{"name":"git","version":"2.39.5"},"entries":["src/"],"entries_withheld":1})");
  auto back = json::from_json<EnvFacts>(json::to_json(f));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, f);
}

}  // namespace
}  // namespace drav::app
