#include "agent/relay_client/tools/post_edit.h"

#include <cstdlib>

#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "logsink/events.h"

namespace drav::relay {
namespace {

using Clock = std::chrono::steady_clock;

std::string lower_file_name(std::string_view path) {
  const std::size_t cut = path.find_last_of("/\\");
  return core::ascii_lower(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

bool is_js(SyntaxLang l) {
  return l == SyntaxLang::JavaScript || l == SyntaxLang::JsModule || l == SyntaxLang::JsCommonJs;
}

std::uint64_t ms_since_start(Clock::time_point start) {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

}  // namespace

bool syntax_check_enabled(bool harness_tools) {
  if (!harness_tools) return false;
  const char* v = std::getenv("DRAV_EDIT_SYNTAX_CHECK");
  if (!v || !core::is_valid_utf8(v)) return true;
  const std::string w = core::ascii_lower(core::trim(v));
  return !(w == "0" || w == "no" || w == "off" || w == "false");
}

bool json_allows_comments(std::string_view path) {
  const std::string name = lower_file_name(path);
  if (name.ends_with(".jsonc")) return true;
  if (!name.ends_with(".json")) return false;
  if (name.starts_with("tsconfig") || name.starts_with("jsconfig")) return true;
  for (const char* exact : {"deno.json", "turbo.json", "biome.json", "tslint.json", ".babelrc.json", ".eslintrc.json",
                            "devcontainer.json", ".devcontainer.json"})
    if (name == exact) return true;
  // Any folder of the path named .vscode.
  std::size_t at = 0;
  while (true) {
    const std::size_t sep = path.find_first_of("/\\", at);
    if (sep == std::string_view::npos) break;
    if (core::ascii_lower(path.substr(at, sep - at)) == ".vscode") return true;
    at = sep + 1;
  }
  return false;
}

std::optional<SyntaxLang> syntax_lang_for_path(std::string_view path) {
  const std::string name = lower_file_name(path);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  const std::string_view ext = std::string_view(name).substr(dot + 1);
  if (ext == "py" || ext == "pyi" || ext == "pyw") return SyntaxLang::Python;
  if (ext == "js") return SyntaxLang::JavaScript;
  if (ext == "mjs") return SyntaxLang::JsModule;
  if (ext == "cjs") return SyntaxLang::JsCommonJs;
  if (ext == "json") return json_allows_comments(path) ? SyntaxLang::Jsonc : SyntaxLang::Json;
  if (ext == "jsonc") return SyntaxLang::Jsonc;
  if (ext == "toml") return SyntaxLang::Toml;
  if (ext == "yaml" || ext == "yml") return SyntaxLang::Yaml;
  if (ext == "sh" || ext == "bash") return SyntaxLang::Bash;
  return std::nullopt;
}

std::optional<std::string> check_syntax_after_edit(bool whole_file, std::string_view path,
                                                   const std::optional<std::string_view>& old_text,
                                                   std::string_view new_text, bool local,
                                                   std::chrono::milliseconds limit) {
  const auto start = Clock::now();
  const auto lang = syntax_lang_for_path(path);
  if (!lang || *lang == SyntaxLang::Bash) return std::nullopt;
  if ((*lang == SyntaxLang::Python || is_js(*lang)) && !local) return std::nullopt;
  if (old_text && *old_text == new_text) return std::nullopt;
  if (!old_text && is_js(*lang)) return std::nullopt;
  if (new_text.size() > kSyntaxCheckLimit || (old_text && old_text->size() > kSyntaxCheckLimit)) {
    logsink::log_syntax_check_event(syntax_log_name(*lang), "too_large", ms_since_start(start));
    return std::nullopt;
  }
  const SyntaxDeadline deadline = Clock::now() + limit;
  const SyntaxVerdict now = syntax_checker_run(*lang, new_text, deadline);
  if (now.kind != SyntaxVerdict::Kind::Failed) return std::nullopt;
  if (old_text && syntax_checker_run(*lang, *old_text, deadline).kind != SyntaxVerdict::Kind::Ok) return std::nullopt;
  logsink::log_syntax_check_event(syntax_log_name(*lang), "broke", ms_since_start(start));
  return syntax_failure_note(whole_file, path, *lang, old_text.has_value(), now);
}

std::string syntax_failure_note(bool whole_file, std::string_view path, SyntaxLang lang, bool had_old,
                                const SyntaxVerdict& v) {
  std::string where;
  if (v.line > 0 && v.column)
    where = "line " + std::to_string(v.line) + ", col " + std::to_string(*v.column) + ": ";
  else if (v.line > 0)
    where = "line " + std::to_string(v.line) + ": ";
  std::string out = whole_file ? "The file was written" : "The edit was applied";
  out += ", but ";
  out.append(path);
  out += had_old ? " no longer parses" : " does not parse";
  out += " as ";
  out.append(syntax_display_name(lang));
  out += ": " + where + (v.message.empty() ? std::string("syntax error") : v.message);
  return out;
}

}  // namespace drav::relay
