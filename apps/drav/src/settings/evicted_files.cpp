#include "settings/evicted_files.h"

#include "drav/core/utf8.h"

namespace drav::settings {

std::vector<FolderFile> list_folder_files(std::filesystem::directory_iterator listing) {
  std::vector<FolderFile> out;
  std::error_code ec;
  for (auto it = std::move(listing); it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::filesystem::path& p = it->path();
    const std::string name = p.filename().native();
    if (name.empty()) continue;
    std::error_code st;
    if (!std::filesystem::is_regular_file(p, st) || st) continue;  // follows links
    const std::uintmax_t size = std::filesystem::file_size(p, st);
    if (st) continue;
    out.push_back(FolderFile{core::from_utf8_lossy(name), std::uint64_t(size), p});
  }
  return out;
}

bool file_size_then_name(const FolderFile& a, const FolderFile& b) {
  if (a.size != b.size) return a.size < b.size;
  return a.name < b.name;  // std::string compares as unsigned bytes
}

}  // namespace drav::settings
