/*
 * Parses Markdown into a cmark tree and sorts its nodes into one set of kinds for code that walks
 * it. The constructor feeds the whole text, takes the root and merges neighbouring text nodes.
 * MarkdownTree owns both the parser and the root, so nodes or the extension list taken from it
 * must not be used after it is destroyed.
 */
#include "agent/relay_client/pdf/pdf_markdown.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>

#include <cstring>

namespace drav::relay {

MarkdownTree::MarkdownTree(std::string_view content) {
  cmark_gfm_core_extensions_ensure_registered();
  parser_ = cmark_parser_new(options());
  // Lookup goes through cmark's registry, so registration has to come first. A name not found
  // there is passed over, and its syntax stays plain text.
  for (const char* name : {"table", "strikethrough", "tasklist"}) {
    if (cmark_syntax_extension* ext = cmark_find_syntax_extension(name)) {
      cmark_parser_attach_syntax_extension(parser_, ext);
    }
  }
  cmark_parser_feed(parser_, content.data(), content.size());
  root_ = cmark_parser_finish(parser_);
  // Adjacent text nodes arrive as one, as a pull parser would deliver them.
  cmark_consolidate_text_nodes(root_);
}

MarkdownTree::~MarkdownTree() {
  if (root_) cmark_node_free(root_);
  if (parser_) cmark_parser_free(parser_);
}

cmark_llist* MarkdownTree::extensions() const { return cmark_parser_get_syntax_extensions(parser_); }

// The unsafe flag keeps raw HTML in rendered output, and the footnote flag makes the parser build
// reference and definition nodes.
int MarkdownTree::options() { return CMARK_OPT_UNSAFE | CMARK_OPT_FOOTNOTES; }

bool is_fenced(cmark_node* code_block) {
  int length = 0, offset = 0;
  char fence = 0;
  return cmark_node_get_fenced(code_block, &length, &offset, &fence) != 0;
}

MdKind md_kind(cmark_node* node) {
  switch (cmark_node_get_type(node)) {
    case CMARK_NODE_DOCUMENT: return MdKind::Document;
    case CMARK_NODE_PARAGRAPH: return MdKind::Paragraph;
    case CMARK_NODE_HEADING: return MdKind::Heading;
    case CMARK_NODE_BLOCK_QUOTE: return MdKind::BlockQuote;
    case CMARK_NODE_CODE_BLOCK: return MdKind::CodeBlock;
    case CMARK_NODE_HTML_BLOCK: return MdKind::HtmlBlock;
    case CMARK_NODE_LIST: return MdKind::List;
    case CMARK_NODE_ITEM: {
      // The extension keeps the item node type and changes its type name, so "- [x] done" differs
      // from "- done" by this string alone.
      const char* name = cmark_node_get_type_string(node);
      return name && std::strcmp(name, "tasklist") == 0 ? MdKind::TaskItem : MdKind::Item;
    }
    case CMARK_NODE_EMPH: return MdKind::Emph;
    case CMARK_NODE_STRONG: return MdKind::Strong;
    case CMARK_NODE_LINK: return MdKind::Link;
    case CMARK_NODE_IMAGE: return MdKind::Image;
    case CMARK_NODE_TEXT: return MdKind::Text;
    case CMARK_NODE_CODE: return MdKind::Code;
    case CMARK_NODE_HTML_INLINE: return MdKind::HtmlInline;
    case CMARK_NODE_SOFTBREAK: return MdKind::SoftBreak;
    case CMARK_NODE_LINEBREAK: return MdKind::LineBreak;
    case CMARK_NODE_THEMATIC_BREAK: return MdKind::ThematicBreak;
    case CMARK_NODE_FOOTNOTE_REFERENCE: return MdKind::FootnoteRef;
    case CMARK_NODE_FOOTNOTE_DEFINITION: return MdKind::FootnoteDef;
    default: break;
  }
  // Extension node types get their values at registration and can't be case labels, so their names
  // are compared.
  const char* name = cmark_node_get_type_string(node);
  if (!name) return MdKind::Other;
  if (std::strcmp(name, "table") == 0) return MdKind::Table;
  if (std::strcmp(name, "table_header") == 0) return MdKind::TableHead;
  if (std::strcmp(name, "table_row") == 0) return MdKind::TableRow;
  if (std::strcmp(name, "table_cell") == 0) return MdKind::TableCell;
  if (std::strcmp(name, "strikethrough") == 0) return MdKind::Strike;
  if (std::strcmp(name, "tasklist") == 0) return MdKind::TaskItem;
  return MdKind::Other;
}

}  // namespace drav::relay
