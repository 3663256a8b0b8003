#pragma once
// One folder's entries for the explorer tree, listed off the GUI thread, and the tab-config
// files of a folder.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "drav/core/channel.h"

namespace drav::chips {

struct FolderEntry {
  std::string name;  // lossily decoded when the name is not UTF-8
  bool is_folder = false;  // a link counts as what it points at
};

// Visible entries (no dot names), folders first, then by lowercase name; empty when unreadable.
std::vector<FolderEntry> list_folder_entries(const std::filesystem::path& folder);
// The steps of the listing: every entry read, and one entry's record (none for a dot name).
std::vector<FolderEntry> collect_folder_entries(const std::filesystem::path& folder);
std::optional<FolderEntry> folder_entry_of(const std::filesystem::directory_entry& entry);

// Worker body: sends the folder's listing once; a receiver that has gone is no fault.
void folder_listing_worker(core::Sender<std::vector<FolderEntry>> tx, std::filesystem::path folder);
// Starts the worker on its own thread; the receiver gets exactly one list.
core::Receiver<std::vector<FolderEntry>> spawn_folder_listing(const std::filesystem::path& folder);

// The paths of a listing's entries whose extension is exactly "toml", in listing order.
class TomlFilePaths {
 public:
  explicit TomlFilePaths(std::filesystem::directory_iterator listing) : it_(std::move(listing)) {}
  // The next such path, or none once the listing is done (and every time after).
  std::optional<std::filesystem::path> next();

 private:
  std::filesystem::directory_iterator it_;
  bool done_ = false;
};
TomlFilePaths toml_file_paths(std::filesystem::directory_iterator listing);

}  // namespace drav::chips
