/*
 * Compares the SHA-256 code with known digests, with itself fed in pieces, and with the sha256sum
 * program. The one-shot function is tied to fixed digests first, so the other tests can use it as
 * their reference. Random data comes from fixed seeds, which makes a failure repeatable.
 */
#include "drav/core/sha256.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>

#include "support/temp_home.h"

namespace drav::core {
namespace {

TEST(CoreSha256, KnownDigests) {
  struct Case {
    std::string in;
    const char* hex;
  };
  for (const auto& c : std::vector<Case>{
           {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
           {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
           {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
           {std::string("\0\xff", 2), nullptr},
       }) {
    // The two-byte input has no digest to compare with, so it gets only the agreement check below.
    if (c.hex) {
      EXPECT_EQ(sha256_hex(c.in), c.hex);
    }
    EXPECT_EQ(to_hex(sha256(c.in)), sha256_hex(c.in));
  }
}

TEST(CoreSha256, IncrementalEqualsOneShotAndRestarts) {
  std::string data(100000, '\0');
  std::mt19937 rng(7);
  for (auto& ch : data) ch = static_cast<char>(rng());
  Sha256 h;
  // 777 is 12 blocks of 64 bytes plus 9, so the cuts shift through the blocks; the last piece is
  // 544 bytes.
  for (std::size_t i = 0; i < data.size(); i += 777) h.update(std::string_view(data).substr(i, 777));
  EXPECT_EQ(h.finish_hex(), sha256_hex(data));
  h.update("abc");  // finish started the hasher over
  EXPECT_EQ(h.finish_hex(), sha256_hex("abc"));
}

TEST(CoreSha256, FileDigestMatchesCoreutils) {
  test::TempDir dir;
  std::string data(300000, '\0');
  std::mt19937 rng(99);
  for (auto& ch : data) ch = static_cast<char>(rng());
  auto path = dir / "blob.bin";
  // The temporary stream closes at the end of this statement, so the bytes are on file before
  // sha256sum opens it.
  std::ofstream(path, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
  std::string cmd = "sha256sum '" + path.string() + "'";
  FILE* p = ::popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char buf[65] = {};
  ASSERT_EQ(std::fread(buf, 1, 64, p), 64u);
  ::pclose(p);
  auto mine = sha256_file_hex(path);
  ASSERT_TRUE(mine);
  EXPECT_EQ(*mine, std::string(buf, 64));
  EXPECT_EQ(sha256_hex(data), std::string(buf, 64));
  auto missing = sha256_file_hex(dir / "nope");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, IoKind::NotFound);
}

}  // namespace
}  // namespace drav::core
