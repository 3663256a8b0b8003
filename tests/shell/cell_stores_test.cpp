// The wide-store kernels that write grid cells, each against cells built one by one: every
// count up to a few rows' worth, so the short paths and the overlapped last block of each
// kernel are covered, and the cells on either side must stay as they were.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "../../libs/drav-shell/src/cell_simd.h"

using drav::shell::Cell;
namespace simd = drav::shell::cell_simd;

namespace {

#if defined(__SSE2__)

constexpr Cell kGuard{U'#', 7, 9, 1, 1};
constexpr std::size_t kPad = 3;

struct Kernel {
  const char* name;
  void (*write)(Cell*, const unsigned char*, std::size_t, const Cell&);
  void (*fill)(Cell*, std::size_t, const Cell&);
  // The AVX2 kernels are called for longer runs only.
  std::size_t write_min;
  std::size_t fill_min;
};

std::vector<Kernel> kernels() {
  std::vector<Kernel> out{{"sse2", simd::write_ascii_sse2, simd::fill_sse2, 0, 0},
                          {"dispatch", simd::write_ascii, simd::fill, 0, 0}};
#if defined(DRAV_CELL_AVX2)
  if (simd::kHaveAvx2) out.push_back({"avx2", simd::write_ascii_avx2, simd::fill_avx2, 8, 2});
#endif
  return out;
}

TEST(CellStores, AsciiRunsGiveEachCellItsCharacterInThePen) {
  std::mt19937 rng(7);
  for (const Kernel& k : kernels()) {
    for (std::size_t count = k.write_min; count <= 100; ++count) {
      std::vector<unsigned char> text(count);
      for (auto& c : text) c = static_cast<unsigned char>(' ' + rng() % 95);
      const Cell pen{0, static_cast<std::uint32_t>(rng()), static_cast<std::uint32_t>(rng()),
                     static_cast<std::uint8_t>(rng() % 2), static_cast<std::uint8_t>(rng() % 2)};
      std::vector<Cell> row(count + 2 * kPad, kGuard);
      k.write(row.data() + kPad, text.data(), count, pen);
      for (std::size_t i = 0; i < row.size(); ++i) {
        Cell want = kGuard;
        if (i >= kPad && i < kPad + count) want = Cell{text[i - kPad], pen.fg, pen.bg, pen.bold, pen.inverse};
        ASSERT_EQ(row[i], want) << k.name << " count " << count << " cell " << i;
      }
    }
  }
}

TEST(CellStores, FillsCoverExactlyTheirCells) {
  const Cell blank{U' ', 0, 0x80123456u, 0, 1};
  for (const Kernel& k : kernels()) {
    for (std::size_t count = k.fill_min; count <= 100; ++count) {
      std::vector<Cell> row(count + 2 * kPad, kGuard);
      k.fill(row.data() + kPad, count, blank);
      for (std::size_t i = 0; i < row.size(); ++i) {
        const Cell want = i >= kPad && i < kPad + count ? blank : kGuard;
        ASSERT_EQ(row[i], want) << k.name << " count " << count << " cell " << i;
      }
    }
  }
}

#endif

}  // namespace
