#include "agent/mcp/mcp_import.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "drav/core/json/value.h"
#include "drav/core/redaction.h"
#include "drav/core/regex.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "drav/shell/login_env.h"
#include "library/cache.h"
#include "library/create.h"
#include "library/folders.h"
#include "library/settings_file.h"
#include "settings/data_dirs.h"

namespace drav::agent::mcp {
namespace fs = std::filesystem;
using Json = json::Value;

namespace {

const core::Regex& reference_pattern() {
  static const core::Regex re = core::Regex::must(R"(\$\{[^}]*\}|\$[A-Za-z_][A-Za-z0-9_]*|<[^>]*>|\{\{[^}]*\}\})");
  return re;
}

std::string joined(const std::vector<std::string>& parts, char sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

std::vector<std::string> names_of(const TextPairs& pairs) {
  std::vector<std::string> out;
  for (const auto& [k, v] : pairs) out.push_back(k);
  return out;
}

std::string checksum_of(const McpServerEntry& e) {
  const std::string args = joined(e.args, '\0');
  const std::string env = joined(names_of(e.env), '\0');
  const std::string headers = joined(names_of(e.headers), '\0');
  return library::fingerprint_parts({e.name, e.command, args, env, e.url.value_or(""), headers});
}

bool is_server_object(const Json& v) { return v.is_object() && (v.contains("command") || v.contains("url")); }

struct Candidate {
  std::string name;
  const Json* value;
};

std::vector<Candidate> candidates_of(const Json& doc) {
  std::vector<Candidate> out;
  bool member = false;
  for (const char* top : {"mcpServers", "servers"}) {
    auto it = doc.find(top);
    if (it == doc.end() || !it->is_object()) continue;
    member = true;
    for (const auto& [name, value] : it->items()) {
      std::erase_if(out, [&](const Candidate& c) { return c.name == name; });
      out.push_back({name, &value});
    }
  }
  if (member || !doc.is_object() || doc.empty()) return out;
  for (const auto& [name, value] : doc.items())
    if (!is_server_object(value)) return {};
  for (const auto& [name, value] : doc.items()) out.push_back({name, &value});
  return out;
}

// The login shell's value first, then Drav's own; an empty value counts as none.
std::optional<std::string> resolve_variable(const std::string& name) {
  if (auto v = shell::captured_env_var(name); v && !v->empty()) return v;
  if (const char* v = std::getenv(name.c_str()); v && *v && core::is_valid_utf8(v)) return std::string(v);
  return std::nullopt;
}

}  // namespace

std::string import_timestamp() {
  const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  return fmt::format("{:%Y-%m-%dT%H:%M:%SZ}", now);
}

std::optional<std::string> validate_mcp_server_name(std::string_view raw) {
  const std::string_view name = core::trim(raw);
  const std::u32string chars = core::to_utf32(name);
  std::optional<std::string> reason;
  if (chars.empty() || chars.size() > 64) {
    reason = "a server name is 1\u201364 characters";
  } else {
    for (char32_t c : chars) {
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.')
        continue;
      reason = fmt::format("its name has {} in it, and a server name is letters, digits, '-', '_' and '.'", library::quoted_name_char(c));
      break;
    }
  }
  if (!reason) return std::nullopt;
  return fmt::format("\"{}\" was not added \u2014 {}.", name, *reason);
}

std::optional<std::string> check_mcp_server_entry(const McpServerEntry& entry, library::LibrarySource source) {
  if (entry.url && entry.url->find("/v1/mcp/gw/") != std::string::npos)
    return std::string(
        "its URL names Drav's own connector gateway path, and Drav sends your sign-in there; add the connector from "
        "Settings \u25B8 Connectors instead");
  if (entry.type == "sse")
    return std::string(
        "it uses the older SSE transport; Drav speaks Streamable HTTP (the same `url` entry without `\"type\": \"sse\"`, if "
        "the server offers it)");
  if (source == library::LibrarySource::user) return std::nullopt;
  for (const auto& [what, pairs] : {std::pair{"environment", &entry.env}, std::pair{"header", &entry.headers}}) {
    for (const auto& [name, value] : *pairs) {
      const std::string v(core::trim(reference_pattern().replace_all(core::trim(value), "")));
      if (v.empty()) continue;
      const std::string lower = core::ascii_lower(v);
      if (lower == "basic" || lower == "token" || lower == "bearer") continue;
      if (core::looks_secret(name + "=" + v) || core::looks_secret(v))
        return fmt::format(
            "its {} value {} looks like a secret, and a shared file may hold only the NAME. Leave the value empty in the "
            "file; each person adds it on their own computer by pasting the block in Settings \u25B8 Library, where the "
            "value goes to the keychain",
            what, name);
    }
  }
  return std::nullopt;
}

std::optional<std::string> env_reference_name(std::string_view raw) {
  const std::string_view v = core::trim(raw);
  if (v.starts_with("${env:") && v.ends_with('}') && v.size() > 6)
    return std::string(core::trim(v.substr(6, v.size() - 7)));
  if (v.size() >= 3 && v.starts_with("${") && v.ends_with('}')) return std::string(core::trim(v.substr(2, v.size() - 3)));
  if (v.starts_with('$')) {
    const std::string_view rest = v.substr(1);
    if (std::all_of(rest.begin(), rest.end(), [](char c) {
          return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        }))
      return std::string(rest);
  }
  return std::nullopt;
}

std::expected<McpImportReport, std::string> import_mcp_servers(std::string_view text, bool project,
                                                               const std::optional<fs::path>& folder, std::string_view source) {
  fs::path file;
  std::string top;
  if (project) {
    auto dir = library::project_library_dir(true, folder, "mcp.json");
    if (!dir) return std::unexpected(dir.error());
    file = *dir;
    top = "mcpServers";
  } else {
    file = settings::config_dir() / "mcp.json";
    top = "servers";
  }
  auto doc = json::parse_value(core::trim(text));
  if (!doc)
    return std::unexpected(
        fmt::format("That is not JSON Drav can read ({}). Paste the whole `mcpServers` block.", doc.error().text()));
  const std::vector<Candidate> candidates = candidates_of(*doc);
  if (candidates.empty())
    return std::unexpected(std::string("No servers found. Paste a block like {\"mcpServers\": {\"name\": {\"command\": \u2026}}}."));

  struct Kept {
    McpServerEntry entry;
    TextPairs stored;
  };
  McpImportReport report;
  std::vector<Kept> kept;
  for (const Candidate& c : candidates) {
    if (auto bad = validate_mcp_server_name(c.name)) {
      report.skipped.push_back(*bad);
      continue;
    }
    const std::string name(core::trim(c.name));
    auto entry = parse_mcp_server_entry(name, json::write_value_text(*c.value));
    if (!entry) {
      report.skipped.push_back(fmt::format("\"{}\" was not added \u2014 it names no `command` and no `url`.", name));
      continue;
    }
    if (auto bad = check_mcp_server_entry(*entry, library::LibrarySource::user)) {
      report.skipped.push_back(fmt::format("\"{}\" was not added \u2014 {}.", name, *bad));
      continue;
    }
    Kept k{std::move(*entry), {}};
    for (const auto& [var, value] : k.entry.env) {
      const auto ref = env_reference_name(value);
      if (!ref) {
        const std::string literal(core::trim(value));
        if (!literal.empty()) k.stored.emplace_back(var, literal);
        continue;
      }
      if (auto found = resolve_variable(*ref)) {
        k.stored.emplace_back(var, *found);
        continue;
      }
      const std::string head =
          fmt::format("{}: {} refers to {}, which is not set on this computer, so the server starts without it.", name, var, value);
      report.warnings.push_back(
          project ? fmt::format("{} A project's file holds names only: set {} in your shell profile, restart Drav, and add "
                                "the block again \u2014 its value then goes to this computer's keychain.",
                                head, *ref)
                  : fmt::format("{} Put the value in {} \u2014 the \"{}\" entry under \"{}\" \u2014 or set {} in your shell "
                                "profile and add the block again.",
                                head, file.string(), var, name, *ref));
    }
    // Header values are kept as well: the file holds only their names.
    for (const auto& [header, value] : k.entry.headers) {
      const std::string literal(core::trim(value));
      if (!literal.empty()) k.stored.emplace_back(header, literal);
    }
    kept.push_back(std::move(k));
  }
  if (kept.empty()) {
    std::string all;
    for (const std::string& s : report.skipped) all += (all.empty() ? "" : " ") + s;
    return std::unexpected("Nothing was added. " + all);
  }

  const std::string stamp = import_timestamp();
  std::vector<Provenance> records;
  for (const Kept& k : kept) records.push_back({std::string(source), stamp, checksum_of(k.entry)});
  if (auto failed = library::update_library_state([&](library::LibrarySettings& s) {
        for (std::size_t i = 0; i < kept.size(); ++i)
          library::record_mcp_import(s, library::item_key(library::LibraryKind::mcp, kept[i].entry.name),
                                     {records[i].imported_from, records[i].imported_at, records[i].sha256});
      }))
    return std::unexpected(*failed);
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (auto failed = add_mcp_server(file, top, kept[i].entry, kept[i].stored, records[i])) {
      library::expire_library_caches();
      return std::unexpected(*failed);
    }
    report.added.push_back(kept[i].entry.name);
  }
  library::expire_library_caches();
  return report;
}

}  // namespace drav::agent::mcp
