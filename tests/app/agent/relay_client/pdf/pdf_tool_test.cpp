/*
 * Drives the PDF tool from Markdown to a finished file, mostly with shell scripts standing in for
 * browsers and converters. The fixture feeds the tool's hooks from its fields found and forced, so
 * a test sets these, calls run, and then looks at the result, the scripts' run logs and the
 * folders left behind. This covers the order of makers, forced choices, retries, time limits,
 * cancelling and the exact error text. The last tests print with the makers installed on the
 * machine and compare the text, colours or page pictures of the result.
 */
#include "agent/relay_client/pdf/pdf.h"
#include "agent/relay_client/pdf/pdf_html.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <thread>

#include "pdf_checks.h"
#include "support/temp_home.h"

using namespace drav;
using namespace std::chrono_literals;
using relay::PdfConverters;

namespace {

// Holds no single quote, which lets it stand between single quotes in a script. Tests compare the
// delivered file with these bytes.
constexpr const char* kMiniPdf =
    "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj 2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj "
    "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 10 10]>>endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n";

// A maker made of a shell script. Browsers find their output in --print-to-pdf=, converters
// in their second argument. Each run appends a line to `<name>.runs`.
struct Maker {
  std::filesystem::path path;
  std::filesystem::path runs;
  // Counts newlines, one for each start of the script. A script that never ran has no log, which
  // the tests expect to read as zero.
  int run_count() const {
    std::string s = test::read_bytes(runs);
    return int(std::count(s.begin(), s.end(), '\n'));
  }
};

// The script logs its arguments before the body runs, so a run that later fails, hangs or is
// killed still counts. OUT is set by then: it comes from --print-to-pdf= if given, else from the
// second argument. The body decides the output, the error text and the exit code.
Maker make_maker(const std::filesystem::path& dir, const std::string& name, const std::string& body) {
  Maker m{dir / name, dir / (name + ".runs")};
  std::string script = "#!/bin/sh\necho \"$*\" >> '" + m.runs.string() +
                       "'\nOUT=\nfor a in \"$@\"; do case \"$a\" in --print-to-pdf=*) OUT=\"${a#--print-to-pdf=}\";; esac; "
                       "done\n[ -n \"$OUT\" ] || OUT=\"$2\"\n" + body + "\n";
  test::write_bytes(m.path, script);
  ::chmod(m.path.c_str(), 0755);
  return m;
}

// The PDF goes in as an argument of printf, not as its format, because its percent signs would
// otherwise be read as conversions. The closing exit 0 also keeps any lines placed after it from
// running.
const std::string kWritesPdf = std::string("printf '%s' '") + kMiniPdf + "' > \"$OUT\"\nexit 0";

struct ToolFixture : ::testing::Test {
  test::TempHome home;
  test::TempDir makers;
  test::TempDir work;
  // Must stay below home, since members are initialised in the order of their declaration.
  std::filesystem::path tmp = home.home() / "tmp";
  PdfConverters found;
  std::optional<std::string> forced;
  std::atomic<bool> cancel{false};

  // Pointing TMPDIR at a folder of this test makes the tool's scratch folders countable. The two
  // probe notes reappear at the end of each "all PDF backends failed" message.
  void SetUp() override {
    std::filesystem::create_directories(tmp);
    home.set_env("TMPDIR", tmp.string());
    found.probed = {"note one", "note two"};
  }

  // The hooks read found and forced at the time of the call, so a test can change them between two
  // runs. The cancel flag is not reset here: once set, it also holds for later runs in the same
  // test.
  Result<std::string> run(const std::string& md = "# Heading\n\nBody text.",
                          std::chrono::milliseconds limit = 10s) {
    relay::PdfToolHooks hooks;
    hooks.discover = [this] { return found; };
    hooks.forced_backend = [this] { return forced; };
    hooks.run_limit = limit;
    return relay::create_pdf_with(md, "Doc", work.path(), output(), cancel, hooks);
  }

  // The fixture does not create the folder "out", so a successful run has to make it. Some tests
  // put something else in its place to force a write error.
  std::filesystem::path output() const { return work / "out" / "doc.pdf"; }

  // Adds one for each entry whose name has the tool's prefix, as a true comparison counts as 1.
  int scratch_folders_left() const {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(tmp)) n += e.path().filename().string().starts_with("drav-pdf-");
    return n;
  }
};

}  // namespace

using PdfTool = ToolFixture;

// The page build passes the run limit: no page maker is started, each gets its entry, and the
// built-in maker, which needs no page, still writes the file. A cancel during the build ends
// the call as before a maker.
TEST_F(PdfTool, PageBuildKeepsTheMakersLimitAndCancel) {
  Maker chrome = make_maker(makers.path(), "chrome", kWritesPdf);
  found.chrome = chrome.path;
  const std::string md = "```cpp\nint a = 1;\nint b = 2;\n```\n";
  // A negative limit has passed before the build begins, which makes the timeout certain without a
  // slow page or a wait.
  auto late = run(md, -1ms);
  ASSERT_TRUE(late) << late.error().message;
  EXPECT_EQ(*late, "builtin");
  EXPECT_EQ(chrome.run_count(), 0);
  // Forcing chrome takes the built-in maker out of the run, so the same late build now ends in an
  // error that names chrome, though its script was not started.
  forced = "chrome";
  auto forced_late = run(md, -1ms);
  ASSERT_FALSE(forced_late);
  EXPECT_EQ(forced_late.error().message, "all PDF backends failed \u2014 chrome (" + chrome.path.string() +
                                             "): page build timed out after -0.001s | probed: note one; note two");
  // With the flag set beforehand the answer is the bare word "cancelled", without the list of
  // makers, even though one is forced.
  cancel = true;
  auto cancelled = run(md);
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error().message, "cancelled");
  EXPECT_EQ(chrome.run_count(), 0);
}

// " Chrome " matches after trimming and without regard to case. A forced maker that fails is
// final: the working wkhtmltopdf is not tried and the built-in maker does not step in. The newline
// after boom is trimmed from the message.
TEST_F(PdfTool, ForcedNameIsTrimmedAndRunsThatMakerAlone) {
  Maker chrome = make_maker(makers.path(), "chrome", "echo boom >&2\nexit 1");
  Maker wk = make_maker(makers.path(), "wkhtmltopdf", kWritesPdf);
  found.chrome = chrome.path;
  found.wkhtmltopdf = wk.path;
  forced = " Chrome ";
  auto r = run();
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message, "all PDF backends failed \u2014 chrome (" + chrome.path.string() +
                           "): exit=Some(1): boom | probed: note one; note two");
  EXPECT_EQ(chrome.run_count(), 1);
  EXPECT_EQ(wk.run_count(), 0);
  EXPECT_EQ(scratch_folders_left(), 0);
}

// An unknown name is reported trimmed and in lower case, so "Safari" reads safari. A known name
// that was not found is trimmed but keeps its spelling, as in "Brave". Neither case falls back to
// another maker, hence no output file.
TEST_F(PdfTool, ForcedNamesThatCannotRun) {
  struct Case {
    std::optional<std::string> value;
    std::string error;
  } cases[] = {
      {"Safari", "DRAV_PDF_BACKEND=safari is not a backend (use chrome|wkhtmltopdf|weasyprint|brave|builtin)"},
      {" Brave ", "DRAV_PDF_BACKEND=Brave was forced but that renderer was not discovered on this machine"},
      {"WKHTMLTOPDF", "DRAV_PDF_BACKEND=WKHTMLTOPDF was forced but that renderer was not discovered on this machine"},
  };
  for (const Case& c : cases) {
    forced = c.value;
    auto r = run();
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message, c.error);
    EXPECT_FALSE(std::filesystem::exists(output()));
  }
}

TEST_F(PdfTool, ForcedBuiltinSkipsTheBrowser) {
  Maker chrome = make_maker(makers.path(), "chrome", kWritesPdf);
  found.chrome = chrome.path;
  forced = "builtin";
  auto r = run();
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(*r, "builtin");
  EXPECT_EQ(chrome.run_count(), 0);
  EXPECT_TRUE(test::qpdf_ok(output()));
  EXPECT_NE(test::pdf_text(output()).find("Heading"), std::string::npos);
}

// Success takes more than exit code 0: chrome leaves no file and wkhtmltopdf writes something that
// is not a PDF, and both are passed over. A forced value of blanks counts as none.
TEST_F(PdfTool, BlankForcedValueKeepsTheAutomaticOrder) {
  Maker chrome = make_maker(makers.path(), "chrome", "exit 0");  // exit 0 without a file
  Maker wk = make_maker(makers.path(), "wkhtmltopdf", "printf 'not a pdf' > \"$OUT\"\nexit 0");
  Maker weasy = make_maker(makers.path(), "weasyprint", kWritesPdf);
  found.chrome = chrome.path;
  found.wkhtmltopdf = wk.path;
  found.weasyprint = weasy.path;
  forced = "  \t ";
  auto r = run();
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(*r, "weasyprint");
  EXPECT_EQ(test::read_bytes(output()), kMiniPdf);
  EXPECT_EQ(chrome.run_count(), 1);
  EXPECT_EQ(wk.run_count(), 1);
  // The converter got exactly the page and the output file.
  std::string args = test::read_bytes(weasy.runs);
  // The anchors at both ends make this cover the whole log: one run with exactly two arguments.
  // Both paths lie in the scratch folder, so the converter never writes to the final place itself.
  EXPECT_TRUE(std::regex_search(args, std::regex("^" + tmp.string() + "/drav-pdf-[0-9]+-[0-9a-f]+/doc\\.html " +
                                                 tmp.string() + "/drav-pdf-[0-9]+-[0-9a-f]+/out\\.pdf\n$")))
      << args;
  EXPECT_EQ(scratch_folders_left(), 0);
}

// Each maker fails in its own way, and the entries follow the order in which they were tried. Exit
// code 0 with no error text leaves nothing after the colon, a maker ended by a signal has no exit
// code and reads exit=None, and a missing program is a launch failure.
TEST_F(PdfTool, EveryFailureIsListedWithTheProbes) {
  Maker chrome = make_maker(makers.path(), "chrome", "exit 0");
  Maker wk = make_maker(makers.path(), "wkhtmltopdf", "printf 'not a pdf' > \"$OUT\"\necho 'bad html' >&2\nexit 0");
  Maker brave = make_maker(makers.path(), "brave", "echo crashed >&2\nkill -9 $$");
  found.chrome = chrome.path;
  found.wkhtmltopdf = wk.path;
  found.weasyprint = makers / "no-such-weasyprint";
  found.brave = brave.path;
  // The built-in maker fails too: its output path lies below a file.
  test::write_bytes(work / "out", "a file, not a folder");
  auto r = run();
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message, "all PDF backends failed \u2014 chrome (" + chrome.path.string() + "): exit=Some(0):  | wkhtmltopdf (" +
                           wk.path.string() + "): exit=Some(0): bad html | weasyprint (" +
                           (makers / "no-such-weasyprint").string() +
                           "): failed to launch: No such file or directory | brave (" + brave.path.string() +
                           "): exit=None: crashed | builtin (drav-typeset): write " + output().string() +
                           ": Not a directory | probed: note one; note two");
  EXPECT_EQ(scratch_folders_left(), 0);
}

TEST_F(PdfTool, SandboxRetryRunsOnceWithNoSandbox) {
  // When the flag is present the script writes the PDF and exits inside the case, so the error
  // lines below are reached only by the first run, without the flag.
  Maker chrome = make_maker(makers.path(), "chrome",
                            "case \"$*\" in *--no-sandbox*) " + kWritesPdf +
                                ";; esac\necho 'Failed to move to new namespace: PID namespaces supported' >&2\nexit 1");
  found.chrome = chrome.path;
  auto r = run();
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(*r, "chrome");
  EXPECT_EQ(chrome.run_count(), 2);
  std::string runs = test::read_bytes(chrome.runs);
  std::string first = runs.substr(0, runs.find('\n'));
  // Skips the newline that ends the first log line, leaving the arguments of the second run.
  std::string second = runs.substr(first.size() + 1);
  EXPECT_EQ(first.find("--no-sandbox"), std::string::npos) << first;
  EXPECT_NE(second.find("--no-sandbox --print-to-pdf="), std::string::npos) << second;

  // This maker fails with a sandbox message both times. Two runs show that the retry is not
  // repeated, and the single entry in the error carries the message once.
  Maker stubborn = make_maker(makers.path(), "stubborn", "echo 'zygote could not fork' >&2\nexit 1");
  found.chrome = stubborn.path;
  forced = "chrome";
  auto again = run();
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(stubborn.run_count(), 2);
  EXPECT_NE(again.error().message.find("chrome (" + stubborn.path.string() + "): exit=Some(1): zygote could not fork |"),
            std::string::npos)
      << again.error().message;
}

// The counterpart of the sandbox test: the exit code is the same, but the error text gives no hint
// of the sandbox, so a second start would be pointless.
TEST_F(PdfTool, NoRetryWithoutASandboxMessage) {
  Maker chrome = make_maker(makers.path(), "chrome", "echo 'some other failure' >&2\nexit 1");
  found.chrome = chrome.path;
  forced = "chrome";
  EXPECT_FALSE(run().has_value());
  EXPECT_EQ(chrome.run_count(), 1);
}

TEST_F(PdfTool, TimeoutKillsTheMaker) {
  Maker wk = make_maker(makers.path(), "wkhtmltopdf", "sleep 1000");
  found.wkhtmltopdf = wk.path;
  forced = "wkhtmltopdf";
  // The script sleeps far beyond the limit, so the call can return this soon only by ending it.
  // The 300 ms appear as 0.3s in the message.
  auto r = run("x", 300ms);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message, "all PDF backends failed \u2014 wkhtmltopdf (" + wk.path.string() +
                           "): timed out after 0.3s (killed) | probed: note one; note two");
}

TEST_F(PdfTool, CancelStopsBeforeTheNextMaker) {
  Maker chrome = make_maker(makers.path(), "chrome", "sleep 1000");
  Maker wk = make_maker(makers.path(), "wkhtmltopdf", kWritesPdf);
  found.chrome = chrome.path;
  found.wkhtmltopdf = wk.path;
  // The log file appears as soon as the script starts, so the flag is set while the maker is
  // running and not before it.
  std::thread stopper([this] {
    while (!std::filesystem::exists(makers / "chrome.runs")) std::this_thread::sleep_for(5ms);
    cancel.store(true);
  });
  auto start = std::chrono::steady_clock::now();
  auto r = run();
  // Joined before the first ASSERT, because a failed one returns from the test and destroying a
  // thread that is still joinable ends the process.
  stopper.join();
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message, "cancelled");
  // Five seconds is below the run limit of ten, so a pass shows that the cancel ended the maker
  // and not the timeout.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_EQ(wk.run_count(), 0);
  EXPECT_FALSE(std::filesystem::exists(output()));
  EXPECT_EQ(scratch_folders_left(), 0);
}

// With one forced maker there is no next one before which the cancel could be noticed, so it shows
// as that maker's entry in the failure list. In the automatic order the same cancel gives the bare
// word "cancelled".
TEST_F(PdfTool, CancelOfASingleForcedMakerIsItsEntry) {
  Maker chrome = make_maker(makers.path(), "chrome", "sleep 1000");
  found.chrome = chrome.path;
  forced = "chrome";
  std::thread stopper([this] {
    while (!std::filesystem::exists(makers / "chrome.runs")) std::this_thread::sleep_for(5ms);
    cancel.store(true);
  });
  auto r = run();
  stopper.join();
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message, "all PDF backends failed \u2014 chrome (" + chrome.path.string() +
                           "): cancelled | probed: note one; note two");
}

// No converter is set here, so this shows that the built-in maker respects the flag as well.
TEST_F(PdfTool, CancelledBeforeTheFirstMaker) {
  cancel.store(true);
  auto r = run();
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message, "cancelled");
}

TEST_F(PdfTool, OnlyTheBuiltinWithNothingFound) {
  found.probed.clear();
  auto r = run("# Alone\n\n| a | b |\n|---|---|\n| 1 | ok |\n");
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(*r, "builtin");
  EXPECT_TRUE(test::qpdf_ok(output()));
  // The atomic write leaves no temporary beside the file.
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(output().parent_path())) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 1);
}

TEST_F(PdfTool, FailedBuiltinWriteLeavesNoFile) {
  found.probed.clear();
  // A folder at the output path makes the final write fail after the parent folder was found
  // usable. The system's reason is left out of the comparison, and with the probes cleared the
  // message ends right after "probed: ".
  std::filesystem::create_directories(output());  // a folder where the file should go
  auto r = run();
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().message.starts_with("all PDF backends failed \u2014 builtin (drav-typeset): write " +
                                    output().string() + ": "))
      << r.error().message;
  EXPECT_TRUE(r.error().message.ends_with(" | probed: ")) << r.error().message;
  for (const auto& e : std::filesystem::directory_iterator(output().parent_path())) {
    EXPECT_EQ(e.path(), output()) << "left behind: " << e.path();
  }
}

// The real makers that scripts/install-deps installs, on the fixture report.
class PdfToolPeers : public ToolFixture, public ::testing::WithParamInterface<std::string> {};

TEST_P(PdfToolPeers, RealMakerPrintsTheReport) {
  // Replaces the scripted makers with the ones really found. Forcing the parameter makes a missing
  // maker fail the test instead of letting another one take over.
  found = relay::find_pdf_converters();
  forced = GetParam();
  std::string md = test::read_bytes(std::filesystem::path(DRAV_SOURCE_DIR) / "tests/fixtures/pdf/report.md");
  auto r = run(md, 60s);
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(*r, GetParam());
  // The fixture's folders are temporary, so the result is copied to a folder that can be looked at
  // afterwards, under a name for each maker.
  std::filesystem::path kept = test::pdf_out_dir() / ("report." + GetParam() + ".pdf");
  std::filesystem::copy_file(output(), kept, std::filesystem::copy_options::overwrite_existing);
  std::string report;
  EXPECT_TRUE(test::qpdf_ok(kept, &report)) << report;
  std::string text = test::capture("pdftotext " + test::shell_quote(kept.string()) + " -").output;
  for (const char* heading : {"Release Report", "Test results", "Findings", "Code", "Footnotes and symbols"}) {
    EXPECT_NE(text.find(heading), std::string::npos) << GetParam() << " lost " << heading;
  }
  // Pages kept as pictures for a look beside the built-in maker's.
  (void)test::capture("pdftoppm -png -r 60 " + test::shell_quote(kept.string()) + " " +
                      test::shell_quote((test::pdf_out_dir() / ("report." + GetParam())).string()));
  EXPECT_EQ(scratch_folders_left(), 0);
}

// These strings serve as the forced value and as the expected result, so they must be spelled as
// the tool reports them.
INSTANTIATE_TEST_SUITE_P(PdfTool, PdfToolPeers, ::testing::Values("chrome", "wkhtmltopdf", "weasyprint", "builtin"));

// A coloured listing prints coloured through each real page maker: Chromium by the page's
// highlight ranges, the converters by its spans. The colours are the "base16-ocean.dark" theme's
// for keywords and numbers; an uncoloured print, or code left hidden, shows none of them.
class PdfToolCodeColours : public ToolFixture, public ::testing::WithParamInterface<std::string> {};

TEST_P(PdfToolCodeColours, CodeIsColouredInThePrint) {
  found = relay::find_pdf_converters();
  forced = GetParam();
  std::string code;
  // Forty lines, each with a keyword and numbers, put enough coloured pixels on the first page to
  // pass the threshold of 200. The last line, total_39, is looked for in the text to show that the
  // listing was not cut short.
  for (int i = 0; i < 40; ++i) code += "return 4242 + total_" + std::to_string(i) + ";\n";
  auto r = run("# Listing\n\n```cpp\n" + code + "```\n", 60s);
  ASSERT_TRUE(r.has_value()) << r.error().message;
  std::string text = test::capture("pdftotext " + test::shell_quote(output().string()) + " -").output;
  EXPECT_NE(text.find("return 4242 + total_39;"), std::string::npos) << text;
  const auto pixels = test::first_page_pixels(output(), work / "page");
  ASSERT_FALSE(pixels.empty());
  EXPECT_GT(test::pixels_near(pixels, 0xb48ead), 200u) << "no keyword colour";
  EXPECT_GT(test::pixels_near(pixels, 0xd08770), 200u) << "no number colour";
}

// The built-in maker is left out, since this test is about how the page's colours print and that
// maker needs no page.
INSTANTIATE_TEST_SUITE_P(PdfTool, PdfToolCodeColours, ::testing::Values("chrome", "wkhtmltopdf", "weasyprint"));

// A long listing is written in blocks of lines for the browser's sake; printed, it must look
// exactly as the single code element of one inline run prints, page breaks included. The
// first lines are long enough to wrap, each moving every page break one line across the
// blocks' edges, so the breaks fall one line after an edge, one before and before the last line.
TEST(PdfListingBlocks, PrintLikeOneCodeElement) {
  const std::optional<std::filesystem::path> browser = relay::find_pdf_converters().chrome;
  ASSERT_TRUE(browser) << "no headless Chromium (scripts/install-deps installs it)";
  test::TempDir dir;
  // The page rasters of a PDF, one hash each: equal pages give equal pictures.
  auto pages_of = [&](const std::string& page, const std::string& name) {
    const std::filesystem::path html = dir / (name + ".html"), pdf = dir / (name + ".pdf");
    test::write_bytes(html, page);
    relay::PrintJob job{*browser, dir / (name + "-scratch"), pdf, html, nullptr};
    auto run = relay::run_headless_print(job, {"--no-sandbox"}, std::chrono::seconds(60));
    EXPECT_TRUE(run && run->exit_code == 0) << name << (run ? run->stderr_text : run.error().message);
    (void)test::capture("pdftoppm -r 40 " + test::shell_quote(pdf.string()) + " " + test::shell_quote((dir / name).string()));
    std::vector<std::string> pictures;
    // The picture tool pads page numbers with zeros to a width that depends on the page count, so
    // page 1 may end in -1, -01 or -001. Each width up to three digits is tried, and the first
    // number without a file ends the list.
    for (int p = 1;; ++p) {
      std::string digits = std::to_string(p);
      std::filesystem::path ppm;
      for (std::size_t width = digits.size(); width <= 3 && ppm.empty(); ++width) {
        const std::filesystem::path candidate =
            dir / (name + "-" + std::string(width - digits.size(), '0') + digits + ".ppm");
        if (std::filesystem::exists(candidate)) ppm = candidate;
      }
      if (ppm.empty()) break;
      pictures.push_back(test::read_bytes(ppm));
    }
    return pictures;
  };
  // All ten listings in one document per form, each from a page of its own: a browser start is
  // most of a print's time, and a listing that breaks differently shifts every later page too.
  std::string blocks_page, one_page;
  // A section's heading takes the look a page's first heading has, so it starts its page as a
  // document of its own would.
  auto add_body = [](std::string& into, const std::string& page, bool first) {
    // The first page gives the head and styles for the whole document, so it must be added first;
    // later pages add just what lies between their body tags. The end is the last closing body
    // tag, and the closing tags are left for after the loop.
    const std::size_t body = page.find("<body>") + 6, end = page.rfind("</body>");
    if (first) {
      const std::string title_rule = "body>h1:first-child{";
      const std::size_t rule = page.find(title_rule), head_end = page.find("</style>");
      ASSERT_NE(rule, std::string::npos);
      // Copies the declarations of the title rule, up to and including its closing brace, under a
      // selector for sections. The new rule goes in just before the end of the style element.
      into = page.substr(0, head_end) + "section>h1:first-child{" +
             page.substr(rule + title_rule.size(), page.find('}', rule) - rule - title_rule.size() + 1) +
             page.substr(head_end, end - head_end);
    } else {
      into += "<section style=\"break-before:page\">" + page.substr(body, end - body) + "</section>";
    }
  };
  for (int wrapped = 0; wrapped < 10; ++wrapped) {
    std::string code;
    for (int i = 0; i < 200; ++i)
      code += "  if (count_" + std::to_string(i) + " > 0x" + std::to_string(i) + ") return \"line\";  // " +
              std::string(i < wrapped ? 120 : std::size_t(i % 5), 'x') + "\n";
    const std::string md = "# Listing\n\n```cpp\n" + code + "```\n\nAfter.\n";
    const std::string page = relay::markdown_to_html(md, "T", dir.path());
    // Without this check a listing that was not split would make both documents equal and the
    // comparison would prove nothing.
    ASSERT_NE(page.find("<pre class=\"code split\"><div><code"), std::string::npos);
    ASSERT_NE(page.find("<body>"), std::string::npos);
    // The same lines as one code element of one inline run, as the page had them before.
    std::string single = page;
    auto drop = [&single](const std::string& what) {
      for (std::size_t at; (at = single.find(what)) != std::string::npos;) single.erase(at, what.size());
    };
    // The div tags go before the code tags are joined: while they stand, the end of one block's
    // code and the start of the next are not side by side and the last pattern would not match.
    drop("pre.split{orphans:1}pre.split>div{orphans:1;widows:1}pre.split>div:first-child{orphans:2}");
    drop("<div>");
    drop("</div>");
    drop("</code><code class=\"hl0\">");
    const std::string split_class = "<pre class=\"code split\">";
    single.replace(single.find(split_class), split_class.size(), "<pre class=\"code\">");
    // Catches a rewrite that missed something. If the style text or the class changed, the drop
    // above would find nothing and the word would still be here.
    ASSERT_EQ(single.find("split"), std::string::npos);
    add_body(blocks_page, page, wrapped == 0);
    add_body(one_page, single, wrapped == 0);
  }
  blocks_page += "</body></html>";
  one_page += "</body></html>";
  const auto blocks = pages_of(blocks_page, "blocks");
  const auto one = pages_of(one_page, "one");
  // Each listing runs over three pages or more.
  ASSERT_GE(one.size(), 30u);
  EXPECT_EQ(blocks.size(), one.size());
  // Runs to the shorter length so that a differing page count, already reported, does not index
  // past the end. Comparing inside EXPECT_TRUE keeps the picture bytes out of the failure message.
  for (std::size_t p = 0; p < std::min(blocks.size(), one.size()); ++p)
    EXPECT_TRUE(blocks[p] == one[p]) << "page " << p + 1 << " differs";
}
