/*
 * Collects the skills from the built-in table, the config folder and a project's .drav folder into
 * one index, and reads their headers and file lists. An index is built once per folder and shared
 * from a cache under a mutex until drop_library_indexes clears it, so changes on disk show up
 * after a drop. Names come from a skill's header where it has one, and both lookup and the
 * disabled list use that name.
 */
#include "agent/relay_client/tools/skill_library.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

#include "drav/core/file_read.h"
#include "drav/core/json/value.h"
#include "drav/core/unicode.h"
#include "settings/data_dirs.h"

namespace drav::relay {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kVerifySkill =
    "---\n"
    "name: verify\n"
    "description: Check that a change really works before calling it done.\n"
    "---\n"
    "\n"
    "1. Name what the change is meant to do, in one sentence.\n"
    "2. Find the project's own checks (tests, type checks, linters) and run the ones that cover the change.\n"
    "3. Exercise the changed behaviour directly: run the program, call the function, open the page.\n"
    "4. Try one edge case the change could plausibly break.\n"
    "5. Report what you ran and what you saw. If something could not be checked, say so plainly.\n";

struct Builtin {
  std::string_view name;
  std::string_view text;
};
constexpr Builtin kBuiltins[] = {{"verify", kVerifySkill}};

// The mutex guards the map. The indexes are const behind shared pointers, so readers can use one
// without the lock, even after the map has been cleared.
struct IndexCache {
  std::mutex mu;
  std::map<std::string, std::shared_ptr<const LibraryIndex>> folders;
};
// A function-local static is built on first use, and C++ makes that safe when several threads
// arrive at once.
IndexCache& index_cache() {
  static IndexCache c;
  return c;
}

std::string key_of(const std::optional<fs::path>& folder) { return folder ? folder->string() : std::string(); }

// A missing, unreadable or malformed file gives an empty set, which leaves each skill enabled.
// Entries have the form "skill:verify"; those that aren't strings are skipped.
std::set<std::string> disabled_keys() {
  std::set<std::string> out;
  auto text = core::read_whole_file(settings::config_dir() / "library.json", 4u << 20);
  if (!text) return out;
  std::string_view body = *text;
  if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);  // a byte-order mark left by an editor
  const auto doc = json::parse_value(body);
  if (!doc || !doc->is_object()) return out;
  auto it = doc->find("disabled");
  if (it == doc->end() || !it->is_array()) return out;
  for (const auto& k : *it)
    if (k.is_string()) out.insert(k.get<std::string>());
  return out;
}

// `<name>/SKILL.md` folders and `<name>.skill.md` files, in name order.
void scan_skills(const fs::path& dir, const std::set<std::string>& disabled, std::vector<LibraryItem>& out) {
  // With the error code a missing folder adds nothing instead of throwing, and an error midway
  // keeps the entries read so far.
  std::error_code ec;
  std::vector<fs::path> entries;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
  // Directory iteration has no defined order; sorting keeps the index the same from one build to
  // the next.
  std::sort(entries.begin(), entries.end());
  for (const fs::path& p : entries) {
    std::error_code e;
    const std::string file = p.filename().string();
    LibraryItem item;
    item.from_file = true;
    if (fs::is_directory(p, e) && fs::is_regular_file(p / "SKILL.md", e)) {
      auto text = core::read_whole_file(p / "SKILL.md", 4u << 20);
      item.name = text ? read_skill_summary(file, *text).name : file;
      // The suffix ".skill.md" is 9 characters, so a file with just that name is passed over
      // because no skill name would be left.
      item.path = p;
    } else if (file.size() > 9 && file.ends_with(".skill.md") && fs::is_regular_file(p, e)) {
      std::string fallback = file.substr(0, file.size() - 9);
      auto text = core::read_whole_file(p, 4u << 20);
      item.name = text ? read_skill_summary(fallback, *text).name : fallback;
      item.path = p;
    } else {
      continue;
    }
    // Uses the name found in the header, so a renamed skill no longer matches its old entry in the
    // disabled list.
    item.enabled = !disabled.contains("skill:" + item.name);
    out.push_back(std::move(item));
  }
}

std::string_view trim_line(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::string unquote(std::string_view v) {
  // Only a matching pair is removed; the size test keeps a lone quote from counting as both ends.
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
  return std::string(v);
}

}  // namespace

// The order decides between equal names, because find_library_item returns the first match:
// built-in, then config folder, then project. Disabled skills stay in the index with `enabled`
// false.
LibraryIndex build_library_index(const std::optional<fs::path>& folder) {
  LibraryIndex index;
  const auto disabled = disabled_keys();
  for (const Builtin& b : kBuiltins) {
    LibraryItem item;
    item.name = std::string(b.name);
    item.enabled = !disabled.contains("skill:" + item.name);
    index.items.push_back(std::move(item));
  }
  scan_skills(settings::config_dir() / "skills", disabled, index.items);
  if (folder) scan_skills(*folder / ".drav" / "skills", disabled, index.items);
  return index;
}

std::shared_ptr<const LibraryIndex> load_library_shared(const std::optional<fs::path>& folder) {
  auto& c = index_cache();
  const std::string key = key_of(folder);
  {
    std::lock_guard lock(c.mu);
    if (auto it = c.folders.find(key); it != c.folders.end()) return it->second;
  }
  // Built without the lock, so disk reads don't hold up other threads. Two threads may build the
  // same index; emplace keeps the first one, and both callers get that.
  auto built = std::make_shared<const LibraryIndex>(build_library_index(folder));
  std::lock_guard lock(c.mu);
  return c.folders.emplace(key, std::move(built)).first->second;
}

// Only looks into the cache; it doesn't start a build.
bool cached_library_for(const std::optional<fs::path>& folder) {
  auto& c = index_cache();
  std::lock_guard lock(c.mu);
  return c.folders.contains(key_of(folder));
}

void drop_library_indexes() {
  auto& c = index_cache();
  std::lock_guard lock(c.mu);
  c.folders.clear();
}

// The pointer leads into `index`, so the caller must keep that index alive while using it.
const LibraryItem* find_library_item(const LibraryIndex& index, LibraryKind kind, std::string_view name) {
  for (const LibraryItem& item : index.items)
    if (item.kind == kind && item.name == name) return &item;
  return nullptr;
}

// Splits a skill text into name, description and body. The header counts only when the first line
// is "---" and a later line closes it; missing parts come from the fallback name and the body's
// first plain line.
SkillSummary read_skill_summary(std::string_view fallback_name, std::string_view text) {
  SkillSummary s;
  std::string_view rest = text;
  auto next_line = [&rest] {
    const std::size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    // Emptying `rest` after a last line without a line break is what ends the header loop.
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    return line;
  };
  std::optional<std::string> name, description;
  std::string_view body = text;
  if (trim_line(next_line()) == "---") {
    bool closed = false;
    while (!rest.empty()) {
      std::string_view line = trim_line(next_line());
      if (line == "---") {
        closed = true;
        break;
      }
      // The numbers are the lengths of "name:" and "description:". If a key is repeated, the last
      // one wins.
      if (line.starts_with("name:")) name = unquote(trim_line(line.substr(5)));
      else if (line.starts_with("description:")) description = unquote(trim_line(line.substr(12)));
    }
    // Without a closing line the opening "---" was ordinary text: the body stays the whole text,
    // and values picked up on the way are dropped.
    if (closed) body = rest;
    else name.reset(), description.reset();
  }
  s.body = std::string(core::trim_start(body));
  if (name && !name->empty()) {
    s.name = *name;
  } else {
    std::string_view f = fallback_name;
    // A fallback of "deploy.skill" gives "deploy".
    if (f.ends_with(".skill")) f.remove_suffix(6);
    s.name = std::string(f);
  }
  if (description) {
    s.description = *description;
  } else {
    // Takes the first line that is neither blank nor a heading: "# Title", a blank line, then
    // "Does X" gives "Does X". An empty `description:` in a closed header counts as given and
    // skips this.
    std::string_view b = s.body;
    while (!b.empty()) {
      const std::size_t nl = b.find('\n');
      std::string_view line = trim_line(b.substr(0, nl));
      b = nl == std::string_view::npos ? std::string_view() : b.substr(nl + 1);
      if (line.empty() || line.starts_with('#')) continue;
      s.description = std::string(line);
      break;
    }
  }
  return s;
}

std::optional<std::string> builtin_skill_texts(std::string_view name) {
  for (const Builtin& b : kBuiltins)
    if (b.name == name) return std::string(b.text);
  return std::nullopt;
}

std::vector<std::string> list_skill_files(const fs::path& skill, std::string_view sub) {
  std::vector<std::string> out;
  const fs::path root = skill / std::string(sub);
  std::error_code ec;
  // symlink_status doesn't follow links, so a subfolder that is itself a link gives an empty list,
  // as a missing one does.
  if (!fs::is_directory(fs::symlink_status(root, ec))) return out;
  // Depth 0 is the subfolder itself; sub-folders down to four levels below it.
  struct Walk {
    fs::path dir;
    int depth;
  };
  std::vector<Walk> stack{{root, 0}};
  std::vector<std::string> found;
  while (!stack.empty() && found.size() < kSkillFilesMax) {
    Walk w = std::move(stack.back());
    stack.pop_back();
    std::vector<fs::directory_entry> entries;
    for (fs::directory_iterator it(w.dir, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
    ec.clear();
    // Descending, because the stack hands back the last folder pushed first; folders are thus
    // visited in ascending order.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.path() > b.path(); });
    for (const auto& e : entries) {
      std::error_code se;
      const auto st = e.symlink_status(se);
      // Links are skipped, which keeps the walk from leaving the skill's folder or going round in
      // a loop.
      if (se || fs::is_symlink(st)) continue;
      if (fs::is_directory(st)) {
        if (w.depth < 4) stack.push_back({e.path(), w.depth + 1});
      } else if (fs::is_regular_file(st)) {
        // Relative to the skill's folder, so the subfolder stays in the path, as in
        // "scripts/run.sh".
        found.push_back(e.path().lexically_relative(skill).generic_string());
        if (found.size() >= kSkillFilesMax) break;
      }
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace drav::relay
