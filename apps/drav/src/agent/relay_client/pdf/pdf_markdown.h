#pragma once
// The Markdown parse shared by the page and the markup: cmark-gfm with tables, footnotes,
// strikethrough and task lists, text nodes merged. Only the PDF sources include this.
#include <cmark-gfm.h>

#include <string_view>

namespace drav::relay {

class MarkdownTree {
 public:
  explicit MarkdownTree(std::string_view content);
  ~MarkdownTree();
  MarkdownTree(const MarkdownTree&) = delete;
  MarkdownTree& operator=(const MarkdownTree&) = delete;

  cmark_node* root() const { return root_; }
  cmark_llist* extensions() const;
  static int options();

 private:
  cmark_parser* parser_ = nullptr;
  cmark_node* root_ = nullptr;
};

// Node kinds, the extension ones told apart by their type names.
enum class MdKind {
  Document, Paragraph, Heading, BlockQuote, CodeBlock, HtmlBlock, List, Item, TaskItem,
  Table, TableHead, TableRow, TableCell, Emph, Strong, Strike, Link, Image, Text, Code,
  HtmlInline, SoftBreak, LineBreak, ThematicBreak, FootnoteRef, FootnoteDef, Other,
};
MdKind md_kind(cmark_node* node);
bool is_fenced(cmark_node* code_block);

}  // namespace drav::relay
