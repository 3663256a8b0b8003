/*
 * Steps through an open folder iterator and gathers the regular files it yields, with their sizes.
 * The iterator is wrapped as a callable, so the collecting loop works with any source of entries.
 * Sorting is left to the caller, who has file_size_then_name for it.
 */
#include "settings/evicted_files.h"

#include <memory>
#include <utility>

#include "drav/core/utf8.h"

namespace drav::settings {

FolderListing folder_listing(std::filesystem::directory_iterator listing) {
  struct State {
    std::filesystem::directory_iterator it;
    bool started = false;
  };
  // Shared because std::function copies its target: every copy of the listing then advances the
  // same iterator and the same started flag.
  auto st = std::make_shared<State>(State{std::move(listing)});
  return [st]() -> std::optional<ListedEntry> {
    if (st->it == std::filesystem::directory_iterator()) return std::nullopt;
    std::error_code ec;
    // The first call hands out the entry the iterator already stands on; only later calls step
    // forward, so the first entry is not lost.
    if (std::exchange(st->started, true)) st->it.increment(ec);
    if (ec) return ListedEntry{{}, ec};  // the iterator is at its end now
    if (st->it == std::filesystem::directory_iterator()) return std::nullopt;
    return ListedEntry{st->it->path(), {}};
  };
}

std::vector<FolderFile> list_folder_files(FolderListing listing) {
  std::vector<FolderFile> out;
  while (std::optional<ListedEntry> entry = listing()) {
    if (entry->error) continue;
    const std::filesystem::path& p = entry->path;
    const std::string name = p.filename().native();
    if (name.empty()) continue;
    std::error_code st;
    if (!std::filesystem::is_regular_file(p, st) || st) continue;  // follows links
    // A file that vanished since the type check fails here and is left out.
    const std::uintmax_t size = std::filesystem::file_size(p, st);
    if (st) continue;
    out.push_back(FolderFile{core::from_utf8_lossy(name), std::uint64_t(size), p});
  }
  return out;
}

std::vector<FolderFile> list_folder_files(std::filesystem::directory_iterator listing) {
  return list_folder_files(folder_listing(std::move(listing)));
}

bool file_size_then_name(const FolderFile& a, const FolderFile& b) {
  if (a.size != b.size) return a.size < b.size;
  return a.name < b.name;  // std::string compares as unsigned bytes
}

}  // namespace drav::settings
