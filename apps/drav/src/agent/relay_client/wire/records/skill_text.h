#pragma once
// Finding a built-in skill's document by the name its front matter gives.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace drav::relay {

using SkillFile = std::pair<std::string, std::string>;  // name, SKILL.md text

// Where the built-in documents and their summaries come from; the skill library installs its
// own, and until then there are no built-in documents.
struct SkillProvider {
  std::vector<SkillFile> (*builtin_skill_files)() = nullptr;
  std::string (*summary_name)(std::string_view name, std::string_view text) = nullptr;
};
void set_skill_provider(SkillProvider provider);
SkillProvider skill_provider();

// The "name" of a document's front matter ("---" lines around "key: value" lines); the given
// name when the text has none.
std::string read_skill_summary_name(std::string_view name, std::string_view text);

// The text of the first built-in document whose summary name equals `name` exactly.
std::optional<std::string> builtin_skill_text(std::string_view name);
std::optional<std::string> builtin_skill_text(std::string_view name, const SkillProvider& provider);

}  // namespace drav::relay
