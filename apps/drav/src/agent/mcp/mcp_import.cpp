/*
 * Turns a pasted JSON block into stored MCP server entries. The text is parsed, the named server
 * objects are collected as pointers into the parsed document, and each one then passes a name
 * rule, a parse and a check; a candidate that fails becomes a skipped message while the others go
 * on. Survivors carry the values to store alongside their entry. The list and the import records
 * are written after the loop, through one add_mcp_servers call, so a block with no usable server
 * ends before that.
 */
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

// Env and header values stay out of the fingerprint and only their names go in, so a changed token
// gives the same checksum while a changed argument gives another. The '\0' separator keeps the
// arguments "a b" and "a", "b" apart.
std::string checksum_of(const McpServerEntry& e) {
  const std::string args = joined(e.args, '\0');
  const std::string env = joined(names_of(e.env), '\0');
  const std::string headers = joined(names_of(e.headers), '\0');
  return library::fingerprint_parts({e.name, e.command, args, env, e.url.value_or(""), headers});
}

bool is_server_object(const Json& v) { return v.is_object() && (v.contains("command") || v.contains("url")); }

// `value` points into the parsed document, which must outlive the candidates.
struct Candidate {
  std::string name;
  const Json* value;
};

// Accepts the servers under "mcpServers" or "servers", or a bare map from name to server. Once
// either member is an object the bare form is not tried, even if that member is empty.
std::vector<Candidate> candidates_of(const Json& doc) {
  std::vector<Candidate> out;
  bool member = false;
  for (const char* top : {"mcpServers", "servers"}) {
    auto it = doc.find(top);
    if (it == doc.end() || !it->is_object()) continue;
    member = true;
    for (const auto& [name, value] : it->items()) {
      // A name under both members is kept once, with the value from "servers", because that member
      // is read second.
      std::erase_if(out, [&](const Candidate& c) { return c.name == name; });
      out.push_back({name, &value});
    }
  }
  if (member || !doc.is_object() || doc.empty()) return out;
  // One value that is not a server rejects the whole bare map. A lone {"command": "x"} therefore
  // yields nothing: its member "command" holds a string, not an object.
  for (const auto& [name, value] : doc.items())
    if (!is_server_object(value)) return {};
  for (const auto& [name, value] : doc.items()) out.push_back({name, &value});
  return out;
}

// The login shell's value first, then Drav's own; an empty value counts as none.
std::optional<std::string> resolve_variable(const std::string& name) {
  if (auto v = shell::captured_env_var(name); v && !v->empty()) return v;
  // A value that is not valid UTF-8 counts as unset.
  if (const char* v = std::getenv(name.c_str()); v && *v && core::is_valid_utf8(v)) return std::string(v);
  return std::nullopt;
}

}  // namespace

std::string import_timestamp() {
  // Floored to whole seconds because %S can print fractional digits for a finer clock.
  const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  return fmt::format("{:%Y-%m-%dT%H:%M:%SZ}", now);
}

Result<McpImportReport> import_mcp_servers(std::string_view text, bool project,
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
    return fail(
        fmt::format("That is not JSON Drav can read ({}). Paste the whole `mcpServers` block.", doc.error().text()));
  const std::vector<Candidate> candidates = candidates_of(*doc);
  if (candidates.empty())
    return fail("No servers found. Paste a block like {\"mcpServers\": {\"name\": {\"command\": \u2026}}}.");

  // An entry with the name and value pairs that go to storage for it; a variable without a pair
  // here has no value stored by this import.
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
    // The value is written back to text because the entry parser takes JSON text.
    auto entry = parse_mcp_server_entry(name, json::write_value_text(*c.value));
    if (!entry) {
      report.skipped.push_back(fmt::format("\"{}\" was not added \u2014 it names no `command` and no `url`.", name));
      continue;
    }
    // The transport word as the block wrote it: only "sse" itself names the old transport.
    if (auto t = c.value->find("type"); t != c.value->end() && t->is_string() && entry->type)
      entry->type = std::string(core::trim(t->get<std::string>()));
    if (auto bad = check_mcp_server_entry(*entry, library::LibrarySource::user)) {
      report.skipped.push_back(fmt::format("\"{}\" was not added \u2014 {}.", name, *bad));
      continue;
    }
    Kept k{std::move(*entry), {}};
    for (const auto& [var, value] : k.entry.env) {
      // A value that is no reference is a literal, stored trimmed, or left out when blank. A
      // reference is stored as the value it resolves to now, so a later change of the variable
      // does not reach the stored copy.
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
      // An unresolved reference does not drop the server: it is still added and the report carries
      // a warning.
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
    return fail("Nothing was added. " + all);
  }

  // One stamp for the whole batch, so its records share the same import time.
  const std::string stamp = import_timestamp();
  std::vector<ServerToAdd> servers;
  servers.reserve(kept.size());
  for (Kept& k : kept) {
    // The record must be built before the next line moves the entry away, since the checksum reads
    // it.
    Provenance record{std::string(source), stamp, checksum_of(k.entry)};
    servers.push_back({std::move(k.entry), std::move(k.stored), std::move(record)});
  }
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  // One write of the list, then one of the records, both under the list's lock: a stop between
  // the two leaves servers whose own entries name an import library.json does not hold, which
  // the on/off rule reads as that import, off (and a record without its server as none).
  auto failed = add_mcp_servers(file, top, servers, "Nothing was added", [&] {
    // Runs as the callback of add_mcp_servers and hands back the result of the state update, so a
    // failed record write can be reported by that call.
    return library::update_library_state([&](library::LibrarySettings& s) {
      for (const ServerToAdd& t : servers)
        library::record_mcp_import(s, library::item_key(library::LibraryKind::mcp, t.entry.name),
                                   {t.provenance->imported_from, t.provenance->imported_at, t.provenance->sha256});
    });
  });
  // Caches are dropped before the failure check, so they are expired on both outcomes.
  library::expire_library_caches();
  if (failed) return fail(*failed);
  for (const ServerToAdd& t : servers) report.added.push_back(t.entry.name);
  return report;
}

}  // namespace drav::agent::mcp
