#include "drav/core/image_decode.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>

#include "drav/ui/window_host.h"
#include "support/temp_home.h"

namespace drav::core {
namespace {

void put_be32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(std::uint8_t(v >> s));
}

// A PNG signature and IHDR chunk for a picture of that size, and nothing else.
std::vector<std::uint8_t> png_header(std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<std::uint8_t> chunk = {'I', 'H', 'D', 'R'};
  put_be32(chunk, w);
  put_be32(chunk, h);
  chunk.insert(chunk.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA
  put_be32(out, 13);
  out.insert(out.end(), chunk.begin(), chunk.end());
  put_be32(out, std::uint32_t(crc32(0, chunk.data(), uInt(chunk.size()))));
  return out;
}

TEST(CappedImageDecode, AHugeHeaderIsRefusedBeforeDecoding) {
  const auto got = decode_image_capped(png_header(30000, 30000));
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message, "image too large: 30000\u00D730000");
  const auto wide = decode_image_capped(png_header(8193, 10));
  ASSERT_FALSE(wide);
  EXPECT_EQ(wide.error().message, "image too large: 8193\u00D710");
}

TEST(CappedImageDecode, SmallPicturesDecodeToRgba) {
  drav::test::TempDir dir;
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

}  // namespace
}  // namespace drav::core
