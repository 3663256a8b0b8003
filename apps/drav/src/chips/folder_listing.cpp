/*
 * Lists a folder's visible entries on a worker thread and picks out the paths of "toml" files. The
 * listing goes through three steps: folder_entry_of makes one record, collect_folder_entries
 * gathers them in disk order, and list_folder_entries sorts them. The worker sends the sorted list
 * through a channel with one place. TomlFilePaths is separate and lazy: it reads on only as far as
 * the next match.
 */
#include "chips/folder_listing.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "drav/core/log.h"
#include "drav/core/thread.h"
#include "drav/core/utf8.h"

namespace drav::chips {

namespace fs = std::filesystem;

namespace {

// Byte order of the ASCII-lowercased names; a prefix sorts first.
std::string sort_key(const std::string& name) {
  std::string key = name;
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return key;
}

}  // namespace

std::optional<FolderEntry> folder_entry_of(const fs::directory_entry& entry) {
  std::string name = core::from_utf8_lossy(entry.path().filename().native());
  if (name.starts_with(".")) return std::nullopt;
  std::error_code ec;
  // status() follows links: a link to a folder is a folder, a dangling one is not.
  const bool is_folder = fs::is_directory(entry.path(), ec);
  // An entry whose status can't be read is still listed, but as a file.
  return FolderEntry{std::move(name), is_folder && !ec};
}

std::vector<FolderEntry> collect_folder_entries(const fs::path& folder) {
  std::vector<FolderEntry> out;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return out;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    // A folder that can't be opened gives an empty list, while an error halfway keeps the entries
    // read so far.
    if (ec) break;
    if (auto e = folder_entry_of(*it)) out.push_back(std::move(*e));
  }
  return out;
}

std::vector<FolderEntry> list_folder_entries(const fs::path& folder) {
  std::vector<FolderEntry> entries = collect_folder_entries(folder);
  std::vector<std::pair<std::string, FolderEntry>> keyed;
  keyed.reserve(entries.size());
  // Keys are made once per entry, not in each comparison. std::move only casts here; the entry
  // moves after its key has been built from the name.
  for (auto& e : entries) keyed.emplace_back(sort_key(e.name), std::move(e));
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    if (a.second.is_folder != b.second.is_folder) return a.second.is_folder;
    return a.first < b.first;
  });
  std::vector<FolderEntry> out;
  out.reserve(keyed.size());
  for (auto& [_, e] : keyed) out.push_back(std::move(e));
  return out;
}

void folder_listing_worker(core::Sender<std::vector<FolderEntry>> tx, fs::path folder) {
  (void)tx.send(list_folder_entries(folder));
}

core::Receiver<std::vector<FolderEntry>> spawn_folder_listing(const fs::path& folder) {
  auto [tx, rx] = core::make_channel<std::vector<FolderEntry>>(1);
  // The folder is captured by value, as the caller's path may be gone before the thread runs.
  core::spawn_named_or_log("folder-list", [tx = std::move(tx), folder]() mutable {
    folder_listing_worker(std::move(tx), std::move(folder));
  });
  return std::move(rx);
}

std::optional<fs::path> TomlFilePaths::next() {
  std::error_code ec;
  while (!done_) {
    if (it_ == fs::directory_iterator()) {
      done_ = true;
      it_ = fs::directory_iterator();  // closes the folder handle
      break;
    }
    // Copied before the increment, which replaces the entry the iterator refers to.
    fs::path p = it_->path();
    it_.increment(ec);
    // After a read error the listing counts as ended, but the path already copied is still
    // checked.
    if (ec) it_ = fs::directory_iterator();
    const std::string name = p.filename().native();
    const std::size_t dot = name.rfind('.');
    // A name without a dot, or with its only dot in front, has no extension: ".toml" is skipped,
    // "a.b.toml" matches and "a.TOML" doesn't.
    if (dot == std::string::npos || dot == 0) continue;
    if (std::string_view(name).substr(dot + 1) == "toml") return p;
  }
  return std::nullopt;
}

TomlFilePaths toml_file_paths(fs::directory_iterator listing) { return TomlFilePaths(std::move(listing)); }

}  // namespace drav::chips
