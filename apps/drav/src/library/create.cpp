/*
 * Checks a proposed library name, then writes a new skill or prompt from its template into the
 * user's or the project's library folder. Both creations validate first, ask project_library_dir
 * for the folder, and refuse a name that is already taken. A prompt is a single file written in
 * one step; a skill is a folder, so it is built under a hidden staging name and renamed. A
 * successful write ends by expiring the library caches, so the next read sees the new item.
 */
#include "library/create.h"

#include <cstdint>

#include <fmt/format.h>

#include "drav/core/atomic_file.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "drav/platform/file_io.h"
#include "drav/platform/process_tree.h"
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

// The checks run in this order and the first failure is the one reported. A name that passes holds
// no dot, slash or space, so it stays a single path component and needs no quoting in the
// templates' front matter.
std::optional<std::string> validate_library_name(std::string_view name) {
  if (name.empty()) return std::string("The name is empty.");
  const std::u32string chars = core::to_utf32(name);
  // The limit counts code points, not bytes, as the name may still hold any character here.
  if (chars.size() > 64) return fmt::format("\"{}\" is longer than 64 characters.", name);
  for (char32_t c : chars) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-') continue;
    return fmt::format("\"{}\" has {} in it; a name is lowercase letters, digits and hyphens.", name, quoted_name_char(c));
  }
  // From here on the name is known to be plain ASCII, so looking at single bytes is enough.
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
  // Upper-casing works on the first code point, so a name that was never validated and starts with
  // a multi-byte letter is not cut in the middle.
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

// Braces are doubled for fmt, so the four on each side of target come out as two and the written
// file holds {{target}}, matching the one entry in its inputs list.
std::string prompt_template(std::string_view name) {
  return fmt::format(
      "---\nname: {}\ntitle: {}\ndescription: Say in one line what this prompt does.\ninputs: [target]\n---\nDo this "
      "for {{{{target}}}}: describe the task, what a good result looks like, and how to check it.\n",
      name, title_from_name(name));
}

namespace {

// Shared by prompts and by skills whose folder already exists; noun only words the message. The
// folder is created if needed, and the caches expire only once the file is written.
Result<fs::path> write_new_item(std::string_view noun, std::string_view name, const fs::path& dir,
                                const fs::path& file, const std::string& text) {
  std::error_code ec;
  // symlink_status does not follow links, so a dangling link at this path counts as taken too. The
  // write below replaces its target, which makes this test the one that keeps an existing item.
  if (fs::symlink_status(file, ec).type() != fs::file_type::not_found)
    return fail(fmt::format("A {} named \"{}\" already exists at {}.", noun, name, file.string()));
  fs::create_directories(dir, ec);
  if (ec) return fail(fmt::format("Drav could not create {} ({}).", dir.string(), ec.message()), io_kind_from_errno(ec.value()));
  if (auto w = core::replace_file_atomically(file, text); !w)
    return fail(fmt::format("Drav could not write {} ({}).", file.string(), io_kind_name(w.error().kind)), w.error().kind);
  expire_library_caches();
  return file;
}

// Ties the staging name built in create_skill to the sweep that parses it: skill fix-css made by
// process 4120 is staged as .fix-css.creating-4120.
constexpr std::string_view kCreatingMark = ".creating-";

// Removes the staging folders of skill creations whose process is gone (killed before the
// rename); a running copy's folder stays.
void sweep_skill_staging(const fs::path& skills) {
  std::error_code ec;
  fs::directory_iterator it(skills, ec);
  for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
    const std::string leaf = it->path().filename().string();
    const auto mark = leaf.rfind(kCreatingMark);
    if (leaf.size() < 2 || leaf[0] != '.' || mark == std::string::npos) continue;
    const std::string digits = leaf.substr(mark + kCreatingMark.size());
    // Nine digits at most keep the number below 2^31, so stol cannot throw and the cast to pid_t
    // loses nothing. Anything but digits after the mark means the folder is not ours to remove.
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(digits));
    std::error_code type;
    // Links are passed over, since is_directory follows them and would accept a link to a folder.
    if (pid <= 0 || !it->is_directory(type) || it->is_symlink(type) || platform::is_live_copy_of_this_program(pid))
      continue;
    std::error_code gone;
    fs::remove_all(it->path(), gone);
  }
}

}  // namespace

Result<fs::path> create_skill(std::string_view name, bool project, const std::optional<fs::path>& folder) {
  if (auto bad = validate_library_name(name)) return fail(*bad);
  auto skills = project_library_dir(project, folder, "skills");
  if (!skills) return std::unexpected(skills.error());
  const fs::path dir = *skills / std::string(name);
  const fs::path file = dir / "SKILL.md";
  std::error_code ec;
  // A folder that is already there (without a SKILL.md) gets its file where it is, as before.
  if (fs::symlink_status(dir, ec).type() != fs::file_type::not_found)
    return write_new_item("skill", name, dir, file, skill_template(name));
  // The parent must exist first, because create_directory below makes just the last level.
  fs::create_directories(*skills, ec);
  if (ec) return fail(fmt::format("Drav could not create {} ({}).", dir.string(), ec.message()), io_kind_from_errno(ec.value()));
  sweep_skill_staging(*skills);
  // Made whole in a hidden folder and renamed into place, so a creation cut short never leaves
  // a skill folder without its SKILL.md.
  const fs::path staging = *skills / ("." + std::string(name) + std::string(kCreatingMark) + std::to_string(platform::process_id()));
  // The staging name carries this process's id, so a leftover under it, from a failed removal or a
  // past process with the same id, is cleared before the folder is made anew.
  fs::remove_all(staging, ec);
  if (!fs::create_directory(staging, ec) || ec)
    return fail(fmt::format("Drav could not create {} ({}).", dir.string(), ec.message()), io_kind_from_errno(ec.value()));
  // A failed removal is ignored so that the caller gets the error that stopped the creation.
  auto drop_staging = [&] {
    std::error_code ignored;
    fs::remove_all(staging, ignored);
  };
  if (auto w = core::replace_file_atomically(staging / "SKILL.md", skill_template(name)); !w) {
    drop_staging();
    return fail(fmt::format("Drav could not write {} ({}).", file.string(), io_kind_name(w.error().kind)), w.error().kind);
  }
  // The rename must not replace: if another creation made the folder since the check above, its
  // content stays, and write_new_item then either refuses or adds the lacking SKILL.md.
  if (auto moved = platform::rename_no_replace(staging, dir); !moved) {
    drop_staging();
    if (moved.error().kind == IoKind::AlreadyExists)  // made meanwhile: the ordinary path decides
      return write_new_item("skill", name, dir, file, skill_template(name));
    return fail(fmt::format("Drav could not write {} ({}).", file.string(), io_kind_name(moved.error().kind)),
                moved.error().kind);
  }
  expire_library_caches();
  return file;
}

// For example, fix-my-css becomes prompts/fix-my-css.md. One file needs no staging folder.
Result<fs::path> create_prompt(std::string_view name, bool project,
                               const std::optional<fs::path>& folder) {
  if (auto bad = validate_library_name(name)) return fail(*bad);
  auto prompts = project_library_dir(project, folder, "prompts");
  if (!prompts) return std::unexpected(prompts.error());
  return write_new_item("prompt", name, *prompts, *prompts / (std::string(name) + ".md"), prompt_template(name));
}

}  // namespace drav::library
