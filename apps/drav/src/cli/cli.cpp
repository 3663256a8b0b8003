/*
 * Turns the words after `drav skill`, `drav prompt` or `drav mcp` into one typed command and
 * carries it out on the library or the MCP server list. cli_main finds the working folder and
 * calls parse_cli, which checks the argument shapes and returns either a command or an error text;
 * cli_run_command then hands the command to one function per type. Results go to `out`, errors and
 * notes to `err`. Exit codes are 0 for success, 1 for a command that failed and 2 for bad
 * arguments, including prompt inputs left out.
 */
#include "cli/cli.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <sstream>

#include <fmt/format.h>

#include "agent/mcp/mcp_import.h"
#include "agent/mcp/server_list.h"
#include "agent/relay_client/turn/turn_start.h"
#include "app/settings_view/library_review.h"
#include "app/settings_view/library_store.h"
#include "drav/core/file_read.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "library/cache.h"
#include "library/create.h"
#include "library/folders.h"
#include "library/prompt.h"
#include "library/records.h"
#include "library/skill_import.h"

namespace drav::cli {
namespace fs = std::filesystem;
namespace {

using Lines = std::vector<std::pair<std::string, std::vector<std::string>>>;  // syntax, description lines

// A description starts beside its syntax when the syntax leaves room before `column`, else on the
// line below. With column 41, "  drav skill list" takes 17, so 24 spaces follow and then desc[0];
// a syntax that reaches the column prints alone, with its whole description indented under it.
std::string usage(std::string_view head, std::size_t column, const Lines& lines, std::initializer_list<const char*> tail) {
  std::string out(head);
  out += "\n\nUSAGE:";
  for (const auto& [syntax, desc] : lines) {
    std::string line = "  " + syntax;
    // The index of the first description line still to print: 1 once desc[0] shares the syntax
    // line, else 0, so that no line is lost or printed twice.
    std::size_t first = 0;
    if (line.size() < column && !desc.empty()) {
      line.append(column - line.size(), ' ');
      line += desc[0];
      first = 1;
    }
    out += "\n" + line;
    for (std::size_t i = first; i < desc.size(); ++i) out += "\n" + std::string(column, ' ') + desc[i];
  }
  out += "\n";
  for (const char* t : tail) out += std::string("\n") + t;
  return out;
}

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// a kind is added. The return after it only serves a value outside the enumerators.
std::string_view plural(CliKind k) {
  switch (k) {
    case CliKind::skill: return "skills";
    case CliKind::prompt: return "prompts";
    case CliKind::mcp: return "MCP servers";
  }
  return "skills";
}

// The same words parse_cli accepts, because the hints built from them are commands the user types
// back.
std::string_view word_of(CliKind k) {
  switch (k) {
    case CliKind::skill: return "skill";
    case CliKind::prompt: return "prompt";
    case CliKind::mcp: return "mcp";
  }
  return "skill";
}

// The settings page's library and the `library` namespace each have their own kind enum. This maps
// to the page's, which list and set_enabled use; prompt_run compares with library::LibraryKind
// directly.
app::LibraryItemKind page_kind(CliKind k) {
  return k == CliKind::skill ? app::LibraryItemKind::skill
         : k == CliKind::prompt ? app::LibraryItemKind::prompt
                                : app::LibraryItemKind::mcp;
}

using Parsed = std::variant<CliCommand, std::string>;

// Fills `name` and returns an empty CliCommand as a mere sign of success. Callers look only for
// the string alternative, which is the error, and then return their own command. A leading '-' is
// refused, so an unknown option is not taken for a name.
Parsed take_one_name(const std::vector<std::string>& args, const std::string& use, std::string& name) {
  if (args.empty()) return "A name is needed.\n\n" + use;
  if (args.size() > 1 || args[0].starts_with('-')) return "One name, please.\n\n" + use;
  name = args[0];
  return CliCommand{};
}

// Removes the flag wherever it stands and however often, so it has to run before take_one_name
// counts the arguments: {"--project", "tidy"} becomes {"tidy"} and the result is true.
bool take_project(std::vector<std::string>& args) {
  const auto n = args.size();
  std::erase(args, "--project");
  return args.size() != n;
}

// The result is the error text, so nothing returned means success and only then is `out` written.
// The cut is at the first separator, which lets a value hold more of them: "A=b=c" gives A and
// "b=c". Both sides are trimmed, so "Accept: text/plain" gives "text/plain" without the space. An
// empty value passes, an empty name does not.
std::optional<std::string> split_name_value(std::string_view arg, char sep, std::string_view label,
                                            std::pair<std::string, std::string>& out) {
  const std::size_t at = arg.find(sep);
  if (at == std::string_view::npos)
    return fmt::format("{} \"{}\" needs the form NAME{}VALUE.", label, arg, sep);
  const std::string_view name = core::trim(arg.substr(0, at));
  if (name.empty()) return fmt::format("{} \"{}\" has no name.", label, arg);
  out = {std::string(name), std::string(core::trim(arg.substr(at + 1)))};
  return std::nullopt;
}

// Walks the options by hand instead of using take_project, because what follows `--` belongs to
// the server's own command line and must keep its flags, even a --project.
Parsed parse_mcp_add(std::vector<std::string> args, const std::string& use) {
  cmd::McpAdd add;
  const auto cut = std::find(args.begin(), args.end(), "--");
  // Copy the command before the erase, which drops it from `args` and invalidates `cut`. From {fs,
  // --env, A=1, --, npx, -y} the command becomes {npx, -y} and the loop sees {fs, --env, A=1}.
  // Without a `--`, `cut` is the end and the erase removes nothing.
  if (cut != args.end()) add.command.assign(cut + 1, args.end());
  args.erase(cut, args.end());
  std::optional<std::string> name;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool more = i + 1 < args.size();
    if (a == "--url") {
      if (!more) return std::string("--url needs the server's URL.");
      // The ++i consumes the value as well, so the loop does not read it again as a name or an
      // option. The `more` test before it keeps the index in range.
      add.url = args[++i];
    } else if (a == "--env") {
      if (!more) return std::string("--env needs KEY=VALUE.");
      std::pair<std::string, std::string> kv;
      if (auto bad = split_name_value(args[++i], '=', "--env", kv)) return *bad;
      add.env.push_back(std::move(kv));
    } else if (a == "--header") {
      if (!more) return std::string("--header needs 'Name: value'.");
      std::pair<std::string, std::string> kv;
      if (auto bad = split_name_value(args[++i], ':', "--header", kv)) return *bad;
      add.headers.push_back(std::move(kv));
    } else if (a == "--project") {
      add.project = true;
    } else if (a.starts_with('-')) {
      return fmt::format("Drav does not know {}.\n\n{}", a, use);
    } else if (!name) {
      name = a;
    } else {
      return fmt::format("\"{}\": a command goes after `--`.\n\n{}", a, use);
    }
  }
  // Past these checks exactly one of url and command is given, env comes only with a command and
  // headers only with a url. mcp_add builds its entry on that. The order decides which message a
  // doubly wrong line gets: a command with both --url and --header is told about --header.
  if (!name) return "A name is needed.\n\n" + use;
  if (!add.url && add.command.empty()) return "Give the command after `--`, or a --url.\n\n" + use;
  if (!add.command.empty() && !add.headers.empty()) return std::string("--header is for a --url server; a command takes --env.");
  if (add.url && !add.command.empty()) return std::string("A server is a command or a --url, not both.");
  if (add.url && !add.env.empty()) return std::string("--env is for a command; a URL server takes --header.");
  add.name = std::move(*name);
  return CliCommand{std::move(add)};
}

// Flushing after each write keeps `out` and `err` in the order they were written when both end in
// the same terminal.
void put(std::FILE* f, std::string_view text) {
  (void)std::fwrite(text.data(), 1, text.size(), f);
  std::fflush(f);
}
void put_line(std::FILE* f, std::string_view text) {
  put(f, text);
  put(f, "\n");
}

// Every run of white space as one space, none at the ends.
std::string one_spaced(std::string_view text) {
  std::string out;
  bool gap = false;
  for (std::size_t i = 0; i < text.size();) {
    // At least one byte is taken each round, so the loop moves on even if the decoder reports a
    // length of 0.
    const std::size_t n = std::max<std::size_t>(1, core::decode_utf8_char(text, i).length);
    const std::string_view ch = text.substr(i, n);
    i += n;
    if (core::trim(ch).empty()) {
      gap = true;
      continue;
    }
    // A gap is written only when a further character arrives and something stands before it, which
    // drops white space at both ends: "  a \t b " becomes "a b".
    if (gap && !out.empty()) out += ' ';
    gap = false;
    out += ch;
  }
  return out;
}

// Prints one line per item of the kind. For MCP servers, a list that could not be read makes the
// exit code 1, yet the servers that were found are still printed.
int list(CliKind kind, const fs::path& folder, std::FILE* out, std::FILE* err) {
  const auto index = app::load_library_shared(folder);
  // These point into the items owned by `index`, so `index` has to outlive them.
  std::vector<const app::LibraryItem*> items;
  for (const app::LibraryItem& it : *index->items)
    if (it.kind == page_kind(kind)) items.push_back(&it);
  // A server list that is there but does not read is not an empty one.
  const std::vector<std::string> unreadable = kind == CliKind::mcp ? index->server_list_notices : std::vector<std::string>{};
  for (const std::string& notice : unreadable) put_line(err, notice);
  if (items.empty()) {
    if (unreadable.empty())
      put(out, fmt::format("No {} yet. `{} {} help` says how to add one.\n", plural(kind), invocation_name(), word_of(kind)));
  } else {
    // The input names come from the `library` index, joined to the page's items by name. When two
    // prompts share a name, the later one's inputs replace the earlier one's. Prompts without
    // inputs get no entry and so no [inputs: …] suffix.
    std::map<std::string, std::string> inputs;
    if (kind == CliKind::prompt) {
      for (const library::LibraryItem& it : *index->items) {
        if (it.kind != library::LibraryKind::prompt || it.inputs.empty()) continue;
        std::string names;
        for (std::size_t i = 0; i < it.inputs.size(); ++i) names += (i ? ", " : "") + it.inputs[i].name;
        inputs.insert_or_assign(it.name, names);
      }
    }
    // The name column is as wide as the longest name, between 4 and 32 characters. With "fix" and
    // "deploy-all" it is 10, and "fix" gets 7 spaces. A name over 32 is printed whole and pushes
    // its own line to the right, rather than widening every other line.
    std::size_t width = 4;
    for (const auto* it : items) width = std::max(width, core::char_count(it->name));
    width = std::min<std::size_t>(width, 32);
    for (const auto* it : items) {
      std::string line = it->name;
      const std::size_t n = core::char_count(it->name);
      if (n < width) line.append(width - n, ' ');
      line += it->enabled ? "  on   " : "  off  ";
      line += app::library_scope_label(*it) + "  \xE2\x80\x94 ";
      // A description may span several lines; it is folded to one so that each item stays on its
      // own line.
      std::string desc = one_spaced(it->description);
      // 71 characters and the ellipsis make 72, the longest description shown. Counting characters
      // rather than bytes keeps the cut from splitting a UTF-8 sequence.
      if (core::char_count(desc) > 72) desc = std::string(core::truncate_chars(desc, 71)) + "\xE2\x80\xA6";
      line += desc;
      if (const auto in = inputs.find(it->name); in != inputs.end()) line += "  [inputs: " + in->second + "]";
      put_line(out, line);
    }
  }
  // Warnings go to `err` and leave the exit code alone, so a piped list holds only items.
  for (const std::string& note : index->warnings) put(err, "note: " + note + "\n");
  return unreadable.empty() ? 0 : 1;
}

// Records the switch, then loads the library again and reports success only if the item now reads
// as asked. A write that went through but did not change what the Library sees therefore ends in
// an error and exit code 1.
int set_enabled(CliKind kind, const std::string& name, bool on, const fs::path& folder, std::FILE* out, std::FILE* err) {
  if (auto failed = app::set_library_item_enabled(page_kind(kind), name, on, folder)) {
    put_line(err, *failed);
    return 1;
  }
  const auto index = app::load_library_shared(folder);
  const app::LibraryItem* found = nullptr;
  // There is no break, so of several items with this kind and name the last one is judged.
  for (const app::LibraryItem& it : *index->items)
    if (it.kind == page_kind(kind) && it.name == name) found = &it;
  const char* want = on ? "on" : "off";
  const char* other = on ? "off" : "on";
  if (found && found->enabled == on) {
    put(out, fmt::format("{} {} is {}.\n", word_of(kind), name, want));
    return 0;
  }
  put(err, fmt::format("{} {} was recorded {}, but the Library still reads it as {}.\n", word_of(kind), name, want, other));
  return 1;
}

int prompt_run(const cmd::PromptRun& run, const fs::path& folder, std::FILE* out, std::FILE* err) {
  const auto index = library::load_library_shared(folder);
  const library::LibraryItem* found = nullptr;
  for (const library::LibraryItem& it : *index->items)
    if (it.kind == library::LibraryKind::prompt && it.name == run.name) found = &it;
  if (!found) {
    put(err, fmt::format("There is no prompt named \"{}\". `{} prompt list` shows them.\n", run.name, invocation_name()));
    return 1;
  }
  auto filled = library::load_prompt_file(*found, run.inputs);
  if (filled) {
    put_line(out, *filled);
    return 0;
  }
  // The error is a list of input names. An empty list means the prompt itself could not be loaded;
  // a filled one names the inputs still to be given.
  if (filled.error().empty()) {
    put(err, fmt::format("Drav could not read the prompt \"{}\".\n", run.name));
    return 1;
  }
  const auto& missing = filled.error();
  // Two wordings of the same list: for branch and ticket, `names` is "branch, ticket" for the
  // sentence and `forms` is "branch=… ticket=…" for the command to type.
  std::string names, forms;
  for (std::size_t i = 0; i < missing.size(); ++i) {
    names += (i ? ", " : "") + missing[i];
    forms += (i ? " " : "") + missing[i] + "=\xE2\x80\xA6";
  }
  put(err, fmt::format("\"{}\" needs {}: give {} as name=value ({} prompt run {} {}).\n", run.name, names,
                       missing.size() == 1 ? "it" : "them", invocation_name(), run.name, forms));
  // 2 rather than 1, as for a parse error: the command line is incomplete and can be run again
  // with the inputs added.
  return 2;
}

// Anything but a skill is created as a prompt; that holds because parse_cli does not accept `new`
// for mcp.
int create(const cmd::New& n, const fs::path& folder, std::FILE* out, std::FILE* err) {
  const auto made = n.kind == CliKind::skill ? library::create_skill(n.name, n.project, folder)
                                             : library::create_prompt(n.name, n.project, folder);
  if (!made) {
    put_line(err, made.error().message);
    return 1;
  }
  if (n.kind == CliKind::skill)
    put(out, fmt::format("Created {}\nEdit its description and steps; the skill is on.\n", made->string()));
  else
    put(out, fmt::format("Created {}\nRun it with `/{}` in Drav's agent, or `{} prompt run {}`.\n", made->string(), n.name,
                         invocation_name(), n.name));
  return 0;
}


// True for exactly two non-empty parts of ASCII-style name characters around one slash, such as
// "acme/tools". "a/b/c" has a second slash, and "./tools" or "../tools" has a part starting with a
// dot, so a mistyped relative path does not turn into a repository.
bool owner_repo(std::string_view s) {
  const std::size_t slash = s.find('/');
  if (slash == std::string_view::npos || s.find('/', slash + 1) != std::string_view::npos) return false;
  for (std::string_view part : {s.substr(0, slash), s.substr(slash + 1)}) {
    if (part.empty() || part.starts_with('.')) return false;
    for (char c : part)
      if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_')) return false;
  }
  return true;
}

int skill_add(const cmd::SkillAdd& add, const fs::path& folder, std::FILE* out, std::FILE* err) {
  library::SkillImportSource src;
  std::error_code ec;
  const fs::path path(add.source);
  // The disk is asked first, so an existing folder "acme/tools" wins over the repository of that
  // name. The error_code overloads make a path that cannot be examined count as not there instead
  // of throwing.
  if (fs::is_directory(path, ec)) {
    src.kind = library::SkillImportSource::Kind::Folder;
    src.path = path;
  } else if (fs::is_regular_file(path, ec)) {
    if (!library::ascii_iequal(path.extension().string(), ".zip")) {
      put_line(err, fmt::format("{} is a file; Drav imports a folder, a .zip or a GitHub URL.", add.source));
      return 1;
    }
    src.kind = library::SkillImportSource::Kind::Zip;
    src.path = path;
  } else {
    // The lowercase copy only serves the prefix tests; the source is passed on as typed, since the
    // path of a URL can depend on case.
    std::string lower(add.source);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.starts_with("https://") || lower.starts_with("http://") || lower.starts_with("file://") ||
        lower.starts_with("github.com/")) {
      src.text = add.source;
    } else if (owner_repo(add.source)) {
      src.text = "https://github.com/" + add.source;
    } else {
      put_line(err, fmt::format("{} is not a folder, a .zip or a GitHub URL here.", add.source));
      return 1;
    }
  }
  auto imported = library::import_skills(src, add.project, folder);
  if (!imported) {
    put_line(err, imported.error().message);
    return 1;
  }
  for (const library::LibraryItem& it : *imported) {
    std::string listed;
    for (std::string_view file : it.files) {
      // 8 is the length of "scripts/": "scripts/run.sh" is listed as "run.sh", while a file
      // elsewhere keeps its whole path.
      if (file.starts_with("scripts/")) file.remove_prefix(8);
      listed += fmt::format("{}{}", listed.empty() ? "" : ", ", file);
    }
    const std::string scripts = listed.empty() ? std::string("no scripts") : "scripts: " + listed;
    put(out, fmt::format("Imported {} \xE2\x80\x94 OFF. Read {}/SKILL.md ({}), then turn it on with `{} skill enable {}` "
                         "(or in Drav: Settings \xE2\x96\xB8 Library).\n",
                         it.name, it.path.value_or(fs::path()).string(), scripts, invocation_name(), it.name));
  }
  return 0;
}

// Reads the whole block before anything is imported, from the file or, when none is given, from
// standard input up to its end. `label` is the source's name in messages. Servers that were
// skipped are reported but do not change the exit code.
int mcp_import(const cmd::McpImport& imp, const fs::path& folder, std::FILE* out, std::FILE* err) {
  std::string text, label;
  if (!imp.file) {
    label = "standard input";
    std::ostringstream s;
    s << std::cin.rdbuf();
    if (std::cin.bad()) {
      put_line(err, "Drav could not read standard input (read error).");
      return 1;
    }
    text = s.str();
  } else {
    label = imp.file->string();
    auto read = core::read_whole_file(*imp.file);
    if (!read) {
      put_line(err, fmt::format("Drav could not read {} ({}).", label, read.error().message));
      return 1;
    }
    text = std::move(*read);
  }
  auto done = agent::mcp::import_mcp_servers(text, imp.project, folder, label);
  if (!done) {
    put_line(err, done.error().message);
    return 1;
  }
  // Looked up once, as each call may search every folder of PATH.
  const std::string inv = invocation_name();
  for (const std::string& name : done->added)
    put(out, fmt::format("Imported {} \xE2\x80\x94 OFF. Check its command with `{} mcp list`, then turn it on with `{} mcp "
                         "enable {}` (or in Drav: Settings \xE2\x96\xB8 Library).\n",
                         name, inv, inv, name));
  for (const std::string& s : done->skipped) put(err, "skipped: " + s + "\n");
  for (const std::string& n : done->warnings) put(err, "note: " + n + "\n");
  return 0;
}

// Checks the name, then the whole entry, and only then touches the disk, so a refused server
// leaves neither a folder nor a file behind.
int mcp_add(const cmd::McpAdd& add, const fs::path& folder, std::FILE* out, std::FILE* err) {
  if (auto bad = agent::mcp::validate_mcp_server_name(add.name)) {
    put_line(err, *bad);
    return 1;
  }
  agent::mcp::McpServerEntry entry;
  entry.name = add.name;
  if (!add.command.empty()) {
    // The first word after `--` is the program, the rest its arguments: {npx, -y, x} gives command
    // npx and args {-y, x}.
    entry.command = add.command.front();
    entry.args.assign(add.command.begin() + 1, add.command.end());
  }
  entry.url = add.url;
  // The entry gets each name with an empty value, while the real values travel apart in `secrets`.
  // Filling them into the entry would put them among the data meant for the file. Since
  // parse_mcp_add allows env or headers but not both, the names here are of one sort.
  agent::mcp::TextPairs secrets;
  for (const auto& [k, v] : add.env) {
    entry.env.push_back({k, ""});
    secrets.push_back({k, v});
  }
  for (const auto& [k, v] : add.headers) {
    entry.headers.push_back({k, ""});
    secrets.push_back({k, v});
  }
  // Sorting makes the entry independent of the order in which the options were typed.
  std::sort(entry.env.begin(), entry.env.end());
  std::sort(entry.headers.begin(), entry.headers.end());
  if (auto bad = agent::mcp::check_mcp_server_entry(entry, library::LibrarySource::user)) {
    put_line(err, fmt::format("\"{}\" was not added \xE2\x80\x94 {}.", add.name, *bad));
    return 1;
  }
  const auto file = library::project_library_dir(add.project, folder, "mcp.json");
  if (!file) {
    put_line(err, file.error().message);
    return 1;
  }
  std::error_code ec;
  fs::create_directories(file->parent_path(), ec);
  // The two files keep their servers under different keys: "mcpServers" in the project's,
  // "servers" in the user's.
  if (auto failed = agent::mcp::add_mcp_server(*file, add.project ? "mcpServers" : "servers", entry, secrets, std::nullopt)) {
    put_line(err, *failed);
    return 1;
  }
  relay::mark_config_files_seen();
  // A project server needs a separate switch-on, after it has been added. The closing message says
  // "on", so it is printed only once this has succeeded too.
  if (add.project) {
    if (auto failed = app::set_library_item_enabled(app::LibraryItemKind::mcp, add.name, true, folder)) {
      put_line(err, *failed);
      return 1;
    }
  }
  put(out, fmt::format("Added {} \xE2\x80\x94 on. Drav's agent can call it from its next turn.\n", add.name));
  return 0;
}

}  // namespace

// A byte escape such as \xA6 swallows every hex digit after it. Text that begins with 0-9 or a-f
// directly behind one has to go into a new string literal.
std::optional<std::string> usage_text(std::string_view word) {
  if (word == "skill")
    return usage("drav skill \xE2\x80\x94 the skills Drav's agent can load", 41,
                 {{"drav skill list", {"Every skill: on or off, and where it is from"}},
                  {"drav skill new <name> [--project]",
                   {"A new skill from the template, in ~/.drav/skills", "(or this repository's .drav/skills with --project)"}},
                  {"drav skill add <source> [--project]",
                   {"Import skills. <source> is a GitHub URL (a repository, or one",
                    "folder of it: \xE2\x80\xA6/tree/<ref>/<path>), owner/repo, a folder, or a .zip"}},
                  {"drav skill enable <name>", {"Turn a skill on"}},
                  {"drav skill disable <name>", {"Turn a skill off"}}},
                 {"An imported skill starts OFF: read its SKILL.md and its scripts, then `drav skill enable <name>`.",
                  "A name is lowercase letters, digits and hyphens, at most 64 characters. A skill may hold 500 files",
                  "and 10 MB; a .zip may be 50 MB and unpack to 50 MB; links and paths outside the folder are refused."});
  if (word == "prompt")
    return usage("drav prompt \xE2\x80\x94 saved prompts you run by name (/name in Drav's agent)", 41,
                 {{"drav prompt list", {"Every prompt and its inputs"}},
                  {"drav prompt new <name> [--project]",
                   {"A new prompt from the template, in ~/.drav/prompts", "(or this repository's .drav/prompts with --project)"}},
                  {"drav prompt run <name> [input=value\xE2\x80\xA6]",
                   {"Print the prompt with its {{inputs}} filled in", "(pipe it on, or paste it into Drav's agent)"}}},
                 {});
  if (word == "mcp")
    return usage("drav mcp \xE2\x80\x94 the MCP servers Drav's agent can call", 51,
                 {{"drav mcp list", {"Every server: on or off, and where it is from"}},
                  {"drav mcp add <name> [--env KEY=VALUE]\xE2\x80\xA6 [--project] -- <command> [args\xE2\x80\xA6]",
                   {"A server Drav starts (stdio)"}},
                  {"drav mcp add <name> --url <url> [--header 'Name: value']\xE2\x80\xA6 [--project]",
                   {"A server Drav connects to (Streamable HTTP)"}},
                  {"drav mcp import [<file>|-] [--project]",
                   {"Every server in an mcpServers JSON block", "(a file, or standard input)"}},
                  {"drav mcp enable <name>", {"Turn a server on"}},
                  {"drav mcp disable <name>", {"Turn a server off"}},
                  {"drav mcp serve", {"Serve Drav to another app as a stdio MCP server", "(drav mcp serve --help)"}}},
                 {"Values (--env, --header, an imported block's env and headers) go to this computer's keychain; the",
                  "file keeps the names. An imported server starts OFF: check its command, then `drav mcp enable <name>`."});
  return std::nullopt;
}

// Chooses by verb and kind together, so a verb that its kind does not have, such as `mcp new` or
// `prompt enable`, falls through to the error at the end. Nothing is looked up on disk here;
// whether a name or source exists is found out when the command runs.
std::variant<CliCommand, std::string> parse_cli(std::string_view word, const std::vector<std::string>& all) {
  const auto use_opt = usage_text(word);
  if (!use_opt) return fmt::format("Drav has no `{}` command.", word);
  const std::string& use = *use_opt;
  if (all.empty() || all[0] == "-h" || all[0] == "--help" || all[0] == "help") return CliCommand{cmd::Help{use}};
  const std::string& verb = all[0];
  std::vector<std::string> args(all.begin() + 1, all.end());
  // mcp can be the remaining case because usage_text has already turned away every other word.
  const CliKind kind = word == "skill" ? CliKind::skill : word == "prompt" ? CliKind::prompt : CliKind::mcp;
  if (verb == "list") return CliCommand{cmd::List{kind}};
  if (verb == "new" && kind != CliKind::mcp) {
    // Braced initializers run from left to right and finish before the next statement, so
    // --project is gone from `args` by the time take_one_name counts them.
    cmd::New n{kind, {}, take_project(args)};
    if (auto r = take_one_name(args, use, n.name); std::holds_alternative<std::string>(r)) return r;
    return CliCommand{std::move(n)};
  }
  if (verb == "add" && kind == CliKind::skill) {
    cmd::SkillAdd a{{}, take_project(args)};
    if (auto r = take_one_name(args, use, a.source); std::holds_alternative<std::string>(r)) return r;
    return CliCommand{std::move(a)};
  }
  if ((verb == "enable" || verb == "disable") && kind != CliKind::prompt) {
    cmd::SetEnabled s{kind, {}, verb == "enable"};
    if (auto r = take_one_name(args, use, s.name); std::holds_alternative<std::string>(r)) return r;
    return CliCommand{std::move(s)};
  }
  if (verb == "run" && kind == CliKind::prompt) {
    if (args.empty()) return "Which prompt?\n\n" + use;
    cmd::PromptRun run{args[0], {}};
    for (std::size_t i = 1; i < args.size(); ++i) {
      // A copy, because --input replaces it with the argument after it. `run review branch=main`
      // and `run review --input branch=main` give the same inputs.
      std::string arg = args[i];
      if (arg == "--input") {
        if (i + 1 >= args.size()) return std::string("--input needs NAME=VALUE.");
        arg = args[++i];
      }
      std::pair<std::string, std::string> kv;
      if (auto bad = split_name_value(arg, '=', "The input", kv)) return *bad;
      // An input given twice keeps its last value.
      run.inputs.insert_or_assign(std::move(kv.first), std::move(kv.second));
    }
    return CliCommand{std::move(run)};
  }
  if (verb == "add" && kind == CliKind::mcp) return parse_mcp_add(std::move(args), use);
  if (verb == "import" && kind == CliKind::mcp) {
    cmd::McpImport imp{std::nullopt, take_project(args)};
    if (args.size() > 1 || (args.size() == 1 && args[0].starts_with("--")))
      return "One file, or `-` for standard input.\n\n" + use;
    // No argument and a lone `-` both leave `file` unset, which mcp_import takes as standard
    // input.
    if (args.size() == 1 && args[0] != "-") imp.file = fs::path(args[0]);
    return CliCommand{std::move(imp)};
  }
  return fmt::format("`drav {} {}` is not a command.\n\n{}", word, verb, use);
}

int cli_run_command(const CliCommand& command, const fs::path& folder, std::FILE* out, std::FILE* err) {
  // With `if constexpr` each command type compiles only its own branch. The last else stands for
  // McpImport, so a new type in CliCommand needs a branch above it, or it is passed to mcp_import
  // and fails to compile unless it converts.
  return std::visit(
      [&](const auto& c) -> int {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, cmd::Help>) {
          put_line(out, c.usage);
          return 0;
        } else if constexpr (std::is_same_v<T, cmd::List>) {
          return list(c.kind, folder, out, err);
        } else if constexpr (std::is_same_v<T, cmd::New>) {
          return create(c, folder, out, err);
        } else if constexpr (std::is_same_v<T, cmd::SkillAdd>) {
          return skill_add(c, folder, out, err);
        } else if constexpr (std::is_same_v<T, cmd::SetEnabled>) {
          return set_enabled(c.kind, c.name, c.on, folder, out, err);
        } else if constexpr (std::is_same_v<T, cmd::PromptRun>) {
          return prompt_run(c, folder, out, err);
        } else if constexpr (std::is_same_v<T, cmd::McpAdd>) {
          return mcp_add(c, folder, out, err);
        } else {
          return mcp_import(c, folder, out, err);
        }
      },
      command);
}

int cli_main(std::string_view word, const std::vector<std::string>& args) {
  // A console is always at hand here: nothing to attach to.
  std::error_code ec;
  // The working folder can be unreadable, for instance when it was deleted under the shell; "."
  // then stands in and the command still runs.
  fs::path folder = fs::current_path(ec);
  if (ec) folder = ".";
  auto parsed = parse_cli(word, args);
  if (auto* bad = std::get_if<std::string>(&parsed)) {
    put_line(stderr, *bad);
    return 2;
  }
  return cli_run_command(std::get<CliCommand>(parsed), folder, stdout, stderr);
}

// Compares resolved paths, so a link named drav in a PATH folder counts when it leads to this
// executable. If the executable's own path cannot be resolved, the plain "drav" is the fallback.
std::string invocation_name() {
  std::error_code ec;
  const fs::path self = fs::canonical("/proc/self/exe", ec);
  if (ec) return "drav";
  if (const char* path = std::getenv("PATH")) {
    std::string_view rest = path;
    while (true) {
      // For "/usr/bin:/opt/bin" the first round takes "/usr/bin" and cuts it off with its colon.
      // The last entry has no colon: substr up to npos takes all that is left, and the loop ends
      // after checking it. Empty entries are passed over.
      const std::size_t colon = rest.find(':');
      const std::string_view dir = rest.substr(0, colon);
      if (!dir.empty()) {
        const fs::path candidate = fs::path(dir) / "drav";
        std::error_code e;
        if (fs::is_regular_file(candidate, e) && ::access(candidate.c_str(), X_OK) == 0 &&
            fs::canonical(candidate, e) == self && !e)
          return "drav";
      }
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  // A path with white space is quoted, so the shell reads it as one word when a hint is pasted.
  const std::string s = self.string();
  return s.find_first_of(" \t\n") == std::string::npos ? s : "\"" + s + "\"";
}

}  // namespace drav::cli
