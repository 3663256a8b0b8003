// Differential check against an independent emulator (python3-pyte): tests/vt/diff_pyte.py
// replays seeded streams through vt-replay and pyte; every cell's character and the
// cursor must agree. The script names the sequences it leaves out and why.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include "support/test_dirs.h"

namespace {

bool have_pyte() { return std::system("/usr/bin/python3 -c 'import pyte' 2>/dev/null") == 0; }

TEST(TerminalGridPyteDiff, GeneratedStreamsMatchAReferenceEmulator) {
  if (!have_pyte()) GTEST_SKIP() << "python3-pyte is not installed";
  const std::string replay = std::string(DRAV_BINARY_DIR) + "/tests/tools/vt-replay";
  ASSERT_TRUE(std::filesystem::exists(replay)) << replay;
  // DRAV_PYTE_STREAMS asks for a deeper run than the default.
  std::string streams = "1500";
  if (const char* n = std::getenv("DRAV_PYTE_STREAMS")) streams = std::to_string(std::max(1, std::atoi(n)));
  const std::string cmd = "/usr/bin/python3 " + std::string(DRAV_SOURCE_DIR) + "/tests/vt/diff_pyte.py --streams " +
                          streams + " --seed 1 --replay " + replay + " 2>&1";
  FILE* p = ::popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  const int status = ::pclose(p);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find(streams + " streams, 0 mismatches"), std::string::npos) << out;
}

}  // namespace
