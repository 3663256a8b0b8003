/*
 * Tests a journal kept as one JSON record per line: reading it, repairing it, building chat
 * messages from its records, and recovering a turn that was cut short. A read keeps the records
 * before the first bad line, copies that line and what follows to a .corrupt file, and then writes
 * the journal again from the kept records. Messages come from applying the records in order, where
 * a record may add to the list or replace a range of it. Recovery takes those messages and adds a
 * failed answer for tool calls that an open turn left waiting.
 */
#include "agent/harness/log.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "agent/relay_client/journal/session_journal.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"

namespace fs = std::filesystem;

namespace drav::relay {
namespace {

namespace se = session_event;

using drav::test::slurp;
// Replaces the whole file. Binary mode keeps "\r\n" and broken UTF-8 as given, and the stream is a
// temporary, so the file is flushed and closed before this returns and can be read at once.
void put(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

// Key order and the lack of spaces match what a repair writes, which lets the tests compare a
// rewritten journal with these strings byte for byte. The ev argument is raw JSON members, not a
// bare kind name.
std::string rec(std::uint64_t seq, const std::string& ev) {
  return R"({"seq":)" + std::to_string(seq) + R"(,"at":7,)" + ev + R"(,"surface":{"op":"append"}})";
}
// The text goes in without escaping, so it must not hold quotes or backslashes meant as plain
// text. This is also what lets a test plant bytes that are not UTF-8.
std::string user(std::uint64_t seq, const std::string& text) {
  return rec(seq, R"("ev":"user_message","text":")" + text + "\"");
}

// Lines of a journal as the real writer leaves them.
std::string write_with_journal(const fs::path& path, const std::vector<std::pair<SessionEvent, SurfaceOp>>& events) {
  {
    // The inner scope destroys the journal before the file is read back.
    SessionJournal j(path);
    for (const auto& [e, s] : events) EXPECT_TRUE(j.append(e, s));
  }
  return slurp(path);
}

TEST(TurnJournalRead, MissingAndEmptyFilesGiveNothing) {
  test::TempDir dir;
  for (bool create : {false, true}) {
    auto p = dir / "a.events.jsonl";
    if (create) put(p, "");
    auto r = read_turn_journal(p);
    ASSERT_TRUE(r.has_value()) << r.error().message;
    EXPECT_TRUE(r->records.empty());
    EXPECT_TRUE(r->notices.empty());
    EXPECT_FALSE(r->quarantined_to.has_value());
    // Reading does not create a missing file and does not remove an empty one.
    EXPECT_EQ(fs::exists(p), create);
  }
}

TEST(TurnJournalRead, OpenAndReadFailuresNameThePath) {
  test::TempDir dir;
  put(dir / "file", "x");
  // A regular file stands where a folder is needed, so the open fails with "Not a directory". That
  // is an error, unlike a file that is simply missing, which reads as an empty journal.
  auto p = dir / "file" / "a.events.jsonl";
  auto r = read_turn_journal(p);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message, "open " + p.string() + ": Not a directory");
  // A folder can be opened for reading and fails at the first read, so the message begins with
  // "read" and not "open".
  fs::create_directories(dir / "dir.events.jsonl");
  r = read_turn_journal(dir / "dir.events.jsonl");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message, "read " + (dir / "dir.events.jsonl").string() + ": Is a directory");
}

// One table over line shapes: what reads, where the tail starts, what the quarantine and the
// rewritten journal hold.
TEST(TurnJournalRead, TailsAndRepairs) {
  const std::string g0 = user(0, "a"), g1 = user(1, "b"), g2 = user(2, "c");
  // These four lines differ in the ignorable flag and the envelope. An unknown kind is skipped
  // without a repair when the flag is the JSON value true, even with seq, at and surface absent.
  // The string "true" or a missing flag makes the line bad.
  const std::string unknown_ign = R"({"seq":3,"at":1,"ev":"no_such_kind","surface":{"op":"append"},"ignorable":true})";
  const std::string bare_ign = R"({"ev":"no_such_kind","ignorable":true})";
  const std::string string_ign = R"({"seq":3,"at":1,"ev":"no_such_kind","surface":{"op":"append"},"ignorable":"true"})";
  const std::string no_ign = R"({"seq":3,"at":1,"ev":"no_such_kind","surface":{"op":"append"}})";
  struct Case {
    const char* name;
    std::string file;
    std::size_t records;
    // Counted from 1 over the lines of the file, blank ones included: with a good line, a blank
    // one and then "{not json", the value is 3.
    std::uint64_t at_line;  // 0: no repair
    // The tail keeps the bytes of its lines, but blank lines are dropped, "\r\n" becomes "\n", and
    // a last line without a line feed gets one.
    std::string quarantine;
    // Holds the kept records and nothing else, so an ignorable line before the bad one is in
    // neither file after the repair.
    std::string journal_after;  // checked after a repair
  };
  // A blank line may hold spaces, tabs or U+3000, the three bytes E3 80 80 in the first row. Blank
  // lines and CRLF endings do not cause a repair by themselves. A last line cut before its line
  // feed is bad even when its JSON is complete, as with g1 in "line cut without its line feed".
  const std::vector<Case> cases = {
      {"blank lines and CRLF", g0 + "\r\n\r\n" + g1 + "\r\n  \t\r\n\xE3\x80\x80\n" + g2 + "\r\n", 3, 0, "", ""},
      {"good, blank, not JSON, good", g0 + "\n\n" + "{not json\n" + g1 + "\n", 1, 3, "{not json\n" + g1 + "\n",
       g0 + "\n"},
      {"trailing characters", g0 + "\n" + g1 + " x\n", 1, 2, g1 + " x\n", g0 + "\n"},
      {"ignorable unknown kind", g0 + "\n" + unknown_ign + "\n" + g1 + "\n", 2, 0, "", ""},
      {"ignorable without envelope", bare_ign + "\n" + g0 + "\n", 1, 0, "", ""},
      {"ignorable as a string", g0 + "\n" + string_ign + "\n", 1, 2, string_ign + "\n", g0 + "\n"},
      {"unknown kind, not ignorable", g0 + "\n" + no_ign + "\n", 1, 2, no_ign + "\n", g0 + "\n"},
      {"array with ignorable", g0 + "\n[{\"ignorable\":true}]\n", 1, 2, "[{\"ignorable\":true}]\n", g0 + "\n"},
      {"first line bad", "nope\n\n" + g0 + "\n", 0, 1, "nope\n" + g0 + "\n", ""},
      {"ignorable before the bad line", g0 + "\n" + unknown_ign + "\n" + "bad\n", 1, 3, "bad\n", g0 + "\n"},
      {"line cut without its line feed", g0 + "\n" + g1, 1, 2, g1 + "\n", g0 + "\n"},
      {"not UTF-8, bytes kept", g0 + "\n" + user(1, "\xC3\x28") + "\r\n" + g2 + "\n", 1, 2,
       user(1, "\xC3\x28") + "\n" + g2 + "\n", g0 + "\n"},
      {"good line after the tail stays in it", g0 + "\nx\n" + g1 + "\n", 1, 2, "x\n" + g1 + "\n", g0 + "\n"},
      // What stays is the records written again, whatever form their lines had.
      {"CRLF before the bad line", g0 + "\r\n" + g1 + "\r\nbad\n", 2, 3, "bad\n", g0 + "\n" + g1 + "\n"},
      {"blank line before the bad line", g0 + "\n" + g1 + "\n \nbad\n", 2, 4, "bad\n", g0 + "\n" + g1 + "\n"},
      {"spaced record before the bad line",
       g0 + "\n" + R"({"seq": 1, "at": 7, "ev": "user_message", "text": "b", "surface": {"op": "append"}})" + "\nbad\n",
       2, 3, "bad\n", g0 + "\n" + g1 + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    auto p = dir / "abc.events.jsonl";
    put(p, c.file);
    auto r = read_turn_journal(p);
    ASSERT_TRUE(r.has_value()) << r.error().message;
    EXPECT_EQ(r->records.size(), c.records);
    if (c.at_line == 0) {
      EXPECT_TRUE(r->notices.empty());
      EXPECT_FALSE(r->quarantined_to.has_value());
      // With no bad line the file must stay byte for byte as it was, CRLF, blank and ignorable
      // lines included. Rewriting happens as part of a repair.
      EXPECT_EQ(slurp(p), c.file);
      continue;
    }
    ASSERT_TRUE(r->quarantined_to.has_value());
    EXPECT_EQ(*r->quarantined_to, dir / "abc.events.jsonl.corrupt");
    EXPECT_EQ(slurp(*r->quarantined_to), c.quarantine);
    ASSERT_EQ(r->notices.size(), 1u);
    // The second number is the size of the quarantine file as written, after blank lines and
    // carriage returns are gone, not the size of the tail in the journal.
    EXPECT_EQ(r->notices[0], TypedNotice(notice::LineQuarantined{c.at_line, fs::file_size(*r->quarantined_to)}));
    EXPECT_EQ(slurp(p), c.journal_after);
    EXPECT_FALSE(fs::exists(dir / "abc.events.jsonl.tmp"));
  }
}

TEST(TurnJournalRead, QuarantineTakesTheFirstFreeName) {
  test::TempDir dir;
  auto p = dir / "abc.events.jsonl";
  put(dir / "abc.events.jsonl.corrupt", "old\n");
  // A folder takes a name just as a file does, so the search goes from .corrupt past .corrupt-1 to
  // .corrupt-2. Earlier quarantines must not be overwritten, as they may hold the sole copy of
  // their lines.
  fs::create_directories(dir / "abc.events.jsonl.corrupt-1");
  put(p, user(0, "a") + "\nbad\n");
  auto r = read_turn_journal(p);
  ASSERT_TRUE(r.has_value()) << r.error().message;
  ASSERT_TRUE(r->quarantined_to.has_value());
  EXPECT_EQ(*r->quarantined_to, dir / "abc.events.jsonl.corrupt-2");
  EXPECT_EQ(slurp(*r->quarantined_to), "bad\n");
  EXPECT_EQ(slurp(dir / "abc.events.jsonl.corrupt"), "old\n");
}

// A folder in place of a temporary file makes that write fail. The kept line ends in CRLF, so
// the journal has to be written again, through its temporary file.
TEST(TurnJournalRead, FailedWritesLeaveWhatTheyMust) {
  test::TempDir dir;
  auto p = dir / "abc.events.jsonl";
  const std::string text = user(0, "a") + "\r\nbad\n";
  put(p, text);
  // The quarantine is written before the journal is touched. When it cannot be written, the read
  // fails and the journal must still hold the bad line, or that line would be lost.
  fs::create_directories(dir / "abc.events.jsonl.corrupt.tmp");
  auto r = read_turn_journal(p);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message, "quarantine " + (dir / "abc.events.jsonl.corrupt").string() + ": Is a directory");
  EXPECT_EQ(slurp(p), text);

  fs::remove(dir / "abc.events.jsonl.corrupt.tmp");
  // Now the quarantine succeeds and the rewrite fails. The bad line is then in both files: a
  // duplicate, but nothing is lost.
  fs::create_directories(dir / "abc.events.jsonl.tmp");
  r = read_turn_journal(p);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message, "rewrite: Is a directory");
  EXPECT_EQ(slurp(p), text);
  EXPECT_EQ(slurp(dir / "abc.events.jsonl.corrupt"), "bad\n");
  // The next read repairs again into the next free name.
  fs::remove(dir / "abc.events.jsonl.tmp");
  r = read_turn_journal(p);
  ASSERT_TRUE(r.has_value()) << r.error().message;
  // The failed attempt already took the plain .corrupt name, so the same bad line is stored a
  // second time under -1.
  EXPECT_EQ(r->quarantined_to, dir / "abc.events.jsonl.corrupt-1");
  EXPECT_EQ(slurp(p), user(0, "a") + "\n");
}

// The journal's own writer's lines come back as the same records after a rewrite.
TEST(TurnJournalRead, RewrittenJournalReadsBackTheSameRecords) {
  test::TempDir dir;
  auto p = dir / "abc.events.jsonl";
  se::AssistantMessage am;
  // The records cover multi-byte text, an escaped line feed, JSON inside a string, an error field
  // and three surface operations, so a rewrite that drops or reorders a field shows up as a
  // difference.
  am.text = "caf\xC3\xA9 \xF0\x9F\x98\x80";
  am.calls = {{"c1", "read_file", R"({"path":"a.txt"})"}};
  se::ToolResult tr{"c1", "\xE6\x97\xA5\xE6\x9C\xAC", std::string("denied")};
  se::TurnStart ts;
  ts.turn = 1;
  ts.flags = "x";
  const std::string good = write_with_journal(
      p, {{se::UserMessage{"hi\nthere"}, surface_op::Append{}},
          {se::CompactionSummary{CompactionCheckpoint::deterministic_floor("sum")}, surface_op::Replace{0, 1, 1}},
          {ts, surface_op::None{}},
          {am, surface_op::Append{}},
          {tr, surface_op::Append{}}});
  // This read of the undamaged file gives the records that both later reads are compared with.
  auto clean = read_turn_journal(p);
  ASSERT_TRUE(clean.has_value());
  ASSERT_EQ(clean->records.size(), 5u);
  put(p, good + "{broken\n");
  auto repaired = read_turn_journal(p);
  ASSERT_TRUE(repaired.has_value()) << repaired.error().message;
  EXPECT_EQ(repaired->records, clean->records);
  // Writing the kept records again gives exactly the bytes the journal's writer produced, so a
  // repair leaves no trace in the good part.
  EXPECT_EQ(slurp(p), good);
  // A repaired journal must read as whole. If it did not, each reopening would make one more
  // quarantine file.
  auto again = read_turn_journal(p);
  ASSERT_TRUE(again.has_value());
  EXPECT_FALSE(again->quarantined_to.has_value());
  EXPECT_EQ(again->records, clean->records);
}

// Lines longer than the reader's pieces, on both sides of the bad line, and a tail that ends
// without its line feed.
TEST(TurnJournalRead, LinesLongerThanTheReadPieces) {
  test::TempDir dir;
  auto p = dir / "abc.events.jsonl";
  // The good line is a little over 3 MiB. Below, 5 << 19 is 2.5 MiB for the bad lines and 2 << 20
  // is 2 MiB for the good line inside the tail.
  const std::string huge(3 << 20, 'h');
  const std::string good = write_with_journal(p, {{se::UserMessage{"a"}, surface_op::Append{}},
                                                  {se::UserMessage{huge}, surface_op::Append{}},
                                                  {se::UserMessage{"b"}, surface_op::Append{}}});
  const std::string bad_long = "{" + std::string(5 << 19, 'x'), good_long = user(9, std::string(2 << 20, 'g'));
  // The bad line is the fourth, after three records. The tail then has a CRLF ending, a blank
  // line, a good line and a bad one with no line feed, so the expected quarantine has three lines,
  // each ended by a plain line feed.
  put(p, good + bad_long + "\r\n\n" + good_long + "\n" + bad_long);
  auto r = read_turn_journal(p);
  ASSERT_TRUE(r.has_value()) << r.error().message;
  ASSERT_EQ(r->records.size(), 3u);
  EXPECT_EQ(r->records[1].event, SessionEvent(se::UserMessage{huge}));
  ASSERT_TRUE(r->quarantined_to.has_value());
  const std::string quarantined = bad_long + "\n" + good_long + "\n" + bad_long + "\n";
  // Comparing inside EXPECT_TRUE keeps a failure from printing megabytes of text, which EXPECT_EQ
  // would do.
  EXPECT_TRUE(slurp(*r->quarantined_to) == quarantined);
  EXPECT_EQ(r->notices[0], TypedNotice(notice::LineQuarantined{4, quarantined.size()}));
  EXPECT_TRUE(slurp(p) == good);
}

struct BigJournal {
  std::string text;
  // With the end of the text as an extra entry, line i runs from line_starts[i] to line_starts[i +
  // 1] for the last line too. 200 lines therefore give 201 entries.
  std::vector<std::size_t> line_starts;  // and text.size() last
  std::vector<JournalLine> records;
};

// 200 records of 1- to 4-byte characters, written by the journal's writer.
const BigJournal& big_journal() {
  // Built on the first call and shared by the tests after that. The temporary folder goes away
  // when the lambda returns, so the text and records are kept in memory, and tests must work on
  // copies.
  static const BigJournal big = [] {
    test::TempDir dir;
    auto p = dir / "big.events.jsonl";
    const char* texts[] = {"plain ascii", "caf\xC3\xA9 na\xC3\xAFve", "\xF0\x9F\x98\x80\xF0\x9F\x9A\x80 rocket",
                           "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE6\x96\x87"};
    std::vector<std::pair<SessionEvent, SurfaceOp>> events;
    for (int i = 0; i < 200; ++i) events.push_back({se::UserMessage{std::string(texts[i % 4]) + " " + std::to_string(i)}, surface_op::Append{}});
    BigJournal b;
    b.text = write_with_journal(p, events);
    // Relies on the text ending in a line feed. After the last line, find gives size - 1 and pos
    // becomes size, which ends the loop. Without that line feed, find would give npos, adding 1
    // would wrap to 0, and the loop would start over.
    for (std::size_t pos = 0; pos < b.text.size(); pos = b.text.find('\n', pos) + 1) b.line_starts.push_back(pos);
    b.line_starts.push_back(b.text.size());
    auto r = read_turn_journal(p);
    EXPECT_TRUE(r.has_value());
    b.records = r->records;
    return b;
  }();
  return big;
}

TEST(TurnJournalTruncation, CutAtEveryByteOfTheLastThreeLines) {
  const auto& big = big_journal();
  ASSERT_EQ(big.records.size(), 200u);
  ASSERT_EQ(big.line_starts.size(), 201u);
  test::TempDir dir;
  auto p = dir / "cut.events.jsonl";
  // Index 197 is the 198th line. The first cut falls exactly at its start and the last is the full
  // text, so both ends of the range are cases with nothing partial.
  for (std::size_t cut = big.line_starts[197]; cut <= big.text.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    // Clears the quarantine file and journal of the previous cut, so that every round starts from
    // the same state and the .corrupt names do not pile up. put() makes the folder again.
    fs::remove_all(dir.path());
    put(p, big.text.substr(0, cut));
    // The lines that end before the cut are whole; the one it falls in is partial.
    std::size_t whole = 0;
    while (whole < 200 && big.line_starts[whole + 1] <= cut) ++whole;
    // At a cut equal to line_starts[197], whole is 197 and nothing is partial. One byte later
    // whole is still 197 but a fragment remains, and the bad line is number 198. A cut just before
    // a line feed also counts as partial, though the JSON is complete there.
    const bool partial = big.line_starts[whole] < cut;
    auto r = read_turn_journal(p);
    ASSERT_TRUE(r.has_value()) << r.error().message;
    ASSERT_EQ(r->records.size(), whole);
    // std::equal with three iterators takes its length from the first range, so the size check
    // above has to come first.
    EXPECT_TRUE(std::equal(r->records.begin(), r->records.end(), big.records.begin()));
    ASSERT_EQ(r->quarantined_to.has_value(), partial);
    if (partial) {
      ASSERT_EQ(r->notices.size(), 1u);
      const auto& q = std::get<notice::LineQuarantined>(r->notices[0]);
      EXPECT_EQ(q.at_line, whole + 1);
      EXPECT_EQ(q.bytes, fs::file_size(*r->quarantined_to));
      // The quarantined fragment gets a line feed that the cut file did not have, hence the one
      // added here.
      EXPECT_EQ(slurp(*r->quarantined_to), big.text.substr(big.line_starts[whole], cut - big.line_starts[whole]) + "\n");
    }
    // The first read already repaired the file, so the second finds the same records and has
    // nothing to quarantine.
    auto again = read_turn_journal(p);
    ASSERT_TRUE(again.has_value());
    EXPECT_FALSE(again->quarantined_to.has_value());
    EXPECT_EQ(again->records, r->records);
  }
}

TEST(TurnJournalTruncation, FlippedByteInAMiddleLineQuarantinesTheTail) {
  const auto& big = big_journal();
  test::TempDir dir;
  auto p = dir / "flip.events.jsonl";
  // Into the text of line 101 (index 100): a byte that is never UTF-8.
  std::string text = big.text;
  // The searched key with its quotes and colon is 8 bytes, so adding 9 lands on the second
  // character of the text. Record 100 uses the plain ASCII text, so the byte replaced is a whole
  // character.
  const std::size_t at = text.find("\"text\":\"", big.line_starts[100]) + 9;
  // Guards against the search having run on into a later line, which would move the expected
  // split.
  ASSERT_LT(at, big.line_starts[101]);
  text[at] = '\xFF';
  put(p, text);
  auto r = read_turn_journal(p);
  ASSERT_TRUE(r.has_value()) << r.error().message;
  ASSERT_EQ(r->records.size(), 100u);
  EXPECT_TRUE(std::equal(r->records.begin(), r->records.end(), big.records.begin()));
  ASSERT_TRUE(r->quarantined_to.has_value());
  // The tail is the original bytes to the end of the file, with the 99 good lines after the
  // damaged one included. It needs no changes here because the writer leaves no blank lines or
  // carriage returns.
  EXPECT_EQ(slurp(*r->quarantined_to), text.substr(big.line_starts[100]));
  EXPECT_EQ(std::get<notice::LineQuarantined>(r->notices.at(0)).at_line, 101u);
  EXPECT_EQ(slurp(p), big.text.substr(0, big.line_starts[100]));
}

TEST(TurnJournalLine, Classification) {
  struct Case {
    std::string line;
    LineParseKind kind;
  };
  // The flag matters when a line does not read as a record. The third row is a known kind without
  // its surface and is skipped because ignorable is true, while the same kind with a surface and
  // ignorable false is a record. A seq given as a string is bad, and so is one extra brace after a
  // complete record.
  const std::vector<Case> cases = {
      {user(0, "a"), LineParseKind::Record},
      {R"({"ev":"no_such_kind","ignorable":true})", LineParseKind::Ignorable},
      {R"({"seq":1,"at":1,"ev":"user_message","text":"a","ignorable":true})", LineParseKind::Ignorable},
      {R"({"seq":1,"at":1,"ev":"user_message","text":"a","surface":{"op":"append"},"ignorable":false})",
       LineParseKind::Record},
      {R"({"ev":"no_such_kind","ignorable":"true"})", LineParseKind::Bad},
      {R"({"ev":"no_such_kind","ignorable":false})", LineParseKind::Bad},
      {R"({"seq":"1","at":1,"ev":"user_message","text":"a","surface":{"op":"append"}})", LineParseKind::Bad},
      {"true", LineParseKind::Bad},
      {"[1]", LineParseKind::Bad},
      {user(0, "a") + "}", LineParseKind::Bad},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    auto p = parse_journal_line(c.line);
    EXPECT_EQ(p.kind, c.kind);
    // The record is filled for the Record kind and empty for the other two, so callers can test
    // either.
    EXPECT_EQ(p.record.has_value(), c.kind == LineParseKind::Record);
  }
}

// Lines of several kinds with one byte replaced anywhere: each is classified, and read, as the
// parsed value form of the line classifies and reads it.
TEST(TurnJournalLine, EveryLineReadsAsItsValueFormReadsIt) {
  test::TempDir dir;
  se::AssistantMessage am;
  am.text = "caf\xC3\xA9";
  am.calls = {{"c1", "read_file", R"({"path":"a.txt","n":[1,2.5,-3]})"}};
  se::TurnStart ts;
  ts.turn = 1;
  ts.flags = "x";
  const std::string text = write_with_journal(
      dir / "a.events.jsonl",
      {{se::UserMessage{"hi \"you\"\n"}, surface_op::Append{}},
       {se::CompactionSummary{CompactionCheckpoint::deterministic_floor("sum")}, surface_op::Replace{0, 1, 1}},
       {ts, surface_op::None{}},
       {am, surface_op::Append{}},
       {se::ToolResult{"c1", "body", std::string("denied")}, surface_op::Append{}}});
  std::vector<std::string> lines;
  // The line feed is left out of each piece. The condition assigns nl and stops when none is left,
  // so text after the last line feed would not be added; the writer's output has none.
  for (std::size_t pos = 0, nl; (nl = text.find('\n', pos)) != std::string::npos; pos = nl + 1)
    lines.push_back(text.substr(pos, nl - pos));
  // A sixth line that is skipped when intact, so the changed lines can also start from the
  // ignorable form.
  lines.push_back(R"({"ev":"no_such_kind","ignorable":true,"seq":1})");
  ASSERT_EQ(lines.size(), 6u);
  std::size_t records = 0, others = 0;
  for (const auto& line : lines) {
    for (std::size_t i = 0; i < line.size(); ++i) {
      // The replacements are mostly characters with a meaning in JSON, plus a digit, a letter and
      // a space. They can close a string early, break an escape, change a number or split a
      // two-byte character.
      for (char c : std::string_view("\"1 },x\\:[-")) {
        std::string m = line;
        m[i] = c;
        // The reference result: a line present means a record, a failure means bad, and neither of
        // the two means the line may be skipped. parse_journal_line must agree on the kind and on
        // the record's content.
        const LineRead value = read_journal_line(m);
        const LineParseKind want = value.line ? LineParseKind::Record
                                   : value.failed() ? LineParseKind::Bad
                                                    : LineParseKind::Ignorable;
        const LineParse got = parse_journal_line(m);
        ASSERT_EQ(got.kind, want) << m;
        ASSERT_EQ(got.record, value.line) << m;
        // Without these counts the test could pass while nearly all changed lines fell on one
        // side, leaving the other path unchecked.
        ++(want == LineParseKind::Record ? records : others);
      }
    }
  }
  // Both outcomes are well represented.
  EXPECT_GT(records, 100u);
  EXPECT_GT(others, 100u);
}

// A line is read as a parsed value, which keeps the last of repeated keys, the tag's too.
TEST(TurnJournalLine, RepeatedKeysKeepTheLast) {
  auto p = parse_journal_line(
      R"({"seq":1,"seq":2,"at":1,"ev":"no_such_kind","ev":"user_message","text":"a","text":"b",)"
      R"("surface":{"op":"append"}})");
  ASSERT_EQ(p.kind, LineParseKind::Record);
  EXPECT_EQ(p.record->seq, 2u);
  EXPECT_EQ(p.record->event, SessionEvent(se::UserMessage{"b"}));
}

TEST(TurnJournalDurableWrite, CreatesFoldersAndLeavesNoTemporary) {
  test::TempDir dir;
  auto p = dir / "a" / "b" / "c.events.jsonl";
  ASSERT_TRUE(write_file_durably(p, "one\n").has_value());
  // A second write replaces the content instead of adding to it, and works when the target already
  // exists.
  ASSERT_TRUE(write_file_durably(p, "two\n").has_value());
  EXPECT_EQ(slurp(p), "two\n");
  EXPECT_FALSE(fs::exists(dir / "a" / "b" / "c.events.jsonl.tmp"));
  // A folder where the temporary file would go makes the write fail and leaves the target.
  fs::create_directories(dir / "a" / "b" / "c.events.jsonl.tmp");
  EXPECT_FALSE(write_file_durably(p, "three\n").has_value());
  EXPECT_EQ(slurp(p), "two\n");
}

// ---- messages ----

JournalLine line(SessionEvent e, SurfaceOp s = surface_op::Append{}) {
  // Sets the event and the surface and leaves seq and at as a new JournalLine has them. The tests
  // below depend on the order of the records in the vector, not on their numbers.
  JournalLine l;
  l.event = std::move(e);
  l.surface = std::move(s);
  return l;
}
WireMessage msg(std::string role, std::string content) {
  WireMessage m;
  m.role = std::move(role);
  m.content = std::move(content);
  return m;
}
WireMessage tool_msg(std::string id, std::string content, ToolOutcome o) {
  auto m = msg("tool", std::move(content));
  m.tool_call_id = std::move(id);
  m.outcome = o;
  return m;
}
std::vector<std::string> contents(const std::vector<WireMessage>& ms) {
  std::vector<std::string> out;
  for (const auto& m : ms) out.push_back(m.content);
  return out;
}

TEST(JournalToMessages, CallAndAnswer) {
  EXPECT_TRUE(journal_to_messages({}).empty());
  se::AssistantMessage am{"let me look", {{"c1", "read_file", R"({"path":"x"})"}}, {}};
  // The system message has the None operation and still gives a message, placed in record order.
  // User text keeps its outer spaces.
  auto ms = journal_to_messages({line(se::UserMessage{"  hi  "}), line(am), line(se::ToolResult{"c1", "body", std::nullopt}),
                                 line(se::SystemMessage{"sys"}, surface_op::None{})});
  auto a = msg("assistant", "let me look");
  a.tool_calls = {{"c1", "read_file", R"({"path":"x"})"}};
  EXPECT_EQ(ms, (std::vector<WireMessage>{msg("user", "  hi  "), a, tool_msg("c1", "body", ToolOutcome::Ok), msg("system", "sys")}));
}

TEST(JournalToMessages, ToolErrorOutcomes) {
  struct Case {
    std::optional<std::string> error;
    ToolOutcome outcome;
  };
  // The exact word "denied" gives Denied. Another case, a longer phrase or an empty string is an
  // ordinary failure, so an empty error is not the same as no error.
  for (const auto& c : std::vector<Case>{{std::nullopt, ToolOutcome::Ok},
                                         {"denied", ToolOutcome::Denied},
                                         {"Denied", ToolOutcome::Failed},
                                         {"permission denied", ToolOutcome::Failed},
                                         {"", ToolOutcome::Failed}}) {
    SCOPED_TRACE(c.error.value_or("<none>"));
    auto ms = journal_to_messages({line(se::ToolResult{"c", "x", c.error})});
    ASSERT_EQ(ms.size(), 1u);
    EXPECT_EQ(ms[0].outcome, c.outcome);
  }
}

TEST(JournalToMessages, BlankAssistantTextWithoutCallsGivesNothing) {
  EXPECT_TRUE(journal_to_messages({line(se::AssistantMessage{"  \n", {}, {}})}).empty());
  // The same blank text is kept, unchanged, when the message carries a call. Dropping it would
  // leave the tool's answer without the call it belongs to.
  auto ms = journal_to_messages({line(se::AssistantMessage{"  \n", {{"c", "t", "{}"}}, {}})});
  ASSERT_EQ(ms.size(), 1u);
  EXPECT_EQ(ms[0].content, "  \n");
}

TEST(JournalToMessages, ReplaceClamping) {
  std::vector<JournalLine> eight;
  for (int i = 1; i <= 8; ++i) eight.push_back(line(se::UserMessage{std::to_string(i)}));
  auto summary = [](std::uint64_t s, std::uint64_t e) {
    // The range is half open and counts messages in the list built so far, not journal records or
    // their seq.
    return line(se::CompactionSummary{CompactionCheckpoint::model_written("S")}, surface_op::Replace{s, e, 0});
  };
  struct Case {
    const char* name;
    JournalLine last;
    std::vector<std::string> want;
  };
  // A start past the end is pulled back to the list's length, and an end below the start counts as
  // equal to it. With 8 messages, (3, 1) removes nothing and inserts S after the third, (12, 2)
  // becomes (8, 8) and appends, and (6, 99) becomes (6, 8) and replaces the last two. A notice has
  // no message of its own, so (1, 3) just takes out "2" and "3".
  const std::vector<Case> cases = {
      {"summary over [0, 5)", summary(0, 5), {"S", "6", "7", "8"}},
      {"start beyond the end", summary(20, 30), {"1", "2", "3", "4", "5", "6", "7", "8", "S"}},
      {"end below start", summary(3, 1), {"1", "2", "3", "S", "4", "5", "6", "7", "8"}},
      {"end below a start beyond", summary(12, 2), {"1", "2", "3", "4", "5", "6", "7", "8", "S"}},
      {"end beyond the list", summary(6, 99), {"1", "2", "3", "4", "5", "6", "S"}},
      {"notice only removes", line(se::Notice{JournalTypedNotice(notice::TurnRepaired{1})}, surface_op::Replace{1, 3, 0}),
       {"1", "4", "5", "6", "7", "8"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto records = eight;
    records.push_back(c.last);
    auto ms = journal_to_messages(records);
    EXPECT_EQ(contents(ms), c.want);
  }
  // A summary enters the conversation with the user role.
  auto ms = journal_to_messages({eight[0], summary(0, 1)});
  ASSERT_EQ(ms.size(), 1u);
  EXPECT_EQ(ms[0], msg("user", "S"));
}

TEST(JournalToMessages, TurnMarkersAddNothing) {
  se::TurnStart ts;
  ts.turn = 1;
  se::TurnEnd te;
  te.turn = 1;
  // Neither operation makes these records visible. This differs from Replace, where a notice still
  // removes its range.
  for (SurfaceOp s : {SurfaceOp(surface_op::Append{}), SurfaceOp(surface_op::None{})}) {
    auto ms = journal_to_messages({line(ts, s), line(se::WallNoteWritten{}, s),
                                   line(se::Notice{JournalTypedNotice(notice::TurnRepaired{1})}, s), line(te, s)});
    EXPECT_TRUE(ms.empty());
  }
}

// ---- recovery ----

class InterruptedTurnTest : public ::testing::Test {
 protected:
  // The checkpoint and the journal share a folder and a stem. Recovery is given the checkpoint's
  // path alone, so the journal must sit beside it under this name to be found.
  fs::path checkpoint() const { return dir_ / "abc.ckpt"; }
  fs::path journal() const { return dir_ / "abc.events.jsonl"; }
  static void set_mtime(const fs::path& p, time_t sec, long nsec) {
    // The two entries are the access time and the modification time. Nanoseconds are set directly
    // because the tests place the files a single nanosecond apart.
    struct timespec t[2] = {{sec, nsec}, {sec, nsec}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), t, 0), 0);
  }
  void write(const std::vector<std::pair<SessionEvent, SurfaceOp>>& events) { write_with_journal(journal(), events); }
  test::TempDir dir_;
};

se::TurnStart start(std::uint64_t n) {
  se::TurnStart t;
  t.turn = n;
  return t;
}
se::TurnEnd end(std::uint64_t n) {
  se::TurnEnd t;
  t.turn = n;
  return t;
}
// The end of a synthetic answer. The tests put "<" and the tool's name in front, giving
// "<run_command was interrupted: ...>".
const std::string kInterrupted = " was interrupted: Drav stopped before this tool answered, and the conversation was reopened>";

TEST_F(InterruptedTurnTest, OpenTurnCallsAreAnsweredAsInterrupted) {
  se::AssistantMessage am{"two calls", {{"a", "read_file", "{}"}, {"b", "run_command", R"({"cmd":"ls"})"}}, {}};
  write({{start(1), surface_op::None{}},
         {se::UserMessage{"go"}, surface_op::Append{}},
         {am, surface_op::Append{}},
         {se::ToolResult{"a", "A", std::nullopt}, surface_op::Append{}}});
  put(checkpoint(), "{}");
  // Times are set after both files are written, since a later write would move them. The journal
  // is one nanosecond newer than the checkpoint, which is enough for recovery.
  set_mtime(checkpoint(), 1000, 5);
  set_mtime(journal(), 1000, 6);
  auto got = recover_interrupted_turn(checkpoint());
  ASSERT_TRUE(got.has_value());
  auto a = msg("assistant", "two calls");
  a.tool_calls = {{"a", "read_file", "{}"}, {"b", "run_command", R"({"cmd":"ls"})"}};
  // Call "a" keeps its real answer and gets no second one. Call "b" had none when the journal
  // stopped, so a failed answer follows at the end.
  EXPECT_EQ(*got, (std::vector<WireMessage>{msg("user", "go"), a, tool_msg("a", "A", ToolOutcome::Ok),
                                            tool_msg("b", "<run_command" + kInterrupted, ToolOutcome::Failed)}));
  // Recovery changes no file.
  EXPECT_FALSE(fs::exists(dir_ / "abc.events.jsonl.corrupt"));
}

TEST_F(InterruptedTurnTest, WriteTimesDecide) {
  write({{start(1), surface_op::None{}}, {se::UserMessage{"go"}, surface_op::Append{}}});
  put(checkpoint(), "{}");
  struct Case {
    long journal_ns;
    bool recovered;
  };
  // The journal must be strictly newer than the checkpoint's 5 ns. Equal times mean the checkpoint
  // is taken as up to date and nothing is recovered.
  for (const auto& c : std::vector<Case>{{4, false}, {5, false}, {6, true}}) {
    SCOPED_TRACE(c.journal_ns);
    set_mtime(checkpoint(), 2000, 5);
    set_mtime(journal(), 2000, c.journal_ns);
    EXPECT_EQ(recover_interrupted_turn(checkpoint()).has_value(), c.recovered);
  }
  // Without a checkpoint the journal's messages come back.
  fs::remove(checkpoint());
  auto got = recover_interrupted_turn(checkpoint());
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, std::vector<WireMessage>{msg("user", "go")});
}

TEST_F(InterruptedTurnTest, NoJournalOrNoMessagesGiveNothing) {
  EXPECT_FALSE(recover_interrupted_turn(checkpoint()).has_value());
  // A journal that exists but yields no messages gives an empty optional, not an empty list.
  write({{start(1), surface_op::None{}}});
  EXPECT_FALSE(recover_interrupted_turn(checkpoint()).has_value());
}

TEST_F(InterruptedTurnTest, OpenTurnRules) {
  // No checkpoint is written in this test, so write times play no part and the turn markers alone
  // decide.
  se::AssistantMessage early{"", {{"x", "early_tool", "{}"}}, {}};
  se::AssistantMessage late{"", {{"y", "late_tool", "{}"}}, {}};
  // turn_start 3 then turn_end 2: turn 3 stays open, so its call is answered.
  write({{start(3), surface_op::None{}}, {early, surface_op::Append{}}, {end(2), surface_op::None{}}});
  auto got = recover_interrupted_turn(checkpoint());
  ASSERT_TRUE(got.has_value());
  ASSERT_EQ(got->size(), 2u);
  EXPECT_EQ((*got)[1], tool_msg("x", "<early_tool" + kInterrupted, ToolOutcome::Failed));

  // A closed turn adds nothing; a repeated turn_start collects from the first.
  fs::remove(journal());
  write({{start(1), surface_op::None{}}, {early, surface_op::Append{}}, {end(1), surface_op::None{}}});
  got = recover_interrupted_turn(checkpoint());
  ASSERT_TRUE(got.has_value());
  // The one message is the assistant's own. Call "x" has no answer in the journal, yet none is
  // added because its turn was closed.
  EXPECT_EQ(got->size(), 1u);
  fs::remove(journal());
  write({{start(4), surface_op::None{}}, {early, surface_op::Append{}}, {start(4), surface_op::None{}}, {late, surface_op::Append{}}});
  got = recover_interrupted_turn(checkpoint());
  ASSERT_TRUE(got.has_value());
  // Two assistant messages come first, then the answers in the order of the calls. If the second
  // turn_start began collecting afresh, "x" would stay unanswered and there would be three
  // messages.
  ASSERT_EQ(got->size(), 4u);
  EXPECT_EQ((*got)[2].tool_call_id, "x");
  EXPECT_EQ((*got)[3].tool_call_id, "y");
}

}  // namespace
}  // namespace drav::relay
