/*
 * Computes SipHash-1-3, a keyed 64-bit hash with one mixing round for each 8-byte word and three
 * at the end. Bytes gather in tail_ until a word is full, so how the input is split over updates
 * does not change the result. finish works on copies, so more bytes may follow it.
 */
#include "drav/core/siphash.h"

#include <bit>

namespace drav::core {
namespace {

inline void sip_round(std::uint64_t& v0, std::uint64_t& v1, std::uint64_t& v2, std::uint64_t& v3) {
  v0 += v1;
  v1 = std::rotl(v1, 13);
  v1 ^= v0;
  v0 = std::rotl(v0, 32);
  v2 += v3;
  v3 = std::rotl(v3, 16);
  v3 ^= v2;
  v0 += v3;
  v3 = std::rotl(v3, 21);
  v3 ^= v0;
  v2 += v1;
  v1 = std::rotl(v1, 17);
  v1 ^= v2;
  v2 = std::rotl(v2, 32);
}

}  // namespace

SipHasher13::SipHasher13(std::uint64_t k0, std::uint64_t k1)
    : v0_(k0 ^ 0x736f6d6570736575ULL),
      v1_(k1 ^ 0x646f72616e646f6dULL),
      v2_(k0 ^ 0x6c7967656e657261ULL),
      v3_(k1 ^ 0x7465646279746573ULL) {}

void SipHasher13::compress(std::uint64_t m) {
  v3_ ^= m;
  sip_round(v0_, v1_, v2_, v3_);
  v0_ ^= m;
}

void SipHasher13::update_byte(std::uint8_t b) {
  // The first byte of a word is its lowest: the fourth is shifted by 24.
  tail_ |= std::uint64_t(b) << (8 * (length_ & 7));
  ++length_;
  if ((length_ & 7) == 0) {
    compress(tail_);
    tail_ = 0;
  }
}

void SipHasher13::update(std::span<const std::uint8_t> bytes) {
  for (std::uint8_t b : bytes) update_byte(b);
}

void SipHasher13::update(std::string_view bytes) {
  for (char c : bytes) update_byte(static_cast<std::uint8_t>(c));
}

std::uint64_t SipHasher13::finish() const {
  std::uint64_t v0 = v0_, v1 = v1_, v2 = v2_, v3 = v3_;
  // tail_ holds at most 7 bytes here, which leaves the top byte for the length modulo 256.
  const std::uint64_t b = ((length_ & 0xff) << 56) | tail_;
  v3 ^= b;
  sip_round(v0, v1, v2, v3);
  v0 ^= b;
  v2 ^= 0xff;
  sip_round(v0, v1, v2, v3);
  sip_round(v0, v1, v2, v3);
  sip_round(v0, v1, v2, v3);
  return v0 ^ v1 ^ v2 ^ v3;
}

std::uint64_t siphash13(std::string_view bytes, std::uint64_t k0, std::uint64_t k1) {
  SipHasher13 h(k0, k1);
  h.update(bytes);
  return h.finish();
}

}  // namespace drav::core
