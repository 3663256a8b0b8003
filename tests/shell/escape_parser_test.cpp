/*
 * Runs byte streams through EscapeParser and compares the callbacks it makes with an expected log.
 * Recorder writes each callback as a token, and parse and printed feed a stream whole or in pieces
 * to one parser, so the same expected string serves for every way of cutting the input. Tables
 * cover control sequences, strings, parameter limits and broken UTF-8. Separate tests look at the
 * parameter accessors and at how printable runs are handed over.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <utility>

#include "drav/shell/escape_parser.h"
#include "drav/shell/grid.h"

using drav::shell::CsiParams;
using drav::shell::EscapeHandler;
using drav::shell::EscapeParser;

namespace {

// Writes every callback as a short token: text runs merge, so tests see what was printed.
class Recorder : public EscapeHandler {
 public:
  std::string log;
  // The log merges neighbouring text, so it can't show how many calls delivered a run; this count
  // can.
  int ascii_calls = 0;

  void print(char32_t ch) override {
    open_text();
    drav::shell::append_utf8(log, ch);
  }
  void print_ascii(std::string_view run) override {
    ++ascii_calls;
    open_text();
    log += run;
  }
  void execute(std::uint8_t c) override {
    close_text();
    char buf[8];
    std::snprintf(buf, sizeof buf, "X%02x ", c);
    log += buf;
  }
  // The token reads C[intermediates|parameters|final], with a semicolon between parameters and a
  // colon between the sub-parameters of one. A private marker arrives with the intermediates: ESC
  // [ ? 1049 h is logged as C[?|1049|h].
  void csi_dispatch(const CsiParams& params, std::string_view inter, char final) override {
    close_text();
    log += "C[";
    log += inter;
    log += '|';
    for (std::size_t i = 0; i < params.size(); ++i) {
      if (i) log += ';';
      auto sub = params.param(i);
      for (std::size_t k = 0; k < sub.size(); ++k) {
        if (k) log += ':';
        log += std::to_string(sub[k]);
      }
    }
    log += '|';
    log += final;
    log += "] ";
  }
  void esc_dispatch(std::string_view inter, char final) override {
    close_text();
    log += "E[";
    log += inter;
    log += final;
    log += "] ";
  }
  void osc_dispatch() override {
    close_text();
    log += "O ";
  }

  // Call this last: it closes a quote left open by trailing text, without which the log would lack
  // its final token end.
  std::string done() {
    close_text();
    return log;
  }

 private:
  bool in_text_ = false;
  // The opening quote is written only on the first print after another callback, so a character
  // split across feeds or a run delivered in parts gives the same log as one call.
  void open_text() {
    if (!in_text_) log += "'";
    in_text_ = true;
  }
  void close_text() {
    if (in_text_) log += "' ";
    in_text_ = false;
  }
};

std::string parse(std::string_view bytes, std::size_t chunk = 0) {
  EscapeParser parser;
  Recorder rec;
  // A chunk of 0 means the whole input in one feed. It is replaced before the loop, which would
  // never advance with a step of 0.
  if (chunk == 0) chunk = bytes.size() ? bytes.size() : 1;
  for (std::size_t i = 0; i < bytes.size(); i += chunk) parser.feed(bytes.substr(i, chunk), rec);
  return rec.done();
}

struct Case {
  const char* name;
  std::string bytes;
  std::string expected;
};

const std::vector<Case>& cases() {
  static const std::vector<Case> kCases = {
      {"plain text", "hello", "'hello' "},
      {"controls", "a\r\nb\x07", "'a' X0d X0a 'b' X07 "},
      {"del ignored", "a\x7f" "b", "'ab' "},
      {"sgr", "\x1b[1;31m", "C[|1;31|m] "},
      {"no params", "\x1b[m", "C[||m] "},
      {"empty params are zero", "\x1b[;5;H", "C[|0;5;0|H] "},
      {"colon sub-parameters", "\x1b[38:2:1:2:3m", "C[|38:2:1:2:3|m] "},
      {"empty sub-parameter", "\x1b[4::1m", "C[|4:0:1|m] "},
      {"saturates at 65535", "\x1b[99999999A", "C[|65535|A] "},
      {"private marker", "\x1b[?1049h", "C[?|1049|h] "},
      {"private marker and intermediate", "\x1b[>1 q", "C[> |1|q] "},
      {"marker after a parameter ignores the sequence", "\x1b[1?hX", "'X' "},
      {"third intermediate ignores the sequence", "\x1b[1 !\"pX", "'X' "},
      {"two intermediates dispatch", "\x1b[ !p", "C[ !||p] "},
      {"control inside csi executes", "\x1b[1\n2A", "X0a C[|12|A] "},
      {"esc with intermediate", "\x1b(B", "E[(B] "},
      {"esc three intermediates ignored", "\x1b( !\"BX", "'X' "},
      {"esc hash 8", "\x1b#8", "E[#8] "},
      {"decsc", "\x1b" "7", "E[7] "},
      {"osc ended by bel", "\x1b]0;title\x07" "after", "O 'after' "},
      {"osc ended by st", "\x1b]2;t\x1b\\x", "O E[\\] 'x' "},
      {"osc keeps utf-8 inside", "\x1b]0;caf\xc3\xa9\x07" "z", "O 'z' "},
      {"dcs discarded", "\x1bP1$qm\x1b\\z", "E[\\] 'z' "},
      {"apc discarded", "\x1b_hidden\x1b\\z", "E[\\] 'z' "},
      {"can aborts csi", "\x1b[12\x18" "A", "X18 'A' "},
      {"sub aborts osc", "\x1b]0;t\x1a" "A", "O X1a 'A' "},
      {"esc restarts a sequence", "\x1b[12\x1b[3A", "C[|3|A] "},
      {"utf-8", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "'café € 😀' "},
      {"lone continuation", "a\x80" "b", "'a\xef\xbf\xbd" "b' "},
      {"invalid leads", "\xc0\xc1\xf5\xff", "'\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd' "},
      {"truncated sequence then ascii", "\xe2\x82" "A", "'\xef\xbf\xbd" "A' "},
      {"surrogate is invalid", "\xed\xa0\x80", "'\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd' "},
      {"overlong three-byte", "\xe0\x80\x80", "'\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd' "},
      {"above U+10FFFF", "\xf4\x90\x80\x80", "'\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd' "},
      {"broken by a control", "\xe2\x82\n", "'\xef\xbf\xbd' X0a "},
      {"broken by esc", "\xf0\x9f\x1b[m", "'\xef\xbf\xbd' C[||m] "},
      {"high bytes ignored inside csi", "\x1b[3\xc3\xa9" "1m", "C[|31|m] "},
  };
  return kCases;
}

TEST(EscapeParser, TableOfStreams) {
  for (const Case& c : cases()) {
    EXPECT_EQ(parse(c.bytes), c.expected) << c.name;
  }
}

// Reads are cut anywhere: every chunk size gives the same callbacks.
TEST(EscapeParser, StateSurvivesEverySplit) {
  for (const Case& c : cases()) {
    for (std::size_t chunk = 1; chunk <= 4; ++chunk) {
      EXPECT_EQ(parse(c.bytes, chunk), c.expected) << c.name << " chunk " << chunk;
    }
  }
}

TEST(EscapeParser, SplitFourByteCharacterAtEveryPoint) {
  const std::string bytes = "x\xf0\x9f\x98\x80y";
  // The first and last cuts give an empty feed before or after the full text, which must change
  // nothing.
  for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
    EscapeParser parser;
    Recorder rec;
    parser.feed(std::string_view(bytes).substr(0, cut), rec);
    parser.feed(std::string_view(bytes).substr(cut), rec);
    EXPECT_EQ(rec.done(), "'x😀y' ") << "cut " << cut;
  }
}

TEST(EscapeParser, ParametersPastThirtyTwoAreDroppedAndTheSequenceDispatches) {
  std::string seq = "\x1b[";
  // The loop leaves a semicolon after 40, so the sequence has even more parameters than numbers.
  // Values 33 to 40 must neither overwrite the 32 kept nor stop the final m from being dispatched.
  for (int i = 1; i <= 40; ++i) seq += std::to_string(i) + ";";
  seq += "m";
  std::string expected = "C[|";
  for (int i = 1; i <= 32; ++i) expected += std::to_string(i) + (i < 32 ? ";" : "");
  expected += "|m] ";
  EXPECT_EQ(parse(seq), expected);
}

// With plenty of input after a sequence its parameters are read without bound checks: the
// numbers must come out as they do at the end of a read.
TEST(EscapeParser, ParametersReadAlikeWithMuchInputBehind) {
  std::string twenty = "\x1b[";
  std::string twenty_expected = "C[|";
  // Twenty multiples of 7, from 7 to 140, mix one, two and three digits in a single long list.
  for (int i = 1; i <= 20; ++i) {
    twenty += std::to_string(i * 7) + (i < 20 ? ";" : "m");
    twenty_expected += std::to_string(i * 7) + (i < 20 ? ";" : "|m] ");
  }
  const std::vector<std::pair<std::string, std::string>> table = {
      {"\x1b[99999999A", "C[|65535|A] "},
      {"\x1b[65535;65536;99999m", "C[|65535;65535;65535|m] "},
      {"\x1b[7;100000m", "C[|7;65535|m] "},
      {"\x1b[000000031m", "C[|31|m] "},
      {"\x1b[12345;6789;012;3:4m", "C[|12345;6789;12;3:4|m] "},
      {"\x1b[1;38;2;10;20;30m", "C[|1;38;2;10;20;30|m] "},
      {"\x1b[38;5;255m", "C[|38;5;255|m] "},
      {"\x1b[;5;H", "C[|0;5;0|H] "},
      {"\x1b[4::1m", "C[|4:0:1|m] "},
      {"\x1b[1;m", "C[|1;0|m] "},
      {"\x1b[1?h", ""},
      {"\x1b[1\n2A", "X0a C[|12|A] "},
      {"\x1b[3\xc3\xa9" "1m", "C[|31|m] "},
      {"\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16m", "C[|1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16|m] "},
      {twenty, twenty_expected},
  };
  // The newline and the 128 letters also show where each sequence ended: had the parser stopped
  // too early or too late, the control token or the text after it would differ.
  const std::string tail(128, 'z');
  for (const auto& [bytes, expected] : table) {
    const std::string want = expected + "X0a '" + tail + "' ";
    EXPECT_EQ(parse(bytes + "\n" + tail), want) << bytes.substr(1);
    // Fed byte by byte, no read has input behind the sequence, so both ways of reading parameters
    // must agree on the same log.
    EXPECT_EQ(parse(bytes + "\n" + tail, 1), want) << bytes.substr(1) << " byte by byte";
  }
}

TEST(EscapeParser, DerivedParameterLists) {
  // Copies the lists out inside the callback and replaces the earlier ones, so that one probe can
  // serve both feeds.
  struct Probe : EscapeHandler {
    std::vector<std::uint16_t> flat, first;
    void print(char32_t) override {}
    void execute(std::uint8_t) override {}
    void esc_dispatch(std::string_view, char) override {}
    void csi_dispatch(const CsiParams& p, std::string_view, char) override {
      flat.assign(p.flat().begin(), p.flat().end());
      first.clear();
      for (std::size_t i = 0; i < p.size(); ++i) first.push_back(p.first(i));
      first.push_back(p.first(p.size()));  // past the end reads as 0
    }
  } probe;
  EscapeParser parser;
  parser.feed(std::string_view("\x1b[38:2:1:2:3;1m"), probe);
  EXPECT_EQ(probe.flat, (std::vector<std::uint16_t>{38, 2, 1, 2, 3, 1}));
  // The colon form is a single parameter with five values, so first gives 38 for it, then 1, then
  // 0 past the end.
  EXPECT_EQ(probe.first, (std::vector<std::uint16_t>{38, 1, 0}));
  parser.feed(std::string_view("\x1b[38;2;1;2;3;1m"), probe);
  // With semicolons the six numbers are six parameters, yet the flat list is the same, so code
  // that reads it need not tell the two forms apart.
  EXPECT_EQ(probe.flat, (std::vector<std::uint16_t>{38, 2, 1, 2, 3, 1}));
}

// Printable runs reach the handler whole, not byte by byte.
TEST(EscapeParser, PrintableRunsArriveInOneCall) {
  EscapeParser parser;
  Recorder rec;
  std::string line(3000, 'a');
  parser.feed(line + "\r\n" + line, rec);
  // One call for each line of 3000 letters, with the carriage return and line feed between them
  // ending the first.
  EXPECT_EQ(rec.ascii_calls, 2);
}

}  // namespace

namespace {

// A lead byte that narrows its second byte's range (E0, ED, F0, F4) must not narrow the
// characters after a broken sequence. Expected texts are Python's
// bytes.decode("utf-8", "replace") of the same bytes.
struct NarrowedCase {
  const char* name;
  std::string bytes;
  std::string text;
};

const std::vector<NarrowedCase>& narrowed_cases() {
  static const std::string R = "\xef\xbf\xbd";
  // In the first case ED allows only 80 to 9F as its second byte, so A0 breaks it and three U+FFFD
  // follow. C3 then needs the full range again: its A9 lies above 9F and would be refused if the
  // narrow range had stayed in force.
  static const std::vector<NarrowedCase> kCases = {
      {"surrogate lead then e-acute", "\xed\xa0\x80\xc3\xa9", R + R + R + "\xc3\xa9"},
      {"overlong three-byte lead then ascii and two-byte", "\xe0\x9f\x41\xc4\x94", R + R + "A\xc4\x94"},
      {"past U+10FFFF then e-acute and a CJK character", "\xf4\x90\x80\x80\xc3\xa9\xe6\x97\xa5",
       R + R + R + R + "\xc3\xa9\xe6\x97\xa5"},
      {"overlong four-byte lead then e-acute", "\xf0\x80\xc3\xa9", R + R + "\xc3\xa9"},
      {"broken two-byte lead before a valid E0 sequence", "\xc2\xe0\xa0\x80\x41", R + "\xe0\xa0\x80" "A"},
  };
  return kCases;
}

// Cuts are offsets in ascending order, as each piece runs from the previous cut to the next. Equal
// cuts give an empty feed, and no cuts at all feed the input whole.
std::string printed(std::string_view bytes, const std::vector<std::size_t>& cuts) {
  EscapeParser parser;
  Recorder rec;
  std::size_t at = 0;
  for (std::size_t cut : cuts) {
    parser.feed(bytes.substr(at, cut - at), rec);
    at = cut;
  }
  parser.feed(bytes.substr(at), rec);
  return rec.done();
}

TEST(EscapeParserUtf8, NarrowedRangeEndsWithTheBrokenSequenceAtEverySplit) {
  for (const auto& c : narrowed_cases()) {
    const std::string want = "'" + c.text + "' ";
    const std::size_t n = c.bytes.size();
    EXPECT_EQ(printed(c.bytes, {}), want) << c.name;
    for (std::size_t a = 0; a <= n; ++a) {
      // Starting b at a includes pairs that meet, so the stream is tried in one, two and three
      // pieces, with empty ones among them.
      for (std::size_t b = a; b <= n; ++b) {
        EXPECT_EQ(printed(c.bytes, {a, b}), want) << c.name << " cut at " << a << " and " << b;
      }
    }
    for (std::size_t chunk = 1; chunk <= n; ++chunk) EXPECT_EQ(parse(c.bytes, chunk), want) << c.name << " chunk " << chunk;
  }
}

}  // namespace
