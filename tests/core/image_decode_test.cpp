/*
 * Checks that image decoding refuses oversized or malformed pictures with a clear reason and still
 * decodes ordinary ones. Small helpers build PNG headers and JPEG segments byte by byte, and the
 * tests join them into streams with one chosen defect. The two JPEG table checks are tested
 * directly on such streams, and then through the decoder, which must report their findings as
 * errors. Pictures written by real encoders show that valid files still pass.
 */
#include "drav/core/image_decode.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <fstream>

#include "drav/ui/window_host.h"
#include "support/image_fixtures.h"
#include "support/temp_home.h"

namespace drav::core {
namespace {

void put_be32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  // Writes the highest byte first, as PNG requires: 30000 is 0x7530 and becomes 00 00 75 30.
  for (int s = 24; s >= 0; s -= 8) out.push_back(std::uint8_t(v >> s));
}

// A PNG signature and IHDR chunk for a picture of that size, and nothing else.
std::vector<std::uint8_t> png_header(std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<std::uint8_t> chunk = {'I', 'H', 'D', 'R'};
  put_be32(chunk, w);
  put_be32(chunk, h);
  chunk.insert(chunk.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA
  // The length counts the data only: 4 + 4 + 5 = 13, without the four letters of the chunk type.
  put_be32(out, 13);
  out.insert(out.end(), chunk.begin(), chunk.end());
  // The checksum covers the chunk type and the data but not the length, which is why chunk starts
  // with the type and is kept apart from out.
  put_be32(out, std::uint32_t(crc32(0, chunk.data(), uInt(chunk.size()))));
  return out;
}

TEST(CappedImageDecode, AHugeHeaderIsRefusedBeforeDecoding) {
  // As RGBA this would take 3.6 GB. The input has no pixel data at all, so the message can only
  // come from the header.
  const auto got = decode_image_capped(png_header(30000, 30000));
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message, "image too large: 30000\u00D730000");
  // Only 81930 pixels, so a limit on the total area would not catch it; the width is checked by
  // itself.
  const auto wide = decode_image_capped(png_header(8193, 10));
  ASSERT_FALSE(wide);
  EXPECT_EQ(wide.error().message, "image too large: 8193\u00D710");
}

TEST(CappedImageDecode, SmallPicturesDecodeToRgba) {
  drav::test::TempDir dir;
  // The second pixel is half transparent and must come back as 0, 0, 255, 128, so the colours are
  // not multiplied by alpha.
  ui::Image img{2, 1, {255, 0, 0, 255, 0, 0, 255, 128}};
  ASSERT_TRUE(ui::write_png((dir / "a.png").string(), img));
  const auto got = load_image_file_capped(dir / "a.png");
  ASSERT_TRUE(got) << got.error().message;
  EXPECT_EQ(got->width, 2);
  EXPECT_EQ(got->height, 1);
  EXPECT_EQ(got->rgba, img.rgba);
}

TEST(CappedImageDecode, FilesThatAreNoPictureGiveTheDecodersReason) {
  drav::test::TempDir dir;
  std::ofstream(dir / "x.png") << "not a picture at all";
  const auto got = load_image_file_capped(dir / "x.png");
  ASSERT_FALSE(got);
  EXPECT_FALSE(got.error().message.empty());
  EXPECT_FALSE(load_image_file_capped(dir / "missing.png"));
}

using Bytes = std::vector<std::uint8_t>;

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The body of one Huffman table (class and id, 16 counts, then that many zero values).
Bytes table(std::uint8_t class_id, std::array<std::uint8_t, 16> counts) {
  Bytes out{class_id};
  out.insert(out.end(), counts.begin(), counts.end());
  unsigned n = 0;
  for (auto c : counts) n += c;
  // The value list must be as long as the sum of the counts: counts of 1, 2 and 3 add 6 values,
  // for a body of 1 + 16 + 6 = 23 bytes.
  out.resize(out.size() + n, 0);
  return out;
}

Bytes segment(std::uint8_t marker, const Bytes& body) {
  // The length field counts its own two bytes but not the marker, so a body of 6 bytes is stored
  // as 00 08. It has 16 bits, so a body may be at most 65533 bytes long.
  const std::size_t len = body.size() + 2;
  return cat({{0xFF, marker, std::uint8_t(len >> 8), std::uint8_t(len)}, body});
}

const Bytes kSoi{0xFF, 0xD8}, kEoi{0xFF, 0xD9};
// 1×1 grey baseline frame and its scan header.
const Bytes kSof = segment(0xC0, {8, 0, 1, 0, 1, 1, 1, 0x11, 0});
const Bytes kSos = segment(0xDA, {1, 1, 0, 0, 0x3F, 0});
// Each entry counts the codes of one length, from 1 to 16 bits, and entries not listed are zero.
// The sums are 6, 255 + 1 = 256 and 255 + 2 = 257, so the last is just over the limit.
const std::array<std::uint8_t, 16> kFits{1, 2, 3}, kFull{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 1},
    kOver{0, 0, 0, 0, 0, 0, 0, 255, 2};

TEST(CappedImageDecode, HuffmanTablesOverTheirSizeAreFound) {
  const Bytes over = table(0x10, kOver);
  struct Case {
    const char* name;
    Bytes bytes;
    bool fits;
  };
  // Some cases depend on how the stream is walked: FF 00 in coded data is a data byte and no
  // marker, repeated FF bytes before a marker are filler, and an EXIF payload must be skipped by
  // its length. Input that is not a JPEG passes, as there is nothing to judge.
  const Case cases[] = {
      {"a table that fits", cat({kSoi, segment(0xC4, table(0, kFits)), kSof, kSos, {1, 2}, kEoi}), true},
      {"256 codes, the most a table holds", cat({kSoi, segment(0xC4, table(0, kFull)), kEoi}), true},
      {"257 codes before the frame", cat({kSoi, segment(0xC4, over), kSof, kEoi}), false},
      {"the second table of a segment", cat({kSoi, segment(0xC4, cat({table(0, kFits), over})), kEoi}), false},
      {"fill bytes before the marker", cat({kSoi, {0xFF, 0xFF}, segment(0xC4, over), kEoi}), false},
      {"fill bytes before the start marker", cat({{0xFF, 0xFF, 0xFF}, kSoi, segment(0xC4, over), kEoi}), false},
      {"between scans, after coded data", cat({kSoi, kSof, kSos, {0x12, 0xFF, 0x00, 0x34}, segment(0xC4, over), kEoi}),
       false},
      {"table-like bytes inside an EXIF payload",
       cat({kSoi, segment(0xE1, cat({{'E', 'x', 'i', 'f', 0, 0}, segment(0xC4, over)})), kSof, kEoi}), true},
      {"not a JPEG", cat({{0x89, 'P', 'N', 'G'}, segment(0xC4, over)}), true},
  };
  for (const Case& c : cases) EXPECT_EQ(jpeg_huffman_tables_fit(c.bytes), c.fits) << c.name;
}

// A quantization table body: precision and id, then 64 (or 128) bytes of ones.
Bytes quant(std::uint8_t precision_id) {
  Bytes out{precision_id};
  // The high four bits select the precision: 0x11 is table 1 with 16-bit entries, so 1 + 128 = 129
  // bytes, while 0 and 1 give 1 + 64 = 65.
  out.resize((precision_id >> 4) ? 129 : 65, 1);
  return out;
}

TEST(CappedImageDecode, FrameTablesNoDqtFilledAreFound) {
  // Three components: the first on table 0, the other two on table 1.
  const Bytes sof3 = segment(0xC0, {8, 0, 8, 0, 8, 3, 1, 0x11, 0, 2, 0x11, 1, 3, 0x11, 1});
  const Bytes sos3 = segment(0xDA, {3, 1, 0, 2, 0x11, 3, 0x11, 0, 0x3F, 0});
  struct Case {
    const char* name;
    Bytes bytes;
    bool defined;
  };
  // A table may be filled before or after the frame header, but it has to be there when the first
  // scan that uses it begins; a later one comes too late.
  const Case cases[] = {
      {"every table filled", cat({kSoi, segment(0xDB, cat({quant(0), quant(1)})), sof3, sos3, {1, 2}, kEoi}), true},
      {"a 16-bit table counts", cat({kSoi, segment(0xDB, quant(0)), segment(0xDB, quant(0x11)), sof3, sos3, kEoi}),
       true},
      {"filled after the frame, before the scan",
       cat({kSoi, segment(0xDB, quant(0)), sof3, segment(0xDB, quant(1)), sos3, kEoi}), true},
      {"table 1 never filled", cat({kSoi, segment(0xDB, quant(0)), sof3, sos3, {1, 2}, kEoi}), false},
      {"no table at all", cat({kSoi, kSof, kSos, {1, 2}, kEoi}), false},
      {"filled only after the first scan",
       cat({kSoi, segment(0xDB, quant(0)), sof3, sos3, {1, 2}, segment(0xDB, quant(1)), kEoi}), false},
      {"a DQT inside an EXIF payload fills nothing",
       cat({kSoi, segment(0xDB, quant(0)), segment(0xE1, cat({{'E', 'x', 'i', 'f', 0, 0}, segment(0xDB, quant(1))})),
            sof3, sos3, kEoi}),
       false},
      {"not a JPEG", cat({{0x89, 'P', 'N', 'G'}, sof3, sos3}), true},
  };
  for (const Case& c : cases) EXPECT_EQ(jpeg_quant_tables_defined(c.bytes), c.defined) << c.name;
  // Index 3 is the case "table 1 never filled", so a case inserted above it changes what is
  // decoded here.
  const auto refused = decode_image_capped(cases[3].bytes);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "undefined quantization table");
}

TEST(CappedImageDecode, AnEncodersJpegPassesTheTableCheckAndDecodes) {
  drav::test::TempDir dir;
  // Neither 33 nor 17 is a multiple of the 8-pixel block, so the blocks at the edges are only
  // partly used and the true size has to survive.
  drav::test::write_jpeg(dir / "p.jpg", 33, 17);
  const std::string raw = drav::test::read_file_bytes(dir / "p.jpg");
  const Bytes bytes(raw.begin(), raw.end());
  EXPECT_TRUE(jpeg_huffman_tables_fit(bytes));
  EXPECT_TRUE(jpeg_quant_tables_defined(bytes));
  const auto got = decode_image_capped(bytes);
  ASSERT_TRUE(got) << got.error().message;
  EXPECT_EQ(got->width, 33);
  EXPECT_EQ(got->height, 17);
}

TEST(CappedImageDecode, AJpegWithAnOversizedHuffmanTableIsRefused) {
  const auto got = decode_image_capped(cat({kSoi, segment(0xC4, table(0, kOver)), kSof, kSos, {1, 2}, kEoi}));
  ASSERT_FALSE(got);
  // The refusal names the table problem, although the stream also lacks quantization tables.
  EXPECT_EQ(got.error().message, "bad code lengths");
}

}  // namespace
}  // namespace drav::core
