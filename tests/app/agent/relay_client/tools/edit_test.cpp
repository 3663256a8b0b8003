/*
 * Checks file editing at two levels. The first tests work on plain strings: line-ending detection,
 * version labels and the search for old_string. The later ones run edit_file_tool on real files
 * through Turn, which joins a runner, a journal, a fake pane that answers approvals and a channel
 * that collects relay frames. A successful edit needs a recorded read first, then an approval,
 * then a second version check before the write. Turn::events() ends the runner, so it has to come
 * last in a test.
 */
#include "agent/relay_client/tools/edit.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "agent/relay_client/tools/fs.h"
#include "agent/relay_client/tools/edit_preview.h"
#include "agent/relay_client/channel/turn_channel.h"
#include "agent/relay_client/turn/turn_tool_runner.h"
#include "support/file_bytes.h"
#include "support/fake_pane.h"
#include "support/temp_home.h"

namespace drav::relay {
namespace {
namespace fs = std::filesystem;
using drav::test::ApprovalStep;
using drav::test::FakePane;

using drav::test::slurp;
// Binary mode keeps \r\n and other bytes as given. Existing content is replaced, and the temporary
// stream closes the file before put returns.
void put(const fs::path& p, std::string_view s) { std::ofstream(p, std::ios::binary) << s; }

// The most frequent line ending wins. "a\r\nb\rc" has one CRLF and one CR and counts as CRLF, and
// text with no line break counts as LF.
TEST(EditTool, TextStyleRoundTrip) {
  struct Case {
    std::string text;
    TextStyle style;
  } cases[] = {
      {"a\r\nb\r\n", {false, LineEnding::Crlf}},
      {"\xEF\xBB\xBF" "a\r\nb", {true, LineEnding::Crlf}},
      {"a\rb\r", {false, LineEnding::Cr}},
      {"a\nb\r\nc", {false, LineEnding::Lf}},  // a tie goes to LF
      {"a\r\nb\rc", {false, LineEnding::Crlf}},
      {"plain", {false, LineEnding::Lf}},
  };
  for (const auto& c : cases) {
    const StyledText t = detect_text_style(c.text);
    EXPECT_EQ(t.style, c.style) << c.text;
    // Whatever the style, the detected text holds only \n, so matching has one line ending to deal
    // with.
    EXPECT_EQ(t.text.find('\r'), std::string::npos);
  }
  // The literal is split after the byte order mark because a hex escape would otherwise take the
  // following a as another digit.
  EXPECT_EQ(restore_text_style({true, LineEnding::Crlf}, "a\nb\n"), "\xEF\xBB\xBF" "a\r\nb\r\n");
  EXPECT_EQ(restore_text_style({false, LineEnding::Cr}, "a\nb"), "a\rb");
  // A \r\n pair must become one newline, not two, and the byte order mark is dropped.
  EXPECT_EQ(normalize_newlines("\xEF\xBB\xBF" "x\r\ny\rz"), "x\ny\nz");
}

// The hash is padded to 16 hex digits, so 0x1f ends a row of zeros. The leading space lets the
// label be appended straight to a result message.
TEST(EditTool, VersionLabel) {
  EXPECT_EQ(version_label(FileVersion{3, 0, 0xeacf018fbf1678baull}), " @v3:eacf018fbf1678ba");
  EXPECT_EQ(version_label(FileVersion{0, 0, 0x1f}), " @v0:000000000000001f");
  EXPECT_EQ(version_label(std::nullopt), " @vnew");
}

// An exact match is tried before one that ignores whitespace. Deleting shows the difference: the
// exact match of "b" in "  b" leaves its two spaces behind, while the whitespace match of "b\nc"
// takes both whole lines and leaves one empty line.
TEST(EditTool, MatchingTable) {
  struct Case {
    const char* name;
    bool tolerant;
    std::string content, old_s, new_s;
    // Without this flag more than one match is refused. Matches don't overlap: in "aaa" the search
    // for "aa" goes on after the first hit, finds no second one, and the result is "ba".
    bool all;
    // In the reindented case the four spaces that old_string starts with stand for the file's one
    // tab. That prefix is swapped in the new lines and deeper indentation is kept, so eight spaces
    // become a tab and four spaces.
    std::optional<std::string> want;  // new content
    std::string refusal;
  } cases[] = {
      {"overlap counts once", true, "aaa", "aa", "b", false, "ba", ""},
      {"crlf bom kept", true, "\xEF\xBB\xBF" "one\r\ntwo\r\nthree\r\n", "one\ntwo\n", "1\n2\n", false,
       "\xEF\xBB\xBF" "1\r\n2\r\nthree\r\n", ""},
      {"plain lf misses crlf", false, "one\r\ntwo\r\n", "one\ntwo", "x", false, std::nullopt,
       "<error: old_string was not found in \"f.txt\">"},
      {"twice", true, "x y x", "x", "z", false, std::nullopt,
       "<error: old_string matched 2 times in \"f.txt\"; provide a more specific old_string or set replace_all to "
       "true>"},
      {"twice plain", false, "x y x", "x", "z", false, std::nullopt,
       "<error: old_string matched 2 times in \"f.txt\"; provide a more specific old_string or set replace_all to "
       "true>"},
      {"replace all", true, "x y x", "x", "z", true, "z y z", ""},
      {"reindented window", true, "def f():\n\tif a:\n\t\treturn 1\n\treturn 2\n",
       "    if a:\n        return 1\n", "    if b:\n        return 3\n", false,
       "def f():\n\tif b:\n\t    return 3\n\treturn 2\n", ""},
      {"blank old lines", true, "a\nb\n", "\n  \n", "x", false, std::nullopt,
       "<error: old_string was not found in \"f.txt\">"},
      {"two whitespace matches", true, "  k = 1\nz\n\tk = 1\n", "   k = 1  ", "k = 2", false, std::nullopt,
       "<error: old_string was not found exactly in \"f.txt\", and it matches 2 places once whitespace is ignored; "
       "include more of the surrounding lines so it names one>"},
      {"closest line", true, "import os\n    total = price * count\nprint(total)\n", "total = price * amount",
       "x", false, std::nullopt,
       "<error: old_string was not found in \"f.txt\". The closest line is 2: `total = price * count` \xE2\x80\x94 "
       "read that part of the file again and copy old_string from it exactly.>"},
      {"closest line with a non-ASCII word", true, "a\nx = caf\xC3\xA9_total + 1\n", "caf\xC3\xA9_total - 2", "x", false,
       std::nullopt,
       "<error: old_string was not found in \"f.txt\". The closest line is 2: `x = caf\xC3\xA9_total + 1` \xE2\x80\x94 "
       "read that part of the file again and copy old_string from it exactly.>"},
      {"nothing close", true, "alpha\nbeta\n", "gamma delta epsilon", "x", false, std::nullopt,
       "<error: old_string was not found in \"f.txt\">"},
      {"empty new leaves a line", true, "a\n  b\nc", "b", "", false, "a\n  \nc", ""},
      {"window deleted", true, "a\n  b\n  c\nd", "b\nc", "", false, "a\n\nd", ""},
  };
  for (const auto& c : cases) {
    const EditMatch m = c.tolerant ? tolerant_edit(c.content, c.old_s, c.new_s, c.all, "f.txt")
                                   : plain_edit(c.content, c.old_s, c.new_s, c.all, "f.txt");
    EXPECT_EQ(m.content, c.want) << c.name;
    if (!c.want) {
      EXPECT_EQ(m.refusal, c.refusal) << c.name;
    }
  }
}

// A turn with a fake pane answering approvals and a recorder for the relay frames.
struct Turn {
  explicit Turn(ToolCallContext ctx, std::vector<ApprovalStep> answers = {}) {
    // The sender ends up in the runner and the receiver in the pane, so destroying the runner is
    // what closes the pane's channel.
    auto [tx, rx] = core::make_channel<agent::AgentEvent>(std::nullopt);
    pane = std::make_unique<FakePane>(std::move(rx));
    pane->script_approvals(std::move(answers));
    auto [ftx, frx] = core::make_channel<OutboundItem>(std::nullopt);
    channel.outbound = std::move(ftx);
    frames = std::move(frx);
    // A journal on disk, as a conversation has: the ledger is open.
    const fs::path journal = ctx.cwd / ".conv.jsonl";
    // The journal path is worked out above because ctx is moved from here.
    runner = std::make_unique<TurnToolRunner>(std::move(ctx), std::make_shared<JournalCell>(journal), std::move(tx));
  }
  // Members are destroyed in reverse order, so frames would go before channel. Clearing the sender
  // first keeps it from outliving its receiver.
  ~Turn() { channel.outbound = {}; }
  // The agent read the file: its version is on record.
  void read(const std::string& path) {
    // The key must be built as the edit tool builds it, from the working directory and the path,
    // or the recorded version would not be found.
    auto key = TargetKey{TargetScope(target_scope::Local{}), local_target_path(runner->state.ctx.cwd / path)};
    const FileStat s = stat_file_for_tool(path, runner->state.ctx);
    runner->state.journal->journal.record_fs_observed(
        "r", key, s.version() ? Observation(*s.version()) : Observation(observation::Absent{}));
  }
  std::string edit(const nlohmann::json& args, const std::string& id = "c1") {
    ToolCallSite site;
    site.conn = &channel;
    site.id = id;
    // Reset for each call, so a failure left by an earlier edit is not taken for this one's.
    outcome = kOutcomeOk;
    return edit_file_tool(id, ToolArgs::parse(args.dump()), runner->state, site, outcome);
  }
  std::vector<std::string> frame_texts() {
    std::vector<std::string> out;
    // Takes what is queued without waiting and empties the queue, so a later call returns only
    // newer frames.
    while (auto f = frames.try_recv()) {
      std::string text;
      EXPECT_TRUE(ClientFrame::serialize(std::get<ClientFrame>(*f), text).has_value());
      out.push_back(text);
    }
    return out;
  }
  // Everything the pane saw, once the turn is gone.
  std::vector<test::SeenEvent> events() {
    // Needed before the wait, since the pane sees the end only when the runner's sender is gone.
    // After this the test can't edit or look at runner->state.
    runner.reset();
    EXPECT_TRUE(pane->wait_until_closed());
    return pane->seen();
  }
  TurnChannel channel;
  core::Receiver<OutboundItem> frames;
  std::unique_ptr<FakePane> pane;
  std::unique_ptr<TurnToolRunner> runner;
  std::uint8_t outcome = kOutcomeOk;
};

class EditToolTurn : public test::TempHomeTest {
 protected:
  // Passing false selects the plain regime, in which old_string has to match the file byte for
  // byte.
  ToolCallContext ctx(bool tools = true) {
    ToolCallContext c;
    c.cwd = home();
    c.conversation_id = "conv";
    c.turn_id = "t";
    c.harness.tools = tools;
    return c;
  }
};

// The file is read before old_string is checked, so a missing file is reported first. A missing
// old_string counts as empty, and that error comes before the check for a recorded read.
TEST_F(EditToolTurn, ReadFailuresAndEmptyOldString) {
  Turn t(ctx());
  EXPECT_EQ(t.edit({{"path", "missing.txt"}, {"old_string", ""}}), "<error reading missing.txt: No such file or directory>");
  put(home() / "a.txt", "abc");
  EXPECT_EQ(t.edit({{"path", "a.txt"}}), "<error: old_string must not be empty>");
}

TEST_F(EditToolTurn, NeverReadFileIsRefusedAsFailed) {
  put(home() / "a.txt", "abc");
  // The approval is scripted but must stay unused: the event list below has no ApprovalAsked, so
  // the refusal comes before the card.
  Turn t(ctx(), {{ApprovalReply::ApproveOnce, {}, {}}});
  const std::string refusal =
      "<error: FS_NOT_OBSERVED \xE2\x80\x94 a.txt exists and has not been read in this conversation "
      "\xE2\x80\x94 read it first, then retry>";
  EXPECT_EQ(t.edit({{"path", "a.txt"}, {"old_string", "b"}, {"new_string", "B"}}), refusal);
  EXPECT_EQ(t.outcome, kOutcomeFailed);
  EXPECT_EQ(slurp(home() / "a.txt"), "abc");
  // The card shows the refusal before it is marked failed.
  std::vector<std::string> seen;
  for (const auto& e : t.events())
    seen.push_back(e.name == "ToolOutput" ? "ToolOutput:" + e.text : e.name);
  EXPECT_EQ(seen, (std::vector<std::string>{"ToolStarted", "ToolOutput:" + refusal, "ToolFinished"}));
}

TEST_F(EditToolTurn, ApprovedEditWritesAndReportsTheVersionItReplaced) {
  put(home() / "a.txt", "abc");
  Turn t(ctx(), {{ApprovalReply::ApproveOnce, {}, {}}});
  t.read("a.txt");
  EXPECT_EQ(t.edit({{"path", "a.txt"}, {"old_string", "b"}, {"new_string", "B"}}),
            "<edited a.txt: +1 -1 lines> @v3:eacf018fbf1678ba");
  EXPECT_EQ(t.outcome, kOutcomeOk);
  EXPECT_EQ(slurp(home() / "a.txt"), "aBc");
  const auto frames = t.frame_texts();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_NE(frames[0].find("\"approval_pending\""), std::string::npos) << frames[0];
  EXPECT_NE(frames[0].find("\"c1\""), std::string::npos);
  EXPECT_NE(frames[0].find("\"edit\""), std::string::npos);
  EXPECT_NE(frames[1].find("\"approval_settled\""), std::string::npos) << frames[1];
  // The new version is on record: a second edit goes through without a fresh read.
  EXPECT_TRUE(t.edit({{"path", "a.txt"}, {"old_string", "B"}, {"new_string", "b"}}, "c2").starts_with("<edited a.txt"));
  // One added line from each of the two edits. It has to be read before events() destroys the
  // runner.
  EXPECT_EQ(t.runner->state.tally->diff_adds, 2);
  // The card showed the change as a diff, and the transcript got the edit's diff.
  std::vector<std::string> rows;
  std::size_t diffs = 0;
  for (const auto& e : t.events()) {
    // rows.empty() limits this to the first card, as the second edit asks again and would add its
    // own rows.
    if (e.name == "ApprovalAsked" && rows.empty()) {
      EXPECT_EQ(e.detail, "a.txt");
      ASSERT_TRUE(e.preview);
      for (const auto& r : e.preview->rows)
        if (r.kind >= 2) rows.push_back((r.kind == 2 ? "+" : "-") + r.text);
    }
    if (e.name == "DiffShown") ++diffs;
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"-abc", "+aBc"}));
  EXPECT_EQ(diffs, 2u);
}

TEST_F(EditToolTurn, ChangedWhileTheCardWasUp) {
  put(home() / "a.txt", "abc");
  const fs::path file = home() / "a.txt";
  // The callback grows the file from 3 to 4 bytes while the approval is pending. The version is
  // compared again after the reply, and the outside change must survive.
  Turn t(ctx(), {{ApprovalReply::ApproveOnce, {}, [file] { put(file, "abcd"); }}});
  t.read("a.txt");
  EXPECT_EQ(t.edit({{"path", "a.txt"}, {"old_string", "b"}, {"new_string", "B"}}),
            "<error: FS_STALE_VERSION \xE2\x80\x94 a.txt changed since it was read (was 3 bytes, is 4 bytes) "
            "\xE2\x80\x94 it changed while the approval card was up \xE2\x80\x94 re-read it, then retry>");
  EXPECT_EQ(t.outcome, kOutcomeFailed);
  EXPECT_EQ(slurp(file), "abcd");
}

TEST_F(EditToolTurn, DenyAndDroppedChannelAreDenied) {
  // The empty answer stands for a pane that drops the reply channel. It must count as a denial, so
  // a lost pane never lets an edit through.
  for (std::optional<ApprovalReply> answer : {std::optional(ApprovalReply::Deny), std::optional<ApprovalReply>()}) {
    put(home() / "a.txt", "abc");
    Turn t(ctx(), {{answer, {}, {}}});
    t.read("a.txt");
    EXPECT_EQ(t.edit({{"path", "a.txt"}, {"old_string", "b"}, {"new_string", "B"}}), "<the user denied this edit>");
    EXPECT_EQ(t.outcome, kOutcomeDenied);
    EXPECT_EQ(slurp(home() / "a.txt"), "abc");
  }
}

TEST_F(EditToolTurn, ApproveAlwaysSkipsTheNextCard) {
  put(home() / "a.txt", "abc");
  // The Deny is a trap: if the second edit raised a card, it would be refused and the file would
  // stay "aBc".
  Turn t(ctx(), {{ApprovalReply::ApproveAlways, {}, {}}, {ApprovalReply::Deny, {}, {}}});
  t.read("a.txt");
  EXPECT_TRUE(t.edit({{"path", "a.txt"}, {"old_string", "b"}, {"new_string", "B"}}).starts_with("<edited"));
  EXPECT_TRUE(t.runner->state.ctx.auto_approve_edits);
  EXPECT_TRUE(t.edit({{"path", "a.txt"}, {"old_string", "B"}, {"new_string", "b"}}, "c2").starts_with("<edited"));
  EXPECT_EQ(slurp(home() / "a.txt"), "abc");
  EXPECT_EQ(t.frame_texts().size(), 2u);  // one card only
}

TEST_F(EditToolTurn, BrokenJsonGetsTheNote) {
  put(home() / "a.json", "{\"a\": 1}\n");
  Turn t(ctx(), {{ApprovalReply::ApproveOnce, {}, {}}});
  t.read("a.json");
  const std::string r = t.edit({{"path", "a.json"}, {"old_string", "1}"}, {"new_string", "1,}"}});
  // The original text is 9 bytes and the edited one 10, so @v9 shows that the label names the
  // replaced version.
  EXPECT_TRUE(r.starts_with("<edited a.json: +1 -1 lines> @v9:")) << r;
  // In {"a": 1,} the brace after the comma is the ninth character, which is where parsing stops.
  // The note is only a warning; the write stands.
  EXPECT_NE(r.find("\nThe edit was applied, but a.json no longer parses as JSON: line 1, col 9: "), std::string::npos)
      << r;
}

TEST_F(EditToolTurn, PlainRegimeStillWritesSafely) {
  put(home() / "a.txt", "one\r\n");
  ::chmod((home() / "a.txt").c_str(), 0600);
  Turn t(ctx(false), {{ApprovalReply::ApproveOnce, {}, {}}});
  t.read("a.txt");
  // The file has \r\n after "one", so "one\n" is not found here, whereas the tolerant matching
  // would accept it.
  EXPECT_EQ(t.edit({{"path", "a.txt"}, {"old_string", "one\n"}, {"new_string", "x"}}),
            "<error: old_string was not found in \"a.txt\">");
  EXPECT_TRUE(t.edit({{"path", "a.txt"}, {"old_string", "one"}, {"new_string", "two"}}).starts_with("<edited"));
  EXPECT_EQ(slurp(home() / "a.txt"), "two\r\n");
  struct stat st {};
  ::stat((home() / "a.txt").c_str(), &st);
  // Replacing the content must not widen the permissions: the file was 0600 before the edit and
  // still is.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace drav::relay
