#include "agent/ui/markdown_view/md_events.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <algorithm>
#include <mutex>

namespace drav::agent {
namespace {

void ensure_extensions() {
  static std::once_flag once;
  std::call_once(once, [] { cmark_gfm_core_extensions_ensure_registered(); });
}

const char* str(const char* s) { return s ? s : ""; }

bool is_container(cmark_node* n) {
  switch (cmark_node_get_type(n)) {
    case CMARK_NODE_TEXT:
    case CMARK_NODE_CODE:
    case CMARK_NODE_SOFTBREAK:
    case CMARK_NODE_LINEBREAK:
    case CMARK_NODE_HTML_INLINE:
    case CMARK_NODE_HTML_BLOCK:
    case CMARK_NODE_CODE_BLOCK:
    case CMARK_NODE_THEMATIC_BREAK:
    case CMARK_NODE_FOOTNOTE_REFERENCE: return false;
    default: return true;
  }
}

}  // namespace

std::vector<MdEvent> parse_markdown_events(std::string_view text, MdParseOptions options) {
  ensure_extensions();
  using K = MdEvent::Kind;
  const int opts = CMARK_OPT_DEFAULT | (options.footnotes ? CMARK_OPT_FOOTNOTES : 0);
  cmark_parser* parser = cmark_parser_new(opts);
  for (const char* name : {"table", "strikethrough", "tasklist"})
    if (auto* ext = cmark_find_syntax_extension(name)) cmark_parser_attach_syntax_extension(parser, ext);
  cmark_parser_feed(parser, text.data(), text.size());
  cmark_node* doc = cmark_parser_finish(parser);
  std::vector<MdEvent> out;
  cmark_iter* it = cmark_iter_new(doc);
  int depth = 0;  // open containers below the document
  cmark_event_type ev;
  while ((ev = cmark_iter_next(it)) != CMARK_EVENT_DONE) {
    cmark_node* n = cmark_iter_get_node(it);
    const cmark_node_type type = cmark_node_get_type(n);
    if (type == CMARK_NODE_DOCUMENT) continue;
    if (!is_container(n)) {
      if (ev != CMARK_EVENT_ENTER) continue;  // a footnote reference is also left, like a container
      MdEvent e;
      switch (type) {
        case CMARK_NODE_TEXT: e.kind = K::Text; break;
        case CMARK_NODE_CODE: e.kind = K::Code; break;
        case CMARK_NODE_SOFTBREAK: e.kind = K::SoftBreak; break;
        case CMARK_NODE_LINEBREAK: e.kind = K::HardBreak; break;
        case CMARK_NODE_HTML_INLINE: e.kind = K::HtmlInline; break;
        case CMARK_NODE_HTML_BLOCK: e.kind = K::HtmlBlock; break;
        case CMARK_NODE_CODE_BLOCK:
          e.kind = K::CodeBlock;
          e.extra = str(cmark_node_get_fence_info(n));
          break;
        case CMARK_NODE_THEMATIC_BREAK: e.kind = K::ThematicBreak; break;
        case CMARK_NODE_FOOTNOTE_REFERENCE: e.kind = K::FootnoteReference; break;
        default: break;
      }
      e.text = str(cmark_node_get_literal(n));
      out.push_back(std::move(e));
      continue;
    }
    const bool enter = ev == CMARK_EVENT_ENTER;
    if (!enter) --depth;
    // Deeper containers are flattened: their contents stay, their own start and end do not.
    const bool shown = depth < kMaxMarkdownNesting;
    if (enter) ++depth;
    if (!shown) continue;
    MdEvent e;
    e.kind = enter ? K::Start : K::End;
    const std::string_view name = cmark_node_get_type_string(n);
    switch (type) {
      case CMARK_NODE_PARAGRAPH: e.tag = MdTag::Paragraph; break;
      case CMARK_NODE_HEADING:
        e.tag = MdTag::Heading;
        e.number = cmark_node_get_heading_level(n);
        break;
      case CMARK_NODE_BLOCK_QUOTE: e.tag = MdTag::BlockQuote; break;
      case CMARK_NODE_LIST:
        e.tag = MdTag::List;
        e.flag = cmark_node_get_list_type(n) == CMARK_ORDERED_LIST;
        e.number = cmark_node_get_list_start(n);
        e.extra = cmark_node_get_list_tight(n) ? "tight" : "loose";
        if (e.flag) e.text = cmark_node_get_list_delim(n) == CMARK_PAREN_DELIM ? "paren" : "period";
        break;
      case CMARK_NODE_ITEM:
        if (name == "tasklist") {
          e.tag = MdTag::TaskItem;
          e.flag = cmark_gfm_extensions_get_tasklist_item_checked(n);
        } else {
          e.tag = MdTag::Item;
        }
        break;
      case CMARK_NODE_EMPH: e.tag = MdTag::Emphasis; break;
      case CMARK_NODE_STRONG: e.tag = MdTag::Strong; break;
      case CMARK_NODE_LINK:
        e.tag = MdTag::Link;
        e.text = str(cmark_node_get_url(n));
        e.extra = str(cmark_node_get_title(n));
        break;
      case CMARK_NODE_IMAGE:
        e.tag = MdTag::Image;
        e.text = str(cmark_node_get_url(n));
        e.extra = str(cmark_node_get_title(n));
        break;
      case CMARK_NODE_FOOTNOTE_DEFINITION:
        e.tag = MdTag::FootnoteDefinition;
        e.text = str(cmark_node_get_literal(n));
        break;
      default:
        if (name == "table") {
          e.tag = MdTag::Table;
        } else if (name == "table_header" || name == "table_row") {
          e.tag = name == "table_header" ? MdTag::TableHeader : MdTag::TableRow;
          e.flag = name == "table_header";
        } else if (name == "table_cell") {
          e.tag = MdTag::TableCell;
          // The cell's column alignment comes from its table.
          cmark_node* row = cmark_node_parent(n);
          cmark_node* table = row ? cmark_node_parent(row) : nullptr;
          int col = 0;
          for (cmark_node* c = cmark_node_previous(n); c; c = cmark_node_previous(c)) ++col;
          if (table) {
            const auto cols = cmark_gfm_extensions_get_table_columns(table);
            const uint8_t* align = cmark_gfm_extensions_get_table_alignments(table);
            if (align && col < cols) e.number = align[col];
          }
        } else if (name == "strikethrough") {
          e.tag = MdTag::Strikethrough;
        } else {
          e.tag = MdTag::Paragraph;  // an unknown container reads as a paragraph
        }
        break;
    }
    out.push_back(std::move(e));
  }
  cmark_iter_free(it);
  cmark_node_free(doc);
  cmark_parser_free(parser);
  return out;
}

namespace {
void escape_xml(std::string& out, std::string_view s) {
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
}
const char* tag_name(const MdEvent& e) {
  switch (e.tag) {
    case MdTag::Paragraph: return "paragraph";
    case MdTag::Heading: return "heading";
    case MdTag::BlockQuote: return "block_quote";
    case MdTag::List: return "list";
    case MdTag::Item: return "item";
    case MdTag::TaskItem: return "tasklist";
    case MdTag::Table: return "table";
    case MdTag::TableHeader: return "table_header";
    case MdTag::TableRow: return "table_row";
    case MdTag::TableCell: return "table_cell";
    case MdTag::Emphasis: return "emph";
    case MdTag::Strong: return "strong";
    case MdTag::Strikethrough: return "strikethrough";
    case MdTag::Link: return "link";
    case MdTag::Image: return "image";
    case MdTag::FootnoteDefinition: return "footnote_definition";
  }
  return "unknown";
}
}  // namespace

std::string markdown_events_xml(const std::vector<MdEvent>& events) {
  using K = MdEvent::Kind;
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE document SYSTEM \"CommonMark.dtd\">\n"
      "<document xmlns=\"http://commonmark.org/xml/1.0\">\n";
  int indent = 1;
  bool in_header = false;  // cmark prints a cell's alignment in the header row only
  auto pad = [&] { out.append(static_cast<std::size_t>(indent) * 2, ' '); };
  auto leaf = [&](const char* name, const MdEvent& e, const char* attrs = "") {
    pad();
    out += "<";
    out += name;
    out += attrs;
    out += " xml:space=\"preserve\">";
    escape_xml(out, e.text);
    out += "</";
    out += name;
    out += ">\n";
  };
  for (const auto& e : events) {
    switch (e.kind) {
      case K::Start: {
        pad();
        out += "<";
        out += tag_name(e);
        if (e.tag == MdTag::Heading) out += " level=\"" + std::to_string(e.number) + "\"";
        if (e.tag == MdTag::List) {
          if (e.flag)
            out += " type=\"ordered\" start=\"" + std::to_string(e.number) + "\" delim=\"" + e.text + "\"";
          else out += " type=\"bullet\"";
          out += e.extra == "tight" ? " tight=\"true\"" : " tight=\"false\"";
        }
        if (e.tag == MdTag::TaskItem) out += e.flag ? " completed=\"true\"" : " completed=\"false\"";
        if (e.tag == MdTag::TableHeader) in_header = true;
        if (e.tag == MdTag::TableRow) in_header = false;
        if (e.tag == MdTag::TableCell && e.number != 0 && in_header)
          out += e.number == 'l' ? " align=\"left\"" : e.number == 'c' ? " align=\"center\"" : " align=\"right\"";
        if (e.tag == MdTag::Link || e.tag == MdTag::Image) {
          out += " destination=\"";
          escape_xml(out, e.text);
          out += "\" title=\"";
          escape_xml(out, e.extra);
          out += "\"";
        }
        out += ">\n";
        ++indent;
        break;
      }
      case K::End:
        --indent;
        pad();
        out += "</";
        out += tag_name(e);
        out += ">\n";
        break;
      case K::Text: leaf("text", e); break;
      case K::Code: leaf("code", e); break;
      case K::HtmlInline: leaf("html_inline", e); break;
      case K::HtmlBlock: leaf("html_block", e); break;
      case K::CodeBlock: {
        std::string attrs;
        if (!e.extra.empty()) {
          attrs = " info=\"";
          escape_xml(attrs, e.extra);
          attrs += "\"";
        }
        leaf("code_block", e, attrs.c_str());
        break;
      }
      case K::SoftBreak: pad(); out += "<softbreak />\n"; break;
      case K::HardBreak: pad(); out += "<linebreak />\n"; break;
      case K::ThematicBreak: pad(); out += "<thematic_break />\n"; break;
      case K::FootnoteReference: pad(); out += "<footnote_reference label=\"" + e.text + "\" />\n"; break;
    }
  }
  out += "</document>\n";
  return out;
}

const std::vector<MdEvent>& MarkdownParseCache::events(std::string_view text) {
  if (auto it = entries_.find(text); it != entries_.end()) {
    uses_.splice(uses_.begin(), uses_, it->second.use);
    return it->second.events;
  }
  // A bounded cache: the least recently used text goes when it is full.
  constexpr std::size_t kMax = 1024;
  if (entries_.size() >= kMax) {
    const std::string* oldest = uses_.back();
    uses_.pop_back();
    entries_.erase(entries_.find(*oldest));
  }
  auto [it, added] = entries_.try_emplace(std::string(text));
  (void)added;  // the lookup above missed
  it->second.events = parse_markdown_events(text);
  uses_.push_front(&it->first);
  it->second.use = uses_.begin();
  return it->second.events;
}

}  // namespace drav::agent
