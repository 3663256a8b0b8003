// The GitHub address check on any text: it never fails, an accepted address starts with one of
// the three prefixes, and trailing slashes or white space around it never change the answer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/settings_view/library_page.h"
#include "drav/core/unicode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto answer = drav::app::check_github_address(text);
  const std::string_view trimmed = drav::core::trim(text);
  if (answer != drav::app::check_github_address(trimmed)) std::abort();
  if (answer != drav::app::check_github_address(" \t" + std::string(trimmed) + "//\n")) std::abort();
  if (!answer && !trimmed.starts_with("https://github.com/") && !trimmed.starts_with("http://github.com/") &&
      !trimmed.starts_with("github.com/"))
    std::abort();
  return 0;
}
