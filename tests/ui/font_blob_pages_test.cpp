/*
 * Checks that a font blob can hand its memory pages back to the system and still read the same
 * bytes afterwards. Each test touches a blob to bring its pages in, releases them, and counts what
 * remains through /proc/self/pagemap. Both a mapped file and bytes compiled into the program are
 * covered.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "drav/ui/fonts.h"

namespace {

constexpr const char* kBlobFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// The page arithmetic and the pagemap lookups both assume the kernel uses pages of this size.
constexpr std::size_t kBlobPage = 4096;

// How many of the pages that lie wholly inside [begin, end) the process has mapped in.
std::size_t blob_resident_pages(const std::uint8_t* begin, const std::uint8_t* end) {
  // Rounds the start up and the end down. For offsets 100 to 24476 this gives pages 1 to 4,
  // leaving out the partly covered pages 0 and 5.
  const auto from = (std::uintptr_t(begin) + kBlobPage - 1) / kBlobPage;
  const auto to = std::uintptr_t(end) / kBlobPage;
  std::FILE* pagemap = std::fopen("/proc/self/pagemap", "rb");
  if (!pagemap) ADD_FAILURE() << "no /proc/self/pagemap";
  if (!pagemap) return 0;
  std::size_t present = 0;
  for (auto page = from; page < to; ++page) {
    std::uint64_t entry = 0;
    if (std::fseek(pagemap, long(page * sizeof entry), SEEK_SET) != 0 ||
        std::fread(&entry, sizeof entry, 1, pagemap) != 1)
      ADD_FAILURE() << "pagemap unreadable";
    // Each page has an 8-byte entry, whose top bit is set while the page is in memory.
    if (entry >> 63) ++present;
  }
  std::fclose(pagemap);
  return present;
}

std::uint64_t touch_blob(const drav::ui::FontBlob& blob) {
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < blob.size(); i += 512) sum += blob.data()[i];
  return sum;
}

std::vector<std::uint8_t> blob_file_bytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Bytes compiled into this test, starting part-way into a page as an embedded file may.
constexpr std::size_t kBlobStaticSize = 6 * kBlobPage;
constexpr std::array<std::uint8_t, kBlobStaticSize> blob_pattern() {
  std::array<std::uint8_t, kBlobStaticSize> a{};
  // The pattern repeats every 251 bytes, which does not divide 4096, so neighbouring pages differ
  // and a page restored from the wrong place would show.
  for (std::size_t i = 0; i < a.size(); ++i) a[i] = std::uint8_t((i * 7 + 3) % 251);
  return a;
}
alignas(4096) constexpr std::array<std::uint8_t, kBlobStaticSize> kBlobCompiledIn = blob_pattern();

TEST(FontBlobPages, ReleasedPagesLeaveTheProcessAndReadBackTheSame) {
  const std::vector<std::uint8_t> font = blob_file_bytes(kBlobFont);
  ASSERT_GT(font.size(), 16 * kBlobPage) << kBlobFont << " is part of the build's fonts";
  struct Case {
    const char* name;
    drav::ui::FontBytes blob;
    std::vector<std::uint8_t> expected;
  };
  const std::size_t skip = 100;  // the static span begins and ends inside pages
  std::vector<Case> cases;
  cases.push_back({"mapped file", drav::ui::FontBlob::map_file(kBlobFont), font});
  cases.push_back({"compiled in",
                   drav::ui::FontBlob::of_static(std::span(kBlobCompiledIn).subspan(skip, kBlobStaticSize - 2 * skip)),
                   std::vector<std::uint8_t>(kBlobCompiledIn.begin() + skip, kBlobCompiledIn.end() - skip)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.blob);
    const drav::ui::FontBlob& blob = *c.blob;
    touch_blob(blob);
    // Without resident pages beforehand, the zero count after the release would prove nothing.
    ASSERT_GT(blob_resident_pages(blob.begin(), blob.end()), 0u);
    blob.release_pages();
    EXPECT_EQ(blob_resident_pages(blob.begin(), blob.end()), 0u);
    // Must follow the count, because reading the bytes brings the pages back in.
    EXPECT_EQ(std::vector<std::uint8_t>(blob.begin(), blob.end()), c.expected);
  }
}

// The pages it shares with its neighbours are not the blob's to give back.
TEST(FontBlobPages, CompiledInBytesKeepTheirPartPages) {
  const std::size_t skip = 100;
  const auto blob = drav::ui::FontBlob::of_static(std::span(kBlobCompiledIn).subspan(skip, kBlobStaticSize - 2 * skip));
  touch_blob(*blob);
  const std::uint8_t* first_page = kBlobCompiledIn.data();
  const std::uint8_t* last_page = kBlobCompiledIn.data() + kBlobStaticSize - kBlobPage;
  // Byte 0 and the last byte lie outside the blob but on its end pages. The volatile target keeps
  // these reads from being dropped.
  volatile std::uint8_t read = first_page[0] + last_page[kBlobPage - 1];
  (void)read;
  blob->release_pages();
  EXPECT_EQ(blob_resident_pages(first_page, first_page + kBlobPage), 1u);
  EXPECT_EQ(blob_resident_pages(last_page, last_page + kBlobPage), 1u);
}

}  // namespace
