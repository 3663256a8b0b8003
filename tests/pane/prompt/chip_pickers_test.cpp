/*
 * Drives the popups of the prompt's chips (lists, branches, folders) with simulated keys and
 * clicks, and checks the commands built from what was chosen. The rigs hold the state a picker
 * changes between frames, such as the query and the highlighted row, and draw it again for each
 * frame run. An input is queued on the harness first and takes effect in the frames run after it,
 * so a check must follow those frames. The folder dialog is tested apart, through a worker that is
 * polled until it answers.
 */
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "chips/bar.h"
#include "chips/dir_picker.h"
#include "chips/pickers.h"
#include "support/temp_home.h"
#include "support/ui_harness.h"

namespace {

namespace fs = std::filesystem;
namespace chips = drav::chips;
using chips::PickKind;

// The chip the popups hang from: its left edge, 300, and top, 700, give the popup positions
// checked below.
const drav::ui::Rect kChip{{300, 700}, {380, 720}};

// The branch picker (its id, the current branch) drawn frame by frame, with the picks it made.
struct BranchPickerRig {
  // The list is kept by reference, not copied, so the vector passed in must outlive the rig; a
  // temporary would leave it dangling.
  BranchPickerRig(int picker_id, std::string current_branch, const std::vector<std::string>& all)
      : id(picker_id), current(std::move(current_branch)), branches(all) {}
  int id;
  std::string current;
  const std::vector<std::string>& branches;
  drav::test::UiHarness h;
  std::string query;
  bool focus = false;
  std::size_t highlighted = 0;
  std::vector<chips::BranchPick> picks;
  void frames(int n) {
    h.run(n, [&] {
      auto p = chips::branch_picker(id, kChip, current, branches, query, focus, highlighted);
      // A frame without a pick reports Nothing, so one Enter leaves one entry however many frames
      // are run.
      if (p.kind != PickKind::Nothing) picks.push_back(p);
    });
  }
};

// The same kind of rig for the plain list picker. Set the rows before running frames; without a
// current index no row counts as the one in use.
struct ListRun {
  drav::test::UiHarness h;
  std::vector<std::string> rows;
  std::optional<std::size_t> current;
  std::size_t highlighted = 0;
  chips::ListPick last;
  std::vector<chips::ListPick> picks;
  void frames(int n) {
    h.run(n, [&] {
      last = chips::list_picker(1, "node", kChip, "Installed", rows, 240, current, highlighted);
      if (last.kind != PickKind::Nothing) picks.push_back(last);
    });
  }
  void key(int k) {
    h.chord(k);
    frames(2);
  }
};

TEST(ChipPickers, DownWrapsAndEnterSkipsTheCurrentRow) {
  ListRun r;
  r.rows = {"v18.0.0", "v20.1.0", "v22.3.0"};
  r.current = 1;
  r.highlighted = 1;
  r.frames(2);
  // From row 1, the first Down reaches row 2, the last, and the second wraps to row 0.
  r.key(ImGuiKey_DownArrow);
  r.key(ImGuiKey_DownArrow);
  EXPECT_EQ(r.highlighted, 0u);  // the second, down twice: round to the first
  r.key(ImGuiKey_UpArrow);
  EXPECT_EQ(r.highlighted, 2u);
  // Up from row 2 lands on row 1, the current one, where Enter must report nothing; one more Up
  // reaches row 0, which Enter chooses.
  r.key(ImGuiKey_UpArrow);
  r.key(ImGuiKey_Enter);  // the current row: nothing
  EXPECT_TRUE(r.picks.empty());
  r.key(ImGuiKey_UpArrow);
  r.key(ImGuiKey_Enter);
  ASSERT_EQ(r.picks.size(), 1u);
  EXPECT_EQ(r.picks[0].kind, PickKind::Chosen);
  EXPECT_EQ(r.picks[0].index, 0u);
}

TEST(ChipPickers, EscapeAndAClickOutsideClose) {
  ListRun r;
  r.rows = {"stable", "nightly"};
  r.frames(2);
  r.key(ImGuiKey_Escape);
  ASSERT_EQ(r.picks.size(), 1u);
  EXPECT_EQ(r.picks[0].kind, PickKind::Close);
  r.picks.clear();
  r.h.click(900, 100);
  r.frames(4);
  // The click may be reported in more than one of the four frames, so only the first entry is
  // checked, not the count.
  ASSERT_FALSE(r.picks.empty());
  EXPECT_EQ(r.picks[0].kind, PickKind::Close);
}

TEST(ChipPickers, ThePopupStandsEightAboveItsChipAndAShortWindowShowsOneRow) {
  ListRun r;
  for (int i = 0; i < 20; ++i) r.rows.push_back("v" + std::to_string(i));
  r.frames(3);
  ImGuiWindow* w = ImGui::FindWindowByName("1:node");
  ASSERT_NE(w, nullptr);
  EXPECT_FLOAT_EQ(w->Pos.x, 300.0f);
  // The popup's bottom edge is 8 above the chip's top: 700 - 8 = 692.
  EXPECT_FLOAT_EQ(w->Pos.y + w->Size.y, 692.0f);
  // The scrolling part is a child window, found through its parent and flag rather than by name.
  ImGuiWindow* scroll = nullptr;
  for (ImGuiWindow* c : ImGui::GetCurrentContext()->Windows)
    if (c->ParentWindow == w && (c->Flags & ImGuiWindowFlags_ChildWindow)) scroll = c;
  ASSERT_NE(scroll, nullptr);
  EXPECT_FLOAT_EQ(scroll->Size.y, 12 * 30.0f);  // twenty rows, twelve shown

  // The pure rule: rows that fit between 8 below the top and the popup's bottom.
  EXPECT_EQ(chips::visible_popup_rows(20, 12, 30, 8, 692, 38), 12u);
  // Between the top margin and the bottom, less the 38 taken off, 100 - 8 - 38 = 54 is left, which
  // holds one whole row of 30.
  EXPECT_EQ(chips::visible_popup_rows(20, 12, 30, 8, 100, 38), 1u);  // too short for one row
  EXPECT_EQ(chips::visible_popup_rows(0, 12, 30, 8, 692, 38), 1u);
  // 95 is left after the 8 and the 38, and 95 / 30 rounds down to 3 rows.
  EXPECT_EQ(chips::visible_popup_rows(20, 12, 30, 8, 8 + 38 + 95, 38), 3u);
}

TEST(ChipPickers, BranchSearchIgnoresCaseAndEnterTakesTheCurrentBranch) {
  const std::vector<std::string> branches = {"main", "feature/login", "fix-Login-typo", "release"};
  // Matches keep the order of the full list and the spelling of the names.
  EXPECT_EQ(chips::matching_branches(branches, "LOGIN"), (std::vector<std::string>{"feature/login", "fix-Login-typo"}));
  EXPECT_TRUE(chips::matching_branches(branches, "zzz").empty());

  BranchPickerRig r{3, "main", branches};
  r.frames(2);
  // Nothing was typed or moved, so Enter takes the highlighted first row, which is also the
  // current branch.
  r.h.chord(ImGuiKey_Enter);
  r.frames(2);
  ASSERT_EQ(r.picks.size(), 1u);
  EXPECT_EQ(r.picks[0].branch, "main");  // the current branch can be chosen here
  r.picks.clear();
  r.query = "nothing-like-it";
  // With no matching row the arrows have nowhere to go: the highlight must stay at 0 and Enter
  // must pick nothing.
  for (int k : {ImGuiKey_DownArrow, ImGuiKey_UpArrow, ImGuiKey_Enter}) {
    r.h.chord(k);
    r.frames(2);
  }
  EXPECT_EQ(r.highlighted, 0u);
  EXPECT_TRUE(r.picks.empty());
}

// Only the rows in view are laid out: Up from the first of 2,000 branches wraps to the last,
// which is scrolled into view, and a click on a row there chooses it; a non-ASCII name is still
// found by its capitals.
TEST(ChipPickers, LongBranchListScrollsToTheHighlightedRowAndClicksReachIt) {
  std::vector<std::string> branches;
  for (int i = 0; i < 2000; ++i) branches.push_back("topic-" + std::to_string(i));
  // The literal is split because a hex escape takes in all hex digits that follow it, and the b
  // and e of the name are hex digits.
  branches.push_back("\xC3\x9C" "bersetzung");  // "Übersetzung"
  BranchPickerRig r{4, "topic-0", branches};
  r.frames(2);
  r.h.chord(ImGuiKey_UpArrow);
  r.frames(3);
  // Indexes run from 0 to 2000: topic-0 to topic-1999, then the non-ASCII name at 2000, where Up
  // from row 0 wraps.
  EXPECT_EQ(r.highlighted, branches.size() - 1);
  ImGuiWindow* scroll = drav::test::child_window("branch_picker4", "scroll");
  ASSERT_NE(scroll, nullptr);
  EXPECT_FLOAT_EQ(scroll->Scroll.y, scroll->ScrollMax.y);  // at the bottom of 2,001 rows
  // 2,001 rows of 30 come to 60,030; the scroll range is that less the visible height, so it must
  // pass 59,400. A list that counted just its drawn rows would fall far short.
  EXPECT_GT(scroll->ScrollMax.y, 1980 * 30.0f);
  // Moves the highlight to index 1999, topic-1999. The click below is aimed at the middle of that
  // row: 1999 rows of 30 from the start of the content, plus 15.
  r.h.chord(ImGuiKey_UpArrow);
  r.frames(3);
  // The row above the highlighted last one, now in view, under a click.
  const float row_y = scroll->DC.CursorStartPos.y + 1999 * 30.0f + 15;
  r.h.click(scroll->Pos.x + 100, row_y);
  r.frames(4);
  ASSERT_EQ(r.picks.size(), 1u);
  EXPECT_EQ(r.picks[0].branch, "topic-1999");
  EXPECT_EQ(chips::matching_branches(branches, "\xC3\x9C" "BER"), (std::vector<std::string>{"\xC3\x9C" "bersetzung"}));
}

TEST(ChipPickers, UnsafeNamesRunNothingAndSafeOnesAreQuoted) {
  // The first string of the pair is the plain text, the second the quoted form. Single quotes keep
  // the shell from expanding $( ) and ${ }, and the closing -- makes git take the name as a
  // branch, not as a file path.
  EXPECT_EQ(chips::checkout_command("x$(touch${IFS}PWNED)"),
            (std::pair<std::string, std::string>{"git checkout x$(touch${IFS}PWNED)",
                                                 "git checkout 'x$(touch${IFS}PWNED)' --"}));
  // A single quote cannot stand inside single quotes, so the quoting is closed, an escaped quote
  // is added and the quoting is opened again.
  EXPECT_EQ(chips::checkout_command("it's"),
            (std::pair<std::string, std::string>{"git checkout it's", "git checkout 'it'\\''s' --"}));
  EXPECT_EQ(chips::rustup_default_command("nightly"),
            (std::pair<std::string, std::string>{"rustup default nightly", "rustup default 'nightly'"}));
  // Quoting does not help with these: a leading dash would still be read as an option. Such names,
  // those with control characters and the empty one give no command at all.
  for (const char* bad : {"-x", "--orphan=evil", "a\nb", "tab\there", ""}) {
    EXPECT_EQ(chips::checkout_command(bad), std::nullopt) << bad;
    EXPECT_EQ(chips::rustup_default_command(bad), std::nullopt) << bad;
  }
}

// A folder of subfolders for the folder picker.
struct Folders {
  drav::test::TempDir dir;
  explicit Folders(int generated) {
    // Counting from 1000 gives the names one length, gen1000 to gen1599, so sorting by name is
    // also sorting by number.
    for (int i = 0; i < generated; ++i) fs::create_directories(dir / ("gen" + std::to_string(1000 + i)));
  }
};

TEST(DirPicker, RowsHoldAtMostFiveHundredFoldersThenTheRest) {
  Folders f(600);
  chips::DirPickerState st;
  chips::open_dir_picker(st, f.dir.path());
  ASSERT_EQ(st.entries.size(), 600u);
  const auto rows = chips::dir_picker_rows(st, true);
  // The parent row, 500 folders, and one message row for the other 600 - 500 = 100.
  ASSERT_EQ(rows.size(), 1 + 500 + 1u);
  EXPECT_EQ(rows.front().kind, chips::DirPickerRow::Kind::Parent);
  EXPECT_EQ(rows.back().text, "100 more \xE2\x80\x94 type to filter");
  EXPECT_EQ(rows.back().kind, chips::DirPickerRow::Kind::Message);
}

TEST(DirPicker, DotFoldersSearchAndMessages) {
  Folders f(0);
  for (const char* name : {"Beta", "alpha", ".config", "src", "a;touch PWNED2", " padded"})
    fs::create_directories(f.dir / name);
  drav::test::touch_file(f.dir / "file.txt");
  fs::create_directory_symlink(f.dir / "src", f.dir / "src-link");
  chips::DirPickerState st;
  chips::open_dir_picker(st, f.dir.path());
  // Folders only (a link to one counts), sorted by lowercase name; an edge blank leaves it out.
  EXPECT_EQ(st.entries, (std::vector<std::string>{".config", "a;touch PWNED2", "alpha", "Beta", "src", "src-link"}));
  auto names = [&] {
    std::vector<std::string> out;
    for (const auto& r : chips::dir_picker_rows(st, true)) out.push_back(r.text);
    return out;
  };
  // .config is in the entries but gets no row while the query is empty; a query starting with a
  // dot brings it up.
  EXPECT_EQ(names(), (std::vector<std::string>{"\xE2\x86\x91  .. (Parent Directory)", "a;touch PWNED2", "alpha", "Beta",
                                               "src", "src-link"}));
  st.query = ".";
  // A query also drops the parent row, so the rows are the matches alone, or a message when there
  // are none.
  EXPECT_EQ(names(), (std::vector<std::string>{".config"}));
  st.query = "BET";
  EXPECT_EQ(names(), (std::vector<std::string>{"Beta"}));
  st.query = "nothing";
  EXPECT_EQ(names(), (std::vector<std::string>{"No subdirectories"}));
  // The query has to be cleared first, or the parent row would be missing from the unreadable
  // folder's rows too.
  st.query.clear();
  chips::open_dir_picker(st, f.dir / "gone");
  EXPECT_EQ(names(), (std::vector<std::string>{"\xE2\x86\x91  .. (Parent Directory)", "Can't read this directory"}));
  // A failed read still counts as the listing of the folder asked for: gone is not stale, so it
  // need not be read again on every frame, while any other folder is.
  EXPECT_TRUE(chips::dir_listing_is_stale(st, f.dir.path()));
  EXPECT_FALSE(chips::dir_listing_is_stale(st, f.dir / "gone"));
}

TEST(DirPicker, ArrowsSkipMessageRowsAndEnterReportsTheFolder) {
  Folders f(0);
  fs::create_directories(f.dir / "one");
  fs::create_directories(f.dir / "two");
  chips::DirPickerState st;
  chips::open_dir_picker(st, f.dir.path());
  drav::test::UiHarness h;
  std::vector<chips::DirPickerOutcome> outcomes;
  auto draw = [&] {
    auto o = chips::draw_dir_picker_list(5, kChip, f.dir.path(), st);
    if (o.kind != chips::DirPickerOutcome::Kind::Nothing) outcomes.push_back(o);
  };
  h.run(2, draw);
  EXPECT_EQ(st.highlighted, 0u);  // the parent row
  // Three rows, so three Ups go 0, 2, 1, 0 and end where they began.
  for (int i = 0; i < 3; ++i) {
    h.chord(ImGuiKey_UpArrow);  // parent, two, one, parent … wrapping
    h.run(2, draw);
  }
  EXPECT_EQ(st.highlighted, 0u);
  // From the parent at 0, Down reaches index 1, the folder one; the outcome carries its name, not
  // a path.
  h.chord(ImGuiKey_DownArrow);
  h.run(2, draw);
  h.chord(ImGuiKey_Enter);
  h.run(2, draw);
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(outcomes[0].kind, chips::DirPickerOutcome::Kind::Folder);
  EXPECT_EQ(outcomes[0].name, "one");
}

TEST(DirPicker, FolderCommandsQuoteTheName) {
  using P = std::pair<std::string, std::string>;
  // A folder really named ~ gets ./ in front, so that even the unquoted text cannot be read as the
  // home folder.
  EXPECT_EQ(chips::cd_command_for_folder("~"), (P{"cd ./~", "cd -- './~'"}));
  EXPECT_EQ(chips::cd_command_for_folder("a;touch PWNED2"), (P{"cd a;touch PWNED2", "cd -- 'a;touch PWNED2'"}));
  EXPECT_EQ(chips::cd_command_for_folder("it's"), (P{"cd it's", "cd -- 'it'\\''s'"}));
  EXPECT_EQ(chips::dialog_cd_commands("/tmp/x"), (P{"cd /tmp/x", "cd -- '/tmp/x'"}));
}

// The folder dialog's worker: the test variable, or zenity found on PATH.
class FolderDialog : public drav::test::TempHomeTest {
 protected:
  // Stands in for the frame loop: asks the receiver again and again until
  // choose_folder_with_dialog resets it, which is the sign that the worker has answered or ended.
  // An empty result with a reset receiver therefore means no folder, not a timeout.
  std::optional<std::pair<std::string, std::string>> poll_until_answered() {
    auto rx = std::optional(chips::spawn_pick_folder_dialog("/tmp"));
    std::optional<std::pair<std::string, std::string>> got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (rx && std::chrono::steady_clock::now() < deadline) {
      got = chips::choose_folder_with_dialog(rx);
      if (rx) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(rx.has_value()) << "the dialog never answered";
    return got;
  }
  // The body is pasted into the script as shell code, so a test can print an answer, record
  // arguments or exit with a code.
  void fake_zenity(const std::string& body) {
    const fs::path bin = home() / "bin";
    fs::create_directories(bin);
    std::ofstream(bin / "zenity") << "#!/bin/sh\n" << body << "\n";
    fs::permissions(bin / "zenity", fs::perms::owner_all);
    temp_home_.set_env("PATH", bin.string() + ":/usr/bin:/bin");
  }
};

TEST_F(FolderDialog, TestVariableIsTrimmedAndZenityAnswersAreRead) {
  temp_home_.set_env("DRAV_TEST_PICK_FOLDER", "  /tmp/x  ");
  EXPECT_EQ(poll_until_answered(), (std::pair<std::string, std::string>{"cd /tmp/x", "cd -- '/tmp/x'"}));
  temp_home_.unset_env("DRAV_TEST_PICK_FOLDER");
  // After the C++ escapes, the shell sees three quoted pieces joined together, and echo prints
  // /srv/it's. "$@" goes through echo, so the arguments land on one line with spaces between.
  fake_zenity("echo \"$@\" > \"$HOME/args\"; echo '/srv/it'\"'\"'s'");
  EXPECT_EQ(poll_until_answered(), (std::pair<std::string, std::string>{"cd /srv/it's", "cd -- '/srv/it'\\''s'"}));
  std::ifstream args(home() / "args");
  std::string line;
  std::getline(args, line);
  // The start folder was given as /tmp; the slash added at the end makes zenity open inside it
  // instead of selecting it in its parent.
  EXPECT_EQ(line, "--file-selection --directory --title=Choose a folder --filename=/tmp/");
  fake_zenity("exit 1");
  EXPECT_EQ(poll_until_answered(), std::nullopt);  // cancelled: a toast, nothing run
  temp_home_.set_env("PATH", (home() / "empty").string());
  EXPECT_EQ(poll_until_answered(), std::nullopt);  // no zenity: the worker ends unsent
}

}  // namespace
