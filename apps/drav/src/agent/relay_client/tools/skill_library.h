#pragma once
// The library's items as the skill tool reads them: built-in skills, the user's skills in the
// configuration folder's `skills` and the project's `.drav/skills`, with the on/off choices of
// `library.json`.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace drav::relay {

enum class LibraryKind { Skill, Prompt, Other };

struct LibraryItem {
  LibraryKind kind = LibraryKind::Skill;
  std::string name;
  bool enabled = true;
  bool from_file = false;  // false for a built-in skill
  std::optional<std::filesystem::path> path;  // the skill's folder or its single file
};

struct LibraryIndex {
  std::vector<LibraryItem> items;
};

// Built on first use and kept per folder; with none, only the global and built-in items.
std::shared_ptr<const LibraryIndex> load_library_shared(const std::optional<std::filesystem::path>& folder);
bool cached_library_for(const std::optional<std::filesystem::path>& folder);
// Forgets every kept index, so the next load reads the folders again.
void drop_library_indexes();
// Reads the folders now, without the cache.
LibraryIndex build_library_index(const std::optional<std::filesystem::path>& folder);

const LibraryItem* find_library_item(const LibraryIndex& index, LibraryKind kind, std::string_view name);

struct SkillSummary {
  std::string name;
  std::string description;
  std::string body;
};
// Front matter `name` and `description`, then the body with leading white space removed.
SkillSummary read_skill_summary(std::string_view fallback_name, std::string_view text);
// The built-in skill's SKILL.md text.
std::optional<std::string> builtin_skill_texts(std::string_view name);
// Files below `skill/sub` (four levels, links skipped, at most 200), relative with '/'.
std::vector<std::string> list_skill_files(const std::filesystem::path& skill, std::string_view sub);

inline constexpr std::size_t kSkillFilesMax = 200;

}  // namespace drav::relay
