/*
 * Lets the user choose, store and remove the account photo kept on this device. Choosing runs as a
 * background job: a file dialog gives a path, the file is checked and decoded, its centred square
 * is shrunk if needed, and the result is written as a PNG to the account's avatar path. The photo
 * row starts the choosing and removal jobs and blocks both buttons while either runs. The two poll
 * functions, called each frame before the row is drawn, move a finished job's answer into the
 * shared `photo_status`, which the row shows.
 */
#include "app/settings_view/profile_photo.h"

#include <imgui.h>
#include <webp/decode.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <expected>
#include <fstream>

#include <fmt/format.h>

#include "app/account/avatar.h"
#include "app/account/identity.h"
#include "app/account/photo_removal.h"
#include "app/settings_view/form_widgets.h"
#include "app/settings_view/widgets.h"
#include "app/window/frame_workers.h"
#include "drav/core/atomic_file.h"
#include "drav/core/image_decode.h"
#include "drav/core/unicode.h"
#include "drav/platform/command.h"
#include "drav/ui/repaint.h"
#include "drav/ui/window_host.h"
#include "settings/data_dirs.h"
#include "settings/session.h"

namespace drav::app {
namespace {

namespace A = account_colour;

constexpr double kPi = 3.14159265358979323846;

// The Lanczos kernel with three lobes: 1 at the centre, 0 at the other whole numbers and from 3
// outwards. The test near zero avoids dividing zero by zero. Between the zeros it dips below 0,
// about -0.135 at 1.5, so weighted sums can leave the range 0 to 255 and are clamped by the
// callers.
double lanczos3(double x) {
  x = std::fabs(x);
  if (x < 1e-9) return 1.0;
  if (x >= 3.0) return 0.0;
  const double px = kPi * x;
  return 3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px);
}

// The weights of one output pixel over its source span, normalised to 1.
struct Taps {
  int first = 0;
  std::vector<float> w;
};

// Shrinking widens the kernel by the scale so that source pixels are averaged, not skipped. From
// 1024 to 256 the scale is 4 and the support 12; output pixel 100 is centred at 402 and reads
// source pixels 390 to 413, 24 weights. When enlarging, the support stays at 3.
std::vector<Taps> taps_for(int in, int out) {
  const double scale = double(in) / double(out);
  const double support = 3.0 * std::max(1.0, scale);
  const double filter_scale = std::max(1.0, scale);
  std::vector<Taps> all(static_cast<std::size_t>(out));
  for (int i = 0; i < out; ++i) {
    const double centre = (i + 0.5) * scale;
    // The span is cut at the picture's edges: in the same example pixel 0 is centred at 2 and
    // reads only 0 to 13.
    const int lo = std::max(0, int(std::floor(centre - support)));
    const int hi = std::min(in, int(std::ceil(centre + support)));
    Taps& t = all[std::size_t(i)];
    t.first = lo;
    double sum = 0;
    std::vector<double> w;
    for (int j = lo; j < hi; ++j) {
      const double v = lanczos3((j + 0.5 - centre) / filter_scale);
      w.push_back(v);
      sum += v;
    }
    // Dividing by the sum keeps a flat area at its own brightness, also at the edges where part of
    // the kernel was cut off.
    for (double v : w) t.w.push_back(float(sum != 0 ? v / sum : 0));
  }
  return all;
}

std::string system_text(const std::error_code& ec) { return ec.message(); }

// The extension is only a first filter; decode_photo tells WebP by its leading bytes, not by the
// name.
bool allowed_extension(const std::filesystem::path& p) {
  const std::string ext = core::ascii_lower(p.extension().string());
  return ext == ".png" || ext == ".jpg" || ext == ".jpeg" || ext == ".webp" || ext == ".gif";
}

bool is_webp(const std::vector<std::uint8_t>& b) {
  // The length is tested first because the comparisons read up to byte 11. Bytes 4 to 7 hold the
  // RIFF chunk size, which varies, so they are passed over.
  return b.size() >= 12 && std::memcmp(b.data(), "RIFF", 4) == 0 && std::memcmp(b.data() + 8, "WEBP", 4) == 0;
}

std::string too_big_text(int w, int h) {
  return fmt::format("That image is {} \u00d7 {} pixels \u2014 the limit is {} on a side.", w, h, core::kMaxImageSide);
}

// Decoded pixels wherever they live: libwebp's into a vector, the capped decoder's in its own
// buffer, so a large picture is read in place and never copied.
struct PhotoPixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> owned;
  core::DecodedPixels decoded;
  // decode_photo fills just one of the two stores, and a set `rgba` marks which one.
  const std::uint8_t* data() const { return decoded.rgba ? decoded.rgba.get() : owned.data(); }
};

// WebP through libwebp, PNG, JPEG and GIF through the capped decoder; the sides the header
// claims are checked before any pixel buffer exists.
Result<PhotoPixels> decode_photo(const std::vector<std::uint8_t>& bytes) {
  int w = 0, h = 0;
  if (is_webp(bytes)) {
    // Reads only the header, so the side limits are applied before the buffer of w * h * 4 bytes
    // is allocated.
    if (!WebPGetInfo(bytes.data(), bytes.size(), &w, &h)) return fail("That isn't a valid image.");
    if (w > core::kMaxImageSide || h > core::kMaxImageSide) return fail(too_big_text(w, h));
    if (w <= 0 || h <= 0) return fail("That image is empty.");
    PhotoPixels out;
    out.width = w;
    out.height = h;
    out.owned.resize(std::size_t(w) * std::size_t(h) * 4);
    if (!WebPDecodeRGBAInto(bytes.data(), bytes.size(), out.owned.data(), out.owned.size(), w * 4))
      return fail("That isn't a valid image.");
    return out;
  }
  // If the header gives no size, the bytes still go to the capped decoder, which then decides.
  if (core::declared_image_size(bytes, w, h) && (w > core::kMaxImageSide || h > core::kMaxImageSide))
    return fail(too_big_text(w, h));
  auto decoded = core::decode_image_pixels_capped(bytes);
  if (!decoded) {
    // This compares the decoder's wording; if that text changes, an empty picture gets the general
    // message instead.
    if (decoded.error().message == "image has no pixels") return fail("That image is empty.");
    return fail("That isn't a valid image.");
  }
  PhotoPixels out;
  out.width = decoded->width;
  out.height = decoded->height;
  out.decoded = std::move(*decoded);
  return out;
}

std::string current_account_folder() { return settings::account_folder_name(settings::current_account_key()); }

}  // namespace

namespace {
using Pixel4 = float __attribute__((vector_size(16)));
using Byte4 = std::uint8_t __attribute__((vector_size(4)));
}  // namespace

// Resamples a square in two passes, across and then down, which costs far fewer multiplications
// than one pass over a two-dimensional kernel. One set of weights serves both passes because input
// and output are square. `row_pixels` is the distance between source rows, which lets the caller
// pass a square inside a wider picture; a value below `side` is raised to `side`, meaning rows
// with no gap.
std::vector<std::uint8_t> lanczos_scale_rgba(const std::uint8_t* rgba, int side, int out_side, int row_pixels) {
  if (row_pixels < side) row_pixels = side;
  const auto taps = taps_for(side, out_side);
  const std::size_t n_in = std::size_t(side), n_out = std::size_t(out_side);
  // Premultiplied, so a transparent pixel's colour does not bleed into its neighbours; one
  // row at a time, so a large picture needs no float copy of itself.
  std::vector<float> row(n_in * 4);
  // Horizontal pass: side rows of out_side pixels, rounded and clipped to 8 bits between the
  // passes as Pillow's 8-bit resampler does.
  std::vector<std::uint8_t> mid(n_in * n_out * 4);
  for (std::size_t y = 0; y < n_in; ++y) {
    const std::uint8_t* in = rgba + y * std::size_t(row_pixels) * 4;
    std::size_t i = 0;
#ifdef __SSE2__
    // Four opaque pixels at a time: bytes widened to floats in registers.
    const __m128i zero = _mm_setzero_si128(), ones = _mm_set1_epi8(char(0xFF));
    for (; i + 4 <= n_in; i += 4) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i * 4));
      // The mask 0x8888 picks the alpha byte of each of the four pixels. The first group that is
      // not fully opaque ends this loop, and the loop below finishes the row from there, along
      // with the last pixels that do not fill a group.
      if ((_mm_movemask_epi8(_mm_cmpeq_epi8(v, ones)) & 0x8888) != 0x8888) break;
      // Interleaving with zeros widens the bytes to 16 bits, and again below to 32 bits, without
      // changing their values.
      const __m128i lo = _mm_unpacklo_epi8(v, zero), hi = _mm_unpackhi_epi8(v, zero);
      float* r = &row[i * 4];
      _mm_storeu_ps(r, _mm_cvtepi32_ps(_mm_unpacklo_epi16(lo, zero)));
      _mm_storeu_ps(r + 4, _mm_cvtepi32_ps(_mm_unpackhi_epi16(lo, zero)));
      _mm_storeu_ps(r + 8, _mm_cvtepi32_ps(_mm_unpacklo_epi16(hi, zero)));
      _mm_storeu_ps(r + 12, _mm_cvtepi32_ps(_mm_unpackhi_epi16(hi, zero)));
    }
#endif
    for (; i < n_in; ++i) {
      const std::uint8_t* p = in + i * 4;
      float* r = &row[i * 4];
      // Full alpha would multiply by 1, so the bytes are only widened to floats.
      if (p[3] == 255) {
        Byte4 b;
        std::memcpy(&b, p, sizeof b);
        const Pixel4 f = __builtin_convertvector(b, Pixel4);
        std::memcpy(r, &f, sizeof f);
      } else {
        // A channel of 200 with alpha 128 is stored as 100; alpha itself stays as it is.
        const float a = p[3] / 255.0f;
        r[0] = std::round(p[0] * a), r[1] = std::round(p[1] * a), r[2] = std::round(p[2] * a), r[3] = p[3];
      }
    }
    std::uint8_t* dst = &mid[y * n_out * 4];
    for (std::size_t x = 0; x < n_out; ++x) {
      const Taps& t = taps[x];
      // One pixel's four channels in one vector register, and four running sums so that each
      // addition need not wait for the one before (a large shrink has ~100 taps per pixel).
      const auto load = [](const float* p) {
        Pixel4 v;
        std::memcpy(&v, p, sizeof v);
        return v;
      };
      Pixel4 a0 = {}, a1 = {}, a2 = {}, a3 = {};
      const float* s = &row[std::size_t(t.first) * 4];
      const float* w = t.w.data();
      const std::size_t n = t.w.size();
      std::size_t k = 0;
      // Four source pixels, 16 floats, are taken per round. With 10 weights there are two rounds,
      // and the loop after it adds the last two to the first sum.
      for (; k + 4 <= n; k += 4, s += 16) {
        a0 += w[k] * load(s);
        a1 += w[k + 1] * load(s + 4);
        a2 += w[k + 2] * load(s + 8);
        a3 += w[k + 3] * load(s + 12);
      }
      for (; k < n; ++k, s += 4) a0 += w[k] * load(s);
      const Pixel4 sum = (a0 + a1) + (a2 + a3);
      // Rounding comes before the clamp, and the clamp before the narrowing: a sum of -3 or 260
      // would otherwise wrap round to a wrong byte.
      for (int c = 0; c < 4; ++c) dst[x * 4 + std::size_t(c)] = std::uint8_t(std::clamp(std::lround(sum[c]), 0L, 255L));
    }
  }
  // Vertical pass, then back to straight alpha, rounded and clamped.
  std::vector<std::uint8_t> out(n_out * n_out * 4);
  // One running sum per output column lets this pass read `mid` row by row in memory order instead
  // of jumping down each column.
  std::vector<Pixel4> sums(n_out);
  std::vector<float> acc(n_out * 4);
  for (std::size_t y = 0; y < n_out; ++y) {
    const Taps& t = taps[y];
    std::fill(sums.begin(), sums.end(), Pixel4{});
    for (std::size_t k = 0; k < t.w.size(); ++k) {
      const float w = t.w[k];
      // `mid` has one row per source row but is already `n_out` pixels wide, hence this step.
      const std::uint8_t* s = &mid[(std::size_t(t.first) + k) * n_out * 4];
      for (std::size_t x = 0; x < n_out; ++x) {
        Byte4 b;
        std::memcpy(&b, s + x * 4, sizeof b);
        sums[x] += w * __builtin_convertvector(b, Pixel4);
      }
    }
    std::memcpy(acc.data(), sums.data(), acc.size() * sizeof(float));
    for (std::size_t x = 0; x < n_out; ++x) {
      // Alpha is rounded first because the stored byte is what the colours are divided by.
      const float a = std::clamp(std::round(acc[x * 4 + 3]), 0.0f, 255.0f);
      std::uint8_t* d = &out[(y * n_out + x) * 4];
      d[3] = std::uint8_t(a);
      for (int c = 0; c < 3; ++c) {
        const float pm = std::clamp(std::round(acc[x * 4 + std::size_t(c)]), 0.0f, 255.0f);
        // Undoes the premultiplication: 100 with alpha 128 gives 199.2, stored as 199. Zero alpha
        // would divide by zero, so such a pixel becomes black. Rounding and negative weights can
        // leave a colour larger than its alpha, which is why the quotient is clamped again.
        const float v = a > 0 ? pm * 255.0f / a : 0.0f;
        d[c] = std::uint8_t(std::lround(std::clamp(v, 0.0f, 255.0f)));
      }
    }
  }
  return out;
}

Result<std::string> profile_photo_png(const std::vector<std::uint8_t>& bytes) {
  auto decoded = decode_photo(bytes);
  if (!decoded) return std::unexpected(decoded.error());
  const int w = decoded->width, h = decoded->height;
  if (w == 0 || h == 0) return fail("That image is empty.");
  // A picture of 1200 by 800 gives a side of 800, left 200 and top 0. An odd remainder is halved
  // downwards, so the square then sits half a pixel towards the left or top.
  const int side = std::min(w, h), left = (w - side) / 2, top = (h - side) / 2;
  // The centred square is read where it lies, rows `w` pixels apart.
  const std::uint8_t* origin = decoded->data() + (std::size_t(top) * std::size_t(w) + std::size_t(left)) * 4;
  std::vector<std::uint8_t> square;
  // Pictures are only ever shrunk; a smaller square keeps its own size.
  if (side > kStoredPhotoSide) {
    square = lanczos_scale_rgba(origin, side, kStoredPhotoSide, w);
    // The full picture is no longer needed, and dropping it before encoding lowers the peak memory
    // use. `origin` points into it and must not be read after this.
    decoded->owned = {};
    decoded->decoded.rgba.reset();
  } else {
    square.resize(std::size_t(side) * std::size_t(side) * 4);
    // Rows are copied one at a time because they lie `w` pixels apart in the source but touch in
    // the square.
    for (int y = 0; y < side; ++y)
      std::copy_n(origin + std::size_t(y) * std::size_t(w) * 4, std::size_t(side) * 4, &square[std::size_t(y) * std::size_t(side) * 4]);
  }
  const int out_side = std::min(side, kStoredPhotoSide);
  std::string png = ui::encode_png(out_side, out_side, square.data());
  if (png.empty()) return fail("Couldn't encode the photo (out of memory)");
  return png;
}

// The size, extension and contents are all checked before the target is touched, so a refused file
// leaves the current photo in place.
PhotoOutcome store_profile_photo(const std::filesystem::path& source, std::string_view account_folder) {
  const std::filesystem::path dest = avatar_path(account_folder);
  std::error_code ec;
  const auto size = std::filesystem::file_size(source, ec);
  if (ec) return {false, "Couldn't read that file (" + system_text(ec) + ")"};
  // The size is tested before the file is read into memory. The message divides by 1048576, so
  // 6291456 bytes read as "6.0 MB".
  if (size > kMaxPhotoFileBytes)
    return {false, fmt::format("That image is {:.1f} MB \u2014 the limit is 5 MB.", double(size) / 1048576.0)};
  if (!allowed_extension(source)) return {false, "Unsupported format \u2014 use png, jpg, webp or gif."};
  std::vector<std::uint8_t> bytes;
  {
    std::ifstream in(source, std::ios::binary);
    if (!in) return {false, "Couldn't read that file (" + system_text(std::error_code(errno, std::generic_category())) + ")"};
    bytes.resize(std::size_t(size));
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    // Keeps only the bytes really read, in case the file became shorter after its size was taken.
    bytes.resize(std::size_t(in.gcount()));
  }
  auto png = profile_photo_png(bytes);
  if (!png) return {false, png.error().message};
  std::filesystem::create_directories(dest.parent_path(), ec);
  if (ec) return {false, "Couldn't create " + dest.parent_path().string() + " (" + system_text(ec) + ")"};
  // An error without a system code is reported as a general I/O error, because code 0 would read
  // as success.
  if (auto r = core::replace_file_atomically(dest, *png); !r)
    return {false, "Couldn't save the photo (" + std::error_code(r.error().os_code ? r.error().os_code : EIO, std::generic_category()).message() + ")"};
  return {true, "Photo updated"};
}

// An empty result has two meanings: with `failure` untouched the user cancelled, with text in it
// the dialog could not do its work.
std::optional<std::filesystem::path> pick_photo_path(std::string& failure) {
  // When this variable holds more than white space, its trimmed value is used as the path and no
  // dialog opens.
  if (const char* v = std::getenv("DRAV_TEST_AVATAR")) {
    const std::string_view t = core::trim(v);
    if (!t.empty()) return std::filesystem::path(std::string(t));
  }
  auto out = platform::Command("zenity")
                 .arg("--file-selection")
                 .arg("--title=Choose a profile picture")
                 .arg("--file-filter=Images | *.png *.PNG *.jpg *.JPG *.jpeg *.JPEG *.webp *.WEBP *.gif *.GIF")
                 .output();
  if (!out) {
    failure = "Couldn't open the file dialog (" + out.error().message + ")";
    return std::nullopt;
  }
  // zenity exits with 1 when the user cancels. This must come before the success test, which would
  // report it as an error.
  if (out->status.exit_code() == 1) return std::nullopt;
  // zenity ends the path with a newline. Only the end is trimmed, so a name that starts with a
  // space survives.
  std::string path(core::trim_end(out->stdout_text));
  if (!out->status.success() || path.empty()) {
    failure = "Couldn't open the file dialog (zenity exited with " + std::to_string(out->status.code()) + ")";
    return std::nullopt;
  }
  return std::filesystem::path(path);
}

PhotoOutcome choose_profile_photo(std::string_view account_folder) {
  std::string failure;
  const auto path = pick_photo_path(failure);
  // Cancelling counts as success with no text, which poll_photo_job turns into no status line at
  // all.
  if (!path) return failure.empty() ? PhotoOutcome{true, {}} : PhotoOutcome{false, failure};
  PhotoOutcome o = store_profile_photo(*path, account_folder);
  // The cached picture is dropped only once the new file is in place, so that the new one can be
  // loaded.
  if (o.ok) clear_profile_photo_cache();
  return o;
}

void poll_photo_job(SettingsView& view) {
  ProfileBlock& b = view.profile;
  auto polled = relay::poll_account_job(b.photo_job);
  if (polled.state == relay::AccountJobState::Idle) return;
  if (polled.state == relay::AccountJobState::Pending) {
    ui::request_repaint_after(std::chrono::milliseconds(200));
    return;
  }
  // No message means the job ended without an answer. A failure or a text is shown as it came;
  // success without text is a cancelled dialog and clears the status.
  if (!polled.message) b.photo_status = PhotoOutcome{false, "The photo picker stopped unexpectedly."};
  else if (!polled.message->ok || !polled.message->text.empty()) b.photo_status = std::move(*polled.message);
  else b.photo_status.reset();
}

// Works like poll_photo_job, except that the answer is a text or an error and there is no
// cancelled case.
void poll_photo_removal(SettingsView& view) {
  ProfileBlock& b = view.profile;
  auto polled = relay::poll_account_job(b.removal_job);
  if (polled.state == relay::AccountJobState::Idle) return;
  if (polled.state == relay::AccountJobState::Pending) {
    ui::request_repaint_after(std::chrono::milliseconds(200));
    return;
  }
  // The job always answers once it runs: a channel closed unanswered is a thread that never started.
  if (!polled.message) b.photo_status = PhotoOutcome{false, std::string(relay::kAccountJobStartFailed)};
  else if (*polled.message) b.photo_status = PhotoOutcome{true, **polled.message};
  else b.photo_status = PhotoOutcome{false, polled.message->error().message};
}

void profile_photo_row(SettingsView& view) {
  ProfileBlock& b = view.profile;
  const ImVec2 top = ImGui::GetCursorScreenPos();
  // The initials are drawn first and the photo over the same 38-point square, so this order must
  // stay.
  profile_avatar(account_initials(), 38);
  draw_account_photo({{top.x, top.y}, {top.x + 38, top.y + 38}});
  ImGui::SetCursorScreenPos(ImVec2(top.x + 38 + 10, top.y));
  ImGui::BeginGroup();
  account_gap_v(2);
  const bool has_photo = account_avatar_texture().has_value();
  // Either job blocks both buttons, so a removal and a new choice cannot work on the same file at
  // once.
  const bool busy = b.photo_job.in_flight() || b.removal_job.in_flight();
  const std::string_view label = busy ? "Working\u2026" : has_photo ? "Change Photo\u2026" : "Choose Photo\u2026";
  if (hover_text_button(std::string("profile_btn") + std::string(label), label, false, !busy).clicked && !busy) {
    b.photo_status.reset();
    // The account folder is worked out at the click and stored in the job, so the photo goes to
    // the account current at that moment even if another signs in while the dialog is open.
    const bool ok = relay::start_account_job(
        b.photo_job, "photo-choose", [folder = current_account_folder()] { return choose_profile_photo(folder); },
        PhotoOutcome{false, "The photo picker stopped unexpectedly."});
    if (!ok) b.photo_status = PhotoOutcome{false, std::string(relay::kAccountJobStartFailed)};
  }
  if (has_photo) {
    ImGui::SameLine(0, 6);
    if (hover_text_button("profile_btnRemove", "Remove", false, !busy).clicked && !busy) {
      b.photo_status.reset();
      // No start result is returned here, unlike for choosing; a failed start shows up later in
      // poll_photo_removal as a missing message.
      b.removal_job.receiver = start_remove_photo_job(current_account_folder());
    }
  }
  account_gap_v(4);
  account_text("Saved on this device only. Drav never uploads it, so it won't appear on your other computers or on the "
               "web dashboard.",
               10.5f, A::weak(), false, std::max(120.0f, ImGui::GetContentRegionAvail().x));
  if (b.photo_status) {
    account_gap_v(3);
    account_text((b.photo_status->ok ? "\u2713 " : "\u2717 ") + b.photo_status->text, 10.5f,
                 b.photo_status->ok ? A::accent() : A::error());
  }
  ImGui::EndGroup();
}

}  // namespace drav::app
