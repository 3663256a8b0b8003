// Compares the transcript items' reader and both writers with the serde reference program in
// tests/oracle (its ChatItem mirrors the record's serde attributes): the golden files, 2,000
// items generated from a fixed seed, and mutations of each (unknown variants, wrong shapes,
// numbers out of range, missing, repeated and extra keys, broken text).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "agent/convo/chat_item.h"
#include "app/agent/relay_client/records/record_checks.h"
#include "drav/core/json/writer.h"
#include "support/test_dirs.h"

namespace drav::agent {
namespace {

// ---- verdicts ----

// "ok <text>" or "err <category> <message>".
struct Answer {
  bool ok = false;
  std::string category;
  std::string text;
  std::string show() const { return ok ? "ok " + text : "err " + category + " " + text; }
  bool operator==(const Answer&) const = default;
};

// The oracle writes \\, \n and \r for those characters so that each answer stays on its line.
std::string unescape_line(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      char n = s[++i];
      out.push_back(n == 'n' ? '\n' : n == 'r' ? '\r' : n);
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

Answer parse_answer(const std::string& raw) {
  const std::string line = unescape_line(raw);
  Answer a;
  if (line.rfind("ok ", 0) == 0) {
    a.ok = true;
    a.text = line.substr(3);
  } else if (line.rfind("err ", 0) == 0) {
    const std::string rest = line.substr(4);
    const auto sp = rest.find(' ');
    a.category = rest.substr(0, sp);
    a.text = sp == std::string::npos ? "" : rest.substr(sp + 1);
  } else {
    a.category = "oracle";
    a.text = line;
  }
  return a;
}

std::string hex(const std::string& s) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(s.size() * 2);
  for (unsigned char c : s) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

struct Ask {
  std::string type;  // ChatItem or ChatItems
  std::string path;  // text or pretty
  std::string input;
};

std::string oracle_program() {
#ifdef DRAV_JSON_ORACLE
  return std::string(DRAV_BINARY_DIR) + "/" + DRAV_JSON_ORACLE;
#else
  return "";
#endif
}

// Every case in one run of the oracle; empty when it did not run.
std::vector<Answer> ask_oracle(const std::vector<Ask>& asks) {
  std::string input;
  for (const auto& a : asks) input += a.type + ' ' + a.path + ' ' + hex(a.input) + '\n';
  auto out = test::pipe_through({oracle_program()}, input);
  std::vector<Answer> answers;
  if (!out) return answers;
  std::istringstream lines(*out);
  for (std::string line; std::getline(lines, line);) answers.push_back(parse_answer(line));
  return answers;
}

std::string category_word(json::Category c) {
  switch (c) {
    case json::Category::Syntax: return "syntax";
    case json::Category::Data: return "data";
    case json::Category::Eof: return "eof";
  }
  return "?";
}

Answer ours_compact(const std::string& text) {
  auto item = read_chat_item(text);
  if (!item) return {false, category_word(item.error().category), item.error().text()};
  std::string out;
  write_chat_items(*item, out);
  return {true, "", out};
}

std::string pretty_document(const std::vector<ChatItem>& items) {
  std::string out;
  json::Writer w(out, true);
  w.begin_object();
  write_chat_items_pretty(w, items);
  w.end_object();
  return out;
}

// The oracle prints a pretty text as a JSON string.
std::string oracle_pretty(const Answer& a) {
  if (!a.ok) return a.show();
  try {
    return nlohmann::json::parse(a.text).get<std::string>();
  } catch (const std::exception& e) {
    return std::string("unreadable answer: ") + e.what();
  }
}

// Positions are compared for syntax errors; data errors name their value, which is compared.
std::string without_position_unless_syntax(const Answer& a) {
  if (a.ok || a.category == "syntax") return a.show();
  return "err " + a.category + " " + test::without_position(a.text);
}

// ---- a JSON tree that keeps key order and repeated keys ----

struct JNode {
  enum Kind { Scalar, Array, Object } kind = Scalar;
  std::string scalar;  // the text of a scalar, as written
  std::vector<JNode> items;
  std::vector<std::pair<std::string, JNode>> members;
};

JNode scalar(std::string lexeme) {
  JNode n;
  n.scalar = std::move(lexeme);
  return n;
}
JNode str(const std::string& s) { return scalar(nlohmann::json(s).dump()); }
JNode array(std::vector<JNode> items) {
  JNode n;
  n.kind = JNode::Array;
  n.items = std::move(items);
  return n;
}
JNode object(std::vector<std::pair<std::string, JNode>> members) {
  JNode n;
  n.kind = JNode::Object;
  n.members = std::move(members);
  return n;
}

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

// The same tree with JSON whitespace (line breaks included) between its tokens.
std::string dump_spaced(const JNode& n, const std::function<std::string()>& gap) {
  switch (n.kind) {
    case JNode::Scalar: return n.scalar;
    case JNode::Array: {
      std::string s = "[" + gap();
      for (std::size_t i = 0; i < n.items.size(); ++i) s += (i ? "," + gap() : "") + dump_spaced(n.items[i], gap) + gap();
      return s + "]";
    }
    case JNode::Object: {
      std::string s = "{" + gap();
      for (std::size_t i = 0; i < n.members.size(); ++i)
        s += (i ? "," + gap() : "") + nlohmann::json(n.members[i].first).dump() + gap() + ":" + gap() +
             dump_spaced(n.members[i].second, gap) + gap();
      return s + "}";
    }
  }
  return "";
}

// A key spelled with one escape: "\u0054ool" is the key Tool.
std::string escaped_key(const std::string& key) {
  if (key.empty() || static_cast<unsigned char>(key[0]) >= 0x80) return nlohmann::json(key).dump();
  char esc[8];
  std::snprintf(esc, sizeof esc, "\\u%04x", static_cast<unsigned>(key[0]));
  return "\"" + std::string(esc) + nlohmann::json(key.substr(1)).dump().substr(1);
}

void collect(JNode& n, std::vector<JNode*>& all) {
  all.push_back(&n);
  for (auto& e : n.items) collect(e, all);
  for (auto& m : n.members) collect(m.second, all);
}

// Deterministic everywhere (the standard distributions are not).
struct Rng {
  std::uint64_t s;
  std::uint64_t next() {
    s += 0x9e3779b97f4a7c15ull;
    std::uint64_t z = s;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  std::size_t below(std::size_t n) { return n ? static_cast<std::size_t>(next() % n) : 0; }
  bool chance(std::size_t one_in) { return below(one_in) == 0; }
  template <class T>
  const T& pick(const std::vector<T>& v) { return v[below(v.size())]; }
};

// ---- generated items ----

const std::vector<std::string> kVariants = {"User", "Images", "Assistant", "Tasks", "Tool", "Shell", "Question",
                                            "Approval", "Diff", "Pdf", "Audio", "Notice", "WorkerNote", "Summary"};

const std::vector<std::string> kTextPieces = {
    "a", "hello world", "é", "日本語", "😀", "\"", "\\", "\n", "\r\n", "\t", "\b", "\f", "\x01", "\x1f", "\x7f", "/",
    "\xe2\x80\xa8", "<b>", "{\"k\":[1,2]}", "$ ls -la", "✓ done", " ", "0", "null", "\xef\xbb\xbf"};

std::string random_text(Rng& rng) {
  if (rng.chance(12)) return "";
  if (rng.chance(40)) return std::string(200 + rng.below(800), 'x');
  std::string s;
  for (std::size_t i = 0, n = 1 + rng.below(6); i < n; ++i) s += rng.pick(kTextPieces);
  return s;
}

std::string unsigned_in(Rng& rng, std::uint64_t max) {
  switch (rng.below(4)) {
    case 0: return "0";
    case 1: return std::to_string(max);
    case 2: return std::to_string(rng.below(max < 1000 ? max + 1 : 1000));
    default: return std::to_string(max == UINT64_MAX ? rng.next() : rng.next() % (max + 1));
  }
}

std::string signed_in(Rng& rng, std::int64_t min, std::int64_t max) {
  switch (rng.below(5)) {
    case 0: return std::to_string(min);
    case 1: return std::to_string(max);
    case 2: return "0";
    case 3: return std::to_string(std::clamp<std::int64_t>(static_cast<std::int64_t>(rng.below(260)) - 130, min, max));
    default: {
      const auto span = static_cast<std::uint64_t>(max - min) + 1;
      return std::to_string(min + static_cast<std::int64_t>(rng.next() % span));
    }
  }
}

// Any JSON number is a seconds value; these are the forms and edges of a 32-bit float.
const std::vector<std::string> kFloatLexemes = {
    "0", "0.0", "1.5", "2", "2.0", "0.1", "0.75", "12.5", "100", "-3.25", "1e16", "1E3", "7e-10",
    "3.4028235e38", "1e-45", "1.17549435e-38", "16777217", "123456.789", "0.30000001", "-0.0", "99.99", "1e-7"};

std::string random_float(Rng& rng) {
  if (rng.chance(3)) {
    // digits.digits, more than a float holds
    std::string s = std::to_string(rng.below(100000));
    s += "." + std::to_string(rng.next() % 100000000000ull);
    return rng.chance(4) ? "-" + s : s;
  }
  return rng.pick(kFloatLexemes);
}

JNode opt(Rng& rng, const std::function<JNode()>& some) { return rng.chance(3) ? scalar("null") : some(); }
JNode boolean(Rng& rng) { return scalar(rng.chance(2) ? "true" : "false"); }

JNode usage(Rng& rng) {
  auto u32 = [&] { return scalar(unsigned_in(rng, UINT32_MAX)); };
  auto u64 = [&] { return scalar(unsigned_in(rng, UINT64_MAX)); };
  return object({{"prompt_tokens", u32()},
                 {"completion_tokens", u32()},
                 {"cached_tokens", u32()},
                 {"legs", u32()},
                 {"route_reason", str(random_text(rng))},
                 {"tool_calls", u32()},
                 {"model", str(random_text(rng))},
                 {"context_used_pct", scalar(random_float(rng))},
                 {"files_changed", u32()},
                 {"diff_adds", u32()},
                 {"diff_dels", u32()},
                 {"commands_executed", u32()},
                 {"time_to_first_token_ms", u64()},
                 {"total_ms", u64()},
                 {"budget_capped", boolean(rng)},
                 {"ended_at_epoch", u64()}});
}

std::vector<JNode> some_of(Rng& rng, std::size_t max, const std::function<JNode()>& make) {
  std::vector<JNode> v;
  for (std::size_t i = 0, n = rng.below(max + 1); i < n; ++i) v.push_back(make());
  return v;
}

// One item in the layout the writers produce: every field in table order, `card` and the
// approval's `abandoned` only when present.
JNode random_item(Rng& rng) {
  const std::size_t kind = rng.below(kVariants.size());
  auto text = [&] { return str(random_text(rng)); };
  auto u32 = [&] { return scalar(unsigned_in(rng, UINT32_MAX)); };
  auto u64 = [&] { return scalar(unsigned_in(rng, UINT64_MAX)); };
  JNode body;
  switch (kind) {
    case kUser:
    case kNotice: body = text(); break;
    case kImages:
      body = object({{"thumbs", array(some_of(rng, 3, [&] { return array({str("image/png"), text()}); }))}});
      break;
    case kAssistant:
      body = object({{"text", text()},
                     {"thinking", text()},
                     {"done", boolean(rng)},
                     {"usage", opt(rng, [&] { return usage(rng); })},
                     {"feedback", opt(rng, [&] { return boolean(rng); })},
                     {"think_secs", scalar(random_float(rng))}});
      break;
    case kTasks:
      body = object({{"items", array(some_of(rng, 4, [&] {
                                  return array({scalar(rng.chance(4) ? unsigned_in(rng, 255) : std::to_string(rng.below(3))),
                                                text()});
                                }))}});
      break;
    case kTool: {
      const std::vector<std::string> statuses = {"Running", "Ok", "Failed", "Denied"};
      body = object({{"title", text()}, {"detail", text()}, {"status", str(rng.pick(statuses))}, {"output", text()}});
      if (rng.chance(2)) body.members.emplace_back("card", text());
      break;
    }
    case kShell:
      body = object({{"command", text()},
                     {"output", text()},
                     {"exit", opt(rng, [&] { return scalar(signed_in(rng, INT32_MIN, INT32_MAX)); })}});
      break;
    case kQuestion:
      body = object({{"question", text()},
                     {"options", array(some_of(rng, 3, text))},
                     {"answer", opt(rng, text)},
                     {"abandoned", opt(rng, text)}});
      break;
    case kApproval: {
      const std::vector<std::string> kinds = {"command", "secret", "danger", "edit", "outside", "connector", ""};
      body = object({{"command", text()}, {"kind", str(rng.pick(kinds))}, {"decided", opt(rng, [&] { return boolean(rng); })}});
      if (rng.chance(2)) body.members.emplace_back("abandoned", text());
      break;
    }
    case kDiff:
      body = object({{"path", text()},
                     {"adds", u32()},
                     {"dels", u32()},
                     {"lines", array(some_of(rng, 4, [&] {
                        return array({scalar(rng.chance(3) ? signed_in(rng, -128, 127) : std::to_string(static_cast<int>(rng.below(3)) - 1)),
                                      text()});
                      }))}});
      break;
    case kPdf: body = object({{"path", text()}, {"backend", text()}, {"markdown", text()}, {"title", text()}}); break;
    case kAudio:
      body = object({{"path", text()},
                     {"voice", text()},
                     {"model", text()},
                     {"chars", u64()},
                     {"bytes", u64()},
                     {"seconds_est", scalar(random_float(rng))}});
      break;
    case kWorkerNote: {
      const std::vector<std::string> kinds = {"started", "working", "complete", "blocked", "resumed", "failed"};
      body = object({{"name", text()}, {"kind", str(rng.pick(kinds))}, {"detail", text()}});
      break;
    }
    default: body = object({{"text", text()}}); break;
  }
  return object({{kVariants[kind], body}});
}

// ---- mutations ----

const std::vector<std::string> kOtherValues = {"null", "true", "false", "0", "7", "-1", "\"s\"", "[]", "{}", "1.5", "[\"x\"]", "{\"a\":1}"};
const std::vector<std::string> kNumberEdges = {
    "256", "7", "255", "-1", "128", "-128", "-129", "127", "3", "4294967295", "4294967296", "2147483647", "2147483648",
    "-2147483648", "-2147483649", "18446744073709551615", "18446744073709551616", "1.0", "1e3", "2.5", "-0",
    "\"5\"", "1e60", "-1e60", "1e400"};
const std::vector<std::string> kUnknownVariants = {"user", "TOOL", "Tools", "Chat", "", "ChatItem", "notice", "Summary ",
                                                   "Worker_Note", "Img", "Approval\u00e9"};

// One change to an item; empty when the chosen kind does not apply to it.
std::optional<std::pair<std::string, std::string>> mutate(const JNode& item, Rng& rng) {
  JNode n = item;
  std::string& variant = n.members[0].first;
  JNode& body = n.members[0].second;
  std::vector<JNode*> all, objects, arrays, numbers, strings;
  collect(body, all);
  for (JNode* p : all) {
    if (p->kind == JNode::Object && !p->members.empty()) objects.push_back(p);
    if (p->kind == JNode::Array && !p->items.empty()) arrays.push_back(p);
    if (p->kind == JNode::Scalar && !p->scalar.empty() && p->scalar[0] == '"') strings.push_back(p);
    if (p->kind == JNode::Scalar && !p->scalar.empty() && (p->scalar[0] == '-' || std::isdigit(static_cast<unsigned char>(p->scalar[0]))))
      numbers.push_back(p);
  }
  auto other = [&] { return scalar(rng.pick(kOtherValues)); };
  switch (rng.below(17)) {
    case 0:
      variant = rng.pick(kUnknownVariants);
      return std::pair{"unknown variant", dump(n)};
    case 1:  // the name alone, or the name as an array
      return std::pair{"bare name", rng.chance(2) ? nlohmann::json(variant).dump() : "[\"" + variant + "\"," + dump(body) + "]"};
    case 2:
      body = other();
      return std::pair{"body of another type", dump(n)};
    case 3: {  // the body as the array of its values, maybe shortened or lengthened
      if (body.kind != JNode::Object) return std::nullopt;
      JNode a;
      a.kind = JNode::Array;
      for (auto& [k, v] : body.members) a.items.push_back(v);
      if (variant == "Tool" && a.items.size() == 4 && rng.chance(2)) a.items.push_back(scalar("null"));
      if (variant == "Approval" && a.items.size() == 3 && rng.chance(2)) a.items.push_back(scalar("null"));
      const std::size_t cut = rng.below(3);
      if (cut == 1 && !a.items.empty()) a.items.resize(rng.below(a.items.size()));
      if (cut == 2) a.items.push_back(other());
      body = a;
      return std::pair{"array form", dump(n)};
    }
    case 4: {  // key dropped
      if (objects.empty()) return std::nullopt;
      JNode* o = rng.pick(objects);
      o->members.erase(o->members.begin() + static_cast<long>(rng.below(o->members.size())));
      return std::pair{"key dropped", dump(n)};
    }
    case 5: {  // key repeated with the same value, null or another value
      if (objects.empty()) return std::nullopt;
      JNode* o = rng.pick(objects);
      auto m = o->members[rng.below(o->members.size())];
      if (rng.chance(2)) m.second = rng.chance(2) ? scalar("null") : other();
      const auto at = rng.below(o->members.size() + 1);
      o->members.insert(o->members.begin() + static_cast<long>(at), m);
      return std::pair{"key repeated", dump(n)};
    }
    case 6:  // a value of another type (null among them)
      *rng.pick(all) = other();
      return std::pair{"value of another type", dump(n)};
    case 7: {  // a number at an edge of its range or in another form
      if (numbers.empty()) return std::nullopt;
      *rng.pick(numbers) = scalar(rng.pick(kNumberEdges));
      return std::pair{"number edge", dump(n)};
    }
    case 8: {  // a name in another case, or as a one-key object
      if (strings.empty()) return std::nullopt;
      JNode* s = rng.pick(strings);
      const std::string word = nlohmann::json::parse(s->scalar).get<std::string>();
      switch (rng.below(4)) {
        case 0: {
          std::string w = word;
          for (auto& c : w) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
          *s = str(w);
          break;
        }
        case 1:
          if (word.empty()) return std::nullopt;
          *s = str(std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(word[0])) == word[0]
                                                        ? std::toupper(static_cast<unsigned char>(word[0]))
                                                        : std::tolower(static_cast<unsigned char>(word[0])))) +
                   word.substr(1));
          break;
        case 2: *s = object({{word, scalar("null")}}); break;
        default: *s = object({{word, rng.chance(2) ? scalar("1") : scalar("null")}, {"Ok", scalar("null")}}); break;
      }
      return std::pair{"name form", dump(n)};
    }
    case 9:  // a second member in the item object
      n.members.emplace_back(rng.chance(2) ? rng.pick(kVariants) : "zz", scalar("\"x\""));
      if (rng.chance(2)) std::swap(n.members[0], n.members[1]);
      return std::pair{"second member", dump(n)};
    case 10: {  // a key no table names, with any value
      if (objects.empty()) return std::nullopt;
      JNode* o = rng.pick(objects);
      const std::vector<std::string> keys = {"zz_extra", "Title", "TEXT", "status ", "usage_"};
      o->members.insert(o->members.begin() + static_cast<long>(rng.below(o->members.size() + 1)),
                        {rng.pick(keys), rng.chance(3) ? object({{"a", array({scalar("1"), object({})})}}) : other()});
      return std::pair{"unknown key", dump(n)};
    }
    case 11: {  // keys in another order
      if (objects.empty()) return std::nullopt;
      JNode* o = rng.pick(objects);
      for (std::size_t i = o->members.size(); i > 1; --i) std::swap(o->members[i - 1], o->members[rng.below(i)]);
      return std::pair{"keys reordered", dump(n)};
    }
    case 12: {  // an element of a list or pair dropped or doubled
      if (arrays.empty()) return std::nullopt;
      JNode* a = rng.pick(arrays);
      const auto i = rng.below(a->items.size());
      if (rng.chance(2)) a->items.erase(a->items.begin() + static_cast<long>(i));
      else a->items.push_back(a->items[i]);
      return std::pair{"element", dump(n)};
    }
    case 13: {  // text cut short, a byte broken, or something after the item
      std::string t = dump(n);
      const std::size_t at = rng.below(t.size());
      switch (rng.below(3)) {
        case 0: t.resize(at); break;
        case 1: t[at] = "{}[]:,\"\\ x0"[rng.below(11)]; break;
        default: t += rng.chance(2) ? " x" : "\n\t ";
      }
      return std::pair{"text broken", t};
    }
    case 15: {  // whitespace between every token, line breaks included
      const std::vector<std::string> gaps = {"", " ", "\n", "\r\n  ", "\t"};
      return std::pair{"spaced", dump_spaced(n, [&] { return rng.pick(gaps); })};
    }
    case 16: {  // the variant name or a body key written with an escape
      if (rng.chance(2) || objects.empty())
        return std::pair{"escaped key", "{" + escaped_key(variant) + ":" + dump(body) + "}"};
      JNode* o = rng.pick(objects);
      auto& m = o->members[rng.below(o->members.size())];
      const std::string marker = "\x01key\x01";
      const std::string key = m.first;
      m.first = marker;
      std::string t = dump(n);
      const std::string quoted = nlohmann::json(marker).dump();
      t.replace(t.find(quoted), quoted.size(), escaped_key(key));
      return std::pair{"escaped key", t};
    }
    default: {  // no member, or whitespace around
      const std::vector<std::string> forms = {"{}", "[]", " \n" + dump(n) + "\r\n", "{ \"" + variant + "\" : " + dump(body) + " }"};
      return std::pair{"item form", rng.pick(forms)};
    }
  }
}

// ---- where the record's rules and the reference differ on purpose ----

// The reference's answers for one input: read as it streams the text, and read from the whole
// value buffered first (as our reader does: it parses the text, then reads the record).
struct Reference {
  std::string input;
  Answer text, held;
};

// The number of values of an item's body given in the array form.
std::optional<std::size_t> body_array_size(const std::string& input) {
  try {
    const auto j = nlohmann::ordered_json::parse(input);
    if (!j.is_object() || j.empty() || !j.begin().value().is_array()) return std::nullopt;
    return j.begin().value().size();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Offset of the first byte that breaks UTF-8 (overlong forms, surrogates and cut sequences).
std::optional<std::size_t> first_bad_utf8(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    const std::size_t len = c < 0x80 ? 1 : (c >= 0xc2 && c <= 0xdf) ? 2 : (c >= 0xe0 && c <= 0xef) ? 3 : (c >= 0xf0 && c <= 0xf4) ? 4 : 0;
    if (len == 0 || i + len > s.size()) return i;
    for (std::size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xc0) != 0x80) return i;
    const auto d = static_cast<unsigned char>(len > 1 ? s[i + 1] : 0);
    if ((c == 0xe0 && d < 0xa0) || (c == 0xed && d > 0x9f) || (c == 0xf0 && d < 0x90) || (c == 0xf4 && d > 0x8f)) return i;
    i += len;
  }
  return std::nullopt;
}

// 1-based line, and the byte column of `offset` in its line.
std::pair<std::size_t, std::size_t> line_column(const std::string& s, std::size_t offset) {
  std::size_t line = 1, start = 0;
  for (std::size_t i = 0; i < offset; ++i)
    if (s[i] == '\n') {
      ++line;
      start = i + 1;
    }
  return {line, offset - start + 1};
}

struct Divergence {
  const char* reason;
  // Rewrites the reference's answer into the one we must give; false when it does not apply.
  std::function<bool(const Reference&, Answer&)> apply;
};

bool is_syntax(const Answer& a) { return !a.ok && (a.category == "syntax" || a.category == "eof"); }

const std::vector<Divergence>& divergences() {
  static const std::vector<Divergence> list = {
      {"text that is not well-formed JSON fails as a syntax error, even where the reference's streaming "
       "reader meets a data problem first: such a conversation file is set aside as corrupt",
       [](const Reference& r, Answer& a) {
         if (!is_syntax(r.held) || r.held == a) return false;
         a = r.held;
         return true;
       }},
      {"an item (or status, or kind) that is well-formed JSON but not a string or a one-member object "
       "is a data error, as the reference's buffered reader says; its streaming reader calls the "
       "missing closing brace a syntax error, which would set a well-formed file aside as corrupt",
       [](const Reference& r, Answer& a) {
         if (a.ok || a.category != "syntax" || !a.text.starts_with("expected value at ")) return false;
         if (r.held.ok || r.held.category != "data") return false;
         const std::string held = test::without_position(r.held.text);
         if (held != "invalid value: map, expected map with a single key" && !held.ends_with(", expected string or map"))
           return false;
         if (r.held == a) return false;
         a = r.held;
         return true;
       }},
      {"a body in the array form that is too short names the count of values it holds; the reference "
       "names the position of the first missing field, which differs where defaulted fields come between",
       [](const Reference& r, Answer& a) {
         static const std::regex re("^invalid length ([0-9]+), expected struct variant ChatItem::");
         std::smatch m;
         if (a.ok || !std::regex_search(a.text, m, re)) return false;
         const auto values = body_array_size(r.input);
         if (!values || std::to_string(*values) == m[1].str()) return false;
         a.text = "invalid length " + std::to_string(*values) + a.text.substr(m[1].second - a.text.cbegin());
         return true;
       }},
      {"a whole floating-point value is named with \".0\" in messages",
       [](const Reference&, Answer& a) {
         static const std::regex re("floating point `(-?[0-9]+)`");
         if (a.ok || !std::regex_search(a.text, re)) return false;
         a.text = std::regex_replace(a.text, re, "floating point `$1.0`");
         return true;
       }},
      {"invalid UTF-8 is reported at its first bad byte; the reference reports it at the string's end",
       [](const Reference& r, Answer& a) {
         if (!is_syntax(a)) return false;
         const auto bad = first_bad_utf8(r.input);
         if (!bad) return false;
         const auto [line, column] = line_column(r.input, *bad);
         const Answer at_byte{false, "syntax",
                              "invalid unicode code point at line " + std::to_string(line) + " column " + std::to_string(column)};
         if (a == at_byte) return false;
         // Only where the reference blamed the bad text itself, or stopped past that byte.
         static const std::regex pos(" at line ([0-9]+) column ([0-9]+)$");
         std::smatch m;
         if (a.category == "syntax" && !a.text.starts_with("invalid unicode code point")) {
           if (!std::regex_search(a.text, m, pos)) return false;
           const auto ref_line = std::stoul(m[1]), ref_column = std::stoul(m[2]);
           if (ref_line < line || (ref_line == line && ref_column <= column)) return false;
         }
         a = at_byte;
         return true;
       }},
      {"a seconds or percent value beyond a 32-bit float is stored as 0.0; the reference writes null, "
       "which no reader takes back",
       [](const Reference&, Answer& a) {
         if (!a.ok) return false;
         bool changed = false;
         for (const char* key : {"\"think_secs\":null", "\"seconds_est\":null", "\"context_used_pct\":null"}) {
           for (auto at = a.text.find(key); at != std::string::npos; at = a.text.find(key, at)) {
             const std::size_t len = std::string_view(key).size();
             a.text.replace(at + len - 4, 4, "0.0");
             changed = true;
             at += len;
           }
         }
         return changed;
       }},
  };
  return list;
}

struct Tally {
  std::size_t compared = 0, differ = 0;
  std::vector<std::size_t> diverged = std::vector<std::size_t>(divergences().size(), 0);
};

void compare(const std::string& origin, const std::string& input, const Reference& ref, const Answer& got, Tally& t) {
  Answer want = ref.text;
  for (std::size_t d = 0; d < divergences().size(); ++d)
    if (divergences()[d].apply(ref, want)) ++t.diverged[d];
  ++t.compared;
  if (without_position_unless_syntax(want) == without_position_unless_syntax(got)) return;
  if (++t.differ <= 40)
    ADD_FAILURE() << origin << ": " << input << "\n  oracle: " << want.show() << "\n  ours:   " << got.show();
}

// Each input asked on both of the reference's roads.
std::vector<Reference> ask_references(const std::vector<std::string>& inputs) {
  std::vector<Ask> asks;
  for (const auto& in : inputs) {
    asks.push_back({"ChatItem", "text", in});
    asks.push_back({"ChatItem", "held", in});
  }
  auto answers = ask_oracle(asks);
  std::vector<Reference> refs;
  if (answers.size() != asks.size()) return refs;
  for (std::size_t i = 0; i < inputs.size(); ++i) refs.push_back({inputs[i], answers[2 * i], answers[2 * i + 1]});
  return refs;
}

std::string fixture(const std::string& name) {
  std::ifstream in(std::string(DRAV_SOURCE_DIR) + "/tests/fixtures/chat_items/" + name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(ChatItemOracle, OracleIsBuilt) {
  // No silent skip: the reference is built from Debian's Rust crates by scripts/install-deps.
  ASSERT_FALSE(oracle_program().empty()) << "the serde oracle was not configured";
  auto answers = ask_oracle({{"ChatItem", "text", R"({"User":"x"})"}});
  ASSERT_EQ(answers.size(), 1u) << "the serde oracle did not run: " << oracle_program();
  EXPECT_EQ(answers[0].show(), R"(ok {"User":"x"})");
}

TEST(ChatItemOracle, GoldenFilesAreWhatTheReferenceWrites) {
  std::vector<std::string> lines;
  std::istringstream in(fixture("items.compact.jsonl"));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 19u);
  std::vector<Ask> asks;
  std::string list = "{\"items\":[";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    asks.push_back({"ChatItem", "text", lines[i]});
    list += (i ? "," : "") + lines[i];
  }
  asks.push_back({"ChatItems", "pretty", list + "]}"});
  auto answers = ask_oracle(asks);
  ASSERT_EQ(answers.size(), asks.size()) << "the serde oracle did not run";
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(answers[i].show(), "ok " + lines[i]);
  EXPECT_EQ(oracle_pretty(answers.back()), fixture("items.pretty.json"));
}

// The rules the record's description states outright, checked against the text they name and
// against the reference.
TEST(ChatItemOracle, NamedCasesAgreeWithTheRulesAndTheReference) {
  struct Case {
    std::string input;
    std::string want;  // "=" and the compact text written back, or a part of the failure message
    std::string category = "data";
  };
  const std::vector<Case> cases = {
      {R"({"Chat":"x"})",
       "unknown variant `Chat`, expected one of `User`, `Images`, `Assistant`, `Tasks`, `Tool`, `Shell`, `Question`, "
       "`Approval`, `Diff`, `Pdf`, `Audio`, `Notice`, `WorkerNote`, `Summary`"},
      {R"({"Tool":"x"})", "expected struct variant ChatItem::Tool"},
      {R"({"Summary":"s"})", "expected struct variant ChatItem::Summary"},
      {R"({"Tasks":{"items":[[256,"x"]]}})", "256"},
      {R"({"Tasks":{"items":[[-1,"x"]]}})", "-1"},
      {R"({"Tasks":{"items":[[7,"x"],[0,"a"],[1,"b"],[2,"c"]]}})", R"(={"Tasks":{"items":[[0,"x"],[0,"a"],[1,"b"],[2,"c"]]}})"},
      {R"({"Shell":["c","o"]})", "struct variant ChatItem::Shell with 3 elements"},
      {R"({"Shell":["c","o",null]})", R"(={"Shell":{"command":"c","output":"o","exit":null}})"},
      {R"({"Shell":["c","o",null,1]})", "trailing characters", "syntax"},
      {R"({"Tasks":{"items":[[1,"x",2]]}})", "trailing characters", "syntax"},
      {R"({"Approval":["x"]})", "invalid length 1, expected struct variant ChatItem::Approval with 4 elements"},
      {R"({"Approval":["x","edit",null]})", R"(={"Approval":{"command":"x","kind":"edit","decided":null}})"},
      {R"({"Question":["q"]})", R"(={"Question":{"question":"q","options":[],"answer":null,"abandoned":null}})"},
      {R"({"Tool":["t","d","Ok"]})", R"(={"Tool":{"title":"t","detail":"d","status":"Ok","output":""}})"},
      {R"({"Tool":{"title":"t","detail":"d","status":"Ok"},"User":"x"})", "map with a single key"},
      {R"({"Tool":{"title":"t","detail":"d","status":{"Failed":null}}})",
       R"(={"Tool":{"title":"t","detail":"d","status":"Failed","output":""}})"},
      {R"({"Tool":{"title":"t","detail":"d","status":"ok"}})", "`Running`, `Ok`, `Failed`, `Denied`"},
      {R"({"Approval":{"command":"x"}})", R"(={"Approval":{"command":"x","kind":"command","decided":null}})"},
      {R"({"Diff":{"path":"p","adds":4294967295,"dels":0,"lines":[[-128,"x"]]}})",
       R"(={"Diff":{"path":"p","adds":4294967295,"dels":0,"lines":[[-128,"x"]]}})"},
      {R"({"Audio":{"path":"p","seconds_est":-1e39}})",
       R"(={"Audio":{"path":"p","voice":"","model":"","chars":0,"bytes":0,"seconds_est":0.0}})"},
      {R"({"Tool":{"title":"t","detail":"d","status":"Ok"}})",
       R"(={"Tool":{"title":"t","detail":"d","status":"Ok","output":""}})"},
      {R"({"Assistant":{"text":"a","done":true,"think_secs":3}})",
       R"(={"Assistant":{"text":"a","thinking":"","done":true,"usage":null,"feedback":null,"think_secs":3.0}})"},
  };
  std::vector<std::string> inputs;
  for (const auto& c : cases) inputs.push_back(c.input);
  auto refs = ask_references(inputs);
  ASSERT_EQ(refs.size(), inputs.size()) << "the serde oracle did not run";
  Tally tally;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    const Answer got = ours_compact(c.input);
    if (c.want.starts_with("=")) {
      EXPECT_EQ(got.show(), "ok " + c.want.substr(1)) << c.input;
    } else {
      EXPECT_FALSE(got.ok) << c.input;
      EXPECT_EQ(got.category, c.category) << c.input;
      EXPECT_NE(got.text.find(c.want), std::string::npos) << c.input << ": " << got.text;
    }
    compare("named", c.input, refs[i], got, tally);
  }
  EXPECT_EQ(tally.differ, 0u);
}

TEST(ChatItemOracle, GeneratedItemsAndMutationsAgree) {
  Rng rng{0x5eed'2026'0033ull};
  std::vector<std::string> items;
  std::vector<std::pair<std::string, std::string>> mutations;  // (kind, text)
  while (items.size() < 2000) {
    const JNode item = random_item(rng);
    items.push_back(dump(item));
    for (int k = 0; k < 4;) {
      if (auto m = mutate(item, rng)) {
        mutations.push_back(*m);
        ++k;
      }
    }
  }
  std::vector<std::string> inputs = items;
  for (const auto& [kind, t] : mutations) inputs.push_back(t);
  auto refs = ask_references(inputs);
  ASSERT_EQ(refs.size(), inputs.size()) << "the serde oracle did not run";

  Tally tally;
  std::size_t refused = 0;
  std::vector<ChatItem> read_items;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const bool generated = i < items.size();
    const std::string origin = generated ? "generated item" : "mutation (" + mutations[i - items.size()].first + ")";
    const Answer got = ours_compact(inputs[i]);
    if (generated) {
      EXPECT_TRUE(got.ok) << inputs[i] << ": " << got.text;
      if (auto r = read_chat_item(inputs[i])) read_items.push_back(*r);
    } else if (!refs[i].text.ok) {
      ++refused;
    }
    compare(origin, inputs[i], refs[i], got, tally);
  }

  // The pretty layout of every item alone and of the whole list.
  std::vector<Ask> pretty_asks;
  std::vector<std::string> pretty_ours;
  std::string list = "{\"items\":[";
  for (std::size_t i = 0; i < read_items.size(); ++i) {
    pretty_asks.push_back({"ChatItems", "pretty", "{\"items\":[" + items[i] + "]}"});
    pretty_ours.push_back(pretty_document({read_items[i]}));
    list += (i ? "," : "") + items[i];
  }
  pretty_asks.push_back({"ChatItems", "pretty", list + "]}"});
  pretty_ours.push_back(pretty_document(read_items));
  auto pretty_answers = ask_oracle(pretty_asks);
  ASSERT_EQ(pretty_answers.size(), pretty_asks.size()) << "the serde oracle did not run";
  for (std::size_t i = 0; i < pretty_asks.size(); ++i) {
    const Answer want{true, "", oracle_pretty(pretty_answers[i])};
    compare("pretty", pretty_asks[i].input, {pretty_asks[i].input, want, want}, {true, "", pretty_ours[i]}, tally);
  }

  std::printf("%zu items and %zu mutations (%zu refused by the reference); %zu comparisons, %zu differ\n", items.size(),
              mutations.size(), refused, tally.compared, tally.differ);
  for (std::size_t d = 0; d < divergences().size(); ++d)
    std::printf("  listed divergence, %zu cases: %s\n", tally.diverged[d], divergences()[d].reason);
  EXPECT_EQ(items.size(), 2000u);
  EXPECT_GT(refused, mutations.size() / 3);
  EXPECT_EQ(tally.differ, 0u);
}

}  // namespace
}  // namespace drav::agent
