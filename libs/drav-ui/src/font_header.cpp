/*
 * Decides whether a block of bytes looks enough like a TrueType or OpenType font to use, and keeps
 * a bounded list of fonts that were passed over. The parser finds the table directory, directly or
 * through a collection's first font, then checks the three tables it looks for. Bounds are tested
 * before the reads, because the byte readers do no checking themselves. The list sits behind a
 * mutex and is emptied when taken.
 */
#include <cstring>
#include <mutex>

#include "drav/ui/fonts.h"

namespace drav::ui {
namespace {

std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at) {
  return (std::uint32_t(b[at]) << 24) | (std::uint32_t(b[at + 1]) << 16) |
         (std::uint32_t(b[at + 2]) << 8) | std::uint32_t(b[at + 3]);
}
std::uint16_t be16(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint16_t((std::uint16_t(b[at]) << 8) | b[at + 1]);
}
bool fits(std::span<const std::uint8_t> b, std::uint64_t at, std::uint64_t len) {
  // Subtracting instead of adding keeps a huge length from wrapping: with size 100, at 90 and len
  // 20, 20 exceeds the 10 left and the test fails.
  return at <= b.size() && len <= b.size() - at;
}
bool is_sfnt_signature(std::span<const std::uint8_t> b, std::size_t at) {
  static constexpr std::uint8_t kTrueType[4] = {0, 1, 0, 0};
  const auto* p = b.data() + at;
  return std::memcmp(p, kTrueType, 4) == 0 || std::memcmp(p, "OTTO", 4) == 0 ||
         std::memcmp(p, "true", 4) == 0;
}

struct TableRef {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

}  // namespace

bool parse_font_header(std::span<const std::uint8_t> b) {
  if (b.size() < 4) return false;
  std::uint64_t dir = 0;
  if (std::memcmp(b.data(), "ttcf", 4) == 0) {
    if (b.size() < 16) return false;
    std::uint64_t count = be32(b, 8);
    if (count == 0) return false;
    // 64-bit arithmetic keeps a count near 2^32 from wrapping; two fonts give 12 + 8 = 20, the
    // earliest place the first may start.
    std::uint64_t table_end = 12 + 4 * count;
    if (table_end > b.size()) return false;
    std::uint64_t first = be32(b, 12);
    if (first < table_end) return false;
    if (!fits(b, first, 4)) return false;
    if (!is_sfnt_signature(b, first)) return false;
    dir = first;
  } else if (!is_sfnt_signature(b, 0)) {
    return false;
  }

  if (!fits(b, dir, 6)) return false;
  std::uint64_t tables = be16(b, dir + 4);
  if (tables == 0) return false;
  if (!fits(b, dir + 12, tables * 16)) return false;

  TableRef head, hhea, maxp;
  for (std::uint64_t i = 0; i < tables; ++i) {
    std::uint64_t rec = dir + 12 + i * 16;
    TableRef t{be32(b, rec + 8), be32(b, rec + 12)};
    // A table outside the data becomes length 0, which fails the minimum lengths below if it is
    // head, hhea or maxp and is ignored otherwise. Offsets count from the start of the data, even
    // in a collection.
    if (!fits(b, t.offset, t.length)) t.length = 0;
    const auto* tag = b.data() + rec;
    // A repeated tag: the later record wins.
    if (std::memcmp(tag, "head", 4) == 0) head = t;
    else if (std::memcmp(tag, "hhea", 4) == 0) hhea = t;
    else if (std::memcmp(tag, "maxp", 4) == 0) maxp = t;
  }

  if (head.length < 54) return false;
  std::uint16_t units_per_em = be16(b, head.offset + 18);
  if (units_per_em < 16 || units_per_em > 16384) return false;
  std::uint16_t loca_format = be16(b, head.offset + 50);
  if (loca_format > 1) return false;

  if (hhea.length < 36) return false;

  if (maxp.length < 6) return false;
  std::uint32_t version = be32(b, maxp.offset);
  if (version != 0x00010000 && version != 0x00005000) return false;
  if (be16(b, maxp.offset + 4) == 0) return false;
  return true;
}

namespace {
std::mutex g_skipped_mutex;
std::vector<SkippedFont> g_skipped;
}  // namespace

void record_skipped_font(std::string_view list, std::uint32_t slot, std::uint64_t byte_count) {
  std::lock_guard lock(g_skipped_mutex);
  // Once full, new reports are dropped until take_skipped_fonts empties the list.
  if (g_skipped.size() < kMaxSkippedFonts) {
    g_skipped.push_back(SkippedFont{std::string(list), slot, byte_count});
  }
}

std::vector<SkippedFont> take_skipped_fonts() {
  std::lock_guard lock(g_skipped_mutex);
  std::vector<SkippedFont> out;
  out.swap(g_skipped);
  return out;
}

}  // namespace drav::ui
