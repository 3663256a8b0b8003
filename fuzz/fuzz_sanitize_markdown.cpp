// Sanitised text, read by cmark-gfm (the C library) as CommonMark and as GitHub reads a comment,
// holds no raw HTML, no image and no "@name" outside code, alone and as a finding in a comment.
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "drav/core/utf8.h"
#include "fuzz_check.h"
#include "pr_review/report.h"

namespace {

bool alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

void check_read(const std::string& out, bool gfm) {
  cmark_gfm_core_extensions_ensure_registered();
  cmark_parser* parser = cmark_parser_new(CMARK_OPT_DEFAULT | (gfm ? CMARK_OPT_FOOTNOTES : 0));
  if (gfm)
    for (const char* name : {"table", "strikethrough", "autolink", "tagfilter", "tasklist"})
      cmark_parser_attach_syntax_extension(parser, cmark_find_syntax_extension(name));
  cmark_parser_feed(parser, out.data(), out.size());
  cmark_node* doc = cmark_parser_finish(parser);
  cmark_consolidate_text_nodes(doc);
  cmark_iter* it = cmark_iter_new(doc);
  for (cmark_event_type ev; (ev = cmark_iter_next(it)) != CMARK_EVENT_DONE;) {
    if (ev != CMARK_EVENT_ENTER) continue;
    cmark_node* node = cmark_iter_get_node(it);
    const cmark_node_type t = cmark_node_get_type(node);
    fuzz::check(t != CMARK_NODE_HTML_BLOCK && t != CMARK_NODE_HTML_INLINE && t != CMARK_NODE_IMAGE);
    if (t != CMARK_NODE_TEXT) continue;
    const std::string_view text = cmark_node_get_literal(node);
    for (std::size_t i = 0; i + 1 < text.size(); ++i)
      fuzz::check(!(text[i] == '@' && alnum(text[i + 1]) && (i == 0 || !alnum(text[i - 1]))));
  }
  cmark_iter_free(it);
  cmark_node_free(doc);
  cmark_parser_free(parser);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = drav::core::from_utf8_lossy(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::string out = drav::pr_review::sanitize_markdown(text);
  check_read(out, false);
  check_read(out, true);
  // The same text as a finding's title and body, read inside the comment's list item.
  drav::pr_review::ReviewReport report;
  report.structured = true;
  drav::pr_review::ReviewFinding finding;
  finding.file = "f";
  finding.line = 1;
  finding.title = text.substr(0, text.find('\n'));
  finding.body = text;
  report.findings.push_back(finding);
  const std::string md = drav::pr_review::render_review_markdown(report, std::nullopt);
  // Between the comment's own HTML: its marker above, its footer below. A finding too long for
  // the comment is left out of it.
  const std::size_t from = md.find("1. **");
  const std::size_t to = md.rfind("<sub>");
  if (from == std::string::npos) return 0;
  fuzz::check(to != std::string::npos && from < to);
  check_read(md.substr(from, to - from), false);
  check_read(md.substr(from, to - from), true);
  return 0;
}
