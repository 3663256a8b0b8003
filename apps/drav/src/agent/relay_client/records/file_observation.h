#pragma once
// What a file tool found at a file: where it lives, whether it was there, and the identity of
// its content.
#include <cstdint>
#include <string>
#include <variant>

#include "drav/core/json/record.h"

namespace drav::relay {

struct FileVersion {
  std::uint64_t len = 0;
  unsigned __int128 mtime_ns = 0;
  std::uint64_t hash64 = 0;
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

}  // namespace drav::relay
