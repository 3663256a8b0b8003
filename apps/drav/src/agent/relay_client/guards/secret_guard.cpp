/*
 * Decides whether a tool call names a file of credentials, and masks secret-looking values in tool
 * results. One test judges a path by its file name and folder, the other compares its normalized
 * form with the app's own token, key and drive files. The call checks apply both to the `path`
 * argument and, for run_command, to the words of the command. mask_tool_output runs the command
 * check again to set how strictly a result is redacted. The list of the app's files is cached per
 * thread and rebuilt when one of four environment variables changes.
 */
#include "agent/relay_client/guards/secret_guard.h"

#include <array>
#include <vector>

#include <nlohmann/json.hpp>

#include "agent/relay_client/guards/danger.h"
#include "agent/relay_client/guards/tool_path.h"
#include "drav/core/redaction.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "settings/data_dirs.h"
#include "settings/text_util.h"

namespace drav::relay {
namespace {

using settings::detail::env_nonempty;

bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

// Expects a lower-cased bare file name, as the comparisons are exact. ".env.local" is secret,
// while the five sample names such as ".env.example" are not.
bool general_secret_name(std::string_view n) {
  if (n == ".env") return true;
  if (n.starts_with(".env.")) {
    static constexpr std::array<std::string_view, 5> kSamples{".env.dist", ".env.sample", ".env.example",
                                                              ".env.template", ".env.defaults"};
    for (auto s : kSamples)
      if (n == s) return false;
    return true;
  }
  // A key name counts with whatever follows it: "id_rsa.bak" is secret and "id_rsa.pub" is not.
  // The first matching prefix settles the answer, so the lists below are not tried.
  for (std::string_view key : {"id_rsa", "id_dsa", "id_ecdsa", "id_ed25519"})
    if (n.starts_with(key)) return !n.ends_with(".pub");
  for (std::string_view name : {".git-credentials", "credentials.json", ".pgpass", ".pypirc", ".netrc", ".npmrc"})
    if (n == name) return true;
  if ((core::char_count(n) >= 4))
    for (std::string_view ext : {".pem", ".key", ".p12", ".pfx"})
      if (n.ends_with(ext)) return true;
  return false;
}

std::optional<std::string> home_folder() {
  if (auto h = env_nonempty("HOME")) return h;
  return env_nonempty("USERPROFILE");
}

std::string join_text(std::string_view folder, std::string_view rest) {
  std::string out(folder);
  // An empty folder adds no separator, so the rest stays relative instead of becoming a path from
  // the root.
  if (!out.empty() && out.back() != '/' && out.back() != '\\') out += '/';
  out += rest;
  return out;
}

bool absolute_text(std::string_view p) {
  const LexicalHead parts = lexical_head(p);
  if (!parts.prefix.empty()) return parts.rooted;  // a drive with a root, or a share
  return p.starts_with('/') || p.starts_with("\\\\");
}

// The comparison forms of the app's own secret files, kept while the variables they come from
// hold the same values (they are read on every check).
struct SecretFiles {
  std::array<std::optional<std::string>, 4> seen;
  bool ready = false;
  std::vector<std::string> tokens;
  std::vector<std::string> drive_prefixes;
  std::vector<std::string> keys;
};

// The reference is to this thread's cached object, which a later call may refill, so finish
// reading it before calling again.
const SecretFiles& app_secret_files() {
  thread_local SecretFiles files;
  const std::array<std::optional<std::string>, 4> now{env_nonempty("XDG_DATA_HOME"), env_nonempty("HOME"),
                                                      env_nonempty("APPDATA"), env_nonempty("USERPROFILE")};
  if (files.ready && files.seen == now) return files;
  const auto& [xdg, home_var, appdata, userprofile] = now;
  std::vector<std::string> data{settings::user_data_root_from(xdg, home_var, appdata, userprofile).string()};
  std::vector<std::string> config{settings::resolve_config_dir(appdata, home_var, userprofile).string()};
  // The folders under the home directory are listed beside the resolved ones, so files there match
  // even when a variable points elsewhere. A repeated entry does no harm.
  if (const auto home = home_var ? home_var : userprofile) {
    data.push_back(join_text(*home, ".local/share/drav"));
    config.push_back(join_text(*home, ".drav"));
  }
  // This also clears `ready`, so an exception during the refill leaves a list that the next call
  // builds again.
  files = SecretFiles{};
  for (const auto& d : data) {
    files.tokens.push_back(normalize_for_compare(join_text(d, "auth_token")));
    // The slash goes on after normalizing, which would leave none at the end. With it,
    // "drive2/x.env.json" does not pass for a file inside "drive".
    files.drive_prefixes.push_back(normalize_for_compare(join_text(d, "drive")) + "/");
  }
  for (const auto& c : config) files.keys.push_back(normalize_for_compare(join_text(c, "keys.json")));
  files.seen = now;
  files.ready = true;
  return files;
}

}  // namespace

// Works on the text alone and follows no link. "/a/b/../C" grows to "/a/b", is cut back to "/a"
// and ends as "/a/c". Both sides of a comparison have to go through here.
std::string normalize_for_compare(std::string_view path) {
  // Built in place, one name at a time: ".." cuts the text back to the name before, so a path
  // of millions of names costs one pass and no record per name.
  const LexicalHead head = lexical_head(path);
  std::string out = head.prefix;
  if (head.rooted) out += '/';
  const std::size_t floor = out.size();
  for_each_lexical_name(path, head.names_at, [&](std::string_view n) {
    if (n == ".") return;
    if (n == "..") {
      const std::size_t cut = out.rfind('/');
      // `floor` is the end of the prefix and root, so extra ".." parts cannot eat into them: "/.."
      // stays "/", and a relative "a/../.." ends empty.
      out.resize(cut == std::string::npos || cut < floor ? floor : cut);
      return;
    }
    if (out.size() > floor) out += '/';
    out += n;
  });
  for (char& c : out)
    if (c == '\\') c = '/';
  return core::to_lower(out);
}

namespace {

// A process's start-up environment and its memory hold what it was given, the relay token too.
bool process_secret_path(std::string_view path) {
  // Normalizing first lets "/proc/self/../1/environ" be seen as "/proc/1/environ". Comparing the
  // whole last name leaves "/proc/meminfo" alone.
  const std::string n = normalize_for_compare(path);
  if (!n.starts_with("/proc/")) return false;
  const std::string_view last = std::string_view(n).substr(n.rfind('/') + 1);
  return last == "environ" || last == "mem";
}

}  // namespace

// Needs no base folder: the last name decides, together with a `.ssh` or `.aws` folder found in
// the text.
bool is_secret_file_path(std::string_view path) {
  if (process_secret_path(core::trim(path))) return true;
  std::string p(core::trim(path));
  for (char& c : p)
    if (c == '\\') c = '/';
  const auto slash = p.rfind('/');
  const std::string n = core::ascii_lower(slash == std::string::npos ? std::string_view(p) : std::string_view(p).substr(slash + 1));
  if (contains(p, "/.ssh/") || p.starts_with(".ssh/")) {
    // Inside .ssh the rule is reversed, and a name is secret unless it is one of the exceptions.
    // Names under four characters count too, and so does the empty name after ".ssh/".
    if (!(core::char_count(n) >= 4)) return true;
    if (!(n.ends_with(".pub") || n == "config" || n == "known_hosts")) return true;
  }
  if ((contains(p, "/.aws/") || p.starts_with(".aws/")) && n == "credentials") return true;
  return general_secret_name(n);
}

// Builds the full path as text, then compares normalized forms. "~/" needs a home folder and a
// relative path needs `base`; when the one it needs is absent, the answer is false.
bool secret_path_guard(std::string_view path, const std::optional<std::string>& base) {
  const std::string_view p = core::trim(path);
  if (p.empty()) return false;
  std::string target;
  const auto home = home_folder();
  if (p.starts_with("~/") || p.starts_with("~\\")) {
    if (!home) return false;
    target = join_text(*home, p.substr(2));
  } else if (absolute_text(p)) {
    target = std::string(p);
  } else {
    if (!base) return false;
    target = join_text(*base, p);
  }
  const std::string t = normalize_for_compare(target);
  // The files looked for below end in one of these three names, so this quick test loses no match
  // and spares other paths the list lookup.
  if (!t.ends_with("auth_token") && !t.ends_with(".env.json") && !t.ends_with("keys.json")) return false;
  const SecretFiles& files = app_secret_files();
  for (const auto& f : files.tokens)
    if (t == f) return true;
  // Only the prefix is compared, so a file at any depth under the drive folder counts.
  if (t.ends_with(".env.json"))
    for (const auto& d : files.drive_prefixes)
      if (t.starts_with(d)) return true;
  for (const auto& f : files.keys)
    if (t == f) return true;
  return false;
}

bool is_secret_path(std::string_view path) { return is_secret_file_path(path) || secret_path_guard(path, std::nullopt); }

namespace {

// The path as written, and where it leads once links are followed: a link named like
// anything may point at a secret.
bool names_secret_file(std::string_view path, const std::optional<std::string>& base) {
  if (is_secret_file_path(path) || secret_path_guard(path, base)) return true;
  if (!base) return false;
  // A path that resolves to no place adds nothing, and the verdict on its text stands.
  const auto real = resolve_tool_target(core::trim(path), *base);
  return real && (is_secret_file_path(real->string()) || secret_path_guard(real->string(), base));
}

}  // namespace

std::optional<std::string> check_read_secret_path(const ToolArgs& args, const std::optional<std::string>& base) {
  if (!args.is_object()) return std::nullopt;
  auto it = args.find("path");
  if (it == args.end() || !it->is_string()) return std::nullopt;
  // get_ref throws on another JSON type, so the string test has to come first.
  const std::string& path = it->get_ref<const std::string&>();
  if (names_secret_file(path, base)) return path;
  return std::nullopt;
}

std::optional<std::string> check_command_secret_paths(std::string_view tool, const ToolArgs& args,
                                                      const std::optional<std::string>& base) {
  if (!args.is_object()) return std::nullopt;
  if (auto it = args.find("path"); it != args.end() && it->is_string()) {
    const std::string& path = it->get_ref<const std::string&>();
    if (names_secret_file(path, base)) return path;
  }
  // The `path` argument is tested for every tool; the word search below is for run_command alone.
  if (tool != "run_command") return std::nullopt;
  auto it = args.find("command");
  if (it == args.end() || !it->is_string()) return std::nullopt;
  const std::string& command = it->get_ref<const std::string&>();
  // The command's words, split at blanks and the shell's operators, quotes taken off their ends.
  std::vector<std::string> words;
  std::string token;
  // `cat ".env"|head` becomes cat, .env and head. A word left empty, as between the two signs of
  // "&&", is dropped.
  auto end_word = [&] {
    std::string_view t = token;
    auto strip = [](char c) { return c == '"' || c == '\'' || c == '`'; };
    while (!t.empty() && strip(t.front())) t.remove_prefix(1);
    while (!t.empty() && strip(t.back())) t.remove_suffix(1);
    if (!t.empty()) words.emplace_back(t);
    token.clear();
  };
  for (auto cp : core::code_points(command)) {
    const char32_t c = cp.value;
    const bool cut = core::is_white_space(c) || c == '&' || c == '(' || c == ')' || c == ';' || c == '<' ||
                     c == '>' || c == '|';
    if (cut) {
      end_word();
    } else {
      token.append(command, cp.offset, cp.length);
    }
  }
  // The last word has no separator after it, so it is closed here.
  end_word();
  auto secret = [&](std::string_view t, const std::optional<std::string>& from) {
    return !t.empty() && (is_secret_file_path(t) || secret_path_guard(t, from));
  };
  // The folder a literal "cd" in this command moved to, for the relative words after it.
  std::optional<std::string> cd_folder;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    // "if=/proc/1/mem", "--file=.env": the value after each "=" names a file too.
    for (std::size_t from = 0;;) {
      const std::string_view part = std::string_view(w).substr(from);
      if (secret(part, base)) return w;
      const bool relative = !part.empty() && !absolute_text(part) && !part.starts_with('~') && !part.starts_with('-');
      // After `cd .aws` from base "/w", the word `credentials` is tested as "/w/.aws/credentials"
      // and returned as written.
      if (cd_folder && relative && secret(join_text(*cd_folder, part), base)) return w;
      const std::size_t eq = w.find('=', from);
      if (eq == std::string::npos) break;
      // An "=" at the end puts `from` at the word's length, where substr still gives an empty part
      // and the next search ends the loop.
      from = eq + 1;
    }
    // The next word is taken as the folder; a `cd` that ends the command changes nothing.
    if ((w == "cd" || w == "pushd") && i + 1 < words.size()) {
      std::string_view to = words[i + 1];
      const auto home = home_folder();
      if ((to == "~" || to.starts_with("~/")) && home) {
        // "~" has one character, so substr(2) would throw. Taking substr(1) leaves an empty rest,
        // and the folder is the home itself.
        cd_folder = join_text(*home, to.substr(to.size() > 1 ? 2 : 1));
      } else if (absolute_text(to)) {
        cd_folder = std::string(to);
      } else if (cd_folder) {
        cd_folder = join_text(*cd_folder, to);
      } else if (base) {
        cd_folder = join_text(*base, to);
      } else {
        // Without a base the folder stays relative, which still serves the name rules: `.ssh` and
        // `id_work` join to ".ssh/id_work".
        cd_folder = std::string(to);
      }
    }
  }
  return std::nullopt;
}

std::pair<std::string, std::size_t> mask_tool_output(std::string_view tool, const ToolArgs& args, std::string result,
                                                     bool tools_flag) {
  if (!tools_flag) return {std::move(result), 0};
  // No base is passed, so links are not followed here and relative paths are judged by their text.
  const bool strict = check_command_secret_paths(tool, args, std::nullopt).has_value();
  core::Redacted r = core::redact_secrets(result, strict);
  // With nothing masked, the caller gets its own text back and not the redactor's.
  if (r.count == 0) return {std::move(result), 0};
  return {std::move(r.text), r.count};
}

namespace {
std::string count_text(std::size_t count) {
  if (count == 1) return "1 secret-looking value";
  return std::to_string(count) + " secret-looking values";
}
}  // namespace

std::string masked_secrets_notice(std::string_view tool, std::size_t count) {
  return "Masked " + count_text(count) + " in " + std::string(tool) + "'s result before it was sent to the model";
}

// A zero count adds nothing; otherwise the note follows the whole result after a line break.
std::string append_masking_note(std::string result, std::size_t count) {
  if (count == 0) return result;
  result += "\n[Drav masked " + count_text(count) +
            " in this result before sending it to you; each reads [REDACTED]. The real value is still on the "
            "user's computer. Never write [REDACTED] into a file.]";
  return result;
}

}  // namespace drav::relay
