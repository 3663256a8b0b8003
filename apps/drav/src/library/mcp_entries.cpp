/*
 * Turns JSON definitions of MCP servers into entry records and judges which may be taken in. The
 * whole-map and single-entry paths share one parse step and one record builder, so both drop
 * members of the wrong type by the same rules. Reading a list file puts a size cap, a UTF-8 test
 * and a shape test in front, and reports a state with a notice rather than an error. Parsing does
 * not run the name and entry checks, so a caller has to make those calls itself. The only
 * changeable shared state is the atomic cap override.
 */
#include "library/mcp_entries.h"

#include <algorithm>
#include <atomic>

#include <fmt/format.h>

#include "drav/core/file_read.h"
#include "drav/core/json/value.h"
#include "drav/core/redaction.h"
#include "drav/core/regex.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "library/create.h"

namespace drav::library {
using Json = json::Value;

namespace {

// A leading byte order mark is dropped first, because JSON has no place for one before its value.
std::optional<Json> parse_text(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  auto v = json::parse_value(text);
  if (!v) return std::nullopt;
  return std::move(*v);
}

// All or nothing: one missing or non-string field discards the whole record, so a caller never
// sees a half-filled one.
std::optional<Provenance> provenance_of(const Json& v) {
  if (!v.is_object()) return std::nullopt;
  Provenance p;
  for (auto [key, field] : {std::pair{"imported_from", &p.imported_from}, std::pair{"imported_at", &p.imported_at},
                            std::pair{"sha256", &p.sha256}}) {
    auto it = v.find(key);
    if (it == v.end() || !it->is_string()) return std::nullopt;
    *field = it->get<std::string>();
  }
  return p;
}

// Filters member by member: {"A": "x", "B": 5} gives only A. A missing or non-object `key` gives
// an empty list, not a failure.
TextPairs string_members(const Json& v, std::string_view key) {
  TextPairs out;
  auto it = v.find(std::string(key));
  if (it == v.end() || !it->is_object()) return out;
  for (const auto& [k, val] : it->items())
    if (val.is_string()) out.emplace_back(k, val.get<std::string>());
  return out;  // the value's keys are sorted already
}

// An entry needs a name that is not blank, an object, and a URL or a command. Other members are
// optional, and one of the wrong type is ignored without costing the entry.
std::optional<McpServerEntry> entry_of(std::string_view raw_name, const Json& v) {
  McpServerEntry e;
  e.name = std::string(core::trim(raw_name));
  if (e.name.empty() || !v.is_object()) return std::nullopt;
  if (auto it = v.find("command"); it != v.end() && it->is_string()) e.command = std::string(core::trim(it->get<std::string>()));
  std::optional<std::string> url;
  // The choice goes by type, not content: a "url" that is a string wins even when blank, and
  // "serverUrl" is looked at only otherwise.
  if (auto it = v.find("url"); it != v.end() && it->is_string()) url = it->get<std::string>();
  else if (auto su = v.find("serverUrl"); su != v.end() && su->is_string()) url = su->get<std::string>();
  if (url) {
    std::string t(core::trim(*url));
    // A blank URL stays unset, so the test below counts it as absent.
    if (!t.empty()) e.url = std::move(t);
  }
  if (!e.url && e.command.empty()) return std::nullopt;
  if (auto it = v.find("env_from_keystore"); it != v.end() && it->is_boolean()) e.env_from_keystore = it->get<bool>();
  if (auto it = v.find("args"); it != v.end() && it->is_array())
    for (const auto& a : *it)
      if (a.is_string()) e.args.push_back(a.get<std::string>());
  e.env = string_members(v, "env");
  e.headers = string_members(v, "headers");
  if (auto it = v.find("type"); it != v.end() && it->is_string()) {
    // Lowercased and trimmed so that " SSE " still meets the plain "sse" comparison in
    // check_mcp_server_entry.
    std::string t = core::ascii_lower(core::trim(it->get<std::string>()));
    if (!t.empty()) e.type = std::move(t);
  }
  if (auto it = v.find("imported"); it != v.end()) e.imported = provenance_of(*it);
  return e;
}

// Matches the ways a value can point elsewhere instead of holding text: ${X}, $X, <X> and {{X}}.
// Compiled once, on first use.
const core::Regex& reference_pattern() {
  static const core::Regex re = core::Regex::must(R"(\$\{[^}]*\}|\$[A-Za-z_][A-Za-z0-9_]*|<[^>]*>|\{\{[^}]*\}\})");
  return re;
}

}  // namespace

std::optional<McpServerEntry> parse_mcp_server_entry(std::string_view name, std::string_view value_json) {
  auto v = parse_text(value_json);
  if (!v) return std::nullopt;
  return entry_of(name, *v);
}

std::vector<McpServerEntry> parse_mcp_servers_map(std::string_view text) {
  std::vector<McpServerEntry> out;
  auto doc = parse_text(text);
  if (!doc || !doc->is_object()) return out;
  for (const char* top : {"mcpServers", "servers"}) {
    auto it = doc->find(top);
    if (it == doc->end() || !it->is_object()) continue;
    for (const auto& [name, value] : it->items()) {
      auto e = entry_of(name, value);
      if (!e) continue;
      // Names are compared after trimming, so "a" and " a " within one object collide too, and the
      // later one stays.
      std::erase_if(out, [&](const McpServerEntry& x) { return x.name == e->name; });
      out.push_back(std::move(*e));
    }
  }
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  return out;
}

// Tells a broken list from an empty one, which parse_mcp_servers_map cannot: {} passes here with
// neither key present, while {"servers": []} does not.
bool server_list_reads(std::string_view text) {
  auto doc = parse_text(text);
  if (!doc || !doc->is_object()) return false;
  for (const char* top : {"mcpServers", "servers"})
    if (auto it = doc->find(top); it != doc->end() && !it->is_object()) return false;
  return true;
}

std::string unreadable_server_list_text(const std::filesystem::path& file) {
  return "Drav could not read your server list (" + file.string() + "). Open the file and check it.";
}

namespace {
// Zero means no override.
std::atomic<std::uintmax_t> g_cap_for_tests{0};

// Whole kilobytes, rounded down: a cap of 1536 bytes reads as "1 KB".
std::string cap_label() { return std::to_string(server_list_cap() / 1024) + " KB"; }
}  // namespace

std::uintmax_t server_list_cap() {
  // Loaded once, so the value tested is the value returned. Relaxed order is enough because no
  // other data is published through it.
  const std::uintmax_t cap = g_cap_for_tests.load(std::memory_order_relaxed);
  return cap ? cap : kLibraryFileMax;
}

void set_server_list_cap_for_tests(std::uintmax_t bytes) { g_cap_for_tests.store(bytes, std::memory_order_relaxed); }

std::string too_large_server_list_text(const std::filesystem::path& file) {
  return "Drav could not read your server list: " + file.string() + " is larger than " + cap_label() + " and was not read.";
}

std::optional<std::string> server_list_too_large(const std::filesystem::path& file, std::size_t bytes,
                                                 std::string_view what) {
  // A list of exactly the cap still fits.
  if (bytes <= server_list_cap()) return std::nullopt;
  return fmt::format("{}: {} would then be larger than {}, the most Drav reads of a server list.", what, file.string(),
                     cap_label());
}

ServerListFile read_server_list(const std::filesystem::path& file) {
  ServerListFile out;
  auto text = core::read_whole_file(file, server_list_cap());
  if (!text) {
    switch (text.error().kind) {
      // A missing file keeps the default state and carries no notice, so callers can treat it as a
      // list not yet made.
      case IoKind::NotFound: return out;
      case IoKind::FileTooLarge:
        out.state = ServerListFile::State::too_large;
        out.notice = too_large_server_list_text(file);
        return out;
      // Other read errors fall through to the unreadable ending, which they share with text that
      // is not UTF-8 or not a server list.
      default: break;
    }
  } else if (core::is_valid_utf8(*text) && server_list_reads(*text)) {
    out.state = ServerListFile::State::read;
    out.text = std::move(*text);
    return out;
  }
  out.state = ServerListFile::State::unreadable;
  out.notice = unreadable_server_list_text(file);
  return out;
}

std::optional<Provenance> parse_provenance(std::string_view json_text) {
  auto v = parse_text(json_text);
  return v ? provenance_of(*v) : std::nullopt;
}

std::optional<std::string> validate_mcp_server_name(std::string_view raw) {
  const std::string_view name = core::trim(raw);
  // Length is counted in code points, not bytes, so a name in another script is refused for its
  // letters and not for a misleading length.
  const std::u32string chars = core::to_utf32(name);
  std::optional<std::string> reason;
  if (chars.empty() || chars.size() > 64) {
    reason = "a server name is 1\u201364 characters";
  } else {
    for (char32_t c : chars) {
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.')
        continue;
      // Only the first bad character is reported.
      reason = fmt::format("its name has {} in it, and a server name is letters, digits, '-', '_' and '.'", quoted_name_char(c));
      break;
    }
  }
  if (!reason) return std::nullopt;
  return fmt::format("\"{}\" was not added \u2014 {}.", name, *reason);
}

// The gateway and SSE refusals hold for every source. The secret scan after them is for sources
// other than the user's own.
std::optional<std::string> check_mcp_server_entry(const McpServerEntry& entry, LibrarySource source) {
  if (entry.url && entry.url->find("/v1/mcp/gw/") != std::string::npos)
    return std::string(
        "its URL names Drav's own connector gateway path, and Drav sends your sign-in there; add the connector from "
        "Settings \u25B8 Connectors instead");
  if (entry.type == "sse")
    return std::string(
        "it uses the older SSE transport; Drav speaks Streamable HTTP (the same `url` entry without `\"type\": \"sse\"`, if "
        "the server offers it)");
  if (source == LibrarySource::user) return std::nullopt;
  for (const auto& [what, pairs] : {std::pair{"environment", &entry.env}, std::pair{"header", &entry.headers}}) {
    for (const auto& [name, value] : *pairs) {
      // References are cut out first, so only literal text is judged: "Bearer ${API_TOKEN}" leaves
      // "Bearer", which passes below as a bare scheme word.
      const std::string v(core::trim(reference_pattern().replace_all(core::trim(value), "")));
      if (v.empty()) continue;
      const std::string lower = core::ascii_lower(v);
      if (lower == "basic" || lower == "token" || lower == "bearer") continue;
      // Asked with the name and again without it, so either the pair or the value alone can give a
      // secret away. The message repeats the name but not the value.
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
  // This form has to be tried before the plain one, which would give "env:HOME". "${env:HOME}" is
  // 11 characters, so 4 are taken from offset 6: "HOME".
  if (v.starts_with("${env:") && v.ends_with('}') && v.size() > 6)
    return std::string(core::trim(v.substr(6, v.size() - 7)));
  if (v.size() >= 3 && v.starts_with("${") && v.ends_with('}')) return std::string(core::trim(v.substr(2, v.size() - 3)));
  if (v.starts_with('$')) {
    const std::string_view rest = v.substr(1);
    // Every character after the dollar must fit a name, so "$HOME/bin" counts as a literal.
    if (std::all_of(rest.begin(), rest.end(), [](char c) {
          return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        }))
      return std::string(rest);
  }
  return std::nullopt;
}

}  // namespace drav::library
