/*
 * Builds texts about the user's rules, Drive objects and library skills. drive_rules_text collects
 * the rule files, sorts them and joins them up to kRulesBudget; library_skill_lines works from the
 * items the library cache already holds. Neither reports an error: a file that cannot be read or a
 * library not yet loaded simply adds nothing. text_fingerprint reduces a text to a number that can
 * be compared in its place.
 */
#include "agent/context/rules_text.h"

#include <algorithm>

#include "agent/context/library_index.h"
#include "agent/context/session_context.h"
#include "drav/core/file_read.h"
#include "drav/core/json/value.h"
#include "drav/core/siphash.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "settings/data_dirs.h"

namespace drav::agent {
namespace fs = std::filesystem;

// An unknown kind gives none. The three JSON kinds need an object at the top, so "[1]" is refused
// although it parses.
std::optional<json::FreeValue> drive_object_json(std::string_view kind, std::string_view text) {
  if (kind == "notebook" || kind == "rules") return json::FreeValue(json::Value{{"markdown", std::string(text)}});
  if (kind != "workflow" && kind != "prompt" && kind != "env") return std::nullopt;
  auto v = json::parse_value(text);
  if (!v || !v->is_object()) return std::nullopt;
  return json::FreeValue(std::move(*v));
}

std::string drive_rules_text(bool rules_enabled) {
  if (!rules_enabled) return {};
  std::vector<fs::path> files;
  collect_rules_files(ensure_drive_starters(), 0, files);
  // Collection follows the directory's own order, which is unspecified. Sorting keeps the text the
  // same from turn to turn, and decides which files come before the cut.
  std::sort(files.begin(), files.end());  // path order compares component by component
  std::string text;
  for (const auto& file : files) {
    auto content = core::read_utf8_file(file);
    if (!content) continue;
    const auto trimmed = core::trim(*content);
    if (trimmed.empty()) continue;
    text += "## " + drive_display_name(file) + "\n" + std::string(trimmed) + "\n\n";
    // Checked after each file is added, so the file that crosses 8192 bytes is kept in part and
    // later ones are not read. The marker comes on top of the budget.
    if (text.size() > kRulesBudget) {
      text.resize(core::floor_char_boundary(text, kRulesBudget));
      text += "\n[rules truncated]";
      break;
    }
  }
  text.resize(core::trim_end(text).size());
  return text;
}

std::uint64_t text_fingerprint(std::string_view text) {
  core::SipHasher13 h(0, 0);
  h.update(text);
  // 0xFF never occurs in UTF-8, so it marks the text's end. Changing it would change every
  // fingerprint.
  h.update_byte(0xFF);
  return h.finish();
}

std::string library_skill_lines(const std::optional<fs::path>& folder) {
  auto items = loaded_library_items(folder);
  if (!items) return {};
  std::string out;
  for (const auto& item : *items) {
    if (!item.enabled || item.kind != LibraryItem::Kind::Skill) continue;
    std::string desc;
    // A run of white space, line breaks included, becomes one blank: "a\n\n b" turns into "a b".
    // Without this a description could break the rule of one line per skill.
    bool in_space = false;
    for (auto c : core::code_points(item.description)) {
      if (core::is_white_space(c.value)) {
        if (!in_space) desc += ' ';
        in_space = true;
      } else {
        desc.append(item.description, c.offset, c.length);
        in_space = false;
      }
    }
    // The limit counts characters, not bytes; a longer description keeps 300 and gains the
    // ellipsis.
    if (core::char_count(desc) > 300) desc = std::string(core::truncate_chars(desc, 300)) + "\xE2\x80\xA6";
    if (!out.empty()) out += "\n";
    out += "- **" + item.name + "** \xE2\x80\x94 " + desc;
  }
  return out;
}

}  // namespace drav::agent
