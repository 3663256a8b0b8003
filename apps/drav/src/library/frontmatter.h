#pragma once
// Front matter of skill and prompt files: key and value lines between two fence lines, in a
// small YAML-like grammar read by these rules alone. Nothing here fails: bad input degrades to
// no front matter, skipped lines or literal text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace drav::library {

struct FrontMatterLine {
  std::uint32_t indent = 0;  // leading spaces; a tab is not indentation
  std::string text;
  bool operator==(const FrontMatterLine&) const = default;
};

struct FrontMatterValue;
using FrontMatterEntry = std::pair<std::string, FrontMatterValue>;
using FrontMatter = std::vector<FrontMatterEntry>;

struct FrontMatterValue {
  // The members are defined below, once the value is complete: clang instantiates them
  // eagerly for the variant, and a vector of an incomplete element cannot be destroyed.
  struct List {
    std::vector<FrontMatterValue> items;
    List();
    List(const List&);
    List(List&&) noexcept;
    List& operator=(const List&);
    List& operator=(List&&) noexcept;
    ~List();
    bool operator==(const List& o) const;
  };
  struct Map {
    std::vector<FrontMatterEntry> entries;
    Map();
    explicit Map(std::vector<FrontMatterEntry> e);
    Map(const Map&);
    Map(Map&&) noexcept;
    Map& operator=(const Map&);
    Map& operator=(Map&&) noexcept;
    ~Map();
    bool operator==(const Map& o) const;
  };
  std::variant<std::string, List, Map> v;

  const std::string* text() const { return std::get_if<std::string>(&v); }
  const List* list() const { return std::get_if<List>(&v); }
  const Map* map() const { return std::get_if<Map>(&v); }
  bool operator==(const FrontMatterValue&) const = default;
};
inline FrontMatterValue::List::List() = default;
inline FrontMatterValue::List::List(const List&) = default;
inline FrontMatterValue::List::List(List&&) noexcept = default;
inline FrontMatterValue::List& FrontMatterValue::List::operator=(const List&) = default;
inline FrontMatterValue::List& FrontMatterValue::List::operator=(List&&) noexcept = default;
inline FrontMatterValue::List::~List() = default;
inline bool FrontMatterValue::List::operator==(const List& o) const { return items == o.items; }
inline FrontMatterValue::Map::Map() = default;
inline FrontMatterValue::Map::Map(std::vector<FrontMatterEntry> e) : entries(std::move(e)) {}
inline FrontMatterValue::Map::Map(const Map&) = default;
inline FrontMatterValue::Map::Map(Map&&) noexcept = default;
inline FrontMatterValue::Map& FrontMatterValue::Map::operator=(const Map&) = default;
inline FrontMatterValue::Map& FrontMatterValue::Map::operator=(Map&&) noexcept = default;
inline FrontMatterValue::Map::~Map() = default;
inline bool FrontMatterValue::Map::operator==(const Map& o) const { return entries == o.entries; }

struct SplitMarkdown {
  FrontMatter front_matter;
  bool has_front_matter = false;
  std::string_view body;  // a slice of the text given to split_front_matter
};

SplitMarkdown split_front_matter(std::string_view text);
// The trimmed text of a non-blank Text value under `key`; nothing for lists, maps and blanks.
std::optional<std::string> front_matter_get(const FrontMatter& fm, std::string_view key);
const FrontMatterValue* front_matter_find(const FrontMatter& fm, std::string_view key);

FrontMatter parse_front_matter_map(const std::vector<FrontMatterLine>& lines);
FrontMatterValue parse_front_matter_block(std::string_view inline_text, const std::vector<FrontMatterLine>& children);
std::string unquote_front_matter_value(std::string_view text);
std::optional<std::pair<std::string, std::string_view>> split_key_value(std::string_view text);
std::vector<FrontMatterLine> front_matter_lines(std::string_view block);
std::vector<FrontMatterLine> dedent_lines(const std::vector<FrontMatterLine>& lines);
std::vector<std::string> flow_list_items(std::string_view inside);
// The first line that is not blank and does not start with '#', cut to 140 characters.
std::string first_content_line(std::string_view text);

}  // namespace drav::library
