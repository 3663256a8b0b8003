#pragma once
// Markdown parsed by cmark-gfm (tables, strikethrough, task lists, footnotes; no autolinks)
// and flattened into a list of events that the view lays out. No GUI.
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <unordered_map>
#include <string>
#include <string_view>
#include <vector>

namespace drav::agent {

enum class MdTag : std::uint8_t {
  Paragraph, Heading, BlockQuote, List, Item, TaskItem, Table, TableHeader, TableRow, TableCell,
  Emphasis, Strong, Strikethrough, Link, Image, FootnoteDefinition,
};

struct MdEvent {
  enum class Kind : std::uint8_t {
    Start, End, Text, Code, SoftBreak, HardBreak, HtmlInline, HtmlBlock, CodeBlock, ThematicBreak,
    FootnoteReference,
  };
  Kind kind = Kind::Text;
  MdTag tag = MdTag::Paragraph;  // Start and End
  std::string text;   // text, code, html, a code block's content, a link's or image's address,
                      // a footnote's label
  std::string extra;  // a link's or image's title, a code block's info word
  int number = 0;     // heading level 1-6, list start, table cell alignment (0 none, 'l', 'c', 'r')
  bool flag = false;  // ordered list, checked task, header row, tight list
  bool operator==(const MdEvent&) const = default;
};

// Containers nested deeper than this are drawn flat (their contents still show).
inline constexpr int kMaxMarkdownNesting = 32;

struct MdParseOptions {
  bool footnotes = true;
};
std::vector<MdEvent> parse_markdown_events(std::string_view text, MdParseOptions options = {});

// The events as cmark-gfm's XML form prints them (for comparing with `cmark-gfm -t xml`).
std::string markdown_events_xml(const std::vector<MdEvent>& events);

// Parsed events per text, kept across frames (a content cache; the view's owner holds it).
class MarkdownParseCache {
 public:
  const std::vector<MdEvent>& events(std::string_view text);
  std::size_t size() const { return entries_.size(); }
  void clear() {
    entries_.clear();
    uses_.clear();
  }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  struct Entry {
    std::vector<MdEvent> events;
    std::list<const std::string*>::iterator use;  // its place in `uses_`
  };
  std::unordered_map<std::string, Entry, Hash, std::equal_to<>> entries_;
  // Keys from the most recently used to the least, so the entry to drop is found at once.
  std::list<const std::string*> uses_;
};

}  // namespace drav::agent
