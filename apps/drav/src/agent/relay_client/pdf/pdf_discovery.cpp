/*
 * Finds the installed PDF makers by looking at files, never by running them. Browsers are sought
 * in the known install places, then through App Paths, then on PATH, and an earlier hit is not
 * replaced by a later one. The converters are sought on PATH and in the fallback folders. What the
 * search learns on the way is noted in a list of texts, which create_pdf_with adds to its failure
 * message. The environment, registry and folder roots come in through DiscoverySources.
 */
#include "agent/relay_client/pdf/pdf_discovery.h"

#include <array>
#include <cstdlib>

#include "drav/core/utf8.h"
#include "drav/platform/path_search.h"
#include "drav/shell/login_env.h"

namespace drav::relay {

namespace {

// The first member names an environment variable, not a folder; the second is the path below that
// variable's value.
struct Candidate {
  const char* base;
  const char* below;
};

// The order is the preference: the first existing file takes the browser slot, so Chrome wins over
// Edge, and Edge over Vivaldi.
constexpr std::array<Candidate, 8> kBrowserCandidates = {{
    {"ProgramFiles", "Google\\Chrome\\Application\\chrome.exe"},
    {"ProgramFiles(x86)", "Google\\Chrome\\Application\\chrome.exe"},
    {"LOCALAPPDATA", "Google\\Chrome\\Application\\chrome.exe"},
    {"ProgramFiles(x86)", "Microsoft\\Edge\\Application\\msedge.exe"},
    {"ProgramFiles", "Microsoft\\Edge\\Application\\msedge.exe"},
    {"ProgramFiles", "BraveSoftware\\Brave-Browser\\Application\\brave.exe"},
    {"LOCALAPPDATA", "BraveSoftware\\Brave-Browser\\Application\\brave.exe"},
    {"LOCALAPPDATA", "Vivaldi\\Application\\vivaldi.exe"},
}};

// Browsers that print headless, looked for on PATH where no install place gave one.
constexpr std::array<const char*, 6> kPathBrowsers = {"chromium",   "chromium-browser",     "google-chrome",
                                                      "google-chrome-stable", "microsoft-edge", "vivaldi"};
// Kept apart from the other browsers because Brave has its own slot, which automatic_pdf_order
// places after the converters.
constexpr std::array<const char*, 2> kPathBraves = {"brave-browser", "brave"};

// Plain selectors for the app_path_value hook, not the registry's own handle values; a hook that
// reads a registry has to map them.
constexpr int kLocalMachine = 0;
constexpr int kCurrentUser = 1;

// Backslashes of the install-place table are folder separators.
std::filesystem::path join_install_place(const std::string& base, const char* below) {
  // Where the backslash is an ordinary name character, an unchanged entry would be one long file
  // name. Windows accepts the forward slash as well.
  std::string rel = below;
  for (char& c : rel) {
    if (c == '\\') c = '/';
  }
  return std::filesystem::path(base) / rel;
}

// The error_code overloads make an unreadable path count as absent instead of throwing.
bool is_existing_file(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::exists(p, ec) && !std::filesystem::is_directory(p, ec);
}

// Looks at the whole path in lower case, so a folder such as "BraveSoftware" is enough.
bool contains_brave(const std::filesystem::path& p) {
  std::string s = p.string();
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return s.find("brave") != std::string::npos;
}

// Compares whole components, so "/snap/bin/x" starts with "/snap" but "/snapshots/x" does not, as
// a plain text prefix would claim. The end test comes before the dereference, for a path shorter
// than the prefix.
bool starts_with_components(const std::filesystem::path& path, const std::filesystem::path& prefix) {
  auto p = path.begin();
  for (auto q = prefix.begin(); q != prefix.end(); ++q, ++p) {
    if (p == path.end() || *p != *q) return false;
  }
  return true;
}

// The caller must have checked the prefix with starts_with_components; otherwise the first loop
// could step past the end of the path.
std::filesystem::path rest_after(const std::filesystem::path& path, const std::filesystem::path& prefix) {
  auto p = path.begin();
  for (auto q = prefix.begin(); q != prefix.end(); ++q) ++p;
  std::filesystem::path rest;
  for (; p != path.end(); ++p) rest /= *p;
  return rest;
}

// The captured login shell PATH wins over the process's own, and no PATH at all gives an empty
// text. The env hook must be set, while captured_path may be empty.
std::string path_value_for(const DiscoverySources& src) {
  if (src.captured_path) {
    if (auto v = src.captured_path()) return *v;
  }
  if (auto v = src.env("PATH")) return *v;
  return {};
}

}  // namespace

DiscoverySources system_discovery_sources() {
  DiscoverySources s;
  s.env = [](const std::string& name) -> std::optional<std::string> {
    const char* v = std::getenv(name.c_str());
    if (!v || !core::is_valid_utf8(v)) return std::nullopt;
    return std::string(v);
  };
  s.captured_path = [] { return shell::captured_path_var(); };
  // Gives nothing for every key, so the App Paths pass finds no browser with these sources.
  s.app_path_value = [](int, const std::string&) -> std::optional<std::string> { return std::nullopt; };
  return s;
}

// The outer optional tells whether the browser is confined, the inner one whether its package name
// is known. "/snap/bin/chromium" gives "chromium", and so does a link that resolves to
// "/snap/chromium/123/chrome".
std::optional<std::optional<std::string>> snap_confinement(const std::filesystem::path& browser,
                                                           const std::filesystem::path& snap_root) {
  std::error_code ec;
  std::filesystem::path canonical = std::filesystem::canonical(browser, ec);
  bool canonical_ok = !ec;
  // Both forms are tested: entries in /snap/bin are links that usually resolve to the snap program
  // outside /snap, while a link elsewhere may lead into it.
  bool confined = starts_with_components(browser, snap_root) ||
                  (canonical_ok && starts_with_components(canonical, snap_root));
  if (!confined) return std::nullopt;
  std::filesystem::path bin = snap_root / "bin";
  if (starts_with_components(browser, bin)) {
    std::string rest = rest_after(browser, bin).string();
    // The name ends at the first dot, so "tool.app" gives "tool"; without a dot, find returns npos
    // and the whole name stays.
    if (core::is_valid_utf8(rest)) return std::optional<std::string>(rest.substr(0, rest.find('.')));
  }
  if (canonical_ok && starts_with_components(canonical, snap_root)) {
    // Below the root the first component is the package: "/snap/chromium/123/chrome" leaves
    // "chromium/123/chrome". The bin folder is handled earlier, since here it would give "bin" as
    // the name.
    std::filesystem::path rest = rest_after(canonical, snap_root);
    if (!rest.empty()) return std::optional<std::string>(rest.begin()->string());
  }
  return std::optional<std::string>();
}

// The steps build on each other: the later browser searches run only for a slot that is still
// empty, and the snap test needs the final browser path.
PdfConverters find_pdf_converters_from(const DiscoverySources& src) {
  PdfConverters out;
  // The install places below the Windows base folders, when those are set.
  std::vector<std::filesystem::path> candidates;
  for (const Candidate& c : kBrowserCandidates) {
    // A base variable that is unset adds no candidate, so where none of them is set the list stays
    // empty.
    if (auto base = src.env(c.base)) candidates.push_back(join_install_place(*base, c.below));
  }
  for (const auto& path : candidates) {
    if (!is_existing_file(path)) continue;
    if (contains_brave(path) && !out.brave) {
      out.brave = path;
    } else if (!out.chrome) {
      out.chrome = path;
    }
  }
  // App Paths (nothing without a registry), then the browsers on PATH.
  if (!out.chrome && src.app_path_value) {
    static constexpr std::array<const char*, 2> kKeys = {
        "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\",
        "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\App Paths\\"};
    // The program is the outermost loop, so Chrome is looked up under both roots and both keys
    // before Edge is.
    for (const char* exe : {"chrome.exe", "msedge.exe"}) {
      for (int root : {kLocalMachine, kCurrentUser}) {
        for (const char* key : kKeys) {
          // This leaves only the innermost loop; the outer ones go on, but meet the same test and
          // look up nothing more.
          if (out.chrome) break;
          std::optional<std::string> v = src.app_path_value(root, std::string(key) + exe);
          if (!v) continue;
          // The value may be wrapped in quotes, which are not part of the path. The view points
          // into v and is used only while v lives.
          std::string_view s = *v;
          while (!s.empty() && s.front() == '"') s.remove_prefix(1);
          while (!s.empty() && s.back() == '"') s.remove_suffix(1);
          // An entry can outlast the program it names, so the file itself must exist.
          if (!s.empty() && is_existing_file(std::filesystem::path(s))) {
            out.chrome = std::filesystem::path(s);
            out.probed.push_back("chrome: found via App Paths (" + std::string(s) + ")");
          }
        }
      }
    }
  }
  std::string path_value = path_value_for(src);
  if (!out.chrome) {
    for (const char* name : kPathBrowsers) {
      if (auto hit = platform::find_on_path(name, path_value)) {
        out.chrome = *hit;
        out.probed.push_back("chrome: found via PATH (" + hit->string() + ")");
        break;
      }
    }
  }
  if (!out.brave) {
    for (const char* name : kPathBraves) {
      if (auto hit = platform::find_on_path(name, path_value)) {
        out.brave = *hit;
        break;
      }
    }
  }
  if (!out.chrome) {
    // With no base variable set and nothing on PATH this reads "chrome-family: 0 candidate paths +
    // PATH — none present".
    out.probed.push_back("chrome-family: " + std::to_string(candidates.size()) +
                         " candidate paths + PATH \u2014 none present");
  }
  // A snap browser writes only below its own folder in the home.
  if (out.chrome) {
    if (auto snap = snap_confinement(*out.chrome, src.snap_root)) {
      out.snap_name = *snap;
      out.probed.push_back("chrome is snap-confined (" + snap->value_or("?") +
                           ") \u2014 outputs staged in SNAP_USER_COMMON");
    }
  }
  // The converters, over the login shell's PATH, then two fixed folders.
  auto find_converter = [&](const char* name) -> std::optional<std::filesystem::path> {
    // PATH hits come first; the fallback folders help when the PATH at hand does not list them,
    // and there the file must be executable.
    std::string pv = path_value_for(src);
    if (auto hit = platform::find_on_path(name, pv)) return *hit;
    for (const auto& dir : src.fallback_dirs) {
      std::filesystem::path p = dir / name;
      if (platform::is_executable_file(p)) return p;
    }
    return std::nullopt;
  };
  out.wkhtmltopdf = find_converter("wkhtmltopdf");
  // A miss is noted, not treated as an error: the slot stays empty and automatic_pdf_order leaves
  // the maker out.
  if (!out.wkhtmltopdf) out.probed.push_back("wkhtmltopdf: not on PATH (+ /opt/homebrew/bin, /usr/local/bin)");
  out.weasyprint = find_converter("weasyprint");
  if (!out.weasyprint) out.probed.push_back("weasyprint: not on PATH (+ /opt/homebrew/bin, /usr/local/bin)");
  return out;
}

PdfConverters find_pdf_converters() { return find_pdf_converters_from(system_discovery_sources()); }

}  // namespace drav::relay
