#pragma once
// A small typesetting engine for the report markup that the PDF tool writes: set and show
// rules, headings, paragraphs, lists, code, callouts, tables and images, laid out on A4
// pages with pango and written through cairo's PDF surface. Knows nothing of the GUI.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drav/core/result.h"

namespace drav::typeset {

// One in-memory file of the compile, addressed by its rooted path ("/img0.png").
struct MarkupImage {
  std::string name;
  std::string bytes;
};

// Font files by key: "Hack", "Ubuntu-Light" and "NotoEmoji-Regular" from the caller; the
// families are taken from the keys, not from the names inside the files.
using FontFiles = std::map<std::string, std::string>;

inline constexpr std::string_view kEngineName = "drav-typeset";

// One coloured piece of a code line; a span without a colour takes the block's text colour.
struct CodeSpan {
  std::string text;
  std::optional<std::uint32_t> rgb;  // 0xRRGGBB
  bool bold = false;
  bool italic = false;
};

// Colours one code block, line by line (each line with its "\n" but the last); the language
// is the block's, possibly empty. Nothing given: the code is set in the text colour.
using CodeColorizer = std::function<std::vector<std::vector<CodeSpan>>(std::string_view language, std::string_view code)>;

// The bytes of the monochrome symbol font this library carries for the emoji family.
std::string_view symbol_font_bytes();

// Liberation Sans in its four faces, carried by the library: regular, bold, italic, bold italic.
std::string_view liberation_font_bytes(int face);

// A position in the markup, 1-based.
struct SourcePos {
  int line = 1;
  int column = 1;
};

struct Diagnostic {
  SourcePos pos;
  std::string message;
};

// Checks the markup without laying it out; the diagnostics of the compile.
std::vector<Diagnostic> check_markup(std::string_view markup, const std::vector<MarkupImage>& images);

// "drav-typeset compile: {line}:{column}: {message}" (joined with "; ") or
// "drav-typeset pdf export: {cairo status}".
Result<std::string> compile_markup_pdf(std::string_view markup, const std::vector<MarkupImage>& images,
                                       const FontFiles& toolkit_fonts, const CodeColorizer& colorize = {});

namespace testing {
// Why the PDF module at `path` cannot be used; empty when it can (it stays loaded).
std::string pdf_module_problem(const std::filesystem::path& path);
}  // namespace testing

}  // namespace drav::typeset
