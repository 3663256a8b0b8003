#include "settings/text_util.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "drav/core/utf8.h"

namespace drav::settings::detail {

std::optional<std::string> env_text(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr) return std::nullopt;
  std::string value(v);
  if (!core::is_valid_utf8(value)) return std::nullopt;
  return value;
}

std::optional<std::string> env_nonempty(const char* name) {
  auto v = env_text(name);
  if (!v || v->empty()) return std::nullopt;
  return v;
}

std::optional<std::string> read_text_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string data;
  char buf[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    data.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (!core::is_valid_utf8(data)) return std::nullopt;
  return data;
}

}  // namespace drav::settings::detail
