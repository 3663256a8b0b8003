/*
 * Tests search in files at three levels: the state that decides when a search starts, the blocking
 * ripgrep_search call, and the panel's drawn list. At the first level an edit is noted with a
 * time, step_search starts a worker once the pause is over, and poll_search later moves the answer
 * into the same SearchState. The blocking tests write files under root() and compare the hits, the
 * error or the memory used. The panel tests fill or search a ToolsPanel, draw it in a headless UI
 * harness, then look up the list window by name to measure or click it.
 */
#include "tools/search.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "drav/platform/child_commands.h"
#include "drav/platform/path_search.h"
#include "app/tools/tools_test_util.h"
#include "support/temp_home.h"
#include "support/ui_harness.h"
#include "tools/mod.h"

namespace drav::tools {
namespace {

namespace fs = std::filesystem;
using namespace test_util;
using namespace std::chrono_literals;

// Waits for the running search's answer (60 s at most) and takes it.
void await_result(SearchState& s) {
  // poll_search returns true while the answer is still due. On a timeout this returns without
  // failing, so the caller's expectations have to catch a search that never ended.
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (poll_search(s) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
}

// Reduces hits to "path:line" so that a test can compare them in one go. They are sorted because a
// search over several files promises no order; the sort is by text, so "a.txt:10" would come
// before "a.txt:2".
std::vector<std::string> hit_paths(const std::vector<SearchHit>& hits) {
  std::vector<std::string> out;
  for (const auto& h : hits) out.push_back(h.path + ":" + std::to_string(h.line));
  std::sort(out.begin(), out.end());
  return out;
}

class SearchInFiles : public test::TempHomeTest {
 protected:
  // A folder below the home, so that what a test puts beside it, such as its own bin folder, is
  // not searched. It is not created here: write_file makes the parents it needs.
  fs::path root() { return home() / "proj"; }
};

// Time comes from a manual clock, so the pause of 300 ms is tested to the millisecond; only the
// search itself runs in real time.
TEST_F(SearchInFiles, ThePauseAndTheTrimmedQueryDecideWhenASearchStarts) {
  write_file(root() / "a.txt", "ab\nAB\nxy\n");
  core::ManualClock clock;
  SearchState s;
  // Stands for one edit of the field: the new text, then the time from which the pause is counted.
  // The last argument is false for a change of text and true, further down, for a change of
  // option.
  auto type = [&](std::string text) {
    s.query = std::move(text);
    note_search_edit(s, clock.steady_now(), false);
  };
  type("a");
  // The pause is over here, so the single letter alone is what holds the search back.
  clock.advance(301ms);
  EXPECT_FALSE(step_search(s, root(), clock.steady_now()));
  EXPECT_FALSE(s.results);

  type("ab");
  clock.advance(300ms);  // not yet more than the pause
  EXPECT_FALSE(step_search(s, root(), clock.steady_now()));
  clock.advance(1ms);
  EXPECT_TRUE(step_search(s, root(), clock.steady_now()));
  // The flag stays set until poll_search has taken the answer, not just until the worker is done.
  EXPECT_TRUE(s.searching);
  await_result(s);
  EXPECT_FALSE(s.searching);
  EXPECT_EQ(hit_paths(s.hits), (std::vector<std::string>{"a.txt:1", "a.txt:2"}));  // not case sensitive

  type("ab ");
  clock.advance(301ms);
  // Trimmed, "ab " is "ab" again, which equals the last query, so nothing is searched anew.
  EXPECT_FALSE(step_search(s, root(), clock.steady_now()));

  // "Aa" with the same text: one more search after the pause, now case sensitive.
  s.case_sensitive = true;
  note_search_edit(s, clock.steady_now(), true);
  // An option change skips the comparison with the last query but not the pause: at the same
  // instant nothing starts yet.
  EXPECT_FALSE(step_search(s, root(), clock.steady_now()));
  clock.advance(301ms);
  EXPECT_TRUE(step_search(s, root(), clock.steady_now()));
  await_result(s);
  EXPECT_EQ(hit_paths(s.hits), (std::vector<std::string>{"a.txt:1"}));

  // One letter again empties the list.
  type("x");
  clock.advance(301ms);
  EXPECT_FALSE(step_search(s, root(), clock.steady_now()));
  EXPECT_TRUE(s.hits.empty());
  EXPECT_TRUE(s.last_query.empty());
}

// The last two arguments of ripgrep_search are case sensitivity and regex. As a regex "f(" has an
// unclosed group; the second call shows that the same text does occur in the file, so a retry as
// plain text would have given a hit.
TEST_F(SearchInFiles, APatternRgRefusesGivesNoHitsAndNoFallback) {
  write_file(root() / "f.c", "int f(int x);\n");
  EXPECT_TRUE(ripgrep_search(root(), "f(", false, true).hits.empty());
  EXPECT_EQ(hit_paths(ripgrep_search(root(), "f(", false, false).hits), std::vector<std::string>{"f.c:1"});
}

// The limit holds for the whole search, not for each file. With 350 matches in each file, 500 hits
// need at least 150 from the second one, so the header must count two files whichever is read
// first.
TEST_F(SearchInFiles, SevenHundredMatchingLinesGiveFiveHundredHits) {
  std::string a, b;
  for (int i = 0; i < 350; ++i) a += "needle " + std::to_string(i) + "\n";
  b = a;
  write_file(root() / "a.txt", a);
  write_file(root() / "b.txt", b);
  const auto hits = ripgrep_search(root(), "needle", false, false).hits;
  EXPECT_EQ(hits.size(), 500u);
  // At exactly 500 hits the header adds a plus, since there may be more; 499 is shown as an exact
  // number.
  EXPECT_EQ(results_header(hits.size(), group_hits(hits).size()), "500+ results in 2 files");
  EXPECT_EQ(results_header(1, 1), "1 results in 1 files");
  EXPECT_EQ(results_header(499, 3), "499 results in 3 files");
}

TEST_F(SearchInFiles, ALongLineShowsItsFirst160CharactersWithoutTheTabs) {
  std::string line = "\t\t";
  // The two tabs count towards the 302, so 300 letters follow them. The word put in next has the
  // length of what it replaces and lies well within the part shown.
  for (int i = 0; line.size() < 302; ++i) line += static_cast<char>('a' + i % 26);
  line.replace(10, 6, "target");
  write_file(root() / "long.txt", line + "\n");
  const auto hits = ripgrep_search(root(), "target", true, false).hits;
  ASSERT_EQ(hits.size(), 1u);
  // The tabs are dropped before the cut: cutting first would leave only 158 letters.
  EXPECT_EQ(hits[0].text, line.substr(2, 160));
}

TEST_F(SearchInFiles, HighlightRangesAreBytes) {
  struct Case {
    const char* line;
    const char* query;
    bool case_sensitive, regex;
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
  };
  // Each range is a start and an end, the end not included, and matches do not overlap: "aaaa"
  // holds "aa" at 0 to 2 and 2 to 4. In the last case the two-byte letter and "rger" make 6 bytes,
  // so the second word starts at 7 after the space. The first literal is split because the b after
  // \xA4 would otherwise be read as a hex digit of the same escape.
  const Case cases[] = {
      {"\xC3\xA4" "b x", "x", true, false, {{4, 5}}},  // ä is two bytes
      {"aaaa", "aa", true, false, {{0, 2}, {2, 4}}},
      {"Foo foo FOO", "foo", false, false, {{0, 3}, {4, 7}, {8, 11}}},
      {"Foo foo", "foo", true, false, {{4, 7}}},
      {"a.b axb", "a.b", false, false, {{0, 3}}},     // plain text: the dot is escaped
      {"a.b axb", "a.b", false, true, {{0, 3}, {4, 7}}},
      {"x1 y22", "[0-9]+", true, true, {{1, 2}, {4, 6}}},
      {"f(x)", "(", false, true, {}},                // does not compile
      {"\xC3\x84rger \xC3\xA4rger", "\xC3\xA4rger", false, false, {{0, 6}, {7, 13}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(search_line_matcher(c.line, c.query, c.case_sensitive, c.regex), c.ranges) << c.line << " / " << c.query;
    // The cached pattern gives the same ranges the second time.
    EXPECT_EQ(search_line_matcher(c.line, c.query, c.case_sensitive, c.regex), c.ranges) << c.line;
  }
}

TEST_F(SearchInFiles, WithoutRgGitGrepFindsTheHits) {
  // A search path holding git but no rg.
  const fs::path bin = home() / "bin";
  fs::create_directories(bin);
  fs::create_symlink("/usr/bin/git", bin / "git");
  // From here on a lookup of rg on the search path fails, which is what sends ripgrep_search to
  // git.
  temp_home_.set_env("PATH", bin.string());

  const fs::path repo = root() / "repo";
  write_file(repo / "tracked.txt", "needle one\n");
  git(repo, {"init", "-q"});
  git(repo, {"add", "tracked.txt"});
  // Written after the add, so git does not track it; the search must find it all the same.
  write_file(repo / "untracked.txt", "needle two\n");
  EXPECT_EQ(hit_paths(ripgrep_search(repo, "needle", false, false).hits),
            (std::vector<std::string>{"tracked.txt:1", "untracked.txt:1"}));

  // This folder gets no git init, so the fallback must also work on files outside a repository of
  // their own. Paths come back relative to the folder searched.
  const fs::path plain = root() / "plain";
  write_file(plain / "sub" / "x.md", "a\nNeedle\n");
  EXPECT_EQ(hit_paths(ripgrep_search(plain, "needle", false, false).hits), std::vector<std::string>{"sub/x.md:2"});
  EXPECT_TRUE(ripgrep_search(plain, "needle", true, false).hits.empty());
}

// Resident memory of this process in KiB, or -1 if the line is not there. The 6 skips "VmRSS:",
// and stol passes over the blanks and stops at the unit.
long rss_kib() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  return -1;
}

// Children of this process whose command name is rg.
int rg_children() {
  int n = 0;
  const std::string me = std::to_string(::getpid());
  for (const auto& e : fs::directory_iterator("/proc")) {
    std::ifstream in(e.path() / "stat");
    std::string stat;
    if (!std::getline(in, stat)) continue;
    // The line reads "pid (name) state ppid ...". The name may itself hold spaces or brackets, so
    // it runs from the first "(" to the last ")", and the fields are read from two characters past
    // that.
    const auto open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 2));
    std::string state, ppid;
    rest >> state >> ppid;
    if (stat.substr(open + 1, close - open - 1) == "rg" && ppid == me) ++n;
  }
  // A child that has exited but was not waited for still has its entry in /proc, so it is counted
  // too.
  return n;
}

// Each file is 10000 lines of 100 bytes, so the 100 files hold a million matches. Reading all of
// rg's output before cutting it would show up in the memory, and an rg left running or not waited
// for in the count of children.
TEST_F(SearchInFiles, AQueryMatchingEveryLineOfAHundredMegabytesStopsAtFiveHundred) {
  const std::string line(99, 'z');
  std::string chunk;
  for (int i = 0; i < 10000; ++i) chunk += line + "\n";  // 1 MB
  for (int f = 0; f < 100; ++f) write_file(root() / ("d" + std::to_string(f % 10)) / ("f" + std::to_string(f)), chunk);
  // Taken after the 1 MB chunk was built, so that the chunk is in both readings and the difference
  // is the search's own.
  const long before = rss_kib();
  const auto hits = ripgrep_search(root(), "zz", true, false).hits;
  const long after = rss_kib();
  EXPECT_EQ(hits.size(), 500u);
  EXPECT_EQ(rg_children(), 0);
  EXPECT_LT(after - before, 20 * 1024);
}

TEST_F(SearchInFiles, AHitOfDotSlashSrcGroupsUnderItsNameAndOpensAtItsLine) {
  write_file(root() / "src" / "a.txt", "one\ntwo needle\n");
  ToolsPanel panel;
  panel.open = true;
  panel.tab = ToolsTab::Search;
  panel.root = root();
  panel.search.query = "needle";
  panel.search.last_query.clear();
  const auto hits = ripgrep_search(root(), "needle", false, false).hits;
  ASSERT_EQ(hits.size(), 1u);
  // The path has no leading "./", so its parent is plain "src" and the group can show name and
  // folder apart.
  EXPECT_EQ(hits[0].path, "src/a.txt");
  const auto groups = group_hits(hits);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(fs::path(groups[0].path).filename(), "a.txt");
  EXPECT_EQ(fs::path(groups[0].path).parent_path(), "src");

  panel.search.hits = hits;
  // With last_query equal to the query the panel has no reason to search again, and the hits set
  // by hand stay.
  panel.search.last_query = "needle";
  test::UiHarness harness;
  std::optional<PanelAction> action;
  const ui::Rect rect{{0, 0}, {320, 600}};
  auto frames = [&](int n) {
    harness.run(n, [&] {
      // The click's action is returned by just one of the frames, so it is kept here rather than
      // overwritten by the empty results of later ones.
      if (auto a = show(panel, rect, std::nullopt)) action = std::move(a);
    });
  };
  frames(2);
  ImGuiWindow* list = harness_window("gs_results");
  ASSERT_NE(list, nullptr);
  // The group's header is 24 high; its one hit row follows.
  harness.click(list->Pos.x + 80, list->Pos.y + 24 + 11);
  frames(4);
  ASSERT_TRUE(action);
  const auto* open = std::get_if<panel_action::OpenFileInEditor>(&*action);
  ASSERT_NE(open, nullptr) << action->index();
  // The hit's relative path is joined to the panel's root before it is handed to the editor.
  EXPECT_EQ(open->file, root() / "src/a.txt");
  EXPECT_EQ(open->line, std::optional<std::uint64_t>(2));
}

// Thousands of hits cost what the results show, in one file or one per file: rows out of view
// are not drawn, and the list is as long as all of them one under another.
TEST_F(SearchInFiles, ThousandsOfHitsDrawOnlyThoseInView) {
  struct Drawn {
    int vertices = 0;
    float height = 0;
  };
  for (const bool one_file : {true, false}) {
    const auto results_with = [&](int count) {
      ToolsPanel panel;
      panel.open = true;
      panel.tab = ToolsTab::Search;
      panel.root = root();
      panel.search.query = panel.search.last_query = "needle";
      // Numbering the files from 10000 keeps their names equally long, so the rows in view need
      // the same number of vertices for every count.
      for (int i = 0; i < count; ++i)
        panel.search.hits.push_back({one_file ? "src/a.txt" : "src/f" + std::to_string(10000 + i) + ".txt",
                                     std::uint64_t(i + 1), "a needle here"});
      test::UiHarness harness;
      harness.run(3, [&] { (void)show(panel, ui::Rect{{0, 0}, {320, 600}}, std::nullopt); });
      Drawn d;
      ImGuiWindow* list = harness_window("gs_results");
      EXPECT_NE(list, nullptr);
      if (list) d.vertices = list->DrawList->VtxBuffer.Size, d.height = list->ContentSize.y;
      return d;
    };
    // Counts of four digits each, as the file's count pill shows them.
    const Drawn few = results_with(1000), one_more = results_with(1001), many = results_with(5000);
    // One more hit gives the height of a row, with its file's header and gap where each hit has
    // its own file. From 1000 to 5000 hits the list must then grow by 4000 such steps.
    const float row = one_more.height - few.height;
    // A hit row is 22 high, a file adds its 24-high header and a gap.
    EXPECT_GE(row, one_file ? 22 : 50) << one_file;
    EXPECT_NEAR(many.height - few.height, row * 4000, 1.0f) << one_file;
    // Equal vertex counts mean that the 4000 further hits drew nothing.
    EXPECT_EQ(many.vertices, few.vertices) << one_file;
  }
}

// A folder chain longer than a path may be, so that rg cannot open the file at its end.
void deep_file(const fs::path& root, const std::string& name, const std::string& text) {
  // Goes down one folder at a time through directory descriptors, because the whole path could not
  // be passed to open: 20 parts of 250 letters with their slashes are 5020 bytes, over Linux's
  // limit of 4096, while each part stays under the 255 allowed for a name.
  int dir = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(dir, 0);
  const std::string part(250, 'd');
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(::mkdirat(dir, part.c_str(), 0755), 0);
    const int next = ::openat(dir, part.c_str(), O_RDONLY | O_DIRECTORY);
    ::close(dir);
    ASSERT_GE(next, 0);
    dir = next;
  }
  const int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT, 0644);
  ::close(dir);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::close(fd);
}

TEST_F(SearchInFiles, AnErrorOfRgKeepsTheHitsItFoundAndIsShownAboveThem) {
  const fs::path plain = root() / "plain";
  const fs::path broken = root() / "broken";
  write_file(plain / "a.txt", "one needle\n");
  write_file(broken / "a.txt", "one needle\n");
  deep_file(broken, "deep.txt", "needle too\n");
  // rg is the peer under test here: the git fallback never reports an error.
  const char* path_value = std::getenv("PATH");
  ASSERT_TRUE(platform::find_on_path("rg", path_value ? path_value : ""));
  const SearchOutcome found = ripgrep_search(broken, "needle", false, false);
  EXPECT_EQ(hit_paths(found.hits), std::vector<std::string>{"a.txt:1"});
  ASSERT_TRUE(found.error);
  // The long path is shortened at its front, so that the end of the message, which says what went
  // wrong, is still there.
  EXPECT_TRUE(found.error->starts_with("rg: \u2026ddd")) << *found.error;
  EXPECT_TRUE(found.error->ends_with("ddd: File name too long (os error 36)")) << *found.error;
  EXPECT_FALSE(ripgrep_search(plain, "needle", false, false).error);
  // A pattern rg refuses: nothing found, and rg's reason.
  const SearchOutcome refused = ripgrep_search(plain, "f(", false, true);
  EXPECT_TRUE(refused.hits.empty());
  // Only the reason is kept from what rg prints about a bad pattern.
  EXPECT_EQ(refused.error, "rg: error: unclosed group");

  // Through the panel: the hits and the error arrive together; the error row sits above them.
  ToolsPanel panel;
  panel.open = true;
  panel.tab = ToolsTab::Search;
  test::UiHarness harness;
  const ui::Rect rect{{0, 0}, {320, 600}};
  float list_top[2] = {0, 0};
  for (const bool with_error : {false, true}) {
    SCOPED_TRACE(with_error);
    panel.root = with_error ? broken : plain;
    panel.search.query = "needle";
    panel.search.last_query.clear();
    // With no edit time there is no pause to wait for, so the single frame below already starts
    // the search.
    panel.search.edit_time.reset();
    harness.run(1, [&] { (void)show(panel, rect, std::nullopt); });
    await_result(panel.search);
    EXPECT_EQ(panel.search.hits.size(), 1u);
    EXPECT_EQ(panel.search.error.has_value(), with_error);
    harness.run(2, [&] { (void)show(panel, rect, std::nullopt); });
    ImGuiWindow* list = harness_window("gs_results");
    ASSERT_NE(list, nullptr);
    // Index 0 is the list's top without an error, index 1 with one.
    list_top[with_error] = list->Pos.y;
  }
  // One row of text: 18 points and the toolkit's spacing between items.
  float spacing = 0;
  // The spacing is read within a frame of the same harness, so it is the style the panel was drawn
  // with.
  harness.run(1, [&] { spacing = ImGui::GetStyle().ItemSpacing.y; });
  EXPECT_FLOAT_EQ(list_top[1] - list_top[0], 18 + spacing);
}

}  // namespace
}  // namespace drav::tools
