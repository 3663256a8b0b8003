/*
 * Builds the environment that overrides git settings through which a repository could name its own
 * programs or hooks. Keys found in a repository go through neutral_git_value, and the answers
 * follow a fixed list as numbered GIT_CONFIG_KEY_n and GIT_CONFIG_VALUE_n pairs, which git ranks
 * above its configuration files. A key that names a remote's program also turns the file protocol
 * off. plain_git_command puts the same settings, with no found keys and with hooks off, on a git
 * command for one folder.
 */
#include "drav/platform/safe_git.h"

#include <algorithm>

namespace drav::platform {
namespace {

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

}  // namespace

// Splits at the first and the last dot because a subsection may hold dots itself:
// "diff.a.b.command" gives section "diff", sub "a.b" and variable "command". Section and variable
// are compared in lower case, as git ignores case there. nullopt means the key gets no override.
std::optional<std::string> neutral_git_value(std::string_view key) {
  auto first = key.find('.');
  auto last = key.rfind('.');
  if (first == std::string_view::npos) return std::nullopt;
  std::string section = ascii_lower(key.substr(0, first));
  std::string variable = ascii_lower(key.substr(last + 1));
  bool has_sub = first != last;
  std::string sub = has_sub ? std::string(key.substr(first + 1, last - first - 1)) : std::string();

  if (section == "gpg" && variable == "program") {
    // The subsection is a signature format, so the stock program depends on it: "gpg.X509.program"
    // gives "gpgsm", and a format not named here gives "gpg".
    if (!has_sub) return "gpg";
    std::string s = ascii_lower(sub);
    if (s == "ssh") return "ssh-keygen";
    if (s == "x509") return "gpgsm";
    return "gpg";
  }
  if (section == "diff") {
    if (has_sub && (variable == "command" || variable == "textconv")) return "";
    if (!has_sub && variable == "external") return "";
    return std::nullopt;
  }
  if (section == "core" && !has_sub) {
    if (variable == "editor" || variable == "askpass") return "";
    if (variable == "sshcommand") return "ssh";
    return std::nullopt;
  }
  if (section == "merge" && has_sub && variable == "driver") return "";
  if (section == "filter" && has_sub) {
    if (variable == "clean" || variable == "smudge" || variable == "process") return "";
    // A required filter that cannot run makes git fail; "false" lets the content through
    // unfiltered.
    if (variable == "required") return "false";
    return std::nullopt;
  }
  if (section == "sequence" && !has_sub && variable == "editor") return "";
  if (section == "submodule" && !has_sub && variable == "recurse") return "false";
  if (section == "credential" && variable == "helper") return "";
  // The programs a fetch, pull or push starts for a remote. git keeps the first value it
  // reads for these, so an override cannot replace the repository's own; the local
  // transport, the one that runs them on this machine, is switched off instead (below).
  if (section == "remote" && has_sub && variable == "uploadpack") return "git-upload-pack";
  if (section == "remote" && has_sub && variable == "receivepack") return "git-receive-pack";
  return std::nullopt;
}

// Two-part keys such as "remote.uploadpack" name no remote and are refused by first == last.
bool is_remote_program_key(std::string_view key) {
  auto first = key.find('.');
  auto last = key.rfind('.');
  if (first == std::string_view::npos || first == last) return false;
  std::string section = ascii_lower(key.substr(0, first));
  std::string variable = ascii_lower(key.substr(last + 1));
  return section == "remote" && (variable == "uploadpack" || variable == "receivepack");
}

EnvPairs apply_safe_git_settings(std::vector<std::string> found_keys, bool hooks_allowed) {
  EnvPairs config;
  for (auto [k, v] : SAFE_GIT_CONFIG) config.emplace_back(k, v);
  if (!hooks_allowed) config.emplace_back("core.hooksPath", "/dev/null");
  std::sort(found_keys.begin(), found_keys.end());
  // unique drops only equal neighbours, so the sort must come first.
  found_keys.erase(std::unique(found_keys.begin(), found_keys.end()), found_keys.end());
  bool remote_program = false;
  for (auto& key : found_keys) {
    if (auto v = neutral_git_value(key)) config.emplace_back(key, *v);
    remote_program = remote_program || is_remote_program_key(key);
  }
  if (remote_program) config.emplace_back("protocol.file.allow", "never");

  EnvPairs env;
  // The count must match the pairs below, so it is taken once config is complete: three entries
  // give "3" and indexes 0 to 2.
  env.emplace_back("GIT_CONFIG_COUNT", std::to_string(config.size()));
  for (std::size_t i = 0; i < config.size(); ++i) {
    env.emplace_back("GIT_CONFIG_KEY_" + std::to_string(i), config[i].first);
    env.emplace_back("GIT_CONFIG_VALUE_" + std::to_string(i), config[i].second);
  }
  for (auto [k, v] : SAFE_GIT_ENV) env.emplace_back(k, v);
  return env;
}

Command plain_git_command(const std::filesystem::path& folder) {
  Command cmd("git");
  cmd.scrub_secrets().current_dir(folder).set_stdin(Stdio::null()).set_stderr(Stdio::null());
  for (auto& [k, v] : apply_safe_git_settings({}, false)) cmd.env(k, v);
  return cmd;
}

}  // namespace drav::platform
