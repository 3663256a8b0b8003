#include "agent/context/drive_objects.h"

#include <system_error>

#include "agent/context/rules_text.h"

namespace drav::agent {

namespace fs = std::filesystem;

namespace {

constexpr int kDeepestLevel = 2;  // folders below the root that are still read

struct Suffix {
  std::string_view suffix, label;
};
constexpr Suffix kSuffixes[] = {{".workflow.json", "workflow"}, {".prompt.json", "prompt"},
                                {".notebook.md", "notebook"},   {".env.json", "env"},
                                {".rules.md", "rules"}};

const Suffix* suffix_of(std::string_view name) {
  for (const Suffix& s : kSuffixes)
    if (name.size() > s.suffix.size() && name.ends_with(s.suffix)) return &s;
  return nullptr;
}

std::size_t kind_suffix_length(std::string_view name) {
  const Suffix* s = suffix_of(name);
  return s ? s->suffix.size() : 0;
}

void walk(const fs::path& folder, int level, std::vector<DriveObject>& out) {
  std::error_code ec;
  fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  if (ec) return;
  std::vector<fs::path> folders;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    // A link might loop or leave the Drive, so none is followed. The entry's type comes from
    // the directory read itself, so only an unknown one costs a stat.
    const bool link = it->is_symlink(ec);
    if (ec || link) {
      ec.clear();
      continue;
    }
    if (it->is_directory(ec)) {
      if (level < kDeepestLevel) folders.push_back(it->path());
      continue;
    }
    if (ec || !it->is_regular_file(ec) || ec) {
      ec.clear();
      continue;
    }
    std::string file = it->path().filename().string();
    const std::string_view kind = drive_kind_label(file);
    if (kind.empty()) continue;
    // The display name is the file name less its kind suffix (drive_display_name's rule),
    // cut from the name already in hand.
    file.resize(file.size() - kind_suffix_length(file));
    out.push_back(DriveObject{it->path(), std::move(file), std::string(kind)});
  }
  for (const fs::path& f : folders) walk(f, level + 1, out);
}

}  // namespace

std::string_view drive_kind_label(std::string_view name) {
  const Suffix* s = suffix_of(name);
  return s ? s->label : std::string_view{};
}

std::vector<DriveObject> list_drive_objects(const fs::path& root) {
  std::vector<DriveObject> out;
  walk(root, 0, out);
  return out;
}

std::vector<DriveObject> list_drive_objects() { return list_drive_objects(ensure_drive_starters()); }

}  // namespace drav::agent
