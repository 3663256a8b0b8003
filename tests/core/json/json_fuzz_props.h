/*
 * Runs one input through the codec's readers and writers and turns the first broken property into
 * a message; an empty string means that all held. check_input pulls tokens, parses the text into a
 * held document and into a Value, rewrites the Value, then calls check_record for each toy record
 * type. The held tree is also searched for repeated keys, since these decide whether text and
 * value verdicts can be compared.
 */
#pragma once
// Properties the codec must keep on any input; checked by the fuzzer and by the seed replay test.
#include <string>
#include <string_view>

#include "toy_records.h"
#include "drav/core/json/document.h"
#include "drav/core/json/value.h"

namespace drav::json::fuzz {

// Compares an object's keys pairwise and descends into each value, so a repeat at any depth
// counts: {"a":{"b":1,"b":2}} gives true.
inline bool has_repeated_keys(const Node& n) {
  if (n.kind == Kind::Array) {
    for (const Node& e : n.elements())
      if (has_repeated_keys(e)) return true;
  } else if (n.kind == Kind::Object) {
    auto m = n.object();
    for (std::size_t i = 0; i < m.size(); ++i) {
      for (std::size_t j = i + 1; j < m.size(); ++j)
        if (m[i].key == m[j].key) return true;
      if (has_repeated_keys(m[i].value)) return true;
    }
  }
  return false;
}

// write(read(x)), read again, writes the same bytes; text and value verdicts agree.
template <class T>
std::string check_record(std::string_view text, const Value* value, bool repeated) {
  auto t = from_json<T>(text);
  if (t) {
    std::string w = to_json(*t);
    auto again = from_json<T>(w);
    if (!again) return "written text does not read back: " + w + " -> " + again.error().text();
    if (to_json(*again) != w) return "second write differs: " + w;
    std::string p = to_json_pretty(*t);
    auto pretty = from_json<T>(p);
    if (!pretty || to_json(*pretty) != w) return "pretty text does not read back: " + p;
    Value v;
    to_json(*t, v);
    auto fv = from_json_value<T>(v);
    if (!fv) return "value target does not read back: " + fv.error().message;
    if (to_json(*fv) != w) return "value target reads back different: " + w;
  }
  // A null value means the text did not parse as JSON. With repeated keys the verdicts may rightly
  // differ: a record read from text refuses a second key, while a Value has kept only the last
  // one.
  if (value && !repeated) {
    auto fv = from_json_value<T>(*value);
    if (fv.has_value() != t.has_value())
      return "text and value verdicts differ: " + (t ? std::string("ok") : t.error().text()) + " vs " +
             (fv ? std::string("ok") : fv.error().message);
  }
  return {};
}

inline std::string check_input(std::string_view text) {
  Reader r(text);
  // The tokens are not compared with anything; the cap ends the pass even if neither End nor Error
  // comes.
  for (int i = 0; i < 1 << 20; ++i) {
    auto tok = r.next();
    if (tok == Reader::Token::End || tok == Reader::Token::Error) break;
  }
  Document doc;
  auto root = doc.parse(text);
  auto value = parse_value(text);
  if (root.has_value() != value.has_value()) return "document and value parse disagree";
  bool repeated = root && has_repeated_keys(**root);
  if (value) {
    std::string w = write_value_text(*value);
    auto v2 = parse_value(w);
    if (!v2) return "written value does not parse: " + w;
    if (write_value_text(*v2) != w) return "value rewrite differs: " + w;
    auto v3 = parse_value(write_value_text(*value, true));
    if (!v3 || write_value_text(*v3) != w) return "pretty value does not parse back";
  }
  const Value* vp = value ? &*value : nullptr;
  // All the checks run while this list is built, before the loop looks at the first result.
  for (std::string e : {check_record<toy::Usage>(text, vp, repeated), check_record<toy::EndReason>(text, vp, repeated),
                        check_record<toy::Fact>(text, vp, repeated), check_record<toy::Frame>(text, vp, repeated),
                        check_record<toy::Line>(text, vp, repeated), check_record<toy::Item>(text, vp, repeated), check_record<toy::Prefs>(text, vp, repeated)}) {
    if (!e.empty()) return e;
  }
  return {};
}

}  // namespace drav::json::fuzz
