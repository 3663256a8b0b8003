#include "agent/relay_client/tools/bounded_search.h"

#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "drav/platform/child_commands.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"

namespace {

using namespace drav;
using namespace drav::relay;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

platform::Command sh(const std::string& line) { return platform::shell_command(line); }

SearchLimits limits(std::uint64_t results, std::uint64_t bytes = 262'144, std::uint64_t chars = 400,
                    std::chrono::nanoseconds time = 20s) {
  return SearchLimits{results, bytes, chars, time};
}


std::string hidden(std::uint64_t n) { return "\xE2\x80\xA6[+" + std::to_string(n) + " chars]"; }

TEST(BoundedSearch, LinesAndResultLimit) {
  struct Case {
    std::string line;
    std::uint64_t max;
    std::size_t kept;
    SearchStop stop;
  };
  for (const Case& c : {Case{"seq 81", 80, 80, SearchStop::result_limit}, Case{"seq 80", 80, 80, SearchStop::finished},
                        Case{"seq 101", 100, 100, SearchStop::result_limit},
                        Case{"seq 100", 100, 100, SearchStop::finished},
                        Case{"seq 5000", kNoResultLimit, 5000, SearchStop::finished}}) {
    auto out = run_bounded_search(sh(c.line), limits(c.max), nullptr);
    ASSERT_TRUE(out) << c.line;
    EXPECT_EQ(out->lines.size(), c.kept) << c.line;
    EXPECT_EQ(out->stop, c.stop) << c.line;
    EXPECT_EQ(out->lines.front(), "1");
    EXPECT_EQ(out->exited, c.stop == SearchStop::finished) << c.line;
  }
  const SearchLimits l = limits(80);
  EXPECT_EQ(search_stop_note(SearchStop::result_limit, 80, l, "matches", true),
            "Found more than 80 matches; showing the first 80 (truncated). Narrow the pattern, or pass a path, to see "
            "the rest.");
  EXPECT_EQ(search_stop_note(SearchStop::result_limit, 80, l, "matches", false), std::nullopt);
}

TEST(BoundedSearch, LineShapesAndClipping) {
  const std::string l400(400, 'a');
  struct Case {
    std::string printf_arg;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"a\\nb", {"a", "b"}},
      {"abc\\r\\ndef\\r\\n", {"abc", "def"}},
      {l400 + "\\n", {l400}},
      {l400 + "b\\n", {l400 + hidden(1)}},
      // The carriage return is neither shown nor counted on a clipped line.
      {l400 + "bc\\r\\n", {l400 + hidden(2)}},
      {"x\\r", {"x"}},
      {"\\377\\n", {"\xEF\xBF\xBD"}},
  };
  for (const auto& c : cases) {
    auto out = run_bounded_search(sh("printf '" + c.printf_arg + "'"), limits(100), nullptr);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->lines, c.lines) << c.printf_arg;
    EXPECT_EQ(out->stop, SearchStop::finished);
    EXPECT_TRUE(out->exited);
    EXPECT_EQ(out->exit_code, 0);
  }
}

TEST(BoundedSearch, EndlessLineStopsAtTheByteLimit) {
  auto out = run_bounded_search(sh("yes x | tr -d '\\n'"), limits(80, 262'144, 400), nullptr);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->stop, SearchStop::byte_limit);
  ASSERT_EQ(out->lines.size(), 1u);
  EXPECT_TRUE(out->lines[0].starts_with(std::string(400, 'x') + "\xE2\x80\xA6[+"));
  EXPECT_TRUE(out->lines[0].ends_with(" chars, and the line goes on: the search stopped inside it]")) << out->lines[0];
  EXPECT_FALSE(out->exited);
  EXPECT_EQ(search_stop_note(SearchStop::byte_limit, 1, limits(80), "matches", false),
            "[search stopped: its output reached Drav's 256 KB limit after 1 matches, so there may be more. Narrow the "
            "pattern, or pass a path, to see the rest.]");
}

TEST(BoundedSearch, TheLineThatCrossesTheByteLimitIsKept) {
  auto out = run_bounded_search(sh("printf 'aaaa\\nbbbb\\ncccc\\ndddd\\n'"), limits(100, 9), nullptr);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->stop, SearchStop::byte_limit);
  EXPECT_EQ(out->lines, (std::vector<std::string>{"aaaa", "bbbb"}));
}

TEST(BoundedSearch, FilterSeesTheLineAndDropsWhatItRefuses) {
  auto out = run_bounded_search(sh("seq 30"), limits(2),
                                [](std::string_view l) { return l.find('2') != std::string_view::npos; });
  ASSERT_TRUE(out);
  EXPECT_EQ(out->lines, (std::vector<std::string>{"2", "12"}));
  EXPECT_EQ(out->stop, SearchStop::result_limit);
}

TEST(BoundedSearch, ClosedOutputButStillRunningEndsAtTheDeadline) {
  test::TempDir dir;
  const auto pidfile = dir / "pid";
  const auto t0 = std::chrono::steady_clock::now();
  auto out = run_bounded_search(sh("echo $$ > '" + pidfile.string() + "'; exec >&- 2>&-; exec sleep 30"),
                                limits(100, 262'144, 400, 1500ms), nullptr);
  const auto took = std::chrono::steady_clock::now() - t0;
  ASSERT_TRUE(out);
  EXPECT_EQ(out->stop, SearchStop::time_limit);
  EXPECT_FALSE(out->exited);
  EXPECT_GE(took, 1500ms);
  EXPECT_LT(took, 2200ms);
  std::ifstream in(pidfile);
  pid_t pid = 0;
  in >> pid;
  ASSERT_GT(pid, 0);
  EXPECT_NE(::kill(pid, 0), 0);
}

TEST(BoundedSearch, StopNotesWordTheLimit) {
  EXPECT_EQ(search_stop_note(SearchStop::time_limit, 3, limits(80, 262'144, 400, 20s), "paths", false),
            "[search stopped: it was still running at Drav's 20-second limit, after 3 paths, so there may be more. "
            "Pass a path to search a smaller folder, or narrow the pattern.]");
  EXPECT_EQ(search_stop_note(SearchStop::time_limit, 0, limits(80, 262'144, 400, 1500ms), "matches", false),
            "[search stopped: it was still running at Drav's 1500 ms limit, after 0 matches, so there may be more. "
            "Pass a path to search a smaller folder, or narrow the pattern.]");
  EXPECT_EQ(search_stop_note(SearchStop::folder_limit, 7, limits(80), "paths", true),
            "[search stopped: the folder walk reached its limit of 4000 folders after 7 paths, so there may be more. "
            "Pass a path to search a smaller folder.]");
  EXPECT_EQ(search_stop_note(SearchStop::folder_limit, 7, limits(80), "paths", false), std::nullopt);
  EXPECT_EQ(search_stop_note(SearchStop::finished, 7, limits(80), "paths", true), std::nullopt);
  EXPECT_EQ(format_search_output({"a", "b"}, "src/", std::string("[n]")), "src/a\nsrc/b\n[n]");
  EXPECT_EQ(format_search_output({}, "src/", std::string("[n]")), "[n]");
  EXPECT_EQ(format_search_output({}, "src/", std::nullopt), "");
}

TEST(BoundedSearch, StderrKeepsItsFirstBytes) {
  auto out = run_bounded_search(sh("head -c 20000 /dev/zero | tr '\\0' e >&2; echo done"), limits(10), nullptr);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->stderr_bytes, std::string(8192, 'e'));
  EXPECT_EQ(out->lines, std::vector<std::string>{"done"});
}

TEST(BoundedSearch, StartFailureIsReturned) {
  auto out = run_bounded_search(platform::Command("/nonexistent/prog"), limits(10), nullptr);
  EXPECT_FALSE(out);
}

TEST(BoundedSearch, WalkStopsAtTheFolderLimit) {
  test::TempDir dir;
  for (int i = 0; i < 4010; ++i) fs::create_directories(dir / "d" / std::to_string(i));
  drav::test::write_file(dir / "top.txt", "x");
  auto out = walk_for_matches(dir.path(), nullptr, kNoResultLimit, std::chrono::steady_clock::now() + 60s);
  EXPECT_EQ(out.stop, SearchStop::folder_limit);
  EXPECT_EQ(out.lines, std::vector<std::string>{"top.txt"});
}

TEST(BoundedSearch, WalkDepthSkipsAndOrder) {
  test::TempDir dir;
  fs::path deep = dir.path();
  for (int d = 1; d <= 13; ++d) {
    deep /= "l" + std::to_string(d);
    drav::test::write_file(deep / "f.txt", "x");
  }
  drav::test::write_file(dir / "build", "a file named build");
  drav::test::write_file(dir / "build2" / "in.txt", "x");
  drav::test::write_file(dir / "sub" / "build" / "no.txt", "x");
  drav::test::write_file(dir / ".hidden" / "no.txt", "x");
  drav::test::write_file(dir / "node_modules" / "no.js", "x");
  drav::test::write_file(dir / "b.txt", "x");
  drav::test::write_file(dir / "a.txt", "x");
  fs::create_symlink(dir / "sub", dir / "link");
  auto out = walk_for_matches(dir.path(), nullptr, kNoResultLimit, std::chrono::steady_clock::now() + 60s);
  EXPECT_EQ(out.stop, SearchStop::finished);
  std::vector<std::string> want{"a.txt", "b.txt", "build", "build2/in.txt", "link"};
  std::string p;
  for (int d = 1; d <= 12; ++d) {
    p += "l" + std::to_string(d) + "/";
    want.push_back(p + "f.txt");
  }
  std::sort(want.begin(), want.end());
  EXPECT_EQ(out.lines, want);

  auto limited = walk_for_matches(dir.path(), nullptr, 2, std::chrono::steady_clock::now() + 60s);
  EXPECT_EQ(limited.stop, SearchStop::result_limit);
  EXPECT_EQ(limited.lines.size(), 2u);
  auto late = walk_for_matches(dir.path(), nullptr, 2, std::chrono::steady_clock::now() - 1s);
  EXPECT_EQ(late.stop, SearchStop::time_limit);
}

TEST(GlobMatch, Table) {
  struct Case {
    const char* pattern;
    const char* text;
    bool match;
  };
  for (const Case& c : {Case{"", "", true},
                        Case{"", "a", false},
                        Case{"*.rs", "a.rs", true},
                        Case{"*.rs", "src/b.rs", false},
                        Case{"src/*.rs", "src/b.rs", true},
                        Case{"src/*.rs", "src/x/c.rs", false},
                        Case{"src/**/*.rs", "src/b.rs", true},
                        Case{"src/**/*.rs", "src/x/c.rs", true},
                        Case{"src/**/*.rs", "src/x/y/c.rs", true},
                        Case{"**", "a/b/c", true},
                        Case{"a**", "a/b", true},
                        Case{"**/c", "c", true},
                        Case{"**/c", "a/b/c", true},
                        Case{"?.rs", "a.rs", true},
                        Case{"?", "/", false},
                        Case{"[abc].rs", "b.rs", true},
                        Case{"[!abc].rs", "b.rs", false},
                        Case{"[!abc].rs", "d.rs", true},
                        Case{"[a-c]x", "bx", true},
                        Case{"[a-c]x", "dx", false},
                        Case{"[-a]", "-", true},
                        Case{"[a-]", "-", true},
                        Case{"[]a]", "[]a]", true},
                        Case{"[]a]", "a", false},
                        Case{"[ab", "[ab", true},
                        Case{"[/]", "/", false},
                        Case{"*", "a/b", false},
                        Case{"A.rs", "a.rs", false},
                        Case{"*a*a*a*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false}})
    EXPECT_EQ(glob_match(c.pattern, c.text), c.match) << c.pattern << " ~ " << c.text;
}

// A home with a project in it, HOME pointing at the home.
class SearchRoot : public test::TempHomeTest {
 protected:
  void SetUp() override {
    proj = home() / "proj";
    drav::test::write_file(proj / "src" / "main.rs", "fn main() {}\n");
    drav::test::write_file(proj / "conf" / ".aws" / "credentials", "k\n");
    drav::test::write_file(home() / ".ssh" / "inner" / "k", "k\n");
    drav::test::write_file(home() / "vault" / "notes.txt", "n\n");
  }
  std::string refusal(std::string_view tool, std::optional<std::string_view> path, const fs::path& cwd) {
    auto r = resolve_search_root(tool, path, cwd);
    return r ? std::string("<resolved>") : r.error().message;
  }
  fs::path proj;
};

TEST_F(SearchRoot, Refusals) {
  const std::string tail = " (Searching it would read every file on this computer, secrets included.)>";
  EXPECT_EQ(refusal("grep", std::nullopt, "/"),
            "<grep refused: the working folder is the filesystem root; give a path, or open a project.>");
  EXPECT_EQ(refusal("find_files", "/", proj),
            "<find_files refused: / is the filesystem root; give a narrower path, or open a project.>");
  EXPECT_EQ(refusal("glob", std::nullopt, home()),
            "<glob refused: the working folder is your home folder; give a path, or open a project." + tail);
  EXPECT_EQ(refusal("glob", "  ..  ", proj),
            "<glob refused: .. is your home folder, or holds it; give a narrower path, or open a project." + tail);
  EXPECT_EQ(refusal("grep", home().parent_path().string(), proj),
            "<grep refused: " + home().parent_path().string() +
                " is your home folder, or holds it; give a narrower path, or open a project." + tail);
  EXPECT_EQ(refusal("grep", "conf/.aws", proj),
            "<grep refused: conf/.aws is inside .aws, a folder that holds credentials; Drav's search tools never read "
            "there.>");
  EXPECT_EQ(refusal("grep", std::nullopt, home() / ".ssh" / "inner"),
            "<grep refused: the working folder is inside .ssh, a folder that holds credentials; Drav's search tools "
            "never read there.>");
  EXPECT_EQ(refusal("grep", std::nullopt, home() / "vault"), "<resolved>");
  EXPECT_EQ(refusal("grep", (home() / "vault").string(), proj),
            "<grep refused: " + (home() / "vault").string() +
                " is inside vault, a folder that holds credentials; Drav's search tools never read there.>");
  EXPECT_EQ(refusal("grep", "~/proj", proj),
            "<grep: the path ~/proj does not exist (looked for " + (proj / "~/proj").string() +
                "). A leading ~ is not expanded: give the path from the working folder, or an absolute one.>");
  EXPECT_EQ(refusal("grep", "nope", proj),
            "<grep: the path nope does not exist (looked for " + (proj / "nope").string() + ").>");
  EXPECT_TRUE(is_credential_folder_name(".my-secrets"));
  EXPECT_TRUE(is_credential_folder_name(".secrets"));
  EXPECT_FALSE(is_credential_folder_name("secrets"));
  EXPECT_FALSE(is_credential_folder_name(".secret"));
}

TEST_F(SearchRoot, DisplayPrefixes) {
  struct Case {
    std::optional<std::string> path;
    std::string prefix;
    std::optional<std::string> file;
    fs::path dir;
  };
  for (const Case& c : {Case{std::nullopt, "", std::nullopt, proj}, Case{".", "", std::nullopt, proj / "."},
                        Case{"src", "src/", std::nullopt, proj / "src"},
                        Case{"src//", "src/", std::nullopt, proj / "src//"},
                        Case{"  ", "", std::nullopt, proj},
                        Case{"src/main.rs", "src/", "main.rs", proj / "src"},
                        Case{(proj / "src/main.rs").string(), (proj / "src").string() + "/", "main.rs", proj / "src"}}) {
    auto r = resolve_search_root("grep", c.path ? std::optional<std::string_view>(*c.path) : std::nullopt, proj);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->display_prefix, c.prefix) << c.path.value_or("-");
    EXPECT_EQ(r->file_name, c.file);
    EXPECT_EQ(r->dir, c.dir);
  }
  EXPECT_EQ(search_pathspecs().size(), 17u);
  EXPECT_EQ(search_pathspecs()[1], ":(exclude,glob)**/.git/**");
  EXPECT_EQ(search_pathspecs()[16], ":(exclude,glob)**/.*secrets/**");
}

}  // namespace
