/*
 * Tests the PDF engine from the outside: Markdown or markup goes in, the PDF is written to the
 * test's output folder, and command-line tools such as qpdf, pdftotext, pdffonts and pdftoppm
 * judge it. A parameterised suite takes each Markdown fixture through that path and also gives the
 * same markup to a second compiler run under node. Single tests cover error positions, images,
 * links, tables and the colouring of code blocks, the last by counting pixels of rendered pages.
 * The final test kills a child process after a compile and looks for leftover folders.
 */
#include "drav/typeset/typeset.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "agent/relay_client/pdf/pdf_markup.h"
#include "drav/core/image_decode.h"
#include "app/agent/relay_client/pdf/image_fixtures.h"
#include "app/agent/relay_client/pdf/pdf_checks.h"
#include "support/temp_home.h"

using namespace drav;

namespace {

std::filesystem::path fixture_dir() { return std::filesystem::path(DRAV_SOURCE_DIR) / "tests/fixtures/pdf/md"; }

// The pictures the fixtures refer to, made fresh in the base folder.
void write_fixture_images(const std::filesystem::path& base) {
  test::write_bytes(base / "gradient.png", test::png_bytes(120, 60));
  test::write_bytes(base / "photo.jpg", test::jpeg_bytes(80, 40));
  test::write_bytes(base / "PHOTO.JPEG", test::jpeg_bytes(40, 80));
  test::write_bytes(base / "dots.gif", test::gif_bytes());
  test::write_bytes(base / "logo.svg", test::svg_bytes());
  test::write_bytes(base / "pic.webp", test::webp_bytes());
  // Only the two opening bytes of a BMP file: the path exists, but there is no picture behind it
  // to decode.
  test::write_bytes(base / "pic.bmp", "BM");
}

// Returns heading texts as they stand in the source. The fixture test looks for them literally in
// the PDF's text, so a heading with inline markup, such as "# A *b*", would be searched for with
// its asterisks and not be found.
std::vector<std::string> headings_of(const std::string& md) {
  std::vector<std::string> out;
  std::istringstream in(md);
  std::string line;
  bool fenced = false;
  while (std::getline(in, line)) {
    // A fence line flips the state, which keeps "# comment" lines inside code blocks from counting
    // as headings.
    if (line.starts_with("```")) fenced = !fenced;
    if (fenced || !line.starts_with("#")) continue;
    // "## Two" gives k = 2 and yields "Two". "#tag" has no space after the marks and a bare "###"
    // has no text, so both are passed over.
    std::size_t k = line.find_first_not_of('#');
    if (k == std::string::npos || line[k] != ' ') continue;
    out.push_back(line.substr(k + 1));
  }
  return out;
}

// Success comes back as the word "compiled", so a case that should have failed shows up as a plain
// string mismatch.
std::string compile_error(const std::string& markup, const std::vector<typeset::MarkupImage>& images = {}) {
  auto pdf = relay::compile_markup_pdf(markup, images);
  return pdf ? std::string("compiled") : pdf.error().message;
}

// The markup is kept beside the PDF because the fixture test hands the very same markup and images
// to the second compiler.
struct Compiled {
  std::filesystem::path pdf;
  relay::TypesetMarkup markup;
};

// The name is both an input of the markup writer and the stem of the output file, so two callers
// sharing a name would overwrite each other's PDF. A failed compile is recorded without stopping
// the test; an empty file is then written, which later checks will meet.
Compiled compile_to_file(const std::string& md, const std::string& name, const std::filesystem::path& base) {
  Compiled c;
  c.markup = relay::markdown_to_typeset_markup(md, name, base);
  auto pdf = relay::compile_markup_pdf(c.markup.markup, c.markup.images);
  EXPECT_TRUE(pdf.has_value()) << (pdf ? "" : pdf.error().message);
  c.pdf = test::pdf_out_dir() / (name + ".typeset.pdf");
  test::write_bytes(c.pdf, pdf.value_or(""));
  return c;
}

// The font files the engine carries or is given: nothing else may show in a PDF.
const std::regex kOwnFont("^[A-Z]{6}\\+(LiberationSans(-Bold|-Italic|-BoldItalic)?|Hack-Regular|DejaVuSans|Symbola)$");

// Reads the table of pdffonts, skipping its two header lines. The first word of a row is the font
// name, which must be a six-letter subset tag, a plus sign and one of the allowed fonts. The
// paired "yes yes" is looked for as the neighbouring columns for embedded and subset.
void expect_only_embedded_subsets(const std::filesystem::path& pdf) {
  std::istringstream lines(test::pdf_fonts(pdf));
  std::string line;
  int fonts = 0;
  while (std::getline(lines, line)) {
    if (line.starts_with("name") || line.starts_with("----") || line.empty()) continue;
    std::istringstream words(line);
    std::string name;
    words >> name;
    EXPECT_TRUE(std::regex_match(name, kOwnFont)) << pdf << ": " << line;
    EXPECT_NE(line.find(" yes yes "), std::string::npos) << pdf << ": " << line;
    ++fonts;
  }
  // A table without rows would pass the loop untouched, so at least one font is required.
  EXPECT_GT(fonts, 0) << pdf;
}

}  // namespace

// The parameter is a fixture's file name without ".md".
class TypesetEngineFixture : public ::testing::TestWithParam<std::string> {};

TEST_P(TypesetEngineFixture, CompilesUnderTheOracleAndOurs) {
  test::TempDir base;
  write_fixture_images(base.path());
  std::string md = test::read_bytes(fixture_dir() / (GetParam() + ".md"));
  ASSERT_FALSE(md.empty());
  Compiled c = compile_to_file(md, GetParam(), base.path());

  std::string report;
  EXPECT_TRUE(test::qpdf_ok(c.pdf, &report)) << report;
  expect_only_embedded_subsets(c.pdf);
  // Headings come out in the order they were written.
  std::string text = test::capture("pdftotext " + test::shell_quote(c.pdf.string()) + " -").output;
  std::size_t at = 0;
  for (const std::string& h : headings_of(md)) {
    // Each search starts behind the previous heading, so a repeated heading needs a second
    // occurrence. One that is missing leaves the start where it was, and the headings after it are
    // still checked.
    std::size_t found = text.find(h, at);
    EXPECT_NE(found, std::string::npos) << GetParam() << ": heading \"" << h << "\" missing or out of order";
    if (found != std::string::npos) at = found + h.size();
  }

  // The independent compiler accepts the same markup with the same images.
  test::TempDir oracle;
  test::write_bytes(oracle / "main.typ", c.markup.markup);
  // Image names start with a slash, which has to go: joining a path with an absolute one discards
  // the left side, and the file would land in the root folder. "/img1.png" becomes
  // images/img1.png.
  for (const auto& img : c.markup.images) test::write_bytes(oracle / "images" / img.name.substr(1), img.bytes);
  // A fixture without pictures writes none, yet the folder's path is passed to the checker all the
  // same.
  std::filesystem::create_directories(oracle / "images");
  test::Captured verdict = test::capture("node " + test::shell_quote(std::string(DRAV_SOURCE_DIR) + "/tests/peers/typst-check.js") +
                                         " " + test::shell_quote((oracle / "main.typ").string()) + " " +
                                         test::shell_quote((oracle / "images").string()));
  // The exit status alone is not relied on: the output must also be free of "error:" and report a
  // page count, which shows that the document was really laid out.
  EXPECT_EQ(verdict.status, 0) << verdict.output;
  EXPECT_EQ(verdict.output.find("error:"), std::string::npos) << verdict.output;
  EXPECT_NE(verdict.output.find("pages: "), std::string::npos) << verdict.output;
}

INSTANTIATE_TEST_SUITE_P(TypesetEngine, TypesetEngineFixture, ::testing::ValuesIn([] {
                           std::vector<std::string> names;
                           for (const auto& e : std::filesystem::directory_iterator(fixture_dir())) {
                             if (e.path().extension() == ".md") names.push_back(e.path().stem().string());
                           }
                           // A directory listing has no defined order; sorting gives the tests the
                           // same order on every machine.
                           std::sort(names.begin(), names.end());
                           return names;
                         }()),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores, so
                           // "03-simple-table" becomes "F03_simple_table". Two stems that differ
                           // only in punctuation would collide here.
                           std::string n = "F" + info.param;
                           for (char& ch : n) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return n;
                         });

// The fixture suite is built from the folder, so a moved or renamed folder would run nothing.
TEST(TypesetEngine, FixtureFolderHoldsEveryKindOfContent) {
  for (const char* stem : {"03-simple-table", "06-footnotes", "07-nested-lists", "10-code-blocks", "12-callouts",
                           "16-images-png", "17-images-jpeg", "18-images-gif-svg", "19-images-webp", "21-emoji",
                           "22-greek", "23-cyrillic"}) {
    EXPECT_TRUE(std::filesystem::is_regular_file(fixture_dir() / (std::string(stem) + ".md"))) << stem;
  }
}

// Positions are line:column, both counted from 1. In "#strike[abc" the open bracket is the eighth
// character, hence 1:8. Columns count characters and not bytes: in the case with two accented
// letters the '#' is reported at 4, though it is the sixth byte. Input that ends too early, as in
// the #raw case, is reported just past its last character.
TEST(TypesetEngine, ErrorsNameTheirPosition) {
  struct Case {
    std::string markup;
    std::string error;
  } cases[] = {
      {"#strike[abc", "1:8: unclosed delimiter"},
      {"text\n#image(\"/img9.png\", width: 100%)", "2:8: file not found (searched at /img9.png)"},
      {"#foo(1)", "1:2: unknown variable: foo"},
      {"a\n#text(size: \"x\")[b]", "2:7: expected a length"},
      {"#raw(\"x\"", "1:9: unclosed delimiter"},
      {"#text(fill: rgb(\"#12\"))[x]", "1:17: invalid hex color: #12"},
      {"*bold", "1:1: unclosed delimiter"},
      {"a ] b", "1:3: unexpected closing bracket"},
      {"an [ open", "1:4: unexpected opening bracket"},
      {"#set page(margin: 1pt)", "1:11: expected a dictionary of margins"},
      {"#box(depth: 2pt)[x]", "1:6: unexpected argument: depth"},
      {"$x$", "1:1: math is not supported"},
      {"\u00e9\u00e9 #", "1:4: expected an expression after '#'"},
      {"#block[#set text(size: 2pt)]", "1:8: set rules are only supported at the top level"},
      {"ok\n\xe9\xff", "2:1: the markup is not valid UTF-8"},
      {"#text(size: 99999999999pt)[x]", "1:13: number too large"},
      {"#heading(level: 99999999999999999999)[x]", "1:17: number too large"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compile_error(c.markup), "drav-typeset compile: " + c.error) << c.markup;
  }
}

TEST(TypesetEngine, OnlyWhatTheMarkupWriterEmitsIsAccepted) {
  // No markup shorthands: these stay text.
  test::TempDir dir;
  // After C++ escaping the Markdown reads "2024\." and "\=", so this half takes the route through
  // the markup writer and its handling of literal punctuation.
  Compiled c = compile_to_file("2024\\. Results\n\n\\= not a heading", "shorthands", dir.path());
  std::string text = test::pdf_text(c.pdf);
  EXPECT_NE(text.find("2024. Results"), std::string::npos) << text;
  EXPECT_NE(text.find("= not a heading"), std::string::npos) << text;
  // This half skips the writer and gives the engine bare lines, which full Typst would read as a
  // numbered item and a heading.
  auto direct = relay::compile_markup_pdf("2024. Results\n= Title", {});
  ASSERT_TRUE(direct.has_value()) << direct.error().message;
  auto path = test::pdf_out_dir() / "no-shorthand.pdf";
  test::write_bytes(path, *direct);
  text = test::pdf_text(path);
  EXPECT_NE(text.find("2024. Results"), std::string::npos) << text;
  EXPECT_NE(text.find("= Title"), std::string::npos) << text;
}

TEST(TypesetEngine, EmptyDocumentIsOneValidPage) {
  test::TempDir dir;
  // The document's name is empty as well, so neither a title nor any text is there to fill the
  // page.
  Compiled c = compile_to_file("", "", dir.path());
  EXPECT_TRUE(test::qpdf_ok(c.pdf));
  EXPECT_EQ(test::pdf_pages(c.pdf), 1);
}

TEST(TypesetEngine, EmojiComeFromTheSymbolFont) {
  test::TempDir dir;
  Compiled c = compile_to_file("# Launch \U0001F680\n\nAll good \u2705", "emoji", dir.path());
  std::string fonts = test::pdf_fonts(c.pdf);
  // The plus sign closes the subset tag in front of the font name. The check after this one asks
  // for the character itself in the extracted text, so it must survive as text and not just as a
  // drawn shape.
  EXPECT_NE(fonts.find("+Symbola"), std::string::npos) << fonts;
  EXPECT_NE(test::pdf_text(c.pdf).find("\U0001F680"), std::string::npos);
}

TEST(TypesetEngine, ImagesKeepTheirKinds) {
  test::TempDir dir;
  write_fixture_images(dir.path());
  Compiled c = compile_to_file("# Pictures\n\n![](photo.jpg)\n\n![](gradient.png)\n\n![](dots.gif)\n\n![](logo.svg)\n",
                               "image-kinds", dir.path());
  test::Captured list = test::capture("pdfimages -list " + test::shell_quote(c.pdf.string()));
  // The JPEG goes in as its own bytes; the PNG and GIF as pixels; the SVG as vectors.
  std::istringstream lines(list.output);
  std::string line;
  std::vector<std::string> encodings;
  while (std::getline(lines, line)) {
    std::istringstream w(line);
    std::string page, num, type, width, height, color, comp, bpc, enc;
    // The dashed rule has too few words to parse and is dropped here. The heading line does parse,
    // but its third word is "type", so the next test removes it along with entries such as soft
    // masks.
    if (!(w >> page >> num >> type >> width >> height >> color >> comp >> bpc >> enc)) continue;
    if (type != "image") continue;
    encodings.push_back(width + "x" + height + ":" + enc);
  }
  // Sorted as strings, so "120x60" comes before "2x2". The order in which pictures were drawn
  // plays no part, and the SVG must add no fourth entry.
  std::sort(encodings.begin(), encodings.end());
  EXPECT_EQ(encodings, (std::vector<std::string>{"120x60:image", "2x2:image", "80x40:jpeg"})) << list.output;
}

TEST(TypesetEngine, UnreferencedImagesChangeNothing) {
  test::TempDir dir;
  auto m = relay::markdown_to_typeset_markup("# Same\n\nText.", "T", dir.path());
  auto plain = relay::compile_markup_pdf(m.markup, {});
  // Nothing in the markup mentions this name, so the extra image must not reach the PDF. Text and
  // image list are compared rather than bytes, so the test does not demand identical files.
  auto extra = relay::compile_markup_pdf(m.markup, {{"/img999.png", test::png_bytes()}});
  ASSERT_TRUE(plain && extra);
  auto a = test::pdf_out_dir() / "unreferenced-a.pdf";
  auto b = test::pdf_out_dir() / "unreferenced-b.pdf";
  test::write_bytes(a, *plain);
  test::write_bytes(b, *extra);
  EXPECT_EQ(test::pdf_text(a), test::pdf_text(b));
  EXPECT_EQ(test::capture("pdfimages -list " + b.string()).output, test::capture("pdfimages -list " + a.string()).output);
}

TEST(TypesetEngine, LongTablesRepeatTheirHeader) {
  test::TempDir dir;
  std::string md = test::read_bytes(fixture_dir() / "05-long-table.md");
  Compiled c = compile_to_file(md, "long-table-header", dir.path());
  int pages = test::pdf_pages(c.pdf);
  // With three pages the loop below still has page 2 to look at; with fewer it would check
  // nothing.
  ASSERT_GE(pages, 3);
  // The first and the last page are left out; each page between them must repeat the header word.
  for (int p = 2; p <= pages - 1; ++p) {
    std::string text = test::capture("pdftotext -f " + std::to_string(p) + " -l " + std::to_string(p) + " " +
                                     test::shell_quote(c.pdf.string()) + " -").output;
    EXPECT_NE(text.find("Owner"), std::string::npos) << "page " << p << ":\n" << text;
  }
}

TEST(TypesetEngine, LinksBecomeUriAnnotations) {
  test::TempDir dir;
  Compiled c = compile_to_file("See [the site](https://example.com/a?b=1).", "links", dir.path());
  auto qdf = dir / "links.qdf.pdf";
  // The QDF form writes objects out as uncompressed text, and disabling object streams keeps them
  // out of packed containers. Without both, the byte searches below could miss a link that is
  // there.
  test::Captured r = test::capture("qpdf --qdf --object-streams=disable " + test::shell_quote(c.pdf.string()) + " " +
                                   test::shell_quote(qdf.string()));
  ASSERT_EQ(r.status, 0) << r.output;
  std::string bytes = test::read_bytes(qdf);
  EXPECT_NE(bytes.find("/URI (https://example.com/a?b=1)"), std::string::npos);
  EXPECT_NE(bytes.find("/Subtype /Link"), std::string::npos);
}

TEST(TypesetEngine, TallPicturesFitThePage) {
  test::TempDir dir;
  // At 150 times as tall as wide, the picture's height is what limits its scale.
  test::write_bytes(dir / "tall.png", test::png_bytes(20, 3000));
  Compiled c = compile_to_file("![](tall.png)", "tall-image", dir.path());
  // Title page, then the picture on a page of its own, scaled to the page's height.
  EXPECT_EQ(test::pdf_pages(c.pdf), 2);
  EXPECT_TRUE(test::qpdf_ok(c.pdf));
}

namespace {

// Pixels of the first page, rendered by poppler at 72 dpi.
int count_pixels_near(const std::filesystem::path& pdf, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  // No extension here: with -singlefile pdftoppm adds ".png" itself, and the load below appends
  // the same.
  auto png = pdf.parent_path() / (pdf.stem().string() + "-page");
  test::Captured c = test::capture("pdftoppm -png -r 72 -f 1 -l 1 -singlefile " + test::shell_quote(pdf.string()) +
                                   " " + test::shell_quote(png.string()));
  EXPECT_EQ(c.status, 0) << c.output;
  auto img = core::load_image_file_capped(png.string() + ".png");
  EXPECT_TRUE(img.has_value());
  // A result of -1 fails callers that expect more than some count as well as those that expect
  // exactly 0.
  if (!img) return -1;
  int n = 0;
  for (std::size_t k = 0; k + 3 < img->rgba.size(); k += 4) {
    // Each channel must lie within 39 of the wanted value, which leaves room for softened glyph
    // edges. Against pure red, (220, 30, 30) counts and (255, 50, 0) does not.
    if (std::abs(img->rgba[k] - r) < 40 && std::abs(img->rgba[k + 1] - g) < 40 && std::abs(img->rgba[k + 2] - b) < 40) ++n;
  }
  return n;
}

// Text of `code` as one C code block coloured by `colourer`, made into a PDF named `name` in the
// test's PDF folder; the words poppler finds in it with their boxes ("" when it was not made).
std::string code_block_word_boxes(std::string_view code, const typeset::CodeColorizer& colourer, const std::string& name) {
  std::string escaped;
  // Line feeds are the only thing escaped, so the code must hold no quote or backslash; either
  // would change the string literal it is placed in.
  for (char ch : code) escaped += ch == '\n' ? std::string("\\n") : std::string(1, ch);
  // The preamble ends inside an open content bracket; "Code]" supplies that content and closes it,
  // so the code block starts outside.
  const std::string markup =
      std::string(relay::kMarkupPreamble) + "Code]\n#raw(block: true, lang: \"c\", \"" + escaped + "\")\n";
  auto pdf = typeset::compile_markup_pdf(markup, {}, {}, colourer);
  EXPECT_TRUE(pdf.has_value()) << (pdf ? "" : pdf.error().message);
  if (!pdf) return {};
  const auto path = test::pdf_out_dir() / name;
  test::write_bytes(path, *pdf);
  return test::capture("pdftotext -bbox " + test::shell_quote(path.string()) + " -").output;
}

}  // namespace

TEST(TypesetEngine, CodeBlocksTakeTheColourersSpans) {
  std::string markup = std::string(relay::kMarkupPreamble) + "Code]\n#raw(block: true, lang: \"c\", \"int main(void);\\nreturn 0;\")\n";
  auto red = [](std::string_view, std::string_view code) {
    std::vector<std::vector<typeset::CodeSpan>> lines;
    std::size_t nl = code.find('\n');
    // The span keeps its line feed: joined together, the spans must spell the code exactly or the
    // engine ignores them. Its fields are the text, an optional colour and then two flags, the
    // first of them for bold.
    lines.push_back({{std::string(code.substr(0, nl + 1)), 0xff0000u, true, false}});
    lines.push_back({{std::string(code.substr(nl + 1)), std::nullopt, false, false}});
    return lines;
  };
  auto wrong = [](std::string_view, std::string_view) {
    return std::vector<std::vector<typeset::CodeSpan>>{{{"something else", 0xff0000u, false, false}}};
  };
  // The markup is the same for the three runs, so a difference in pixel counts can only come from
  // the colourer.
  auto compile_with = [&](const typeset::CodeColorizer& colorize, const std::string& name) {
    auto pdf = typeset::compile_markup_pdf(markup, {}, {}, colorize);
    EXPECT_TRUE(pdf.has_value());
    auto path = test::pdf_out_dir() / (name + ".pdf");
    test::write_bytes(path, pdf.value_or(""));
    return path;
  };
  EXPECT_GT(count_pixels_near(compile_with(red, "code-colour-red"), 255, 0, 0), 20);
  // Spans that do not spell the code are not trusted: the block stays in its text colour.
  EXPECT_EQ(count_pixels_near(compile_with(wrong, "code-colour-wrong"), 255, 0, 0), 0);
  auto plain = compile_with({}, "code-colour-none");
  EXPECT_EQ(count_pixels_near(plain, 255, 0, 0), 0);
  // The show rule's panel (#0f172a) with its text colour (#e2e8f0).
  EXPECT_GT(count_pixels_near(plain, 0x0f, 0x17, 0x2a), 1000);
  // Glyphs are thin and mostly softened at 72 dpi, so few pixels reach the full text colour; the
  // panel is a solid area and can be held to a far higher count.
  EXPECT_GT(count_pixels_near(plain, 0xe2, 0xe8, 0xf0), 5);
}

// A long listing keeps every line, in order and one line pitch apart (a blank line one pitch
// too), with a colour that runs over many lines kept on each of them.
TEST(TypesetEngine, LongCodeBlocksKeepEveryLineAtOnePitch) {
  std::string code;
  constexpr int kRows = 300;
  for (int i = 0; i < kRows; ++i) {
    char row[32];
    std::snprintf(row, sizeof row, "row%04d = %d;", i, i);
    // Rows 50, 100, 150, 200 and 250 are left blank. Row 0 keeps its text because the pitch is
    // measured from it.
    code += (i % 50 == 0 && i > 0) ? std::string() : std::string(row);
    if (i + 1 < kRows) code += '\n';
  }
  // Red from row 2 through row 70, across the line feeds between them.
  auto colourer = [](std::string_view, std::string_view text) {
    std::vector<std::vector<typeset::CodeSpan>> lines;
    std::size_t pos = 0;
    for (int i = 0; pos < text.size(); ++i) {
      std::size_t nl = text.find('\n', pos);
      // The line feed goes with the line it ends; the last line has none and runs to the end of
      // the text. Either way pos moves forward, so the loop ends.
      std::size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
      std::optional<std::uint32_t> rgb;
      if (i >= 2 && i <= 70) rgb = 0xff0000u;
      lines.push_back({{std::string(text.substr(pos, end - pos)), rgb, false, false}});
      pos = end;
    }
    return lines;
  };
  const std::string boxes = code_block_word_boxes(code, colourer, "long-code-block.pdf");
  ASSERT_FALSE(boxes.empty());
  const auto path = test::pdf_out_dir() / "long-code-block.pdf";
  // "row0123" words with their page and top.
  std::map<int, std::pair<int, double>> top_of;
  int page = 0;
  // Words are split at spaces, so "row0123" stands alone and the number in it says which line of
  // the code the box belongs to.
  const std::regex word(R"re(<word xMin="[0-9.]+" yMin="([0-9.]+)"[^>]*>row([0-9]{4})</word>)re");
  std::istringstream in(boxes);
  for (std::string l; std::getline(in, l);) {
    // A page element comes before its words, so the counter is the number of the page they stand
    // on, from 1.
    if (l.find("<page ") != std::string::npos) ++page;
    std::smatch m;
    if (std::regex_search(l, m, word)) top_of[std::stoi(m[2].str())] = {page, std::stod(m[1].str())};
  }
  int expected_rows = 0;
  // 300 rows less the 5 blank ones makes 295. A lost or doubled line number changes the size of
  // the map's match and stops the test.
  for (int i = 0; i < kRows; ++i) expected_rows += !(i % 50 == 0 && i > 0);
  ASSERT_EQ(static_cast<int>(top_of.size()), expected_rows) << boxes.substr(0, 2000);
  ASSERT_TRUE(top_of.count(0) && top_of.count(1));
  // Tops are measured within a page, so the first two rows must share one before their difference
  // can serve as the pitch.
  ASSERT_EQ(top_of[0].first, top_of[1].first);
  const double pitch = top_of[1].second - top_of[0].second;
  ASSERT_GT(pitch, 1.0);
  for (const auto& [row, at] : top_of) {
    auto next = top_of.upper_bound(row);
    if (next == top_of.end() || next->second.first != at.first) continue;
    // Neighbours in the map may be more than one line apart: rows 49 and 51 enclose blank row 50
    // and must differ by two pitches. Pairs split by a page break were skipped above, since their
    // tops have separate origins.
    EXPECT_NEAR(next->second.second - at.second, pitch * (next->first - row), 0.6) << "rows " << row << ", " << next->first;
  }
  // Only the first page is rendered for this count, and the red rows begin at row 2.
  EXPECT_GT(count_pixels_near(path, 255, 0, 0), 100);
}

// Colours land on their own words over the whole of a long listing: each word of 150 lines is
// red, blue or plain by a table (some lines bold, colours running from one line into the next),
// and the box pdftotext gives each word shows that word's colour and no other.
TEST(TypesetEngine, LongCodeBlocksColourEachWordWhereItStands) {
  constexpr int kRows = 150;
  const auto colour_of = [](int row, int word) -> std::optional<std::uint32_t> {
    // Row 0 gives k = 0, 3 and 1, so red, red, blue; row 1 gives 2, 0 and 3, so plain, red, red.
    // Neighbouring lines thus differ, and a colour shifted by a word or a line would show.
    const int k = (row * 7 + word * 3) % 5;
    if (k == 0 || k == 3) return 0xff0000u;
    if (k == 1) return 0x0000ffu;
    return std::nullopt;
  };
  const auto bold_row = [](int row) { return row >= 70 && row < 76; };
  std::string code;
  for (int i = 0; i < kRows; ++i) {
    char row[48];
    // Each word is exactly 5 characters, which the colourer's fixed offsets depend on; three
    // digits are enough for 150 rows.
    std::snprintf(row, sizeof row, "w%03da w%03db w%03dc", i, i, i);
    code += row;
    if (i + 1 < kRows) code += '\n';
  }
  auto colourer = [&](std::string_view, std::string_view text) {
    std::vector<std::vector<typeset::CodeSpan>> lines;
    std::size_t pos = 0;
    for (int i = 0; pos < text.size(); ++i) {
      std::size_t nl = text.find('\n', pos);
      std::size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
      std::vector<typeset::CodeSpan> spans;
      for (int w = 0; w < 3; ++w) {
        // Words start at offsets 0, 6 and 12 of a line. The third takes all that remains: 6
        // characters with the line feed, or 5 on the last line.
        std::string word(text.substr(pos + std::size_t(w) * 6, w < 2 ? 5 : end - pos - 12));
        spans.push_back({word, colour_of(i, w), bold_row(i), false});
        // The spaces need spans of their own, since leaving them out would make the spans no
        // longer spell the code.
        if (w < 2) spans.push_back({" ", std::nullopt, false, false});
      }
      lines.push_back(std::move(spans));
      pos = end;
    }
    return lines;
  };
  const std::string boxes = code_block_word_boxes(code, colourer, "long-code-colours.pdf");
  ASSERT_FALSE(boxes.empty());
  const auto path = test::pdf_out_dir() / "long-code-colours.pdf";
  const std::regex word(
      R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">w([0-9]{3})([abc])</word>)re");
  std::map<int, core::DecodedImage> pages;
  int page = 0, seen = 0;
  std::istringstream in(boxes);
  for (std::string l; std::getline(in, l);) {
    if (l.find("<page ") != std::string::npos) ++page;
    std::smatch m;
    if (!std::regex_search(l, m, word)) continue;
    // Rendering is the slow step, so each page is made once and kept for its other words.
    if (!pages.count(page)) {
      // The page at 72 dpi, so a pixel is a point of the boxes.
      const auto png = test::pdf_out_dir() / ("long-code-colours-" + std::to_string(page));
      test::Captured c = test::capture("pdftoppm -png -r 72 -f " + std::to_string(page) + " -l " + std::to_string(page) +
                                       " -singlefile " + test::shell_quote(path.string()) + " " +
                                       test::shell_quote(png.string()));
      ASSERT_EQ(c.status, 0) << c.output;
      auto img = core::load_image_file_capped(png.string() + ".png");
      ASSERT_TRUE(img.has_value());
      pages.emplace(page, std::move(*img));
    }
    const core::DecodedImage& img = pages.at(page);
    const int row = std::stoi(m[5].str()), w = m[6].str()[0] - 'a';
    int red = 0, blue = 0;
    // Box edges are cut down to whole pixels, and the scan also stops at the image's edge.
    for (int y = int(std::stod(m[2].str())); y < int(std::stod(m[4].str())) && y < img.height; ++y) {
      for (int x = int(std::stod(m[1].str())); x < int(std::stod(m[3].str())) && x < img.width; ++x) {
        const std::uint8_t* p = &img.rgba[(std::size_t(y) * img.width + x) * 4];
        // The other two channels must be low, which keeps the surroundings out: the plain text
        // colour #e2e8f0 has green at 232, and the panel #0f172a has nothing above 150.
        red += p[0] > 150 && p[1] < 90 && p[2] < 90;
        blue += p[2] > 150 && p[0] < 90 && p[1] < 90;
      }
    }
    const auto want = colour_of(row, w);
    SCOPED_TRACE("row " + std::to_string(row) + " word " + m[6].str());
    // Up to 3 stray pixels are allowed, as a neighbour's edge may reach into the box. A plain word
    // has no colour set and equals neither constant, so it must show neither red nor blue.
    EXPECT_EQ(red > 3, want == 0xff0000u) << red;
    EXPECT_EQ(blue > 3, want == 0x0000ffu) << blue;
    ++seen;
  }
  // Words that the pattern misses are never examined, so the count must come to 150 * 3 = 450.
  EXPECT_EQ(seen, kRows * 3) << boxes.substr(0, 2000);
}

namespace {

std::set<std::string> typeset_folders_in_tmp() {
  std::set<std::string> out;
  std::error_code ec;
  // With the error code a folder that cannot be read gives an empty set instead of an exception.
  for (const auto& e : std::filesystem::directory_iterator("/tmp", ec)) {
    const std::string name = e.path().filename().string();
    // The X's serve only for their length: a match is the prefix plus exactly six characters, so
    // longer names with the same start are left out.
    if (name.starts_with("drav-typeset-") && name.size() == std::string_view("drav-typeset-XXXXXX").size())
      out.insert(name);
  }
  return out;
}

}  // namespace

// A compile's font files leave nothing on disk, however the process ends: a window ended by a
// signal used to leave a folder of them, 5.7 MB, in /tmp each time.
TEST(TypesetEngine, AKilledProcessLeavesNoFontFilesBehind) {
  // Folders already there are remembered, so only names that appear during this test count against
  // it.
  const std::set<std::string> before = typeset_folders_in_tmp();
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(ready[0]);
    // The child compiles, reports one byte and then waits to be killed, so the signal comes after
    // the compile and before any normal exit. It leaves only through _exit, which keeps the
    // parent's exit handlers from running a second time in the copy.
    auto pdf = typeset::compile_markup_pdf("= Title\n\nSome *text* and more.\n", {}, {});
    const char c = pdf ? 'y' : 'n';
    if (!pdf) std::fprintf(stderr, "%s\n", pdf.error().message.c_str());
    if (::write(ready[1], &c, 1) != 1) ::_exit(2);
    ::pause();
    ::_exit(0);
  }
  ::close(ready[1]);
  char c = 0;
  // The parent has closed its own writing end, so if the child dies early the read returns 0
  // instead of blocking.
  const bool read_one = ::read(ready[0], &c, 1) == 1;
  ::close(ready[0]);
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Asserted only after the child has been killed and reaped, because an earlier return would
  // leave it paused.
  ASSERT_TRUE(read_one);
  EXPECT_EQ(c, 'y') << "the compile failed";
  std::set<std::string> left;
  for (const auto& name : typeset_folders_in_tmp())
    if (!before.contains(name)) left.insert(name);
  // The message is built only when the check fails, and the set then has a first element to name.
  EXPECT_TRUE(left.empty()) << *left.begin();
}
