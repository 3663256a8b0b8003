// The profile picture: the checks, the centred crop, the Lanczos scaling against Pillow, the
// store, the dialog's stand-ins and the removal. Pillow (python3-pil) makes the fixtures and is
// the oracle of the scaling.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/account/avatar.h"
#include "app/account/photo_removal.h"
#include "app/settings_view/profile_photo.h"
#include "drav/core/image_decode.h"
#include "support/temp_home.h"
#include "support/x_session.h"

namespace {

namespace app = drav::app;
namespace fs = std::filesystem;

// Stores pictures as the profile photo of the account "local" and checks the status text and the
// file that results. SetUp writes this script into the temporary home and runs it before each test
// of the fixture, so each of them starts with fresh pictures. A test then calls store with a file
// name and reads the result back through stored and load; a second store in the same test replaces
// the first picture. The Lanczos test at the end needs no files and calls the scaler directly.
constexpr const char* kFixtures = R"PY(
import sys, os
from PIL import Image
d = sys.argv[1]
def pattern(w, h):
    im = Image.new("RGB", (w, h))
    px = im.load()
    for y in range(h):
        for x in range(w):
            px[x, y] = ((x * 7 + y * 3) % 256, (x * x + y) % 256, ((x // 9) * 40 + (y // 13) * 25) % 256)
    return im
big = pattern(1000, 600)
big.save(os.path.join(d, "wide.png"))
big.save(os.path.join(d, "wide.jpg"), quality=92)
big.save(os.path.join(d, "wide.JpEg"), format="JPEG", quality=92)
big.convert("RGBA").crop((200, 0, 800, 600)).resize((256, 256), Image.Resampling.LANCZOS).save(os.path.join(d, "oracle.png"))
pattern(255, 300).save(os.path.join(d, "tall.png"))
pattern(257, 257).save(os.path.join(d, "odd.png"))
pattern(300, 200).save(os.path.join(d, "pic.webp"), lossless=True)
pattern(90, 60).save(os.path.join(d, "pic.gif"))
pattern(40, 40).save(os.path.join(d, "really_png.jpg"), format="PNG")
pattern(40, 40).save(os.path.join(d, "pic.bmp"))
pattern(40, 40).save(os.path.join(d, "noext"), format="PNG")
open(os.path.join(d, "notes.png"), "w").write("just some text\n")
pattern(40, 40).save(os.path.join(d, "limit.png"))
for name, size in (("limit.png", 5242880), ("over.png", 5242881)):
    raw = open(os.path.join(d, "limit.png"), "rb").read()[:]
    with open(os.path.join(d, name), "wb") as f:
        f.write(raw + b"\0" * (size - len(raw)))
print("ok")
)PY";

// A PNG header claiming 30000 × 30000, with no pixels after it.
std::string huge_png_header() {
  // The length is given because the pieces below hold zero bytes, at which a plain C string would
  // end. The header's own length field, 0x0d, is 13: two sizes of 4 bytes and 5 bytes of format.
  std::string s("\x89PNG\r\n\x1a\n", 8);
  s += std::string("\0\0\0\x0dIHDR", 8);
  // PNG stores numbers with the highest byte first: 30000 is 0x7530 and is written as 00 00 75 30.
  for (unsigned v : {30000u, 30000u})
    for (int shift = 24; shift >= 0; shift -= 8) s.push_back(char((v >> shift) & 0xFF));
  s += std::string("\x08\x06\0\0\0", 5);
  s += std::string("\0\0\0\0", 4);  // CRC, unchecked by header readers
  return s;
}

class ProfilePhoto : public drav::test::TempHomeTest {
 protected:
  void SetUp() override {
    dir_ = home() / "fixtures";
    fs::create_directories(dir_);
    const fs::path script = dir_ / "make.py";
    // The temporary stream closes at the end of this statement, so the script is completely
    // written before Python reads it.
    std::ofstream(script) << kFixtures;
    // "ok" is printed by the script's last line, so an earlier Python error, or a missing Pillow,
    // stops the test here and not in a confusing later check.
    ASSERT_EQ(drav::test::command_output("/usr/bin/python3 '" + script.string() + "' '" + dir_.string() + "'"), "ok\n");
  }
  fs::path stored() const { return app::avatar_path("local"); }
  // A failed load marks the test as failed and returns an empty picture, so the caller's size
  // checks fail too instead of reading a missing value.
  static drav::core::DecodedImage load(const fs::path& p) {
    auto d = drav::core::load_image_file_capped(p);
    EXPECT_TRUE(d) << p;
    return d ? std::move(*d) : drav::core::DecodedImage{};
  }
  app::PhotoOutcome store(const std::string& name) { return app::store_profile_photo(dir_ / name, "local"); }
  fs::path dir_;
};

TEST_F(ProfilePhoto, SizeLimitIsFiveMebibytes) {
  // Both files are a small PNG with zero bytes added behind it. 5 × 1024 × 1024 = 5,242,880 bytes
  // is still accepted and one byte more is refused; rounded to one decimal the message shows 5.0
  // MB.
  EXPECT_EQ(fs::file_size(dir_ / "limit.png"), 5'242'880u);
  EXPECT_EQ(store("limit.png").text, "Photo updated");
  const auto over = store("over.png");
  EXPECT_FALSE(over.ok);
  EXPECT_EQ(over.text, "That image is 5.0 MB \u2014 the limit is 5 MB.");
}

TEST_F(ProfilePhoto, ExtensionsAndContent) {
  // The extension is checked first: pic.bmp and noext are refused although both hold a readable
  // picture. After that the content decides, so a PNG named .jpg is accepted and text named .png
  // is not. A null text marks the case whose message ends in a reason that is not fixed, so just
  // its start is compared.
  const std::pair<const char*, const char*> cases[] = {
      {"wide.JpEg", "Photo updated"},
      {"pic.webp", "Photo updated"},
      {"pic.gif", "Photo updated"},
      {"really_png.jpg", "Photo updated"},
      {"pic.bmp", "Unsupported format \u2014 use png, jpg, webp or gif."},
      {"noext", "Unsupported format \u2014 use png, jpg, webp or gif."},
      {"notes.png", "That isn't a valid image."},
      {"missing.png", nullptr},
  };
  for (auto [name, want] : cases) {
    const auto o = store(name);
    if (want) {
      EXPECT_EQ(o.text, want) << name;
    } else {
      EXPECT_TRUE(o.text.starts_with("Couldn't read that file (")) << o.text;
    }
  }
  const auto webp = app::store_profile_photo(dir_ / "pic.webp", "local");
  ASSERT_TRUE(webp.ok);
  const auto img = load(stored());
  // The source is 300 by 200. The centred square has the short side, 200, which is below 256 and
  // so is not enlarged.
  EXPECT_EQ(img.width, 200);
  EXPECT_EQ(img.height, 200);
}

TEST_F(ProfilePhoto, AHugeDeclaredPictureIsRefusedFromItsHeader) {
  std::ofstream(dir_ / "huge.png", std::ios::binary) << huge_png_header();
  const auto o = store("huge.png");
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(o.text, "That image is 30000 \u00d7 30000 pixels \u2014 the limit is 8192 on a side.");
  // A refusal must come before anything is written to the store.
  EXPECT_FALSE(fs::exists(stored()));
}

TEST_F(ProfilePhoto, WideCropFromColumn200ScaledLikePillow) {
  ASSERT_TRUE(store("wide.png").ok);
  const auto got = load(stored());
  // The script made this one from columns 200 to 800, as (1000 - 600) / 2 = 200, and scaled that
  // square from 600 to 256.
  const auto want = load(dir_ / "oracle.png");
  ASSERT_EQ(got.width, 256);
  ASSERT_EQ(got.height, 256);
  ASSERT_EQ(got.rgba.size(), want.rgba.size());
  std::size_t within_one = 0;
  int worst = 0;
  for (std::size_t i = 0; i < got.rgba.size(); ++i) {
    const int d = std::abs(int(got.rgba[i]) - int(want.rgba[i]));
    worst = std::max(worst, d);
    within_one += d <= 1;
  }
  // Rounding may differ slightly from Pillow's. Of the 256 × 256 × 4 = 262,144 channel values, at
  // most 262 may be off by more than 1, and none by more than 2.
  EXPECT_GE(double(within_one) / double(got.rgba.size()), 0.999);
  EXPECT_LE(worst, 2);
  // The JPEG of the same picture is stored at the same size.
  ASSERT_TRUE(store("wide.jpg").ok);
  EXPECT_EQ(load(stored()).width, 256);
}

TEST_F(ProfilePhoto, SmallSquaresAreCutNotScaled) {
  // The picture is 255 wide and 300 high, one below the size at which scaling starts. The full
  // width is kept, so whole rows of 255 × 4 bytes can be compared.
  ASSERT_TRUE(store("tall.png").ok);
  const auto got = load(stored());
  const auto src = load(dir_ / "tall.png");
  ASSERT_EQ(got.width, 255);
  ASSERT_EQ(got.height, 255);
  // Rows from (300 − 255) / 2 = 22, unchanged.
  for (int y = 0; y < 255; ++y)
    ASSERT_TRUE(std::equal(got.rgba.begin() + y * 255 * 4, got.rgba.begin() + (y + 1) * 255 * 4,
                           src.rgba.begin() + (y + 22) * 255 * 4))
        << y;
  // 257 is one above the limit, so this one is scaled down to 256.
  ASSERT_TRUE(store("odd.png").ok);
  EXPECT_EQ(load(stored()).width, 256);
}

TEST_F(ProfilePhoto, AFileWhereTheFolderShouldBeFailsAndKeepsNothing) {
  // Just the parent of the avatar folder is created; a plain file then takes the folder's own
  // name, so the folder cannot be made.
  fs::create_directories(app::avatar_path("local").parent_path().parent_path());
  std::ofstream(app::avatar_path("local").parent_path()) << "in the way";
  const auto o = store("tall.png");
  EXPECT_FALSE(o.ok);
  EXPECT_TRUE(o.text.starts_with("Couldn't create ")) << o.text;
}

// The page's Remove runs the removal job on the picture the store wrote.
TEST_F(ProfilePhoto, RemovingAMissingPictureStillRemoves) {
  // The result has two layers: the outer one tells whether the job answered within 20 seconds, the
  // inner one whether the removal worked. That is why the text is read with two stars.
  auto removal = [] { return app::start_remove_photo_job("local").recv_timeout(std::chrono::seconds(20)); };
  const auto missing = removal();
  ASSERT_TRUE(missing);
  ASSERT_TRUE(*missing) << missing->error().message;
  EXPECT_EQ(**missing, "Photo removed");
  ASSERT_TRUE(store("tall.png").ok);
  ASSERT_TRUE(fs::exists(stored()));
  const auto o = removal();
  ASSERT_TRUE(o);
  ASSERT_TRUE(*o) << o->error().message;
  EXPECT_EQ(**o, "Photo removed");
  EXPECT_FALSE(fs::exists(stored()));
}

TEST_F(ProfilePhoto, TheTestPathSkipsTheDialogAndACancelLeavesNoStatus) {
  // A fake zenity first on PATH records its arguments and answers "cancelled".
  const fs::path bin = home() / "bin";
  fs::create_directories(bin);
  const fs::path args = home() / "zenity.args";
  // The arguments go to a temporary name and are then moved, so the file appears under its final
  // name just when it is complete.
  std::ofstream(bin / "zenity") << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << args.string() << ".tmp' && mv '"
                                << args.string() << ".tmp' '" << args.string() << "'\nexit 1\n";
  ::chmod((bin / "zenity").c_str(), 0755);
  // The fake comes first so that it is found before an installed zenity; the system folders stay
  // because the script needs mv.
  temp_home_.set_env("PATH", bin.string() + ":/usr/bin:/bin");
  temp_home_.set_env("DRAV_TEST_AVATAR", "  " + (dir_ / "tall.png").string() + "  ");
  EXPECT_EQ(app::choose_profile_photo("local").text, "Photo updated");
  // The variable's path is trimmed and used directly; no argument file means the dialog was not
  // started.
  EXPECT_FALSE(fs::exists(args));
  // A value of spaces counts as unset once trimmed, so this time the dialog does run.
  temp_home_.set_env("DRAV_TEST_AVATAR", "   ");
  const auto cancelled = app::choose_profile_photo("local");
  // Cancelling is not an error: the outcome is ok with an empty text, so there is nothing to show.
  EXPECT_TRUE(cancelled.ok);
  EXPECT_EQ(cancelled.text, "");
  ASSERT_TRUE(fs::exists(args));
  std::ifstream in(args);
  std::stringstream all;
  all << in.rdbuf();
  EXPECT_NE(all.str().find("--file-selection\n--title=Choose a profile picture\n"), std::string::npos) << all.str();
  EXPECT_NE(all.str().find("*.jpeg *.JPEG"), std::string::npos) << all.str();
}

TEST(Lanczos, FlatColourStaysFlatAndAStepStaysInRange) {
  std::vector<std::uint8_t> flat(512 * 512 * 4);
  // The weights must add up to one for each output pixel, also at the borders where the kernel
  // runs past the picture; otherwise a flat colour would drift.
  for (std::size_t i = 0; i < flat.size(); i += 4) flat[i] = 10, flat[i + 1] = 200, flat[i + 2] = 90, flat[i + 3] = 255;
  const auto out = app::lanczos_scale_rgba(flat.data(), 512, 256);
  ASSERT_EQ(out.size(), 256u * 256u * 4u);
  for (std::size_t i = 0; i < out.size(); i += 4) {
    ASSERT_EQ(out[i], 10);
    ASSERT_EQ(out[i + 1], 200);
    ASSERT_EQ(out[i + 2], 90);
    ASSERT_EQ(out[i + 3], 255);
  }
  // A transparent pixel's colour does not bleed: the alpha-weighted colour stays pure red.
  std::vector<std::uint8_t> half(512 * 512 * 4);
  // The left half is opaque red, the right half fully transparent blue.
  for (int y = 0; y < 512; ++y)
    for (int x = 0; x < 512; ++x) {
      std::uint8_t* p = &half[(std::size_t(y) * 512 + std::size_t(x)) * 4];
      if (x < 256) p[0] = 255, p[3] = 255;
      else p[2] = 255, p[3] = 0;
    }
  const auto mixed = app::lanczos_scale_rgba(half.data(), 512, 256);
  // Row 100, column 128 is the first output pixel right of the border, made around source columns
  // 256 and 257. The kernel reaches left into the red, so alpha is above 0, while the blue pixels
  // have alpha 0 and add no colour.
  const std::uint8_t* edge = &mixed[(100 * 256 + 128) * 4];
  EXPECT_GT(edge[3], 0);
  EXPECT_EQ(edge[2], 0);
}

}  // namespace
