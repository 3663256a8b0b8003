// Heap held per finished block: 200 blocks of about 13 KB of coloured listing output each,
// fed in 4 KB reads with the card's lines refreshed after each read as the frames do, then
// finished. The comparator is the output's own size: what a terminal's scrollback holds.
#include <malloc.h>

#include <cstdio>
#include <string>
#include <vector>

#include "block_view/block_list.h"
#include "target_line.h"
#include "drav/shell/block.h"

namespace {

std::string listing_output(int n) {
  std::string out;
  int i = 0;
  while (out.size() < 13 * 1024) {
    out += "-rw-r--r--  1 ada  staff  " + std::to_string(1000 + i * 37) + " Dec 17 16:2" + std::to_string(i % 10) +
           " \x1b[01;34mfile_" + std::to_string(n) + "_" + std::to_string(i) + ".txt\x1b[0m\r\n";
    ++i;
  }
  return out;
}

std::size_t heap_in_use() {
  malloc_trim(0);
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

}  // namespace

int main() {
  using namespace drav;
  constexpr int kBlocks = 200;
  std::vector<shell::CommandBlock> blocks;
  blocks.reserve(kBlocks);
  block_view::BlockListCache cache;
  cache.entries.reserve(kBlocks);
  std::size_t output_bytes = 0;
  const std::size_t before = heap_in_use();
  for (int b = 0; b < kBlocks; ++b) {
    blocks.push_back(shell::block_new(std::uint64_t(b + 1), "ls -la", "/home/ada"));
    cache.align(blocks);
    const std::string out = listing_output(b);
    output_bytes += out.size();
    for (std::size_t at = 0; at < out.size(); at += 4096) {
      shell::block_append_output(blocks.back(), std::string_view(out).substr(at, 4096));
      block_view::cached_block_lines(blocks.back(), cache.entries.back());
    }
    shell::block_finish(blocks.back(), 0);
    block_view::cached_block_lines(blocks.back(), cache.entries.back());
  }
  const std::size_t after = heap_in_use();
  const double ratio = double(after - before) / double(output_bytes);
  std::printf("block_memory: %d blocks, output %.1f KB each, heap held %.1f KB per block (%.2fx the output)\n",
              kBlocks, double(output_bytes) / kBlocks / 1024.0, double(after - before) / kBlocks / 1024.0, ratio);
  char figures[96];
  std::snprintf(figures, sizeof figures, "%.2fx the output, goal 2x", ratio);
  drav::bench::report_target("block holds at most 2x its output", ratio <= 2.0, figures);
  return 0;
}
