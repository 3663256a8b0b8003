#include "agent/relay_client/guards/readonly.h"

#include <array>
#include <climits>
#include <cstdlib>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "agent/relay_client/guards/tool_path.h"
#include "drav/core/unicode.h"
#include "drav/platform/file_io.h"
#include "drav/shell/login_env.h"

namespace drav::relay {
namespace fs = std::filesystem;
namespace {

std::optional<fs::path> normalize_components(const fs::path& p, bool strict) {
  fs::path out;
  std::vector<fs::path> names;
  for (const auto& part : p) {
    if (part == p.root_name() && !part.empty() && names.empty() && out.empty()) {
      out /= part;
      continue;
    }
    if (part == "/" ) {
      out /= part;
      continue;
    }
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!names.empty()) names.pop_back();
      else if (strict) return std::nullopt;
      continue;
    }
    names.push_back(part);
  }
  for (const auto& n : names) out /= n;
  return out;
}

std::string_view verb_of(std::string_view tool) {
  if (tool == "write_file") return "writes";
  if (tool == "delete_file") return "deletes";
  return "changes";
}

fs::path temp_folder() {
  std::error_code ec;
  fs::path t = fs::temp_directory_path(ec);
  return ec ? fs::path("/tmp") : t;
}

}  // namespace

fs::path lexical_normalize(const fs::path& p) { return *normalize_components(p, false); }

std::optional<fs::path> strict_lexical_normalize(const fs::path& p) { return normalize_components(p, true); }

std::optional<fs::path> canonical_plain(const fs::path& p) {
  auto r = platform::real_path(p);
  if (!r) return std::nullopt;
  return std::move(*r);
}

bool path_lies_under(const fs::path& p, const fs::path& base) {
  auto pi = p.begin();
  for (auto bi = base.begin(); bi != base.end(); ++bi) {
    if (bi->empty()) continue;  // a trailing separator
    while (pi != p.end() && pi->empty()) ++pi;
    if (pi == p.end() || *pi != *bi) return false;
    ++pi;
  }
  return true;
}

std::optional<std::string> outside_project_target(std::string_view tool, const nlohmann::ordered_json& args,
                                                  const fs::path& project) {
  if (tool != "edit_file" && tool != "apply_patch" && tool != "delete_file" && tool != "write_file")
    return std::nullopt;
  if (!args.is_object()) return std::nullopt;
  auto it = args.find("path");
  if (it == args.end() || !it->is_string()) return std::nullopt;
  const std::string_view text = core::trim(it->get_ref<const std::string&>());
  if (text.empty()) return std::nullopt;
  // The kernel opens no path this long, so it cannot be shown to lie inside the project.
  if (it->get_ref<const std::string&>().size() >= PATH_MAX) return shown_path(text);

  fs::path p;
  const auto home = shell::home_dir();
  bool expanded = false;
  if (home) {
    for (std::string_view h : {"~", "$HOME", "${HOME}"}) {
      if (text == h) {
        p = *home;
        expanded = true;
        break;
      }
      if (text.size() > h.size() && text.starts_with(h) && (text[h.size()] == '/' || text[h.size()] == '\\')) {
        std::string rest(text.substr(h.size() + 1));
        for (char& c : rest)
          if (c == '\\') c = '/';
        p = *home / rest;
        expanded = true;
        break;
      }
    }
  }
  // The change tools open the path untrimmed, so that is the one to follow.
  if (!expanded) p = fs::path(it->get_ref<const std::string&>());
  if (!p.is_absolute()) p = project / p;
  const fs::path n = lexical_normalize(p);
  const auto r = resolve_tool_target(p.string(), project);
  if (!r) return n.string();
  const fs::path temp = temp_folder();
  if (path_lies_under(*r, lexical_normalize(project))) return std::nullopt;
  if (auto c = canonical_plain(project); c && path_lies_under(*r, *c)) return std::nullopt;
  if (path_lies_under(*r, lexical_normalize(temp))) return std::nullopt;
  if (auto c = canonical_plain(temp); c && path_lies_under(*r, *c)) return std::nullopt;
  // The written form names the place unless a link then ".." sends it elsewhere.
  return resolve_tool_target(n.string(), project) == r ? n.string() : r->string();
}

std::string outside_project_approval_note(std::string_view tool, std::string_view path, std::string_view project) {
  return std::string(path) + "\n# this " + std::string(verb_of(tool)) + " a file outside this project (" +
         std::string(project) + ") \xE2\x80\x94 Drav always asks";
}

std::string outside_project_denied_text(std::string_view tool, std::string_view path) {
  return "<the user denied this " + std::string(tool) + ": " + shown_path(path) + " is outside this project>";
}

std::string check_outside_project(std::string_view tool, std::string_view path, std::string_view project) {
  return "<" + std::string(tool) + " was not run: it " + std::string(verb_of(tool)) + " " + shown_path(path) +
         ", which is outside this project (" + std::string(project) +
         "), and Drav asks a person before a file outside the project is changed. This turn has nobody to ask, so "
         "it was refused. Write inside the project, or in the temp folder (" + temp_folder().string() +
         ") for a scratch file, and say plainly in your answer what you could not do.>";
}

std::optional<std::string> tool_path_args(const nlohmann::ordered_json& args, const fs::path& working_folder,
                                          const fs::path& tree) {
  static constexpr std::array<std::string_view, 8> kNames{"path", "file",      "file_path", "dir",
                                                          "directory", "cwd", "workdir",   "output_path"};
  const fs::path lexical_tree = strict_lexical_normalize(tree).value_or(tree);
  const fs::path canonical_tree = canonical_plain(tree).value_or(lexical_tree);
  if (!args.is_object()) return std::nullopt;
  for (auto name : kNames) {
    auto it = args.find(std::string(name));
    if (it == args.end() || !it->is_string()) continue;
    const std::string_view text = core::trim(it->get_ref<const std::string&>());
    if (text.empty()) continue;
    // No place is reached through a path this long; judging it part by part would only cost.
    bool refused = text.size() >= PATH_MAX;
    fs::path p;
    std::optional<fs::path> n;
    if (!refused) {
      p = fs::path(std::string(text));
      if (!p.is_absolute()) p = working_folder / p;
      n = strict_lexical_normalize(p);
      refused = !n || !path_lies_under(*n, lexical_tree);
    }
    if (!refused) {
      const auto r = resolve_tool_target(p.string(), working_folder);
      refused = !r || !path_lies_under(*r, canonical_tree);
    }
    if (refused)
      return "<refused: " + std::string(text) +
             " is outside the pull request's tree. This review can read only the files of the tree it was given "
             "(paths relative to its top, like `src/main.rs`); absolute paths, `..` and links out of it are "
             "refused.>";
  }
  return std::nullopt;
}

}  // namespace drav::relay
