/*
 * Parses the markup and evaluates it in the same pass, so the result is a finished tree of nodes,
 * with the page settings and show rules stored beside it in the Document. parse_document() copies
 * the source, records where its lines start, checks the encoding and then lets the parser build
 * the body. markup() makes the nodes and hands what follows a '#' to the expression methods, whose
 * values are put back into the text. The parser's methods share one cursor, one end limit and one
 * scope. Functions written in the markup are kept as byte ranges, which call_closure() evaluates
 * later against the same Document.
 */
#include "markup.h"

#include "drav/core/utf8.h"

#include <cmath>
#include <cstring>
#include <algorithm>
#include <charconv>
#include <functional>

namespace drav::typeset {

namespace {

// Thrown by the parser to stop at the first error. `at` is a byte offset into the source; the two
// entry points turn it into a line and column when they catch it.
struct Fail {
  std::size_t at;
  std::string message;
};

// Only ASCII letters and '_' start a name, so a '#' before an accented letter is an error, not a
// variable.
bool is_ident_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_ident_char(char c) { return is_ident_start(c) || (c >= '0' && c <= '9') || c == '-'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The close token of a list item's markup: it ends with its indentation, not at a character.
constexpr char kItemEnd = '\x01';

Value none() { return Value{}; }
// Puts the content behind a fresh shared pointer, so a caller may still edit the new nodes through
// the returned value without touching other content.
Value content_value(Content c) { return Value{std::make_shared<Content>(std::move(c))}; }

// Names a kind for error messages only; the strings take no part in evaluation.
const char* kind_name(Value::Kind k) {
  switch (k) {
    case Value::None: return "none";
    case Value::Bool: return "boolean";
    case Value::Int: return "integer";
    case Value::Float: return "float";
    case Value::Len: return "length";
    case Value::Fr: return "fraction";
    case Value::Col: return "color";
    case Value::Str: return "string";
    case Value::Arr: return "array";
    case Value::Dic: return "dictionary";
    case Value::Cont: return "content";
    case Value::Strk: return "stroke";
    case Value::Fn: return "function";
    case Value::Sel: return "selector";
    case Value::Unk: return "value";
  }
  return "value";
}

// The elements and functions the markup may call, with the named arguments each takes.
const std::map<std::string, std::vector<std::string>>& builtin_named() {
  // An empty list means that named arguments are refused. Dotted keys are the names field_of()
  // joins from a function and its field, and `page` and `par` are listed for the set rules, as
  // call() has no branch for them. An argument added here passes check_named(), but its kind still
  // has to be checked where it is used.
  static const std::map<std::string, std::vector<std::string>> m = {
      {"rgb", {}},
      {"heading", {"level"}},
      {"strike", {}},
      {"super", {}},
      {"link", {}},
      {"box", {"fill", "stroke", "radius", "inset"}},
      {"text", {"fill", "size", "weight", "style", "font"}},
      {"raw", {"block", "lang"}},
      {"block", {"fill", "stroke", "radius", "inset", "width", "above", "below"}},
      {"table", {"columns", "stroke", "inset", "fill"}},
      {"table.header", {}},
      {"image", {"width"}},
      {"line", {"length", "stroke"}},
      {"calc.even", {}},
      {"page", {"margin"}},
      {"par", {"leading"}},
  };
  return m;
}

// `pos` and `pos_at` run in parallel, and `named_at` has the same keys as `named`. The offsets let
// an error point at the argument at fault instead of at the call.
struct Args {
  std::vector<Value> pos;
  std::vector<std::size_t> pos_at;
  std::map<std::string, Value> named;
  std::map<std::string, std::size_t> named_at;
};

// There is no separate syntax tree: reading an expression also computes its value. Code that must
// run again, such as a closure's body, is therefore read again from its offsets. The parser holds
// a view and references, so the source, images and documents must outlive it.
class Parser {
 public:
  // `lines` holds the source's line starts; the document being built may be a scratch one.
  Parser(std::string_view src, const std::vector<MarkupImage>& images, Document& doc, const Document& lines)
      : s_(src), images_(images), doc_(doc), doc_lines_(&lines) {}

  void set_scope(std::map<std::string, Value> scope) { scope_ = std::move(scope); }

  // Depth 0 marks the document's top level. Markup inside items, emphasis and content blocks is
  // read at a greater depth, which is how embedded() knows where set and show are allowed.
  Content parse_top() {
    Content c = markup(0, '\0');
    return c;
  }

  // Narrows the window to the body, so that expr() meets the end there instead of reading on into
  // the source behind it. The offsets must belong to the same source this parser views, and the
  // parameters must already be in scope.
  Value eval_closure_body(std::size_t start, std::size_t end) {
    i_ = start;
    end_ = end;
    Value v = expr();
    skip_ws();
    if (i_ < end_) fail("unexpected text after the closure's body");
    return v;
  }

  // Reports the cursor's current place; fail_at() serves errors that belong to something already
  // passed, such as an opening bracket.
  [[noreturn]] void fail(std::string message) { throw Fail{i_, std::move(message)}; }
  [[noreturn]] void fail_at(std::size_t at, std::string message) { throw Fail{at, std::move(message)}; }

 private:
  bool eof() const { return i_ >= end_; }
  // Gives '\0' past the end, so callers can compare characters without a bounds check first. A
  // zero byte in the source looks the same, which is why loops test eof() as well.
  char peek(std::size_t k = 0) const { return i_ + k < end_ ? s_[i_ + k] : '\0'; }
  // Looks back over blanks, so an indented marker still counts. In `[- a]` the bracket stands
  // before the '-', so that one is plain text and not a list item.
  bool at_line_start() const {
    std::size_t j = i_;
    while (j > 0 && (s_[j - 1] == ' ' || s_[j - 1] == '\t')) --j;
    return j == 0 || s_[j - 1] == '\n';
  }
  // Counts bytes, with a tab as one. markup() measures the indentation of the following lines the
  // same way, and the two must agree for items to nest properly.
  std::size_t column_of(std::size_t at) const {
    std::size_t j = at;
    while (j > 0 && s_[j - 1] != '\n') --j;
    return at - j;
  }
  void skip_ws() {
    while (!eof() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) ++i_;
  }

  // Extends the last text node when there is one, so a run broken up by escapes or embedded
  // strings stays a single node.
  static void push_text(Content& c, std::string_view t) {
    if (!c.empty() && c.back().kind == NodeKind::Text) {
      c.back().text += t;
    } else {
      Node n;
      n.kind = NodeKind::Text;
      n.text = t;
      c.push_back(std::move(n));
    }
  }

  // Turns a byte offset into a line and column, counting characters and not bytes within the line.
  // The line starts must begin with 0, or starts[line - 1] has nothing to refer to.
  SourcePos pos_of(std::size_t at) const {
    const std::vector<std::size_t>& starts = doc_lines_->line_starts;
    at = std::min(at, s_.size());
    auto it = std::upper_bound(starts.begin(), starts.end(), at);
    std::size_t line = std::size_t(it - starts.begin());  // 1-based, as starts[0] is 0
    SourcePos p;
    p.line = int(line);
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted, so an accented
    // letter moves the column by one.
    for (std::size_t k = starts[line - 1]; k < at; ++k) {
      if ((static_cast<unsigned char>(s_[k]) & 0xC0) != 0x80) p.column++;
    }
    return p;
  }

  // Markup up to `close` (']' for a content block, '*' or '_' for strong and emphasis,
  // '\0' for the document). Lines indented past `item_col` stay in an open list item.
  Content markup(int depth, char close, std::optional<std::size_t> item_col = std::nullopt) {
    // Bounds the recursion, since deeply nested input would otherwise use up the stack. postfix()
    // applies the same limit to expressions.
    if (depth > 64) fail("maximum nesting depth exceeded");
    Content c;
    std::size_t open_at = i_;
    while (true) {
      if (eof()) {
        // content_block() compares this message text to move the error to its own bracket, so the
        // wording must stay the same in both places.
        if (close == ']') fail_at(open_at, "unclosed delimiter");
        // The cursor was already past the '*' or '_' when this call began, hence the step back by
        // one.
        if (close == '*' || close == '_') fail_at(open_at - 1, "unclosed delimiter");
        // The document and list items may end with the source; neither has a closing character to
        // wait for.
        return c;
      }
      char ch = peek();
      // The two special values are excluded so that a stray \x01 or zero byte in the source is not
      // taken for the end of an item or of the document.
      if (close != '\0' && close != kItemEnd && ch == close) {
        ++i_;
        return c;
      }
      // Newlines are handled before the switch because they decide three things: whether an open
      // item ends, whether a paragraph ends, or whether the line break is just a space.
      if (ch == '\n') {
        std::size_t j = i_ + 1;
        while (j < end_ && (s_[j] == ' ' || s_[j] == '\t' || s_[j] == '\r')) ++j;
        bool blank = j < end_ && s_[j] == '\n';
        if (item_col) {
          // An item goes on while the next non-blank line is indented past its marker.
          std::size_t k = i_ + 1;
          while (true) {
            std::size_t line_start = k;
            while (k < end_ && (s_[k] == ' ' || s_[k] == '\t')) ++k;
            if (k < end_ && s_[k] == '\n') {
              ++k;
              continue;
            }
            // With a marker in column 2, a next line indented by 2 ends the item and one indented
            // by 3 continues it. The cursor is left on the newline, so each enclosing item makes
            // the same test with its own column: in "- a\n  - b\n- c" the newline after b closes
            // the inner item and then the outer one.
            if (k >= end_ || k - line_start <= *item_col) return c;
            break;
          }
        }
        // Takes the whole run of blank lines and the indentation after it, so several blank lines
        // give one paragraph break. A list marker after that indentation is still found, because
        // at_line_start() looks backwards in the source.
        if (blank) {
          while (i_ < end_ && (peek() == '\n' || peek() == ' ' || peek() == '\t' || peek() == '\r')) ++i_;
          Node n;
          n.kind = NodeKind::Parbreak;
          c.push_back(std::move(n));
        } else {
          ++i_;
          Node n;
          n.kind = NodeKind::Space;
          c.push_back(std::move(n));
        }
        continue;
      }
      // The marker must be followed by a space, a newline or the end, so "-5" at the start of a
      // line stays text.
      if ((ch == '-' || ch == '+') && at_line_start() && (peek(1) == ' ' || peek(1) == '\n' || i_ + 1 == end_)) {
        std::size_t col = column_of(i_);
        Node n;
        n.kind = NodeKind::Item;
        n.ordered = ch == '+';
        // For an item, `level` holds the marker's column and not a nesting count.
        n.level = int(col);
        n.pos = pos_of(i_);
        i_ += 1;
        if (peek() == ' ') ++i_;
        // The column passed here is what the newline handling compares with. It returns without
        // consuming the newline, which the enclosing markup then sees.
        n.children = markup(depth + 1, kItemEnd, col);
        c.push_back(std::move(n));
        continue;
      }
      switch (ch) {
        case '\\': {
          char next = peek(1);
          // A backslash before white space or at the end of the source is a line break, and blanks
          // after it are dropped. Before anything else it makes that character plain text, so "\#"
          // gives "#".
          if (next == '\n' || next == ' ' || next == '\t' || i_ + 1 >= end_) {
            i_ += 1;
            if (next == '\n') ++i_;
            while (!eof() && (peek() == ' ' || peek() == '\t')) ++i_;
            Node n;
            n.kind = NodeKind::Linebreak;
            c.push_back(std::move(n));
          } else {
            // The lead byte tells the length of the UTF-8 character, so an escaped multi-byte
            // character is taken whole: a lead byte of 0xC3 gives 2 bytes. This relies on the
            // encoding check made before parsing.
            std::size_t len = 1;
            unsigned char u = static_cast<unsigned char>(next);
            if (u >= 0xF0) len = 4;
            else if (u >= 0xE0) len = 3;
            else if (u >= 0xC0) len = 2;
            push_text(c, s_.substr(i_ + 1, len));
            i_ += 1 + len;
          }
          break;
        }
        case '#': {
          std::size_t at = i_;
          ++i_;
          // Only a name may follow '#' in the text; strings, numbers and parentheses are
          // expressions only inside arguments and code.
          if (!is_ident_start(peek())) fail_at(at, "expected an expression after '#'");
          embedded(c, depth, at);
          break;
        }
        case '*':
        case '_': {
          std::size_t at = i_;
          ++i_;
          Node n;
          n.kind = ch == '*' ? NodeKind::Strong : NodeKind::Emph;
          n.pos = pos_of(at);
          // The same character closes the run, so the nested call returns at the next matching '*'
          // or '_' and leaves the cursor behind it.
          n.children = markup(depth + 1, ch);
          c.push_back(std::move(n));
          break;
        }
        case ']':
          // An item inside a content block ends at the block's bracket, which the block takes.
          if (close == kItemEnd && outer_close_is_bracket_) return c;
          fail("unexpected closing bracket");
        case '[': fail("unexpected opening bracket");
        case '$': fail("math is not supported");
        case '`': fail("raw text needs #raw");
        case '<': fail("labels are not supported");
        case '>': fail("unexpected '>'");
        case '@': fail("references are not supported");
        default: {
          std::size_t start = i_;
          // Stops at the characters that the switch or the newline handling treats specially. A
          // character given a meaning there has to be added here too, or it would be swallowed in
          // the middle of a text run.
          while (!eof()) {
            char d = peek();
            if (d == '\n' || d == '\\' || d == '#' || d == '*' || d == '_' || d == '[' || d == ']' || d == '$' ||
                d == '`' || d == '<' || d == '>' || d == '@') {
              break;
            }
            if ((d == '-' || d == '+') && at_line_start()) break;
            ++i_;
          }
          // Guarantees progress. A '-' or '+' that starts a line but is no list marker stops the
          // loop above at once; without this step the outer loop would come back to it forever.
          if (i_ == start) ++i_;
          push_text(c, s_.substr(start, i_ - start));
        }
      }
    }
  }

  // '#' and what follows it in markup.
  void embedded(Content& c, int depth, std::size_t hash_at) {
    // The first word is read only to spot `set` and `show`. For anything else the cursor goes
    // back, and the word is read again as an expression.
    std::size_t at = i_;
    std::string word = ident();
    if (word == "set" || word == "show") {
      // These rules change the whole document through doc_, so they are refused inside items,
      // emphasis and content blocks.
      if (depth != 0) fail_at(hash_at, word + " rules are only supported at the top level");
      skip_spaces();
      if (word == "set") {
        set_rule(at);
      } else {
        show_rule();
      }
      return;
    }
    i_ = at;
    // Reads a postfix expression and not a full one, so operators after it remain text: in "#f(1)
    // + 2" only the call is evaluated.
    Value v = postfix(depth, /*embedded=*/true);
    append_value(c, v, at);
  }

  // Turns an evaluated value into nodes: content is spliced in, strings and integers become text,
  // and none adds nothing. Other kinds stop with an error at the expression.
  void append_value(Content& c, const Value& v, std::size_t at) {
    switch (v.kind()) {
      case Value::Cont:
        // The nodes are copied, since the content is held through a shared pointer and other
        // values may still refer to it.
        for (const Node& n : *std::get<std::shared_ptr<Content>>(v.v)) c.push_back(n);
        break;
      case Value::None: break;
      case Value::Str: push_text(c, std::get<std::string>(v.v)); break;
      case Value::Int: push_text(c, std::to_string(std::get<std::int64_t>(v.v))); break;
      default: fail_at(at, std::string("cannot place a ") + kind_name(v.kind()) + " in the text");
    }
  }

  void skip_spaces() {
    while (!eof() && (peek() == ' ' || peek() == '\t')) ++i_;
  }

  std::string ident() {
    std::size_t start = i_;
    if (!is_ident_start(peek())) fail("expected an identifier");
    while (!eof() && is_ident_char(peek())) ++i_;
    // A trailing '-' belongs to the text that follows, not to the name.
    while (i_ > start + 1 && s_[i_ - 1] == '-') --i_;
    return std::string(s_.substr(start, i_ - start));
  }

  void set_rule(std::size_t at) {
    std::string target = ident();
    if (peek() != '(') fail("expected arguments");
    // args() also collects trailing content blocks as positional arguments, so `#set text(size:
    // 9pt)[x]` is refused by the check for positional arguments below.
    Args a = args(1);
    check_named(target, a);
    if (!a.pos.empty()) fail_at(a.pos_at[0], "unexpected argument");
    if (target == "page") {
      if (auto m = a.named.find("margin"); m != a.named.end()) {
        if (m->second.kind() != Value::Dic) fail_at(a.named_at["margin"], "expected a dictionary of margins");
        // A side that is not named keeps the value the document already had. Later set rules
        // overwrite earlier ones in the same way.
        for (const auto& [k, val] : *std::get<std::shared_ptr<Dict>>(m->second.v)) {
          if (val.kind() != Value::Len) fail_at(a.named_at["margin"], "expected a length");
          double pt = std::get<Length>(val.v).pt;
          if (k == "x") doc_.margin_x = pt;
          else if (k == "y") doc_.margin_y = pt;
          else fail_at(a.named_at["margin"], "unknown margin side: " + k);
        }
        doc_.margin_set = true;
      }
    } else if (target == "text") {
      apply_text_args(a, doc_.text);
    } else if (target == "par") {
      if (auto l = a.named.find("leading"); l != a.named.end()) {
        if (l->second.kind() != Value::Len) fail_at(a.named_at["leading"], "expected a length");
        doc_.leading = std::get<Length>(l->second.v);
      }
    } else {
      fail_at(at, "cannot set " + target);
    }
  }

  // The table of arguments also lists `weight` and `style` for text(), so those get past
  // check_named() and are refused here, by the last branch.
  void apply_text_args(Args& a, TextStyle& style) {
    for (auto& [k, v] : a.named) {
      if (k == "font") style.families = families_of(v, a.named_at[k]);
      else if (k == "size") style.size = std::get<Length>(expect(v, Value::Len, a.named_at[k]).v).pt;
      else if (k == "fill") style.fill = std::get<Color>(expect(v, Value::Col, a.named_at[k]).v);
      else fail_at(a.named_at[k], "cannot set text " + k);
    }
  }

  // Joins a list into one comma-separated string, keeping the order: ("A", "B") becomes "A,B". An
  // empty list gives an empty string.
  std::string families_of(const Value& v, std::size_t at) {
    if (v.kind() == Value::Str) return std::get<std::string>(v.v);
    if (v.kind() != Value::Arr) fail_at(at, "expected a font family or a list of them");
    std::string out;
    for (const Value& f : *std::get<std::shared_ptr<Array>>(v.v)) {
      if (f.kind() != Value::Str) fail_at(at, "expected a font family name");
      if (!out.empty()) out += ",";
      out += std::get<std::string>(f.v);
    }
    return out;
  }

  // Returns the very reference it was given. An unknown value is let through as well as the wanted
  // kind, because its real kind shows only when the closure runs.
  const Value& expect(const Value& v, Value::Kind k, std::size_t at) {
    if (v.kind() == k || v.kind() == Value::Unk) return v;
    fail_at(at, std::string("expected ") + kind_name(k) + ", found " + kind_name(v.kind()));
  }

  void show_rule() {
    std::size_t at = i_;
    Value sel = postfix(1, false);
    ShowRule rule;
    // A bare name such as `heading` evaluates to a function and selects every use of that element,
    // while `heading.where(level: 2)` evaluates to a selector. A closure's function is named
    // "closure" and so fails the element check below.
    if (sel.kind() == Value::Fn) {
      rule.selector.element = std::get<Func>(sel.v).name;
    } else if (sel.kind() == Value::Sel) {
      rule.selector = std::get<Selector>(sel.v);
    } else {
      fail_at(at, "expected an element to show");
    }
    if (rule.selector.element != "raw" && rule.selector.element != "link" && rule.selector.element != "heading") {
      fail_at(at, "cannot show " + rule.selector.element);
    }
    skip_spaces();
    if (peek() != ':') fail("expected ':'");
    ++i_;
    skip_spaces();
    std::size_t t_at = i_;
    if (s_.substr(i_, 4) == "set " ) {
      i_ += 4;
      skip_spaces();
      std::string target = ident();
      if (target != "text") fail_at(t_at, "only text can be set in a show rule");
      Args a = args(1);
      check_named("text", a);
      if (!a.pos.empty()) fail_at(a.pos_at[0], "unexpected argument");
      // Filled only to run the checks on each argument, then dropped. The rule keeps the arguments
      // as values, to be applied where the selected element occurs.
      TextStyle probe;
      apply_text_args(a, probe);
      rule.set_text = a.named;
    } else {
      Value f = expr();
      // A built-in function carries no closure and is refused; the rule needs a body that can be
      // run later.
      if (f.kind() != Value::Fn || !std::get<Func>(f.v).closure) fail_at(t_at, "expected a function");
      rule.transform = std::get<Func>(f.v);
    }
    // Rules are kept in source order, whichever form they take.
    doc_.shows.push_back(std::move(rule));
  }

  void check_named(const std::string& fn, const Args& a) {
    auto it = builtin_named().find(fn);
    // Names missing from the table pass without a check. `heading.where` and `raw.where` are such
    // names, and call() checks their arguments itself; an unknown set target is refused by
    // set_rule().
    if (it == builtin_named().end()) return;
    for (const auto& [k, at] : a.named_at) {
      bool ok = false;
      for (const auto& n : it->second) ok = ok || n == k;
      if (!ok) fail_at(at, "unexpected argument: " + k);
    }
  }

  // Arguments in parentheses, then trailing content blocks.
  Args args(int depth) {
    Args a;
    if (peek() == '(') {
      ++i_;
      while (true) {
        skip_ws();
        if (eof()) fail("unclosed delimiter");
        if (peek() == ')') {
          ++i_;
          break;
        }
        std::size_t at = i_;
        if (is_ident_start(peek())) {
          // A name may begin a named argument or an ordinary expression, and only the ':' after it
          // tells which. Without one the cursor returns to the name, so expr() reads it from the
          // start.
          std::size_t save = i_;
          std::string name = ident();
          skip_ws();
          if (peek() == ':') {
            ++i_;
            skip_ws();
            if (a.named.count(name)) fail_at(at, "duplicate argument: " + name);
            a.named_at[name] = at;
            a.named[name] = expr(depth + 1);
            goto next;
          }
          i_ = save;
        }
        a.pos_at.push_back(at);
        a.pos.push_back(expr(depth + 1));
      next:
        skip_ws();
        if (peek() == ',') {
          // Going round again after a comma is what permits a trailing one, as the ')' is then
          // found at the top of the loop.
          ++i_;
          continue;
        }
        if (peek() == ')') {
          ++i_;
          break;
        }
        fail(eof() ? "unclosed delimiter" : "expected ',' or ')'");
      }
    }
    // No white space is skipped here: in the text, a '[' after a space does not belong to the
    // call.
    while (peek() == '[') {
      a.pos_at.push_back(i_);
      a.pos.push_back(content_block(depth + 1));
    }
    return a;
  }

  Value content_block(int depth) {
    std::size_t open = i_;
    ++i_;
    // Remembers whether a block was already open, so that the flag is right again for the markup
    // outside once this one ends, by return or by exception.
    bool saved = outer_close_is_bracket_;
    outer_close_is_bracket_ = true;
    std::size_t before = i_;
    (void)before;
    Content c;
    try {
      c = markup(depth + 1, ']');
    } catch (Fail& f) {
      outer_close_is_bracket_ = saved;
      // An unclosed delimiter is reported at the block's opening bracket. With nested blocks each
      // one replaces the offset as the exception passes, so the outermost bracket is the one
      // reported.
      if (f.message == "unclosed delimiter") f.at = open;
      throw;
    }
    outer_close_is_bracket_ = saved;
    return content_value(std::move(c));
  }

  // A name with fields, calls and content blocks: `heading(level: 1)[...]`, `it.body`.
  Value postfix(int depth, bool embedded) {
    if (depth > 64) fail("maximum nesting depth exceeded");
    std::size_t at = i_;
    Value v = primary(depth);
    while (true) {
      // The dot counts only when a name follows it, so a full stop after `#name` at the end of a
      // sentence stays in the text.
      if (peek() == '.' && is_ident_start(peek(1))) {
        std::size_t f_at = i_;
        ++i_;
        std::string field = ident();
        v = field_of(v, field, f_at);
        continue;
      }
      // The bracket must touch what comes before it. Each round replaces `v`, so fields and calls
      // chain from left to right, as in `heading.where(level: 1)`.
      if (peek() == '(' || peek() == '[') {
        std::size_t c_at = i_;
        Args a = args(depth);
        v = call(v, a, c_at);
        continue;
      }
      break;
    }
    (void)embedded;
    (void)at;
    return v;
  }

  Value field_of(const Value& v, const std::string& field, std::size_t at) {
    // A field of an unknown value is unknown too, so `it.body` can be checked before anyone knows
    // what `it` is.
    if (v.kind() == Value::Unk) return Value{Unknown{}};
    if (v.kind() == Value::Fn) {
      const Func& f = std::get<Func>(v.v);
      // Functions in a namespace are found by their joined name, for example "calc" and "even" as
      // "calc.even", which is also the name call() compares with.
      std::string joined = f.name + "." + field;
      if (field == "where" && (f.name == "heading" || f.name == "raw")) return Value{Func{joined, nullptr}};
      if (builtin_named().count(joined)) return Value{Func{joined, nullptr}};
    }
    if (v.kind() == Value::Dic) {
      auto& d = *std::get<std::shared_ptr<Dict>>(v.v);
      if (auto it = d.find(field); it != d.end()) return it->second;
    }
    fail_at(at, "unknown field: " + field);
  }

  Value primary(int depth) {
    skip_ws();
    std::size_t at = i_;
    char ch = peek();
    if (eof()) fail("expected an expression");
    if (ch == '"') return Value{string_lit()};
    if (is_digit(ch)) return number();
    if (ch == '[') return content_block(depth);
    if (ch == '{') return code_block(depth);
    if (ch == '(') return paren(depth);
    if (is_ident_start(ch)) {
      std::string name = ident();
      std::size_t after = i_;
      skip_spaces();
      // A single parameter may stand without parentheses, as in `x => x + 1`, and this must be
      // tested before the name is looked up, since the parameter is not in scope yet.
      if (peek() == '=' && peek(1) == '>') {
        i_ += 2;
        return closure({name}, depth);
      }
      i_ = after;  // a space ends the name: what follows is not its call
      if (name == "if") return if_expr(depth);
      // The fixed words are tested before the scope, so a parameter named `true` or `white` would
      // not be seen. Parameters do come before the built-in functions and can hide those.
      if (name == "true") return Value{true};
      if (name == "false") return Value{false};
      if (name == "none") return none();
      if (name == "white") return Value{Color{1, 1, 1, 1}};
      if (name == "black") return Value{Color{0, 0, 0, 1}};
      if (auto it = scope_.find(name); it != scope_.end()) return it->second;
      // `calc` is a plain prefix with no entry in the table of functions. It needs its own line so
      // that field_of() can join it with a field; calling it alone is an error.
      if (name == "calc") return Value{Func{"calc", nullptr}};
      if (builtin_named().count(name)) return Value{Func{name, nullptr}};
      fail_at(at, "unknown variable: " + name);
    }
    fail_at(at, "expected an expression");
  }

  // Reads the body once to find where it ends and to report errors early. What is kept is the
  // parameter names and the body's byte range, not a computed result.
  Value closure(std::vector<std::string> params, int depth) {
    skip_ws();
    auto c = std::make_shared<Closure>();
    c->params = params;
    c->body_start = i_;
    // Checked now with the parameters unknown; run at each call.
    auto saved = scope_;
    for (const auto& p : params) scope_[p] = Value{Unknown{}};
    (void)expr(depth + 1);
    scope_ = std::move(saved);
    c->body_end = i_;
    return Value{Func{"closure", c}};
  }

  Value paren(int depth) {
    std::size_t open = i_;
    // A parameter list: `(a, b) =>`.
    {
      // Scans ahead with its own index and leaves the cursor alone, because `(a, b)` may be a list
      // of parameters or an array. Only the `=>` after the ')' settles it; without one, the text
      // is read again below as values.
      std::size_t j = i_ + 1;
      std::vector<std::string> params;
      bool ok = true;
      while (true) {
        while (j < end_ && (s_[j] == ' ' || s_[j] == '\n')) ++j;
        if (j < end_ && s_[j] == ')') break;
        if (j >= end_ || !is_ident_start(s_[j])) {
          ok = false;
          break;
        }
        std::size_t st = j;
        while (j < end_ && is_ident_char(s_[j])) ++j;
        params.emplace_back(s_.substr(st, j - st));
        while (j < end_ && s_[j] == ' ') ++j;
        if (j < end_ && s_[j] == ',') {
          ++j;
          continue;
        }
        if (j < end_ && s_[j] == ')') break;
        ok = false;
        break;
      }
      if (ok && j < end_) {
        std::size_t k = j + 1;
        while (k < end_ && s_[k] == ' ') ++k;
        if (k + 1 < end_ && s_[k] == '=' && s_[k + 1] == '>') {
          i_ = k + 2;
          return closure(params, depth);
        }
      }
    }
    ++i_;
    skip_ws();
    // An empty pair of parentheses is an empty array, and `(:)` is an empty dictionary.
    if (peek() == ')') {
      ++i_;
      return Value{std::make_shared<Array>()};
    }
    if (peek() == ':' && peek(1) == ')') {
      i_ += 2;
      return Value{std::make_shared<Dict>()};
    }
    auto arr = std::make_shared<Array>();
    auto dict = std::make_shared<Dict>();
    bool is_dict = false, trailing_comma = false;
    while (true) {
      skip_ws();
      if (eof()) fail_at(open, "unclosed delimiter");
      if (peek() == ')') {
        ++i_;
        break;
      }
      std::size_t at = i_;
      bool keyed = false;
      if (is_ident_start(peek())) {
        std::size_t save = i_;
        std::string key = ident();
        skip_ws();
        if (peek() == ':') {
          ++i_;
          // Keyed and plain entries cannot be mixed. This catches a key after a plain item, and
          // the test further down a plain item after a key. A repeated key keeps its last value.
          if (!arr->empty()) fail_at(at, "expected an array item, found a key");
          is_dict = keyed = true;
          (*dict)[key] = expr(depth + 1);
        } else {
          i_ = save;
        }
      }
      if (!keyed) {
        if (is_dict) fail_at(at, "expected a key");
        arr->push_back(expr(depth + 1));
      }
      skip_ws();
      // Cleared after each entry and set again only by a comma, so it says whether the comma was
      // the last thing before ')'.
      trailing_comma = false;
      if (peek() == ',') {
        ++i_;
        trailing_comma = true;
        continue;
      }
      if (peek() == ')') {
        ++i_;
        break;
      }
      fail(eof() ? "unclosed delimiter" : "expected ',' or ')'");
    }
    if (is_dict) return Value{dict};
    // One value without a comma is just grouping: `(1fr)` is the fraction itself, while `(1fr,)`
    // is an array holding it.
    if (arr->size() == 1 && !trailing_comma) return (*arr)[0];
    return Value{arr};
  }

  // Holds at most one expression, whose value becomes the block's; `{}` gives none.
  Value code_block(int depth) {
    std::size_t open = i_;
    ++i_;
    skip_ws();
    Value v = none();
    if (peek() != '}') v = expr(depth + 1);
    skip_ws();
    if (peek() != '}') fail_at(open, eof() ? "unclosed delimiter" : "expected '}'");
    ++i_;
    return v;
  }

  // Both branches are read and evaluated whatever the condition is, since evaluating is also what
  // moves the cursor past them. An error in the branch not chosen is therefore reported too.
  Value if_expr(int depth) {
    Value cond = expr(depth + 1);
    skip_ws();
    if (peek() != '{' && peek() != '[') fail("expected a block after the condition");
    Value then_v = peek() == '{' ? code_block(depth) : content_block(depth);
    std::size_t save = i_;
    skip_ws();
    Value else_v = none();
    bool has_else = false;
    if (s_.substr(i_, 4) == "else") {
      i_ += 4;
      has_else = true;
      skip_ws();
      if (s_.substr(i_, 2) == "if" && !is_ident_char(peek(2))) {
        i_ += 2;
        else_v = if_expr(depth + 1);
      } else if (peek() == '{') {
        else_v = code_block(depth);
      } else if (peek() == '[') {
        else_v = content_block(depth);
      } else {
        fail("expected a block after else");
      }
    } else {
      // Without an else, the white space after the block is given back, so in running text the
      // space behind `#if` is kept.
      i_ = save;
    }
    // While a closure is being checked, the condition often depends on a parameter, and the result
    // is then unknown instead of either branch.
    if (cond.kind() == Value::Unk) return Value{Unknown{}};
    if (cond.kind() != Value::Bool) fail("expected a boolean condition");
    if (std::get<bool>(cond.v)) return then_v;
    return has_else ? else_v : none();
  }

  // '+' and '==' have equal rank and group from left to right: `1 + 2 == 3` first makes 3 and then
  // compares it, giving true.
  Value expr(int depth = 1) {
    Value lhs = postfix(depth, false);
    while (true) {
      std::size_t save = i_;
      skip_ws();
      std::size_t at = i_;
      if (peek() == '+' ) {
        ++i_;
        Value rhs = postfix(depth, false);
        lhs = add(lhs, rhs, at);
        continue;
      }
      if (peek() == '=' && peek(1) == '=') {
        i_ += 2;
        Value rhs = postfix(depth, false);
        lhs = equals(lhs, rhs);
        continue;
      }
      // Gives back the white space skipped while looking for an operator, so the recorded end of a
      // closure's body falls right after its last token.
      i_ = save;
      return lhs;
    }
  }

  Value add(const Value& a, const Value& b, std::size_t at) {
    if (a.kind() == Value::Unk || b.kind() == Value::Unk) return Value{Unknown{}};
    if (a.kind() == Value::Len && b.kind() == Value::Col) {
      return Value{Stroke{std::get<Length>(a.v).pt, std::get<Color>(b.v)}};
    }
    if (a.kind() == Value::Len && b.kind() == Value::Len) {
      Length x = std::get<Length>(a.v), y = std::get<Length>(b.v);
      // Points, font-relative and percentage parts stay apart, because the last two need a context
      // to resolve. `2pt + 1em` becomes 2 points and 1 em.
      return Value{Length{x.pt + y.pt, x.em + y.em, x.ratio + y.ratio}};
    }
    if (a.kind() == Value::Int && b.kind() == Value::Int) {
      return Value{std::get<std::int64_t>(a.v) + std::get<std::int64_t>(b.v)};
    }
    fail_at(at, std::string("cannot add ") + kind_name(a.kind()) + " and " + kind_name(b.kind()));
  }

  Value equals(const Value& a, const Value& b) {
    // An unknown side gives an unknown result and not false, so that an `if` on it does not pick a
    // branch too early.
    if (a.kind() == Value::Unk || b.kind() == Value::Unk) return Value{Unknown{}};
    if (a.kind() == Value::Int && b.kind() == Value::Int) {
      return Value{std::get<std::int64_t>(a.v) == std::get<std::int64_t>(b.v)};
    }
    if (a.kind() == Value::Str && b.kind() == Value::Str) {
      return Value{std::get<std::string>(a.v) == std::get<std::string>(b.v)};
    }
    return Value{false};
  }

  std::string string_lit() {
    std::size_t open = i_;
    ++i_;
    std::string out;
    while (true) {
      if (eof()) fail_at(open, "unclosed string");
      char ch = peek();
      if (ch == '"') {
        ++i_;
        return out;
      }
      if (ch == '\\') {
        char e = peek(1);
        i_ += 2;
        switch (e) {
          case '\\': out += '\\'; break;
          case '"': out += '"'; break;
          case 'n': out += '\n'; break;
          case 't': out += '\t'; break;
          case 'r': out += '\r'; break;
          // The cursor has already passed both characters, so the error goes back two, to the
          // backslash.
          default: fail_at(i_ - 2, "invalid escape sequence");
        }
        continue;
      }
      out += ch;
      ++i_;
    }
  }

  Value number() {
    std::size_t start = i_;
    while (is_digit(peek())) ++i_;
    bool is_float = false;
    // The dot belongs to the number only when a digit follows it.
    if (peek() == '.' && is_digit(peek(1))) {
      is_float = true;
      ++i_;
      while (is_digit(peek())) ++i_;
    }
    std::string_view digits = s_.substr(start, i_ - start);
    double value = std::strtod(std::string(digits).c_str(), nullptr);
    // Lengths past a few kilometres of paper mean nothing on a page.
    if (!std::isfinite(value) || value > 1e7) fail_at(start, "number too large");
    // Consumes the unit only when the name ends there; otherwise `5ptx` would be read as 5pt with
    // an x left over, instead of as an unknown unit.
    auto unit = [&](std::string_view u) {
      if (s_.substr(i_, u.size()) == u && !is_ident_char(peek(u.size()))) {
        i_ += u.size();
        return true;
      }
      return false;
    };
    if (unit("pt")) return Value{Length{value, 0, 0}};
    // Lengths are stored in points, 72 to the inch, so 25.4mm becomes 72.
    if (unit("mm")) return Value{Length{value * 72.0 / 25.4, 0, 0}};
    if (unit("cm")) return Value{Length{value * 72.0 / 2.54, 0, 0}};
    if (unit("in")) return Value{Length{value * 72.0, 0, 0}};
    if (unit("em")) return Value{Length{0, value, 0}};
    if (unit("fr")) return Value{Fraction{value}};
    if (peek() == '%') {
      ++i_;
      // A percentage is kept as a ratio, 50% as 0.5, in the length's third part.
      return Value{Length{0, 0, value / 100.0}};
    }
    if (is_ident_start(peek())) fail("unknown unit");
    if (is_float) return Value{value};
    std::int64_t whole = 0;
    // Reads the digits again as an exact integer, since the value above is a floating-point one.
    // The limit tested earlier applies to plain integers as well.
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), whole);
    if (ec != std::errc() || end != digits.data() + digits.size()) fail_at(start, "number too large");
    return Value{whole};
  }

  // Matches the name exactly, and the first of several equal names wins. The pointer refers into
  // the caller's list.
  const MarkupImage* find_image(const std::string& name) const {
    for (const MarkupImage& img : images_) {
      if (img.name == name) return &img;
    }
    return nullptr;
  }

  // Returns a copy, so the node that receives it does not share it with the argument. A string
  // becomes one text node, and an unknown value becomes empty content so that checking can go on.
  Content take_content(Args& a, std::size_t at, std::size_t index, const char* what) {
    if (a.pos.size() <= index) fail_at(at, std::string("missing argument: ") + what);
    const Value& v = a.pos[index];
    if (v.kind() == Value::Cont) return *std::get<std::shared_ptr<Content>>(v.v);
    if (v.kind() == Value::Unk) return {};
    if (v.kind() == Value::Str) {
      Content c;
      push_text(c, std::get<std::string>(v.v));
      return c;
    }
    fail_at(a.pos_at[index], std::string("expected content, found ") + kind_name(v.kind()));
  }

  void max_positional(const Args& a, std::size_t n) {
    // With at most n allowed, the argument at index n is the first one too many, and the error
    // points there.
    if (a.pos.size() > n) fail_at(a.pos_at[n], "unexpected argument");
  }

  // Makes content holding exactly one node, with its position and all named arguments. Callers
  // rely on that count when they reach into front() to fill in the rest.
  Value element(NodeKind kind, std::size_t at, Args& a) {
    Node n;
    n.kind = kind;
    n.pos = pos_of(at);
    n.args = a.named;
    return content_value({std::move(n)});
  }

  Value call(const Value& callee, Args& a, std::size_t at) {
    if (callee.kind() == Value::Unk) return Value{Unknown{}};
    if (callee.kind() != Value::Fn) fail_at(at, std::string("a ") + kind_name(callee.kind()) + " is not a function");
    const Func& f = std::get<Func>(callee.v);
    // A closure takes its arguments by position and has its own check on their number, so the
    // tables for built-in functions do not apply.
    if (f.closure) return call_user(*f.closure, a.pos, at);
    check_named(f.name, a);
    const std::string& name = f.name;
    if (name == "rgb") {
      max_positional(a, 1);
      if (a.pos.empty() || a.pos[0].kind() != Value::Str) fail_at(at, "expected a hex color string");
      return Value{parse_hex(std::get<std::string>(a.pos[0].v), a.pos_at[0])};
    }
    if (name == "heading.where" || name == "raw.where") {
      Selector sel;
      sel.element = name.substr(0, name.find('.'));
      if (!a.pos.empty()) fail_at(a.pos_at[0], "unexpected argument");
      for (const auto& [k, v] : a.named) {
        if (v.kind() == Value::Int) sel.where_int[k] = std::get<std::int64_t>(v.v);
        else if (v.kind() == Value::Bool) sel.where_bool[k] = std::get<bool>(v.v);
        else fail_at(a.named_at[k], "expected an integer or a boolean");
      }
      // The element decides the one accepted condition: an integer `level` for headings and a
      // boolean `block` for raw.
      if (sel.element == "heading" && (sel.where_int.size() != 1 || !sel.where_int.count("level"))) {
        fail_at(at, "a heading selector needs its level");
      }
      if (sel.element == "raw" && (sel.where_bool.size() != 1 || !sel.where_bool.count("block"))) {
        fail_at(at, "a raw selector needs block");
      }
      return Value{sel};
    }
    if (name == "calc.even") {
      if (a.pos.size() != 1) fail_at(at, "expected one integer");
      if (a.pos[0].kind() == Value::Unk) return Value{Unknown{}};
      if (a.pos[0].kind() != Value::Int) fail_at(a.pos_at[0], "expected an integer");
      return Value{std::get<std::int64_t>(a.pos[0].v) % 2 == 0};
    }
    if (name == "heading") {
      max_positional(a, 1);
      Value v = element(NodeKind::Heading, at, a);
      Node& n = std::get<std::shared_ptr<Content>>(v.v)->front();
      n.level = 1;
      if (auto l = a.named.find("level"); l != a.named.end()) {
        if (l->second.kind() != Value::Int) fail_at(a.named_at["level"], "expected an integer");
        n.level = int(std::get<std::int64_t>(l->second.v));
        if (n.level < 1) fail_at(a.named_at["level"], "level must be at least 1");
      }
      n.children = take_content(a, at, 0, "body");
      return v;
    }
    if (name == "strike" || name == "super") {
      max_positional(a, 1);
      Value v = element(name == "strike" ? NodeKind::Strike : NodeKind::Super, at, a);
      std::get<std::shared_ptr<Content>>(v.v)->front().children = take_content(a, at, 0, "body");
      return v;
    }
    if (name == "link") {
      max_positional(a, 2);
      if (a.pos.empty() || a.pos[0].kind() != Value::Str) fail_at(at, "expected a destination string");
      Value v = element(NodeKind::Link, at, a);
      Node& n = std::get<std::shared_ptr<Content>>(v.v)->front();
      n.text = std::get<std::string>(a.pos[0].v);
      if (n.text.empty()) fail_at(a.pos_at[0], "a link needs a destination");
      if (a.pos.size() > 1) {
        n.children = take_content(a, at, 1, "body");
      } else {
        // With no body given, the destination itself becomes the visible text.
        push_text(n.children, n.text);
      }
      return v;
    }
    if (name == "box" || name == "block" || name == "text") {
      max_positional(a, 1);
      NodeKind k = name == "box" ? NodeKind::Box : name == "block" ? NodeKind::Block : NodeKind::Styled;
      check_style_args(a);
      Value v = element(k, at, a);
      Node& n = std::get<std::shared_ptr<Content>>(v.v)->front();
      // A box or block may be empty, but text() only restyles its body and so has to have one.
      if (!a.pos.empty()) n.children = take_content(a, at, 0, "body");
      else if (k == NodeKind::Styled) fail_at(at, "missing argument: body");
      return v;
    }
    if (name == "raw") {
      max_positional(a, 1);
      if (a.pos.empty() || a.pos[0].kind() != Value::Str) {
        // When the code comes from a closure's parameter, the element cannot be built yet, and the
        // result stays unknown until the closure runs.
        if (!a.pos.empty() && a.pos[0].kind() == Value::Unk) return Value{Unknown{}};
        fail_at(at, "expected the code as a string");
      }
      Value v = element(NodeKind::Raw, at, a);
      Node& n = std::get<std::shared_ptr<Content>>(v.v)->front();
      n.text = std::get<std::string>(a.pos[0].v);
      if (auto b = a.named.find("block"); b != a.named.end()) {
        n.block = std::get<bool>(expect(b->second, Value::Bool, a.named_at["block"]).v);
      }
      if (auto l = a.named.find("lang"); l != a.named.end()) (void)expect(l->second, Value::Str, a.named_at["lang"]);
      return v;
    }
    if (name == "table") {
      Value v = element(NodeKind::Table, at, a);
      Node& n = std::get<std::shared_ptr<Content>>(v.v)->front();
      auto cols = a.named.find("columns");
      if (cols == a.named.end()) fail_at(at, "missing argument: columns");
      // Only the number of columns is worked out here; their fractions stay in the node's
      // arguments. `(1fr, 2fr)` gives 2, and a single `1fr` gives 1, which is also what `(1fr)`
      // amounts to.
      std::size_t count = 0;
      if (cols->second.kind() == Value::Arr) {
        for (const Value& c : *std::get<std::shared_ptr<Array>>(cols->second.v)) {
          if (c.kind() != Value::Fr) fail_at(a.named_at["columns"], "expected fractional columns");
          ++count;
        }
      } else if (cols->second.kind() == Value::Fr) {
        count = 1;
      } else {
        fail_at(a.named_at["columns"], "expected the columns");
      }
      if (count == 0) fail_at(a.named_at["columns"], "a table needs a column");
      // For a table, `level` carries the column count.
      n.level = int(count);
      if (auto fill = a.named.find("fill"); fill != a.named.end()) {
        if (fill->second.kind() != Value::Fn && fill->second.kind() != Value::Col) {
          fail_at(a.named_at["fill"], "expected a color or a function");
        }
      }
      check_style_args(a);
      for (std::size_t k = 0; k < a.pos.size(); ++k) {
        const Value& cell = a.pos[k];
        if (cell.kind() != Value::Cont) fail_at(a.pos_at[k], "expected a cell");
        const Content& cc = *std::get<std::shared_ptr<Content>>(cell.v);
        // A header arrives as ordinary content made of a single header node. It is added as it is,
        // without the wrapping that cells get, and only as the first argument.
        if (cc.size() == 1 && cc[0].kind == NodeKind::TableHeader) {
          if (k != 0) fail_at(a.pos_at[k], "the header must come first");
          n.children.push_back(cc[0]);
        } else {
          // Each cell is wrapped in a block, so one child stands for one cell however many nodes
          // it contains.
          Node wrap;
          wrap.kind = NodeKind::Block;
          wrap.children = cc;
          n.children.push_back(std::move(wrap));
        }
      }
      return v;
    }
    if (name == "table.header") {
      Node n;
      n.kind = NodeKind::TableHeader;
      n.pos = pos_of(at);
      for (std::size_t k = 0; k < a.pos.size(); ++k) {
        Node wrap;
        wrap.kind = NodeKind::Block;
        // Unlike the table's own cells, a header cell may also be a plain string, which
        // take_content() turns into text.
        wrap.children = take_content(a, at, k, "cell");
        n.children.push_back(std::move(wrap));
      }
      return content_value({std::move(n)});
    }
    if (name == "image") {
      max_positional(a, 1);
      if (a.pos.empty() || a.pos[0].kind() != Value::Str) fail_at(at, "expected a path string");
      std::string path = std::get<std::string>(a.pos[0].v);
      // The name is looked up while parsing, so a missing image is reported at its place in the
      // source.
      if (!find_image(path)) fail_at(a.pos_at[0], "file not found (searched at " + path + ")");
      if (auto w = a.named.find("width"); w != a.named.end()) (void)expect(w->second, Value::Len, a.named_at["width"]);
      Value v = element(NodeKind::Image, at, a);
      std::get<std::shared_ptr<Content>>(v.v)->front().text = path;
      return v;
    }
    if (name == "line") {
      max_positional(a, 0);
      check_style_args(a);
      return element(NodeKind::Line, at, a);
    }
    // Reached by names that are known but have no call of their own, such as `page` and `par`,
    // which only set rules use.
    fail_at(at, name + " cannot be called here");
  }

  // Named arguments of the look: their kinds are checked here so layout can trust them.
  void check_style_args(Args& a) {
    for (auto& [k, v] : a.named) {
      std::size_t at = a.named_at[k];
      // The value is still a closure's open parameter; the check is made again with the real one
      // when the body runs.
      if (v.kind() == Value::Unk) continue;
      if (k == "fill" && v.kind() != Value::Col && v.kind() != Value::Fn) fail_at(at, "expected a color");
      if ((k == "size" || k == "above" || k == "below" || k == "length" || k == "width") && v.kind() != Value::Len) {
        fail_at(at, "expected a length");
      }
      if (k == "weight" && v.kind() != Value::Int) fail_at(at, "expected an integer weight");
      if (k == "style" && v.kind() != Value::Str) fail_at(at, "expected a style name");
      if (k == "stroke" && v.kind() != Value::Strk && v.kind() != Value::Dic && v.kind() != Value::Len) {
        fail_at(at, "expected a stroke");
      }
      if ((k == "inset" || k == "radius") && v.kind() != Value::Len && v.kind() != Value::Dic) {
        fail_at(at, "expected a length or a dictionary");
      }
    }
  }

  // Runs a closure during parsing by moving the cursor and the end limit to its body, with the
  // values laid over the current scope.
  Value call_user(const Closure& c, const std::vector<Value>& values, std::size_t at) {
    if (values.size() != c.params.size()) fail_at(at, "wrong number of arguments");
    auto saved_scope = scope_;
    std::size_t saved_i = i_, saved_end = end_;
    for (std::size_t k = 0; k < values.size(); ++k) scope_[c.params[k]] = values[k];
    i_ = c.body_start;
    end_ = c.body_end;
    Value v = expr();
    // Scope, cursor and limit must all go back, because postfix() continues right behind the
    // call's arguments.
    scope_ = std::move(saved_scope);
    i_ = saved_i;
    end_ = saved_end;
    return v;
  }

  Color parse_hex(const std::string& hex, std::size_t at) {
    auto nib = [&](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      fail_at(at, "invalid hex color: " + hex);
    };
    // The '#' is optional. "#ff8000" gives 1, 128/255 and 0 with full opacity; eight digits set
    // the opacity with the last pair. Checking the length first keeps the pairs read below within
    // the string.
    std::string h = hex.starts_with("#") ? hex.substr(1) : hex;
    if (h.size() != 6 && h.size() != 8) fail_at(at, "invalid hex color: " + hex);
    auto byte = [&](std::size_t k) { return (nib(h[k]) * 16 + nib(h[k + 1])) / 255.0; };
    return Color{byte(0), byte(2), byte(4), h.size() == 8 ? byte(6) : 1.0};
  }

  std::string_view s_;
  std::size_t i_ = 0;
  // eof() and peek() test against this limit and not against the source's length, so reset_end()
  // has to be called before any parsing.
  std::size_t end_ = std::string_view::npos;
  const std::vector<MarkupImage>& images_;
  // Receives the set and show rules. It is separate from doc_lines_ because a closure runs against
  // a scratch document while its errors still need the real line starts.
  Document& doc_;
  const Document* doc_lines_;
  // Empty at the top level, as the markup has no way to define variables; only closure parameters
  // are put here.
  std::map<std::string, Value> scope_;
  bool outer_close_is_bracket_ = false;

 public:
  void reset_end() { end_ = s_.size(); }
  SourcePos position(std::size_t at) const { return pos_of(at); }
};

}  // namespace

std::variant<Document, ParseError> parse_document(std::string_view markup, const std::vector<MarkupImage>& images) {
  Document doc;
  doc.source = std::string(markup);
  // The first line starts at 0 even in an empty source, which pos_of() depends on.
  doc.line_starts.push_back(0);
  for (std::size_t k = 0; k < doc.source.size(); ++k) {
    if (doc.source[k] == '\n') doc.line_starts.push_back(k + 1);
  }
  // The parser views the document's own copy of the source, not the caller's, so closure offsets
  // stay valid for as long as the Document is kept.
  Parser p(doc.source, images, doc, doc);
  p.reset_end();
  // Has to come before parsing, as escapes trust lead bytes for their length. The line starts are
  // already known here, so the first bad byte can be given a proper position.
  std::size_t valid = core::utf8_valid_prefix_len(doc.source);
  if (valid < doc.source.size()) {
    return ParseError{{Diagnostic{p.position(valid), "the markup is not valid UTF-8"}}};
  }
  try {
    doc.body = p.parse_top();
  } catch (const Fail& f) {
    return ParseError{{Diagnostic{p.position(f.at), f.message}}};
  }
  return doc;
}

// Runs a closure found by parse_document(). `doc` must be the Document it came from, since the
// body is read again from that source. Errors carry positions in the same source.
std::variant<Value, ParseError> call_closure(const Document& doc, const Closure& closure, const std::vector<Value>& args,
                                             const std::vector<MarkupImage>& images) {
  Document scratch;
  Parser p(doc.source, images, scratch, doc);
  p.reset_end();
  std::map<std::string, Value> scope;
  // Extra arguments are dropped, and a parameter without a value is left out of the scope, so
  // using it fails as an unknown variable. call_user() is stricter and refuses a differing count.
  for (std::size_t k = 0; k < args.size() && k < closure.params.size(); ++k) scope[closure.params[k]] = args[k];
  p.set_scope(std::move(scope));
  try {
    return p.eval_closure_body(closure.body_start, closure.body_end);
  } catch (const Fail& f) {
    return ParseError{{Diagnostic{p.position(f.at), f.message}}};
  }
}

}  // namespace drav::typeset
