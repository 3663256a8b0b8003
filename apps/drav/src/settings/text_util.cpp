/*
 * Reads environment variables into owned strings, giving no value both for a variable that is not
 * set and for one whose bytes are not valid UTF-8.
 */
#include "settings/text_util.h"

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

}  // namespace drav::settings::detail
