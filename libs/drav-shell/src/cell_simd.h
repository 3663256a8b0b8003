#pragma once
// Wide stores of grid cells: ASCII characters in one pen, and fills with one cell. SSE2 is
// always there on x86-64; where the processor has AVX2, runs of eight cells or more take
// 32-byte stores instead, chosen at run time so one binary serves every machine.
#include <cstddef>
#include <cstring>

#include "drav/shell/grid.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace drav::shell::cell_simd {

#if defined(__SSE2__)
static_assert(sizeof(Cell) == 16 && offsetof(Cell, ch) == 0);

inline __m128i load_cell(const Cell& cell) {
  __m128i v;
  std::memcpy(&v, &cell, sizeof v);
  return v;
}

#if defined(__GNUC__) && defined(__x86_64__)
#define DRAV_CELL_AVX2 1
inline const bool kHaveAvx2 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();

// Eight cells from the eight characters at src: two cells a store.
[[gnu::target("avx2"), gnu::always_inline]] inline void put8_avx2(Cell* out, const unsigned char* src,
                                                                 __m256i pen2) {
  const __m256i c = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src)));
  __m256i* o = reinterpret_cast<__m256i*>(out);
  _mm256_storeu_si256(o, _mm256_blend_epi32(pen2, _mm256_permutevar8x32_epi32(c, _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1)), 0x11));
  _mm256_storeu_si256(o + 1, _mm256_blend_epi32(pen2, _mm256_permutevar8x32_epi32(c, _mm256_setr_epi32(2, 2, 2, 2, 3, 3, 3, 3)), 0x11));
  _mm256_storeu_si256(o + 2, _mm256_blend_epi32(pen2, _mm256_permutevar8x32_epi32(c, _mm256_setr_epi32(4, 4, 4, 4, 5, 5, 5, 5)), 0x11));
  _mm256_storeu_si256(o + 3, _mm256_blend_epi32(pen2, _mm256_permutevar8x32_epi32(c, _mm256_setr_epi32(6, 6, 6, 6, 7, 7, 7, 7)), 0x11));
}

// `count` >= 8 cells; the last eight are written again from their own characters when the
// count is not a multiple of eight.
[[gnu::target("avx2")]] inline void write_ascii_avx2(Cell* out, const unsigned char* src, std::size_t count,
                                                     const Cell& pen) {
  const __m256i pen2 = _mm256_broadcastsi128_si256(load_cell(pen));
  std::size_t k = 0;
  for (; k + 8 <= count; k += 8) put8_avx2(out + k, src + k, pen2);
  if (k < count) put8_avx2(out + count - 8, src + count - 8, pen2);
}

// `count` >= 2 cells of one value.
[[gnu::target("avx2")]] inline void fill_avx2(Cell* out, std::size_t count, const Cell& value) {
  const __m128i cell = load_cell(value);
  const __m256i v = _mm256_broadcastsi128_si256(cell);
  __m256i* o = reinterpret_cast<__m256i*>(out);
  std::size_t c = 0;
  for (; c + 16 <= count; c += 16, o += 8) {
    _mm256_storeu_si256(o, v);
    _mm256_storeu_si256(o + 1, v);
    _mm256_storeu_si256(o + 2, v);
    _mm256_storeu_si256(o + 3, v);
    _mm256_storeu_si256(o + 4, v);
    _mm256_storeu_si256(o + 5, v);
    _mm256_storeu_si256(o + 6, v);
    _mm256_storeu_si256(o + 7, v);
  }
  for (; c + 2 <= count; c += 2) _mm256_storeu_si256(o++, v);
  if (c < count) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + count - 1), cell);
}
#endif

// Four cells from four characters: each character joined to the pen's fg and to its bg and
// attributes by unpacks.
[[gnu::always_inline]] inline void put4(Cell* o, __m128i chars, __m128i fg, __m128i rest) {
  const __m128i t0 = _mm_unpacklo_epi32(chars, fg);  // c0 fg c1 fg
  const __m128i t1 = _mm_unpackhi_epi32(chars, fg);  // c2 fg c3 fg
  __m128i* out = reinterpret_cast<__m128i*>(o);
  _mm_storeu_si128(out, _mm_unpacklo_epi64(t0, rest));
  _mm_storeu_si128(out + 1, _mm_unpackhi_epi64(t0, rest));
  _mm_storeu_si128(out + 2, _mm_unpacklo_epi64(t1, rest));
  _mm_storeu_si128(out + 3, _mm_unpackhi_epi64(t1, rest));
}

[[gnu::always_inline]] inline void put4_from(Cell* o, const unsigned char* src, __m128i fg, __m128i rest) {
  std::uint32_t bytes;
  std::memcpy(&bytes, src, sizeof bytes);
  const __m128i zero = _mm_setzero_si128();
  put4(o, _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(bytes)), zero), zero), fg, rest);
}

// `count` cells of ASCII characters in the pen (a cell whose character slot is 0).
inline void write_ascii_sse2(Cell* out, const unsigned char* src, std::size_t count, const Cell& pen_cell) {
  const __m128i pen = load_cell(pen_cell);
  const __m128i fg = _mm_shuffle_epi32(pen, _MM_SHUFFLE(1, 1, 1, 1));
  const __m128i rest = _mm_unpackhi_epi64(pen, pen);
  if (count >= 4) {
    std::size_t k = 0;
    for (; k + 4 <= count; k += 4) put4_from(out + k, src + k, fg, rest);
    if (k < count) put4_from(out + count - 4, src + count - 4, fg, rest);  // the last four again
    return;
  }
  for (std::size_t k = 0; k < count; ++k)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_or_si128(pen, _mm_cvtsi32_si128(src[k])));
}

inline void fill_sse2(Cell* out, std::size_t count, const Cell& cell) {
  const __m128i v = load_cell(cell);
  std::size_t c = 0;
  for (; c + 4 <= count; c += 4) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c), v);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c + 1), v);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c + 2), v);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c + 3), v);
  }
  for (; c < count; ++c) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c), v);
}

inline void write_ascii(Cell* out, const unsigned char* src, std::size_t count, const Cell& pen) {
#if defined(DRAV_CELL_AVX2)
  if (count >= 8 && kHaveAvx2) return write_ascii_avx2(out, src, count, pen);
#endif
  write_ascii_sse2(out, src, count, pen);
}

inline void fill(Cell* out, std::size_t count, const Cell& cell) {
#if defined(DRAV_CELL_AVX2)
  if (count >= 2 && kHaveAvx2) return fill_avx2(out, count, cell);
#endif
  fill_sse2(out, count, cell);
}

#else

inline void fill(Cell* out, std::size_t count, const Cell& cell) {
  for (std::size_t c = 0; c < count; ++c) out[c] = cell;
}

#endif

}  // namespace drav::shell::cell_simd
