/*
 * Drives the avatar loader with real files in a temporary home and a fake texture maker, so
 * uploads can be counted without a graphics device. Asking for a texture starts the load, and a
 * callback reports its end, so the tests poll against a deadline instead of expecting a picture at
 * once. The fixture's counters are shared by the maker, the callback and the test bodies, and the
 * cache is emptied around each test because it outlives them. The last test goes through UI frames
 * instead and reads the texture ids back from the draw lists.
 */
#include "app/account/avatar.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <imgui.h>

#include <gtest/gtest.h>

#include "app/window/frame_workers.h"
#include "app/chrome/panel_parts.h"
#include "app/settings/settings_test_env.h"
#include "drav/core/image_decode.h"
#include "drav/ui/window_host.h"
#include "settings/data_dirs.h"
#include "support/ui_harness.h"

namespace drav::app {
namespace {
namespace fs = std::filesystem;

void write_bytes(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
  fs::create_directories(p.parent_path());
  // The stream is a temporary, so it is flushed and closed by the end of this statement and a load
  // started next finds the whole file.
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Appends x with the most significant byte first, the order PNG uses: 13 becomes 0, 0, 0, 13.
void be32(std::vector<std::uint8_t>& v, std::uint32_t x) {
  for (int s = 24; s >= 0; s -= 8) v.push_back(std::uint8_t(x >> s));
}

// A PNG signature and IHDR claiming the given sides; no pixel data follows.
std::vector<std::uint8_t> png_header(std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint8_t> v{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // The length of the IHDR data: two sides of four bytes and the five single bytes below. It
  // leaves out the chunk name and the CRC.
  be32(v, 13);
  for (char c : std::string("IHDR")) v.push_back(std::uint8_t(c));
  be32(v, w);
  be32(v, h);
  for (std::uint8_t b : {8, 6, 0, 0, 0}) v.push_back(b);
  be32(v, 0);  // CRC, not checked before the refusal
  return v;
}

void write_png_file(const fs::path& p, int w, int h) {
  fs::create_directories(p.parent_path());
  ui::Image img{w, h, std::vector<std::uint8_t>(std::size_t(w) * std::size_t(h) * 4, 0x80)};
  // A failed ASSERT only leaves this helper; the calling test records the failure and goes on.
  ASSERT_TRUE(ui::write_png(p.string(), img));
}

class Avatar : public settings::test::TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    reset_avatar_cache(maker);
  }
  void TearDown() override { reset_avatar_cache(maker); }

  // Asks until the load finished (a texture, or none once the worker has reported).
  std::optional<TextureId> settle(const std::string& key, const fs::path& file) {
    std::optional<TextureId> t;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      t = account_avatar_texture(key, file, maker, [&] { ++repaints; });
      // A report without a texture ends the wait too. So repaints must be zero on entry, or the
      // loop stops after one ask.
      if (t || repaints > 0) break;
      std::this_thread::yield();
    }
    // Asked once more because the report may arrive between the ask and the check above, when t is
    // still empty although the picture is ready.
    return account_avatar_texture(key, file, maker);
  }

  // Counts the uploads and serves as the texture id, so the first id is 1.
  int made = 0;
  std::size_t largest = 0;
  std::vector<int> widths;
  // Atomic so that the callback can raise it from another thread while the test polls it.
  std::atomic<int> repaints = 0;
  TextureMaker maker{[this](const core::DecodedImage& img) {
                       ++made;
                       largest = std::max(largest, img.rgba.size());
                       widths.push_back(img.width);
                       return TextureId(made);
                     },
                     [](TextureId) {}};
};

TEST_F(Avatar, PathUnderTheAccountFolder) {
  EXPECT_EQ(avatar_path("a_example_com"), data_root() / "accounts" / "a_example_com" / "avatar.png");
}

TEST_F(Avatar, UnusablePicturesGiveTheInitialsAndAreNotReadAgain) {
  struct Case {
    const char* what;
    // No value means that no file is written at all, as opposed to a file with bad content.
    std::optional<std::vector<std::uint8_t>> bytes;
  };
  // The huge header claims 30000 by 30000 pixels, 3.6 GB at four bytes each, in a file of 33
  // bytes.
  const Case cases[] = {
      {"missing", std::nullopt},
      {"corrupt", std::vector<std::uint8_t>{'n', 'o', 't', ' ', 'p', 'n', 'g'}},
      {"zero width", png_header(0, 16)},
      {"huge header", png_header(30000, 30000)},
      {"bare greyscale map header", std::vector<std::uint8_t>{'P', '5', 'P'}},
      {"16-bit pixmap", std::vector<std::uint8_t>{'P', '6', '6', '\t', '6', '6', '8', '6', ' ', '6', '6', '0', 0, 3, 0x14, 0x85}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new key for each case, so the remembered failure of one cannot answer for the next.
    const std::string key = "acct" + std::to_string(n++);
    const fs::path file = avatar_path(key);
    if (c.bytes) write_bytes(file, *c.bytes);
    repaints = 0;
    EXPECT_EQ(settle(key, file), std::nullopt);
    EXPECT_EQ(made, 0);
    // The decoder is also asked directly, which shows that the bytes themselves are refused; an
    // empty buffer takes the place of the missing file.
    EXPECT_EQ(core::decode_image_capped(c.bytes.value_or(std::vector<std::uint8_t>{})).has_value(), false);
    // A good picture written later is not picked up: the cache does not read the file again.
    write_png_file(file, 4, 4);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(account_avatar_texture(key, file, maker), std::nullopt);
    EXPECT_EQ(made, 0);
  }
  EXPECT_EQ(largest, 0u);
}

TEST_F(Avatar, AccountSwitchDuringTheLoadKeepsOnlyTheNewPicture) {
  const fs::path first = avatar_path("first"), second = avatar_path("second");
  // 16 MB of pixels against 36 bytes for the second picture, so the first load is likely to be
  // still running at the switch.
  write_png_file(first, 2048, 2048);
  write_png_file(second, 3, 3);
  EXPECT_EQ(account_avatar_texture("first", first, maker), std::nullopt);  // loading starts
  // The first load was given no callback, so only the second can raise repaints and end this wait.
  const auto t = settle("second", second);
  ASSERT_TRUE(t);
  ASSERT_FALSE(widths.empty());
  EXPECT_EQ(widths.back(), 3);
  // Whenever the first load ends, nothing of it shows for the second account.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(account_avatar_texture("second", second, maker), t);
  EXPECT_EQ(std::count(widths.begin(), widths.end(), 2048), 0);
}

// Every avatar of the window draws the account's photo once it is loaded, and the initials disc
// before that and without one.
TEST_F(Avatar, DrawnAvatarsShowThePhotoOnceLoaded) {
  const auto before = set_avatar_hooks({TextureMaker{[this](const core::DecodedImage& img) {
                                                       widths.push_back(img.width);
                                                       // Ids start at 1001, so textures_drawn can pick them
                                                       // out by value with its limit of 1000.
                                                       return TextureId(1000 + ++made);
                                                     },
                                                     [](TextureId) {}},
                                        [this] { ++repaints; }});
  // The drawing call is given no key, so the picture has to lie in the folder of the current
  // account.
  const std::string key = settings::account_folder_name(settings::current_account_key());
  test::UiHarness ui;
  const auto textures_drawn = [&] {
    std::vector<std::uint64_t> out;
    ImDrawData* d = ui.draw_data();
    for (int i = 0; d && i < d->CmdListsCount; ++i)
      for (const ImDrawCmd& c : d->CmdLists[i]->CmdBuffer)
        if (auto id = std::uint64_t(std::intptr_t(c.TextureId)); id >= 1000) out.push_back(id);
    return out;
  };
  const auto draw = [&] {
    ui.run(1, [] { draw_account_avatar(11.5f, ui::Rect{{20, 20}, {40, 40}}, "DR", ui::rgb(2, 38, 251)); });
  };
  // No picture: the disc, and the file is not looked at again.
  const auto first_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (repaints == 0 && std::chrono::steady_clock::now() < first_deadline) {
    draw();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // This frame comes after the failed load has reported, so its disc is the lasting answer and not
  // the one shown while waiting.
  draw();
  EXPECT_TRUE(textures_drawn().empty());
  EXPECT_EQ(made, 0);

  // The missing file is remembered, so without this reset the picture written next would not be
  // looked for.
  reset_avatar_cache(maker);
  write_png_file(avatar_path(key), 6, 6);
  repaints = 0;
  std::vector<std::uint64_t> drawn;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (drawn.empty() && std::chrono::steady_clock::now() < deadline) {
    draw();
    drawn = textures_drawn();
    if (drawn.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(drawn, std::vector<std::uint64_t>{1001});
  EXPECT_EQ(widths, std::vector<int>{6});
  set_avatar_hooks(before);
}

}  // namespace
}  // namespace drav::app
