#pragma once
// The harness's file services: a writer that never leaves a half-written target, and the
// version of a file (length, time, content hash) as a tool sees it, locally or over SSH.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

#include "agent/relay_client/wire/records/file_observation.h"
#include "drav/core/result.h"

namespace drav::relay {

struct ToolCallContext;

namespace file_stat {
struct Present {
  FileVersion version;
  bool operator==(const Present&) const = default;
};
struct Absent {
  bool operator==(const Absent&) const = default;
};
struct Unreachable {
  bool operator==(const Unreachable&) const = default;
};
}  // namespace file_stat

struct FileStat : std::variant<file_stat::Present, file_stat::Absent, file_stat::Unreachable> {
  using variant::variant;
  const FileVersion* version() const {
    auto* p = std::get_if<file_stat::Present>(this);
    return p ? &p->version : nullptr;
  }
  bool unreachable() const { return index() == 2; }
};

// The system calls the writer makes on the open temporary file; tests swap them to see a
// full disk.
struct AtomicWriteLayer {
  std::ptrdiff_t (*write)(int fd, const void* data, std::size_t n);  // as write(2)
  int (*fsync)(int fd);
};
const AtomicWriteLayer& system_write_layer();

// The temporary sibling: "." + name + ".drav-tmp" ("out" for a missing or non-UTF-8 name).
std::filesystem::path atomic_temp_path(const std::filesystem::path& target);

drav::Status write_file_atomic(const std::filesystem::path& path, std::string_view bytes,
                         const AtomicWriteLayer& layer = system_write_layer());

FileStat stat_local_file(const std::filesystem::path& path);
FileStat parse_remote_stat(std::string_view answer);
// Local: the path against the turn's folder; remote: one SSH command on the host.
FileStat stat_file_for_tool(std::string_view path, const ToolCallContext& env);

}  // namespace drav::relay
