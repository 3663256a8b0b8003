#pragma once
// Block fixtures: captured command blocks (command, folder, raw output) with optional filters.
#include <filesystem>
#include <string>

#include "block_view/select/copy.h"
#include "drav/core/result.h"
#include "drav/shell/block.h"

namespace drav::test {

struct BlockFixture {
  std::vector<shell::CommandBlock> blocks;
  block_view::BlockFilters filters;
};

Result<BlockFixture> load_block_fixture(const std::filesystem::path& file);

}  // namespace drav::test
