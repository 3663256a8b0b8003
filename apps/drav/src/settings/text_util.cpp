#include "settings/text_util.h"

#include "drav/core/utf8.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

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

std::string_view trim_unicode(std::string_view text) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto n = static_cast<std::int32_t>(text.size());
  std::int32_t begin = 0;
  while (begin < n) {
    std::int32_t next = begin;
    UChar32 c;
    U8_NEXT(s, next, n, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    begin = next;
  }
  std::int32_t end = n;
  while (end > begin) {
    std::int32_t prev = end;
    UChar32 c;
    U8_PREV(s, 0, prev, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    end = prev;
  }
  return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

std::string lower_full(std::string_view text) {
  if (!core::is_valid_utf8(text)) {
    std::string out(text);
    for (auto& ch : out) {
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    }
    return out;
  }
  std::vector<UChar> wide(text.size() + 1);
  std::int32_t wide_len = 0;
  UErrorCode err = U_ZERO_ERROR;
  u_strFromUTF8(wide.data(), static_cast<std::int32_t>(wide.size()), &wide_len, text.data(),
                static_cast<std::int32_t>(text.size()), &err);
  if (U_FAILURE(err)) return std::string(text);
  std::vector<UChar> lower(static_cast<std::size_t>(wide_len) * 3 + 1);
  err = U_ZERO_ERROR;
  const std::int32_t lower_len =
      u_strToLower(lower.data(), static_cast<std::int32_t>(lower.size()), wide.data(), wide_len, "", &err);
  if (U_FAILURE(err)) return std::string(text);
  std::string out(static_cast<std::size_t>(lower_len) * 3 + 1, '\0');
  std::int32_t out_len = 0;
  err = U_ZERO_ERROR;
  u_strToUTF8(out.data(), static_cast<std::int32_t>(out.size()), &out_len, lower.data(), lower_len, &err);
  if (U_FAILURE(err)) return std::string(text);
  out.resize(static_cast<std::size_t>(out_len));
  return out;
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
