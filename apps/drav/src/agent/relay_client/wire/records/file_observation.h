#pragma once
// What a file tool found at a file: where it lives, whether it was there, and the identity of
// its content; how such looks are made locally and read from a remote command, and compared.
#include <compare>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "drav/core/json/record.h"
#include "drav/core/result.h"

namespace drav::relay {

struct FileVersion {
  std::uint64_t len = 0;
  unsigned __int128 mtime_ns = 0;  // 0: time missing
  std::uint64_t hash64 = 0;        // 0: no digest made
  bool operator==(const FileVersion&) const = default;
};
const json::TypeDesc& json_desc(json::Tag<FileVersion>);

namespace observation {
struct Absent {
  bool operator==(const Absent&) const = default;
};
}  // namespace observation

struct Observation : std::variant<FileVersion, observation::Absent> {
  using variant::variant;
  bool present() const { return index() == 0; }
  const FileVersion* version() const { return std::get_if<0>(this); }
};
const json::TypeDesc& json_desc(json::Tag<Observation>);

namespace target_scope {
struct Local {
  bool operator==(const Local&) const = default;
  auto operator<=>(const Local&) const = default;
};
}  // namespace target_scope

// "local", or {"remote": machine name}.
struct TargetScope : std::variant<target_scope::Local, std::string> {
  using variant::variant;
  bool is_local() const { return index() == 0; }
};
const json::TypeDesc& json_desc(json::Tag<TargetScope>);

struct TargetKey {
  TargetScope scope;
  std::string path;
  bool operator==(const TargetKey&) const = default;
  bool operator<(const TargetKey& o) const;
};
const json::TypeDesc& json_desc(json::Tag<TargetKey>);

// The first 8 bytes of a SHA-256 digest, the first byte least significant.
std::uint64_t hash64_of_digest(const unsigned char* digest32);

// Looks at a local file (links followed): absent unless it is a regular file whose content
// reads; otherwise its size, modification time in ns since 1970 (0 before) and digest.
Observation observe_local_file(const std::filesystem::path& path);

// The canonical text of a local path: realpath when the file exists, else the parent made
// canonical and the name joined (with "." and ".." removed lexically first).
std::string local_target_path(const std::filesystem::path& path);

// A remote path with empty and "." segments dropped and ".." taking the segment before it.
std::string remote_target_path(std::string_view path);

// The shell command printing a remote file's byte count, digest prefix and time in seconds.
std::string remote_observation_command(std::string_view path);

// Reads that command's output; none means the machine was unreachable ("<ssh" at the start).
std::optional<Observation> read_remote_observation(std::string_view output);

// Whether a fresh look shows the same content as the recorded one.
bool same_content(const Observation& recorded, const Observation& fresh);

// Decimal text of a u128 and its reader (optional "+", digits only); failures carry the
// standard integer parse texts.
std::string u128_to_string(unsigned __int128 v);
Result<unsigned __int128> parse_u128(std::string_view text);

}  // namespace drav::relay
