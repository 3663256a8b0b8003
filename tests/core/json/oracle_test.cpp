// Compares our records' reading and writing with the serde reference program in tests/oracle:
// a checked-in corpus plus cases generated from a fixed seed, each read from text and from a
// parsed value, and the valid ones also written compactly, into a value and pretty.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "agent/relay_client/wire/records/ask.h"
#include "agent/relay_client/wire/records/end_reason.h"
#include "agent/relay_client/wire/records/memory.h"
#include "agent/relay_client/wire/records/settled_event.h"
#include "agent/relay_client/wire/records/todo_goal.h"
#include "agent/relay_client/wire/records/turn_context.h"
#include "agent/relay_client/wire/records/word_sets.h"
#include "app/agent/relay_client/wire/records/record_checks.h"
#include "app/agent/relay_client/wire/records/record_registry.h"
#include "drav/core/json/document.h"
#include "drav/core/json/record.h"
#include "drav/core/json/value.h"
#include "drav/core/json/writer.h"
#include "support/test_dirs.h"

namespace {

using namespace drav;

// One verdict: "ok <text>" or "err <category> <message>".
struct Answer {
  // On success category stays empty on both sides, because the comparison below covers all three
  // fields.
  bool ok = false;
  std::string category;  // syntax, data, eof (errors only)
  std::string text;      // written text, or the message

  std::string show() const { return ok ? "ok " + text : "err " + category + " " + text; }
  bool operator==(const Answer&) const = default;
};

// The oracle writes \\, \n and \r for those characters so that each answer is one line.
std::string unescape_line(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      // Consuming the escaped character here keeps pairs apart: two backslashes followed by n give
      // one backslash and the letter n, not a newline. A lone backslash at the end of the line
      // fails the test above and is copied as it is.
      char n = s[++i];
      out.push_back(n == 'n' ? '\n' : n == 'r' ? '\r' : n);
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

Answer parse_answer(const std::string& raw) {
  // Unescaping first is harmless to the parsing below, since the prefixes and category words hold
  // no backslash.
  const std::string line = unescape_line(raw);
  Answer a;
  if (line.rfind("ok ", 0) == 0) {
    a.ok = true;
    a.text = line.substr(3);
  } else if (line.rfind("err ", 0) == 0) {
    auto rest = line.substr(4);
    auto sp = rest.find(' ');
    // Without a second space the whole rest is the category and the message is empty, because
    // substr accepts npos as its length.
    a.category = rest.substr(0, sp);
    a.text = sp == std::string::npos ? "" : rest.substr(sp + 1);
  } else {
    // category_word never returns "oracle", so a line in neither form cannot equal an answer of
    // ours and its raw text shows up in the failure report.
    a.category = "oracle";
    a.text = line;
  }
  return a;
}

const std::regex& position_note() {
  static const std::regex re(" at line [0-9]+ column [0-9]+$");
  return re;
}

std::string strip_position(const std::string& s) { return std::regex_replace(s, position_note(), ""); }

// ---- our side ----

std::string category_word(json::Category c) {
  switch (c) {
    case json::Category::Syntax: return "syntax";
    case json::Category::Data: return "data";
    case json::Category::Eof: return "eof";
  }
  return "?";
}

Answer failed(const json::ReadError& e) { return {false, category_word(e.category), e.text()}; }

template <class T>
Answer run_ours(const std::string& path, const std::string& input) {
  // Both ways of reading end in one ReadResult, so an error from parse_value is reported just like
  // one from the record reader. Only "value" goes through a parsed value; "text", "tovalue" and
  // "pretty" all read the text directly.
  json::ReadResult<T> read = [&]() -> json::ReadResult<T> {
    if (path == "value") {
      auto v = json::parse_value(input);
      if (!v) return std::unexpected(v.error());
      return json::from_json_value<T>(*v);
    }
    return json::from_json<T>(input);
  }();
  if (!read) return failed(read.error());
  // The record is first stored in a Value and then printed, so keys appear in the order the Value
  // gives them, not in the order the record writes them.
  if (path == "tovalue") {
    json::Value v;
    json::to_json(*read, v);
    std::string out;
    json::Writer w(out);
    w.value(v);
    return {true, "", out};
  }
  if (path == "pretty") {
    // The oracle prints the pretty text as a JSON string.
    std::string quoted;
    json::append_escaped(quoted, json::to_json_pretty(*read));
    return {true, "", quoted};
  }
  return {true, "", json::to_json(*read)};
}

// A dynamic value: parsed by our reader, written back with its keys in ascending order.
Answer run_value(const std::string& path, const std::string& input) {
  auto v = json::parse_value(input);
  if (!v) return failed(v.error());
  // For a dynamic value, "text", "value" and "tovalue" amount to the same thing; only "pretty"
  // changes the output.
  std::string out = json::write_value_text(*v, path == "pretty");
  if (path == "pretty") {
    std::string quoted;
    json::append_escaped(quoted, out);
    return {true, "", quoted};
  }
  return {true, "", out};
}

using Runner = Answer (*)(const std::string&, const std::string&);

const std::map<std::string, Runner>& runners() {
  using namespace drav::relay;
  // R turns each entry of DRAV_RECORD_TYPES into its name as a string and the run_ours instance
  // for its type. The same names begin the corpus lines and the requests to the oracle, so a name
  // must match in all three places.
  static const std::map<std::string, Runner> m = {
#define R(name, T) {#name, &run_ours<T>},
      DRAV_RECORD_TYPES(R)
      {"f64", &run_ours<double>}, {"u32", &run_ours<std::uint32_t>}, {"u64", &run_ours<std::uint64_t>},
      {"i64", &run_ours<std::int64_t>}, {"String", &run_ours<std::string>}, {"Value", &run_value},
#undef R
  };
  return m;
}

// ---- the oracle as a child process ----

std::string hex(const std::string& s) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(s.size() * 2);
  // The bytes must be unsigned: a negative char would shift to a negative index into digits. For
  // example '{' is 0x7b and gives "7b".
  for (unsigned char c : s) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

struct Case {
  std::string type;
  // Requests to the oracle also use "held", its buffered read. That word is never passed to one of
  // our runners.
  std::string path;  // text, value, tovalue, pretty
  std::string input;
  std::string origin;  // corpus line or mutation, for failure reports
  bool repeated_keys = false;
};

// Streams every case to the oracle's stdin while reading its answers, then ends it by closing
// stdin. Empty when the oracle cannot be started or fails.
std::optional<std::vector<Answer>> ask_oracle(const std::string& program, const std::vector<Case>& cases) {
  std::string input;
  // One request per line, with fields split by spaces. The input goes as hex because it may itself
  // hold newlines, spaces or bytes that are not UTF-8.
  for (const auto& c : cases) input += c.type + ' ' + c.path + ' ' + hex(c.input) + '\n';
  auto out = drav::test::pipe_through({program}, input);
  if (!out) return std::nullopt;
  std::vector<Answer> answers;
  std::size_t start = 0;
  while (start < out->size()) {
    // Answers are matched to cases by position alone, so an empty line in the middle still counts
    // as an answer. A last line without a newline is taken up to the end of the output.
    auto nl = out->find('\n', start);
    if (nl == std::string::npos) nl = out->size();
    answers.push_back(parse_answer(out->substr(start, nl - start)));
    start = nl + 1;
  }
  return answers;
}

// ---- cases ----

// A JSON tree that keeps key order and repeated keys, for mutations.
struct JNode {
  // The kind decides which one of the three fields below is in use; the other two stay empty.
  enum Kind { Scalar, Array, Object } kind = Scalar;
  std::string scalar;  // compact text of a scalar
  std::vector<JNode> items;
  std::vector<std::pair<std::string, JNode>> members;
};

JNode to_node(const json::Node& j) {
  JNode n;
  switch (j.kind) {
    case json::Kind::Object:
      n.kind = JNode::Object;
      // Keys and texts are copied into strings of their own, so the tree does not depend on the
      // Document it was read from.
      for (const auto& m : j.object()) n.members.emplace_back(std::string(m.key), to_node(m.value));
      break;
    case json::Kind::Array:
      n.kind = JNode::Array;
      for (const auto& e : j.elements()) n.items.push_back(to_node(e));
      break;
    // Stored as JSON text with quotes and escapes, which lets dump emit it unchanged and lets
    // mutate recognise a string by its first character. Numbers keep their spelling, so 5.0 does
    // not turn into 5.
    case json::Kind::String: n.scalar = nlohmann::json(std::string(j.str)).dump(); break;
    case json::Kind::Number: n.scalar = std::string(j.str); break;
    case json::Kind::Bool: n.scalar = j.boolean ? "true" : "false"; break;
    case json::Kind::Null: n.scalar = "null"; break;
  }
  return n;
}

// Held parse, so repeated keys and number lexemes survive.
std::optional<JNode> parse_node(const std::string& text) {
  json::Document doc;
  auto root = doc.parse(text);
  if (!root) return std::nullopt;
  // The whole tree is built before doc goes out of scope on return.
  return to_node(**root);
}

// The lexeme is not checked, and dump writes it out verbatim, so the caller must pass valid
// compact JSON.
JNode scalar_node(const std::string& lexeme) {
  JNode n;
  n.scalar = lexeme;
  return n;
}

// Adds no whitespace and keeps members in their stored order, repeats included. An unmutated tree
// therefore gives back its own keys and number spellings.
std::string dump(const JNode& n) {
  switch (n.kind) {
    case JNode::Scalar: return n.scalar;
    case JNode::Array: {
      std::string s = "[";
      for (std::size_t i = 0; i < n.items.size(); ++i) s += (i ? "," : "") + dump(n.items[i]);
      return s + "]";
    }
    case JNode::Object: {
      std::string s = "{";
      for (std::size_t i = 0; i < n.members.size(); ++i)
        s += (i ? "," : "") + nlohmann::json(n.members[i].first).dump() + ":" + dump(n.members[i].second);
      return s + "}";
    }
  }
  return "";
}

// Lists the node itself first, then its descendants. The pointers lead into the vectors of the
// tree, so inserting or erasing in one of those vectors can invalidate the pointers to its
// elements and what lies below them.
void collect(JNode& n, std::vector<JNode*>& all) {
  all.push_back(&n);
  for (auto& e : n.items) collect(e, all);
  for (auto& [k, v] : n.members) collect(v, all);
}

// Looks at every depth, and compares keys only within one object: {"a":{"a":1}} has no repeat,
// {"b":{"a":1,"a":2}} has one.
bool has_repeated_keys(const JNode& n) {
  if (n.kind == JNode::Object) {
    for (std::size_t i = 0; i < n.members.size(); ++i)
      for (std::size_t j = i + 1; j < n.members.size(); ++j)
        if (n.members[i].first == n.members[j].first) return true;
  }
  for (const auto& e : n.items)
    if (has_repeated_keys(e)) return true;
  for (const auto& [k, v] : n.members)
    if (has_repeated_keys(v)) return true;
  return false;
}

// Deterministic on every platform (the standard distributions are not).
struct Rng {
  // The whole state. next() adds a constant to it and scrambles a copy, with unsigned wraparound
  // as part of the scheme, so equal seeds give equal sequences on every platform.
  std::uint64_t s;
  std::uint64_t next() {
    s += 0x9e3779b97f4a7c15ull;
    std::uint64_t z = s;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  // Gives 0 to n - 1. For n = 0 it returns 0 without drawing, which is no valid index into an
  // empty list, so callers check for emptiness first.
  std::size_t below(std::size_t n) { return n ? static_cast<std::size_t>(next() % n) : 0; }
};

// Each entry must be valid JSON, because mutate dereferences the result of parse_node without
// checking it.
const std::vector<std::string> kOtherTypes = {"null", "true", "false", "0", "7", "\"s\"", "[]", "{}", "1.5", "[\"x\"]", "{\"a\":1}"};
// Pairs on both sides of the limits of the 32-bit and 64-bit types, such as 4294967295 and
// 4294967296, mixed with spellings that are not plain integers: "5.0", "1e3", "-0" and a quoted 5.
const std::vector<std::string> kIntegerEdges = {
    "4294967295", "4294967296", "-1", "5.0", "\"5\"", "0", "18446744073709551615",
    "18446744073709551616", "9223372036854775807", "9223372036854775808", "-9223372036854775808",
    "-9223372036854775809", "1e3", "-0", "65535", "2.5"};

// One single mutation of a valid record; empty when the chosen kind does not apply.
std::optional<std::pair<std::string, JNode>> mutate(const JNode& seed, Rng& rng) {
  // Works on a copy, so the seed can be reused, and the pointers collected below lead into that
  // copy. Each case edits one place and then copies n into its result without using the other
  // pointers again.
  JNode n = seed;
  std::vector<JNode*> all;
  collect(n, all);
  std::vector<JNode*> objects, strings, numbers, arrays;
  for (auto* p : all) {
    if (p->kind == JNode::Object && !p->members.empty()) objects.push_back(p);
    if (p->kind == JNode::Array && !p->items.empty()) arrays.push_back(p);
    if (p->kind == JNode::Scalar && !p->scalar.empty() && p->scalar[0] == '"') strings.push_back(p);
    if (p->kind == JNode::Scalar && !p->scalar.empty() && (p->scalar[0] == '-' || isdigit(static_cast<unsigned char>(p->scalar[0]))))
      numbers.push_back(p);
  }
  // A kind that does not apply has already used a draw, and the caller simply tries again. Adding,
  // removing or reordering draws anywhere here changes all later generated cases for the same
  // seed.
  switch (rng.below(9)) {
    case 0: {  // key dropped
      if (objects.empty()) return std::nullopt;
      auto* o = objects[rng.below(objects.size())];
      auto i = rng.below(o->members.size());
      // Copied before the erase, since the label still needs the key.
      auto key = o->members[i].first;
      o->members.erase(o->members.begin() + static_cast<long>(i));
      return std::pair{"drop " + key, n};
    }
    case 1: {  // key repeated, same or other value
      if (objects.empty()) return std::nullopt;
      auto* o = objects[rng.below(objects.size())];
      // A copy, because the insert below may move the members. The new entry can land before or
      // after the original, so with a changed value either of the two may come last.
      auto m = o->members[rng.below(o->members.size())];
      if (rng.below(2)) m.second = *parse_node(kOtherTypes[rng.below(kOtherTypes.size())]);
      o->members.insert(o->members.begin() + static_cast<long>(rng.below(o->members.size() + 1)), m);
      return std::pair{"repeat " + m.first, n};
    }
    case 2: {  // type changed
      // The choice includes the root, so the whole record can be replaced by, say, "null" or "[]".
      auto* p = all[rng.below(all.size())];
      auto t = kOtherTypes[rng.below(kOtherTypes.size())];
      *p = *parse_node(t);
      return std::pair{"type " + t, n};
    }
    case 3: {  // word case changed
      if (strings.empty()) return std::nullopt;
      auto* p = strings[rng.below(strings.size())];
      // The scalar includes its quotes, so a size below 3 means an empty string with no letter to
      // change. Index 1 is the first character inside the quotes.
      if (p->scalar.size() < 3) return std::nullopt;
      // The other branch raises every character of the JSON text, escape letters included: \n
      // becomes \N, so the result need not be valid JSON.
      if (rng.below(2)) p->scalar[1] = static_cast<char>(toupper(static_cast<unsigned char>(p->scalar[1])));
      else
        for (auto& c : p->scalar) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
      return std::pair{"case", n};
    }
    case 4: {  // integer at an edge
      // Without a number in the record, any node may be replaced, the root included.
      std::vector<JNode*> targets = numbers.empty() ? all : numbers;
      auto* p = targets[rng.below(targets.size())];
      auto e = kIntegerEdges[rng.below(kIntegerEdges.size())];
      *p = scalar_node(e);  // the lexeme as written ("5.0", "-0", "1e3")
      return std::pair{"integer " + e, n};
    }
    case 5: {  // keys reordered
      if (objects.empty()) return std::nullopt;
      auto* o = objects[rng.below(objects.size())];
      // Shuffles from the back: each position swaps with one at or before it. A member can stay
      // where it is, so the order may come out unchanged.
      for (std::size_t i = o->members.size(); i > 1; --i) std::swap(o->members[i - 1], o->members[rng.below(i)]);
      return std::pair{"reorder", n};
    }
    case 6: {  // unknown key added
      if (objects.empty()) return std::nullopt;
      auto* o = objects[rng.below(objects.size())];
      JNode v = *parse_node(kOtherTypes[rng.below(kOtherTypes.size())]);
      // Any position is possible, including the front, so the unknown key can come before the keys
      // the record needs to recognise itself.
      o->members.insert(o->members.begin() + static_cast<long>(rng.below(o->members.size() + 1)), {"zz_extra", v});
      return std::pair{"extra key", n};
    }
    case 7: {  // object turned into the array of its values
      if (objects.empty()) return std::nullopt;
      auto* o = objects[rng.below(objects.size())];
      JNode a;
      a.kind = JNode::Array;
      // The values follow the order of the keys in this record. About one time in three the last
      // is dropped; otherwise, again one time in three, a surplus 1 is added. That makes arrays
      // that are too short, too long and, in the remaining cases, as long as the object was.
      for (auto& [k, v] : o->members) a.items.push_back(v);
      if (rng.below(3) == 0 && !a.items.empty()) a.items.pop_back();
      else if (rng.below(3) == 0) a.items.push_back(scalar_node("1"));
      *o = a;
      return std::pair{"array form", n};
    }
    default: {  // array element dropped or doubled
      if (arrays.empty()) return std::nullopt;
      auto* a = arrays[rng.below(arrays.size())];
      auto i = rng.below(a->items.size());
      // A doubled element goes to the end, not beside its original: [1,2] with i = 0 becomes
      // [1,2,1].
      if (rng.below(2)) a->items.erase(a->items.begin() + static_cast<long>(i));
      else a->items.push_back(a->items[i]);
      return std::pair{"element", n};
    }
  }
}

std::string source_file(const std::string& rel) { return std::string(DRAV_SOURCE_DIR) + "/" + rel; }

// Each line is a type name, a space and the input. The split is at the first space, so the input
// may contain more. Blank lines, lines starting with # and lines without a space are skipped. If
// the file cannot be opened the result is empty, which the size assertions in the tests catch.
std::vector<std::pair<std::string, std::string>> load_corpus() {
  std::vector<std::pair<std::string, std::string>> out;
  std::ifstream in(source_file("tests/core/json/oracle_corpus.txt"));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    auto sp = line.find(' ');
    if (sp == std::string::npos) continue;
    out.emplace_back(line.substr(0, sp), line.substr(sp + 1));
  }
  return out;
}

// ---- where the Parts' texts differ from the reference's ----

// The reference's answers for one input: read directly from text, read from its buffered
// content (as serde reads a record nested in a tagged one), read from a parsed value, and, for
// an array, the text read of just its first element.
struct Reference {
  Answer text, held, value, first_only;
  Answer held_of_value;  // buffered read of the parsed value's own text (sorted, last repeat kept)
};

// Offset of the first byte that breaks UTF-8 (overlong forms, surrogates and truncated
// sequences included), if any.
std::optional<std::size_t> first_bad_utf8(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // Length by lead byte; 0 marks bytes that cannot start a character: stray continuation bytes,
    // c0 and c1, and f5 upward.
    std::size_t len = c < 0x80 ? 1 : (c >= 0xc2 && c <= 0xdf) ? 2 : (c >= 0xe0 && c <= 0xef) ? 3 : (c >= 0xf0 && c <= 0xf4) ? 4 : 0;
    if (len == 0 || i + len > s.size()) return i;
    for (std::size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xc0) != 0x80) return i;
    unsigned char d = static_cast<unsigned char>(len > 1 ? s[i + 1] : 0);
    // Some lead bytes narrow the range of the second byte: after e0 and f0 lower values would be
    // overlong, after ed higher ones are surrogates, and after f4 they pass U+10FFFF. As above,
    // the offset returned is that of the lead byte.
    if ((c == 0xe0 && d < 0xa0) || (c == 0xed && d > 0x9f) || (c == 0xf0 && d < 0x90) || (c == 0xf4 && d > 0x8f)) return i;
    i += len;
  }
  return std::nullopt;
}

// 1-based line, and the column of the byte at `offset` counted from the line's start.
std::pair<std::size_t, std::size_t> line_column(const std::string& s, std::size_t offset) {
  std::size_t line = 1, start = 0;
  for (std::size_t i = 0; i < offset; ++i)
    if (s[i] == '\n') {
      ++line;
      start = i + 1;
    }
  return {line, offset - start + 1};
}

bool is_syntax_expected_value(const Answer& a) {
  return !a.ok && a.category == "syntax" && a.text.rfind("expected value", 0) == 0;
}

// The rules run in list order on the same answer, so a later one sees what an earlier one wrote.
// When apply returns false it must leave the answer untouched, since the caller then counts it as
// not rewritten.
struct Divergence {
  const char* reason;
  // Rewrites the reference's answer for `path` into the one we must give; false when it does
  // not apply.
  std::function<bool(const Case&, const Reference&, Answer&)> apply;
};

const std::vector<Divergence>& divergences() {
  static const std::vector<Divergence> list = {
      {"word sets and keyed enums read every JSON value (\"string or map\", \"map with a single key\"); "
       "the reference's direct text reader stops at a syntax error or at the first key instead",
       [](const Case& c, const Reference& r, Answer& a) {
         // A syntax error in the buffered read means the text itself is broken, which a later rule
         // handles. Equal answers are passed over so that the rule's count shows only real
         // differences.
         if (c.path != "text" || r.held.category == "syntax" || r.held == a) return false;
         bool several_keys = !r.held.ok && r.held.text == "invalid value: map, expected map with a single key";
         if (!is_syntax_expected_value(a) && !several_keys) return false;
         a = r.held;
         return true;
       }},
      {"an empty object stands for null beside a member that carries nothing; only the reference's "
       "buffered reader does so",
       [](const Case& c, const Reference& r, Answer& a) {
         if (a.ok || strip_position(a.text) != "invalid type: map, expected unit") return false;
         // The parsed value has sorted keys and only the last of any repeats, so its answer is
         // compared with the buffered read of that same normalised text, not of the original
         // input.
         const Answer& held = c.path == "value" ? r.held_of_value : r.held;
         if (strip_position(held.text) == strip_position(a.text)) return false;
         a = held;
         return true;
       }},
      {"an array longer than its record is a length error on both paths; the reference's text "
       "reader calls the surplus element trailing characters",
       [](const Case& c, const Reference& r, Answer& a) {
         if (c.path != "text" || a.ok || a.category != "syntax" || a.text.rfind("trailing characters", 0) != 0)
           return false;
         // The same trailing-characters message also arises for text after a complete value. Only
         // when the value path reports too many elements is the cause a long array.
         if (r.value.ok || r.value.text.find("expected fewer elements in array") == std::string::npos) return false;
         a = r.value;
         return true;
       }},
      {"a word-only variant ignores the elements after its word, as it ignores other keys",
       [](const Case& c, const Reference& r, Answer& a) {
         static const std::regex re("^invalid length [0-9]+, expected 0 elements in sequence");
         if (a.ok || !std::regex_search(a.text, re)) return false;
         // Covers an input that is itself the array: ["word",1] is judged by the reference's
         // answer for ["word"].
         if (r.first_only.ok) {
           a = r.first_only;
           return true;
         }
         // Nested (a row's surface given as an array): the same input with the word alone.
         static const std::regex nested("^invalid length ([0-9]+), expected 0 elements in sequence");
         std::smatch m;
         if (!std::regex_search(a.text, m, nested)) return false;
         auto j = parse_node(c.input);
         if (!j) return false;
         std::vector<JNode*> all;
         collect(*j, all);
         // The message counts the elements after the word, so "invalid length 2" points to an
         // array of three whose first item is a string. The first such array found is cut down to
         // its word.
         const std::size_t extra = std::stoul(m[1]);
         for (auto* p : all) {
           if (p->kind == JNode::Array && p->items.size() == extra + 1 && p->items[0].kind == JNode::Scalar &&
               !p->items[0].scalar.empty() && p->items[0].scalar[0] == '"') {
             p->items.resize(1);
             // The expected answer comes from our own reader here, so this case checks that the
             // surplus elements make no difference rather than checking against the reference.
             a = runners().at(c.type)(c.path, dump(*j));
             return true;
           }
         }
         return false;
       }},
      {"text that is not JSON fails as a syntax error even where a data problem comes first in it; "
       "the reference's direct text reader reads as it goes",
       [](const Case& c, const Reference& r, Answer& a) {
         // The buffered read takes in the whole text before looking at its data, so a syntax or
         // eof failure there shows that the text is broken somewhere, even if the direct reader
         // stopped earlier on a data problem.
         if (c.path != "text" || (r.held.category != "syntax" && r.held.category != "eof") || r.held == a) return false;
         a = r.held;
         return true;
       }},
      {"invalid UTF-8 is reported at its first bad byte; the reference reports it at the string's end",
       [](const Case& c, const Reference&, Answer& a) {
         if (a.ok || (a.category != "syntax" && a.category != "eof")) return false;
         auto bad = first_bad_utf8(c.input);
         if (!bad) return false;
         if (a.category == "eof") {  // cut short after the bad byte
           auto [line, column] = line_column(c.input, *bad);
           a = {false, "syntax", "invalid unicode code point at line " + std::to_string(line) + " column " + std::to_string(column)};
           return true;
         }
         static const std::regex pos(" at line ([0-9]+) column ([0-9]+)$");
         std::smatch m;
         if (!std::regex_search(a.text, m, pos)) return false;
         auto [line, column] = line_column(c.input, *bad);
         auto ref_line = std::stoul(m[1]), ref_column = std::stoul(m[2]);
         bool reported_there = a.text.rfind("invalid unicode code point", 0) == 0;
         // An error the reference found at or before the bad byte stands, because the text was
         // already wrong there: with the bad byte at column 5, a report at column 3 is kept. A
         // report about the code point itself is always moved to the bad byte.
         if (!reported_there && (ref_line < line || (ref_line == line && ref_column <= column))) return false;
         a.text = "invalid unicode code point at line " + std::to_string(line) + " column " + std::to_string(column);
         return true;
       }},
      {"the journal's event tag may also be its position (0 to 33); the reference takes words only",
       [](const Case& c, const Reference&, Answer& a) {
         if (c.type != "SessionEvent" || a.ok || a.text.find("expected variant identifier") == std::string::npos)
           return false;
         auto j = parse_node(c.input);
         if (!j) return false;
         JNode* tag = nullptr;
         if (j->kind == JNode::Object) {
           // Takes the first "ev" member, or the first element when the event is given as an
           // array.
           for (auto& [k, v] : j->members)
             if (k == "ev") {
               tag = &v;
               break;
             }
         } else if (j->kind == JNode::Array && !j->items.empty()) {
           tag = &j->items[0];
         }
         if (!tag || tag->kind != JNode::Scalar || tag->scalar.empty() || !isdigit(static_cast<unsigned char>(tag->scalar[0])) ||
             tag->scalar.find_first_of(".eE") != std::string::npos)
           return false;
         const auto& words = json::desc_of<relay::SessionEvent>().variants;
         // Past 64 bits the number is a float to both readers.
         if (tag->scalar.size() > 20 || (tag->scalar.size() == 20 && tag->scalar > "18446744073709551615")) return false;
         // The bound checked is the number of variants, while the 34 in the message is fixed text.
         // Adding or removing a variant means changing that text too.
         if (tag->scalar.size() > 2 || std::stoul(tag->scalar) >= words.size()) {
           a = {false, "data", "invalid value: integer `" + tag->scalar + "`, expected variant index 0 <= i < 34"};
           return true;
         }
         // A position stands for its word: the same input with the word must read the same.
         tag->scalar = "\"" + words[std::stoul(tag->scalar)].word + "\"";
         a = runners().at(c.type)(c.path, dump(*j));
         return true;
       }},
      {"a whole floating-point value is named with \".0\" in messages",
       [](const Case&, const Reference&, Answer& a) {
         // Matches whole digits only: `5` becomes `5.0`, while `2.5` stays. Being last in the
         // list, the rule also corrects messages that earlier rules copied from other answers of
         // the reference.
         static const std::regex re("floating point `(-?[0-9]+)`");
         if (a.ok || !std::regex_search(a.text, re)) return false;
         a.text = std::regex_replace(a.text, re, "floating point `$1.0`");
         return true;
       }},
  };
  return list;
}

// Seeds for the generated cases: the corpus records that read, without repeated keys.
std::vector<std::pair<std::string, JNode>> valid_seeds(const std::vector<std::pair<std::string, std::string>>& corpus) {
  std::vector<std::pair<std::string, JNode>> seeds;
  for (const auto& [type, text] : corpus) {
    auto j = parse_node(text);
    // Our own text reader decides what is valid, not the oracle, so the test without an oracle can
    // use the same seeds. A type without a runner makes at() throw.
    if (j && !has_repeated_keys(*j) && runners().at(type)("text", text).ok) seeds.emplace_back(type, *j);
  }
  return seeds;
}

TEST(JsonOracle, CorpusAndGeneratedCasesAgree) {
#ifndef DRAV_JSON_ORACLE
  // Only this test needs the oracle; the one comparing our two reading paths runs either way.
  GTEST_SKIP() << "the oracle was not built (no Debian cargo)";
#else
  auto corpus = load_corpus();
  // Keeps a missing or shortened corpus from passing as a test with almost no cases.
  ASSERT_GT(corpus.size(), 150u);
  for (const auto& [type, text] : corpus) ASSERT_TRUE(runners().count(type)) << "no runner for " << type;

  // Subjects: (type, input, origin, writes too).
  struct Subject {
    std::string type, input, origin;
    bool repeated = false;
    // Set for corpus lines and edges. Generated cases are only read, never written back.
    bool write = false;
  };
  std::vector<Subject> subjects;
  for (const auto& [type, text] : corpus) {
    // A corpus line may be invalid on purpose; it then has no tree and counts as having no
    // repeated keys.
    auto j = parse_node(text);
    subjects.push_back({type, text, "corpus: " + type + " " + text, j && has_repeated_keys(*j), true});
  }
  // Byte-level edges that a text file cannot hold comfortably.
  const std::vector<std::pair<std::string, std::string>> edges = {
      {"Value", std::string(127, '[') + std::string(127, ']')},
      {"Value", std::string(128, '[') + std::string(128, ']')},
      {"Value", "{\"a\":" + std::string(126, '[') + std::string(126, ']') + "}"},
      {"Value", "{\"a\":" + std::string(127, '[') + std::string(127, ']') + "}"},
      {"Value", std::string(5000, '[')},
      {"String", "\"\xff\""},
      {"String", "\"a\xc0\x80\""},
      {"String", "\"\xed\xa0\x80\""},
      {"String", "\"\xe2\x82\""},
      {"String", "\"\xe2\x82\xac\xf0\x9f\x98\x80\""},
      {"String", std::string("\"a\x01b\""),},
      {"String", std::string("\"a\x00b\"", 5)},
      {"Value", "\xef\xbb\xbf{}"},
      {"Value", "\n\n  [1,\n  2,\n  x]"},
      {"Value", "{\"a\":1,\n\"b\":\"\x7f\"}"},
      {"EndReason", "{\"reason\":\"error\",\"code\":\"\xff\",\"message\":\"\"}"},
  };
  // The bracket inputs step across nesting depths of 127 and 128. An enclosing object is a level
  // of its own, so 126 arrays inside it reach the same depth as 127 bare ones.
  for (const auto& [type, input] : edges) subjects.push_back({type, input, "edge: " + type + " " + input, false, true});
  const std::size_t corpus_subjects = subjects.size();
  auto seeds = valid_seeds(corpus);
  ASSERT_GT(seeds.size(), 100u);
  Rng rng{0x5eed'2026'0001ull};
  // Counts subjects, not attempts, so exactly 3000 cases are added however many mutations do not
  // apply.
  while (subjects.size() < corpus_subjects + 3000) {
    const auto& [type, seed] = seeds[rng.below(seeds.size())];
    if (rng.below(12) == 0) {  // text cut short or with one byte broken
      std::string text = dump(seed);
      std::size_t at = rng.below(text.size());
      const char* what = "cut";
      // A cut at 0 leaves an empty input, which is a case of its own.
      if (rng.below(2)) text.resize(at);
      else {
        // The literal holds 11 characters, and index 11 is its terminating NUL, so that byte can
        // be written into the text as well.
        text[at] = "{}[]:,\"\\ x0"[rng.below(12)];
        what = "byte";
      }
      subjects.push_back({type, text, std::string("generated (") + what + "): " + type + " " + text, false, false});
      continue;
    }
    auto m = mutate(seed, rng);
    if (!m) continue;
    std::string text = dump(m->second);
    subjects.push_back({type, text, "generated (" + m->first + "): " + type + " " + text,
                        has_repeated_keys(m->second), false});
  }

  // Ask the reference everything at once.
  std::vector<Case> asks;
  for (const auto& s : subjects) {
    // Every subject asks exactly seven questions in a fixed order, and the answers are later found
    // by that order alone. Adding or moving one means changing the stride and the indices in the
    // comparison loop.
    for (const char* path : {"text", "held", "value", "tovalue", "pretty"}) asks.push_back({s.type, path, s.input, s.origin, s.repeated});
    auto j = parse_node(s.input);
    // Anything but a non-empty array asks about null instead, which keeps the count at seven.
    std::string first = j && j->kind == JNode::Array && !j->items.empty() ? "[" + dump(j->items[0]) + "]" : "null";
    asks.push_back({s.type, "text", first, s.origin, false});
    auto parsed = json::parse_value(s.input);
    // Text that does not parse is sent unchanged, so this question then repeats the buffered read.
    asks.push_back({s.type, "held", parsed ? json::write_value_text(*parsed) : s.input, s.origin, false});
  }
  auto answers = ask_oracle(std::string(DRAV_BINARY_DIR) + "/" + DRAV_JSON_ORACLE, asks);
  ASSERT_TRUE(answers.has_value()) << "the oracle did not run";
  // One missing or extra line would shift every later answer onto the wrong question.
  ASSERT_EQ(answers->size(), asks.size());

  std::size_t agree = 0, differ = 0, compared = 0;
  std::vector<std::size_t> diverged(divergences().size(), 0);
  for (std::size_t si = 0; si < subjects.size(); ++si) {
    const Subject& s = subjects[si];
    const Answer* a = &(*answers)[si * 7];
    // Offsets within a subject's seven answers are 0 text, 1 held, 2 value, 3 tovalue, 4 pretty, 5
    // first element only and 6 held read of the parsed value. The third subject, for example,
    // starts at 14.
    Reference ref{a[0], a[1], a[2], a[5], a[6]};
    std::vector<std::pair<std::string, Answer>> checks = {{"text", a[0]}, {"value", a[2]}};
    // Written texts exist only where the reference could read the input.
    if (a[0].ok && s.write) {
      checks.emplace_back("tovalue", a[3]);
      checks.emplace_back("pretty", a[4]);
    }
    for (auto& [path, want] : checks) {
      Case c{s.type, path, s.input, s.origin, s.repeated};
      Answer got = runners().at(s.type)(path, s.input);
      bool rewritten = false;
      for (std::size_t d = 0; d < divergences().size(); ++d) {
        // More than one rule may rewrite the same answer. ref holds copies, so the rules always
        // consult the reference's original answers.
        if (divergences()[d].apply(c, ref, want)) {
          ++diverged[d];
          rewritten = true;
        }
      }
      // Positions are compared for syntax errors only.
      if (!want.ok && want.category != "syntax") want.text = strip_position(want.text);
      if (!got.ok && got.category != "syntax") got.text = strip_position(got.text);
      ++compared;
      if (got == want) {
        // A match reached through a rule counts under that rule only, so agree and differ together
        // can be less than compared.
        if (!rewritten) ++agree;
        continue;
      }
      ++differ;
      // Limits the report to 40 failures; the total is still printed and checked at the end.
      if (differ <= 40)
        ADD_FAILURE() << s.origin << " [" << path << "]\n  oracle: " << want.show() << "\n  ours:   " << got.show();
    }
  }
  std::printf("%zu agree, %zu differ (%zu comparisons; %zu corpus inputs, %zu generated)\n", agree, differ, compared,
              corpus_subjects, subjects.size() - corpus_subjects);
  for (std::size_t d = 0; d < divergences().size(); ++d)
    std::printf("  listed divergence, %zu cases: %s\n", diverged[d], divergences()[d].reason);
  EXPECT_EQ(differ, 0u);
#endif
}

// Without repeated keys, reading from text and from a parsed value must give the same verdict
// and message, whatever the reference says.
TEST(JsonOracle, TextAndValuePathsAgreeWithoutRepeatedKeys) {
  auto seeds = valid_seeds(load_corpus());
  ASSERT_GT(seeds.size(), 100u);
  Rng rng{0x5eed'2026'0002ull};
  std::size_t checked = 0, longer_arrays = 0;
  for (int i = 0; i < 4000; ++i) {
    const auto& [type, seed] = seeds[rng.below(seeds.size())];
    auto m = mutate(seed, rng);
    // Repeats are left out because a parsed value keeps only the last of them, so the two paths
    // may rightly differ.
    if (!m || has_repeated_keys(m->second)) continue;
    std::string text = dump(m->second);
    Answer t = runners().at(type)("text", text);
    Answer v = runners().at(type)("value", text);
    if (v.text.find("expected fewer elements in array") != std::string::npos) ++longer_arrays;
    // Both lose their position here, for syntax errors too, so only verdict, category and message
    // are compared.
    t.text = strip_position(t.text);
    v.text = strip_position(v.text);
    EXPECT_EQ(t.show(), v.show()) << type << " " << text;
    ++checked;
  }
  // Of the 4000 attempts many may be skipped, so this makes sure enough real comparisons remain.
  EXPECT_GT(checked, 1000u);
  std::printf("%zu agree on both paths, %zu of them longer arrays\n", checked, longer_arrays);
}

}  // namespace
