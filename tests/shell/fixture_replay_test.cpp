// Real programs' output recorded in tmux (tests/fixtures/vt/record.sh), and seeded
// streams with the alternate screen and SU/SD replayed through tmux
// (tests/vt/record_generated.sh), replayed into the grid in slices of several sizes, in
// process and through the vt-replay tool: the screen must match what tmux showed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "drav/shell/terminal.h"
#include "support/test_dirs.h"

using namespace drav::shell;
namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST(TerminalGridFixtures, RecordedProgramsReplayToTheRecordedScreen) {
  const fs::path dir = fs::path(DRAV_SOURCE_DIR) / "tests/fixtures/vt";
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

std::string run(const std::string& cmd) {
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return "popen failed";
  std::string out;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  if (::pclose(p) != 0) out += "\n(exit status not 0)";
  return out;
}

TEST(TerminalGridFixtures, ReplayToolPrintsTheRecordedScreen) {
  const std::string tool = std::string(DRAV_BINARY_DIR) + "/tests/tools/vt-replay";
  ASSERT_TRUE(fs::exists(tool)) << tool;
  const fs::path dir = fs::path(DRAV_SOURCE_DIR) / "tests/fixtures/vt";
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    if (entry.path().extension() == ".bin") files.push_back(entry.path());
  ASSERT_FALSE(files.empty());
  std::sort(files.begin(), files.end());
  // One run of the tool replays every file of a list, each screen printed in turn: that output
  // is all the recorded screens in the list's order. Only when it is not, each file is run by
  // itself, to name the ones that differ.
  const fs::path list = fs::temp_directory_path() / ("vt-replay-list-" + std::to_string(::getpid()));
  std::string names, all_expected;
  for (const fs::path& f : files) {
    names += f.string() + "\n";
    all_expected += read_file(fs::path(f).replace_extension(".txt"));
  }
  {
    std::FILE* out = std::fopen(list.c_str(), "w");
    ASSERT_TRUE(out);
    std::fwrite(names.data(), 1, names.size(), out);
    std::fclose(out);
  }
  for (const char* chunk : {"", " --chunk 1", " --chunk 7"}) {
    const std::string cmd = tool + " --cols 80 --rows 24" + chunk;
    // A single file named on the command line, as well as a list.
    EXPECT_EQ(run(cmd + " '" + files[0].string() + "'"), read_file(fs::path(files[0]).replace_extension(".txt")))
        << files[0].filename() << chunk;
    if (run(cmd + " '@" + list.string() + "'") == all_expected) continue;
    for (const fs::path& f : files)
      EXPECT_EQ(run(cmd + " '" + f.string() + "'"), read_file(fs::path(f).replace_extension(".txt")))
          << f.filename() << chunk;
  }
  fs::remove(list);
}

}  // namespace
