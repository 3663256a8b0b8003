/*
 * Checks the target, makes its parent folder and hands the bytes to the shared atomic writer, then
 * turns a failure into a readable message that keeps the error kind and system code.
 */
#include "settings/session_file_writer.h"

#include <unistd.h>

#include <cstring>
#include <string>
#include <system_error>

#include "drav/core/atomic_file.h"

namespace drav::settings {
namespace fs = std::filesystem;

Status write_file_atomically(const fs::path& target, std::string_view bytes, std::optional<mode_t> mode) {
  // Refuses an empty path, a bare root such as `/`, and a path ending in a separator such as
  // `dir/`, since none of them names a file.
  if (target.empty() || target.relative_path().empty() || !target.has_filename()) {
    return fail("invalid path", IoKind::InvalidInput);
  }
  const fs::path parent = target.parent_path();
  if (!parent.empty()) {
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) {
      return std::unexpected(Error{"can't create " + parent.string() + ": " + ec.message(),
                                   io_kind_from_errno(ec.value()), ec.value()});
    }
  }
  // The shared writer picks a unique temporary name; this is the one it is about to use.
  const fs::path temp = core::atomic_target_folder(target) /
                        ("." + core::atomic_temp_stem(target) + "." + std::to_string(::getpid()) + "." +
                         std::to_string(core::peek_atomic_write_counter()) + ".tmp");
  core::AtomicWriteOptions options{mode};
  options.fixed_mode = mode.has_value();  // a secret's file stays owner-only
  auto written = core::replace_file_atomically(target, bytes, options);
  if (written) return {};
  const core::WriteFailure& f = written.error();
  // A zero code means there is no system error to describe, so the name of the kind stands in for
  // it.
  const std::string reason =
      f.os_code != 0 ? std::string(std::strerror(f.os_code)) : std::string(io_kind_name(f.kind));
  // Only a failed rename names the target; a failure at another stage names the temporary file.
  std::string message = f.stage == core::WriteStage::Rename ? "can't save " + target.string() + ": " + reason
                                                             : "can't write " + temp.string() + ": " + reason;
  return std::unexpected(Error{std::move(message), f.kind, f.os_code});
}

}  // namespace drav::settings
