/*
 * Reduces a platform rename and an lstat to yes or no, so a caller learns that one failed but not
 * why.
 */
#include "app/tabs/file_util.h"

#include <sys/stat.h>

#include "drav/platform/file_io.h"

namespace drav::app {

bool rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  return platform::rename_no_replace(from, to).has_value();
}

bool path_taken(const std::filesystem::path& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace drav::app
