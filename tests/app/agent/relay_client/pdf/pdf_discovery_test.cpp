/*
 * Checks the search for PDF makers against a machine made up for each test: variables, a captured
 * PATH, registry values and folders, all held by a Fake over its own temporary tree. A test fills
 * the Fake, puts stub executables into the tree, passes sources() to find_pdf_converters_from, and
 * compares the paths found and the probed notes, whose wording and order count. Files and
 * variables must be in place before the search runs. The last test alone asks the real system and
 * needs the tools installed.
 */
#include "agent/relay_client/pdf/pdf_discovery.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <map>

#include "pdf_checks.h"
#include "support/temp_home.h"

using namespace drav;
using relay::DiscoverySources;
using relay::find_pdf_converters_from;

namespace {

// The 0 holds for a Fake that sets none of the install base variables. PATH does not count as a
// candidate, so tests that set only PATH expect this same text.
constexpr const char* kNoneChrome0 = "chrome-family: 0 candidate paths + PATH \u2014 none present";
constexpr const char* kNoWk = "wkhtmltopdf: not on PATH (+ /opt/homebrew/bin, /usr/local/bin)";
constexpr const char* kNoWeasy = "weasyprint: not on PATH (+ /opt/homebrew/bin, /usr/local/bin)";

// Writes a small shell stub, with its parent folders, and returns the path so that a test can
// compare it with the result. The mode is set explicitly because a newly written file has no
// execute bit; with executable false the file exists but must not count as a program.
std::filesystem::path make_exe(const std::filesystem::path& p, bool executable = true) {
  test::write_bytes(p, "#!/bin/sh\n");
  ::chmod(p.c_str(), executable ? 0755 : 0644);
  return p;
}

// A search over fake variables and folders only; fixed folders point into the temp tree.
struct Fake {
  test::TempDir dir;
  std::map<std::string, std::string> env;
  std::optional<std::string> captured;
  std::map<std::string, std::string> registry;  // "root|subkey" -> value

  // The lambdas hold a pointer to this Fake and read its members when called, so the Fake must
  // outlive the returned sources and stay where it is. Only snap_root and fallback_dirs are fixed
  // at this point.
  DiscoverySources sources() {
    DiscoverySources s;
    // A name missing from the map reads as an unset variable, so this lookup takes nothing from
    // the environment of the test process.
    s.env = [this](const std::string& name) -> std::optional<std::string> {
      auto it = env.find(name);
      return it == env.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    s.captured_path = [this] { return captured; };
    s.app_path_value = [this](int root, const std::string& key) -> std::optional<std::string> {
      auto it = registry.find(std::to_string(root) + "|" + key);
      return it == registry.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    s.snap_root = dir / "snap";
    // Neither folder exists until a test puts a file there. The notes go on naming the real
    // folders, whatever paths stand here.
    s.fallback_dirs = {dir / "opt-homebrew-bin", dir / "usr-local-bin"};
    return s;
  }
};

}  // namespace

TEST(PdfDiscovery, NothingInstalledGivesTheThreeNotes) {
  Fake f;
  auto found = find_pdf_converters_from(f.sources());
  EXPECT_FALSE(found.chrome || found.brave || found.wkhtmltopdf || found.weasyprint || found.snap_name);
  EXPECT_EQ(found.probed, (std::vector<std::string>{kNoneChrome0, kNoWk, kNoWeasy}));
}

TEST(PdfDiscovery, InstallPlacesInTheirOrder) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> installed;  // base variable, path below it
    std::optional<std::string> chrome, brave;                    // expected, relative to the temp tree
    int candidates;
  };
  const std::string chrome = "Google/Chrome/Application/chrome.exe";
  const std::string edge = "Microsoft/Edge/Application/msedge.exe";
  const std::string brave = "BraveSoftware/Brave-Browser/Application/brave.exe";
  const std::string vivaldi = "Vivaldi/Application/vivaldi.exe";
  // A single Brave fills brave and leaves chrome empty. With two, the ProgramFiles copy fills
  // brave and the LOCALAPPDATA copy goes to chrome.
  Case cases[] = {
      {"user chrome beats machine edge", {{"LOCALAPPDATA", chrome}, {"ProgramFiles(x86)", edge}},
       "LOCALAPPDATA/" + chrome, std::nullopt, 8},
      {"only brave", {{"ProgramFiles", brave}}, std::nullopt, "ProgramFiles/" + brave, 8},
      {"brave twice", {{"ProgramFiles", brave}, {"LOCALAPPDATA", brave}}, "LOCALAPPDATA/" + brave,
       "ProgramFiles/" + brave, 8},
      {"only vivaldi", {{"LOCALAPPDATA", vivaldi}}, "LOCALAPPDATA/" + vivaldi, std::nullopt, 8},
      {"edge before vivaldi", {{"ProgramFiles", edge}, {"LOCALAPPDATA", vivaldi}}, "ProgramFiles/" + edge,
       std::nullopt, 8},
  };
  for (const Case& c : cases) {
    Fake f;
    // All three are set in every row, even with nothing installed below them, because the count in
    // the note follows the variables and not the files.
    for (const char* base : {"ProgramFiles", "ProgramFiles(x86)", "LOCALAPPDATA"}) {
      f.env[base] = (f.dir / base).string();
    }
    for (const auto& [base, below] : c.installed) make_exe(f.dir / base / below);
    auto found = find_pdf_converters_from(f.sources());
    // Cuts the temp tree off the front so that results compare with the fixed strings of the
    // table; an empty result stays empty.
    auto rel = [&](const std::optional<std::filesystem::path>& p) -> std::optional<std::string> {
      if (!p) return std::nullopt;
      return std::filesystem::relative(*p, f.dir.path()).string();
    };
    EXPECT_EQ(rel(found.chrome), c.chrome) << c.name;
    EXPECT_EQ(rel(found.brave), c.brave) << c.name;
    // The note is tied to chrome alone: the row with only Brave still expects it. Comparing two
    // booleans also demands that the note is absent wherever chrome is filled.
    bool none_note = !found.probed.empty() && found.probed[0] == "chrome-family: " + std::to_string(c.candidates) +
                                                                      " candidate paths + PATH \u2014 none present";
    EXPECT_EQ(none_note, !c.chrome) << c.name;
  }
}

// One variable set gives 3 candidates, against 8 with all three and 0 with none.
TEST(PdfDiscovery, CandidateCountFollowsTheSetVariables) {
  Fake f;
  f.env["ProgramFiles"] = (f.dir / "pf").string();
  auto found = find_pdf_converters_from(f.sources());
  EXPECT_EQ(found.probed.at(0), "chrome-family: 3 candidate paths + PATH \u2014 none present");
}

TEST(PdfDiscovery, AppPathsValuesLoseTheirQuotes) {
  Fake f;
  auto edge = make_exe(f.dir / "Edge" / "msedge.exe");
  const std::string base = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";
  const std::string wow = "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";
  // A stale chrome entry is passed over; the quoted edge entry of the user wins.
  f.registry["0|" + base + "chrome.exe"] = (f.dir / "gone" / "chrome.exe").string();
  // The key must have the form that app_path_value builds, root number, bar and subkey, or the
  // lookup finds nothing. The quotes belong to the stored value; both the path found and the note
  // must come without them.
  f.registry["1|" + wow + "msedge.exe"] = "\"" + edge.string() + "\"";
  auto found = find_pdf_converters_from(f.sources());
  ASSERT_TRUE(found.chrome);
  EXPECT_EQ(*found.chrome, edge);
  EXPECT_EQ(found.probed.at(0), "chrome: found via App Paths (" + edge.string() + ")");
}

TEST(PdfDiscovery, BrowsersOnThePath) {
  Fake f;
  auto bin = f.dir / "bin";
  auto chromium = make_exe(bin / "chromium");
  auto brave = make_exe(bin / "brave-browser");
  make_exe(f.dir / "other" / "google-chrome");
  // The first folder does not exist and must simply be passed over. The google-chrome lies in a
  // later folder than chromium and must not win.
  f.env["PATH"] = (f.dir / "empty").string() + ":" + bin.string() + ":" + (f.dir / "other").string();
  auto found = find_pdf_converters_from(f.sources());
  ASSERT_TRUE(found.chrome && found.brave);
  EXPECT_EQ(*found.chrome, chromium);
  EXPECT_EQ(*found.brave, brave);
  EXPECT_EQ(found.probed, (std::vector<std::string>{"chrome: found via PATH (" + chromium.string() + ")", kNoWk, kNoWeasy}));
}

TEST(PdfDiscovery, ABraveAloneOnThePathLeavesChromeEmpty) {
  Fake f;
  auto brave = make_exe(f.dir / "bin" / "brave");
  f.env["PATH"] = (f.dir / "bin").string();
  auto found = find_pdf_converters_from(f.sources());
  EXPECT_FALSE(found.chrome);
  ASSERT_TRUE(found.brave);
  EXPECT_EQ(*found.brave, brave);
  // The note speaks of chrome only, so it stands although a Brave was found.
  EXPECT_EQ(found.probed.at(0), kNoneChrome0);
}

TEST(PdfDiscovery, SnapBrowsersAreNamed) {
  Fake f;
  auto snap_bin = make_exe(f.dir / "snap" / "bin" / "chromium");
  // The program lies directly in the bin folder of the snap tree, with no package folder above it;
  // the expected name equals the file name.
  f.env["PATH"] = (f.dir / "snap" / "bin").string();
  auto found = find_pdf_converters_from(f.sources());
  ASSERT_TRUE(found.chrome);
  EXPECT_EQ(*found.chrome, snap_bin);
  EXPECT_EQ(found.snap_name, "chromium");
  EXPECT_EQ(found.probed.at(1), "chrome is snap-confined (chromium) \u2014 outputs staged in SNAP_USER_COMMON");

  // A link elsewhere whose target lies in the snap tree: the name is the first folder below it.
  Fake g;
  auto real = make_exe(g.dir / "snap" / "chromium" / "current" / "usr" / "lib" / "chromium" / "chrome");
  std::filesystem::create_directories(g.dir / "usr-bin");
  // Neither the link's name, chromium-browser, nor the target's, chrome, is the expected answer.
  // It has to come from the resolved target, whose path below the snap root starts with chromium.
  std::filesystem::create_symlink(real, g.dir / "usr-bin" / "chromium-browser");
  g.env["PATH"] = (g.dir / "usr-bin").string();
  auto linked = find_pdf_converters_from(g.sources());
  EXPECT_EQ(linked.snap_name, "chromium");

  // The counterpart: the same program name outside the snap tree gives no snap name. Three notes
  // remain, one for the browser found and one for each missing converter.
  Fake h;
  make_exe(h.dir / "bin" / "chromium");
  h.env["PATH"] = (h.dir / "bin").string();
  auto plain = find_pdf_converters_from(h.sources());
  EXPECT_FALSE(plain.snap_name);
  EXPECT_EQ(plain.probed.size(), 3u);
}

TEST(PdfDiscovery, ConvertersOverTheCapturedPathThenTheFixedFolders) {
  Fake f;
  auto login_wk = make_exe(f.dir / "login" / "wkhtmltopdf");
  make_exe(f.dir / "own" / "wkhtmltopdf");
  make_exe(f.dir / "own" / "weasyprint", false);  // not executable: not a match
  auto fixed_weasy = make_exe(f.dir / "usr-local-bin" / "weasyprint");
  // The captured PATH goes first, so the wkhtmltopdf in login wins over the one in own. It holds
  // no weasyprint, which leaves that search to the fixed folder.
  f.captured = (f.dir / "login").string();
  f.env["PATH"] = (f.dir / "own").string();
  auto found = find_pdf_converters_from(f.sources());
  EXPECT_EQ(found.wkhtmltopdf, login_wk);
  EXPECT_EQ(found.weasyprint, fixed_weasy);
  // A converter that is found leaves no note, so the browser line is the only one.
  EXPECT_EQ(found.probed, (std::vector<std::string>{kNoneChrome0}));

  // Without a captured PATH the process's own is used.
  f.captured.reset();
  auto own = find_pdf_converters_from(f.sources());
  EXPECT_EQ(own.wkhtmltopdf, f.dir / "own" / "wkhtmltopdf");
}

TEST(PdfDiscovery, TheRealMachineHasItsMakers) {
  // scripts/install-deps puts all three on this machine.
  test::TempHome home;
  auto sources = relay::system_discovery_sources();
  // Pins the captured PATH so that the result does not depend on the login setup of whoever runs
  // the tests.
  sources.captured_path = [] { return std::optional<std::string>("/usr/bin:/bin"); };
  auto found = find_pdf_converters_from(sources);
  EXPECT_EQ(found.chrome, std::filesystem::path("/usr/bin/chromium"));
  EXPECT_EQ(found.wkhtmltopdf, std::filesystem::path("/usr/bin/wkhtmltopdf"));
  EXPECT_EQ(found.weasyprint, std::filesystem::path("/usr/bin/weasyprint"));
}
