// The Knowledge page over a temporary data root: rule summaries, the list's order and depth,
// the two templates against their fixtures, the names "Add rule" picks, the failures and the
// page's job protocol in frames.
#include <gtest/gtest.h>

#include <imgui.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "app/settings_view/knowledge_page.h"
#include "app/settings_view/mod.h"
#include "app/settings_view/widgets.h"
#include "app/window/toasts.h"
#include "drav/core/atomic_file.h"
#include "settings/data_dirs.h"
#include "support/temp_home.h"
#include "support/test_dirs.h"
#include "support/ui_harness.h"
#include "support/x_session.h"

namespace drav::app {
namespace {

namespace fs = std::filesystem;

// A line counts as a heading when its first character after the white space is '#', with or
// without a space behind it: the third case passes over "  #not a heading? it starts with one" and
// gives "Use tabs" without its carriage return. Text of nothing but headings and blanks gives an
// empty summary, and so does empty text.
TEST(KnowledgeSummary, FirstLineThatIsNeitherBlankNorAHeading) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"# Title\n\n   Be brief  \n", "Be brief"},
      {"# One\n## Two\n\n  \t\n", ""},
      {"\r\n  #not a heading? it starts with one\r\nUse tabs\r\n", "Use tabs"},
      {"first\nsecond", "first"},
      {"\u00a0\u2003\n\u3000word\u2003\n", "word"},  // White_Space beyond ASCII is trimmed
      {"", ""},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(rule_summary(text), want) << text;
}

// drive() asks for the data root on each call and creates nothing, so a test decides what stands
// there: a folder made by write(), nothing at all, or a plain file as in
// AFileWhereTheDriveFolderShouldBe.
class Knowledge : public test::TempHomeTest {
 protected:
  fs::path drive() const { return settings::user_data_root() / "drive"; }
  // Makes the missing parent folders first and replaces what the file held. The stream is a
  // temporary, closed at the end of its statement, so the bytes are on their way to the file
  // before a following set_time(); a later flush would move the write time again.
  void write(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  // A larger number is an older file. Files written one after another can carry times too close to
  // order by, so tests about order set them apart by whole seconds.
  static void set_time(const fs::path& path, int seconds_ago) {
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(seconds_ago));
  }
  static std::vector<std::string> names(const std::vector<RuleEntry>& rules) {
    std::vector<std::string> out;
    for (const auto& r : rules) out.push_back(r.name);
    return out;
  }
};

TEST_F(Knowledge, ListsRulesNewestFirstWithSummariesAndTwoFoldersDeep) {
  write(drive() / "a.rules.md", "# A\n\n  Be brief  \n");
  write(drive() / "headings.rules.md", "# Only\n\n## headings\n");
  write(drive() / "split.rules.md", std::string(2047, 'x') + "\u00e9 more\n");
  write(drive() / "x" / "y" / "two.rules.md", "Two deep\n");
  write(drive() / "x" / "y" / "z" / "three.rules.md", "Three deep\n");
  write(drive() / "notes.notebook.md", "Not a rule\n");
  set_time(drive() / "a.rules.md", 10);
  set_time(drive() / "headings.rules.md", 30);
  set_time(drive() / "split.rules.md", 20);
  set_time(drive() / "x" / "y" / "two.rules.md", 5);
  const auto rules = list_rules();
  // Ages of 5, 10, 20 and 30 seconds give this order whatever folder a file is in. "three" is
  // missing because it lies three folders down, and the notebook because its name does not end in
  // ".rules.md".
  EXPECT_EQ(names(rules), (std::vector<std::string>{"two", "a", "split", "headings"}));
  ASSERT_EQ(rules.size(), 4u);
  EXPECT_EQ(rules[1].summary, "Be brief");
  EXPECT_EQ(rules[1].path, drive() / "a.rules.md");
  EXPECT_EQ(rules[2].summary, "");  // 2,048 bytes cut the two-byte character in half
  EXPECT_EQ(rules[3].summary, "");
}

TEST_F(Knowledge, EqualTimesKeepTheFoldersOrder) {
  const std::vector<std::string> made = {"m", "c", "q", "b", "k"};
  // One time point is taken for all five files; set_time() reads the clock at each call and would
  // give them slightly different times. With equal times, a sort that reorders ties would show
  // against the folder's own order.
  const auto when = fs::file_time_type::clock::now() - std::chrono::seconds(100);
  for (const auto& n : made) {
    write(drive() / (n + ".rules.md"), "rule\n");
    fs::last_write_time(drive() / (n + ".rules.md"), when);
  }
  // The folder's own order, as python's listdir reads it.
  const std::string order = test::command_output(
      "python3 -c 'import os,sys; print(\" \".join(n[:-9] for n in os.listdir(sys.argv[1]) if n.endswith(\".rules.md\")))' '" +
      drive().string() + "'");
  // Joined with single spaces as python's print does, which also ends the line, hence the "\n"
  // added in the comparison.
  std::string listed;
  for (const auto& n : names(list_rules())) listed += (listed.empty() ? "" : " ") + n;
  EXPECT_EQ(listed + "\n", order);
}

// The first name carries no number and counting starts at 2, so with "New rule" and "New rule 2"
// taken the next is "New rule 3".
TEST_F(Knowledge, AddRuleTakesTheNextFreeNameWithTheTemplate) {
  write(drive() / "New rule.rules.md", "mine\n");
  write(drive() / "New rule 2.rules.md", "mine too\n");
  const KnowledgeUpdate u = add_rule_update();
  EXPECT_FALSE(u.error);
  ASSERT_TRUE(u.open_path);
  EXPECT_EQ(*u.open_path, drive() / "New rule 3.rules.md");
  ASSERT_FALSE(u.state.rules.empty());
  // The file just written has the latest time, so the returned list, read after the write, has it
  // in front.
  EXPECT_EQ(u.state.rules[0].name, "New rule 3");
  const std::string fixture = std::string(DRAV_SOURCE_DIR) + "/tests/fixtures/knowledge/New rule.rules.md";
  // cmp fails on any difference, and then stat does not run, so the one comparison with "151\n"
  // covers both the bytes and the size.
  EXPECT_EQ(test::command_output("cmp '" + fixture + "' '" + u.open_path->string() + "' && stat -c %s '" +
                                 u.open_path->string() + "'"),
            "151\n");
  // The names taken stay as they were.
  EXPECT_EQ(test::command_output("cat '" + (drive() / "New rule.rules.md").string() + "'"), "mine\n");
}

TEST_F(Knowledge, AllNamesTakenCreatesNothing) {
  write(drive() / "New rule.rules.md", "");
  // The name without a number and the numbers 2 to 999 make 999 files, the last name tried. The
  // update must still bring the whole list along with its error, as the count of 999 below checks.
  for (int n = 2; n <= 999; ++n) write(drive() / ("New rule " + std::to_string(n) + ".rules.md"), "");
  const KnowledgeUpdate u = add_rule_update();
  EXPECT_FALSE(u.open_path);
  ASSERT_TRUE(u.error);
  EXPECT_EQ(*u.error, "Could not create the rule: every name from \"New rule\" to \"New rule 999\" is taken");
  EXPECT_FALSE(fs::exists(drive() / "New rule 1000.rules.md"));
  EXPECT_EQ(u.state.rules.size(), 999u);
}

TEST_F(Knowledge, AFileWhereTheDriveFolderShouldBe) {
  write(drive(), "not a folder");
  const KnowledgeUpdate u = add_rule_update();
  EXPECT_FALSE(u.open_path);
  ASSERT_TRUE(u.error);
  EXPECT_TRUE(u.error->starts_with("Could not create the rule: ")) << *u.error;
  // What follows the prefix is the system's own wording, so only its presence is checked.
  EXPECT_GT(u.error->size(), std::string_view("Could not create the rule: ").size());
  EXPECT_TRUE(fs::is_regular_file(drive()));
  EXPECT_EQ(test::command_output("cat '" + drive().string() + "'"), "not a folder");
}

TEST_F(Knowledge, WriteNewFileNeverReplacesAndCleansUpAFailedFill) {
  const fs::path p = home() / "f.md";
  ASSERT_TRUE(write_new_file(p, "one"));
  const auto again = write_new_file(p, "two");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().kind, IoKind::AlreadyExists);
  EXPECT_EQ(test::command_output("cat '" + p.string() + "'"), "one");
  // A dangling link counts as something at the name.
  fs::create_symlink(home() / "missing", home() / "link.md");
  // Opening through the link would create "missing" at its far end; the name itself must be
  // refused instead.
  EXPECT_FALSE(write_new_file(home() / "link.md", "x"));
  EXPECT_FALSE(fs::exists(home() / "missing"));
  // A disk that fills up midway: the file made first is removed again.
  static core::AtomicFileOps full = core::default_atomic_file_ops();
  // Only the write step is replaced, so the file is really created before the failure. The table
  // is static because it is handed over by pointer and has to outlive its use.
  full.write = [](int, const void*, std::size_t) -> ssize_t {
    errno = ENOSPC;
    return -1;
  };
  core::set_atomic_file_ops_for_tests(&full);
  const auto failed = write_new_file(home() / "g.md", "bytes");
  // Put back before the first assertion: a failed ASSERT leaves the test at once, and later writes
  // in this process would still meet the full disk.
  core::set_atomic_file_ops_for_tests(nullptr);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, IoKind::StorageFull);
  EXPECT_TRUE(failed.error().message.starts_with("could not write " + (home() / "g.md").string() + " ("))
      << failed.error().message;
  EXPECT_FALSE(fs::exists(home() / "g.md"));
}

TEST_F(Knowledge, CreateWritesTheTemplateOnceAndOpensAnExistingFile) {
  const fs::path path = settings::config_dir() / "DRAV.md";
  KnowledgeUpdate u = create_instructions_update(path);
  EXPECT_FALSE(u.error);
  EXPECT_EQ(u.open_path, path);
  EXPECT_TRUE(u.state.global_instructions_exists);
  const std::string fixture = std::string(DRAV_SOURCE_DIR) + "/tests/fixtures/knowledge/DRAV.md";
  EXPECT_EQ(test::command_output("cmp '" + fixture + "' '" + path.string() + "' && stat -c %s '" + path.string() + "'"),
            "78\n");
  // DRAV.md appeared since the last load: nothing is written and no error shows.
  write(path, "my own\n");
  // An existing DRAV.md is an answer, not a failure: the update gives the path to open and leaves
  // the user's text alone.
  u = create_instructions_update(path);
  EXPECT_FALSE(u.error);
  EXPECT_EQ(u.open_path, path);
  EXPECT_EQ(test::command_output("cat '" + path.string() + "'"), "my own\n");
  // A file where the folder should be.
  const fs::path blocked = home() / "blocked" / "DRAV.md";
  // "blocked" is a plain file, so no folder can be made for DRAV.md and the update has an error
  // but no path to open.
  write(home() / "blocked", "file");
  u = create_instructions_update(blocked);
  EXPECT_FALSE(u.open_path);
  ASSERT_TRUE(u.error);
  EXPECT_TRUE(u.error->starts_with("Could not create DRAV.md: ")) << *u.error;
}

// Draws the settings window frame by frame. The painter is cleared at the start of each frame, so
// text() sees only the latest one, while an action stays in `action` until a newer one replaces
// it.
struct KnowledgeFrame {
  test::UiHarness h{test::HarnessOptions{1280, 800, 1.0f / 60.0f, false}};
  ui::RecordingPainter rec;
  std::optional<SettingsAction> action;
  void run(SettingsView& v, int frames = 1) {
    h.run(frames, [&] {
      rec.clear();
      SettingsPainterOverride o(&rec);
      if (auto a = show_settings_window({{0, 0}, {1000, 780}}, v, false)) action = std::move(a);
    });
  }
  // Compares the whole string, so "New rule" does not match "New rule 2", and returns a copy that
  // outlives the next frame's clear().
  std::optional<ui::TextShape> text(std::string_view s) const {
    for (const auto& t : rec.all<ui::TextShape>())
      if (t.text == s) return t;
    return std::nullopt;
  }
  // Frames until `done`, for up to 30 s: the jobs run on threads of their own.
  bool until(SettingsView& v, const std::function<bool()>& done) {
    // Each round draws before it asks, because the page takes up a job's answer while it is drawn.
    // A run of no frames would wait in vain.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
      run(v);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
};

TEST_F(Knowledge, PageReadsThenAddRuleOpensTheNewFile) {
  write(drive() / "New rule.rules.md", "# x\nKeep it short\n");
  write(drive() / "New rule 2.rules.md", "");
  set_time(drive() / "New rule.rules.md", 50);
  set_time(drive() / "New rule 2.rules.md", 60);
  KnowledgeFrame f;
  SettingsView v = new_settings_view();
  v.page = SettingsPage::Knowledge;
  f.run(v);
  // The first frame starts the read and has no answer yet, so it shows the reading text instead of
  // an empty list.
  EXPECT_TRUE(f.text("Reading\u2026"));
  ASSERT_TRUE(f.until(v, [&] { return f.text("Keep it short").has_value(); }));
  EXPECT_TRUE(f.text("New rule 2"));
  EXPECT_TRUE(f.text("Create"));  // no DRAV.md yet
  const auto add = f.text("Add rule");
  ASSERT_TRUE(add);
  f.h.click(add->anchor.x, add->anchor.y);
  ASSERT_TRUE(f.until(v, [&] { return f.action.has_value(); }));
  const auto* open = f.action->get<settings_action::OpenInEditor>();
  ASSERT_TRUE(open);
  EXPECT_EQ(open->path, drive() / "New rule 3.rules.md");
  f.run(v, 2);
  // The newest rule is listed first.
  float y3 = 0, y1 = 0;
  for (const auto& t : f.rec.all<ui::TextShape>()) {
    if (t.text == "New rule 3") y3 = t.anchor.y;
    if (t.text == "New rule") y1 = t.anchor.y;
  }
  // Both heights start at 0, so a missing "New rule 3" fails here and a missing "New rule" fails
  // the comparison after it.
  EXPECT_GT(y3, 0);
  EXPECT_LT(y3, y1);
}

TEST_F(Knowledge, LeavingDuringAddRuleStillCreatesTheFile) {
  KnowledgeFrame f;
  SettingsView v = new_settings_view();
  v.page = SettingsPage::Knowledge;
  ASSERT_TRUE(f.until(v, [&] { return f.text("No rules yet. A rule is a short instruction the agent follows every "
                                             "time \u2014 \"use TypeScript for new code\", for example.")
                                          .has_value() ||
                                      f.text("Create").has_value(); }));
  const auto add = f.text("Add rule");
  ASSERT_TRUE(add);
  f.h.click(add->anchor.x, add->anchor.y);
  // The click lands in the third frame; the next one draws another page.
  f.run(v, 3);
  v.page = SettingsPage::Appearance;
  f.run(v, 2);
  // Leaving the page drops its state, and with it the receiving end of the job. The worker goes on
  // regardless, so from here the disk is watched instead of the page.
  EXPECT_FALSE(v.knowledge_page);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!fs::exists(drive() / "New rule.rules.md") && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(fs::exists(drive() / "New rule.rules.md"));
  f.run(v, 3);
  // The job's wish to open the new file went with the page: no editor may open over the page the
  // user went to.
  EXPECT_FALSE(f.action);
  // The next visit lists it.
  v.page = SettingsPage::Knowledge;
  EXPECT_TRUE(f.until(v, [&] { return f.text("New rule").has_value(); }));
}

}  // namespace
}  // namespace drav::app
