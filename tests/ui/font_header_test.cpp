/*
 * Feeds crafted and real font files to the header check and compares whether each is accepted.
 * Small builders assemble a minimal valid font in memory, table by table, and each crafted case
 * departs from it in a chosen spot. The same builders wrap a font into a collection, where table
 * offsets count from the start of the whole file.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "drav/ui/fonts.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Font files store numbers high byte first, so 0x0102 becomes 01 02. The buffer must already reach
// past the position written; nothing here grows it or checks.
void put16(Bytes& b, std::size_t at, std::uint16_t v) {
  b[at] = std::uint8_t(v >> 8);
  b[at + 1] = std::uint8_t(v);
}
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + std::size_t(i)] = std::uint8_t(v >> (24 - 8 * i));
}

// The tag must have at least four characters, because sfnt copies exactly four from it.
struct Table {
  std::string tag;
  Bytes data;
};

// Fills only the units per em at byte 18 and the loca format at byte 50. A field is written only
// if it fits, so shorter tables can be built too; at 53 bytes both are present and just the length
// is wrong.
Bytes head_table(std::size_t len = 54, std::uint16_t units_per_em = 1000, std::uint16_t loca = 0) {
  Bytes t(len, 0);
  if (len >= 20) put16(t, 18, units_per_em);
  if (len >= 52) put16(t, 50, loca);
  return t;
}
Bytes maxp_table(std::uint32_t version = 0x00010000, std::uint16_t glyphs = 10, std::size_t len = 6) {
  // Allocates at least 6 bytes so that both writes fit, then cuts to the wanted length. A length
  // of 5 therefore loses the low byte of the glyph count.
  Bytes t(std::max<std::size_t>(len, 6), 0);
  put32(t, 0, version);
  put16(t, 4, glyphs);
  t.resize(len);
  return t;
}

// A single font: signature, table directory, then the tables' bytes.
Bytes sfnt(const std::string& sig, const std::vector<Table>& tables, std::size_t base = 0) {
  // A 12-byte header plus 16 bytes per table record. Fields not set below, such as the checksums,
  // stay zero.
  Bytes b(12 + 16 * tables.size(), 0);
  for (int i = 0; i < 4; ++i) b[std::size_t(i)] = std::uint8_t(sig[std::size_t(i)]);
  put16(b, 4, std::uint16_t(tables.size()));
  for (std::size_t i = 0; i < tables.size(); ++i) {
    const std::size_t rec = 12 + 16 * i;
    for (int k = 0; k < 4; ++k) b[rec + std::size_t(k)] = std::uint8_t(tables[i].tag[std::size_t(k)]);
    put32(b, rec + 8, std::uint32_t(base + b.size()));
    put32(b, rec + 12, std::uint32_t(tables[i].data.size()));
    // Record offsets point at the data appended below, so fix up after growing.
    const std::size_t at = b.size();
    b.insert(b.end(), tables[i].data.begin(), tables[i].data.end());
    // The base shifts offsets for a font that does not start its file. With three tables the first
    // data lies at 12 + 48 = 60, or at 76 inside a collection with a 16-byte offset table.
    put32(b, rec + 8, std::uint32_t(base + at));
  }
  return b;
}

std::vector<Table> good_tables() {
  return {{"head", head_table()}, {"hhea", Bytes(36, 0)}, {"maxp", maxp_table()}};
}

Bytes truetype(const std::vector<Table>& t = good_tables()) {
  // The explicit length is needed because the signature begins with a zero byte; without it the
  // string would be empty.
  return sfnt(std::string("\x00\x01\x00\x00", 4), t);
}

// A collection with one face placed right after its offset table.
Bytes collection(std::uint32_t count, std::uint32_t first_offset_override = 0) {
  // Room for one offset is kept even when count is 0, since the first offset is written
  // regardless.
  const std::size_t table_len = 12 + 4 * std::size_t(std::max<std::uint32_t>(count, 1));
  Bytes b(table_len, 0);
  b[0] = 't'; b[1] = 't'; b[2] = 'c'; b[3] = 'f';
  put32(b, 4, 0x00010000);
  put32(b, 8, count);
  Bytes face = sfnt(std::string("\x00\x01\x00\x00", 4), good_tables(), table_len);
  // An override of 0 means the true position of the face. Just this first offset is filled in;
  // with a larger count the others would stay zero.
  put32(b, 12, first_offset_override ? first_offset_override : std::uint32_t(table_len));
  b.insert(b.end(), face.begin(), face.end());
  return b;
}

TEST(FontHeader, CraftedFilesTable) {
  struct Case {
    const char* name;
    Bytes bytes;
    bool accepted;
  };
  auto with_head = [](Bytes head) {
    return truetype({{"head", std::move(head)}, {"hhea", Bytes(36, 0)}, {"maxp", maxp_table()}});
  };
  auto with_maxp = [](Bytes maxp) {
    return truetype({{"head", head_table()}, {"hhea", Bytes(36, 0)}, {"maxp", std::move(maxp)}});
  };
  Bytes woff = truetype();
  woff[0] = 'w'; woff[1] = 'O'; woff[2] = 'F'; woff[3] = 'F';
  Bytes past_end = truetype();
  put32(past_end, 12 + 12, 0x7FFFFFFF);  // head's length runs off the file
  Bytes no_tables = truetype();
  // Clears only the table count; the records and their data are still in the file.
  put16(no_tables, 4, 0);
  Bytes records_cut = truetype();
  // Leaves 32 bytes: the header, the first record and 4 bytes of the second, while the header
  // still announces three.
  records_cut.resize(12 + 20);
  Bytes ttcf_bad_face = collection(1);
  // Byte 16 is the first byte of the face, directly after the offset table of a one-face
  // collection.
  ttcf_bad_face[16] = 'x';

  // Limits are tested from both sides, for example units per em at 15 and 16 and at 16384 and
  // 16385. The last two rows repeat the head tag: the later record decides, whether it is the good
  // or the bad one.
  const std::vector<Case> cases = {
      {"3 bytes", Bytes{0, 1, 0}, false},
      {"4-byte true", Bytes{'t', 'r', 'u', 'e'}, false},
      {"other signature", woff, false},
      {"truetype", truetype(), true},
      {"OTTO", sfnt("OTTO", good_tables()), true},
      {"true", sfnt("true", good_tables()), true},
      {"no tables", no_tables, false},
      {"records cut off", records_cut, false},
      {"collection", collection(1), true},
      {"collection count 0", collection(0), false},
      {"collection offset inside its table", collection(1, 12), false},
      {"collection offset past the end", collection(1, 100000), false},
      {"collection face with another signature", ttcf_bad_face, false},
      {"collection of 15 bytes", Bytes{'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0}, false},
      {"head 53 bytes", with_head(head_table(53)), false},
      {"unitsPerEm 15", with_head(head_table(54, 15)), false},
      {"unitsPerEm 16", with_head(head_table(54, 16)), true},
      {"unitsPerEm 16384", with_head(head_table(54, 16384)), true},
      {"unitsPerEm 16385", with_head(head_table(54, 16385)), false},
      {"loca format 1", with_head(head_table(54, 1000, 1)), true},
      {"loca format 2", with_head(head_table(54, 1000, 2)), false},
      {"head past the end", past_end, false},
      {"hhea 35 bytes", truetype({{"head", head_table()}, {"hhea", Bytes(35, 0)}, {"maxp", maxp_table()}}), false},
      {"no hhea", truetype({{"head", head_table()}, {"maxp", maxp_table()}}), false},
      {"no head", truetype({{"hhea", Bytes(36, 0)}, {"maxp", maxp_table()}}), false},
      {"maxp 0x5000 one glyph", with_maxp(maxp_table(0x00005000, 1)), true},
      {"maxp 0x5000 no glyph", with_maxp(maxp_table(0x00005000, 0)), false},
      {"maxp version 2", with_maxp(maxp_table(0x00020000, 5)), false},
      {"maxp 5 bytes", with_maxp(maxp_table(0x00010000, 5, 5)), false},
      {"later head wins (good)", truetype({{"head", head_table(54, 15)}, {"hhea", Bytes(36, 0)},
                                           {"maxp", maxp_table()}, {"head", head_table()}}), true},
      {"later head wins (bad)", truetype({{"head", head_table()}, {"hhea", Bytes(36, 0)},
                                          {"maxp", maxp_table()}, {"head", head_table(54, 15)}}), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(drav::ui::parse_font_header(c.bytes), c.accepted) << c.name;
  }
}

TEST(FontHeader, EveryRegularPrefixOfAGoodFileIsRejected) {
  const Bytes good = truetype();
  ASSERT_TRUE(drav::ui::parse_font_header(good));
  // The good file is 60 + 54 + 36 + 6 = 156 bytes, with maxp at its very end, so even the 155-byte
  // prefix cuts into a required table.
  for (std::size_t n = 0; n < good.size(); ++n) {
    Bytes cut(good.begin(), good.begin() + std::ptrdiff_t(n));
    EXPECT_FALSE(drav::ui::parse_font_header(cut)) << n << " bytes";
  }
}

TEST(FontHeader, DebianFontFilesAccepted) {
  const char* files[] = {
      "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf",
      "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Medium.ttf",
      "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Bold.ttf",
      "/usr/share/fonts/truetype/hack/Hack-Regular.ttf",
      "/usr/share/fonts/truetype/hack/Hack-Bold.ttf",
      "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
      "/usr/share/fonts/truetype/noto/NotoSansSymbols2-Regular.ttf",
      "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf",
      "/usr/share/fonts/truetype/open-sans/OpenSans-Regular.ttf",
      "/usr/share/fonts/truetype/open-sans/OpenSans-Semibold.ttf",
      "/usr/share/fonts/truetype/open-sans/OpenSans-Bold.ttf",
  };
  for (const char* f : files) {
    std::ifstream in(f, std::ios::binary);
    ASSERT_TRUE(in) << f;
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    Bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(drav::ui::parse_font_header(b)) << f;
  }
  // Fonts built into the program must pass the same check as files from disk.
  for (auto which : {drav::ui::EmbeddedFont::RobotoRegular, drav::ui::EmbeddedFont::HackBold,
                     drav::ui::EmbeddedFont::SymbolsNoto}) {
    EXPECT_TRUE(drav::ui::parse_font_header(*drav::ui::embedded_font(which)));
  }
}

}  // namespace
