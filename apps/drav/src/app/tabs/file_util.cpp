#include "app/tabs/file_util.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "drav/core/utf8.h"

namespace drav::app {

std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream buf;
  buf << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return buf.str();
}

std::optional<std::string> read_utf8_file(const std::filesystem::path& path) {
  auto text = read_whole_file(path);
  if (!text || !core::is_valid_utf8(*text)) return std::nullopt;
  return text;
}

bool rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

bool path_taken(const std::filesystem::path& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace drav::app
