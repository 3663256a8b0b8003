/*
 * Turns picture files, PDFs and clipboard pictures into base64 attachments that keep to a pixel
 * limit, a side limit and a size budget. A list of files is loaded one by one: the extension picks
 * the route, a PDF is encoded as it stands, and a picture has its declared size checked before it
 * is decoded. Decoded pixels are then shrunk if needed, encoded as PNG or JPEG, and given a
 * thumbnail. Pixels travel between these steps as tightly packed rows of four bytes each, red,
 * green, blue and alpha. The budget is counted in base64 characters and shrinks with each file
 * accepted.
 */
#include "agent/context/image_attachment.h"

#include <openssl/evp.h>
#include <webp/decode.h>

#include <algorithm>
#include <cfenv>
#include <cmath>

#include "drav/core/file_read.h"
#include "drav/core/image_decode.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "drav/platform/clipboard_image.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace drav::agent {
namespace fs = std::filesystem;

namespace {

// Also shown when the clipboard's PNG cannot be decoded.
constexpr std::string_view kNoClipboardImage = "no image on the clipboard \xE2\x80\x94 copy a screenshot and try again";
// image_attachment_from_bytes recognises this error by its exact text, so prepare_image_attachment
// must return it without additions.
constexpr std::string_view kBatchTooLarge = "attachment batch too large \xE2\x80\x94 remove an image or attach a smaller one";

// The stb writer may deliver its output in several pieces, so each call appends. ctx has to be a
// vector of std::uint8_t, since the cast cannot check it.
void append_bytes(void* ctx, void* data, int size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(ctx);
  const auto* p = static_cast<const std::uint8_t*>(data);
  out->insert(out->end(), p, p + size);
}

std::string lower_ascii(std::string s) {
  for (auto& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Weights of the triangle filter for one output position, over [left, left + weights.size()).
struct Taps {
  std::size_t left = 0;
  std::vector<float> weights;
};

// Shrinking 4 pixels to 2 gives ratio 2. Output 0 has its centre at 1.0 and covers source pixels 0
// to 2 with raw weights 0.75, 0.75 and 0.25, normalised to 3/7, 3/7 and 1/7. Both sizes must be
// nonzero, which resize_triangle checks first.
std::vector<Taps> triangle_taps(std::uint32_t in, std::uint32_t out) {
  std::vector<Taps> taps(out);
  const float ratio = static_cast<float>(in) / static_cast<float>(out);
  // When enlarging, the filter keeps its width of one source pixel; a narrower one could miss all
  // pixel centres.
  const float sratio = ratio < 1.0f ? 1.0f : ratio;
  const float support = sratio;  // the triangle reaches one source pixel, scaled when shrinking
  for (std::uint32_t o = 0; o < out; ++o) {
    const float centre = (static_cast<float>(o) + 0.5f) * ratio;
    auto left = static_cast<std::int64_t>(std::floor(centre - support));
    left = std::clamp<std::int64_t>(left, 0, static_cast<std::int64_t>(in) - 1);
    auto right = static_cast<std::int64_t>(std::ceil(centre + support));
    // Clamping to left + 1 leaves at least one tap, and the upper limit keeps reads inside the
    // source.
    right = std::clamp<std::int64_t>(right, left + 1, static_cast<std::int64_t>(in));
    // Source pixel i has its centre at i + 0.5; taking the half off here lets the loop compare
    // with plain indices.
    const float c = centre - 0.5f;
    Taps& t = taps[o];
    t.left = static_cast<std::size_t>(left);
    float sum = 0;
    for (std::int64_t i = left; i < right; ++i) {
      const float x = std::fabs((static_cast<float>(i) - c) / sratio);
      const float w = x < 1.0f ? 1.0f - x : 0.0f;
      t.weights.push_back(w);
      sum += w;
    }
    // Taps cut off at the border would otherwise sum to less than the rest and darken the edges.
    if (sum > 0)
      for (auto& w : t.weights) w /= sum;
  }
  return taps;
}

// Rounds before clamping, so a sum a little outside the range cannot wrap when it becomes a byte.
std::uint8_t to_byte(float v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

std::string mp_text(std::uint64_t pixels) {
  // Nearest whole million, an exact half to the even neighbour.
  std::fesetround(FE_TONEAREST);
  // nearbyint obeys the current rounding mode, hence the call before it. 50'500'000 pixels become
  // "50" and 51'500'000 become "52".
  const double mp = std::nearbyint(static_cast<double>(pixels) / 1'000'000.0);
  return std::to_string(static_cast<std::uint64_t>(mp));
}

// The limit is written out in the text, so a change to kMaxPastedPixels has to be repeated here.
// Callers pass 32-bit sides, whose product fits 64 bits.
std::string too_many_pixels_text(std::uint64_t width, std::uint64_t height) {
  return std::to_string(width) + "\xC3\x97" + std::to_string(height) + " is too many pixels to open (" +
         mp_text(width * height) + " MP \xE2\x80\x94 max 50 MP)";
}

// The sides the file's header claims, so that a small file claiming a huge picture is refused
// before the decoder takes memory for it. An unreadable PNG, JPEG or GIF header is left to
// the decoder, which says why.
Result<std::pair<std::uint32_t, std::uint32_t>> declared_attachment_size(std::span<const std::uint8_t> raw, bool webp) {
  int w = 0, h = 0;
  if (webp ? !WebPGetInfo(raw.data(), raw.size(), &w, &h) : !core::declared_image_size(raw, w, h)) {
    if (webp) return fail("the image could not be decoded");
    // Zero sides mean "not known" and are no error.
    return std::pair<std::uint32_t, std::uint32_t>{0, 0};
  }
  if (w <= 0 || h <= 0) return std::pair<std::uint32_t, std::uint32_t>{0, 0};  // the decoder refuses it
  const auto uw = static_cast<std::uint32_t>(w), uh = static_cast<std::uint32_t>(h);
  // Widened to 64 bits before multiplying, as two 32-bit sides can overflow. The pixel limit comes
  // before the side limit and so decides the message when both are exceeded.
  if (std::uint64_t(uw) * uh > kMaxPastedPixels) return fail(too_many_pixels_text(uw, uh));
  if (w > core::kMaxImageSide || h > core::kMaxImageSide)
    return fail("image too large: " + std::to_string(w) + "\xC3\x97" + std::to_string(h));
  return std::pair{uw, uh};
}

std::string file_name_of(const fs::path& path) {
  const auto name = path.filename();
  // A path ending in a slash has no file name.
  if (name.empty()) return "image";
  return core::from_utf8_lossy(name.native());
}

}  // namespace

std::string base64_text(std::span<const std::uint8_t> bytes) {
  // EVP_EncodeBlock also writes a closing NUL, which needs the extra byte. Five input bytes take a
  // buffer of 9 and leave 8 characters once the resize drops the NUL.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

// Scales by the tighter of the two ratios: 4000×1000 in a 2000×2000 box becomes 2000×500. A
// picture smaller than the box is enlarged. A thin side that rounds to zero is kept at 1, as
// 5000×1 becomes 2000×1.
std::pair<std::uint32_t, std::uint32_t> fit_within(std::uint32_t width, std::uint32_t height, std::uint32_t box_w,
                                                   std::uint32_t box_h) {
  const double ratio = std::min(static_cast<double>(box_w) / width, static_cast<double>(box_h) / height);
  const auto w = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(std::round(width * ratio)));
  const auto h = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(std::round(height * ratio)));
  return {static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)};
}

// pixels must hold width × height × 4 bytes; this is not checked here. A zero side on either end
// gives blank pixels or none.
RgbaImage resize_triangle(std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height,
                          std::uint32_t new_width, std::uint32_t new_height) {
  RgbaImage out;
  out.width = new_width;
  out.height = new_height;
  out.pixels.assign(std::size_t(new_width) * new_height * 4, 0);
  if (!width || !height || !new_width || !new_height) return out;
  // Rows first into floats, then columns.
  const auto rows = triangle_taps(height, new_height);
  const auto cols = triangle_taps(width, new_width);
  // Keeping the half-finished picture in floats means each value is rounded only once, at the end.
  // It has the old width and the new height.
  std::vector<float> mid(std::size_t(width) * new_height * 4);
  const std::size_t stride = std::size_t(width) * 4;
  for (std::uint32_t y = 0; y < new_height; ++y) {
    float* dst = &mid[y * stride];
    const Taps& t = rows[y];
    for (std::size_t k = 0; k < t.weights.size(); ++k) {
      const float w = t.weights[k];
      if (w == 0) continue;
      // Whole source rows are added at once, so all four channels, alpha included, get the same
      // weight.
      const std::uint8_t* src = &pixels[(t.left + k) * stride];
      for (std::size_t i = 0; i < stride; ++i) dst[i] += w * src[i];
    }
  }
  for (std::uint32_t y = 0; y < new_height; ++y) {
    const float* src = &mid[y * stride];
    std::uint8_t* dst = &out.pixels[std::size_t(y) * new_width * 4];
    for (std::uint32_t x = 0; x < new_width; ++x) {
      const Taps& t = cols[x];
      float acc[4] = {0, 0, 0, 0};
      for (std::size_t k = 0; k < t.weights.size(); ++k) {
        const float w = t.weights[k];
        const float* p = &src[(t.left + k) * 4];
        acc[0] += w * p[0];
        acc[1] += w * p[1];
        acc[2] += w * p[2];
        acc[3] += w * p[3];
      }
      for (int c = 0; c < 4; ++c) dst[x * 4 + c] = to_byte(acc[c]);
    }
  }
  return out;
}

Result<RgbaImage> clipboard_image_from_png(std::span<const std::uint8_t> png) {
  auto decoded = core::decode_image_capped(png);
  if (!decoded) return fail(std::string(kNoClipboardImage));
  // The sides are signed here, so this has to come before the casts to unsigned.
  if (decoded->width <= 0 || decoded->height <= 0) return fail("clipboard image is empty");
  RgbaImage img{std::move(decoded->rgba), static_cast<std::uint32_t>(decoded->width),
                static_cast<std::uint32_t>(decoded->height)};
  if (img.pixels.size() < std::size_t(img.width) * img.height * 4)
    return fail("clipboard image was truncated");
  return img;
}

Result<RgbaImage> read_clipboard_image() {
  auto png = platform::read_clipboard_png();
  if (!png || png->empty()) return fail(std::string(kNoClipboardImage));
  return clipboard_image_from_png(*png);
}

// Failure shows only as empty data; the media type is set either way.
EncodedImage encode_png_base64(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height) {
  EncodedImage out{"image/png", {}};
  if (!width || !height || rgba.size() < std::size_t(width) * height * 4) return out;
  std::vector<std::uint8_t> png;
  if (!stbi_write_png_to_func(append_bytes, &png, static_cast<int>(width), static_cast<int>(height), 4, rgba.data(),
                              static_cast<int>(width * 4)))
    return out;
  out.data = base64_text(png);
  return out;
}

// Checks the limits, shrinks, encodes, then tests the budget. The thumbnail comes last, so a
// picture over budget costs none.
Result<ImageAttachment> prepare_image_attachment(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                                 std::uint32_t height, std::string name,
                                                 std::uint64_t budget, bool has_alpha) {
  const std::uint64_t pixels = std::uint64_t(width) * height;
  if (pixels > kMaxPastedPixels) return fail(too_many_pixels_text(width, height));
  // first() below requires at least this many bytes.
  if (rgba.size() < pixels * 4) return fail("clipboard image could not be decoded");
  ImageAttachment a;
  a.name = std::move(name);
  RgbaImage scaled;
  // sent is only a view, of the caller's pixels or of scaled. That is why scaled is declared
  // outside the block that fills it.
  std::span<const std::uint8_t> sent = rgba.first(pixels * 4);
  std::uint32_t w = width, h = height;
  if (std::max(width, height) > kMaxImageSide) {
    std::tie(w, h) = fit_within(width, height, kMaxImageSide, kMaxImageSide);
    scaled = resize_triangle(sent, width, height, w, h);
    sent = scaled.pixels;
    a.note = "resized " + std::to_string(width) + "\xC3\x97" + std::to_string(height) +
             " \xE2\x86\x92 fits the model's image limits";
  }
  std::vector<std::uint8_t> encoded;
  int ok = 0;
  // JPEG cannot store transparency, so pictures that may have it go out as PNG. The JPEG quality
  // is 85.
  if (has_alpha) {
    a.media_type = "image/png";
    ok = stbi_write_png_to_func(append_bytes, &encoded, static_cast<int>(w), static_cast<int>(h), 4, sent.data(),
                                static_cast<int>(w * 4));
  } else {
    a.media_type = "image/jpeg";
    ok = stbi_write_jpg_to_func(append_bytes, &encoded, static_cast<int>(w), static_cast<int>(h), 4, sent.data(), 85);
  }
  if (!ok) return fail("encode failed (the image could not be written)");
  a.data = base64_text(encoded);
  // Compares the base64 length, about a third more than the encoded bytes.
  if (a.data.size() > budget) return fail(std::string(kBatchTooLarge));
  // Made from the pixels already shrunk, which saves work on large pictures.
  const auto [tw, th] = fit_within(w, h, kThumbSide, kThumbSide);
  a.thumbnail = resize_triangle(sent, w, h, tw, th);
  // These are the sides as sent; the original ones survive only in the note.
  a.width = w;
  a.height = h;
  return a;
}

Result<ImageAttachment> load_image_attachment(const fs::path& path, std::string name,
                                              std::uint64_t budget, bool pdf_allowed) {
  const std::string ext = lower_ascii(path.extension().string());
  const bool pdf = ext == ".pdf";
  // The extension is judged before the file is read, so an unsupported file costs no reading.
  if (!pdf && ext != ".png" && ext != ".jpg" && ext != ".jpeg" && ext != ".webp" && ext != ".gif")
    return fail("unsupported format \xE2\x80\x94 use png, jpg, webp, gif, or pdf");
  if (pdf && !pdf_allowed)
    return fail("this model can't read PDFs \xE2\x80\x94 switch to a Claude model or `auto`");
  auto bytes = core::read_whole_file(path, core::kMaxImageFileBytes);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  // raw points into bytes, which must stay alive until the attachment is built.
  const std::span<const std::uint8_t> raw(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
  if (pdf) {
    const std::string too_large = "attachment batch too large \xE2\x80\x94 remove an image or attach smaller ones";
    if (!bytes->starts_with("%PDF")) return fail("not a valid PDF (no %PDF header)");
    ImageAttachment a;
    a.name = std::move(name);
    a.media_type = "application/pdf";
    a.data = base64_text(raw);
    if (a.data.size() > budget) return fail(too_large);
    return a;
  }
  return image_attachment_from_bytes(raw, ext, std::move(name), budget);
}

// ext is expected in lower case with its dot, as load_image_attachment passes it. Only ".webp"
// goes to the WebP library; the rest goes to the common decoder.
Result<ImageAttachment> image_attachment_from_bytes(std::span<const std::uint8_t> raw, std::string_view ext,
                                                    std::string name, std::uint64_t budget) {
  const bool webp = ext == ".webp";
  auto declared = declared_attachment_size(raw, webp);
  if (!declared) return std::unexpected(std::move(declared.error()));
  RgbaImage img;
  if (webp) {
    int w = 0, h = 0;
    std::uint8_t* px = WebPDecodeRGBA(raw.data(), raw.size(), &w, &h);
    if (!px) return fail("the image could not be decoded");
    // The limits were tested against the header's sides, so a decoder result with other sides is
    // refused. The answer is stored because the buffer has to be freed on both paths.
    const bool as_declared = std::uint32_t(w) == declared->first && std::uint32_t(h) == declared->second;
    if (as_declared) img.pixels.assign(px, px + std::size_t(w) * h * 4);
    WebPFree(px);
    if (!as_declared) return fail("the image could not be decoded");
    img.width = static_cast<std::uint32_t>(w);
    img.height = static_cast<std::uint32_t>(h);
  } else {
    auto decoded = core::decode_image_capped(raw);
    if (!decoded) return std::unexpected(std::move(decoded.error()));
    img = {std::move(decoded->rgba), static_cast<std::uint32_t>(decoded->width), static_cast<std::uint32_t>(decoded->height)};
  }
  // A JPEG file has no alpha channel; the other formats may carry one and stay lossless.
  const bool alpha = ext != ".jpg" && ext != ".jpeg";
  auto a = prepare_image_attachment(img.pixels, img.width, img.height, std::move(name), budget, alpha);
  // Only the budget error is reworded; others pass through unchanged.
  if (!a && a.error().message == kBatchTooLarge)
    return fail("attachment batch too large \xE2\x80\x94 remove an image or attach smaller ones");
  return a;
}

// One failing file does not stop the others: its message goes to errors and the loop carries on.
LoadedAttachments load_attachment_files(const std::vector<fs::path>& paths, std::size_t allowed, std::uint64_t budget,
                                        bool pdf_allowed) {
  LoadedAttachments out;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const std::string name = file_name_of(paths[i]);
    // The position in the list counts, not the number of successes, so a file that failed still
    // uses up a place.
    if (i >= allowed) {
      out.errors.push_back(name + ": skipped \xE2\x80\x94 at most " + std::to_string(kImagesPerMessage) +
                           " images per message");
      continue;
    }
    auto a = load_image_attachment(paths[i], name, budget, pdf_allowed);
    if (!a) {
      out.errors.push_back(name + ": " + a.error().message);
      continue;
    }
    // Reads the size before the attachment is moved away below. A file refused for its size takes
    // nothing from the budget, so a smaller one after it can still fit.
    budget = a->data.size() >= budget ? 0 : budget - a->data.size();
    if (a->note) out.notes.push_back(name + ": " + *a->note);
    out.attachments.push_back(std::move(*a));
  }
  return out;
}

// Goes by the name alone and never opens the file. The list has to match the one in
// load_image_attachment. A file called just ".png" has no extension by the library's rules and is
// refused.
bool is_attachable_image_path(const fs::path& path, bool pdf_allowed) {
  const std::string raw = path.extension().string();
  if (raw.size() < 2 || !core::is_valid_utf8(raw)) return false;
  const std::string ext = lower_ascii(raw.substr(1));
  if (ext == "png" || ext == "jpg" || ext == "jpeg" || ext == "webp" || ext == "gif") return true;
  return pdf_allowed && ext == "pdf";
}

// Takes a list of paths, or "@" and the name of a file holding one. An unreadable list file gives
// no paths, and an "@" inside it is not followed again.
std::vector<std::string> parse_test_attach_value(std::string_view value) {
  std::string text(core::trim(value));
  if (text.starts_with("@")) {
    auto content = core::read_whole_file(fs::path(std::string(core::trim(std::string_view(text).substr(1)))));
    if (!content) return {};
    text = std::move(*content);
  }
  std::vector<std::string> paths;
  std::size_t start = 0;
  // Runs one step past the end so that the last part is closed too. "a.png: b.png" gives two
  // trimmed paths and empty parts vanish; a path containing a colon would be split.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != ':' && text[i] != '\n' && text[i] != '\r') continue;
    const auto part = core::trim(std::string_view(text).substr(start, i - start));
    if (!part.empty()) paths.emplace_back(part);
    start = i + 1;
  }
  return paths;
}

}  // namespace drav::agent
