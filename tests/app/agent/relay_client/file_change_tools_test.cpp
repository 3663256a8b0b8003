/*
 * Runs the file-changing tools the way a conversation does and checks their replies, the files
 * they leave and the questions they ask. A Turn joins a scripted approval pane, a journal and a
 * runner: a call goes through the runner, reads and writes leave observations in the journal, and
 * a later change compares the file with the last observation before it touches the disk. Smaller
 * tests cover the parts behind this: applying edits, the guard for redacted text, target keys and
 * version comparison. The rest use a local SSH server and a separate process that is killed while
 * writing.
 */
#include "agent/relay_client/tools/file_change_tools.h"

#include <sys/stat.h>

#include <signal.h>
#include <sys/wait.h>

#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "agent/relay_client/guards/tool_path.h"
#include "agent/relay_client/tools/file_tools.h"
#include "agent/relay_client/tools/stale_check.h"
#include "agent/relay_client/turn/turn_tool_runner.h"
#include "drav/core/sha256.h"
#include "drav/platform/command.h"
#include "support/fake_pane.h"
#include "support/file_bytes.h"
#include "support/sshd_fixture.h"
#include "support/temp_home.h"
#include "support/test_dirs.h"

namespace {

using namespace drav;
using namespace drav::relay;
using namespace std::chrono_literals;
using test::ApprovalStep;
namespace fs = std::filesystem;



// Rebuilds the version suffix of a reply from the text the file had before the change: its size in
// bytes and a 64-bit value taken from its SHA-256. A text of six bytes thus gives " @v6:" and
// sixteen hex digits.
std::string marker_of(const std::string& content) {
  const auto d = core::sha256(content);
  // Sixteen digits and the terminating zero; %016llx pads with zeros, so the length does not vary.
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash64_of_digest(d.data())));
  return " @v" + std::to_string(content.size()) + ":" + hex;
}

// One turn over a journal file, with the file tools routed and a scripted pane.
struct Turn {
  // Without a journal path the turn has no ledger file to carry observations over. The default
  // script holds a single approval, so a test in which more than one change asks has to pass its
  // own answers.
  Turn(const fs::path& cwd, const std::optional<fs::path>& journal, std::vector<ApprovalStep> answers = {{ApprovalReply::ApproveOnce, {}, {}}},
       std::optional<RemoteTarget> remote = std::nullopt) {
    ToolCallContext ctx;
    ctx.cwd = cwd;
    ctx.conversation_id = "conv";
    ctx.turn_id = "t";
    ctx.harness.tools = false;
    ctx.remote = std::move(remote);
    // The two ends of one channel: the pane takes the receiving end and the runner the sending
    // end, so the pane sees what the runner reports until the sender is gone.
    auto [tx, rx] = core::make_channel<agent::AgentEvent>(std::nullopt);
    pane = std::make_unique<test::FakePane>(std::move(rx));
    // The answers are in place before the runner exists, so no question can arrive ahead of them.
    pane->script_approvals(std::move(answers));
    cell = std::make_shared<JournalCell>(journal);
    runner = std::make_unique<TurnToolRunner>(std::move(ctx), cell, std::move(tx));
    // Drops whatever tools the runner was built with, so a call can reach nothing but the file
    // tools added next.
    runner->tools.clear();
    add_file_tools(runner->tools);
  }
  // The same id goes into the call site and the request. Arguments are turned into JSON text
  // because that is the form a request carries. A test with several calls gives each later one its
  // own id.
  ToolResult run(const std::string& name, const nlohmann::json& args, const std::string& id = "c1") {
    ToolCallSite site;
    site.id = id;
    return turn_tool_runner(*runner, ToolRequest{id, name, args.dump(), 0}, site);
  }
  // Ends the turn and returns what the pane saw. The runner must go first: it owns the sending
  // end, and the pane's wait ends when the channel closes. The runner is null afterwards, so run
  // must not be called again.
  std::vector<test::SeenEvent> events() {
    runner.reset();
    cell.reset();
    EXPECT_TRUE(pane->wait_until_closed());
    return pane->seen();
  }
  // Members are destroyed in reverse order, so the pane, declared first, goes last and still
  // exists while the runner shuts down.
  std::unique_ptr<test::FakePane> pane;
  std::shared_ptr<JournalCell> cell;
  std::unique_ptr<TurnToolRunner> runner;
};

TEST(FileTools, ApplyEditsToText) {
  using E = std::vector<Edit>;
  EXPECT_EQ(apply_edits_to_text("abc", E{}).error().message, "<error: edits must not be empty>");
  EXPECT_EQ(apply_edits_to_text("abc", E{{"", "x"}}).error().message, "<error: edit 1 has an empty old_string>");
  // Edits apply one after the other to the growing result. The first turns b into B, so the second
  // no longer finds its text, and the error counts edits from 1.
  EXPECT_EQ(apply_edits_to_text("abc", E{{"b", "B"}, {"b", "x"}}).error().message,
            "<error: edit 2 not found. Nothing was written \xE2\x80\x94 the whole patch was rejected. Re-read the file; "
            "old_string must match exactly, including whitespace. Note that earlier edits in this same call may have "
            "changed the text you are targeting.>");
  // a occurs at positions 1 and 3. An ambiguous match is refused and not resolved to the first
  // place, since that could change the wrong one.
  EXPECT_EQ(apply_edits_to_text("xaxa", E{{"a", "b"}}).error().message,
            "<error: edit 1 matches 2 places. Nothing was written. Include more surrounding context so old_string is "
            "unique.>");
  // aa could start at 0 or at 1, but matches that overlap count once, so this is unique. The first
  // two letters become b and the last a remains.
  EXPECT_EQ(apply_edits_to_text("aaa", E{{"aa", "b"}}).value(), "ba");
  // The match is byte for byte: a lone newline in old_string does not fit the CRLF in the text.
  EXPECT_EQ(apply_edits_to_text("a\r\nb", E{{"a\nb", "x"}}).error().message.substr(0, 25), "<error: edit 1 not found.");
  // An empty new_string deletes its match and leaves the space before it.
  EXPECT_EQ(apply_edits_to_text("one two", E{{"one", "1"}, {"two", ""}}).value(), "1 ");
}

TEST(FileTools, RedactedMarkerGuard) {
  test::TempDir dir;
  drav::test::write_file(dir / "s.env", "A=[REDACTED]\n");
  auto args = [](const char* j) { return ToolArgs::parse(j); };
  // The file already holds one marker, so new text with one marker may only be keeping it. The
  // next call brings two, which means at least one would replace something the file does not have
  // as a marker.
  EXPECT_EQ(refuse_redacted_placeholder("write_file", args(R"({"path":"s.env","content":"A=[REDACTED]\nB=1\n"})"), false,
                                        dir.path()),
            std::nullopt);
  auto refused = refuse_redacted_placeholder(
      "write_file", args(R"({"path":"s.env","content":"A=[REDACTED]\nB=[REDACTED]\n"})"), false, dir.path());
  ASSERT_TRUE(refused);
  EXPECT_TRUE(refused->starts_with("<write_file was not run: the new text contains [REDACTED], which Drav put in place"));
  // The third argument is true here, and then the marker in s.env no longer excuses the one in the
  // new text, although the counts are equal.
  EXPECT_TRUE(refuse_redacted_placeholder("write_file", args(R"({"path":"s.env","content":"[REDACTED]"})"), true, dir.path()));
  // For edits the comparison is between old_string and new_string: one marker on each side adds
  // none. In the next call the old side has none, so the new marker is refused.
  EXPECT_FALSE(refuse_redacted_placeholder(
      "apply_patch", args(R"({"edits":[{"old_string":"[REDACTED] a","new_string":"[REDACTED] b"}]})"), false, dir.path()));
  EXPECT_TRUE(refuse_redacted_placeholder(
      "apply_patch", args(R"({"edits":[{"old_string":"a","new_string":"[REDACTED]"}]})"), false, dir.path()));
  EXPECT_TRUE(refuse_redacted_placeholder("edit_file", args(R"({"old_string":"x","new_string":"[REDACTED]"})"), false,
                                          dir.path()));
  // edits is a string here and holds no new text to look at, so the guard stays silent and the
  // tool's own check of its arguments applies.
  EXPECT_FALSE(refuse_redacted_placeholder("apply_patch", args(R"({"edits":"x"})"), false, dir.path()));
  // A tool that does not write is not held back, even if an argument named content carries the
  // marker.
  EXPECT_FALSE(refuse_redacted_placeholder("read_file", args(R"({"content":"[REDACTED]"})"), false, dir.path()));

  // Through the dispatcher: refused before the tool runs, file untouched.
  Turn turn(dir.path(), std::nullopt);
  // The additional pair of braces makes edits an array with one object in it. The same nesting is
  // used for each single-edit patch below.
  auto r = turn.run("apply_patch", {{"path", "s.env"}, {"edits", {{{"old_string", "A="}, {"new_string", "[REDACTED]"}}}}});
  EXPECT_EQ(r.outcome, ToolOutcome::Denied);
  EXPECT_TRUE(r.content.starts_with("<apply_patch was not run: the new text contains [REDACTED]"));
  EXPECT_EQ(drav::test::slurp(dir / "s.env"), "A=[REDACTED]\n");
  const auto seen = turn.events();
  // The refusal must also reach the pane as the first event, with a title that tells the person
  // why nothing was written.
  EXPECT_EQ(seen.front().title, "Not written \xE2\x80\x94 it would overwrite a secret");
}

TEST(StaleCheck, TargetKeys) {
  ToolCallContext ctx;
  test::TempDir dir;
  fs::create_directories(dir / "src" / "b");
  ctx.cwd = dir.path();
  // Captures ctx by reference, so setting ctx.remote further down changes how the same helper
  // forms its keys.
  auto key = [&](const char* p) { return tool_target_key(ToolArgs::parse(nlohmann::json{{"path", p}}.dump()), ctx); };
  const auto a = key("src/a.txt");
  ASSERT_TRUE(a);
  // The folder is resolved through links before the name is added, because the temporary folder
  // may itself be reached through one. a.txt does not exist, and a key is formed all the same.
  EXPECT_EQ(a->path, (fs::canonical(dir.path()) / "src" / "a.txt").string());
  // Different spellings of one file must give one key; otherwise a file read as src/a.txt would
  // count as unread when it is written as ./src/a.txt.
  EXPECT_EQ(key("src/./a.txt"), a);
  EXPECT_EQ(key("src/b/../a.txt"), a);
  EXPECT_EQ(key("src/a.txt/"), a);
  EXPECT_EQ(key("./src/a.txt"), a);
  // A path of blanks names no target, so there is no key to record anything under.
  EXPECT_FALSE(key("   "));
  ctx.remote = RemoteTarget{"host", {}};
  // For a remote target the path is only tidied as text. A relative ".." stays because nothing in
  // front of it can be removed, while at the root it has no effect and "/../x" becomes "/x".
  EXPECT_EQ(key("../x")->path, "../x");
  EXPECT_EQ(key("/../x")->path, "/x");
  EXPECT_EQ(key("/a/./b//c/../d")->path, "/a/b/d");
  // The host is part of the key, so the same path on this computer and on a host does not share an
  // observation.
  EXPECT_EQ(std::get<std::string>(key("x")->scope), "host");
}

TEST(StaleCheck, CompareObservations) {
  const Observation absent = observation::Absent{};
  // The first number is the size that the messages quote. v10b has the same size but differs in
  // the other two; v12 differs in size alone.
  const Observation v10 = FileVersion{10, 5, 77};
  const Observation v10b = FileVersion{10, 6, 78};
  const Observation v12 = FileVersion{12, 5, 77};
  struct Case {
    // Empty means the file was never observed, which is not the same as Absent, where it was
    // looked for and not found. A file that now exists is FS_NOT_OBSERVED in the first case and
    // FS_STALE_VERSION in the second.
    std::optional<Observation> last;
    Observation now;
    // Tells whether the ledger could be opened. For an unobserved file this changes the
    // explanation and not the code.
    bool open;
    std::string code;
    std::string message;
  };
  // The last pair differs in its second number only and passes, so that difference alone does not
  // make a file stale.
  const std::vector<Case> cases = {
      {std::nullopt, absent, true, "", ""},
      {std::nullopt, v10, true, "FS_NOT_OBSERVED", "p exists and has not been read in this conversation"},
      {std::nullopt, v10, false, "FS_NOT_OBSERVED",
       "p exists and there is no observation on record for this conversation (the ledger beside it could not be "
       "opened, so only what was read in this turn counts)"},
      {absent, absent, true, "", ""},
      {absent, v10, true, "FS_STALE_VERSION", "p did not exist when it was last observed and does now"},
      {v10, absent, true, "FS_STALE_VERSION", "p existed when it was last observed and is gone now"},
      {v10, v10, true, "", ""},
      {v10, v10b, true, "FS_STALE_VERSION", "p changed since it was read (was 10 bytes, is 10 bytes)"},
      {v10, v12, true, "FS_STALE_VERSION", "p changed since it was read (was 10 bytes, is 12 bytes)"},
      {Observation(FileVersion{10, 0, 0}), Observation(FileVersion{10, 9, 0}), true, "", ""},
  };
  for (const auto& c : cases) {
    auto v = compare_observations(c.last, c.now, "p", c.open);
    // A verdict without a code means the change may go ahead, hence the empty string stands for a
    // pass.
    EXPECT_EQ(v.code.value_or(""), c.code) << c.message;
    EXPECT_EQ(v.message, c.message);
  }
}

class FileToolsTurn : public test::TempHomeTest {
 protected:
  // The journal lies beside the project folder and not in it, so listing or changing project files
  // does not meet it.
  void SetUp() override {
    proj = home() / "proj";
    fs::create_directories(proj);
    journal = home() / "conv.jsonl";
  }
  fs::path proj, journal;
};

// Follows one conversation through two Turn objects that have nothing but the journal file in
// common. The order of calls matters throughout, since each reply depends on the observation left
// by the one before.
TEST_F(FileToolsTurn, StaleChecksAcrossTwoTurnsWithTheRealJournal) {
  drav::test::write_file(proj / "a.txt", "one\ntwo\n");
  {
    Turn t1(proj, journal);
    // Overwriting an existing file that was never read is refused, and the slurp after this block
    // confirms that the bytes stayed as they were.
    EXPECT_EQ(t1.run("write_file", {{"path", "a.txt"}, {"content", "x\n"}}).content,
              "<error: FS_NOT_OBSERVED \xE2\x80\x94 a.txt exists and has not been read in this conversation \xE2\x80\x94 "
              "read it first, then retry>");
    EXPECT_EQ(t1.run("read_file", {{"path", "a.txt"}}, "c2").content, "one\ntwo\n");
  }
  EXPECT_EQ(drav::test::slurp(proj / "a.txt"), "one\ntwo\n");
  {
    // A new journal object replays the first turn's read.
    Turn t2(proj, journal);
    auto r = t2.run("apply_patch", {{"path", "a.txt"}, {"edits", {{{"old_string", "two"}, {"new_string", "2"}}}}}, "c3");
    // The marker describes the text before the change, so the reply tells which version was
    // replaced, not which one was written.
    EXPECT_EQ(r.content, "<applied 1 edits to a.txt (+1 -1)>" + marker_of("one\ntwo\n"));
    EXPECT_EQ(r.outcome, ToolOutcome::Ok);
    // The change recorded the new version: no read needed before the next one.
    auto w = t2.run("write_file", {{"path", "a.txt"}, {"content", "fresh\n"}}, "c4");
    // Two lines, one and 2, give way to one, hence +1 -2. The marker is that of the patched text,
    // the version recorded by the call before.
    EXPECT_EQ(w.content, "<wrote a.txt: +1 -2 lines>" + marker_of("one\n2\n"));
    EXPECT_EQ(drav::test::slurp(proj / "a.txt"), "fresh\n");
    // Someone else changes it: same length, other bytes, caught by the hash.
    drav::test::write_file(proj / "a.txt", "FRESH\n");
    // Both texts are 6 bytes long, so the message reports equal sizes and yet a change.
    EXPECT_EQ(t2.run("write_file", {{"path", "a.txt"}, {"content", "z\n"}}, "c5").content,
              "<error: FS_STALE_VERSION \xE2\x80\x94 a.txt changed since it was read (was 6 bytes, is 6 bytes) "
              "\xE2\x80\x94 re-read it, then retry>");
    drav::test::write_file(proj / "a.txt", "longer now\n");
    // Deleting is held to the same check as writing. The refused write before it did not refresh
    // the observation, so the earlier size is still 6 bytes.
    auto stale = t2.run("delete_file", {{"path", "a.txt"}}, "c6");
    EXPECT_EQ(stale.content,
              "<error: FS_STALE_VERSION \xE2\x80\x94 a.txt changed since it was read (was 6 bytes, is 11 bytes) "
              "\xE2\x80\x94 re-read it, then retry>");
    EXPECT_EQ(stale.outcome, ToolOutcome::Failed);
    // A new file passes and reports @vnew; its second write needs no read.
    EXPECT_EQ(t2.run("write_file", {{"path", "sub/new.txt"}, {"content", "a\nb\n"}}, "c7").content,
              "<wrote sub/new.txt: +2 -0 lines> @vnew");
    EXPECT_EQ(t2.run("write_file", {{"path", "sub/new.txt"}, {"content", "a\n"}}, "c8").content,
              "<wrote sub/new.txt: +0 -1 lines>" + marker_of("a\nb\n"));
    // The write just before left its own observation, so the delete passes without a read and its
    // marker is that of the last text.
    EXPECT_EQ(t2.run("delete_file", {{"path", "sub/new.txt"}}, "c9").content, "<deleted sub/new.txt>" + marker_of("a\n"));
    EXPECT_FALSE(fs::exists(proj / "sub/new.txt"));
  }
}

TEST_F(FileToolsTurn, ChangeWhileTheApprovalCardIsUp) {
  drav::test::write_file(proj / "b.txt", "abc\n");
  // The third member is a callback that the pane runs while the question is open; it stands for
  // another program that saves the file at that moment.
  ApprovalStep edit_then_approve{ApprovalReply::ApproveOnce, 0ms, [&] { drav::test::write_file(proj / "b.txt", "abcdef\n"); }};
  Turn t(proj, journal, {edit_then_approve});
  // Makes sure that the turn puts the question, since without a card the callback would not run.
  t.runner->state.ctx.can_ask = true;
  ASSERT_EQ(t.run("read_file", {{"path", "b.txt"}}).content, "abc\n");
  auto r = t.run("write_file", {{"path", "b.txt"}, {"content", "new\n"}}, "c2");
  // The version is compared once more after the answer. Approval was given for a change to the
  // 4-byte text, so finding 7 bytes cancels the write, and the other program's text survives.
  EXPECT_EQ(r.content,
            "<error: FS_STALE_VERSION \xE2\x80\x94 b.txt changed since it was read (was 4 bytes, is 7 bytes) \xE2\x80\x94 "
            "it changed while the approval card was up \xE2\x80\x94 re-read it, then retry>");
  EXPECT_EQ(r.outcome, ToolOutcome::Failed);
  EXPECT_EQ(drav::test::slurp(proj / "b.txt"), "abcdef\n");
}

TEST_F(FileToolsTurn, ApprovalAnswersAndPreview) {
  drav::test::write_file(proj / "c.txt", "1\n2\n3\n");
  // Two answers for two questions. ApproveAlways is the last, so a further question would find the
  // script used up.
  Turn t(proj, journal, {{ApprovalReply::Deny, {}, {}}, {ApprovalReply::ApproveAlways, {}, {}}});
  t.run("read_file", {{"path", "c.txt"}});
  // A denial is its own outcome and not a failure, and the file keeps its three lines, as the
  // marker in the next reply shows.
  auto denied = t.run("apply_patch", {{"path", "c.txt"}, {"edits", {{{"old_string", "2"}, {"new_string", "two"}}}}}, "c2");
  EXPECT_EQ(denied.content, "<the user denied this change>");
  EXPECT_EQ(denied.outcome, ToolOutcome::Denied);
  auto always = t.run("write_file", {{"path", "c.txt"}, {"content", "1\n"}}, "c3");
  EXPECT_EQ(always.content, "<wrote c.txt: +0 -2 lines>" + marker_of("1\n2\n3\n"));
  // The answer is stored in the turn's context, where the changes that follow find it.
  EXPECT_TRUE(t.runner->state.ctx.auto_approve_edits);
  // Later changes of the turn run without asking.
  EXPECT_EQ(t.run("delete_file", {{"path", "c.txt"}}, "c4").content, "<deleted c.txt>" + marker_of("1\n"));
  // An empty path resolves to the working folder itself, so the directory check answers, with
  // nothing where the name would stand.
  EXPECT_EQ(t.run("delete_file", {{"path", ""}}, "c5").content,
            "<error:  is a directory. delete_file removes one file. If removing the whole tree is really intended, "
            "propose the command to the user instead.>");
  EXPECT_EQ(t.run("delete_file", {{"path", "gone"}}, "c6").content, "<error: gone does not exist>");
  auto empty = t.run("write_file", {{"path", 5}}, "c7");
  // A path of the wrong type counts as no path, so the tool refuses before it looks at the disk.
  EXPECT_EQ(empty.content, "<error: write_file requires a path>");
  EXPECT_EQ(empty.outcome, ToolOutcome::Failed);
  auto patch_empty = t.run("apply_patch", {{"path", ""}, {"edits", "x"}}, "c8");
  // For a patch the empty path gets as far as the read and fails there; the malformed edits are
  // not what the error reports.
  EXPECT_TRUE(patch_empty.content.starts_with("<error reading : ")) << patch_empty.content;
  drav::test::write_file(proj / "d.txt", "q\n");
  t.run("read_file", {{"path", "d.txt"}}, "c9");
  // An array element that is not an object still counts as an edit, with empty strings in it, and
  // so falls under the rule for an empty old_string.
  EXPECT_EQ(t.run("apply_patch", {{"path", "d.txt"}, {"edits", nlohmann::json::array({1})}}, "c10").content,
            "<error: edit 1 has an empty old_string>");
  // Anything other than an array gives no edits at all, which is a different error from one bad
  // edit.
  EXPECT_EQ(t.run("apply_patch", {{"path", "d.txt"}, {"edits", nlohmann::json::object()}}, "c11").content,
            "<error: edits must not be empty>");
  std::vector<std::string> asked;
  std::uint32_t diffs = 0;
  for (const auto& e : t.events()) {
    if (e.name == "ApprovalAsked") asked.push_back(e.detail + "|" + std::to_string(e.kind));
    if (e.name == "DiffShown") ++diffs;
  }
  // Just the denied patch and the write after it asked. The detail of a patch includes its number
  // of edits, and the later delete is missing because of ApproveAlways.
  EXPECT_EQ(asked, (std::vector<std::string>{"c.txt (1 edits)|2", "c.txt|2"}));
  // One DiffShown for the whole turn, although both a write and a delete changed c.txt.
  EXPECT_EQ(diffs, 1u);
}

TEST_F(FileToolsTurn, WritesKeepModeAndLinks) {
  drav::test::write_file(proj / "real.sh", "old\n");
  ::chmod((proj / "real.sh").c_str(), 0750);
  // The link target is relative and is resolved from the folder of the link, so it points at the
  // file beside it.
  fs::create_symlink("real.sh", proj / "link.sh");
  Turn t(proj, journal);
  // Lets the changes run without questions, so the script of the pane plays no part in this test.
  t.runner->state.ctx.autonomous = true;
  t.run("read_file", {{"path", "link.sh"}});
  auto r = t.run("write_file", {{"path", "link.sh"}, {"content", "new\n"}}, "c2");
  EXPECT_EQ(r.content, "<wrote link.sh: +1 -1 lines>" + marker_of("old\n"));
  // The new text has to go into the file behind the link. Replacing the link itself would leave
  // real.sh with the old text and drop its mode 0750.
  EXPECT_TRUE(fs::is_symlink(proj / "link.sh"));
  EXPECT_EQ(drav::test::slurp(proj / "real.sh"), "new\n");
  struct stat sb{};
  ASSERT_EQ(::stat((proj / "real.sh").c_str(), &sb), 0);
  // The mask cuts off the file type bits and keeps the permissions together with the set-id and
  // sticky bits.
  EXPECT_EQ(sb.st_mode & 07777, 0750u);
  // A new file gets 0666 less the umask.
  const mode_t old = ::umask(022);
  t.run("write_file", {{"path", "fresh.txt"}, {"content", "f"}}, "c3");
  ::umask(old);
  ASSERT_EQ(::stat((proj / "fresh.txt").c_str(), &sb), 0);
  EXPECT_EQ(sb.st_mode & 07777, 0644u);
}

// One SSH server serves the whole suite because starting it is costly; each test gets a folder of
// its own.
class RemoteChanges : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { sshd = new test::SshdFixture; }
  static void TearDownTestSuite() {
    delete sshd;
    sshd = nullptr;
  }
  // A server that did not start stops the test here with its error text, before a call could fail
  // for a less clear reason.
  void SetUp() override { ASSERT_EQ(sshd->error(), ""); }
  static test::SshdFixture* sshd;
  test::TempDir dir;
};
test::SshdFixture* RemoteChanges::sshd = nullptr;

TEST_F(RemoteChanges, PatchAndDeleteAreRefusedAndWritesReportFailure) {
  drav::test::write_file(dir / "here.txt", "local\n");
  RemoteTarget remote{sshd->destination(), sshd->ssh_args()};
  Turn t(dir.path(), std::nullopt, {{ApprovalReply::ApproveOnce, {}, {}}}, remote);
  t.runner->state.ctx.autonomous = true;
  // The absolute path exists on this computer too, so a patch or delete that ran locally by
  // mistake would change the file and be noticed below.
  const std::string p = (dir / "here.txt").string();
  auto patch = t.run("apply_patch", {{"path", p}, {"edits", {{{"old_string", "local"}, {"new_string", "x"}}}}});
  // The refusal is a denial that names the path and the host, and points to the two tools that do
  // work there.
  EXPECT_EQ(patch.content, "<apply_patch is not available on a remote (SSH) session: it would change this computer's " +
                               p + ", not the file on 127.0.0.1. Use write_file or run_command on the host.>");
  EXPECT_EQ(patch.outcome, ToolOutcome::Denied);
  auto del = t.run("delete_file", {{"path", p}}, "c2");
  EXPECT_EQ(del.outcome, ToolOutcome::Denied);
  EXPECT_TRUE(del.content.starts_with("<delete_file is not available on a remote (SSH) session"));
  EXPECT_EQ(drav::test::slurp(dir / "here.txt"), "local\n");

  // The host is this machine: a write to a new path lands there.
  const std::string n = (dir / "remote-new.txt").string();
  // The server runs on this machine, so the result of the remote write can be read back directly
  // from the disk.
  auto w = t.run("write_file", {{"path", n}, {"content", "r1\nr2\n"}}, "c3");
  EXPECT_EQ(w.content, "<wrote " + n + ": +2 -0 lines> @vnew");
  EXPECT_EQ(drav::test::slurp(dir / "remote-new.txt"), "r1\nr2\n");

  // Tests run as root, whom folder permissions do not stop: a missing folder makes the write fail.
  const std::string ro = (dir / "missing" / "x.txt").string();
  auto failed = t.run("write_file", {{"path", ro}, {"content", "x"}}, "c4");
  EXPECT_EQ(failed.outcome, ToolOutcome::Failed);
  // The message names the host as well as the path, because the same path could also exist here,
  // and it passes on the reason given by the system.
  EXPECT_TRUE(failed.content.starts_with("<error writing " + ro + " on 127.0.0.1: ")) << failed.content;
  EXPECT_NE(failed.content.find("No such file or directory"), std::string::npos) << failed.content;
}


// The test program, as a separate process.
platform::Command tool_call(const fs::path& cwd) {
  // DRAV_BINARY_DIR comes from the build, so the program is taken from the build tree and not from
  // the search path.
  platform::Command cmd((fs::path(DRAV_BINARY_DIR) / "tests/tools/tool-call").string());
  cmd.arg("--cwd").arg(cwd.string()).arg("--autonomous").arg("yes").arg("--tools").arg("off");
  return cmd;
}

TEST_F(FileToolsTurn, ToolCallReadThenPatch) {
  drav::test::write_file(proj / "a.txt", "alpha\nbeta\n");
  platform::Command cmd = tool_call(proj);
  // Both tools run in one process and in the order given; the patch passes because the read came
  // first.
  cmd.args({"--tool", "read_file", "--args", R"({"path":"a.txt"})", "--tool", "apply_patch", "--args",
            R"({"path":"a.txt","edits":[{"old_string":"beta","new_string":"gamma"}]})"});
  auto out = cmd.output();
  ASSERT_TRUE(out);
  ASSERT_TRUE(out->status.success()) << out->stderr_text;
  // Searches for the whole JSON field including its quotes, so extra text before or after the
  // reply would fail as well.
  EXPECT_NE(out->stdout_text.find("\"content\":\"<applied 1 edits to a.txt (+1 -1)>" + marker_of("alpha\nbeta\n") + "\""),
            std::string::npos)
      << out->stdout_text;
  EXPECT_EQ(drav::test::slurp(proj / "a.txt"), "alpha\ngamma\n");
}

TEST_F(FileToolsTurn, KilledDuringALargeWriteLeavesTheOldOrTheNewFile) {
  const std::string old_text = "old content\n";
  drav::test::write_file(proj / "big.txt", old_text);
  ::chmod((proj / "big.txt").c_str(), 0640);
  fs::create_symlink("big.txt", proj / "big-link.txt");
  // The first write of a never-read file would be refused: make it new to the conversation.
  const std::string fresh = std::string(200 * 1024 * 1024, 'n');
  const fs::path args = home() / "args.json";
  {
    std::ofstream a(args, std::ios::binary);
    a << R"({"path":"big-link.txt","content":")" << fresh << R"("})";
  }
  int old_seen = 0, new_seen = 0;
  for (int round = 0; round < 6; ++round) {
    platform::Command cmd = tool_call(proj);
    // A new process starts each round, so it reads first. One line is enough for the write to be
    // accepted. The write arguments come from a file because 200 MiB do not fit on a command line.
    cmd.args({"--tool", "read_file", "--args", R"({"path":"big-link.txt","limit":1})", "--tool", "write_file",
              "--args-file", args.string()});
    cmd.set_stdout(platform::Stdio::null());
    cmd.set_stderr(platform::Stdio::null());
    auto child = cmd.spawn();
    ASSERT_TRUE(child);
    // The delays grow from 300 to 1050 ms in steps of 150, so the kills hit different stages of
    // the work without knowing how fast the machine is.
    std::this_thread::sleep_for(std::chrono::milliseconds(300 + 150 * round));
    ::kill(child->pid(), SIGKILL);
    (void)child->wait();
    // The size tells the two permitted states apart. With any other size the file would be a
    // mixture or a part, and the comparison with the new size fails.
    const auto size = fs::file_size(proj / "big.txt");
    if (size == old_text.size()) {
      EXPECT_EQ(drav::test::slurp(proj / "big.txt"), old_text);
      ++old_seen;
    } else {
      EXPECT_EQ(size, fresh.size());
      ++new_seen;
      // Puts the old text back for the next round. Truncating the existing file keeps its mode, so
      // the check of 0640 below still says something.
      std::ofstream(proj / "big.txt", std::ios::binary | std::ios::trunc) << old_text;
    }
    EXPECT_TRUE(fs::is_symlink(proj / "big-link.txt"));
    struct stat sb{};
    ASSERT_EQ(::stat((proj / "big.txt").c_str(), &sb), 0);
    // Must hold whichever text was found: a replacement file that took its place without the old
    // mode would show here.
    EXPECT_EQ(sb.st_mode & 07777, 0640u);
    // A killed writer leaves at most its temporary beside the file, never a part of the file.
    for (const auto& e : fs::directory_iterator(proj))
      if (e.path().filename().string().ends_with(".tmp")) fs::remove(e.path());
  }
  // How the rounds fall depends on the speed of the machine, so the two numbers are recorded in
  // the test report for later reading.
  RecordProperty("old_seen", old_seen);
  RecordProperty("new_seen", new_seen);
  // At least one kill has to come before the new file is in place, or the run would say nothing
  // about an interrupted write. new_seen has no such demand, since a slow machine may never finish
  // in time.
  EXPECT_GT(old_seen, 0);
}

}  // namespace

namespace drav::relay {
namespace {

TEST(ToolRequestErrors, ShownPathKeepsTheFirstTwoHundredCharacters) {
  // Used to show that characters are counted and not bytes: 300 of them are 600 bytes, and the
  // shown part keeps 200 characters in 400 bytes, with none cut in half.
  const std::string e = "\xC3\xA9";  // one character, two bytes
  struct Case {
    std::string path, want;
  } cases[] = {
      {"a.txt", "a.txt"},
      {std::string(200, 'x'), std::string(200, 'x')},
      {std::string(201, 'x'), std::string(200, 'x') + "\xE2\x80\xA6"},
      {[&] { std::string s; for (int i = 0; i < 300; ++i) s += e; return s; }(),
       [&] { std::string s; for (int i = 0; i < 200; ++i) s += e; return s + "\xE2\x80\xA6"; }()},
  };
  // Reports the length and not the path, which would be long and hard to tell from its neighbours.
  for (const auto& c : cases) EXPECT_EQ(shown_path(c.path), c.want) << c.path.size();
}

// Takes over the project folder and journal of its base and gives these tests a suite name of
// their own.
class ToolRequestErrorsTurn : public FileToolsTurn {};

// Each file tool's error about a 10 MB path quotes 200 characters of it, not the whole.
TEST_F(ToolRequestErrorsTurn, AHugePathIsQuotedShort) {
  // 10 << 20 is 10,485,760 characters, far beyond what a file system accepts, so each of the tools
  // fails on it.
  const std::string huge(10 << 20, 'p');
  const std::string shown = std::string(200, 'p') + "\xE2\x80\xA6";
  drav::test::write_file(proj / "real.txt", "one\n");
  struct Case {
    const char* tool;
    nlohmann::json args;
    // The text in front of the quoted path. It differs because each tool fails at its own step:
    // writing, reading, or looking for the file.
    const char* starts;
  } cases[] = {
      {"write_file", {{"path", huge}, {"content", "x"}}, "<error writing "},
      {"apply_patch", {{"path", huge}, {"edits", {{{"old_string", "a"}, {"new_string", "b"}}}}}, "<error reading "},
      {"delete_file", {{"path", huge}}, "<error: "},
  };
  Turn t(proj, journal);
  for (const auto& c : cases) {
    const std::string got = t.run(c.tool, c.args).content;
    // The shown path takes about 200 bytes, so 2000 leaves room for the rest of the sentence but
    // not for a second, uncut copy of the path.
    EXPECT_LT(got.size(), 2000u) << c.tool;
    // The ellipsis must follow directly after the 200 characters. On failure the reply is cut to
    // 300 characters, so that a broken limit does not flood the log.
    EXPECT_TRUE(got.starts_with(std::string(c.starts) + shown)) << c.tool << ": " << got.substr(0, 300);
  }
}

}  // namespace
}  // namespace drav::relay
