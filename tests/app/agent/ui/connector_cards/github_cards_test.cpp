/*
 * Checks the GitHub cards in two ways: badge and colour helpers are called directly, and whole
 * cards are drawn from JSON fixtures and searched for exact texts, colours, fonts and paint order.
 * The helpers' colours depend on the global theme mode, so tests that call them set it first,
 * while draw_fixture sets its own and leaves mode 0 behind. The expected strings follow from the
 * fixtures' contents and the fixed clock, so a change to either must be matched here.
 */
#include <gtest/gtest.h>

#include "agent/ui/connector_cards/card_format.h"
#include "agent/ui/connector_cards/github_cards.h"
#include "card_test_support.h"

namespace {

using namespace drav;
using namespace drav::cards;
using drav::cards::samples::draw_fixture;
using ui::Rgba;

// The kinds come from card_kinds(), so a newly added kind also needs a fixture named after it with
// .json appended.
TEST(CardDispatch, EveryKnownKindDrawsItsFixture) {
  for (std::string_view kind : card_kinds()) {
    const auto d = draw_fixture(std::string(kind) + ".json");
    EXPECT_TRUE(d.drawn) << kind;
    EXPECT_GE(d.texts().size(), 1u) << kind;
  }
}

TEST(GitHubCards, RunStatusBadges) {
  ui::set_theme_mode(0);
  struct Case {
    const char* status;
    const char* conclusion;
    const char* text;
    Rgba colour;
  } cases[] = {
      {"queued", "success", "queued", ui::rgb(155, 155, 155)},
      {"waiting", "", "waiting", ui::rgb(155, 155, 155)},
      {"pending", "x", "pending", ui::rgb(155, 155, 155)},
      {"in_progress", "failure", "running", ui::rgb(129, 147, 255)},
      {"completed", "success", "success", ui::rgb(180, 250, 114)},
      {"completed", "failure", "failure", ui::rgb(224, 85, 85)},
      {"completed", "cancelled", "cancelled", ui::rgb(155, 155, 155)},
      {"completed", "", "completed", ui::rgb(155, 155, 155)},
      {"completed", "skipped", "skipped", ui::rgb(155, 155, 155)},
      {"requested", "success", "requested", ui::rgb(155, 155, 155)},
      {"", "", "", ui::rgb(155, 155, 155)},
  };
  // The conclusion counts only once the status is "completed": "queued" with "success" stays a
  // grey "queued". A completed run without a conclusion falls back to the status text, and
  // "in_progress" is shown as "running". A status outside the known ones, even an empty one, keeps
  // its own text in grey.
  for (const Case& c : cases) EXPECT_EQ(run_status_badge(c.status, c.conclusion), (Badge{c.text, c.colour})) << c.status;
}

TEST(GitHubCards, StatesAreComparedExactly) {
  ui::set_theme_mode(1);
  EXPECT_EQ(github_state_color("open"), ui::rgb(15, 110, 42));
  EXPECT_EQ(github_state_color("merged"), ui::rgb(123, 59, 168));
  EXPECT_EQ(github_state_color("closed"), ui::rgb(192, 39, 44));
  // Upper case does not match, so "OPEN" gets the neutral grey of the light theme instead of the
  // green.
  EXPECT_EQ(github_state_color("OPEN"), ui::rgb(95, 97, 103));
  // The mode is process-wide and the colours expected below belong to mode 0, so it has to be
  // switched back first.
  ui::set_theme_mode(0);
  EXPECT_EQ(changed_file_badge("copied"), (Badge{"copied", ui::rgb(155, 155, 155)}));
  // An empty status borrows the word "modified" but keeps the neutral grey.
  EXPECT_EQ(changed_file_badge(""), (Badge{"modified", ui::rgb(155, 155, 155)}));
  EXPECT_EQ(changed_file_badge("renamed"), (Badge{"renamed", ui::rgb(201, 142, 242)}));
}

TEST(GitHubCards, TreeListsDirectoriesFirstThenNamesCaseless) {
  const auto d = draw_fixture("gh.tree.json");
  ASSERT_TRUE(d.drawn);
  EXPECT_TRUE(d.has("/"));
  const int docs = d.index("docs"), src = d.index("src"), a = d.index("A.md"), b = d.index("b.txt"), zeta = d.index("Zeta");
  // This one check covers all five names: index gives -1 for an absent text, and each following
  // name must lie strictly after the one before it.
  ASSERT_GE(docs, 0);
  EXPECT_LT(docs, src);
  EXPECT_LT(src, a);
  EXPECT_LT(a, b);
  EXPECT_LT(b, zeta);  // "DIR" is not a directory
  // File sizes only; the directory's size is not shown.
  EXPECT_TRUE(d.has("512 B"));
  EXPECT_TRUE(d.has("2 KB"));
  EXPECT_FALSE(d.has("99 B"));
  EXPECT_EQ(d.text("\u25B8")->color, ui::rgb(129, 147, 255));
  // The markers split the five entries: two arrows for the directories docs and src, three dots
  // for A.md, b.txt and Zeta.
  EXPECT_EQ(d.count("\u25B8"), 2);
  EXPECT_EQ(d.count("\u00B7"), 3);
  for (const auto& t : d.texts()) EXPECT_FALSE(t.starts_with("Showing")) << t;
}

TEST(GitHubCards, RepositoryRowsAndDetails) {
  const auto list = draw_fixture("gh.repos.json");
  EXPECT_TRUE(list.has("Repository search"));
  EXPECT_TRUE(list.has("\u201Cdrav\u201D"));
  EXPECT_LT(list.index("private"), list.index("archived"));
  EXPECT_LT(list.index("archived"), list.index("fork"));
  EXPECT_TRUE(list.has("Tool"));
  EXPECT_TRUE(list.has("\u2605 0"));
  // Stars are shown even at zero, whereas the other two counts are left out at zero and appear
  // only when there is something to count, as with 3 and 2 below.
  EXPECT_FALSE(list.has("\u2442 0"));
  EXPECT_FALSE(list.has("0 open"));
  EXPECT_TRUE(list.has("\u2442 3"));
  EXPECT_TRUE(list.has("2 open"));
  EXPECT_TRUE(list.has("pushed 3 h ago"));
  EXPECT_TRUE(list.has(""));  // a description that begins with a line break
  EXPECT_TRUE(list.has("Showing 2 of 57"));

  const auto repo = draw_fixture("gh.repo.json");
  EXPECT_TRUE(repo.has("Repository created"));
  EXPECT_TRUE(repo.has("2.0 MB"));
  EXPECT_TRUE(repo.has("1,500"));
  EXPECT_TRUE(repo.has("2020-01-02"));
  // Twelve topics, t0 to t11, are the limit; t12 is the first one cut.
  EXPECT_TRUE(repo.has("t11"));
  EXPECT_FALSE(repo.has("t12"));
  EXPECT_EQ(repo.frame_of("t0")->fill, ui::rgb(7, 12, 44));
  EXPECT_EQ(repo.text("t0")->color, ui::rgb(129, 147, 255));
}

TEST(GitHubCards, IssueRowsAndBodies) {
  const auto list = draw_fixture("gh.issues.json");
  EXPECT_TRUE(list.has("Issue search"));
  EXPECT_TRUE(list.has("\u201Cis:open label:bug\u201D"));
  EXPECT_EQ(list.text("closed")->color, ui::rgb(224, 85, 85));
  // The pill's fill is the text's own colour at alpha 46 of 255, about 18 % opaque.
  EXPECT_EQ(list.frame_of("closed")->fill, (Rgba{224, 85, 85, 46}));
  EXPECT_TRUE(list.has("#42"));
  // A number that arrives as a JSON string is printed as JSON, quotes included.
  EXPECT_TRUE(list.has("#\"7\""));
  EXPECT_TRUE(list.has("bug"));
  EXPECT_TRUE(list.has("x"));
  EXPECT_FALSE(list.has("y"));
  EXPECT_TRUE(list.has("acme/web \u00B7 octo \u00B7 3 h ago \u00B7 1 comments"));
  EXPECT_TRUE(list.has("Showing 2 of 1,234"));

  std::string fourteen, fifteen;
  for (int i = 1; i <= 14; ++i) fourteen += (i > 1 ? "\n" : "") + std::string("row ") + std::to_string(i);
  for (int i = 1; i <= 14; ++i) fifteen += (i > 1 ? "\n" : "") + std::string("line ") + std::to_string(i);
  const auto opened = draw_fixture("gh.issue_created.json");
  EXPECT_TRUE(opened.has(fourteen));
  EXPECT_FALSE(opened.has("\u2026"));
  const auto issue = draw_fixture("gh.issue.json");
  EXPECT_TRUE(issue.has(fifteen));
  EXPECT_TRUE(issue.has("\u2026"));
  EXPECT_TRUE(issue.has("Milestone"));
  EXPECT_TRUE(issue.has("v1.0"));
  const auto blank = draw_fixture("gh.issue_updated.json");
  EXPECT_TRUE(blank.has("d"));
  EXPECT_FALSE(blank.has("e"));
  EXPECT_FALSE(blank.has("\u2026"));
}

TEST(GitHubCards, PullRequests) {
  const auto list = draw_fixture("gh.pulls.json");
  EXPECT_EQ(list.text("draft")->color, ui::rgb(155, 155, 155));
  EXPECT_EQ(list.text("closed")->color, ui::rgb(224, 85, 85));
  EXPECT_EQ(list.text("merged")->color, ui::rgb(201, 142, 242));
  EXPECT_TRUE(list.has("\u2190"));
  EXPECT_EQ(list.count("\u2190"), 1);  // only the pull request with a head
  EXPECT_TRUE(list.has("hubot"));
  const auto pull = draw_fixture("gh.pull.json");
  EXPECT_TRUE(pull.has("+1,200"));
  // The sign is U+2212, not a hyphen, so a search for "-3" would not find this text.
  EXPECT_TRUE(pull.has("\u22123"));
  // The noun is not adapted to the count here, so one file reads "1 files".
  EXPECT_TRUE(pull.has("1 files"));
  EXPECT_TRUE(pull.has("4 commits"));
  EXPECT_EQ(pull.text("conflicts")->color, ui::rgb(224, 85, 85));
  EXPECT_TRUE(pull.has("\u2026"));
  const auto created = draw_fixture("gh.pull_created.json");
  EXPECT_FALSE(created.has("mergeable"));
  EXPECT_FALSE(created.has("+5"));  // no deletions: no diff stat at all
}

TEST(GitHubCards, DiffMergeAndFiles) {
  const auto diff = draw_fixture("gh.diff.json");
  EXPECT_TRUE(diff.has("#12 \u00B7 3 files"));
  // A line that starts with "+++" is a file header and stays grey instead of looking like an
  // addition. "--" is one dash short of a header, so it takes the colour of a removed line.
  EXPECT_EQ(diff.text("+++ b/x")->color, ui::rgb(155, 155, 155));
  EXPECT_EQ(diff.text("--")->color, ui::rgb(232, 160, 164));
  EXPECT_TRUE(diff.has("Clipped at 16 000 characters \u2014 open the PR for the rest."));
  const auto merged = draw_fixture("gh.merged.json");
  EXPECT_EQ(merged.text("not merged")->color, ui::rgb(224, 85, 85));
  EXPECT_TRUE(merged.has("abc"));
  const auto files = draw_fixture("gh.pull_files.json");
  EXPECT_TRUE(files.has("copied"));
  EXPECT_EQ(files.text("renamed")->color, ui::rgb(201, 142, 242));
  EXPECT_TRUE(files.has("\u221229"));
  EXPECT_EQ(files.text("a.cpp")->font, ui::monospace_font(11.5f));
}

TEST(GitHubCards, CommitsRunsReleasesAndPushes) {
  const auto commit = draw_fixture("gh.commit.json");
  EXPECT_TRUE(commit.has("added"));
  EXPECT_TRUE(commit.has("modified"));
  EXPECT_TRUE(commit.has("Showing 2 of 9"));
  // Two files are listed out of nine, and the count of two also shows that no divider follows the
  // last one.
  EXPECT_EQ(commit.dividers(), 2u);  // a divider before each file
  const auto runs = draw_fixture("gh.runs.json");
  EXPECT_TRUE(runs.has("run #12345 \u00B7 3 h ago"));
  EXPECT_TRUE(runs.has("Fix the parser"));
  EXPECT_EQ(runs.count("Lint"), 1);  // the title equals the name
  EXPECT_EQ(runs.text("running")->color, ui::rgb(129, 147, 255));
  EXPECT_FALSE(runs.has("run #-1"));
  EXPECT_FALSE(runs.has("run #4"));
  const auto releases = draw_fixture("gh.releases.json");
  EXPECT_EQ(releases.count("v1.2.0"), 2);  // chip and link text
  // A release may carry both marks, and their order is fixed.
  EXPECT_LT(releases.index("pre-release"), releases.index("draft"));
  EXPECT_EQ(releases.text("pre-release")->color, ui::rgb(244, 114, 182));
  EXPECT_TRUE(releases.has("3 d ago"));
  EXPECT_TRUE(releases.has("3 assets"));
  const auto pushed = draw_fixture("gh.pushed.json");
  // Unlike the pull request's file count, this text does use the singular for one file.
  EXPECT_TRUE(pushed.has("1 file written \u00B7 2 KB"));
  EXPECT_TRUE(pushed.has("Pushed through the API."));
  const auto rerun = draw_fixture("gh.rerun.json");
  EXPECT_EQ(rerun.text("refused")->color, ui::rgb(224, 85, 85));
  EXPECT_TRUE(rerun.has("failed jobs only"));
}

TEST(GitHubCards, EmptyListsAndSubtitles) {
  // Comparing the whole list proves that nothing but title and subtitle is drawn, not even a "No
  // comments." line like the one the commits card has. The missing number is printed as null.
  EXPECT_EQ(draw_fixture("gh.comments.empty.json").texts(), (std::vector<std::string>{"Comments", "#null"}));
  EXPECT_TRUE(draw_fixture("gh.commits.empty.json").has("No commits."));
  const auto branches = draw_fixture("gh.branches.json");
  EXPECT_TRUE(branches.has("2"));
  EXPECT_TRUE(branches.has("protected"));
  const auto hits = draw_fixture("gh.code_hits.json");
  // An empty query still gets its pair of quotation marks.
  EXPECT_TRUE(hits.has("\u201C\u201D"));
  EXPECT_TRUE(hits.has("Showing 3 of 57"));
  EXPECT_TRUE(draw_fixture("gh.file.json").has("2 KB"));
}

TEST(GitHubCards, UnsafeLinkIsPlainText) {
  const auto d = draw_fixture("gh.links.unsafe.json");
  ASSERT_TRUE(d.drawn);
  // The title must still be drawn, in the 13-pixel bold font; if it were dropped, text() would
  // hold nothing to read a font from.
  EXPECT_EQ(d.text("evil")->font, ui::bold_font(13.0f));
}

}  // namespace
