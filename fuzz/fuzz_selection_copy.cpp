// Selection copy over blocks built from the input, with random positions and filters:
// never crashes, always gives valid UTF-8.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "block_view/select/copy.h"
#include "drav/core/utf8.h"

namespace {

// Takes the input front to back, with p and n moving together. Once n is 0, byte() gives 0 and
// text() an empty string, so short input still builds a full case.
struct Reader {
  const std::uint8_t* p;
  std::size_t n;
  std::uint8_t byte() {
    if (n == 0) return 0;
    --n;
    return *p++;
  }
  std::string text(std::size_t max) {
    // std::min takes n by reference, so it sees the count left after byte() has used one. With max
    // 16, a length byte of 20 asks for 20 % 17 = 3 bytes. They are copied raw and may be invalid
    // UTF-8.
    std::size_t len = std::min<std::size_t>(byte() % (max + 1), n);
    std::string s(reinterpret_cast<const char*>(p), len);
    p += len;
    n -= len;
    return s;
  }
};

drav::block_view::TextPosition position(Reader& r) {
  drav::block_view::TextPosition pos;
  // Runs from 0 to 5 while at most 4 blocks are built, so a position can lie past the last block.
  pos.block = r.byte() % 6;
  if (r.byte() & 1) pos.row = r.byte() % 8;
  pos.ch = r.byte() % 40;
  return pos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader r{data, size};
  std::vector<drav::shell::CommandBlock> blocks;
  drav::block_view::BlockFilters filters;
  const int count = r.byte() % 5;
  for (int i = 0; i < count; ++i) {
    drav::shell::CommandBlock b;
    b.id = static_cast<std::uint64_t>(i + 1);
    b.command = r.text(16);
    b.output = r.text(120);
    const std::uint8_t f = r.byte();
    // Bit 0 decides whether the block has a filter, bits 1 and 2 set its flags: 3 gives a filter
    // with the first flag on and the second off.
    if (f & 1)
      filters[b.id] = drav::block_view::BlockFilter{r.text(6), (f & 2) != 0, (f & 4) != 0, false};
    blocks.push_back(std::move(b));
  }
  auto a = position(r);
  auto b = position(r);
  // The positions come in random order; the copy is always asked for with a not after b.
  if (b < a) std::swap(a, b);
  const std::string text = drav::block_view::selection_copy_text(blocks, filters, a, b);
  if (!drav::core::is_valid_utf8(text)) std::abort();
  return 0;
}
