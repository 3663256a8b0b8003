/*
 * Text helpers around the library's records: kind words and keys, line ends, the import record's
 * JSON, and a lookup that forgives case, outer white space and leading slashes.
 */
#include "library/records.h"

#include <algorithm>

#include "drav/core/unicode.h"

namespace drav::library {

std::string_view kind_text(LibraryKind kind) {
  switch (kind) {
    case LibraryKind::skill: return "skill";
    case LibraryKind::prompt: return "prompt";
    case LibraryKind::mcp: return "mcp";
  }
  // Reached only by a value outside the three enumerators; such a value reads as a skill.
  return "skill";
}

std::string with_crlf(std::string_view lf_text) {
  std::string s;
  // Reserves room for one line feed in sixteen characters; denser text only costs a reallocation.
  s.reserve(lf_text.size() + lf_text.size() / 16);
  for (char c : lf_text) {
    // A carriage return already there is not noticed: "a\r\n" becomes "a\r\r\n", so the input must
    // have bare line feeds.
    if (c == '\n') s += '\r';
    s += c;
  }
  return s;
}

bool ascii_iequal(std::string_view a, std::string_view b) {
  auto low = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return low(x) == low(y); });
}

std::string item_key(LibraryKind kind, std::string_view name) {
  // The name keeps its case, so "prompt:Plan" and "prompt:plan" are different keys.
  std::string key(kind_text(kind));
  key += ':';
  key += name;
  return key;
}

const json::TypeDesc& json_desc(json::Tag<ImportRecord>) {
  static const json::TypeDesc d = json::record<ImportRecord>("ImportRecord")
                                      .field<&ImportRecord::imported_from>("imported_from", json::skip_if_none)
                                      .field<&ImportRecord::imported_at>("imported_at", json::skip_if_none)
                                      .field<&ImportRecord::sha256>("sha256", json::skip_if_none)
                                      .done();
  return d;
}

std::string ImportRecord::serialize() const { return json::to_json_pretty(*this); }

Result<ImportRecord> ImportRecord::deserialize(std::string_view text) {
  auto r = json::from_json<ImportRecord>(text);
  if (!r) return fail(r.error().text());
  return std::move(*r);
}

const LibraryItem* find_library_item(const std::vector<LibraryItem>& items, LibraryKind kind, std::string_view name) {
  // " //Plan " is trimmed to "//Plan", loses both slashes and matches an item named "plan". The
  // result points into `items`, so it lasts only while that vector is unchanged.
  std::string_view t = core::trim(name);
  while (t.starts_with('/')) t.remove_prefix(1);
  const std::string wanted = core::to_lower(t);
  for (const LibraryItem& item : items)
    if (item.kind == kind && core::to_lower(item.name) == wanted) return &item;
  return nullptr;
}

}  // namespace drav::library
