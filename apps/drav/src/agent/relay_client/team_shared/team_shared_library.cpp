#include "agent/relay_client/team_shared/team_shared_library.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <system_error>

#include "agent/relay_client/team_shared/team_shared.h"
#include "drav/core/file_read.h"
#include "drav/core/atomic_file.h"
#include "drav/core/json/value.h"
#include "drav/core/json/writer.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"

namespace drav::relay {
namespace fs = std::filesystem;

namespace {

template <class F>
void each_part(std::string_view path, F&& fn) {
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = path.find('/', start);
    fn(path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) return;
    start = slash + 1;
  }
}

bool is_plain_part(std::string_view part) { return !part.empty() && part != "." && part != ".."; }

std::string library_write_error_text(std::string_view action, IoKind kind) {
  return "could not " + std::string(action) + " a shared Library item (" + std::string(io_kind_name(kind)) + ")";
}

enum class Seen { None, File, Folder, Other };

// What stands at the path, links not followed; a file's size when it is one.
Seen look_at(const fs::path& p, std::uint64_t* size = nullptr) {
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) return Seen::None;
  if (S_ISREG(st.st_mode)) {
    if (size) *size = static_cast<std::uint64_t>(st.st_size);
    return Seen::File;
  }
  if (S_ISDIR(st.st_mode)) return Seen::Folder;
  return Seen::Other;  // links included: removed, never followed
}

// Whether the regular file holds exactly these bytes; read only when the size agrees.
bool holds_bytes(const fs::path& p, std::uint64_t size, std::string_view bytes) {
  if (size != bytes.size()) return false;
  const int fd = ::open(p.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  thread_local std::string buf;
  buf.resize(bytes.size() + 1);
  std::size_t got = 0;
  while (got < buf.size()) {
    const ssize_t n = ::read(fd, buf.data() + got, buf.size() - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return got == bytes.size() && std::string_view(buf.data(), got) == bytes;
}

// unlink removes a link to a folder as well.
std::optional<IoKind> remove_file_or_link(const fs::path& p) {
  if (::unlink(p.c_str()) == 0) return std::nullopt;
  return io_kind_from_errno(errno);
}

std::optional<IoKind> remove_folder(const fs::path& p) {
  std::error_code ec;
  fs::remove_all(p, ec);
  if (ec) return io_kind_from_errno(ec.value());
  return std::nullopt;
}

drav::Status ensure_team_library_dir(const fs::path& p) {
  const Seen seen = look_at(p);
  if (seen == Seen::Folder) return {};
  if (seen != Seen::None)
    if (auto k = remove_file_or_link(p)) return fail(library_write_error_text("replace", *k), *k);
  if (::mkdir(p.c_str(), 0777) != 0) return fail(library_write_error_text("create", io_kind_from_errno(errno)), io_kind_from_errno(errno));
  return {};
}

using PathSet = std::set<std::string, LibraryPathLess>;

// `prefix` is the current folder's path under the library folder, with a final "/" (empty at
// the top), so an entry's relative path is only a join.
drav::Status prune_team_library_dir(const fs::path& current, const std::string& prefix,
                                    const PathSet& needed, const LibraryFiles& planned) {
  std::error_code ec;
  fs::directory_iterator it(current, ec);
  if (ec) return {};
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return {};
    const fs::path& path = it->path();
    const std::string rel = prefix + path.filename().native();
    switch (look_at(path)) {
      case Seen::Folder:
        if (needed.contains(rel)) {
          if (auto r = prune_team_library_dir(path, rel + "/", needed, planned); !r) return r;
        } else if (auto k = remove_folder(path)) {
          return fail(library_write_error_text("remove", *k), *k);
        }
        break;
      case Seen::File:
        if (planned.contains(rel)) break;
        [[fallthrough]];
      case Seen::Other:
        if (auto k = remove_file_or_link(path)) return fail(library_write_error_text("remove", *k), *k);
        break;
      case Seen::None:
        break;
    }
  }
  return {};
}

bool looks_like_float(std::string_view s) {
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
  const std::string lower = core::ascii_lower(s);
  if (lower == "inf" || lower == "infinity" || lower == "nan") return true;
  std::size_t i = 0, digits = 0;
  bool dot = false;
  for (; i < s.size(); ++i) {
    if (s[i] >= '0' && s[i] <= '9') {
      ++digits;
    } else if (s[i] == '.' && !dot) {
      dot = true;
    } else {
      break;
    }
  }
  if (digits == 0) return false;
  if (i == s.size()) return true;
  if (s[i] != 'e' && s[i] != 'E') return false;
  ++i;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  const std::size_t exp_start = i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  return i == s.size() && i > exp_start;
}

const json::Value* library_member(const json::Value& obj, const char* key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

const std::string* string_member(const json::Value& obj, const char* key) {
  const json::Value* v = library_member(obj, key);
  return v && v->is_string() ? &v->get_ref<const std::string&>() : nullptr;
}

bool not_blank(const std::string* s) { return s && !core::trim(*s).empty(); }

bool is_input_name(std::string_view n) {
  if (n.empty() || core::char_count(n) > 64) return false;
  for (char c : n)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_')) return false;
  return true;
}

std::optional<std::string> prompt_file(const std::string& name, const json::Value& body) {
  const std::string* body_name = string_member(body, "name");
  const std::string* text = string_member(body, "body");
  if (!body_name || !text) return std::nullopt;
  std::string out = "---\nname: " + name + "\n";
  if (const std::string* title = string_member(body, "title"); not_blank(title))
    out += "title: " + yaml_quote_scalar(*title) + "\n";
  if (const std::string* desc = string_member(body, "description"); not_blank(desc))
    out += "description: " + yaml_quote_scalar(*desc) + "\n";
  if (const json::Value* inputs = library_member(body, "inputs"); inputs && inputs->is_array()) {
    const std::vector<json::Value> kept = keep_named_inputs(*inputs);
    if (!kept.empty()) {
      bool short_form = true;
      for (const json::Value& in : kept)
        if (!in.is_string() && in.size() != 1) short_form = false;
      const std::vector<std::string> names = collect_input_names(kept);
      if (short_form) {
        out += "inputs: [";
        for (std::size_t i = 0; i < names.size(); ++i) out += (i ? ", " : "") + names[i];
        out += "]\n";
      } else {
        out += "inputs:\n";
        for (std::size_t i = 0; i < kept.size(); ++i) {
          out += "  - name: " + names[i] + "\n";
          if (!kept[i].is_object()) continue;
          if (const std::string* d = string_member(kept[i], "description"); d && !d->empty())
            out += "    description: " + yaml_quote_scalar(*d) + "\n";
          if (const json::Value* r = library_member(kept[i], "required"); r && r->is_boolean())
            out += std::string("    required: ") + (r->get<bool>() ? "true" : "false") + "\n";
          if (const std::string* def = string_member(kept[i], "default")) {
            out += "    default: ";
            json::append_escaped(out, *def);
            out += "\n";
          }
        }
      }
    }
  }
  out += "---\n";
  out += *text;
  if (text->empty() || text->back() != '\n') out += '\n';
  return out;
}

std::optional<LibraryFiles> skill_files(const std::string& name, const json::Value& body) {
  const json::Value* files = library_member(body, "files");
  if (!files || !files->is_object()) return std::nullopt;
  LibraryFiles out;
  bool has_skill_md = false;
  for (auto it = files->begin(); it != files->end(); ++it) {
    auto rel = safe_library_rel_path(it.key());
    if (!rel || !it.value().is_string()) return std::nullopt;
    if (*rel == "SKILL.md") has_skill_md = true;
    out["skills/" + name + "/" + *rel] = it.value().get<std::string>();
  }
  if (!has_skill_md) return std::nullopt;
  return out;
}

std::optional<json::Value> mcp_entry(const json::Value& body) {
  if (const std::string* url = string_member(body, "url"); not_blank(url))
    return json::Value{{"url", std::string(core::trim(*url))}};
  const std::string* command = string_member(body, "command");
  if (!not_blank(command)) return std::nullopt;
  json::Value entry = json::Value::object();
  entry["command"] = std::string(core::trim(*command));
  json::Value args = json::Value::array();
  if (const json::Value* a = library_member(body, "args"); a && a->is_array())
    for (const json::Value& v : *a)
      if (v.is_string()) args.push_back(v);
  entry["args"] = std::move(args);
  if (const json::Value* names = library_member(body, "env_names"); names && names->is_array()) {
    json::Value env = json::Value::object();
    for (const json::Value& v : *names)
      if (v.is_string()) env[v.get<std::string>()] = "";
    if (!env.empty()) {
      entry["env"] = std::move(env);
      entry["env_from_keystore"] = true;
    }
  }
  return entry;
}

}  // namespace

bool LibraryPathLess::operator()(std::string_view a, std::string_view b) const {
  while (true) {
    const std::size_t sa = a.find('/'), sb = b.find('/');
    const std::string_view pa = a.substr(0, sa), pb = b.substr(0, sb);
    if (pa != pb) return pa < pb;
    if (sa == std::string_view::npos || sb == std::string_view::npos) return sa != sb && sa == std::string_view::npos;
    a.remove_prefix(sa + 1);
    b.remove_prefix(sb + 1);
  }
}

bool is_library_name(std::string_view name) {
  if (name.empty() || name.size() > 64 || name.front() == '-' || name.back() == '-') return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (c == '-') {
      if (name[i + 1] == '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))) {
      return false;
    }
  }
  return true;
}

std::string yaml_quote_scalar(std::string_view text) {
  std::string s(text);
  for (char& c : s)
    if (c == '\r' || c == '\n') c = ' ';
  static constexpr std::string_view kLeading = "-?:,[]{}#&*!|>'\"%@`";
  static constexpr std::string_view kWords[] = {"~", "no", "on", "yes", "off", "true", "null", "false"};
  bool quote = s.empty() || kLeading.find(s.front()) != std::string_view::npos || looks_like_float(s) ||
               s.find(": ") != std::string::npos || s.find(" #") != std::string::npos || s.back() == ':';
  if (!quote) {
    const std::string lower = core::to_lower(s);
    for (std::string_view w : kWords) quote = quote || lower == w;
  }
  if (!quote) return s;
  std::string out;
  json::append_escaped(out, s);
  return out;
}

std::optional<std::string> safe_library_rel_path(std::string_view text) {
  if (text.empty() || text.size() > 255 || text.front() == '/') return std::nullopt;
  std::size_t parts = 0;
  bool ok = true;
  each_part(text, [&](std::string_view part) {
    ++parts;
    if (!is_plain_part(part) || part.back() == ' ' || part.back() == '.') ok = false;
    static constexpr std::string_view kRefused = "\"*:<>?\\|";
    for (const core::CodePoint c : core::code_points(part)) {
      const char32_t cp = c.value;
      if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) ok = false;
      if (cp < 0x80 && kRefused.find(static_cast<char>(cp)) != std::string_view::npos) ok = false;
    }
  });
  if (!ok || parts > 8) return std::nullopt;
  return std::string(text);
}

std::vector<json::Value> keep_named_inputs(const json::Value& inputs) {
  std::vector<json::Value> out;
  if (!inputs.is_array()) return out;
  for (const json::Value& in : inputs) {
    const std::string* name = in.is_string() ? &in.get_ref<const std::string&>() : string_member(in, "name");
    if (name && is_input_name(*name)) out.push_back(in);
  }
  return out;
}

std::vector<std::string> collect_input_names(const std::vector<json::Value>& kept) {
  std::vector<std::string> out;
  for (const json::Value& in : kept)
    out.push_back(in.is_string() ? in.get<std::string>() : *string_member(in, "name"));
  return out;
}

LibraryFiles materialize_team_library_item(const std::vector<Item>& items) {
  LibraryFiles plan;
  json::Value servers = json::Value::object();
  std::set<std::pair<std::string, std::string>> done;
  for (const Item& item : items) {
    if (item.kind != "skill" && item.kind != "prompt" && item.kind != "mcp_server") continue;
    if (!is_library_name(item.name)) continue;
    const json::Value& body = item.body.get();
    const std::string* body_name = string_member(body, "name");
    if (!body_name || *body_name != item.name) continue;
    if (done.contains({item.kind, item.name})) continue;
    if (item.kind == "prompt") {
      auto file = prompt_file(item.name, body);
      if (!file) continue;
      plan["prompts/" + item.name + ".md"] = std::move(*file);
    } else if (item.kind == "skill") {
      auto files = skill_files(item.name, body);
      if (!files) continue;
      for (auto& [path, bytes] : *files) plan[path] = std::move(bytes);
    } else {
      auto entry = mcp_entry(body);
      if (!entry) continue;
      servers[item.name] = std::move(*entry);
    }
    done.insert({item.kind, item.name});
  }
  if (!servers.empty()) plan["mcp.json"] = json::write_value_text(json::Value{{"mcpServers", std::move(servers)}}, true);
  return plan;
}

drav::Status write_team_library_file(const fs::path& folder, const LibraryFiles& files) {
  if (folder.filename() != "library" || folder.parent_path().filename() != "team-shared")
    return fail("the shared Library directory is not where it should be");
  std::error_code ec;
  fs::create_directories(folder.parent_path(), ec);
  if (ec) return fail(library_write_error_text("create", io_kind_from_errno(ec.value())), io_kind_from_errno(ec.value()));
  if (auto r = ensure_team_library_dir(folder); !r) return r;

  PathSet needed;
  for (const auto& [path, _] : files) {
    bool plain = true;
    each_part(path, [&](std::string_view part) { plain = plain && is_plain_part(part); });
    if (!plain) return fail("a shared Library path left its folder");
    for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
      needed.insert(path.substr(0, slash));
  }
  if (auto r = prune_team_library_dir(folder, {}, needed, files); !r) return r;

  PathSet ensured;  // this call is the folder's only writer, so a folder ensured stays one
  for (const auto& [path, bytes] : files) {
    for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
      const std::string_view ancestor = std::string_view(path).substr(0, slash);
      if (ensured.contains(ancestor)) continue;
      if (auto r = ensure_team_library_dir(folder / ancestor); !r) return r;
      ensured.emplace(ancestor);
    }
    const fs::path target = folder / path;
    std::uint64_t size = 0;
    switch (look_at(target, &size)) {
      case Seen::None:
        break;
      case Seen::File:
        if (holds_bytes(target, size, bytes)) continue;
        break;
      case Seen::Other:
        if (auto k = remove_file_or_link(target)) return fail(library_write_error_text("replace", *k), *k);
        break;
      case Seen::Folder:
        if (auto k = remove_folder(target)) return fail(library_write_error_text("replace", *k), *k);
        break;
    }
    if (auto w = core::replace_file_atomically(target, bytes); !w)
      return fail("could not write a shared Library item (" + std::string(io_kind_name(w.error().kind)) +
                             ")");
  }
  return {};
}

}  // namespace drav::relay
