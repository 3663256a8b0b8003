#pragma once
// The markup's syntax and values: a parser that evaluates as it reads, giving the document's
// content tree and the styles its set and show rules settle.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "drav/typeset/typeset.h"

namespace drav::typeset {

struct Color {
  double r = 0, g = 0, b = 0, a = 1;
};

// pt + em·size + ratio·(available width).
struct Length {
  double pt = 0;
  double em = 0;
  double ratio = 0;
  double resolve(double font_size, double avail = 0) const { return pt + em * font_size + ratio * avail; }
};

struct Fraction {
  double value = 1;
};

struct Stroke {
  double thickness = 1;
  Color color;
};

struct Node;
using Content = std::vector<Node>;
struct Value;
using Array = std::vector<Value>;
using Dict = std::map<std::string, Value>;

// A closure keeps where its body starts in the source; a call reads the body again with the
// parameters bound.
struct Closure {
  std::vector<std::string> params;
  std::size_t body_start = 0;
  std::size_t body_end = 0;
};

struct Func {
  std::string name;  // a built-in element or function
  std::shared_ptr<Closure> closure;
};

// A show rule's target: an element, with optional field matches.
struct Selector {
  std::string element;
  std::map<std::string, std::int64_t> where_int;
  std::map<std::string, bool> where_bool;
};

// A value of a parameter while a closure body is only checked, not run.
struct Unknown {};

struct Value {
  std::variant<std::monostate, bool, std::int64_t, double, Length, Fraction, Color, std::string,
               std::shared_ptr<Array>, std::shared_ptr<Dict>, std::shared_ptr<Content>, Stroke, Func, Selector, Unknown>
      v;
  enum Kind { None, Bool, Int, Float, Len, Fr, Col, Str, Arr, Dic, Cont, Strk, Fn, Sel, Unk };
  Kind kind() const { return Kind(v.index()); }
};

enum class NodeKind {
  Text, Space, Linebreak, Parbreak, Strong, Emph, Heading, Item, Raw, Link, Strike, Super, Box, Block, Table,
  TableHeader, Image, Line, Styled,
};

struct Node {
  NodeKind kind = NodeKind::Text;
  std::string text;  // text, raw code, link target, image name
  Content children;
  std::map<std::string, Value> args;  // the element's named arguments
  int level = 0;                      // heading level; list item depth column
  bool ordered = false;
  bool block = false;  // raw block
  bool shown = false;  // a show rule already turned this element into its look
  SourcePos pos;
};

struct TextStyle {
  std::string families = "Liberation Sans";
  double size = 11;
  Color fill{0, 0, 0, 1};
};

struct ShowRule {
  Selector selector;
  std::optional<Func> transform;        // it => ...
  std::map<std::string, Value> set_text;  // show x: set text(...)
};

struct Document {
  Content body;
  double margin_x = 0, margin_y = 0;
  bool margin_set = false;
  TextStyle text;
  Length leading{0, 0.65, 0};
  std::vector<ShowRule> shows;
  std::string source;  // for closure calls
  std::vector<std::size_t> line_starts;  // byte offset of each line of the source
};

struct ParseError {
  std::vector<Diagnostic> diagnostics;
};

class Evaluator;

// Parses and evaluates the whole markup; every error carries its position.
std::variant<Document, ParseError> parse_document(std::string_view markup, const std::vector<MarkupImage>& images);

// Calls a closure of the document with arguments; errors come back as diagnostics.
std::variant<Value, ParseError> call_closure(const Document& doc, const Closure& closure, const std::vector<Value>& args,
                                             const std::vector<MarkupImage>& images);

}  // namespace drav::typeset
