// Replays byte files into a terminal in fixed-size slices and prints each screen.
//   vt-replay [--cols N] [--rows N] [--chunk N] [--cells | --replies | --full] FILE...
// --cells prints every non-blank cell with its codes and the cursor; --replies prints the
// console replies in hex; --full prints every row (trailing blanks removed) and then
// "cursor ROW COL". A FILE of the form @LIST names the files, one a line.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "drav/shell/terminal.h"

using namespace drav::shell;

namespace {

// Feeds each named file through a terminal of its own and prints the result in the chosen form.
// The arguments are read in full before any file is replayed, so a bad option prints nothing but
// the usage text, and a later mode option overrides an earlier one. Replies are gathered across
// all slices, while the other modes look only at the grid left after the last slice. The exit code
// is 2 for bad usage and 1 for a file that cannot be read.
int usage() {
  std::fprintf(stderr, "usage: vt-replay [--cols N] [--rows N] [--chunk N] [--cells | --replies | --full] FILE...\n");
  return 2;
}

// Accepts a decimal number from 1 to max with nothing after it: "80" passes, "80x" fails because
// parsing stops at the x, and "0" is refused. On failure out keeps its old value.
bool number(const char* text, unsigned long max, unsigned long& out) {
  char* end = nullptr;
  unsigned long v = std::strtoul(text, &end, 10);
  if (!text[0] || *end || v == 0 || v > max) return false;
  out = v;
  return true;
}

enum class Mode { Screen, Cells, Replies, Full };

int replay(const std::string& file, unsigned long cols, unsigned long rows, unsigned long chunk, Mode mode) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "vt-replay: cannot read %s\n", file.c_str());
    return 1;
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), {});

  Terminal term = terminal_new(static_cast<std::uint16_t>(cols), static_cast<std::uint16_t>(rows));
  std::string all_replies;
  // Slices ignore content, so an escape sequence or a UTF-8 character may be split between two
  // feeds. Ten bytes with a chunk of 4 go in as 4, 4 and 2, since substr stops at the end. A chunk
  // of 0 would loop forever; the argument check rules it out.
  for (std::size_t i = 0; i < bytes.size(); i += chunk)
    all_replies += terminal_feed(term, std::string_view(bytes).substr(i, chunk));

  const TerminalGrid& g = term.grid;
  if (mode == Mode::Replies) {
    for (unsigned char c : all_replies) std::printf("%02x", c);
    std::printf("\n");
  } else if (mode == Mode::Cells) {
    for (std::uint32_t r = 0; r < g.rows; ++r) {
      for (std::uint32_t c = 0; c < g.cols; ++c) {
        const Cell& cell = g.at(r, c);
        if (cell == kDefaultBlank) continue;
        std::string ch;
        append_utf8(ch, cell.ch);
        std::printf("%u,%u U+%04X '%s' fg=%u bg=%u bold=%u%s\n", r, c, cell.ch, ch.c_str(), cell.fg, cell.bg,
                    cell.bold, cell.inverse ? " inverse" : "");
      }
    }
    std::printf("cursor %u,%u%s\n", g.cursor_row, g.cursor_col, g.wrap_pending ? " wrap" : "");
  } else if (mode == Mode::Full) {
    for (const std::string& row : row_texts(g, 0, g.rows)) std::printf("%s\n", row.c_str());
    std::printf("cursor %u %u\n", g.cursor_row, g.cursor_col);
  } else {
    std::string text = screen_text(g);
    // An empty screen prints nothing at all, not even a line feed.
    if (!text.empty()) {
      std::fwrite(text.data(), 1, text.size(), stdout);
      std::printf("\n");
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned long cols = 80, rows = 24, chunk = 4096;
  Mode mode = Mode::Screen;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Takes the argument after the option and moves i past it. The bound is tested first, so an
    // option standing last fails without reading beyond argv.
    auto value = [&](unsigned long& out, unsigned long max) {
      return i + 1 < argc && number(argv[++i], max, out);
    };
    if (arg == "--cols") {
      if (!value(cols, 65535)) return usage();
    } else if (arg == "--rows") {
      if (!value(rows, 65535)) return usage();
    } else if (arg == "--chunk") {
      if (!value(chunk, 1ul << 30)) return usage();
    } else if (arg == "--cells") {
      mode = Mode::Cells;
    } else if (arg == "--replies") {
      mode = Mode::Replies;
    } else if (arg == "--full") {
      mode = Mode::Full;
    } else if (arg.rfind("--", 0) != 0 && arg.size() > 1 && arg[0] == '@') {
      // A lone "@" does not get here and counts as a file name. Lines are taken whole, spaces
      // included, and a line that itself starts with "@" is not expanded again.
      std::ifstream list(arg.substr(1));
      if (!list) {
        std::fprintf(stderr, "vt-replay: cannot read %s\n", arg.c_str() + 1);
        return 1;
      }
      for (std::string line; std::getline(list, line);)
        if (!line.empty()) files.push_back(line);
    } else if (arg.rfind("--", 0) != 0) {
      files.push_back(arg);
    } else {
      return usage();
    }
  }
  if (files.empty()) return usage();
  // The first file that cannot be read ends the run, and the files after it are not replayed.
  for (const std::string& file : files)
    if (int rc = replay(file, cols, rows, chunk, mode)) return rc;
  return 0;
}
