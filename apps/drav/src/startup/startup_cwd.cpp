/*
 * Settles the folder the process runs in at window start. choose_start_folder gathers the
 * arguments, the current folder and what the environment says into StartFolderInputs,
 * decide_start_folder picks a target from those values, and the process changes folder when there
 * is one. The helpers bring paths to one form before they are compared. File system failures
 * arrive as error codes and become empty optionals, so a lookup that fails drops that input.
 */
#include "startup/startup_cwd.h"

#include <array>
#include <cstdlib>
#include <system_error>

namespace drav::app {

namespace fs = std::filesystem;

namespace {

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

// Expects the name without its extension, in either letter case. COM1 to COM9 and LPT1 to LPT9
// match, while COM0 and COM10 do not.
bool is_reserved_device(std::string_view stem) {
  static constexpr std::array<std::string_view, 4> kPlain = {"CON", "PRN", "AUX", "NUL"};
  for (auto n : kPlain)
    if (iequals(stem, n)) return true;
  if (iequals(stem, "CONIN$") || iequals(stem, "CONOUT$")) return true;
  if (stem.size() == 4 && (iequals(stem.substr(0, 3), "COM") || iequals(stem.substr(0, 3), "LPT")))
    return stem[3] >= '1' && stem[3] <= '9';
  return false;
}

std::optional<fs::path> canonical_folder(const fs::path& p) {
  std::error_code ec;
  auto c = fs::canonical(p, ec);
  if (ec) return std::nullopt;
  return c;
}

// The size test keeps a lone "/" from becoming an empty string.
std::string without_trailing_slashes(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// A variable that is set but names no existing directory is passed over, so HOME still gets its
// turn after a stale USERPROFILE.
std::optional<fs::path> env_home() {
  for (const char* name : {"USERPROFILE", "HOME"}) {
    const char* v = std::getenv(name);
    if (v == nullptr || *v == '\0') continue;
    std::error_code ec;
    if (fs::is_directory(v, ec)) return fs::path(v);
  }
  return std::nullopt;
}

std::optional<fs::path> program_folder() {
  std::error_code ec;
  auto exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || !exe.has_parent_path()) return std::nullopt;
  return canonical_folder(exe.parent_path());
}

}  // namespace

// "C:\Windows\" becomes "c:\windows". A lone "/" stays, but backslashes are removed down to an
// empty string.
std::string normalize_for_compare(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (char c : path) out += ascii_lower(c);
  while (!out.empty() && (out.back() == '\\' || (out.back() == '/' && out.size() > 1))) out.pop_back();
  return out;
}

std::string strip_verbatim_prefix(std::string_view path) {
  std::string candidate;
  if (path.starts_with("\\\\?\\UNC\\")) {
    // The prefix is 8 characters long, so \\?\UNC\srv\share becomes \\srv\share.
    candidate = "\\\\" + std::string(path.substr(8));
  } else if (path.size() >= 7 && path.starts_with("\\\\?\\") &&
             ((path[4] >= 'A' && path[4] <= 'Z') || (path[4] >= 'a' && path[4] <= 'z')) &&
             path[5] == ':' && path[6] == '\\') {
    candidate = std::string(path.substr(4));
  } else {
    return std::string(path);
  }
  std::size_t i = 0;
  // The bound includes size() so that the last component is checked too; i then moves to size() +
  // 1 and ends the loop.
  while (i <= candidate.size()) {
    std::size_t j = candidate.find('\\', i);
    if (j == std::string::npos) j = candidate.size();
    std::string_view comp(candidate.data() + i, j - i);
    if (!comp.empty()) {
      // Windows drops a trailing space or dot from a plain path, so the shortened form would name
      // another file.
      if (comp.back() == ' ' || comp.back() == '.') return std::string(path);
      // "nul.txt" has the stem "nul" and means the device once the prefix is gone.
      if (is_reserved_device(comp.substr(0, comp.find('.')))) return std::string(path);
    }
    i = j + 1;
  }
  return candidate;
}

std::optional<std::string> folder_argument(const std::vector<std::string>& args) {
  if (args.empty()) return std::nullopt;
  const auto& first = args[0];
  if (first == "-p" || first == "--path") {
    // A flag without a value gives no folder.
    if (args.size() < 2 || args[1].empty()) return std::nullopt;
    return args[1];
  }
  if (first.starts_with("-")) return std::nullopt;
  return first;
}

std::optional<fs::path> decide_start_folder(const StartFolderInputs& in) {
  // An argument that names no directory is dropped and the rules for the current folder apply.
  if (auto arg = folder_argument(in.args)) {
    std::error_code ec;
    if (fs::is_directory(*arg, ec)) {
      if (auto c = canonical_folder(*arg)) return fs::path(strip_verbatim_prefix(c->string()));
    }
  }
  if (in.current) {
    auto c = canonical_folder(*in.current).value_or(*in.current);
    std::string current = strip_verbatim_prefix(c.string());
    bool own_folder = false;
    if (in.program_folder) {
      // POSIX paths are case-sensitive: compare the canonical forms as they are.
      own_folder = without_trailing_slashes(current) ==
                   without_trailing_slashes(strip_verbatim_prefix(in.program_folder->string()));
    }
    std::string root = in.system_root && !in.system_root->empty() ? *in.system_root : "C:\\Windows";
    bool in_system = normalize_for_compare(current).starts_with(normalize_for_compare(root));
    // No target means the process stays where it is.
    if (!own_folder && !in_system) return std::nullopt;
  }
  return in.home;
}

void choose_start_folder(const std::vector<std::string>& args) {
  StartFolderInputs in;
  in.args = args;
  std::error_code ec;
  auto cwd = fs::current_path(ec);
  if (!ec) in.current = cwd;
  in.program_folder = program_folder();
  if (const char* r = std::getenv("SystemRoot")) in.system_root = std::string(r);
  in.home = env_home();
  if (auto target = decide_start_folder(in)) fs::current_path(*target, ec);
}

}  // namespace drav::app
