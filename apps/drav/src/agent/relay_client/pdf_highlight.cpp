#include "agent/relay_client/pdf_highlight.h"

#include "agent/relay_client/pdf_html.h"

namespace drav::relay {

namespace {
// base16-ocean.dark's foreground.
constexpr std::string_view kPlainForeground = "#c0c5ce";
}  // namespace

CodeHighlighter::CodeHighlighter(std::optional<std::string_view>) : syntax_("Plain Text") {}

bool CodeHighlighter::append_line_html(std::string_view line, std::string& out) {
  out += "<span style=\"color:";
  out += kPlainForeground;
  out += ";\">";
  append_html_escaped(out, line);
  out += "</span>";
  return true;
}

}  // namespace drav::relay
