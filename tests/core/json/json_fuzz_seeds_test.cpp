/*
 * Replays each corpus entry through check_input and expects an empty message.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/json/json_fuzz_props.h"
#include "support/test_dirs.h"

namespace drav::json {
namespace {

TEST(JsonReaderFuzzSeeds, SeedCorpusKeepsTheProperties) {
  std::filesystem::path dir = std::filesystem::path(DRAV_SOURCE_DIR) / "fuzz/corpus/fuzz_json_records";
  std::size_t n = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    // Binary mode hands the bytes over unchanged.
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(fuzz::check_input(ss.str()), "") << entry.path();
    ++n;
  }
  // Without this an empty directory would pass.
  EXPECT_GT(n, 0u);
}

}  // namespace
}  // namespace drav::json
