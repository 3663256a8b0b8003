#include "library/create.h"

#include <cstdint>

#include <fmt/format.h>

#include "drav/core/atomic_file.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "library/cache.h"
#include "library/folders.h"

namespace drav::library {
namespace fs = std::filesystem;

std::string quoted_name_char(char32_t c) {
  switch (c) {
    case '\'': return "'\\''";
    case '\\': return "'\\\\'";
    case '\t': return "'\\t'";
    case '\r': return "'\\r'";
    case '\n': return "'\\n'";
    case 0: return "'\\0'";
    default: break;
  }
  if (c < 0x20 || (c >= 0x7f && c < 0xa0) || c == 0x2028 || c == 0x2029)
    return fmt::format("'\\u{{{:x}}}'", static_cast<std::uint32_t>(c));
  return "'" + core::from_utf32(std::u32string_view(&c, 1)) + "'";
}

std::optional<std::string> validate_library_name(std::string_view name) {
  if (name.empty()) return std::string("The name is empty.");
  const std::u32string chars = core::to_utf32(name);
  if (chars.size() > 64) return fmt::format("\"{}\" is longer than 64 characters.", name);
  for (char32_t c : chars) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-') continue;
    return fmt::format("\"{}\" has {} in it; a name is lowercase letters, digits and hyphens.", name, quoted_name_char(c));
  }
  if (name.front() == '-' || name.back() == '-') return fmt::format("\"{}\" starts or ends with a hyphen.", name);
  if (name.find("--") != std::string_view::npos) return fmt::format("\"{}\" has two hyphens in a row.", name);
  return std::nullopt;
}

std::string title_from_name(std::string_view name) {
  std::string spaced(name);
  for (char& c : spaced)
    if (c == '-') c = ' ';
  std::u32string chars = core::to_utf32(spaced);
  if (chars.empty()) return spaced;
  return core::char_to_upper(chars.front()) + core::from_utf32(std::u32string_view(chars).substr(1));
}

std::string skill_template(std::string_view name) {
  return fmt::format(
      "---\nname: {}\ndescription: Say what this skill does and when to use it, in one or two sentences. The model "
      "reads only this line before it decides to load the rest.\n---\n\n# {}\n\n## When to use\n\n- Describe the task "
      "this procedure is for.\n\n## Steps\n\n1. The first thing to do.\n2. The next thing.\n\n## Check the work\n\n- "
      "How to prove it worked (a command to run, a result to see).\n\nFiles in `references/` and `scripts/` beside this "
      "file are loaded only when a step points to them.\n",
      name, title_from_name(name));
}

std::string prompt_template(std::string_view name) {
  return fmt::format(
      "---\nname: {}\ntitle: {}\ndescription: Say in one line what this prompt does.\ninputs: [target]\n---\nDo this "
      "for {{{{target}}}}: describe the task, what a good result looks like, and how to check it.\n",
      name, title_from_name(name));
}

namespace {

Result<fs::path> write_new_item(std::string_view noun, std::string_view name, const fs::path& dir,
                                const fs::path& file, const std::string& text) {
  std::error_code ec;
  if (fs::symlink_status(file, ec).type() != fs::file_type::not_found)
    return fail(fmt::format("A {} named \"{}\" already exists at {}.", noun, name, file.string()));
  fs::create_directories(dir, ec);
  if (ec) return fail(fmt::format("Drav could not create {} ({}).", dir.string(), ec.message()), io_kind_from_errno(ec.value()));
  if (auto w = core::replace_file_atomically(file, text); !w)
    return fail(fmt::format("Drav could not write {} ({}).", file.string(), io_kind_name(w.error().kind)), w.error().kind);
  expire_library_caches();
  return file;
}

}  // namespace

Result<fs::path> create_skill(std::string_view name, bool project, const std::optional<fs::path>& folder) {
  if (auto bad = validate_library_name(name)) return fail(*bad);
  auto skills = project_library_dir(project, folder, "skills");
  if (!skills) return std::unexpected(skills.error());
  const fs::path dir = *skills / std::string(name);
  return write_new_item("skill", name, dir, dir / "SKILL.md", skill_template(name));
}

Result<fs::path> create_prompt(std::string_view name, bool project,
                               const std::optional<fs::path>& folder) {
  if (auto bad = validate_library_name(name)) return fail(*bad);
  auto prompts = project_library_dir(project, folder, "prompts");
  if (!prompts) return std::unexpected(prompts.error());
  return write_new_item("prompt", name, *prompts, *prompts / (std::string(name) + ".md"), prompt_template(name));
}

}  // namespace drav::library
