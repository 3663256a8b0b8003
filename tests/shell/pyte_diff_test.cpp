// Differential check against an independent emulator (python3-pyte): seeded streams of
// the sequences both treat alike; every cell's character and the cursor must agree.
// Left out on purpose, where this terminal keeps its own rules: a print after an SGR on
// a full row, ECH past the row end, the alternate screen, SU/SD and ESC # 8; cursor moves
// while a scroll region is set (the reference clamps them to the region); and IL/DL,
// which the reference gets wrong next to empty rows; ICH, whose cells the reference keeps
// past the right edge (a later DCH brings them back). Tables and recorded fixtures cover those.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "drav/shell/terminal.h"

using namespace drav::shell;
namespace fs = std::filesystem;

namespace {

constexpr int kCols = 80;
constexpr int kRows = 24;

std::string csi(const std::string& body) { return "\x1b[" + body; }

std::string random_sgr(std::mt19937& rng) {
  switch (rng() % 6) {
    case 0: return csi(std::to_string(30 + rng() % 8) + ";" + std::to_string(40 + rng() % 8) + "m");
    case 1: return csi("38;5;" + std::to_string(rng() % 256) + "m");
    case 2: return csi("38;2;" + std::to_string(rng() % 256) + ";" + std::to_string(rng() % 256) + ";" +
                       std::to_string(rng() % 256) + "m");
    case 3: return csi("1m");
    case 4: return csi("0m");
    default: return csi(std::to_string(90 + rng() % 8) + "m");
  }
}

std::string word(std::mt19937& rng, int len) {
  static const char* kChars[] = {"a", "b", "Z", "0", "-", "#", "~", " ", "\xc3\xa9", "\xc3\xbc", "\xe2\x82\xac"};
  std::string out;
  for (int i = 0; i < len; ++i) out += kChars[rng() % std::size(kChars)];
  return out;
}

std::string random_unit(std::mt19937& rng) {
  const int r = static_cast<int>(rng() % kRows);
  const int c = static_cast<int>(rng() % (kCols - 1));
  std::string out = csi(std::to_string(r + 1) + ";" + std::to_string(c + 1) + "H");
  const int n = rng() % 5 == 0 ? static_cast<int>(rng() % 100) : static_cast<int>(rng() % 6);
  const std::string ns = std::to_string(n);
  switch (rng() % 20) {
    case 0:
    case 1:
    case 2: out += random_sgr(rng) + word(rng, static_cast<int>(rng() % (kCols - 1 - c)) + 1); break;
    case 3: out += word(rng, static_cast<int>(rng() % 300) + 1); break;
    case 4: out += rng() % 2 ? "\r\n" : "\n"; out.append(rng() % 3, '\n'); out += word(rng, 3); break;
    case 5: out += csi(ns + "ABCD"[rng() % 4]) + word(rng, 1); break;
    case 6: out += csi(ns + "EFGd"[rng() % 4]) + word(rng, 1); break;  // no HPA there
    case 7: out += csi(std::to_string(rng() % 3) + "J"); break;
    case 8: out += csi(std::to_string(rng() % 3) + "K"); break;
    case 9: out += word(rng, 3) + "\r" + csi(std::to_string(rng() % 3) + "K"); break;
    case 10: out += csi(ns + "P"); break;
    case 11: out += "\r" + std::string(1 + rng() % 40, '\n') + word(rng, 2); break;
    case 12: {
      // A region only for this unit: cursor moves and restores clamp differently inside
      // regions in the reference, so none stays set across units.
      int top = static_cast<int>(rng() % kRows) + 1;
      int bottom = static_cast<int>(rng() % kRows) + 1;
      out += csi(std::to_string(top) + ";" + std::to_string(bottom) + "r");
      out += csi(std::to_string(std::min(top, bottom)) + ";1H") + word(rng, 2);
      for (int k = static_cast<int>(rng() % 6); k > 0; --k) {
        switch (rng() % 3) {
          case 0: out += "\r\n" + word(rng, 3); break;
          case 1: out += "\x1bM" + word(rng, 1); break;
          default: out += std::string(rng() % 30, '\n') + word(rng, 2); break;
        }
      }
      out += csi("1;" + std::to_string(kRows) + "r");  // the reference reads a bare CSI r differently
      break;
    }
    case 13: out += "\x1bM" + word(rng, 1); break;
    case 14: out += "\x1b" "7" + csi("5;5H") + "x\x1b" "8" + word(rng, 1); break;
    case 15: out += csi(std::to_string(1 + rng() % (kCols - c)) + "X"); break;
    case 16: out += std::string(1 + rng() % 3, '\t') + word(rng, 1); break;
    case 17: out += std::string(1 + rng() % 3, '\b') + word(rng, 1); break;
    case 18: out += "\x1b]0;title " + word(rng, 4) + "\x07" + word(rng, 2); break;
    default: out += random_sgr(rng) + "\r" + word(rng, static_cast<int>(rng() % 20)); break;
  }
  return out;
}

std::string our_screen(const std::string& bytes) {
  Terminal t = terminal_new(kCols, kRows);
  terminal_feed(t, bytes);
  std::string out;
  for (const std::string& row : row_texts(t.grid, 0, t.grid.rows)) out += row + "\n";
  out += "cursor " + std::to_string(t.grid.cursor_row) + " " + std::to_string(t.grid.cursor_col) + "\n";
  return out;
}

bool have_pyte() { return std::system("/usr/bin/python3 -c 'import pyte' 2>/dev/null") == 0; }

TEST(TerminalGridPyteDiff, GeneratedStreamsMatchAReferenceEmulator) {
  if (!have_pyte()) GTEST_SKIP() << "python3-pyte is not installed";
  // DRAV_PYTE_STREAMS asks for a deeper run than the default.
  int kStreams = 1500;
  if (const char* n = std::getenv("DRAV_PYTE_STREAMS")) kStreams = std::max(1, std::atoi(n));
  std::mt19937 rng(1);
  fs::path dir = fs::temp_directory_path() / ("drav-pyte-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::vector<std::string> streams;
  std::ofstream list(dir / "files.txt");
  for (int i = 0; i < kStreams; ++i) {
    std::string s;
    int units = 1 + static_cast<int>(rng() % 40);
    for (int k = 0; k < units; ++k) s += random_unit(rng);
    streams.push_back(s);
    fs::path p = dir / (std::to_string(i) + ".bin");
    std::ofstream(p, std::ios::binary) << s;
    list << p.string() << "\n";
  }
  list.close();
  fs::path out = dir / "pyte.txt";
  std::string cmd = "/usr/bin/python3 " + std::string(DRAV_SOURCE_DIR) + "/tests/shell/vt/pyte_screen.py " +
                    std::to_string(kCols) + " " + std::to_string(kRows) + " @" + (dir / "files.txt").string() + " > " +
                    out.string();
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream in(out);
  int mismatches = 0;
  for (int i = 0; i < kStreams; ++i) {
    std::string theirs;
    std::string line;
    for (int k = 0; k <= kRows && std::getline(in, line); ++k) theirs += line + "\n";
    std::string ours = our_screen(streams[i]);
    if (ours != theirs) {
      if (++mismatches <= 3) {
        ADD_FAILURE() << "stream " << i << " differs; bytes kept in " << (dir / (std::to_string(i) + ".bin"))
                      << "\nours:\n" << ours << "\npyte:\n" << theirs;
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
  if (mismatches == 0) fs::remove_all(dir);
}

}  // namespace
