#pragma once
// The skills compiled into the program, how any skill file is summarised, how a skill's own
// files are listed, and the rule a skill description must meet.
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace drav::library {

struct SkillSummary {
  std::string name;
  std::string description;
  std::string body;
};

struct BuiltinSkill {
  std::string_view name;
  std::string_view text;  // the whole SKILL.md, CRLF line ends
};

// The first ten, in list order.
std::span<const BuiltinSkill> builtin_skill_template();
// All fifteen: the ten, then verify, init, simplify, security-review and build-web-app.
std::span<const BuiltinSkill> builtin_skill_files();
// The text of the built-in skill whose summary name is `name`.
std::optional<std::string_view> builtin_skill_texts(std::string_view name);

SkillSummary read_skill_summary(std::string_view fallback_name, std::string_view text);

inline constexpr std::size_t kDirEntriesMax = 128;
inline constexpr std::size_t kSkillFilesMax = 200;
// A folder's entries sorted by name, at most 128; an unreadable folder gives none.
std::vector<std::filesystem::path> list_dir_sorted(const std::filesystem::path& dir);
// The same entries with the file types the listing gave, so callers need not ask again.
std::vector<std::filesystem::directory_entry> list_dir_entries_sorted(const std::filesystem::path& dir);
// Files below skill/sub (four levels, links never followed, at most 200), relative, with '/'.
std::vector<std::string> list_skill_files(const std::filesystem::path& skill, std::string_view sub);

std::optional<std::string> check_skill_description(std::string_view description);

}  // namespace drav::library
