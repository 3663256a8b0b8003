/*
 * Drives SessionJournal against real files in a temporary folder and checks four things: the bytes
 * on disk, the writer's state in memory, the health value and the ledger lines in support.log.
 * Most tests open a journal in an inner scope, let its destructor run, then read the file back,
 * because the destructor releases the lock, closes a started turn and removes a journal that took
 * no record. Failures come from JournalFileOps with single functions replaced, or from helper
 * programs that the test forks and kills. Those helpers are run from a tools folder found relative
 * to the test binary. The kill tests then read the file with read_turn_journal, which also moves a
 * damaged tail aside.
 */
#include "agent/relay_client/journal/session_journal.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "agent/harness/log.h"
#include "drav/core/log_sink.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"

namespace fs = std::filesystem;

namespace drav::relay {
namespace {

using drav::test::slurp;

// A last line without a newline is returned like any other, and a missing file gives an empty
// vector. Checks that depend on the final newline therefore compare slurp output instead.
std::vector<std::string> lines_in(const fs::path& p) {
  std::ifstream in(p);
  std::vector<std::string> out;
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// Goes two levels up from the running binary, so /b/tests/t leads to /b/tools/<name>. Moving the
// test binary or the helpers to another depth breaks the tests that fork.
fs::path tool(const char* name) {
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "tools" / name;
}

class JournalWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Cleared before the sink is reset and opened, so values inherited from the calling shell are
    // gone by the time the log under dir_ is opened.
    for (const char* v : {"DRAV_SUPPORT_LOG", "DRAV_DEBUG_LOG", "DRAV_DEBUG_LOG_LEVEL"}) ::unsetenv(v);
    core::reset_log_sink_for_tests();
    ASSERT_TRUE(core::open_debug_log(dir_.path() / "root"));
  }
  void TearDown() override { core::reset_log_sink_for_tests(); }
  // Returns whole lines in file order, so a test can compare the exact text and also prove that a
  // repeated failure was reported once. An empty result means no ledger event was logged.
  std::vector<std::string> ledger() const {
    std::vector<std::string> out;
    for (auto& l : lines_in(dir_.path() / "root" / "support.log"))
      if (l.find("\"fs_ledger\"") != std::string::npos) out.push_back(l);
    return out;
  }
  fs::path journal_path() const { return dir_.path() / "conv" / "abc.events.jsonl"; }
  // Replaces the old content and adds nothing to the text. A caller that leaves out the final
  // newline gets a torn last line, which several tests rely on.
  void write_file(const std::string& text) {
    fs::create_directories(journal_path().parent_path());
    std::ofstream(journal_path(), std::ios::binary) << text;
  }
  // Ops that never sleep but count the sleeps.
  JournalFileOps quick_ops() {
    // The lambda holds a pointer to the fixture, so these ops may only be used by journals that
    // die before the test object does.
    auto o = JournalFileOps::real();
    o.sleep = [this](std::chrono::milliseconds d) { sleeps_.push_back(d.count()); };
    return o;
  }
  drav::test::TempDir dir_;
  // Requested delays in milliseconds, in call order, added up over the whole test.
  std::vector<long> sleeps_;
};

// The real file operations, but while *armed a write (fail_write) or else a flush fails with err.
JournalFileOps failing_ops(bool fail_write, int err, const bool* armed) {
  // The real functions are copied before they are replaced, so the new ones can still call them.
  // armed is a pointer because the journal gets its ops when it is built, and the test must be
  // able to switch the failure on afterwards; the bool has to outlive the journal. With fail_write
  // false the bytes do reach the file and only the flush after them reports err.
  auto ops = JournalFileOps::real();
  auto real_write = ops.write_all;
  auto real_flush = ops.flush;
  ops.write_all = [=](int fd, std::string_view b) { return *armed && fail_write ? err : real_write(fd, b); };
  ops.flush = [=](int fd) { return *armed && !fail_write ? err : real_flush(fd); };
  return ops;
}

// Gives no newline, so the caller decides whether the line is ended. line_text(0, kTurnStart3)
// becomes {"seq":0,"at":1,"ev":"turn_start","turn":3,"flags":"","surface":{"op":"none"}}.
std::string line_text(std::uint64_t seq, const std::string& ev_and_members) {
  return R"({"seq":)" + std::to_string(seq) + R"(,"at":1,)" + ev_and_members + R"(,"surface":{"op":"none"}})";
}
const std::string kTurnStart3 = R"("ev":"turn_start","turn":3,"flags":"")";

TEST_F(JournalWriterTest, MissingFileStartsAtZero) {
  SessionJournal j(journal_path());
  j.set_clock([] { return 1700000000000; });
  // The conv folder is not there yet either, so this append has to create it as well as the file.
  EXPECT_TRUE(j.append(se::UserMessage{"hello"}, surface_op::Append{}));
  EXPECT_EQ(slurp(journal_path()),
            R"({"seq":0,"at":1700000000000,"ev":"user_message","text":"hello","surface":{"op":"append"}})"
            "\n");
  EXPECT_EQ(j.health(), JournalHealth::Healthy);
  EXPECT_FALSE(j.writer()->open_turn);
  EXPECT_TRUE(ledger().empty());
}

// The journal holds what the conversation's saved file holds, so it is as private.
TEST_F(JournalWriterTest, ANewJournalIsReadableByItsOwnerOnly) {
  // With this mask a file created with mode 0666 would end up 0644, so the owner-only result has
  // to come from the mode the journal itself sets. The mask belongs to the whole process and is
  // put back before the first ASSERT, which could leave the test early.
  const auto old_mask = ::umask(022);
  SessionJournal j(journal_path());
  const bool appended = j.append(se::UserMessage{"hello"}, surface_op::Append{});
  ::umask(old_mask);
  ASSERT_TRUE(appended);
  EXPECT_EQ(fs::status(journal_path()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(JournalWriterTest, SeqGoesOnFromTheLastLine) {
  // The numbers run backwards on purpose. Next is 42, one after the last line, and not 51, one
  // after the highest; the jump does not make either line count as damaged, so three lines are
  // held in the end.
  write_file(line_text(50, R"("ev":"user_message","text":"a")") + "\n" +
             line_text(41, R"("ev":"user_message","text":"b")") + "\n");
  SessionJournal j(journal_path());
  ASSERT_TRUE(j.append(se::UserMessage{"c"}, surface_op::Append{}));
  EXPECT_EQ(j.writer()->lines.back().seq, 42u);
  EXPECT_EQ(j.writer()->lines.size(), 3u);
}

TEST_F(JournalWriterTest, ReplaceRefusedInsideAnOpenTurn) {
  // Pins the length of the refusal text, so a change to its wording shows up here.
  EXPECT_EQ(kReplaceInOpenTurn.size(), 181u);
  // The turn_end names turn 2 while turn 3 was started, so it closes nothing and turn 3 is still
  // open after loading.
  write_file(line_text(0, kTurnStart3) + "\n" + line_text(1, R"("ev":"turn_end","turn":2,"end":{"reason":"completed"})") + "\n");
  auto before = slurp(journal_path());
  SessionJournal j(journal_path());
  j.ensure_open();
  ASSERT_EQ(j.writer()->open_turn, 3u);
  // write_record hands the refusal back and leaves the writer in place, which is why append can be
  // tried next. append turns the same refusal into false, sets health to Io and drops the writer,
  // so even a plain Append fails afterwards. The file keeps its bytes, and the ledger gets one
  // line for all these refusals.
  auto r = j.write_record(*j.writer(), se::UserMessage{"x"}, surface_op::Replace{1, 2, 3});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message, kReplaceInOpenTurn);
  EXPECT_FALSE(j.append(se::UserMessage{"x"}, surface_op::Replace{1, 2, 3}));
  EXPECT_EQ(j.health(), JournalHealth::Io);
  EXPECT_EQ(j.writer(), nullptr);
  EXPECT_FALSE(j.append(se::UserMessage{"y"}, surface_op::Append{}));
  EXPECT_EQ(slurp(journal_path()), before);
  EXPECT_EQ(ledger(), std::vector<std::string>{R"({"event":"fs_ledger","kind":"io","records":0,"stage":"append"})"});
}

TEST_F(JournalWriterTest, ReplaceAcceptedBetweenTurns) {
  // Here the turn_end carries the number of the started turn, so no turn is open and the Replace
  // refused in the test above goes through.
  write_file(line_text(0, kTurnStart3) + "\n" + line_text(1, R"("ev":"turn_end","turn":3,"end":{"reason":"completed"})") + "\n");
  SessionJournal j(journal_path());
  EXPECT_TRUE(j.append(se::UserMessage{"x"}, surface_op::Replace{1, 2, 3}));
}

TEST_F(JournalWriterTest, DropClosesTheStartedTurn) {
  write_file(line_text(0, R"("ev":"turn_start","turn":4,"flags":"")") + "\n" +
             line_text(1, R"("ev":"turn_end","turn":4,"end":{"reason":"completed"})") + "\n");
  {
    SessionJournal j(journal_path());
    j.set_clock([] { return 9; });
    // The last turn in the file is 4, so the new one is 5. The journal has to leave its scope
    // before the file is read, since its destructor writes the line that ends the turn.
    auto t = j.append_turn_start("f", std::nullopt, {});
    EXPECT_TRUE(t.written);
    EXPECT_EQ(t.turn, 5u);
    j.record_cost({2, 10, 20, 5, 1500, true});  // complete kept only for a completed turn
  }
  auto lines = lines_in(journal_path());
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[2], R"({"seq":2,"at":9,"ev":"turn_start","turn":5,"flags":"f","surface":{"op":"none"}})");
  // The values given to record_cost map in order: 2 legs, 10 input, 20 output, 5 cached, 1500
  // credits_milli. The sixth was true, but the turn did not complete, so the line says false.
  EXPECT_EQ(lines[3], R"({"seq":3,"at":9,"ev":"turn_cost","legs":2,"input_tokens":10,"output_tokens":20,"cached_input_tokens":5,"credits_milli":1500,"complete":false,"surface":{"op":"none"}})");
  // No end reason was recorded, so the destructor closes turn 5 as aborted with cause disposed.
  EXPECT_EQ(lines[4], R"({"seq":4,"at":9,"ev":"turn_end","turn":5,"end":{"reason":"aborted","cause":"disposed"},"surface":{"op":"none"}})");

  {
    SessionJournal j(journal_path());
    j.set_clock([] { return 9; });
    j.append_turn_start("", std::nullopt, {});
    // With the reason recorded, the closing line says completed and the cost line keeps complete
    // as true. The three lines of turn 6 bring the file from five to eight.
    j.record_end_reason(end_reason::Completed{});
    j.record_cost({1, 0, 0, 0, 0, true});
  }
  lines = lines_in(journal_path());
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_NE(lines[6].find(R"("legs":1,"input_tokens":0,"output_tokens":0,"cached_input_tokens":0,"credits_milli":0,"complete":true)"), std::string::npos);
  EXPECT_NE(lines[7].find(R"("turn":6,"end":{"reason":"completed"})"), std::string::npos);

  {
    SessionJournal j(journal_path());  // never started a turn
    j.ensure_open();
  }
  // Still eight: opening an existing journal and dropping it without a turn adds no cost or end
  // line.
  EXPECT_EQ(lines_in(journal_path()).size(), 8u);
}

TEST_F(JournalWriterTest, ZeroCostsWhenNothingWasRecorded) {
  {
    SessionJournal j(journal_path());
    // A journal without earlier turns starts at turn 1. Dropping it at once gives three lines: the
    // start, a cost line of zeros and the end.
    j.append_turn_start("", std::nullopt, {});
  }
  auto lines = lines_in(journal_path());
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[1].find(R"("legs":0,"input_tokens":0,"output_tokens":0,"cached_input_tokens":0,"credits_milli":0,"complete":false)"), std::string::npos);
  EXPECT_NE(lines[2].find(R"("turn":1,"end":{"reason":"aborted","cause":"disposed"})"), std::string::npos);
}

TargetKey key(const std::string& p) { return TargetKey{target_scope::Local{}, p}; }

TEST_F(JournalWriterTest, StopFlagBlocksWritesButObservationsUpdate) {
  // The flag is shared, so the test can raise it after the journal was built and see it take
  // effect on the next append.
  auto stop = std::make_shared<std::atomic<bool>>(false);
  SessionJournal j(journal_path(), stop);
  ASSERT_TRUE(j.append(se::UserMessage{"a"}, surface_op::Append{}));
  stop->store(true);
  EXPECT_FALSE(j.append(se::UserMessage{"b"}, surface_op::Append{}));
  // The observation still lands in observed(), but no record is counted or written. A raised flag
  // is not a failure either, so health stays Healthy.
  j.record_fs_observed("c", key("/x"), observation::Absent{});
  EXPECT_EQ(j.observed().size(), 1u);
  EXPECT_EQ(j.fs_records(), 0u);
  EXPECT_EQ(lines_in(journal_path()).size(), 1u);
  EXPECT_EQ(j.health(), JournalHealth::Healthy);
}

TEST_F(JournalWriterTest, ObservationsWrittenAndReplayed) {
  {
    SessionJournal j(journal_path());
    // Three records for two paths: on replay the later record for /a wins, so it comes back as
    // absent and two entries remain.
    j.record_fs_observed("c1", key("/a"), FileVersion{3, 5, 7});
    j.record_fs_observed("c2", key("/a"), observation::Absent{});
    j.record_fs_observed("c3", key("/b"), FileVersion{1, 2, 3});
    EXPECT_EQ(j.fs_records(), 3u);
  }
  SessionJournal j(journal_path());
  j.ensure_open();
  // What was read from the file appears in observed_at_open(), while observed() holds what this
  // object recorded itself and so stays empty here.
  ASSERT_EQ(j.observed_at_open().size(), 2u);
  EXPECT_FALSE(j.observed_at_open().at(key("/a")).present());
  EXPECT_EQ(*j.observed_at_open().at(key("/b")).version(), (FileVersion{1, 2, 3}));
  EXPECT_TRUE(j.observed().empty());
}

TEST_F(JournalWriterTest, VolatileJournalNumbersFromZero) {
  // Without a path the journal keeps numbered lines in memory and append succeeds, yet health is
  // Detached and the ledger notes it once, at the open stage.
  SessionJournal j(std::nullopt);
  EXPECT_TRUE(j.append(se::UserMessage{"a"}, surface_op::Append{}));
  EXPECT_TRUE(j.append(se::UserMessage{"b"}, surface_op::Append{}));
  EXPECT_EQ(j.health(), JournalHealth::Detached);
  ASSERT_EQ(j.writer()->lines.size(), 2u);
  EXPECT_EQ(j.writer()->lines[0].seq, 0u);
  EXPECT_EQ(j.writer()->lines[1].seq, 1u);
  j.record_fs_observed("c", key("/a"), observation::Absent{});
  // Still two: in a detached journal an observation updates observed() but adds no line.
  EXPECT_EQ(j.writer()->lines.size(), 2u);
  EXPECT_EQ(j.observed().size(), 1u);
  auto t = j.append_turn_start("", std::nullopt, {});
  EXPECT_EQ(t.turn, 1u);
  EXPECT_EQ(ledger(), std::vector<std::string>{R"({"event":"fs_ledger","kind":"detached","records":0,"stage":"open"})"});
}

TEST_F(JournalWriterTest, ListenerRules) {
  SessionJournal j(journal_path());
  std::vector<std::string> a, b, c;
  auto fa = j.add_listener([&](const SessionEvent& e) { a.emplace_back(e.tag()); });
  auto fb = j.add_listener([&](const SessionEvent& e) {
    // The tag is stored before the throw, so the single entry in b proves that this listener was
    // called once and not again.
    b.emplace_back(e.tag());
    throw std::runtime_error("listener broke");
  });
  auto fc = j.add_listener([&](const SessionEvent& e) { c.emplace_back(e.tag()); });
  ASSERT_TRUE(j.append(se::UserMessage{"1"}, surface_op::Append{}));
  // A throwing listener does not fail the append, and the listener after it is still called. It is
  // counted and removed, which leaves two of three.
  EXPECT_EQ(j.writer()->failed_listeners, 1u);
  EXPECT_EQ(j.writer()->listeners.size(), 2u);
  // Storing false in the returned flag ends a subscription. The entry is gone from the list after
  // the next append, and c gets no second event.
  fc->store(false);
  ASSERT_TRUE(j.append(se::SystemMessage{"2"}, surface_op::Append{}));
  EXPECT_EQ(a, (std::vector<std::string>{"user_message", "system_message"}));
  EXPECT_EQ(b, (std::vector<std::string>{"user_message"}));
  EXPECT_EQ(c, (std::vector<std::string>{"user_message"}));
  EXPECT_EQ(j.writer()->listeners.size(), 1u);
}

TEST_F(JournalWriterTest, FailedWriteOrFlushChangesNothing) {
  struct F {
    const char* name;
    bool fail_write;
    int err;
    std::string prefix;
  };
  // Each row gives the injected error and the prefix the message must start with, which tells the
  // failed step: a flush error is reported as fsync.
  for (const auto& f : std::vector<F>{{"write", true, ENOSPC, "write: "}, {"flush", false, EIO, "fsync: "}}) {
    SCOPED_TRACE(f.name);
    bool armed = false;
    const auto ops = failing_ops(f.fail_write, f.err, &armed);
    // Both passes share one path, so the folder is cleared to make the second pass number from 0
    // again.
    fs::remove_all(journal_path().parent_path());
    SessionJournal j(journal_path(), nullptr, ops);
    int heard = 0;
    j.add_listener([&](const SessionEvent&) { ++heard; });
    // Written while nothing fails, so there is a state to protect: next_seq 1, turn 1 open, one
    // line, one listener call.
    ASSERT_TRUE(j.append(se::TurnStart{1, "", std::nullopt, {}}, surface_op::None{}));
    armed = true;
    // Had this record been taken, next_seq would be 2 and the turn closed. The checks below show
    // that sequence number, open turn, line list and listeners change only after both write and
    // flush have succeeded.
    auto r = j.write_record(*j.writer(), se::TurnEnd{1, end_reason::Completed{}}, surface_op::None{});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message.rfind(f.prefix, 0), 0u) << r.error().message;
    EXPECT_EQ(j.writer()->next_seq, 1u);
    EXPECT_EQ(j.writer()->open_turn, 1u);
    EXPECT_EQ(j.writer()->lines.size(), 1u);
    EXPECT_EQ(heard, 1);
    EXPECT_FALSE(j.append(se::UserMessage{"x"}, surface_op::Append{}));
    EXPECT_EQ(j.health(), JournalHealth::Io);
  }
}

// A journal that never took a record, because the turn recorded nothing or the disk refused the
// first (full, or its flush fails), leaves no empty file beside the conversation; one that
// already holds records keeps them.
TEST_F(JournalWriterTest, AJournalThatNeverTookARecordIsNotLeftBehind) {
  {
    SessionJournal j(journal_path());
    j.ensure_open();
    ASSERT_NE(j.writer(), nullptr);
    // Opening alone creates the file, so its absence after the scope is the destructor's work.
    EXPECT_TRUE(fs::exists(journal_path()));
  }
  EXPECT_FALSE(fs::exists(journal_path()));
  struct F {
    const char* name;
    bool fail_write;
    int err;
  };
  for (const auto& f : std::vector<F>{{"write", true, ENOSPC}, {"flush", false, EIO}}) {
    SCOPED_TRACE(f.name);
    // The failure is on before the first append, so the very first record is refused. The file is
    // then gone while the journal object is still alive, and its destructor does not bring it
    // back.
    bool armed = true;
    const auto ops = failing_ops(f.fail_write, f.err, &armed);
    fs::remove_all(journal_path().parent_path());
    {
      SessionJournal j(journal_path(), nullptr, ops);
      EXPECT_FALSE(j.append_turn_start("", std::nullopt, {}).written);
      EXPECT_EQ(j.health(), JournalHealth::Io);
      EXPECT_FALSE(fs::exists(journal_path()));
    }
    EXPECT_FALSE(fs::exists(journal_path()));

    // The same path now takes one good record and then sees a failure, which must not cost it the
    // file.
    armed = false;
    {
      SessionJournal j(journal_path(), nullptr, ops);
      ASSERT_TRUE(j.append(se::UserMessage{"kept"}, surface_op::Append{}));
    }
    const std::string before = slurp(journal_path());
    armed = true;
    {
      SessionJournal j(journal_path(), nullptr, ops);
      EXPECT_FALSE(j.append(se::UserMessage{"lost"}, surface_op::Append{}));
    }
    ASSERT_TRUE(fs::exists(journal_path()));
    // A refused write leaves the file as it was. A failed flush comes after the write, so the lost
    // line may be in the file, and only the earlier bytes at its start are certain.
    if (f.fail_write) EXPECT_EQ(slurp(journal_path()), before);
    else EXPECT_EQ(slurp(journal_path()).rfind(before, 0), 0u);
  }
}

TEST_F(JournalWriterTest, SecondObjectOfTheSameFileEndsHeld) {
  SessionJournal first(journal_path());
  first.ensure_open();
  // The lock also keeps out a second object in the same process. quick_ops turns the waiting into
  // numbers, so the test does not spend the time.
  SessionJournal second(journal_path(), nullptr, quick_ops());
  second.ensure_open();
  EXPECT_EQ(second.health(), JournalHealth::Held);
  // Nine waits of 100 ms, 900 ms in all, before the journal gives up and becomes Held.
  EXPECT_EQ(sleeps_, std::vector<long>(9, 100));
  EXPECT_FALSE(second.append(se::UserMessage{"x"}, surface_op::Append{}));
  EXPECT_EQ(ledger(), std::vector<std::string>{R"({"event":"fs_ledger","kind":"held","records":0,"stage":"open"})"});
}

TEST_F(JournalWriterTest, RecentReleaseIsWaitedOut) {
  { SessionJournal first(journal_path()); first.ensure_open(); }
  // A release a moment ago selects the short wait of 5 ms in place of the 100 ms seen in the test
  // above.
  EXPECT_TRUE(journal_released_lately(journal_path()));
  // The lock is still refused for a moment after the release: retried every 5 ms.
  auto ops = quick_ops();
  int refusals = 3;
  auto real_lock = ops.lock;
  // refusals goes 3, 2, 1 for the refused calls and the fourth reaches the real lock, hence three
  // waits. The lambda refers to locals declared before second, so they outlive it.
  ops.lock = [&](int fd) { return refusals-- > 0 ? EWOULDBLOCK : real_lock(fd); };
  SessionJournal second(journal_path(), nullptr, ops);
  second.ensure_open();
  EXPECT_EQ(second.health(), JournalHealth::Healthy);
  EXPECT_EQ(sleeps_, std::vector<long>(3, 5));
  EXPECT_TRUE(ledger().empty());
}

TEST_F(JournalWriterTest, HeldByAnotherProcessLeavesTheFileAlone) {
  // The bad second line would be moved to quarantine if the file were opened normally. A journal
  // that does not hold the lock must leave it where it is.
  write_file(line_text(0, R"("ev":"user_message","text":"a")") + "\n" + "garbage that is not json\n");
  auto before = slurp(journal_path());
  struct stat st0;
  ASSERT_EQ(::stat(journal_path().c_str(), &st0), 0);
  // in carries text from the test to the helper's standard input, out carries the helper's output
  // back.
  int in[2], out[2];
  ASSERT_EQ(::pipe(in), 0);
  ASSERT_EQ(::pipe(out), 0);
  pid_t pid = ::fork();
  // The child replaces itself with the helper. If that fails it leaves through _exit, so it does
  // not run on as a second copy of the test.
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::execl(tool("journal-hold").c_str(), "journal-hold", journal_path().c_str(), nullptr);
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  char buf[8] = {};
  // Waits for the helper to report the lock; opening the journal earlier would be a race. If the
  // helper dies first the read returns 0 and the test stops here.
  ASSERT_GT(::read(out[0], buf, 5), 0);
  ASSERT_EQ(std::string(buf, 4), "held");

  auto t0 = std::chrono::steady_clock::now();
  SessionJournal j(journal_path());
  j.ensure_open();
  auto took = std::chrono::steady_clock::now() - t0;
  EXPECT_EQ(j.health(), JournalHealth::Held);
  // This journal uses the real sleep: nine waits of 100 ms are 900 ms, and the bound leaves a
  // little room.
  EXPECT_GE(took, std::chrono::milliseconds(850));
  EXPECT_EQ(ledger(), std::vector<std::string>{R"({"event":"fs_ledger","kind":"held","records":0,"stage":"open"})"});
  EXPECT_EQ(slurp(journal_path()), before);
  struct stat st1;
  ASSERT_EQ(::stat(journal_path().c_str(), &st1), 0);
  // Equal bytes could also come from a rewritten file renamed into place; the same inode number
  // rules that out.
  EXPECT_EQ(st0.st_ino, st1.st_ino);
  EXPECT_FALSE(fs::exists(journal_path().string() + ".corrupt"));

  // Sent before waitpid, which blocks until the helper has ended.
  ASSERT_EQ(::write(in[1], "\n", 1), 1);
  ::close(in[1]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(out[0]);
}

TEST_F(JournalWriterTest, TornTailIsQuarantinedAndTheWriterReopens) {
  // The second line breaks off inside its event name and has no newline. Its number 1 does not
  // count as used, so the appended record gets it, and the fragment goes to the .corrupt file with
  // a newline added.
  write_file(line_text(0, R"("ev":"user_message","text":"a")") + "\n" + R"({"seq":1,"at":1,"ev":"user_mes)");
  SessionJournal j(journal_path());
  ASSERT_TRUE(j.append(se::UserMessage{"b"}, surface_op::Append{}));
  auto lines = lines_in(journal_path());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[1].find(R"("seq":1,)"), std::string::npos);
  EXPECT_EQ(slurp(journal_path().string() + ".corrupt"), std::string(R"({"seq":1,"at":1,"ev":"user_mes)") + "\n");
}

TEST_F(JournalWriterTest, SettledGesturesLeaveTheQueueOnlyWhenWritten) {
  auto gesture = [](const char* k) { return SettledEvent(settled::Decision{k, "t", DecisionSource::UserMessage, 1, DecisionState::Confirmed}); };
  {
    SessionJournal first(journal_path());
    first.ensure_open();
    // Stays held because first is alive in the same scope. Nothing can be written, so the whole
    // queue has to survive.
    SessionJournal held(journal_path(), nullptr, quick_ops());
    std::deque<SettledEvent> q{gesture("a"), gesture("b"), gesture("c")};
    journal_settled_gestures(held, q);
    EXPECT_EQ(q.size(), 3u);
  }
  {
    // A detached journal accepts appends in memory, but that does not count as written, so the
    // gesture stays queued.
    SessionJournal vol(std::nullopt);
    std::deque<SettledEvent> q{gesture("a")};
    journal_settled_gestures(vol, q);
    EXPECT_EQ(q.size(), 1u);
  }
  SessionJournal j(journal_path());
  std::deque<SettledEvent> q{gesture("a"), gesture("b"), gesture("c")};
  journal_settled_gestures(j, q);
  EXPECT_TRUE(q.empty());
  auto lines = lines_in(journal_path());
  ASSERT_EQ(lines.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_NE(lines[i].find(R"("ev":"settled","event":{"settled":"decision","key":")" + std::string(1, char('a' + i))), std::string::npos);
  }
}

TEST_F(JournalWriterTest, TmpfsJournalWorks) {
  if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
  drav::test::TempDir shm_holder;
  // mkdtemp writes the chosen name into this buffer, so it has to be a writable array, and from
  // then on it names the folder to remove at the end.
  char tmpl[] = "/dev/shm/drav-journal-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  fs::path p = fs::path(tmpl) / "x.events.jsonl";
  {
    SessionJournal j(p);
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(j.append(se::UserMessage{"m"}, surface_op::Append{}));
  }
  EXPECT_EQ(lines_in(p).size(), 10u);
  fs::remove_all(tmpl);
}

// One flush per line: run under strace -f -e trace=fdatasync,fsync to see it.
TEST(Writer, AppendThousand) {
  // The strace test below selects this test by its full name, so renaming it means changing that
  // filter too.
  drav::test::TempDir dir;
  auto p = dir / "t.events.jsonl";
  int flushes = 0;
  auto ops = JournalFileOps::real();
  auto real_flush = ops.flush;
  ops.flush = [&](int fd) { ++flushes; return real_flush(fd); };
  {
    SessionJournal j(p, nullptr, ops);
    std::string text(230, 'x');
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(j.append(se::UserMessage{text}, surface_op::Append{}));
  }
  // Counted after the journal is gone, so closing it must not flush again.
  EXPECT_EQ(flushes, 1000);
  auto lines = lines_in(p);
  ASSERT_EQ(lines.size(), 1000u);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    auto r = read_journal_line(lines[i]);
    ASSERT_TRUE(r.line.has_value()) << r.error;
    EXPECT_EQ(r.line->seq, i);
  }
}

TEST(Writer, KillMidAppend) {
  drav::test::TempDir dir;
  auto p = dir / "k.events.jsonl";
  // The fixed seed gives the same series of delays on each run, though where a kill lands still
  // depends on scheduling.
  std::mt19937 rng(12345);
  std::uint64_t last_seq = 0;
  bool any = false;
  for (int round = 0; round < 100; ++round) {
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(out[1], 1);
      ::execl(tool("journal-append").c_str(), "journal-append", p.c_str(), nullptr);
      ::_exit(127);
    }
    ::close(out[1]);
    char buf[8];
    // Waits for output from the helper, so the kill does not hit a process that has not got going.
    ASSERT_GT(::read(out[0], buf, 5), 0);
    ::usleep(std::uniform_int_distribution<int>(0, 3000)(rng));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(out[0]);
    auto read = read_turn_journal(p);
    ASSERT_TRUE(read.has_value()) << read.error().message;
    // Whole lines only: nothing the child finished is lost and seqs run on without a gap.
    for (std::size_t i = 1; i < read->records.size(); ++i) ASSERT_EQ(read->records[i].seq, read->records[i - 1].seq + 1);
    if (!read->records.empty()) {
      // All rounds share one file, so its last number may stay the same when a child is killed
      // early but must not fall. any is needed because 0 is also a real sequence number.
      if (any) {
        EXPECT_GE(read->records.back().seq, last_seq);
      }
      last_seq = read->records.back().seq;
      any = true;
    }
  }
  // A tail torn by hand goes to quarantine alone.
  {
    std::ofstream(p, std::ios::app | std::ios::binary) << R"({"seq":99999,"at":1,"ev":"user_mess)";
  }
  auto before = read_turn_journal(p);
  ASSERT_TRUE(before.has_value());
  EXPECT_TRUE(before->quarantined_to.has_value());
  EXPECT_EQ(slurp(*before->quarantined_to), std::string(R"({"seq":99999,"at":1,"ev":"user_mess)") + "\n");
  // The torn line claimed 99999, but the last record is still the one the final round left.
  EXPECT_EQ(before->records.back().seq, last_seq);
}

// A crash can stop a long write between pages, inside a character: whatever was cut, the good
// lines before it are replayed and the cut line alone is quarantined.
TEST_F(JournalWriterTest, LineCutAtAnyByteIsQuarantinedAlone) {
  const std::string first = line_text(0, "\"ev\":\"user_message\",\"text\":\"caf\xC3\xA9 ok\"");
  const std::string second = line_text(1, "\"ev\":\"user_message\",\"text\":\"\xD0\x96\xE2\x82\xAC\"");
  // 1-, 2-, 3- and 4-byte characters, so offsets fall inside every kind of sequence.
  const std::string cut = line_text(2, "\"ev\":\"user_message\",\"text\":\"a\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80z"
                                       "\xF0\x90\x8D\x88\xD0\x96\"");
  const std::string good = first + "\n" + second + "\n";
  // At k == cut.size() the JSON is complete and only the newline is missing. It is quarantined all
  // the same: a record counts once its newline is there.
  for (std::size_t k = 1; k <= cut.size(); ++k) {
    SCOPED_TRACE("cut after " + std::to_string(k) + " bytes");
    // Also removes the .corrupt file of the previous cut, whose exact name and content are checked
    // each time.
    fs::remove_all(journal_path().parent_path());
    write_file(good + cut.substr(0, k));
    auto read = read_turn_journal(journal_path());
    ASSERT_TRUE(read.has_value()) << read.error().message;
    ASSERT_EQ(read->records.size(), 2u);
    EXPECT_EQ(read->records[0].seq, 0u);
    EXPECT_EQ(read->records[1].seq, 1u);
    EXPECT_EQ(std::get<se::UserMessage>(read->records[1].event).text, "\xD0\x96\xE2\x82\xAC");
    ASSERT_TRUE(read->quarantined_to.has_value());
    EXPECT_EQ(*read->quarantined_to, journal_path().string() + ".corrupt");
    EXPECT_EQ(slurp(*read->quarantined_to), cut.substr(0, k) + "\n");
    ASSERT_EQ(read->notices.size(), 1u);
    EXPECT_EQ(read->notices[0], TypedNotice(notice::LineQuarantined{3, k + 1}));
    // Reading has already shortened the journal to its good lines, so the append below goes on at
    // seq 2.
    EXPECT_EQ(slurp(journal_path()), good);
    // The journal opens healthy and goes on after the good lines.
    SessionJournal j(journal_path());
    ASSERT_TRUE(j.append(se::UserMessage{"next"}, surface_op::Append{}));
    EXPECT_EQ(j.health(), JournalHealth::Healthy);
    auto lines = lines_in(journal_path());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[2].find(R"({"seq":2,)"), std::string::npos);
  }
}

// Bytes that are not UTF-8 in a line that was ended start the quarantined tail like any bad
// line, byte for byte, and the journal still opens.
TEST_F(JournalWriterTest, InvalidUtf8InAnEndedLineIsQuarantined) {
  const std::string first = line_text(0, R"("ev":"user_message","text":"a")");
  // The byte E2 opens a three-byte character, but a quote follows it, so the line is invalid
  // although it is properly ended.
  const std::string bad = "{\"seq\":1,\"text\":\"\xE2\"}";
  // In the second case a good line follows the bad one and is quarantined with it: the tail starts
  // at the first bad line and runs to the end. The tail already ends in a newline, so none is
  // added and the notice gives rest.size() as it is.
  for (const std::string& rest : {bad + "\n", bad + "\n" + line_text(2, kTurnStart3) + "\n"}) {
    fs::remove_all(journal_path().parent_path());
    write_file(first + "\n" + rest);
    auto read = read_turn_journal(journal_path());
    ASSERT_TRUE(read.has_value()) << read.error().message;
    ASSERT_EQ(read->records.size(), 1u);
    ASSERT_TRUE(read->quarantined_to.has_value());
    EXPECT_EQ(slurp(*read->quarantined_to), rest);
    ASSERT_EQ(read->notices.size(), 1u);
    EXPECT_EQ(read->notices[0], TypedNotice(notice::LineQuarantined{2, rest.size()}));
    EXPECT_EQ(slurp(journal_path()), first + "\n");
  }
}

// kill -9 while long lines of mixed 1-4-byte characters are written: every line the writer
// acknowledged comes back, and the journal always opens. Every other writer writes its lines in
// pieces, so those kills mostly cut a line, as a kill between two pages of a write does.
TEST(Writer, KillDuringLongMixedLines) {
  drav::test::TempDir dir;
  std::mt19937 rng(4242);
  constexpr int kRounds = 80;
  std::uint64_t acked_total = 0;
  std::optional<std::uint64_t> last_acked;
  int quarantines = 0;
  // Each journal takes ten kills and its reopenings, then a fresh one starts: both the writer's
  // open and the check read the whole file, so one journal for all rounds costs time that grows
  // with the square of the rounds and finds nothing more.
  constexpr int kRoundsPerJournal = 10;
  fs::path p;
  for (int round = 0; round < kRounds; ++round) {
    if (round % kRoundsPerJournal == 0) {
      p = dir / ("big" + std::to_string(round / kRoundsPerJournal) + ".events.jsonl");
      // A fresh journal numbers from 0 again, so an acknowledgement from the last one would ask
      // for records this file never had.
      last_acked.reset();
    }
    const bool pieces = round % 2 == 1;
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(out[1], 1);
      // The round number is the seed, so rounds get different ones. In even rounds the first
      // nullptr ends the argument list, and the helper sees no --pieces.
      auto seed = std::to_string(round);
      ::execl(tool("journal-append").c_str(), "journal-append", p.c_str(), "--big", seed.c_str(),
              pieces ? "--pieces" : nullptr, nullptr);
      ::_exit(127);
    }
    ::close(out[1]);
    std::string said;
    char buf[4096];
    // A read may return part of a word or several lines at once, so the text is collected and
    // searched as a whole. Acknowledgements that arrive together with the open line are kept for
    // the parsing below.
    while (said.find("open\n") == std::string::npos) {
      ssize_t n = ::read(out[0], buf, sizeof buf);
      ASSERT_GT(n, 0) << "round " << round << ": the journal did not open";
      said.append(buf, static_cast<std::size_t>(n));
    }
    ::usleep(std::uniform_int_distribution<int>(0, 20000)(rng));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Acknowledgements can still sit in the pipe after the child is dead. Skipping them would make
    // last_acked too low and the check weaker; the loop ends because no write end is open any
    // more.
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<std::size_t>(n));
    ::close(out[0]);
    std::istringstream in(said);
    for (std::string l; std::getline(in, l);) {
      if (l.rfind("ack ", 0) != 0) continue;
      last_acked = std::stoull(l.substr(4));
      ++acked_total;
    }
    auto read = read_turn_journal(p);
    ASSERT_TRUE(read.has_value()) << "round " << round << ": " << read.error().message;
    if (read->quarantined_to) ++quarantines;
    for (std::size_t i = 0; i < read->records.size(); ++i) ASSERT_EQ(read->records[i].seq, i);
    if (last_acked) {
      ASSERT_FALSE(read->records.empty()) << "round " << round;
      // Greater is fine: the kill can fall after a line was written and before its acknowledgement
      // was sent.
      ASSERT_GE(read->records.back().seq, *last_acked) << "round " << round << ": an acknowledged line is lost";
    }
  }
  EXPECT_GT(acked_total, 0u);
  // The kills must have cut lines, or the reopening after a torn tail went untried.
  EXPECT_GE(quarantines, kRounds / 8);
  std::printf("kill rounds %d, acknowledged lines %llu, torn tails quarantined %d\n", kRounds,
              static_cast<unsigned long long>(acked_total), quarantines);
}

// Output of a shell command, or none when it could not run.
std::optional<std::string> run_shell(const std::string& cmd) {
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return std::nullopt;
  std::string out;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  // A command that ran but exited with an error also gives none, which lets the callers use this
  // to probe for an installed program. The output is read to its end first, or a command that
  // fills the pipe would block.
  if (pclose(p) != 0) return std::nullopt;
  return out;
}

// The real system calls, seen from outside: AppendThousand again under strace.
TEST(Writer, OneFlushPerLineUnderStrace) {
  if (!run_shell("command -v strace >/dev/null")) GTEST_SKIP() << "strace is not installed";
  drav::test::TempDir dir;
  const auto trace = dir / "trace.txt";
  // The process id is written out because /proc/self/exe would name the program that opens it, not
  // this test binary. The filter keeps the traced run to one test, so it does not start itself
  // again.
  auto out = run_shell("strace -f -qq -e trace=fdatasync,fsync -o '" + trace.string() +
                       "' /proc/" + std::to_string(getpid()) + "/exe --gtest_filter=Writer.AppendThousand 2>&1");
  ASSERT_TRUE(out.has_value()) << "the traced run failed";
  std::size_t fdatasyncs = 0, fsyncs = 0;
  for (const auto& l : lines_in(trace)) {
    // The open bracket matters: when strace splits a call in two, the resumed half has no bracket
    // right after the name, so the call is counted once.
    if (l.find("fdatasync(") != std::string::npos) ++fdatasyncs;
    else if (l.find("fsync(") != std::string::npos) ++fsyncs;
  }
  EXPECT_EQ(fdatasyncs, 1000u);
  EXPECT_EQ(fsyncs, 0u);
}

// jq, an independent reader and compact writer, gives back every line as it stands.
TEST(Writer, JqGivesBackEveryLine) {
  if (!run_shell("command -v jq >/dev/null")) GTEST_SKIP() << "jq is not installed";
  drav::test::TempDir dir;
  auto p = dir / "j.events.jsonl";
  {
    // Leaving the scope writes the turn's cost and end, so the file is finished before jq reads
    // it: one start, five appended records and two closing lines.
    SessionJournal j(p, nullptr);
    ASSERT_TRUE(j.append_turn_start("f", std::nullopt, {"a"}).written);
    // Characters on which JSON writers may differ: a tab, a quote, a slash, a two-byte character
    // and a control byte. The comparison below passes only if the journal writes them exactly as
    // jq does.
    ASSERT_TRUE(j.append(se::UserMessage{"tab\tquote\" slash/ \xc3\xa9 \x01"}, surface_op::Append{}));
    ASSERT_TRUE(j.append(se::AssistantMessage{"", {{"c1", "read", "{\"path\":\"a\"}"}}, {3, 4}}, surface_op::Append{}));
    ASSERT_TRUE(j.append(se::ToolResult{"c1", "out\nmore", std::string("")}, surface_op::None{}));
    ASSERT_TRUE(j.append(se::Notice{JournalTypedNotice(notice::NudgeStopped{NudgeRung::TwoNotices, true})},
                         surface_op::None{}));
    ASSERT_TRUE(j.append(se::Prune{2, 100, 10}, surface_op::None{}));
  }
  auto jq = run_shell("jq -c . '" + p.string() + "'");
  ASSERT_TRUE(jq.has_value());
  std::ifstream in(p, std::ios::binary);
  std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(*jq, file);
  EXPECT_GE(lines_in(p).size(), 7u);  // the turn's cost and end close it
}

}  // namespace
}  // namespace drav::relay
