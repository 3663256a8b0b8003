/*
 * Takes images and PDFs from raw pixels, files and the X clipboard through to the encoded
 * attachment, and checks sizes, notes and exact error texts. Results are decoded from base64 and
 * measured by ImageMagick, so the encoder is not judged by its own figures. Handmade WebP, PNG and
 * GIF headers show that oversized files are refused by their claimed size. The clipboard tests
 * start an X session and must set DISPLAY and wait for xclip to own the selection before they
 * read. The convert, identify and xclip programs have to be installed.
 */
#include "agent/context/image_attachment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "agent/context/classify.h"
#include "drav/platform/x11_selection.h"
#include "support/temp_home.h"
#include "support/x_session.h"

namespace drav::agent {
namespace {

namespace fs = std::filesystem;

// An opaque RGBA test picture. The channels keep the low eight bits of the coordinates, so the
// pattern repeats every 256 pixels: x = 300 gives red 44.
RgbaImage gradient(std::uint32_t w, std::uint32_t h) {
  RgbaImage img{std::vector<std::uint8_t>(std::size_t(w) * h * 4), w, h};
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      auto* p = &img.pixels[(std::size_t(y) * w + x) * 4];
      p[0] = std::uint8_t(x);
      p[1] = std::uint8_t(y);
      p[2] = std::uint8_t(x ^ y);
      p[3] = 255;
    }
  return img;
}

// ImageMagick's view of an encoded attachment: "PNG 1568x999".
std::string identify(const test::TempDir& dir, const std::string& b64) {
  // EXPECT is used because ASSERT needs a function returning void. After a failed decode the
  // function goes on, and the caller's comparison is likely to fail as well.
  std::string bytes;
  EXPECT_TRUE(decode_base64(b64, bytes));
  const fs::path file = dir / "image.bin";
  // The temporary stream closes at the end of this statement, so the bytes are on file before
  // identify opens it. The neutral extension leaves the format to be found from the content, and
  // each call overwrites the same file.
  std::ofstream(file, std::ios::binary) << bytes;
  std::string out = test::command_output("identify -format '%m %wx%h' '" + file.string() + "'");
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

TEST(ImageAttach, ScaledToTheModelsLimitsWithANote) {
  test::TempDir dir;
  // The longer side is held to 1568 and the other is rounded to the nearest pixel: 1000 * 1568 /
  // 1569 = 999.4 gives 999, and 1000 * 1568 / 3000 = 522.7 gives 523. The thumbnail's longer side
  // is 96 even when that enlarges, so 40x20 becomes 96x48. The literals are split after \x97
  // because a hex escape would swallow the digits that follow.
  struct Case {
    std::uint32_t w, h;
    std::string format;
    std::optional<std::string> note;
    std::uint32_t tw, th;
  } cases[] = {
      {1568, 1000, "PNG 1568x1000", std::nullopt, 96, 61},
      {1569, 1000, "PNG 1568x999", "resized 1569\xC3\x97" "1000 \xE2\x86\x92 fits the model's image limits", 96, 61},
      {1000, 3000, "PNG 523x1568", "resized 1000\xC3\x97" "3000 \xE2\x86\x92 fits the model's image limits", 32, 96},
      {40, 20, "PNG 40x20", std::nullopt, 96, 48},
  };
  for (const auto& c : cases) {
    const auto img = gradient(c.w, c.h);
    auto a = prepare_image_attachment(img.pixels, c.w, c.h, "screenshot.png", kMessageAttachmentBudget);
    ASSERT_TRUE(a) << a.error().message;
    EXPECT_EQ(a->media_type, "image/png");
    EXPECT_EQ(identify(dir, a->data), c.format);
    // Ties the reported width and height to what identify measured, since both are compared with
    // the same string.
    EXPECT_EQ(c.format, "PNG " + std::to_string(a->width) + "x" + std::to_string(a->height));
    EXPECT_EQ(a->note, c.note);
    EXPECT_EQ(a->thumbnail.width, c.tw);
    EXPECT_EQ(a->thumbnail.height, c.th);
  }
}

TEST(ImageAttach, WithoutAlphaItGoesAsJpeg) {
  test::TempDir dir;
  const auto img = gradient(64, 32);
  // The gradient is just as opaque in the PNG cases above, so the choice of JPEG does not come
  // from the pixels' alpha values.
  auto a = prepare_image_attachment(img.pixels, 64, 32, "photo.jpg", kMessageAttachmentBudget, false);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->media_type, "image/jpeg");
  EXPECT_EQ(identify(dir, a->data), "JPEG 64x32");
}

TEST(ImageAttach, PixelLimitAndShortBuffers) {
  // 50,000,000 pixels pass the count (the missing pixels are what fails); one column more does not.
  auto at_limit = prepare_image_attachment({}, 10'000, 5'000, "s.png", kMessageAttachmentBudget);
  ASSERT_FALSE(at_limit);
  EXPECT_EQ(at_limit.error().message, "clipboard image could not be decoded");
  auto over = prepare_image_attachment({}, 10'001, 5'000, "s.png", kMessageAttachmentBudget);
  ASSERT_FALSE(over);
  // 10,001 * 5,000 is 50,005,000 pixels. The message rounds to whole megapixels, so the refused
  // size and the limit both read 50 MP.
  EXPECT_EQ(over.error().message, "10001\xC3\x97" "5000 is too many pixels to open (50 MP \xE2\x80\x94 max 50 MP)");
}

TEST(ImageAttach, TheBudgetHoldsTheBase64Text) {
  const auto img = gradient(50, 40);
  auto full = prepare_image_attachment(img.pixels, 50, 40, "s.png", kMessageAttachmentBudget);
  ASSERT_TRUE(full);
  // The budget is compared with the length of the base64 text, about a third more than the encoded
  // bytes. It is inclusive: exactly this length is accepted and one less is refused.
  const std::uint64_t size = full->data.size();
  auto short_one = prepare_image_attachment(img.pixels, 50, 40, "s.png", size - 1);
  ASSERT_FALSE(short_one);
  EXPECT_EQ(short_one.error().message, "attachment batch too large \xE2\x80\x94 remove an image or attach a smaller one");
  EXPECT_TRUE(prepare_image_attachment(img.pixels, 50, 40, "s.png", size));
}

TEST(ImageAttach, EncodePngBase64) {
  test::TempDir dir;
  const auto img = gradient(7, 5);
  auto e = encode_png_base64(img.pixels, 7, 5);
  EXPECT_EQ(e.media_type, "image/png");
  EXPECT_EQ(identify(dir, e.data), "PNG 7x5");
  // A 7x5 image needs 140 bytes. With only 10 the encoder reports failure as empty data, so
  // callers have to check for that.
  EXPECT_EQ(encode_png_base64(std::span(img.pixels).first(10), 7, 5).data, "");
}

// Gives each test a folder of real 6x4 images in several formats and letter cases, beside a
// minimal PDF, a PDF by name only and a PNG by name only. The folder belongs to the fixture, so
// tests may not count on files left by one another.
class ImageAttachFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"a.png", "b.PNG", "c.jpg", "d.gif", "e.png"})
      make(dir_ / name);
    std::ofstream(dir_ / "doc.pdf", std::ios::binary) << "%PDF-1.4\n%%EOF\n";
    std::ofstream(dir_ / "fake.pdf", std::ios::binary) << "hello";
    std::ofstream(dir_ / "broken.png", std::ios::binary) << "not a png";
  }
  // A failed ASSERT returns from make alone, so SetUp still goes on to the next file.
  static void make(const fs::path& p) {
    ASSERT_EQ(std::system(("convert -size 6x4 xc:red '" + p.string() + "'").c_str()), 0);
  }
  test::TempDir dir_;
};

TEST_F(ImageAttachFiles, FiveOfferedThreeAllowed) {
  const std::vector<fs::path> five = {dir_ / "a.png", dir_ / "b.PNG", dir_ / "c.jpg", dir_ / "d.gif", dir_ / "e.png"};
  auto got = load_attachment_files(five, 3, kMessageAttachmentBudget, false);
  ASSERT_EQ(got.attachments.size(), 3u);
  EXPECT_EQ(got.attachments[0].name, "a.png");
  EXPECT_EQ(got.attachments[2].media_type, "image/jpeg");
  EXPECT_EQ(got.errors, (std::vector<std::string>{"d.gif: skipped \xE2\x80\x94 at most 10 images per message",
                                                  "e.png: skipped \xE2\x80\x94 at most 10 images per message"}));
  // A failing first file still counts its place.
  std::vector<fs::path> with_broken = five;
  // The broken file uses up the first of three places, so only b.PNG and c.jpg are attached.
  // Errors keep the order of the input: the decoding failure first, then d.gif and e.png as
  // skipped.
  with_broken[0] = dir_ / "broken.png";
  got = load_attachment_files(with_broken, 3, kMessageAttachmentBudget, false);
  EXPECT_EQ(got.attachments.size(), 2u);
  ASSERT_EQ(got.errors.size(), 3u);
  EXPECT_TRUE(got.errors[0].starts_with("broken.png: "));
  EXPECT_TRUE(got.errors[2].starts_with("e.png: skipped"));
}

TEST_F(ImageAttachFiles, PdfsAndRefusals) {
  // x.txt is never created, yet the error is about its format, so the extension is judged before
  // the file is opened. A refused file does not stop the others: doc.pdf is still attached.
  auto got = load_attachment_files({dir_ / "doc.pdf", dir_ / "fake.pdf", dir_ / "x.txt"}, 10, kMessageAttachmentBudget, true);
  ASSERT_EQ(got.attachments.size(), 1u);
  EXPECT_EQ(got.attachments[0].media_type, "application/pdf");
  EXPECT_EQ(got.errors, (std::vector<std::string>{"fake.pdf: not a valid PDF (no %PDF header)",
                                                  "x.txt: unsupported format \xE2\x80\x94 use png, jpg, webp, gif, or pdf"}));
  // The same valid PDF is refused once the last argument says the model cannot read PDFs.
  got = load_attachment_files({dir_ / "doc.pdf"}, 10, kMessageAttachmentBudget, false);
  EXPECT_EQ(got.errors, (std::vector<std::string>{
                            "doc.pdf: this model can't read PDFs \xE2\x80\x94 switch to a Claude model or `auto`"}));
  // A budget of 20 characters is too small for any PNG: the signature and the IHDR chunk alone
  // take 33 bytes, or 44 characters of base64.
  got = load_attachment_files({dir_ / "a.png", dir_ / "b.PNG"}, 10, 20, false);
  EXPECT_EQ(got.attachments.size(), 0u);
  EXPECT_EQ(got.errors[0], "a.png: attachment batch too large \xE2\x80\x94 remove an image or attach smaller ones");
}

// Headers that claim far more pixels than the file holds, as a small hostile file would.
std::string le32(std::uint32_t v) {
  // Lowest byte first, the order of RIFF sizes.
  return {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
}
// Highest byte first, as PNG stores its lengths and dimensions.
std::string be32_text(std::uint32_t v) {
  return {char(v >> 24), char((v >> 16) & 0xFF), char((v >> 8) & 0xFF), char(v & 0xFF)};
}
// The RIFF size leaves out its own tag and size field but counts the four letters WEBP, hence the
// 4.
std::string riff_webp(const std::string& chunks) { return "RIFF" + le32(std::uint32_t(chunks.size() + 4)) + "WEBP" + chunks; }
std::string riff_chunk(const std::string& tag, std::string data) {
  if (data.size() % 2) data.push_back('\0');
  return tag + le32(std::uint32_t(data.size())) + data;
}
// The extended header's canvas, padded to 64 KiB with a chunk readers pass over.
std::string webp_canvas(std::uint32_t w, std::uint32_t h) {
  // One byte of flags and three reserved bytes come before the canvas size.
  std::string vp8x = {'\0', '\0', '\0', '\0'};
  // VP8X stores each side less one in 24 bits, lowest byte first, so the first three bytes of the
  // 32-bit form are kept. A side of 50,000 is written as 49,999.
  vp8x += le32(w - 1).substr(0, 3) + le32(h - 1).substr(0, 3);
  std::string chunks = riff_chunk("VP8X", vp8x);
  // Fills the file to exactly 65,536 bytes: 12 for the RIFF header, 18 for the VP8X chunk and 8
  // for this chunk's own header leave 65,498 zeros.
  chunks += riff_chunk("JUNK", std::string(65536 - 12 - chunks.size() - 8, '\0'));
  return riff_webp(chunks);
}
std::string webp_lossless(std::uint32_t w, std::uint32_t h) {
  // After the signature byte 0x2F the width less one takes the low 14 bits and the height less one
  // the next 14. Sides from 1 to 16,384 can be written; a larger width would spill into the
  // height.
  return riff_webp(riff_chunk("VP8L", "\x2F" + le32((w - 1) | ((h - 1) << 14)) + std::string(64, '\0')));
}
std::string png_ihdr(std::uint32_t w, std::uint32_t h) {
  // The IHDR length of 13 covers two four-byte sides and five more bytes: depth 8, colour type 6
  // for RGBA, and three zeros. Explicit lengths are needed because a plain literal would end at
  // its first zero. No image data follows.
  return std::string("\x89PNG\r\n\x1A\n", 8) + be32_text(13) + "IHDR" + be32_text(w) + be32_text(h) +
         std::string("\x08\x06\0\0\0", 5) + std::string(4, '\0');
}

TEST(ImageAttach, AHeaderClaimingTooMuchIsRefusedBeforeDecoding) {
  test::TempDir dir;
  // Two limits are at work. 16,383 squared is 268,402,689 pixels, over the total of 50 MP.
  // 100x9000 is only 900,000 pixels and is refused for its long side, with a different message. In
  // the GIF the bytes 28 23 are 0x2328, or 9000, lowest byte first, and 64 is 100.
  struct Case {
    std::string file, bytes, error;
  } cases[] = {
      {"huge.webp", webp_canvas(50'000, 50'000),
       "50000\xC3\x97" "50000 is too many pixels to open (2500 MP \xE2\x80\x94 max 50 MP)"},
      {"bomb.webp", webp_lossless(16'383, 16'383),
       "16383\xC3\x97" "16383 is too many pixels to open (268 MP \xE2\x80\x94 max 50 MP)"},
      {"tall.webp", webp_lossless(100, 9'000), "image too large: 100\xC3\x97" "9000"},
      {"huge.png", png_ihdr(50'000, 50'000),
       "50000\xC3\x97" "50000 is too many pixels to open (2500 MP \xE2\x80\x94 max 50 MP)"},
      {"wide.gif", std::string("GIF89a") + std::string("\x28\x23\x64\x00", 4) + std::string(16, '\0'),
       "image too large: 9000\xC3\x97" "100"},
  };
  for (const auto& c : cases) {
    std::ofstream(dir / c.file, std::ios::binary) << c.bytes;
    auto got = load_attachment_files({dir / c.file}, 10, kMessageAttachmentBudget, false);
    EXPECT_TRUE(got.attachments.empty()) << c.file;
    EXPECT_EQ(got.errors, std::vector<std::string>{c.file + ": " + c.error});
  }
  EXPECT_EQ(webp_canvas(50'000, 50'000).size(), 65'536u);
}

TEST(ImageAttach, AWebpWithinTheLimitsLoads) {
  test::TempDir dir;
  ASSERT_EQ(std::system(("convert -size 40x30 xc:blue '" + (dir / "ok.webp").string() + "'").c_str()), 0);
  auto a = load_image_attachment(dir / "ok.webp", "ok.webp", kMessageAttachmentBudget, false);
  ASSERT_TRUE(a) << a.error().message;
  // A WebP that passes the size checks is encoded again, so the attachment is a PNG whatever the
  // source file was.
  EXPECT_EQ(a->media_type, "image/png");
  EXPECT_EQ(identify(dir, a->data), "PNG 40x30");
}

TEST(ImageAttach, AttachablePaths) {
  // Only the last extension counts, without regard to case. The flag admits PDFs and nothing else,
  // and a missing or empty extension is refused, as is one with a stray byte after png.
  struct Case {
    const char* path;
    bool pdf;
    bool want;
  } cases[] = {{"shot.PNG", false, true}, {"a.jpeg", false, true}, {"a.webp", false, true}, {"doc.pdf", false, false},
               {"doc.pdf", true, true},   {"Makefile", true, false}, {"a.", true, false},   {"dir/x.Gif", false, true},
               {"a.png\xFF", false, false}};
  for (const auto& c : cases) EXPECT_EQ(is_attachable_image_path(c.path, c.pdf), c.want) << c.path;
}

TEST(ImageAttach, TestAttachValue) {
  test::TempDir dir;
  std::ofstream(dir / "list.txt") << "/tmp/a.png\r\n/tmp/b.png\n";
  // Colons and line ends separate the paths, blanks around them are trimmed and empty pieces
  // dropped. A drive letter is therefore split from its path. A leading @ names a file that lists
  // the paths, and a missing list gives no paths, not an error.
  struct Case {
    std::string value;
    std::vector<std::string> want;
  } cases[] = {
      {"  one.png :  two.png ", {"one.png", "two.png"}},
      {": :\n\r", {}},
      {"C:\\shots\\a.png", {"C", "\\shots\\a.png"}},
      {"@" + (dir / "list.txt").string(), {"/tmp/a.png", "/tmp/b.png"}},
      {"@" + (dir / "missing.txt").string(), {}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_test_attach_value(c.value), c.want) << c.value;
}

// A real X clipboard: xclip owns it and answers TARGETS and image/png.
TEST(ClipboardImage, AScreenshotOnTheClipboardIsScaledToTheLimits) {
  test::TempHome home;
  test::XSession x(false);
  ASSERT_TRUE(x.ready()) << x.problem();
  home.set_env("DISPLAY", x.display());
  // Leaves only the X display in the environment, so a Wayland session on the machine running the
  // test is not offered as a clipboard source.
  home.unset_env("WAYLAND_DISPLAY");
  // Nobody owns the selection yet, which gives the same message as a clipboard without an image.
  EXPECT_EQ(read_clipboard_image().error().message, "no image on the clipboard \xE2\x80\x94 copy a screenshot and try again");
  const fs::path png = home.root() / "shot.png";
  ASSERT_EQ(std::system(("convert -size 1569x1000 gradient:red-blue PNG32:'" + png.string() + "'").c_str()), 0);
  x.launch({"xclip", "-selection", "clipboard", "-t", "image/png", "-i", png.string()}, home.root(), home.root() / "xclip.log");
  // xclip takes the selection some time after it is launched. A read made before that would report
  // an empty clipboard.
  ASSERT_TRUE(test::poll_until([] {
    return platform::read_x_selection_targets("CLIPBOARD", std::chrono::milliseconds(500)).has_value();
  }));
  auto image = read_clipboard_image();
  ASSERT_TRUE(image) << image.error().message;
  // Reading the clipboard keeps the original size; the scaling to 1568x999 is done by
  // prepare_image_attachment afterwards.
  EXPECT_EQ(image->width, 1569u);
  EXPECT_EQ(image->height, 1000u);
  auto a = prepare_image_attachment(image->pixels, image->width, image->height, "screenshot.png", kMessageAttachmentBudget);
  ASSERT_TRUE(a) << a.error().message;
  EXPECT_EQ(a->width, 1568u);
  EXPECT_EQ(a->height, 999u);
  EXPECT_EQ(a->note, "resized 1569\xC3\x97" "1000 \xE2\x86\x92 fits the model's image limits");
  test::TempDir dir;
  EXPECT_EQ(identify(dir, a->data), "PNG 1568x999");
}

TEST(ClipboardImage, TextOnTheClipboardIsNoImage) {
  test::TempHome home;
  test::XSession x(false);
  ASSERT_TRUE(x.ready()) << x.problem();
  home.set_env("DISPLAY", x.display());
  const fs::path txt = home.root() / "t.txt";
  std::ofstream(txt) << "just text";
  x.launch({"xclip", "-selection", "clipboard", "-i", txt.string()}, home.root(), home.root() / "xclip.log");
  // The wait matters here although an error is expected: an empty clipboard gives the same
  // message, so without an owner the test would pass and prove nothing about text.
  ASSERT_TRUE(test::poll_until([] {
    return platform::read_x_selection_targets("CLIPBOARD", std::chrono::milliseconds(500)).has_value();
  }));
  EXPECT_EQ(read_clipboard_image().error().message, "no image on the clipboard \xE2\x80\x94 copy a screenshot and try again");
}

TEST(ClipboardImage, PixelsOfTheClipboardsPng) {
  // Bytes that are no PNG are reported like an empty clipboard, with no separate decoding error.
  EXPECT_EQ(clipboard_image_from_png(std::vector<std::uint8_t>{1, 2, 3}).error().message,
            "no image on the clipboard \xE2\x80\x94 copy a screenshot and try again");
}

}  // namespace
}  // namespace drav::agent
