/*
 * Checks how picture and PDF files become message attachments, by writing real files to a folder
 * and loading them. The file's extension decides how it is treated; a picture within the limits
 * goes out as its own bytes in base64, another is re-encoded, and a note tells of resizing or
 * reduced colour depth. To see what is really sent, tests decode the base64 again instead of
 * relying on the attachment's fields. Refusals are compared by their full text, so a change of
 * wording has to be made here too.
 */
#include "agent/relay_client/tools/image_attach.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/image_fixtures.h"
#include "support/test_dirs.h"

namespace drav::relay {
namespace {

namespace fs = std::filesystem;

// The process id in the folder name keeps test processes that run side by side apart. Tests within
// one process share the path, so TearDown removes it and the next test starts with an empty
// folder.
class ImageLoading : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("drav-image-test-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path file(const std::string& name) const { return dir_ / name; }
  fs::path dir_;
};

// 64 MiB of room, so that a refusal in tests passing it comes from something other than the
// message's budget.
constexpr std::uint64_t kRoomy = 64ull << 20;

TEST_F(ImageLoading, SmallRgbaPngIsSentAsItsOwnBytes) {
  test::write_png(file("a.png"), 800, 600, 4);
  auto att = load_image_attachment(file("a.png"), "a.png", kRoomy, false);
  ASSERT_TRUE(att) << att.error().message;
  EXPECT_EQ(att->media_type, "image/png");
  EXPECT_FALSE(att->note);
  // Equality with the encoded file shows that the picture was not decoded and written anew.
  EXPECT_EQ(att->data_b64, test::openssl_base64(test::read_file_bytes(file("a.png"))));
  // The size counts the file's bytes, not the longer base64 text.
  EXPECT_EQ(att->size, fs::file_size(file("a.png")));
  // The longer side is brought to 96 and the other follows: 600 × 96 / 800 = 72. The thumbnail
  // holds four bytes a pixel.
  EXPECT_EQ(att->thumbnail_width, 96u);
  EXPECT_EQ(att->thumbnail_height, 72u);
  EXPECT_EQ(att->thumbnail.size(), 96u * 72u * 4u);
  EXPECT_FALSE(att->is_pdf);
  EXPECT_EQ(att->name, "a.png");
}

// The first fields describe the PNG to write, with depth in bits per channel; those from media on
// say what must come out of the load.
struct Case {
  const char* label;
  std::uint32_t w, h;
  int channels, depth;
  const char* media;
  int sent_w, sent_h;
  const char* note;  // nullptr: none
};

// The longer side may be 1568 at most, so 1568 stays and 1569 is resized. The other side follows
// in proportion and is rounded: 1000 × 1568 / 4000 = 392, and 100 × 1568 / 1569 = 99.9 becomes
// 100. In these rows a re-encoded picture leaves as JPEG, or as PNG when it has an alpha channel,
// which JPEG cannot hold.
TEST_F(ImageLoading, ReencodingTable) {
  const Case cases[] = {
      {"16-bit rgb", 1000, 800, 3, 16, "image/jpeg", 1000, 800,
       "converted 16-bit colour to 8-bit to fit the model's image limits"},
      {"16-bit rgba", 300, 200, 4, 16, "image/png", 300, 200,
       "converted 16-bit colour to 8-bit to fit the model's image limits"},
      {"1568 kept", 1568, 100, 3, 8, "image/png", 1568, 100, nullptr},
      {"1569 resized", 1569, 100, 3, 8, "image/jpeg", 1568, 100,
       "resized 1569\u00D7100 \u2192 1568\u00D7100 to fit the model's image limits"},
      {"tall with alpha", 1000, 4000, 4, 8, "image/png", 392, 1568,
       "resized 1000\u00D74000 \u2192 392\u00D71568 to fit the model's image limits"},
      {"resized and deep", 4000, 3000, 3, 16, "image/jpeg", 1568, 1176,
       "resized 4000\u00D73000 \u2192 1568\u00D71176 and converted 16-bit colour to 8-bit to fit the model's image "
       "limits"},
      {"grey", 50, 40, 1, 8, "image/png", 50, 40, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path p = file(std::string(c.label) + ".png");
    test::write_png(p, c.w, c.h, c.channels, c.depth);
    auto att = load_image_attachment(p, "x", kRoomy, false);
    ASSERT_TRUE(att) << att.error().message;
    EXPECT_EQ(att->media_type, c.media);
    // value_or turns a missing note into an ordinary mismatch instead of reading an empty
    // optional.
    if (c.note) EXPECT_EQ(att->note.value_or("<none>"), c.note);
    else EXPECT_FALSE(att->note);
    const auto size = test::picture_size_of(test::openssl_unbase64(att->data_b64));
    EXPECT_EQ(size.width, c.sent_w);
    EXPECT_EQ(size.height, c.sent_h);
  }
}

TEST_F(ImageLoading, OtherFormats) {
  // The upper-case suffix shows that the extension is matched without regard to case.
  test::write_jpeg(file("photo.JPG"), 320, 200);
  auto jpg = load_image_attachment(file("photo.JPG"), "photo", kRoomy, false);
  ASSERT_TRUE(jpg) << jpg.error().message;
  EXPECT_EQ(jpg->media_type, "image/jpeg");
  EXPECT_EQ(jpg->data_b64, test::openssl_base64(test::read_file_bytes(file("photo.JPG"))));

  test::write_webp(file("w.webp"), 64, 48, false);
  auto webp = load_image_attachment(file("w.webp"), "w", kRoomy, false);
  ASSERT_TRUE(webp) << webp.error().message;
  EXPECT_EQ(webp->media_type, "image/webp");
  EXPECT_FALSE(webp->note);
  // The picture is already under 96 on both sides, and its thumbnail is not enlarged.
  EXPECT_EQ(webp->thumbnail_width, 64u);

  // Too wide at 2000 and carrying alpha, this one has to be re-encoded, and PNG keeps the alpha.
  test::write_webp(file("wa.webp"), 2000, 1000, true);
  auto wa = load_image_attachment(file("wa.webp"), "wa", kRoomy, false);
  ASSERT_TRUE(wa) << wa.error().message;
  EXPECT_EQ(wa->media_type, "image/png");
  EXPECT_EQ(test::picture_size_of(test::openssl_unbase64(wa->data_b64)).width, 1568);

  ASSERT_TRUE(test::write_gif(file("g.gif"), 40, 30)) << "Pillow (python3-pil) is needed";
  // A GIF goes out as a four-channel PNG even when it is small. The change of format alone gives
  // no note.
  auto gif = load_image_attachment(file("g.gif"), "g", kRoomy, false);
  ASSERT_TRUE(gif) << gif.error().message;
  EXPECT_EQ(gif->media_type, "image/png");
  EXPECT_FALSE(gif->note);
  const auto gs = test::picture_size_of(test::openssl_unbase64(gif->data_b64));
  EXPECT_EQ(gs.width, 40);
  EXPECT_EQ(gs.channels, 4);
}

TEST_F(ImageLoading, Refusals) {
  // Both files hold real PNG data, so the refusal rests on the name alone.
  test::write_png(file("pic.bmp"), 10, 10, 3);
  test::write_png(file("noext"), 10, 10, 3);
  const std::string unsupported = "unsupported format \u2014 use png, jpg, webp, gif, or pdf";
  EXPECT_EQ(load_image_attachment(file("pic.bmp"), "b", kRoomy, true).error().message, unsupported);
  EXPECT_EQ(load_image_attachment(file("noext"), "n", kRoomy, true).error().message, unsupported);

  // Without the dash after %PDF the header does not count.
  std::ofstream(file("bad.pdf")) << "%PDF1.4 no dash";
  EXPECT_EQ(load_image_attachment(file("bad.pdf"), "p", kRoomy, true).error().message, "not a valid PDF (no %PDF header)");

  std::ofstream(file("good.pdf")) << "%PDF-1.4\n%%EOF\n";
  // The last argument is true here and the PDF loads; the tool loader below refuses the same file.
  // A PDF has no thumbnail, hence the width of 0.
  auto pdf = load_image_attachment(file("good.pdf"), "p", kRoomy, true);
  ASSERT_TRUE(pdf) << pdf.error().message;
  EXPECT_TRUE(pdf->is_pdf);
  EXPECT_EQ(pdf->media_type, "application/pdf");
  EXPECT_EQ(pdf->thumbnail_width, 0u);
  EXPECT_EQ(pdf->data_b64, test::openssl_base64("%PDF-1.4\n%%EOF\n"));
  EXPECT_EQ(load_image_for_tool(file("good.pdf"), kToolImageBudget).error().message,
            "this model can't read PDFs \u2014 switch to a Claude model or `auto`");
  // The file is 15 bytes long and the room is 8, so even a refusal for size can print 0.0 MB.
  EXPECT_EQ(load_image_attachment(file("good.pdf"), "p", 8, true).error().message,
            "0.0 MB is more than this message has room for \u2014 send it on its own, or attach a smaller file");

  {
    // The block closes the stream before the file is resized.
    std::ofstream big(file("huge.png"));
  }
  // 128 × 1,048,576 + 1, one byte over the limit; growing an empty file saves writing that much
  // data.
  fs::resize_file(file("huge.png"), 134'217'729);
  EXPECT_EQ(load_image_attachment(file("huge.png"), "h", kRoomy, false).error().message,
            "file is 128.0 MB \u2014 larger than Drav will read (128 MB)");

  // The file has a header and no pixels, so the refusal can come from the stated size alone:
  // 60,000 × 60,000 is 3,600 million pixels.
  test::write_png_header_only(file("bomb.png"), 60'000, 60'000);
  EXPECT_EQ(load_image_attachment(file("bomb.png"), "b", kRoomy, false).error().message,
            "60000\u00D760000 is too many pixels to open (3600 MP \u2014 max 50 MP)");

  std::ofstream(file("text.png")) << "not really a picture";
  EXPECT_EQ(load_image_attachment(file("text.png"), "t", kRoomy, false).error().message, "not a valid image");
  EXPECT_EQ(load_image_attachment(file("missing.png"), "m", kRoomy, false).error().message,
            "can't read file (No such file or directory)");

  // Too little room gives a picture a different text from the one a PDF gets above.
  test::write_png(file("tight.png"), 300, 300, 4);
  EXPECT_EQ(load_image_attachment(file("tight.png"), "t", 100, false).error().message,
            "attachment batch too large \u2014 remove an image or attach smaller ones");
}

TEST_F(ImageLoading, DecodeBudgetRefusesBeforeDecoding) {
  // 7,000 × 7,000 RGBA at 16 bits needs 392 MB: over the budget though under 50 MP.
  test::write_png_header_only(file("deep.png"), 7'000, 7'000);
  auto bytes = test::read_file_bytes(file("deep.png"));
  // Byte 24 of a PNG is the bit depth: 8 bytes of signature, 8 of chunk length and type, then 4
  // each for width and height. With 16 there, a pixel takes 4 × 2 bytes.
  bytes[24] = 16;
  auto r = decode_image_bytes(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "not a valid image");
}

// The PNG here is a header without pixel data, so its size can be read only if nothing is decoded.
// Its width of 60,000 also shows that reading dimensions applies no limit on the side.
TEST_F(ImageLoading, DimensionsComeFromTheHeader) {
  test::write_jpeg(file("j.jpg"), 123, 45);
  test::write_webp(file("w.webp"), 77, 33, true);
  ASSERT_TRUE(test::write_gif(file("g.gif"), 21, 12));
  test::write_png_header_only(file("p.png"), 60'000, 7);
  const std::pair<const char*, ImageSize> rows[] = {
      {"j.jpg", {123, 45}}, {"w.webp", {77, 33}}, {"g.gif", {21, 12}}, {"p.png", {60'000, 7}}};
  for (const auto& [name, size] : rows) {
    auto d = read_image_dimensions(file(name));
    ASSERT_TRUE(d) << name << ": " << d.error().message;
    EXPECT_EQ(d->width, size.width) << name;
    EXPECT_EQ(d->height, size.height) << name;
  }
}

// With the flag off, no path or a missing file, the result is simply empty and carries no error
// text, so a caller has only presence to test.
TEST_F(ImageLoading, ToolAttachment) {
  test::write_png(file("s.png"), 20, 10, 3);
  EXPECT_FALSE(attach_tool_image(file("s.png").string(), false));
  EXPECT_FALSE(attach_tool_image(std::nullopt, true));
  EXPECT_FALSE(attach_tool_image(file("nope.png").string(), true));
  auto shot = attach_tool_image(file("s.png").string(), true);
  ASSERT_TRUE(shot);
  EXPECT_EQ(shot->media_type, "image/png");
}

// Lengths 0 to 4 run through the padding cases: "a" ends in two equals signs, "ab" in one and
// "abc" in none.
TEST(ImageLoadingBase64, MatchesOpenssl) {
  for (std::string s : {"", "a", "ab", "abc", "abcd", "\xff\xfe\x00\x01"}) {
    EXPECT_EQ(base64_standard(std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size())),
              test::openssl_base64(s));
  }
}

}  // namespace
}  // namespace drav::relay
