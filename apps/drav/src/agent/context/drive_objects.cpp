#include "agent/context/drive_objects.h"

#include <system_error>

#include "agent/context/rules_text.h"

namespace drav::agent {

namespace fs = std::filesystem;

namespace {

constexpr int kDeepestLevel = 2;  // folders below the root that are still read

void walk(const fs::path& folder, int level, std::vector<DriveObject>& out) {
  std::error_code ec;
  fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  if (ec) return;
  std::vector<fs::path> folders;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    const fs::file_status st = it->symlink_status(ec);
    if (ec) {
      ec.clear();
      continue;
    }
    // A link might loop or leave the Drive, so none is followed.
    if (fs::is_symlink(st)) continue;
    if (fs::is_directory(st)) {
      if (level < kDeepestLevel) folders.push_back(it->path());
      continue;
    }
    if (!fs::is_regular_file(st)) continue;
    const std::string file = it->path().filename().string();
    const std::string_view kind = drive_kind_label(file);
    if (kind.empty()) continue;
    out.push_back(DriveObject{it->path(), drive_display_name(it->path()), std::string(kind)});
  }
  for (const fs::path& f : folders) walk(f, level + 1, out);
}

}  // namespace

std::string_view drive_kind_label(std::string_view name) {
  struct Suffix {
    std::string_view suffix, label;
  };
  static constexpr Suffix kSuffixes[] = {{".workflow.json", "workflow"}, {".prompt.json", "prompt"},
                                         {".notebook.md", "notebook"},   {".env.json", "env"},
                                         {".rules.md", "rules"}};
  for (const Suffix& s : kSuffixes)
    if (name.size() > s.suffix.size() && name.ends_with(s.suffix)) return s.label;
  return {};
}

std::vector<DriveObject> list_drive_objects(const fs::path& root) {
  std::vector<DriveObject> out;
  walk(root, 0, out);
  return out;
}

std::vector<DriveObject> list_drive_objects() { return list_drive_objects(ensure_drive_starters()); }

}  // namespace drav::agent
