/*
 * Keeps two credentials in a locked table and fills other settings from a .env file.
 * `capture_credential_env` copies the credentials out of the environment and then erases them
 * there; `credential_env_var` reads them back, table first. The .env path runs from
 * `find_dotenv_file` through `parse_dotenv` to `load_dotenv_file_from`, which filters the names
 * and puts the rest into the environment, where child processes can inherit them. Since `setenv`
 * is not thread-safe, that step belongs before other threads start.
 */
#include "startup/session_secrets.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <system_error>

#include "drav/core/file_read.h"
#include "drav/core/utf8.h"
#include "drav/platform/startup_env.h"

namespace drav::app {

namespace {

struct SecretEntry {
  std::string_view name;  // always one of the two fixed names
  std::string value;
};

std::mutex g_secrets_lock;
std::vector<SecretEntry> g_secrets;

// Returns the constant's view, not the caller's, so a stored `SecretEntry::name` cannot outlive
// its text.
std::optional<std::string_view> fixed_secret_name(std::string_view name) {
  if (name == kTokenVar) return kTokenVar;
  if (name == kApiKeyVar) return kApiKeyVar;
  return std::nullopt;
}

std::optional<std::string> env_utf8(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr) return std::nullopt;
  std::string s(v);
  if (!core::is_valid_utf8(s)) return std::nullopt;
  return s;
}

bool is_name_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '.' || c == '-';
}

void skip_blanks(std::string_view t, std::size_t& i) {
  while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) ++i;
}

// Reads a quoted value starting at the opening quote; returns false when it never closes.
bool read_quoted(std::string_view t, std::size_t& i, std::string& out) {
  // On entry `i` is at the opening quote; on success it ends just past the closing one, and the
  // caller checks what follows.
  char q = t[i++];
  while (i < t.size()) {
    char c = t[i];
    if (c == q) {
      ++i;
      return true;
    }
    // Single quotes know only \' and \\, so '\n' stays two characters; double quotes turn it into
    // a newline. An unknown escape such as "\d" keeps its backslash. Taking both characters at
    // once is what stops an escaped quote from closing the value.
    if (c == '\\' && i + 1 < t.size()) {
      char n = t[i + 1];
      if (q == '\'') {
        if (n == '\'' || n == '\\') {
          out += n;
          i += 2;
          continue;
        }
      } else {
        // The two strings are parallel: the character at an index in `kFrom` becomes the one at
        // that index in `kTo`.
        static constexpr std::string_view kFrom = "\\'\"abfnrtv";
        static constexpr std::string_view kTo = "\\'\"\a\b\f\n\r\t\v";
        if (auto k = kFrom.find(n); k != std::string_view::npos) {
          out += kTo[k];
          i += 2;
          continue;
        }
      }
    }
    out += c;
    ++i;
  }
  return false;
}

}  // namespace

void set_credential_env(std::string_view name, std::string value) {
  auto fixed = fixed_secret_name(name);
  if (!fixed) return;
  // One lock covers both search and insert, so two callers cannot add the same name.
  std::lock_guard lock(g_secrets_lock);
  for (const auto& e : g_secrets)
    if (e.name == *fixed) return;
  g_secrets.push_back(SecretEntry{*fixed, std::move(value)});
}

void capture_credential_env() {
  for (auto name : {kTokenVar, kApiKeyVar}) {
    std::string n(name);
    if (std::getenv(n.c_str()) == nullptr) continue;
    // The value is copied before the erase. One that is not valid UTF-8 is not stored but is still
    // erased.
    if (auto v = env_utf8(n.c_str())) set_credential_env(name, std::move(*v));
    // The start-up block keeps the bytes an unset leaves, and children can read it.
    (void)platform::erase_startup_env_var(name);
  }
}

// A secret missing from the table falls through to the environment, as other names do.
std::optional<std::string> credential_env_var(std::string_view name) {
  if (auto fixed = fixed_secret_name(name)) {
    std::lock_guard lock(g_secrets_lock);
    for (const auto& e : g_secrets)
      if (e.name == *fixed) return e.value;
  }
  return env_utf8(std::string(name).c_str());
}

void reset_credential_env_for_tests() {
  std::lock_guard lock(g_secrets_lock);
  g_secrets.clear();
}

DotenvPairs parse_dotenv(std::string_view t) {
  DotenvPairs pairs;
  std::size_t i = 0;
  while (i < t.size()) {
    skip_blanks(t, i);
    if (i >= t.size()) break;
    if (t[i] == '\n' || t[i] == '\r') {
      ++i;
      continue;
    }
    if (t[i] == '#') {
      while (i < t.size() && t[i] != '\n') ++i;
      continue;
    }
    if (t.substr(i).starts_with("export ") || t.substr(i).starts_with("export\t")) {
      // Both spellings, with a blank or a tab, are seven characters long.
      i += 7;
      skip_blanks(t, i);
    }
    std::size_t name_start = i;
    while (i < t.size() && is_name_char(t[i])) ++i;
    std::string name(t.substr(name_start, i - name_start));
    skip_blanks(t, i);
    // Pairs read before this point are kept: "A=1", "oops", "B=2" on three lines gives only A.
    if (name.empty() || i >= t.size() || t[i] != '=') break;  // malformed: stop reading
    ++i;
    skip_blanks(t, i);
    std::string value;
    if (i < t.size() && (t[i] == '"' || t[i] == '\'')) {
      if (!read_quoted(t, i, value)) break;
      skip_blanks(t, i);
      if (i < t.size() && t[i] == '#') {
        while (i < t.size() && t[i] != '\n') ++i;
      }
      // Accepts the carriage return of a CRLF line ending, which would otherwise count as text
      // after the quote.
      if (i < t.size() && t[i] == '\r') ++i;
      if (i < t.size() && t[i] != '\n') break;  // text after the closing quote
    } else {
      // A '#' needs a blank before it and cannot be the first character: `a#b # c` gives "a#b",
      // and `#x` is kept whole.
      std::size_t start = i;
      while (i < t.size() && t[i] != '\n') {
        // " #" starts a comment in an unquoted value
        if (t[i] == '#' && i > start && (t[i - 1] == ' ' || t[i - 1] == '\t')) break;
        ++i;
      }
      value.assign(t.substr(start, i - start));
      while (i < t.size() && t[i] != '\n') ++i;
      // Drops the blanks before a comment and the carriage return of a CRLF line.
      while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r'))
        value.pop_back();
    }
    pairs.emplace_back(std::move(name), std::move(value));
  }
  return pairs;
}

std::optional<std::filesystem::path> find_dotenv_file(const std::filesystem::path& start) {
  namespace fs = std::filesystem;
  fs::path dir = start;
  while (true) {
    std::error_code ec;
    fs::path candidate = dir / ".env";
    auto st = fs::status(candidate, ec);
    if (!ec && fs::exists(st) && !fs::is_directory(st)) return candidate;
    // Only "not there" lets the search climb. Another error, such as denied access, ends it, so a
    // file further up is not used in place of one that could not be examined.
    if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory)
      return std::nullopt;
    if (!dir.has_parent_path() || dir.parent_path() == dir) return std::nullopt;
    dir = dir.parent_path();
  }
}

bool dotenv_name_is_protected(std::string_view name) {
  // A repository can ship a .env: the log names are refused too, or it could point the
  // debug log at any file of the user's (or switch the support log off).
  static constexpr std::array<std::string_view, 13> kProtected = {
      "DRAV_TOKEN",       "DRAV_API_KEY",     "DRAV_RELAY_URL",  "DRAV_SITE_URL",
      "DRAV_SENTRY_DSN",  "DRAV_UPDATE_API",  "DRAV_UPDATE_BASE", "DRAV_FAKE_UPDATE",
      "DRAV_BROWSER",     "DRAV_VOICE_CMD",   "DRAV_VOICE_WAV",   "DRAV_DEBUG_LOG",
      "DRAV_SUPPORT_LOG"};
  return std::find(kProtected.begin(), kProtected.end(), name) != kProtected.end();
}

void load_dotenv_file_from(const std::filesystem::path& start, std::FILE* err) {
  auto path = find_dotenv_file(start);
  if (!path) return;
  auto text = core::read_whole_file(*path);
  if (!text) return;
  std::vector<std::string> reported;
  for (auto& [name, value] : parse_dotenv(*text)) {
    if (!name.starts_with("DRAV_")) continue;
    if (dotenv_name_is_protected(name)) {
      // A protected name that appears several times is reported once.
      if (std::find(reported.begin(), reported.end(), name) == reported.end()) {
        reported.push_back(name);
        std::fprintf(err ? err : stderr,
                     "drav: ignored %s from %s \u2014 set it in the environment to use it\n",
                     name.c_str(), path->c_str());
      }
      continue;
    }
    // Variables already set win over the file. This also makes the first of two duplicate lines
    // count, since the second finds the name set.
    if (std::getenv(name.c_str()) != nullptr) continue;
    ::setenv(name.c_str(), value.c_str(), 0);
  }
}

void load_dotenv_file() {
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  // Without a readable working directory there is nowhere to start, so the step is skipped
  // silently.
  if (ec) return;
  load_dotenv_file_from(cwd, stderr);
}

}  // namespace drav::app
