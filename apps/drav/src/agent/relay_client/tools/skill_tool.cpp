/*
 * Finds a skill by name in the shared index, loads its body and wraps it in a header line, a note
 * on its files and a closing instruction. Each refusal is a text in angle brackets, so the model
 * reads why nothing was loaded. The header line is the link to parse_skill_header_line, which gets
 * the name back from such a text.
 */
#include "agent/relay_client/tools/skill_tool.h"

#include "agent/relay_client/tools/skill_library.h"
#include "drav/core/file_read.h"
#include "drav/core/unicode.h"

namespace drav::relay {
namespace fs = std::filesystem;

namespace {

// Gives the skill's location and the names of its extra files, not their contents. A skill without
// a path gets no note.
std::string files_note(const LibraryItem& item) {
  if (!item.path) return {};
  const std::string path = item.path->string();
  std::error_code ec;
  if (!fs::is_directory(*item.path, ec)) return "This skill is the file " + path + ".\n";
  auto files = list_skill_files(*item.path, "references");
  for (auto& f : list_skill_files(*item.path, "scripts")) files.push_back(std::move(f));
  if (files.empty()) return "This skill's folder is " + path + ".\n";
  std::string list;
  for (const auto& f : files) {
    if (!list.empty()) list += '\n';
    list += "- " + f;
  }
  return "This skill's folder is " + path +
         ". These files are in it and are NOT loaded: read one with read_file only when a step points to it, and "
         "run a script only with run_command (it asks the person like any other command).\n" +
         list + "\n";
}

}  // namespace

std::string load_skill_tool(std::string_view requested, const std::optional<fs::path>& project) {
  // Blanks go first, then leading slashes, so " /verify " finds "verify".
  std::string_view name = core::trim(requested);
  while (name.starts_with('/')) name.remove_prefix(1);

  // `item` points into this index, so the shared pointer has to be held until the function
  // returns.
  const auto index = load_library_shared(project);
  const LibraryItem* item = find_library_item(*index, LibraryKind::skill, name);
  if (!item) {
    std::string names;
    for (const LibraryItem& i : *index->items) {
      // Disabled skills are left out of the suggestions, though asking for one by name gets the
      // separate refusal below.
      if (i.kind != LibraryKind::skill || !i.enabled) continue;
      if (!names.empty()) names += ", ";
      names += i.name;
    }
    if (names.empty())
      return "<no skills are installed. Skills live in ~/.drav/skills and a project's .drav/skills "
             "(`<name>/SKILL.md` folders), and in Drav Drive; there is nothing to load.>";
    return "<no skill named \"" + std::string(requested) + "\". Installed: " + names + ".>";
  }
  if (!item->enabled)
    return "<the skill \"" + item->name +
           "\" is turned off in the Library. Only the person can turn it on, in Settings \xE2\x96\xB8 Library; do the "
           "work without it.>";

  std::optional<std::string> body;
  if (item->source != LibrarySource::built_in && item->path) {
    std::error_code ec;
    // A skill's path is either a folder holding SKILL.md or the skill file itself.
    const fs::path file = fs::is_directory(*item->path, ec) ? *item->path / "SKILL.md" : *item->path;
    if (auto text = core::read_utf8_file(file))
      body = read_skill_summary(item->path->filename().string(), *text).body;
  } else if (auto text = builtin_skill_texts(item->name)) {
    body = read_skill_summary(item->name, *text).body;
  }
  // Only a failed read ends here; a skill with an empty body still has a value and is loaded.
  if (!body)
    return "<the skill \"" + item->name + "\" could not be read from " +
           (item->path ? item->path->string() : std::string("Drav")) + ">";
  return "# Skill: " + item->name + "\n\n" + *body + "\n\n---\n" + files_note(*item) +
         "Follow this procedure for the current task.";
}

// Reads the first line alone: "# Skill: verify" followed by more text gives "verify". A blank name
// counts as no header.
std::optional<std::string> parse_skill_header_line(std::string_view text) {
  constexpr std::string_view kHeader = "# Skill: ";
  if (!text.starts_with(kHeader)) return std::nullopt;
  std::string_view line = text.substr(kHeader.size());
  line = line.substr(0, line.find('\n'));
  if (line.ends_with('\r')) line.remove_suffix(1);
  line = core::trim(line);
  if (line.empty()) return std::nullopt;
  return std::string(line);
}

}  // namespace drav::relay
