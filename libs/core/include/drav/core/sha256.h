#pragma once
// SHA-256 digests (downloads, import checksums, content keys).
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "drav/core/result.h"

namespace drav::core {

using Sha256Digest = std::array<std::uint8_t, 32>;

// Incremental hasher: update any number of times, then finish once.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(std::string_view bytes);
  void update(std::span<const std::uint8_t> bytes);
  // The digest; the hasher then starts over, empty.
  Sha256Digest finish();
  std::string finish_hex();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

Sha256Digest sha256(std::string_view bytes);
// Lower-case hex, 64 characters.
std::string sha256_hex(std::string_view bytes);
std::string to_hex(std::span<const std::uint8_t> bytes);

// Hex digest of a file's content, read in chunks.
Result<std::string> sha256_file_hex(const std::filesystem::path& path);

}  // namespace drav::core
