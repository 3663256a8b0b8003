/*
 * Packs a skill, prompt or MCP server entry into a JSON body plus notes for the person sharing it,
 * then passes both to share_team_item_job. Control starts in share_library_item_worker, which
 * checks the kind and name on the caller's thread and runs share_library_item_job on a new one.
 * There share_library_items picks the packer by kind, and share_prepared_item judges the packed
 * size. The packers return failures as readable text, which share_prepared_item posts as the team
 * share status because the worker's caller no longer waits. Skill folders go through a
 * SkillFolderScan that the recursive read_skill_folder fills.
 */
#include "agent/relay_client/team_shared/team_shared_library_share.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include <fmt/format.h>

#include "agent/relay_client/team_shared/team_shared.h"
#include "agent/relay_client/team_shared/team_shared_library.h"
#include "drav/core/file_read.h"
#include "drav/core/http_client.h"
#include "drav/core/json/value.h"
#include "drav/core/redaction.h"
#include "drav/core/thread.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"

namespace drav::relay {
namespace fs = std::filesystem;

namespace {

// The answer to an unknown kind, both in the worker's early check and in share_library_items.
constexpr std::string_view kKindText = "Drav shares skills, prompts and MCP servers from the Library.";

std::string curly(std::string_view s) { return "\u201c" + std::string(s) + "\u201d"; }

std::string_view error_text(const std::error_code& ec) { return io_kind_description(io_kind_from_errno(ec.value())); }

// Only a count of exactly 1 takes the singular, so 0 reads as many.
std::string plural(std::size_t n, std::string_view one, std::string_view many) {
  return std::string(n == 1 ? one : many);
}

// The item's file as UTF-8 text, or the read failure's text.
Result<std::string> read_text(const fs::path& path) {
  auto text = core::read_utf8_file(path);
  if (!text) return fail(library_read_error_text(path.string(), io_kind_description(text.error().kind)), text.error().kind);
  return std::move(*text);
}

// Drops CR and LF only; spaces that indent the first line of text stay.
std::string strip_leading_breaks(std::string_view s) {
  while (!s.empty() && (s.front() == '\r' || s.front() == '\n')) s.remove_prefix(1);
  return std::string(s);
}

// A missing key gives nullopt while a key with an empty value gives an empty string, and callers
// treat the two differently: an empty name is compared, an empty title is dropped.
std::optional<std::string> scalar(const FrontMatter& fm, const char* key) {
  auto it = fm.scalars.find(key);
  if (it == fm.scalars.end()) return std::nullopt;
  return unquote_scalar(it->second);
}

// Splits the one-line form of inputs. "[city, date]" loses its brackets and is cut at the comma
// into "city" and "date"; a list without brackets works the same way. Pieces that are empty once
// unquoted are dropped, so an empty list gives no inputs.
std::vector<std::string> collect_inline_inputs(std::string_view value) {
  std::string_view v = core::trim(value);
  if (v.size() > 1 && v.front() == '[' && v.back() == ']') v = v.substr(1, v.size() - 2);
  std::vector<std::string> out;
  while (true) {
    const std::size_t comma = v.find(',');
    std::string piece = unquote_scalar(v.substr(0, comma));
    if (!piece.empty()) out.push_back(std::move(piece));
    if (comma == std::string_view::npos) break;
    v.remove_prefix(comma + 1);
  }
  return out;
}

// Reads the multi-line form of inputs. A line that starts with "-" opens a new item, and a later
// "key: value" line adds to the item opened last; lines before the first dash or without a colon
// are ignored. "- name: city" followed by "required: true" gives {"name": "city", "required":
// true}, while "- city" and "- date" give the plain list ["city", "date"].
json::Value collect_block_inputs(const std::vector<std::string>& lines) {
  std::vector<json::Value> items;
  auto take_pair = [](json::Value& item, std::string_view line) {
    const std::size_t colon = line.find(':');
    const std::string key(core::trim(line.substr(0, colon)));
    const std::string_view value = core::trim(line.substr(colon + 1));
    // Only the bare words true and false under "required" become JSON booleans; other values stay
    // strings.
    if (key == "required" && (value == "true" || value == "false"))
      item[key] = value == "true";
    else
      item[key] = unquote_scalar(value);
  };
  for (const std::string& raw : lines) {
    std::string_view line = core::trim(raw);
    if (line.starts_with('-')) {
      line.remove_prefix(1);
      if (line.starts_with(' ')) line.remove_prefix(1);
      line = core::trim(line);
      items.push_back(json::Value::object());
      if (line.find(':') != std::string_view::npos)
        take_pair(items.back(), line);
      else if (!line.empty())
        items.back()["name"] = unquote_scalar(line);
    } else if (!items.empty() && line.find(':') != std::string_view::npos) {
      take_pair(items.back(), line);
    }
  }
  // Nameless items must go before the size test below: an item holding just "required" also has
  // one key and would pass for a name-only item. Afterwards item["name"] is known to exist.
  std::erase_if(items, [](const json::Value& item) {
    auto it = item.find("name");
    return it == item.end() || !it->is_string() || it->get_ref<const std::string&>().empty();
  });
  // When no item has more than its name the list is sent as plain strings; one item with a further
  // key keeps them all as objects.
  const bool only_names = std::all_of(items.begin(), items.end(), [](const json::Value& i) { return i.size() == 1; });
  json::Value out = json::Value::array();
  for (json::Value& item : items) out.push_back(only_names ? item["name"] : std::move(item));
  return out;
}

// Builds the body from the front matter and the text below it. A name in the file must equal the
// Library name, but a file without one is accepted. The text is required, while title and inputs
// are left out of the body when empty.
Result<PreparedShare> share_prompt(const std::string& name, const fs::path& path) {
  auto text = read_text(path);
  if (!text) return std::unexpected(std::move(text.error()));
  const FrontMatter fm = split_shared_front_matter(*text);
  if (auto own = scalar(fm, "name"); own && *own != name)
    return fail("The prompt file names itself " + curly(*own) + ", not " + curly(name) + ".");
  const std::string prompt = strip_leading_breaks(fm.body);
  if (core::trim(prompt).empty()) return fail("The prompt " + curly(name) + " has no text to share.");
  std::optional<std::string> title = scalar(fm, "title");
  if (title && title->empty()) title.reset();
  std::optional<std::string> description = scalar(fm, "description");
  // The description falls back to the title and then to the first non-blank line of the prompt.
  // The prompt was checked above to hold more than white space, so the loop finds such a line.
  if (!description || description->empty()) {
    description = title;
    if (!description) {
      std::string_view rest = prompt;
      while (!description && !rest.empty()) {
        const std::size_t nl = rest.find('\n');
        const std::string_view line = core::trim(rest.substr(0, nl));
        if (!line.empty()) description = std::string(line);
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
      }
    }
  }
  std::string desc = description.value_or("");
  // Cuts on a character boundary: the size of the truncated text is the byte length of the first
  // 1024 characters. A long description is shortened here, while check_skill_for_share refuses
  // one.
  desc.resize(core::truncate_chars(desc, kSharedDescriptionMaxChars).size());

  json::Value inputs = json::Value::array();
  // The one-line form wins over the block form, and only the first "inputs" block is read.
  if (auto it = fm.scalars.find("inputs"); it != fm.scalars.end()) {
    for (std::string& n : collect_inline_inputs(it->second)) inputs.push_back(std::move(n));
  } else {
    for (const auto& [key, lines] : fm.blocks)
      if (key == "inputs") {
        inputs = collect_block_inputs(lines);
        break;
      }
  }
  json::Value body = {{"name", name}, {"description", desc}, {"body", prompt}};
  if (title) body["title"] = *title;
  if (!inputs.empty()) body["inputs"] = std::move(inputs);
  return PreparedShare{json::FreeValue(std::move(body)), {}};
}

// Accepts a letter or underscore followed by letters, digits or underscores, so API_KEY passes
// while 2X and A-B do not. The casts to unsigned char matter because isalpha and isalnum are
// undefined for negative char values.
bool is_env_identifier(std::string_view k) {
  if (k.empty() || !(std::isalpha(static_cast<unsigned char>(k[0])) || k[0] == '_')) return false;
  return std::all_of(k.begin(), k.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// A URL's authority carrying "user@" or "user:password@".
bool url_has_user_info(std::string_view url) {
  const std::size_t scheme = url.find("://");
  std::string_view rest = scheme == std::string_view::npos ? url : url.substr(scheme + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  return rest.find('@') != std::string_view::npos;
}

// Names the server but not the offending value, so the status text does not repeat it.
std::string secret_refusal(const std::string& name) {
  return "The MCP server " + curly(name) +
         " carries what looks like a secret in its arguments or address; move it into an environment variable "
         "(shared by name only) and share again.";
}

// Finds the named entry and shares it as a command or, failing that, as a URL; an entry with both
// is shared as a command. The body is built from chosen keys, so other keys in the file are not
// sent.
Result<PreparedShare> share_mcp_server(const std::string& name, const fs::path& path) {
  auto text = read_text(path);
  if (!text) return std::unexpected(std::move(text.error()));
  auto doc = json::parse_value(*text);
  if (!doc) return fail("That MCP file is not JSON.");
  // Points into doc, which therefore has to stay alive and unchanged until the body is built.
  const json::Value* entry = nullptr;
  // A file may hold either table or both; when "mcpServers" lacks the name, "servers" is tried
  // next.
  for (const char* top : {"mcpServers", "servers"}) {
    if (!doc->is_object()) break;
    auto it = doc->find(top);
    if (it == doc->end() || !it->is_object()) continue;
    if (auto e = it->find(name); e != it->end()) {
      entry = &*e;
      break;
    }
  }
  if (!entry) return fail("No MCP server named " + curly(name) + " in that file.");
  // Gives nullopt for a missing, blank or non-string value, and also when the entry is not an
  // object. A command that was found therefore proves that the entry is an object, which the find
  // calls below rely on.
  auto str = [&](const char* key) -> std::optional<std::string> {
    if (!entry->is_object()) return std::nullopt;
    auto it = entry->find(key);
    if (it == entry->end() || !it->is_string()) return std::nullopt;
    std::string v(core::trim(it->get_ref<const std::string&>()));
    if (v.empty()) return std::nullopt;
    return v;
  };
  if (auto command = str("command")) {
    json::Value args = json::Value::array();
    if (auto it = entry->find("args"); it != entry->end() && it->is_array())
      for (const json::Value& a : *it)
        if (a.is_string()) {
          // Secrets never travel to the team's files: only environment names are shared.
          if (core::looks_secret(a.get_ref<const std::string&>())) return fail(secret_refusal(name));
          args.push_back(a);
        }
    // Only the keys of "env" are read. Keys that are not identifiers are skipped and are not
    // counted in the note.
    json::Value env_names = json::Value::array();
    if (auto it = entry->find("env"); it != entry->end() && it->is_object())
      for (auto e = it->begin(); e != it->end(); ++e)
        if (is_env_identifier(e.key())) env_names.push_back(e.key());
    PreparedShare out;
    // The count has to be taken here, before env_names is moved into the body.
    if (const std::size_t n = env_names.size(); n > 0)
      out.notes.push_back(fmt::format("Shared the names of {} environment variable{} \u2014 each member sets their own value{}.",
                                      n, plural(n, "", "s"), plural(n, "", "s")));
    out.body = json::FreeValue(
        json::Value{{"name", name}, {"command", *command}, {"args", std::move(args)}, {"env_names", std::move(env_names)}});
    return out;
  }
  if (auto url = str("url")) {
    if (url_has_user_info(*url) || core::looks_secret(*url)) return fail(secret_refusal(name));
    PreparedShare out;
    // Headers are mentioned in a note but not copied into the body.
    if (auto it = entry->find("headers"); it != entry->end() && it->is_object() && !it->empty())
      out.notes.push_back("Its headers were not shared \u2014 each member signs in with their own.");
    out.body = json::FreeValue(json::Value{{"name", name}, {"url", *url}});
    return out;
  }
  return fail("The MCP server " + curly(name) + " has no command or URL to share.");
}

}  // namespace

std::string library_read_error_text(std::string_view path, std::string_view error) {
  return "Drav could not read " + curly(path) + " (" + std::string(error) + ").";
}

// ---- Skill packing ----

drav::Status read_skill_folder(const fs::path& root, const fs::path& folder, int depth,
                               SkillFolderScan& scan) {
  // Reads one level and calls itself for subfolders, adding to the same scan, so the size and file
  // limits cover the whole skill. Things that cannot be shared are listed in left_out and the walk
  // goes on; a read failure or a limit ends it.
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return fail(fmt::format("Drav could not read the skill's folder ({}).", error_text(ec)), io_kind_from_errno(ec.value()));
  std::vector<fs::path> entries;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    entries.push_back(it->path());
  }
  // Directory order is unspecified, so sorting by the raw name makes the walk, the left_out list
  // and the first error reported repeatable.
  std::sort(entries.begin(), entries.end(),
            [](const fs::path& a, const fs::path& b) { return a.filename().native() < b.filename().native(); });
  for (const fs::path& entry : entries) {
    // Relative to the skill's root rather than the folder in hand: with root /s, the entry
    // /s/docs/a.md becomes docs/a.md.
    std::string rel = core::from_utf8_lossy(entry.lexically_relative(root).native());
    std::replace(rel.begin(), rel.end(), '\\', '/');
    struct stat st {};
    // lstat looks at the entry itself, so a link is recorded as a link and not followed out of the
    // folder or round in a loop.
    if (::lstat(entry.c_str(), &st) != 0) continue;
    if (S_ISLNK(st.st_mode)) {
      scan.left_out.push_back(rel);
    } else if (S_ISDIR(st.st_mode)) {
      // Skipped without a place in left_out, so the note does not mention it.
      if (entry.filename() == ".git") continue;
      // The root is depth 0, so files up to seven folders down are read and folders below that are
      // only listed.
      if (depth == 7) {
        scan.left_out.push_back(rel + "/");
      } else if (auto r = read_skill_folder(root, entry, depth + 1, scan); !r) {
        return r;
      }
    } else if (!S_ISREG(st.st_mode)) {
      scan.left_out.push_back(rel);  // a pipe or a device is never read
    } else {
      if (!safe_library_rel_path(rel)) {
        scan.left_out.push_back(rel);
        continue;
      }
      // Checked before reading so that a huge file is not loaded first. The limit is 358,400
      // bytes, or 350 times 1024. A file of exactly that size passes here but fails the total
      // below, because its path is counted too.
      if (static_cast<std::uint64_t>(st.st_size) > kSharedItemMaxBytes)
        return fail(curly(rel) + " is over 350 KB, the most a shared item holds.");
      auto bytes = core::read_whole_file(entry);
      if (!bytes) return fail(library_read_error_text(rel, io_kind_description(bytes.error().kind)), bytes.error().kind);
      // Invalid UTF-8 or a NUL byte marks the file as not text. It is left out before the total is
      // raised, so it uses up none of the limit.
      if (!core::is_valid_utf8(*bytes) || bytes->find('\0') != std::string::npos) {
        scan.left_out.push_back(rel);
        continue;
      }
      scan.total += rel.size() + bytes->size();
      if (scan.total > kSharedItemMaxBytes) return fail("The skill is over 350 KB, the most a shared item holds.");
      scan.files[rel] = std::move(*bytes);
      if (scan.files.size() > kSkillMaxFiles)
        return fail("The skill has more than 64 files; a shared skill has at most 64.");
    }
  }
  return {};
}

// Returns the description to share, or the reason the skill cannot be shared. A name in the front
// matter must match, though it may be absent.
Result<std::string> check_skill_for_share(std::string_view name, std::string_view skill_md) {
  const FrontMatter fm = split_shared_front_matter(skill_md);
  if (auto it = fm.scalars.find("name"); it != fm.scalars.end())
    if (const std::string own = unquote_scalar(it->second); own != name)
      return fail("SKILL.md names the skill " + curly(own) + ", not " + curly(name) + ".");
  std::string description;
  if (auto it = fm.scalars.find("description"); it != fm.scalars.end()) description = unquote_scalar(it->second);
  if (description.empty()) {
    std::string_view rest = fm.body;
    // Takes the first body line that is neither blank nor a heading: "# Notes", an empty line,
    // then "Makes notes." gives "Makes notes.".
    while (description.empty() && !rest.empty()) {
      const std::size_t nl = rest.find('\n');
      const std::string_view line = core::trim(rest.substr(0, nl));
      if (!line.empty() && !line.starts_with('#')) description = std::string(line);
      rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    }
  }
  if (description.empty())
    return fail("The skill " + curly(name) + " has no description in its SKILL.md.");
  if (core::char_count(description) > kSharedDescriptionMaxChars)
    return fail("The skill's description is over 1024 characters.");
  return description;
}

// Packs a skill that is a single text, stored as SKILL.md whatever the source file was called. Its
// size is judged later, in share_prepared_item.
Result<json::FreeValue> share_skill_text(const std::string& name, std::string_view text) {
  auto description = check_skill_for_share(name, text);
  if (!description) return std::unexpected(std::move(description.error()));
  return json::FreeValue(
      json::Value{{"name", name}, {"description", *description}, {"files", {{"SKILL.md", std::string(text)}}}});
}

Result<PreparedShare> share_skill_folder(const std::string& name, const fs::path& folder) {
  SkillFolderScan scan;
  if (auto r = read_skill_folder(folder, folder, 0, scan); !r) return std::unexpected(std::move(r.error()));
  // The key is the relative path, so only a SKILL.md directly in the skill's folder counts.
  auto md = scan.files.find("SKILL.md");
  if (md == scan.files.end()) return fail("The skill " + curly(name) + " has no SKILL.md.");
  // Has to run before the loop below moves the texts out of scan.files, since it reads the text
  // through md.
  auto description = check_skill_for_share(name, md->second);
  if (!description) return std::unexpected(std::move(description.error()));
  PreparedShare out;
  if (const std::size_t n = scan.left_out.size(); n > 0) {
    std::string list;
    // Names at most three entries: with five left out, three are shown and followed by "and 2
    // more".
    for (std::size_t i = 0; i < std::min<std::size_t>(n, 3); ++i) list += (i ? ", " : "") + scan.left_out[i];
    const std::string more = n > 3 ? fmt::format(" and {} more", n - 3) : std::string();
    out.notes.push_back(fmt::format("Left out {} file{} that {} not text (or a link): {}{}.", n, plural(n, "", "s"),
                                    plural(n, "is", "are"), list, more));
  }
  json::Value files = json::Value::object();
  for (auto& [path, text] : scan.files) files[path] = std::move(text);
  out.body = json::FreeValue(json::Value{{"name", name}, {"description", *description}, {"files", std::move(files)}});
  return out;
}

// ---- Sharing ----

Result<PreparedShare> share_library_items(std::string_view kind, const std::string& name,
                                          const fs::path& path) {
  if (kind == "skill") {
    std::error_code ec;
    if (fs::is_directory(path, ec)) return share_skill_folder(name, path);
    // Picking the SKILL.md itself shares the folder around it, helper files included. Another
    // single file is shared as a skill of one text.
    if (path.filename() == "SKILL.md") return share_skill_folder(name, path.parent_path());
    auto text = read_text(path);
    if (!text) return std::unexpected(std::move(text.error()));
    auto body = share_skill_text(name, *text);
    if (!body) return std::unexpected(std::move(body.error()));
    return PreparedShare{std::move(*body), {}};
  }
  if (kind == "prompt") return share_prompt(name, path);
  if (kind == "mcp_server") return share_mcp_server(name, path);
  return fail(std::string(kKindText));
}

// The end of the path for all three kinds; success and failure alike reach the user through the
// team share status.
void share_prepared_item(std::string_view kind, const std::string& name,
                         Result<PreparedShare> prepared) {
  if (!prepared) {
    set_team_share_status(std::move(prepared.error().message));
    return;
  }
  const std::string compact = json::write_value_text(prepared->body.get());
  // Measures the JSON as it will be written. Escapes make it longer than the raw text, for a line
  // break takes two bytes, so a folder that passed the walk's total can still be refused here.
  // Prompts, MCP servers and single-text skills meet the limit for the first time at this point.
  if (compact.size() + name.size() > kSharedItemMaxBytes) {
    set_team_share_status(curly(name) + " is over 350 KB, the most a shared item holds.");
    return;
  }
  const std::string kind_word(kind);
  // The seed depends only on the Library name, so sharing the same item again gives the same id
  // and updates it instead of adding a second one.
  share_team_item_job(team_shared_item_id(kind_word, name, "library:" + name), kind_word, name, prepared->body,
                      prepared->notes);
}

void share_library_item_job(std::string name, fs::path path, std::string kind) {
  share_prepared_item(kind, name, share_library_items(kind, name, path));
}

// Success means only that the thread was started; the outcome of the share arrives later as a
// status.
drav::Status share_library_item_worker(std::string_view kind, std::string_view name,
                                       const fs::path& path) {
  // Case and outer spaces are ignored and "mcp" stands for "mcp_server", so the thread sees only
  // the three fixed words.
  const std::string word = core::ascii_lower(core::trim(kind));
  std::string fixed;
  if (word == "skill" || word == "prompt")
    fixed = word;
  else if (word == "mcp" || word == "mcp_server")
    fixed = "mcp_server";
  else
    return fail(std::string(kKindText));
  if (!is_library_name(name))
    return fail(curly(name) + " is not a Library name (lowercase letters, digits and single hyphens).");
  // The lambda owns copies of its inputs, because the views passed in may be gone before the
  // thread runs.
  if (!core::spawn_named("drav-team-share", [name = std::string(name), path, fixed = std::move(fixed)] {
        share_library_item_job(name, path, fixed);
        core::release_thread_http();
      }))
    return fail("Drav could not start the share.");
  return {};
}

}  // namespace drav::relay
