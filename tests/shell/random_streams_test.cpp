// Seeded random streams built from the sequences the terminal knows, plus raw noise:
// the invariants that must hold whatever a program prints.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "drav/shell/ansi.h"
#include "drav/shell/output_pipeline.h"
#include "drav/shell/terminal.h"

using namespace drav::shell;

namespace {

// Each piece is drawn from one of four kinds with equal chance, and nothing separates them, so a
// sequence one piece leaves open is finished or broken by whatever comes next. The same generator
// state gives the same stream, which is why the tests can name a failure by its round alone.
std::string random_stream(std::mt19937& rng, std::size_t pieces) {
  // Some entries are cut short: "\x1b[" has no final byte and "\xe2\x82" lacks the third byte of
  // its character. The parser has to carry that state into the next piece, and across feeds when
  // the stream ends there.
  static const char* kPieces[] = {
      "a", "xyz ", "\r", "\n", "\t", "\b", "\x07", "\x0b", "\x1b[", "\x1b]0;t\x07", "\x1b]8;;u\x1b\\", "\x1bP1q\x1b\\",
      "\x1b" "7", "\x1b" "8", "\x1b#8", "\x1bM", "\x1b" "c", "\x1b(B", "\x18", "\x1a", "\xc3\xa9", "\xe4\xb8\xad",
      "\xf0\x9f\x98\x80", "\xff", "\xe2\x82", "\x80", "\x1b[?1049h", "\x1b[?1049l", "\x1b[?47h", "\x1b[?25l",
      "\x1b[6n", "\x1b[c", "\x1b[>c", "\x1b[5n", "\x1b[?2004h", "\x1b[38;5;300m", "\x1b[38:2:1:2:3m",
      "\x1b[48;2;65535;0;0m", "\x1b[0m", "\x1b[1;31;42m",
  };
  static const char kFinals[] = "@ABCDEFGHJKLMPSTXcdefhlmnrsu`a";
  std::string out;
  for (std::size_t i = 0; i < pieces; ++i) {
    switch (rng() % 4) {
      case 0:
        out += kPieces[rng() % std::size(kPieces)];
        break;
      // Up to three parameters, about a third of them drawn from 0 to 99999 and so able to exceed
      // 16 bits. Two parameters drawn as 7 and 81234 with the final H give ESC [ 7;81234H, a
      // column far off any screen used here.
      case 1: {
        out += "\x1b[";
        if (rng() % 4 == 0) out += '?';
        int params = static_cast<int>(rng() % 4);
        for (int k = 0; k < params; ++k) {
          if (k) out += ';';
          out += std::to_string(rng() % 3 == 0 ? rng() % 100000 : rng() % 30);
        }
        // The subtraction keeps the literal's closing NUL out of the draw.
        out += kFinals[rng() % (sizeof kFinals - 1)];
        break;
      }
      case 2:
        out.push_back(static_cast<char>(rng() % 256));
        break;
      default:
        out.append(1 + rng() % 20, static_cast<char>('A' + rng() % 26));
    }
  }
  return out;
}

// The ASSERT macros need a function returning void, and a failed one leaves only this helper while
// the caller's loop runs on. The context string therefore has to tell which round and step failed.
void check_invariants(const TerminalGrid& g, const std::string& context) {
  ASSERT_GE(g.cols, 2u) << context;
  ASSERT_GE(g.rows, 2u) << context;
  // Widening cols first makes the product a size_t, whatever the width of the two fields.
  ASSERT_EQ(g.cell_count(), std::size_t{g.cols} * g.rows) << context;
  ASSERT_EQ(g.cells().size(), g.cell_count()) << context;
  ASSERT_LT(g.cursor_row, g.rows) << context;
  // The column stays below cols even after a character fills the last one; the wrap still owed is
  // held in the wrap_pending flag.
  ASSERT_LT(g.cursor_col, g.cols) << context;
  // scroll_bottom is the index of the region's last row, and the region spans at least two rows.
  // On a two-row grid only top 0 with bottom 1 passes.
  ASSERT_LT(g.scroll_top, g.scroll_bottom) << context;
  ASSERT_LT(g.scroll_bottom, g.rows) << context;
  // A saved screen must have the current cell count too, so a resize that changes only the visible
  // cells fails here.
  if (g.saved_primary) {
    ASSERT_EQ(g.saved_primary->size(), g.cell_count()) << context;
  }
}

TEST(TerminalGridRandomStreams, InvariantsHoldAcrossFeedsAndResizes) {
  std::mt19937 rng(12345);
  for (int round = 0; round < 300; ++round) {
    // Sizes 0 and 1 can be drawn here and in the resize below, while check_invariants wants at
    // least 2 each way, so both calls must raise small sizes.
    Terminal t = terminal_new(static_cast<std::uint16_t>(rng() % 100), static_cast<std::uint16_t>(rng() % 40));
    for (int feed = 0; feed < 8; ++feed) {
      std::string bytes = random_stream(rng, 40);
      std::string replies = terminal_feed(t, bytes);
      // terminal_feed hands the replies to its caller and must leave none in the grid, or the next
      // feed would return them again.
      EXPECT_TRUE(t.grid.replies.empty());
      check_invariants(t.grid, "round " + std::to_string(round));
      if (rng() % 3 == 0) {
        grid_resize(t.grid, static_cast<std::uint16_t>(rng() % 120), static_cast<std::uint16_t>(rng() % 50));
        check_invariants(t.grid, "resize in round " + std::to_string(round));
      }
    }
  }
}

TEST(TerminalGridRandomStreams, ChunkBoundariesNeverChangeTheResult) {
  std::mt19937 rng(99);
  for (int round = 0; round < 200; ++round) {
    std::string bytes = random_stream(rng, 60);
    Terminal whole = terminal_new(30, 8);
    std::string whole_replies = terminal_feed(whole, bytes);
    Terminal cut = terminal_new(30, 8);
    std::string cut_replies;
    for (std::size_t i = 0; i < bytes.size();) {
      // The last length may run past the end: with 5 bytes left and len 9, substr yields the 5 and
      // i then ends the loop.
      std::size_t len = 1 + rng() % 9;
      cut_replies += terminal_feed(cut, std::string_view(bytes).substr(i, len));
      i += len;
    }
    ASSERT_EQ(cut.grid.cells(), whole.grid.cells()) << "round " << round;
    ASSERT_EQ(cut.grid.cursor_row, whole.grid.cursor_row);
    ASSERT_EQ(cut.grid.cursor_col, whole.grid.cursor_col);
    ASSERT_EQ(cut_replies, whole_replies);
    // Equal generations mean the counter follows the content fed and not the number of feed calls.
    ASSERT_EQ(cut.grid.generation, whole.grid.generation);
  }
}

// The reference route: one byte a read, so every sequence goes through the parser's state
// machine, and text one character at a time through the general print.
class OneCharAtATime final : public EscapeHandler {
 public:
  explicit OneCharAtATime(TerminalGrid& grid) : grid_(grid) {}
  void print(char32_t ch) override { grid_.print(ch); }
  // Splitting the run here keeps GridPerformer's own print_ascii out of the reference, so a fault
  // in a bulk path cannot appear on both sides of the comparison.
  void print_ascii(std::string_view run) override {
    for (char c : run) grid_.print(static_cast<unsigned char>(c));
  }
  void execute(std::uint8_t control) override { grid_.execute(control); }
  void csi_dispatch(const CsiParams& params, std::string_view inter, char final) override {
    grid_.csi_dispatch(params, inter, final);
  }
  void esc_dispatch(std::string_view inter, char final) override { grid_.esc_dispatch(inter, final); }

 private:
  GridPerformer grid_;
};

// Output as full-screen programs and coloured listings print it: long runs that wrap,
// colours with many parameters (past what any fast path keeps), cursor moves and erases.
std::string program_stream(std::mt19937& rng, std::size_t pieces) {
  // The opening quarter of random pieces can leave modes, a scroll region or an open sequence
  // behind, so the program-like output does not start from a fresh terminal.
  std::string out = random_stream(rng, pieces / 4);
  for (std::size_t i = 0; i < pieces; ++i) {
    switch (rng() % 7) {
      case 0:
        for (std::size_t k = 1 + rng() % 120; k > 0; --k) out.push_back(static_cast<char>(' ' + rng() % 95));
        break;
      case 1: {
        out += "\x1b[";
        const int params = static_cast<int>(rng() % 40);
        // About one separator in five is a colon and one parameter in six is left empty, giving
        // forms such as ESC [ 38;;4:7m.
        for (int k = 0; k < params; ++k) {
          if (k) out += rng() % 5 ? ';' : ':';
          if (rng() % 6) out += std::to_string(rng() % 3 == 0 ? rng() % 300 : rng() % 50);
        }
        out += 'm';
        break;
      }
      case 2:
        // Zero and positions beyond a small screen are both in range, so the cursor move has to
        // clamp.
        out += "\x1b[" + std::to_string(rng() % 30) + ";" + std::to_string(rng() % 90) + "H";
        break;
      case 3:
        out += "\x1b[" + std::to_string(rng() % 3) + "JK"[rng() % 2];
        break;
      case 4:
        out += "\r\n\b\t\x0f\x7f"[rng() % 6];
        break;
      case 5:
        out += "\xe4\xb8\xad\xc3\xa9";  // a wide and a narrow character
        break;
      default:
        out += random_stream(rng, 2);
    }
  }
  return out;
}

// Pen, pending wrap and scroll region are compared along with the cells, since a difference in
// them would show on screen only after later output. State not listed, such as saved_primary, is
// not compared directly.
struct Screen {
  std::vector<Cell> cells;
  GridPos cursor;
  std::uint32_t fg, bg;
  bool bold, inverse, wrap_pending, alt_screen;
  std::uint32_t scroll_top, scroll_bottom;
  std::uint64_t generation;
  std::string replies;
  friend bool operator==(const Screen&, const Screen&) = default;
};

Screen screen_of(const TerminalGrid& g, std::string replies) {
  // The values are matched to Screen's fields by position. The four bools would swap without a
  // compile error, so keep both orders the same.
  return {g.cells(), {g.cursor_row, g.cursor_col}, g.pen_fg, g.pen_bg, g.bold, g.inverse, g.wrap_pending,
          g.alt_screen, g.scroll_top, g.scroll_bottom, g.generation, std::move(replies)};
}

TEST(TerminalGridRandomStreams, WholeAndCutFeedsMatchTheOneByteStateMachineRoute) {
  std::mt19937 rng(2026);
  for (int round = 0; round < 400; ++round) {
    const std::string bytes = program_stream(rng, 80);
    const auto cols = static_cast<std::uint16_t>(2 + rng() % 100);
    const auto rows = static_cast<std::uint16_t>(2 + rng() % 30);

    Terminal ref = terminal_new(cols, rows);
    OneCharAtATime slow(ref.grid);
    // Feeding the parser directly bypasses terminal_feed, so the replies pile up in ref.grid and
    // are read from there for the snapshot.
    for (char c : bytes) ref.parser.feed(std::string_view(&c, 1), slow);
    const Screen want = screen_of(ref.grid, ref.grid.replies);

    Terminal whole = terminal_new(cols, rows);
    const std::string whole_replies = terminal_feed(whole, bytes);
    ASSERT_TRUE(screen_of(whole.grid, whole_replies) == want) << "whole feed, round " << round;

    Terminal cut = terminal_new(cols, rows);
    std::string cut_replies;
    for (std::size_t i = 0; i < bytes.size();) {
      // Half the cuts are at most 8 bytes and split sequences; the others reach 300 and leave long
      // runs whole.
      const std::size_t len = 1 + rng() % (rng() % 2 ? 8 : 300);
      cut_replies += terminal_feed(cut, std::string_view(bytes).substr(i, len));
      i += len;
    }
    ASSERT_TRUE(screen_of(cut.grid, cut_replies) == want) << "cut feed, round " << round;
  }
}

// A line feed on the last row brings in a blank line, whatever the line pushed off held:
// after any output, as many line feeds as the screen has rows leave nothing but default
// blanks (the primary screen, the whole screen as the region, the default pen).
TEST(TerminalGridRandomStreams, LineFeedsAtTheFootLeaveOnlyBlankRows) {
  std::mt19937 rng(31);
  for (int round = 0; round < 400; ++round) {
    const auto cols = static_cast<std::uint16_t>(2 + rng() % 100);
    const auto rows = static_cast<std::uint16_t>(2 + rng() % 30);
    Terminal t = terminal_new(cols, rows);
    for (int feed = 0; feed < 4; ++feed) {
      (void)terminal_feed(t, rng() % 2 ? program_stream(rng, 60) : random_stream(rng, 60));
      if (rng() % 4 == 0) grid_resize(t.grid, static_cast<std::uint16_t>(rng() % 120), static_cast<std::uint16_t>(rng() % 40));
    }
    // The size is read from the grid because a resize may have changed it. The cursor move comes
    // last, as setting the region homes the cursor on VT terminals. With 24 rows, the first line
    // feed from row 24 pushes off the top row and the 24th pushes off the last old one.
    std::string wipe = "\x1b[?1049l\x1b[0m\x1b[r\x1b[" + std::to_string(t.grid.rows) + ";1H";
    wipe.append(t.grid.rows, '\n');
    (void)terminal_feed(t, wipe);
    const std::vector<Cell> cells = t.grid.cells();
    // Cells are stored row by row: with 80 columns, index 165 is row 2, column 5, both counted
    // from zero.
    for (std::size_t i = 0; i < cells.size(); ++i)
      ASSERT_TRUE(cells[i] == kDefaultBlank) << "round " << round << ", row " << i / t.grid.cols << ", column "
                                             << i % t.grid.cols << " holds U+" << std::hex << cells[i].ch;
  }
}

// Lossy decoding leaves valid text as it is, so the decoder serves as its own check. The
// comparison must stay on the left, because it runs the decode that fills carry.
bool valid_utf8(std::string_view s) {
  std::string carry;
  return decode_utf8_lossy_chunk(carry, s) == s && carry.empty();
}

TEST(OutputPipelineUtf8Lossy, RandomBytesGiveTheSameValidTextAtEverySplit) {
  std::mt19937 rng(5);
  for (int round = 0; round < 300; ++round) {
    std::string bytes;
    std::size_t len = rng() % 40;
    // Two bytes in three are 0x80 or above, so lead and continuation bytes often meet in valid,
    // broken and unfinished characters.
    for (std::size_t i = 0; i < len; ++i) bytes.push_back(static_cast<char>(rng() % 3 ? 0x80 + rng() % 0x80 : rng() % 0x80));
    std::string carry;
    std::string whole = decode_utf8_lossy_chunk(carry, bytes);
    ASSERT_TRUE(valid_utf8(whole));
    // Both ends are included, so an empty first or second chunk must change nothing either.
    for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
      std::string c2;
      std::string split = decode_utf8_lossy_chunk(c2, std::string_view(bytes).substr(0, cut));
      split += decode_utf8_lossy_chunk(c2, std::string_view(bytes).substr(cut));
      ASSERT_EQ(split, whole) << "round " << round << " cut " << cut;
      ASSERT_EQ(c2, carry);
    }
  }
}

TEST(StyledLinesAnsiLines, RandomOutputLinesMatchStripAnsi) {
  std::mt19937 rng(8);
  for (int round = 0; round < 300; ++round) {
    std::string carry;
    // An unfinished character at the end stays in carry and is dropped, so both routes below get
    // the same text.
    std::string text = decode_utf8_lossy_chunk(carry, random_stream(rng, 50));
    auto lines = ansi_to_lines(text);
    std::string joined;
    for (const auto& line : lines) {
      std::string cat;
      for (const auto& span : line.spans) {
        ASSERT_FALSE(span.text.empty());
        ASSERT_EQ(span.text.find('\n'), std::string::npos);
        cat += span.text;
      }
      ASSERT_EQ(cat, line.text);
      joined += line.text + "\n";
    }
    std::string plain = strip_ansi(text);
    // Every line gains a newline in joined, so plain needs one at its end: "a\nb" becomes
    // "a\nb\n". Empty text is left alone, which requires ansi_to_lines to return no lines for it.
    if (!plain.empty() && plain.back() != '\n') plain += '\n';
    ASSERT_EQ(joined, plain) << "round " << round;
  }
}

}  // namespace
