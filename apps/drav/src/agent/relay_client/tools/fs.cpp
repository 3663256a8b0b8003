#include "agent/relay_client/tools/fs.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <optional>
#include <system_error>

#include "agent/relay_client/tools/local_tools.h"
#include "agent/relay_client/tools/ssh_runner.h"
#include "agent/relay_client/tools/turn_executor.h"
#include "drav/core/atomic_file.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "drav/platform/file_io.h"
#include "drav/platform/stale_temps.h"
#include "logsink/events.h"

namespace drav::relay {
namespace fs = std::filesystem;

namespace {

std::ptrdiff_t sys_write(int fd, const void* data, std::size_t n) {
  const auto written = platform::write_some(fd, static_cast<const char*>(data), n);
  if (written) return static_cast<std::ptrdiff_t>(*written);
  errno = written.error().os_code;
  return -1;
}

int sys_fsync(int fd) {
  if (auto synced = platform::sync_file(fd); !synced) {
    errno = synced.error().os_code;
    return -1;
  }
  return 0;
}

std::unexpected<Error> os_error(std::string_view what) { return std::unexpected(Error::from_errno(errno, what)); }
std::unexpected<Error> step_error(const Error& e, std::string_view what) {
  return std::unexpected(Error::from_errno(e.os_code, what));
}

// Read without umask(2), which would change the mask for every thread while it looks.
mode_t process_umask() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with("Umask:")) return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
  return 022;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::uint64_t hash64_of_digest_prefix(const unsigned char* bytes) {
  std::uint64_t h = 0;
  for (int i = 7; i >= 0; --i) h = (h << 8) | bytes[i];
  return h;
}

}  // namespace

const AtomicWriteLayer& system_write_layer() {
  static const AtomicWriteLayer layer{&sys_write, &sys_fsync};
  return layer;
}

fs::path atomic_temp_path(const fs::path& target) { return core::reusable_temp_path(target); }

drav::Status write_file_atomic(const fs::path& path, std::string_view bytes, const AtomicWriteLayer& layer) {
  fs::path target = path;
  if (auto real = platform::real_path(path)) target = std::move(*real);
  const auto st = platform::file_info(target);

  fs::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(Error::from_errno(ec.value(), "creating " + folder.string()));

  const fs::path tmp = atomic_temp_path(target);
  // Locked until the rename: a second writer of the same target waits rather than writing into
  // the same temporary. No-follow: a link planted at the name must not redirect the write.
  const int fd = core::open_locked_temp(tmp, 0600);
  if (fd < 0) return os_error("opening " + tmp.string());
  std::optional<platform::UniqueFd> f(std::in_place, fd);
  // The target's permissions before any byte, so a private file's new content is never
  // readable by others; a new file keeps the usual mode.
  const mode_t mode = st ? st->permissions : (0666 & ~process_umask());
  if (auto set = platform::set_file_mode(f->get(), mode); !set)
    return step_error(set.error(), "setting permissions of " + tmp.string());
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::ptrdiff_t n = layer.write(f->get(), bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_error("writing " + tmp.string());
    }
    done += static_cast<std::size_t>(n);
  }
  if (layer.fsync(f->get()) != 0) return os_error("flushing " + tmp.string());
  if (auto renamed = platform::rename_file(tmp, target); !renamed)
    return step_error(renamed.error(), "renaming over " + target.string());
  f.reset();  // lets the next writer of this target in; the content is flushed and in place
  platform::remove_stale_temporaries_of(target);
  // The rename itself lasts only once the folder is on disk too.
  (void)platform::sync_folder(folder);  // the new content is whole and in place either way
  return {};
}

FileStat stat_local_file(const fs::path& path) {
  const Observation o = observe_local_file(path);
  if (const FileVersion* v = o.version()) return file_stat::Present{*v};
  return file_stat::Absent{};
}

FileStat parse_remote_stat(std::string_view answer) {
  if (answer.size() >= 4 && answer.starts_with("<ssh")) return file_stat::Unreachable{};
  std::string_view lines[3];
  for (auto& line : lines) {
    const std::size_t nl = answer.find('\n');
    line = core::trim(answer.substr(0, nl));
    answer = nl == std::string_view::npos ? std::string_view() : answer.substr(nl + 1);
  }
  const auto len = parse_u128(lines[0]);
  if (!len || *len > std::numeric_limits<std::uint64_t>::max()) return file_stat::Absent{};
  FileVersion v;
  v.len = static_cast<std::uint64_t>(*len);
  if (lines[1].size() >= 16) {
    unsigned char bytes[8];
    bool ok = true;
    for (std::size_t i = 0; i < 8 && ok; ++i) {
      const int hi = hex_digit(lines[1][2 * i]), lo = hex_digit(lines[1][2 * i + 1]);
      ok = hi >= 0 && lo >= 0;
      bytes[i] = static_cast<unsigned char>(hi * 16 + lo);
    }
    if (ok) v.hash64 = hash64_of_digest_prefix(bytes);
  }
  // With no digest program on the host, cut prints no line at all and the time moves up.
  std::string_view time_line = lines[2];
  if (time_line.empty() && lines[1].size() < 16) time_line = lines[1];
  if (const auto secs = parse_u128(time_line)) {
    constexpr unsigned __int128 kBillion = 1000000000u;
    const unsigned __int128 max = ~static_cast<unsigned __int128>(0);
    v.mtime_ns = *secs > max / kBillion ? max : *secs * kBillion;
  }
  return file_stat::Present{v};
}

FileStat stat_file_for_tool(std::string_view path, const ToolCallContext& env) {
  if (!env.remote) return stat_local_file(resolve_tool_path(path, env.cwd));
  FileStat s = parse_remote_stat(run_ssh_command(*env.remote, remote_observation_command(path), std::nullopt));
  if (s.unreachable()) logsink::log_fs_ledger_event("remote", "unreachable", 0);
  return s;
}

}  // namespace drav::relay
