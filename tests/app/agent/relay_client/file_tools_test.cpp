/*
 * Tests the file tools behind read_file, list_dir, grep, find_files and glob at several levels:
 * the search functions and ReadWindow directly, tool_local_files as the dispatcher, and
 * TurnToolRunner on top. The local search tests share a temporary home with one tree built twice,
 * inside and outside a git repository, so that the git path and the directory walk can be compared
 * on the same files. Remote tests send calls through an sshd that the whole suite shares. Most
 * checks compare complete output strings, so a change to wording, order or a trailing newline in a
 * tool shows up here.
 */
#include "agent/relay_client/tools/file_tools.h"

#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "agent/relay_client/tools/bounded_search.h"
#include "agent/relay_client/turn/turn_tool_runner.h"
#include "drav/core/sha256.h"
#include "drav/platform/child_commands.h"
#include "support/fake_pane.h"
#include "support/file_bytes.h"
#include "support/sshd_fixture.h"
#include "support/temp_home.h"

namespace {

using namespace drav;
using namespace drav::relay;
using namespace std::chrono_literals;
namespace fs = std::filesystem;



// Returns void because the ASSERT macros need it. A fatal failure recorded here during SetUp also
// keeps the test body from running, so no test works on a half-built repository.
void run(const fs::path& dir, const std::string& line) {
  auto out = platform::shell_command_in_dir(line, dir).output();
  ASSERT_TRUE(out);
  ASSERT_EQ(out->status.code(), 0) << line << "\n" << out->stderr_text;
}

// One 5000-character line with the match at its very end, so a search must find it and then cut
// the row before the matching text.
const std::string kLong = std::string(4996, 'a') + "TODO";

// A repository with tracked, untracked and ignored files and the folders searches leave out,
// and the same tree outside any repository.
class FileSearch : public test::TempHomeTest {
 protected:
  // vault, .aws and .ssh stay untracked but not ignored, so git would list them; their absence
  // from results shows that the tools leave them out themselves.
  void SetUp() override {
    repo = home() / "work" / "repo";
    plain = home() / "work" / "plain";
    for (const fs::path& root : {repo, plain}) {
      drav::test::write_file(root / ".gitignore", "*.log\n");
      drav::test::write_file(root / "a.rs", "fn a() {} // TODO one\n");
      drav::test::write_file(root / "src" / "b.rs", "// TODO two (x)\n");
      drav::test::write_file(root / "src" / "x" / "c.rs", "c\n");
      drav::test::write_file(root / "crlf.txt", "one\r\ntwo TODO\r\n");
      drav::test::write_file(root / "latin1.txt", "caf\xE9 TODO\n");
      drav::test::write_file(root / "long.txt", kLong + "\n");
      drav::test::write_file(root / "node_modules" / "m.js", "TODO nm\n");
      drav::test::write_file(root / "vault" / "v.txt", "TODO vault\n");
      drav::test::write_file(root / ".aws" / "c", "TODO aws\n");
      drav::test::write_file(root / ".ssh" / "k", "TODO ssh\n");
      drav::test::write_file(root / "u.txt", "TODO untracked\n");
      drav::test::write_file(root / "ign.log", "TODO ignored\n");
    }
    // node_modules is committed on purpose: its absence from results cannot then come from git's
    // own rules. The identity is given on the command line so that the commit does not depend on
    // any git configuration.
    run(repo, "git init -q . && git add .gitignore a.rs src crlf.txt latin1.txt long.txt node_modules && "
              "git -c user.email=t@t -c user.name=t commit -qm init");
  }
  fs::path repo, plain;
};

// Adds nothing to the fixture; the separate name gives the grep tests a suite of their own.
class GrepTool : public FileSearch {};

// In order: the number of results, the bytes of output read (256 KB), the length of one row, and
// the time allowed. The exact numbers appear in the notes expected below, so changing one here
// means changing those texts too.
const SearchLimits kGrepLimits{80, 262'144, 400, 20s};
const SearchLimits kFindLimits{100, 262'144, 400, 20s};

TEST_F(FileSearch, FindFilesOnTheRepository) {
  auto all = find_files_tool("", std::nullopt, repo, true, kFindLimits);
  ASSERT_TRUE(all) << all.error().message;
  // git lists the untracked files first, then the index; ignored and excluded folders never.
  EXPECT_EQ(*all, "u.txt\n.gitignore\na.rs\ncrlf.txt\nlatin1.txt\nlong.txt\nsrc/b.rs\nsrc/x/c.rs");
  EXPECT_EQ(find_files_tool(".rs", "src", repo, true, kFindLimits).value(), "src/b.rs\nsrc/x/c.rs");
  // Results repeat the folder as the caller wrote it, less the closing slash, so "./src/" gives
  // "./src/b.rs" and not "src/b.rs".
  EXPECT_EQ(find_files_tool(".rs", "./src/", repo, true, kFindLimits).value(), "./src/b.rs\n./src/x/c.rs");
  EXPECT_EQ(find_files_tool("b", "src/b.rs", repo, true, kFindLimits).value(), "src/b.rs");
  // No match is an empty string and not an error at this level; tool_local_files turns it into
  // "<no matches>".
  EXPECT_EQ(find_files_tool("zz", "src/b.rs", repo, true, kFindLimits).value(), "");
  // Naming a credentials folder outright is refused with an error, where a search of the whole
  // tree just passes over it.
  EXPECT_EQ(find_files_tool("", ".aws", repo, true, kFindLimits).error().message,
            "<find_files refused: .aws is inside .aws, a folder that holds credentials; Drav's search tools never "
            "read there.>");
}

TEST_F(FileSearch, FindFilesOutsideARepositoryWalksSorted) {
  auto all = find_files_tool("", std::nullopt, plain, true, kFindLimits);
  ASSERT_TRUE(all) << all.error().message;
  // ign.log is listed although .gitignore names it: the walk for file names does not apply ignore
  // rules, unlike grep outside a repository.
  EXPECT_EQ(*all, ".gitignore\na.rs\ncrlf.txt\nign.log\nlatin1.txt\nlong.txt\nsrc/b.rs\nsrc/x/c.rs\nu.txt");
}

TEST_F(FileSearch, FindFilesCountNote) {
  // One file more than the limit of 100, the smallest number that brings out the note.
  for (int i = 0; i < 101; ++i) drav::test::write_file(repo / "many" / ("f" + std::to_string(i) + ".md"), "x");
  auto r = find_files_tool(".md", "many", repo, true, kFindLimits);
  ASSERT_TRUE(r);
  const auto lines = std::count(r->begin(), r->end(), '\n');
  // 100 rows have 99 newlines between them, and the note adds one more in front of itself. With
  // the tools flag off there is no note, so the count below is 99.
  EXPECT_EQ(lines, 100);
  EXPECT_TRUE(r->ends_with("\nFound more than 100 paths; showing the first 100 (truncated). Narrow the pattern, or "
                           "pass a path, to see the rest."))
      << *r;
  auto quiet = find_files_tool(".md", "many", repo, false, kFindLimits);
  EXPECT_EQ(std::count(quiet->begin(), quiet->end(), '\n'), 99);
}

TEST_F(FileSearch, GlobOnTheRepositoryAndOutside) {
  // Blanks around the pattern are trimmed, and a pattern without a slash matches at any depth.
  EXPECT_EQ(glob_tool(repo, std::nullopt, " *.rs ").value(), "a.rs\nsrc/b.rs\nsrc/x/c.rs");
  // With a slash the pattern covers the whole path and * stays inside one folder, so src/x/c.rs is
  // left out. In the next case ** stands for zero or more folders and brings it back while keeping
  // src/b.rs.
  EXPECT_EQ(glob_tool(repo, std::nullopt, "src/*.rs").value(), "src/b.rs");
  EXPECT_EQ(glob_tool(repo, std::nullopt, "src/**/*.rs").value(), "src/b.rs\nsrc/x/c.rs");
  // A path narrows the search, but results are still written relative to the root, with src/ in
  // front.
  EXPECT_EQ(glob_tool(repo, "src", "*.rs").value(), "src/b.rs\nsrc/x/c.rs");
  EXPECT_EQ(glob_tool(repo, std::nullopt, "*.none").value(), "<no matches>");
  EXPECT_EQ(glob_tool(repo, "a.rs", "*.rs").value(), "a.rs");
  EXPECT_EQ(glob_tool(repo, "a.rs", "*.md").value(), "<no matches>");
  // The pattern is tested for emptiness after trimming, so blanks alone are an error and do not
  // match everything.
  EXPECT_EQ(glob_tool(repo, std::nullopt, "  ").error().message, "<error: pattern must not be empty>");
  EXPECT_EQ(glob_tool(plain, std::nullopt, "*.log").value(), "ign.log");
  EXPECT_EQ(glob_tool(plain, std::nullopt, "*.rs").value(), "a.rs\nsrc/b.rs\nsrc/x/c.rs");
}

TEST_F(FileSearch, GlobShowsTwoHundred) {
  // Zero padding makes name order equal number order, so the first 200 names are exactly 000 to
  // 199.
  for (int i = 0; i < 250; ++i) drav::test::write_file(repo / "g" / (std::string(i < 10 ? "00" : i < 100 ? "0" : "") + std::to_string(i) + ".md"), "x");
  auto r = glob_tool(repo, std::nullopt, "*.md");
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->starts_with("g/000.md\ng/001.md\n"));
  // The literal is split after the ellipsis because a hex escape takes in every hex digit that
  // follows, and the 5 and 0 of "50" would become part of it.
  EXPECT_TRUE(r->ends_with("\ng/199.md\n\xE2\x80\xA6" "50 more (showing 200)")) << r->substr(r->size() - 60);
}

TEST_F(GrepTool, OnTheRepository) {
  auto r = grep_tool("TODO", std::nullopt, repo, true, kGrepLimits);
  ASSERT_TRUE(r) << r.error().message;
  // Rows are cleaned for display: the carriage return is dropped and the invalid Latin-1 byte
  // becomes U+FFFD. The 400-character limit counts the prefix too: "long.txt:1:" is 11 characters,
  // which leaves 389 of the line, and 11 + 5000 - 400 gives the 4611 reported as cut.
  EXPECT_EQ(*r, "a.rs:1:fn a() {} // TODO one\n"
                "crlf.txt:2:two TODO\n"
                "latin1.txt:1:caf\xEF\xBF\xBD TODO\n"
                "long.txt:1:" + std::string(389, 'a') + "\xE2\x80\xA6[+4611 chars]\n"
                "src/b.rs:1:// TODO two (x)\n"
                "u.txt:1:TODO untracked");
  EXPECT_EQ(grep_tool("TODO", "src/b.rs", repo, true, kGrepLimits).value(), "src/b.rs:1:// TODO two (x)");
  EXPECT_EQ(grep_tool("TODO", "src", repo, true, kGrepLimits).value(), "src/b.rs:1:// TODO two (x)");
  EXPECT_EQ(grep_tool("nothing-here", std::nullopt, repo, true, kGrepLimits).value(), "");
  // A pattern that fails as a regex is searched again literally, and the note tells the caller so.
  // The note stays even when nothing matches, which leaves an empty result followed by a newline
  // and the note.
  EXPECT_EQ(grep_tool("(x", std::nullopt, repo, true, kGrepLimits).value(),
            "src/b.rs:1:// TODO two (x)\n(note: the pattern is not a valid regex, so it was searched as plain text)");
  EXPECT_EQ(grep_tool("(", "crlf.txt", repo, true, kGrepLimits).value(),
            "\n(note: the pattern is not a valid regex, so it was searched as plain text)");
}

TEST_F(GrepTool, OutsideARepositoryKeepsIgnoreRules) {
  auto r = grep_tool("TODO", std::nullopt, plain, true, kGrepLimits);
  ASSERT_TRUE(r) << r.error().message;
  // Unlike the find_files walk, a content search outside a repository still honours .gitignore, so
  // ign.log must not appear.
  EXPECT_EQ(r->find("ign.log"), std::string::npos) << *r;
  EXPECT_NE(r->find("u.txt:1:TODO untracked"), std::string::npos) << *r;
  EXPECT_EQ(r->find("nm"), std::string::npos);
  EXPECT_EQ(r->find("vault"), std::string::npos);
}

TEST_F(GrepTool, CountNote) {
  std::string many;
  for (int i = 0; i < 81; ++i) many += "hit " + std::to_string(i) + "\n";
  drav::test::write_file(repo / "hits.txt", many);
  auto r = grep_tool("hit", "hits.txt", repo, true, kGrepLimits);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->starts_with("hits.txt:1:hit 0\n"));
  EXPECT_TRUE(r->ends_with("hits.txt:80:hit 79\nFound more than 80 matches; showing the first 80 (truncated). Narrow "
                           "the pattern, or pass a path, to see the rest."))
      << *r;
}

// A fake git first on PATH.
class GrepToolFakeGit : public FileSearch {
 protected:
  // The body answers searches; the safe-git scans still reach the real git.
  void put(const std::string& body) {
    // The case pattern picks out the search commands by their arguments. A body has to end in exec
    // or exit, because otherwise the script runs on into the real git and its output is added.
    bin = home() / "bin";
    drav::test::write_file(bin / "git", "#!/bin/sh\ncase \"$*\" in *'grep -nI'*|*'ls-files --cached --others'*)\n" + body +
                           "\n;; esac\nexec /usr/bin/git \"$@\"\n");
    fs::permissions(bin / "git", fs::perms::owner_all);
    // The old PATH is kept behind the fake folder so that the bodies can still find sleep, yes and
    // tr.
    temp_home_.set_env("PATH", bin.string() + ":" + std::getenv("PATH"));
  }
  fs::path bin;
};

TEST_F(GrepToolFakeGit, NeverExitingGitStopsAtTheTimeLimit) {
  // The shell writes its own process id and then execs, so sleep keeps that id and the test can
  // check the very process the tool started.
  put("echo $$ > \"$HOME/git.pid\"\nexec sleep 1000\n");
  SearchLimits l = kGrepLimits;
  l.time_limit = 1500ms;
  const auto t0 = std::chrono::steady_clock::now();
  auto r = grep_tool("TODO", std::nullopt, repo, true, l);
  const auto took = std::chrono::steady_clock::now() - t0;
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(*r, "[search stopped: it was still running at Drav's 1500 ms limit, after 0 matches, so there may be more. "
                "Pass a path to search a smaller folder, or narrow the pattern.]");
  // The lower bound shows that the tool really waited for its limit and did not return early with
  // the same text.
  EXPECT_GE(took, 1500ms);
  EXPECT_LE(took, 1700ms + 500ms);  // the wait for stderr is bounded by 0.5 s
  const pid_t pid = std::stoi(drav::test::slurp(home() / "git.pid"));
  // Signal 0 only asks whether the process exists. A killed child that nobody has waited for would
  // still be found, so this needs git to be both killed and reaped.
  EXPECT_NE(::kill(pid, 0), 0);
}

TEST_F(GrepToolFakeGit, EndlessLineStopsAtTheByteLimit) {
  // Deleting the newlines gives one line that never ends, so no complete row ever arrives. The
  // backslashes pass through C++ and then the double quotes of sh before tr sees \n.
  put("exec sh -c \"yes x | tr -d '\\\\n'\"\n");
  auto r = grep_tool("TODO", std::nullopt, repo, false, kGrepLimits);
  ASSERT_TRUE(r) << r.error().message;
  // The unfinished line is still reported, cut at 400 characters, and it counts as one match in
  // the closing note.
  EXPECT_TRUE(r->starts_with(std::string(400, 'x') + "\xE2\x80\xA6[+")) << r->substr(0, 500);
  EXPECT_NE(r->find(" chars, and the line goes on: the search stopped inside it]\n[search stopped: its output reached "
                    "Drav's 256 KB limit after 1 matches"),
            std::string::npos)
      << r->substr(0, 600);
}

TEST_F(GrepToolFakeGit, GitMissingOrFailing) {
  // PATH is reduced to a single empty folder, so starting git fails at once with "No such file or
  // directory".
  bin = home() / "empty";
  fs::create_directories(bin);
  temp_home_.set_env("PATH", bin.string());
  auto r = grep_tool("TODO", std::nullopt, repo, true, kGrepLimits);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "<grep unavailable: could not run git (No such file or directory) \xE2\x80\x94 is git on PATH?>");
  // find_files falls back to the walk.
  EXPECT_EQ(find_files_tool(".rs", std::nullopt, repo, true, kFindLimits).value(), "a.rs\nsrc/b.rs\nsrc/x/c.rs");
  // PATH now holds the fake folder and the empty one, so the body may use only shell builtins such
  // as echo and exit.
  put("echo 'fatal: something broke' >&2\nexit 128\n");
  EXPECT_EQ(grep_tool("TODO", std::nullopt, repo, true, kGrepLimits).error().message,
            "<grep unavailable: fatal: something broke \xE2\x80\x94 is this a git repository with git on PATH?>");
  // A complaint about the pattern must be told apart from other git failures, since only the
  // former is a reason to fall back to a plain-text search.
  EXPECT_TRUE(looks_like_regex_error("fatal: Unmatched ( or \\("));
  EXPECT_FALSE(looks_like_regex_error("fatal: not a git repository"));
  // Blank stderr would leave the message without a cause, so a fixed phrase takes its place.
  EXPECT_EQ(git_failure_text("grep", "  \n"),
            "<grep unavailable: git exited non-zero \xE2\x80\x94 is this a git repository with git on PATH?>");
}

// Checks the window rules on whole texts and on the same texts fed in pieces. Lines count from 0,
// a missing final newline is added, CRLF becomes LF, and an offset past the end gives an empty
// result.
TEST(ReadWindow, Windows) {
  // "24KB" in the note means 24,000 bytes here, as the expected text of the oversized first line
  // shows.
  const std::string trunc = "\n\xE2\x80\xA6[truncated at 24KB \xE2\x80\x94 Showing lines ";
  std::string thirty;
  for (int i = 0; i < 30; ++i) thirty += "l" + std::to_string(i) + "\n";
  std::string first10;
  for (int i = 0; i < 10; ++i) first10 += "l" + std::to_string(i) + "\n";
  const std::string big(30'000, 'z');
  struct Case {
    std::string text;
    std::uint64_t offset;
    std::optional<std::uint64_t> limit;
    // Chooses the wording when the caller's limit ends the window: true says it is the window
    // asked for, false gives the general truncation note.
    bool tools;
    std::string want;
  };
  // A first line over the budget is cut at 24,000 bytes and counts as shown, so reading goes on at
  // offset 1. A window that reaches the end has no note: offset 25 with limit 10 gives the last
  // five of 30 lines. Limit 0 shows nothing and points back to the same offset, 5.
  const std::vector<Case> cases = {
      {"", 0, std::nullopt, false, ""},
      {"a\r\nb\r\n", 0, std::nullopt, false, "a\nb\n"},
      {"a\nb", 0, std::nullopt, false, "a\nb\n"},
      {"a\n\nb\n", 1, std::nullopt, false, "\nb\n"},
      {"a\nb\n", 2, std::nullopt, false, ""},
      {"a\nb\n", 9, std::nullopt, false, ""},
      {big + "\nx\ny\n", 0, std::nullopt, false, std::string(24'000, 'z') + trunc + "0-0 of 3. Use offset=1 to continue.]"},
      {thirty, 0, 10, true,
       first10 + "\n[Showing lines 0-9 of 30 \xE2\x80\x94 the window you asked for. Use offset=10 for the next lines.]"},
      {thirty, 0, 10, false, first10 + trunc + "0-9 of 30. Use offset=10 to continue.]"},
      {thirty, 25, 10, true, "l25\nl26\nl27\nl28\nl29\n"},
      {thirty, 5, 0, true, "\n[Showing lines 5-5 of 30 \xE2\x80\x94 the window you asked for. Use offset=5 for the next lines.]"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(render_read_window(c.text, c.offset, c.limit, c.tools), c.want) << c.text.substr(0, 40);
    // Fed in pieces of every small size, the window is the same.
    for (std::size_t step : {1u, 2u, 3u, 7u}) {
      // Small steps split CRLF pairs between calls: with step 2, "a\r\nb\r\n" arrives as "a\r",
      // "\nb", "\r\n", so the window has to carry the pending carriage return from one feed to the
      // next.
      ReadWindow w(c.offset, c.limit, c.tools);
      for (std::size_t i = 0; i < c.text.size(); i += step) w.feed(std::string_view(c.text).substr(i, step));
      EXPECT_EQ(w.finish(), c.want) << "step " << step;
    }
  }
  // A budget that fills up ends with the note at the first line that does not fit.
  std::string rows;
  for (int i = 0; i < 3000; ++i) rows += std::string(99, 'r') + "\n";
  const std::string got = render_read_window(rows, 0, std::nullopt, true);
  EXPECT_TRUE(got.ends_with(std::string(99, 'r') + "\n" + trunc + "0-239 of 3000. Use offset=240 to continue.]"));
  // Without a known total the "of N" part is left out, as in the remote reads below.
  EXPECT_EQ(truncated_read_note(3, 4, std::nullopt, 5), trunc + "3-4. Use offset=5 to continue.]");
}

// Whether a call failed is read from how its output text begins. The opening angle bracket
// matters: "x unavailable: y" is an ordinary result, and so are "<no matches>" and "<empty file>".
TEST(LocalFiles, OutcomesAndNotes) {
  EXPECT_TRUE(local_tool_outcome("T", "s", "<error: x>").is_error);
  EXPECT_TRUE(local_tool_outcome("T", "s", "<ssh error: x>").is_error);
  EXPECT_TRUE(local_tool_outcome("T", "s", "<unknown tool x>").is_error);
  EXPECT_TRUE(local_tool_outcome("T", "s", "<grep unavailable: x>").is_error);
  EXPECT_FALSE(local_tool_outcome("T", "s", "<no matches>").is_error);
  EXPECT_FALSE(local_tool_outcome("T", "s", "<empty file>").is_error);
  EXPECT_FALSE(local_tool_outcome("T", "s", "x unavailable: y").is_error);
  // The input gives width before height while the note lists them in sorted order.
  const ToolArgs args = ToolArgs::parse(R"({"url":"u","width":1,"height":2})");
  EXPECT_EQ(unread_arguments_note(args, {"url"}, "hint"),
            "\n(note: the arguments height, width are not read by this tool \xE2\x80\x94 hint)");
  EXPECT_EQ(unread_arguments_note(ToolArgs::parse(R"({"url":"u","x":1})"), {"url"}, "h"),
            "\n(note: the argument x is not read by this tool \xE2\x80\x94 h)");
  EXPECT_EQ(unread_arguments_note(ToolArgs::parse(R"({"url":"u"})"), {"url"}, "h"), std::nullopt);
  // Arguments that are not a JSON object have no names to report, so there is no note.
  EXPECT_EQ(unread_arguments_note(ToolArgs::parse("[1]"), {"url"}, "h"), std::nullopt);
}

class LocalFilesTool : public FileSearch {
 protected:
  // Runs a tool by name with the repository as working directory and no remote target, which
  // selects the local implementations.
  LocalToolOutcome call(std::string_view name, const std::string& args, bool tools = true) {
    return tool_local_files(name, ToolArgs::parse(args), repo, std::nullopt, tools);
  }
};

TEST_F(LocalFilesTool, ReadFile) {
  std::string first_line(30'000, 'q');
  drav::test::write_file(repo / "wide.txt", first_line + "\nb\nc\n");
  auto wide = call("read_file", R"({"path":"wide.txt"})");
  EXPECT_EQ(wide.output, std::string(24'000, 'q') +
                             "\n\xE2\x80\xA6[truncated at 24KB \xE2\x80\x94 Showing lines 0-0 of 3. Use offset=1 to continue.]");
  EXPECT_EQ(wide.title, "Read file");
  EXPECT_EQ(wide.summary, "wide.txt");
  ASSERT_TRUE(wide.observation);
  const std::string content = drav::test::slurp(repo / "wide.txt");
  const auto digest = core::sha256(content);
  // The observation describes the whole file, all 30,005 bytes, although the output stops at
  // 24,000. A length or hash of the shown part alone would not identify the version on disk.
  EXPECT_EQ(wide.observation->len, content.size());
  EXPECT_EQ(wide.observation->hash64, hash64_of_digest(digest.data()));
  EXPECT_NE(wide.observation->mtime_ns, 0u);

  auto crlf = call("read_file", R"({"path":"crlf.txt"})");
  EXPECT_EQ(crlf.output, "one\ntwo TODO\n");
  EXPECT_FALSE(crlf.is_error);
  // The file has one line, so offset 5 lies past its end; the empty window is reported as text and
  // not as an error.
  EXPECT_EQ(call("read_file", R"({"path":"a.rs","offset":5})").output, "<empty file>");
  // A negative offset and a limit of the wrong type do not fail the call; the whole file comes
  // back.
  EXPECT_EQ(call("read_file", R"({"path":"a.rs","offset":-1,"limit":"x"})").output, "fn a() {} // TODO one\n");

  auto latin = call("read_file", R"({"path":"latin1.txt"})");
  EXPECT_EQ(latin.output, "<error reading latin1.txt: stream did not contain valid UTF-8>");
  EXPECT_TRUE(latin.is_error);
  // A read that fails must leave no observation, or a file whose content was never delivered would
  // count as seen.
  EXPECT_FALSE(latin.observation);

  auto missing = call("read_file", R"({"path":"nope.txt"})");
  EXPECT_EQ(missing.output, "<error reading nope.txt: No such file or directory>");
  EXPECT_TRUE(missing.is_error);
  EXPECT_FALSE(missing.observation);

  // A multi-byte character split across the reader's chunks still reads.
  std::string mixed;
  while (mixed.size() < 3 * 1024 * 1024) mixed += "\xE2\x82\xAC\xF0\x9F\x98\x80 x\n";
  // A row is 10 bytes, which does not divide a power of two, so chunk edges fall at shifting
  // places: an edge at 65,536 would land on byte 6 of a row, inside the four-byte character.
  drav::test::write_file(repo / "mixed.txt", mixed);
  auto m = call("read_file", R"({"path":"mixed.txt","limit":2})", false);
  EXPECT_TRUE(m.output.starts_with("\xE2\x82\xAC\xF0\x9F\x98\x80 x\n\xE2\x82\xAC\xF0\x9F\x98\x80 x\n\n")) << m.output;
  // Two lines satisfy the window, yet the length covers over 3 MB: the reader goes on to the end
  // of the file for the observation.
  EXPECT_EQ(m.observation->len, mixed.size());
}

TEST_F(LocalFilesTool, ListGrepFindAndUnknown) {
  auto list = call("list_dir", R"({"path":"src"})");
  EXPECT_EQ(list.output, "b.rs\nx/");
  EXPECT_EQ(list.title, "List directory");
  EXPECT_EQ(list.summary, "src");
  fs::create_directories(repo / "empty");
  EXPECT_EQ(call("list_dir", R"({"path":"empty"})").output, "<empty directory>");
  auto onfile = call("list_dir", R"({"path":"a.rs"})");
  EXPECT_EQ(onfile.output, "<error: Not a directory>");
  EXPECT_TRUE(onfile.is_error);
  EXPECT_EQ(call("list_dir", "{}").summary, ".");

  // A blank path counts as no path, so the summary has no "in" part and the whole repository is
  // searched; " src " below is trimmed to src.
  auto g = call("grep", R"({"pattern":"TODO","path":"   "})");
  EXPECT_EQ(g.summary, "Grepping for TODO");
  EXPECT_EQ(g.title, "Grep");
  EXPECT_TRUE(g.output.starts_with("a.rs:1:"));
  auto gs = call("grep", R"({"pattern":"TODO","path":" src "})");
  EXPECT_EQ(gs.summary, "Grepping for TODO in src");
  EXPECT_EQ(gs.output, "src/b.rs:1:// TODO two (x)");
  EXPECT_EQ(call("grep", R"({"pattern":"zzzqqq"})").output, "<no matches>");
  // The filesystem root is refused before any search, and a refusal counts as an error.
  auto refused = call("grep", R"({"pattern":"x","path":"/"})");
  EXPECT_TRUE(refused.is_error);
  EXPECT_EQ(refused.output, "<grep refused: / is the filesystem root; give a narrower path, or open a project.>");

  auto f = call("find_files", R"({"pattern":"b.rs","path":"src"})");
  EXPECT_EQ(f.summary, "b.rs in src");
  EXPECT_EQ(f.title, "Find files");
  EXPECT_EQ(f.output, "src/b.rs");
  EXPECT_EQ(call("find_files", R"({"pattern":"zzzqqq"})").output, "<no matches>");

  // A name close to a real tool is not matched loosely; the call fails under the generic title
  // with the given name as summary.
  auto u = call("read_files", "{}");
  EXPECT_EQ(u.output, "<unknown tool read_files>");
  EXPECT_EQ(u.title, "Tool");
  EXPECT_EQ(u.summary, "read_files");
  EXPECT_TRUE(u.is_error);
}

TEST_F(LocalFilesTool, ThroughTheRunnerTheReadIsJournaled) {
  const fs::path journal = home() / "j.jsonl";
  ToolCallContext ctx;
  ctx.cwd = repo;
  ctx.conversation_id = "conv";
  ctx.harness.tools = false;
  // The sender goes to the runner and the receiver to the pane, which collects the events that the
  // cards are checked against.
  auto [tx, rx] = core::make_channel<agent::AgentEvent>(std::nullopt);
  test::FakePane pane(std::move(rx));
  // Shared with the runner so that the journal can still be inspected after the runner is gone.
  auto cell = std::make_shared<JournalCell>(journal);
  {
    // The runner takes over the sender, so leaving this block destroys both and closes the
    // channel. Without that, wait_until_closed below would have no end of events to wait for.
    TurnToolRunner runner(ctx, cell, std::move(tx));
    // Leaves only the file tools registered, so the unknown-tool case does not depend on what else
    // the runner offers.
    runner.tools.clear();
    add_file_tools(runner.tools);
    ToolCallSite site;
    site.id = "c1";
    auto r = runner.run_tool(ToolRequest{"c1", "read_file", R"({"path":"a.rs"})", 0}, site);
    EXPECT_EQ(r.content, "fn a() {} // TODO one\n");
    EXPECT_EQ(r.outcome, ToolOutcome::Ok);
    auto g = runner.run_tool(ToolRequest{"c2", "glob", R"({"pattern":"*.rs","path":"src"})", 0}, site);
    EXPECT_EQ(g.content, "src/b.rs\nsrc/x/c.rs");
    auto u = runner.run_tool(ToolRequest{"c3", "nope", "{}", 0}, site);
    EXPECT_EQ(u.content, "<unknown tool nope>");
    EXPECT_EQ(u.outcome, ToolOutcome::Failed);
  }
  const auto& seen = cell->journal.observed();
  // The journal keys a file by its canonical path, so the temporary folder has to be resolved in
  // case it is reached through a symlink.
  const TargetKey key{TargetScope(target_scope::Local{}), (fs::canonical(repo) / "a.rs").string()};
  ASSERT_TRUE(seen.contains(key));
  EXPECT_TRUE(seen.at(key).present());
  EXPECT_EQ(seen.at(key).version()->len, drav::test::slurp(repo / "a.rs").size());
  EXPECT_TRUE(pane.wait_until_closed());
  std::vector<std::string> cards;
  for (const auto& e : pane.seen())
    if (e.name == "ToolStarted") cards.push_back(e.title + " | " + e.detail);
  // Even the unknown tool gets a started card, so the pane shows each of the three calls in order.
  EXPECT_EQ(cards, (std::vector<std::string>{"Read file | a.rs", "Glob | `*.rs` in `src`", "Tool | nope"}));
}

// Starts one sshd for the suite and reuses it, since the tests only read through it. Each test has
// its own temporary folder for the files it serves.
class RemoteFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { sshd = new test::SshdFixture; }
  static void TearDownTestSuite() {
    delete sshd;
    sshd = nullptr;
  }
  // Repeats the check for each test, so that a server that did not start is reported with its own
  // message and not as odd tool output.
  void SetUp() override { ASSERT_EQ(sshd->error(), ""); }
  RemoteTarget target() const { return {sshd->destination(), sshd->ssh_args()}; }
  LocalToolOutcome call(std::string_view name, const nlohmann::json& args) {
    // The working directory is "/", so the tests pass absolute paths and results come back
    // absolute as well.
    return tool_local_files(name, ToolArgs::parse(args.dump()), "/", target(), true);
  }
  static test::SshdFixture* sshd;
  test::TempDir dir;
};
test::SshdFixture* RemoteFiles::sshd = nullptr;

TEST_F(RemoteFiles, ReadListGrepFind) {
  std::string thirty;
  for (int i = 0; i < 30; ++i) thirty += "l" + std::to_string(i) + "\n";
  drav::test::write_file(dir / "t.txt", thirty);
  drav::test::write_file(dir / "sub" / "x.rs", "TODO remote\n");
  const std::string t = (dir / "t.txt").string();

  auto whole = call("read_file", {{"path", t}});
  EXPECT_EQ(whole.output, thirty);
  EXPECT_EQ(whole.summary, "127.0.0.1:" + t);
  ASSERT_TRUE(whole.observation);
  EXPECT_EQ(whole.observation->len, thirty.size());
  const auto digest = core::sha256(thirty);
  EXPECT_EQ(whole.observation->hash64, hash64_of_digest(digest.data()));

  auto window = call("read_file", {{"path", t}, {"offset", 3}, {"limit", 2}});
  // The remote note gives no total and uses the truncation wording even though the caller's limit
  // ended the window and the tools flag is on.
  EXPECT_EQ(window.output,
            "l3\nl4\n\n\xE2\x80\xA6[truncated at 24KB \xE2\x80\x94 Showing lines 3-4. Use offset=5 to continue.]");
  EXPECT_EQ(call("read_file", {{"path", t}, {"offset", 28}}).output, "l28\nl29\n");

  std::string big;
  for (int i = 0; i < 400; ++i) big += std::string(99, 'b') + "\n";
  drav::test::write_file(dir / "big.txt", big);
  auto cut = call("read_file", {{"path", (dir / "big.txt").string()}});
  // 400 rows of 100 bytes exceed the budget, so the cut falls after row 239, the same place as in
  // a local read.
  EXPECT_TRUE(cut.output.ends_with(std::string(99, 'b') + "\n\n\xE2\x80\xA6[truncated at 24KB \xE2\x80\x94 Showing lines "
                                                          "0-239. Use offset=240 to continue.]"))
      << cut.output.substr(cut.output.size() - 100);

  auto list = call("list_dir", {{"path", dir.path().string()}});
  // Remote listings and search rows keep their final newline, which the local tools drop.
  EXPECT_EQ(list.output, "big.txt\nsub/\nt.txt\n");
  auto g = call("grep", {{"pattern", "TODO"}, {"path", dir.path().string()}});
  EXPECT_EQ(g.output, (dir / "sub" / "x.rs").string() + ":1:TODO remote\n");
  EXPECT_EQ(call("grep", {{"pattern", "zzqq"}, {"path", dir.path().string()}}).output, "<no matches>");
  auto f = call("find_files", {{"pattern", ".rs"}, {"path", dir.path().string()}});
  EXPECT_EQ(f.output, (dir / "sub" / "x.rs").string() + "\n");
}

// A host that takes the connection and hangs up without a greeting; ssh's own connect timeout
// (8 s, and the first value given wins) would make a silent one cost that long per call.
TEST_F(RemoteFiles, SshFailureGivesNoObservation) {
  RemoteTarget mute{sshd->destination(), sshd->hang_up_args()};
  auto unreachable = tool_local_files("read_file", ToolArgs::parse(R"({"path":"/etc/hostname"})"), "/", mute, true);
  // Only the missing observation is required here; the output is printed to help when the check
  // fails.
  EXPECT_FALSE(unreachable.observation) << unreachable.output;

  test::TempHome home;
  fs::create_directories(home.root() / "nothing");
  // With an empty folder as PATH the ssh program itself cannot be found, a different failure from
  // a dropped connection, and it must surface as an ssh error without an observation.
  home.set_env("PATH", (home.root() / "nothing").string());
  auto r = tool_local_files("read_file", ToolArgs::parse(R"({"path":"/etc/hostname"})"), "/", target(), true);
  EXPECT_TRUE(r.output.starts_with("<ssh error: ")) << r.output;
  EXPECT_TRUE(r.is_error);
  EXPECT_FALSE(r.observation);
}

}  // namespace
