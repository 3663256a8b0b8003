// Real programs' output recorded in tmux (tests/shell/fixtures/vt/record.sh), and seeded
// streams with the alternate screen and SU/SD replayed through tmux
// (tests/shell/vt/record_generated.sh), replayed into the grid in slices of several
// sizes: the screen must match what tmux showed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "drav/shell/terminal.h"

using namespace drav::shell;
namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST(TerminalGridFixtures, RecordedProgramsReplayToTheRecordedScreen) {
  const fs::path dir = fs::path(DRAV_SOURCE_DIR) / "tests/shell/fixtures/vt";
  int seen = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.path().extension() != ".bin") continue;
    ++seen;
    const std::string bytes = read_file(entry.path());
    std::string expected = read_file(fs::path(entry.path()).replace_extension(".txt"));
    while (!expected.empty() && expected.back() == '\n') expected.pop_back();
    for (std::size_t chunk : {4096u, 1u, 7u}) {
      Terminal t = terminal_new(80, 24);
      std::string replies;
      for (std::size_t i = 0; i < bytes.size(); i += chunk) replies += terminal_feed(t, std::string_view(bytes).substr(i, chunk));
      EXPECT_EQ(screen_text(t.grid), expected) << entry.path().filename() << " chunk " << chunk;
    }
  }
  EXPECT_GE(seen, 40);
}

}  // namespace
