/*
 * Computes SHA-256 through OpenSSL, as raw digests or lower-case hex, for a buffer in memory, a
 * stream of pieces or a file. finish closes the running digest and starts a new one, so one object
 * can hash several inputs in turn. A moved-from hasher has lost its context and can only be
 * destroyed or assigned to.
 */
#include "drav/core/sha256.h"

#include <openssl/evp.h>

#include <cstdlib>
#include <vector>

#include "drav/core/file_read.h"

namespace drav::core {

struct Sha256::Impl {
  EVP_MD_CTX* ctx = nullptr;

  Impl() {
    ctx = EVP_MD_CTX_new();
    reset();
  }
  ~Impl() { EVP_MD_CTX_free(ctx); }
  void reset() {
    // Only fails on allocation failure, which the rest of the process would
    // not survive either.
    if (!ctx || EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) != 1) std::abort();
  }
};

Sha256::Sha256() : impl_(std::make_unique<Impl>()) {}
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::string_view bytes) {
  if (!bytes.empty()) EVP_DigestUpdate(impl_->ctx, bytes.data(), bytes.size());
}

void Sha256::update(std::span<const std::uint8_t> bytes) {
  if (!bytes.empty()) EVP_DigestUpdate(impl_->ctx, bytes.data(), bytes.size());
}

Sha256Digest Sha256::finish() {
  Sha256Digest out{};
  unsigned int len = 0;
  EVP_DigestFinal_ex(impl_->ctx, out.data(), &len);
  // After the final call the context takes no more data until it is initialised again.
  impl_->reset();
  return out;
}

std::string Sha256::finish_hex() {
  auto d = finish();
  return to_hex(d);
}

std::string to_hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (auto b : bytes) {
    // The high half comes first: 0xaf gives 'a', then 'f'.
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

Sha256Digest sha256(std::string_view bytes) {
  Sha256Digest out{};
  unsigned int len = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), out.data(), &len, EVP_sha256(), nullptr) != 1) std::abort();
  return out;
}

std::string sha256_hex(std::string_view bytes) { return to_hex(sha256(bytes)); }

Result<std::string> sha256_file_hex(const std::filesystem::path& path) {
  Sha256 h;
  auto read = read_file_chunks(path, [&](std::span<const char> chunk) {
    h.update(std::string_view(chunk.data(), chunk.size()));
  });
  // A read that fails midway returns its error, never the digest of the chunks seen so far.
  if (!read) return std::unexpected(read.error());
  return h.finish_hex();
}

}  // namespace drav::core
