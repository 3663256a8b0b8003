/*
 * Answers questions about folders and tools: which version a text names, whether a project has its
 * own copy of a tool, what a folder holds and whether it is withheld. A listing filters the
 * entries, tidies each name through the UTF-8 helpers, sorts them and keeps 30, counting secret
 * folders and entries past the limit. The withheld folders are one process-wide list behind a
 * mutex. list_folder_entries does not consult that list; its caller passes the answer in as a
 * flag.
 */
#include "env_probe.h"

#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <system_error>

namespace drav::app {

namespace fs = std::filesystem;

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Guards g_withheld; hold it for each read or write of the list.
std::mutex g_withheld_lock;
std::vector<fs::path> g_withheld;

// Decodes one UTF-8 sequence at s[i]; invalid bytes count as one replacement character.
std::uint32_t next_code_point(std::string_view s, std::size_t& i) {
  auto c = static_cast<unsigned char>(s[i]);
  // The lead byte's high bits give the length; 0 marks a byte that can't start a sequence.
  std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
  if (len == 0 || i + len > s.size()) {
    // Moves on by one byte only, so a valid character right after the bad byte is still decoded.
    ++i;
    return 0xFFFD;
  }
  // The mask drops the length bits: for E2 82 AC it leaves 2, then the loop gives 0x82 and 0x20AC.
  std::uint32_t cp = len == 1 ? c : (c & (0x7F >> len));
  for (std::size_t k = 1; k < len; ++k) {
    auto d = static_cast<unsigned char>(s[i + k]);
    if ((d & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (d & 0x3F);
  }
  i += len;
  return cp;
}

void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool executable_file(const fs::path& p) {
  std::error_code ec;
  // The regular-file test is needed because X_OK also succeeds on a directory that can be entered.
  return fs::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
}

bool is_secret_folder_name(std::string_view name) {
  if (name == ".ssh" || name == ".aws" || name == "vault" || name == ".gnupg") return true;
  // ".secrets" and ".my-secrets" match; "secrets" without the dot does not.
  return name.size() > 6 && name.starts_with(".") && name.ends_with("secrets");
}

}  // namespace

// Finds the first run of two to four dotted numbers, at most 24 characters long: "v20.11.1" gives
// "20.11.1". A lone number is passed over, so "build 12, 13.2.0" gives "13.2.0" and "Python 3"
// gives nothing.
std::optional<std::string> extract_version(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    if (!is_digit(s[i]) || (i > 0 && is_digit(s[i - 1]))) {
      ++i;
      continue;
    }
    std::size_t j = i;
    int dots = 0;
    while (j < s.size() && is_digit(s[j])) ++j;
    // A dot counts only with a digit after it, so the full stop in "3.12." is left out.
    while (dots < 3 && j + 1 < s.size() && s[j] == '.' && is_digit(s[j + 1])) {
      ++dots;
      ++j;
      while (j < s.size() && is_digit(s[j])) ++j;
    }
    if (dots >= 1 && j - i < 25) {
      return std::string(s.substr(i, j - i));
    }
    i = j;
  }
  return std::nullopt;
}

std::string tidy_entry_name(std::string_view name) {
  std::vector<std::uint32_t> cps;
  for (std::size_t i = 0; i < name.size();) {
    auto cp = next_code_point(name, i);
    // Control characters, DEL included, become '?', so a newline in a file name can't break up the
    // listing.
    if (cp < 32 || (cp >= 127 && cp <= 159)) cp = '?';
    cps.push_back(cp);
  }
  bool cut = cps.size() > 64;
  // Leaves room for the ellipsis: 64 code points stay whole, while 65 become 63 plus the ellipsis,
  // again 64.
  if (cut) cps.resize(63);
  std::string out;
  for (auto cp : cps) append_utf8(out, cp);
  if (cut) out += "\u2026";
  return out;
}

bool is_project_local_tool(const fs::path& folder, std::string_view name) {
  if (name == "tsc" || name == "prettier" || name == "eslint")
    return executable_file(folder / "node_modules" / ".bin" / std::string(name));
  if (name == "ruff" || name == "mypy" || name == "pytest")
    return executable_file(folder / ".venv" / "bin" / std::string(name));
  return false;
}

FolderListing list_folder_entries(const fs::path& folder, bool folder_withheld) {
  FolderListing out;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  // A folder that can't be opened gives an empty listing, the same as an empty folder.
  if (ec) return out;
  for (const auto& entry : it) {
    std::string name = entry.path().filename().string();
    if (name == ".DS_Store" || name == "Thumbs.db" || name == ".git") continue;
    std::error_code sec;
    bool is_link = entry.is_symlink(sec);
    // A link is never taken for a folder, so a link to one is listed without the trailing slash.
    bool is_dir = !is_link && entry.is_directory(sec);
    if (is_dir && is_secret_folder_name(name)) {
      ++out.withheld;
      continue;
    }
    std::string shown = tidy_entry_name(name);
    if (is_dir) shown += "/";
    out.entries.push_back(std::move(shown));
  }
  if (folder_withheld) {
    // Adds to the secret folders already counted: 2 of those and 5 other entries give 7 withheld
    // and no names.
    out.withheld += static_cast<std::uint32_t>(out.entries.size());
    out.entries.clear();
    return out;
  }
  // Iteration order is unspecified, so sorting must come before the cut to keep the same 30 names.
  // With 45 entries, more becomes 15.
  std::sort(out.entries.begin(), out.entries.end());
  if (out.entries.size() > 30) {
    out.more = static_cast<std::uint32_t>(out.entries.size() - 30);
    out.entries.resize(30);
  }
  return out;
}

void add_withheld_folder(const fs::path& folder) {
  // The path is normalised by its text alone; links are not resolved.
  std::lock_guard lock(g_withheld_lock);
  g_withheld.push_back(folder.lexically_normal());
}

bool is_withheld_folder(const fs::path& folder) {
  auto f = folder.lexically_normal();
  std::lock_guard lock(g_withheld_lock);
  for (const auto& w : g_withheld) {
    // Compares whole components, so "/a/b" covers "/a/b/c" but not "/a/bc".
    auto [wi, fi] = std::mismatch(w.begin(), w.end(), f.begin(), f.end());
    // A trailing empty component ("dir/") covers the same folder.
    if (wi == w.end() || (std::next(wi) == w.end() && wi->empty())) return true;
  }
  return false;
}

}  // namespace drav::app
