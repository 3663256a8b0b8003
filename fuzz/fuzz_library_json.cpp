// library.json on arbitrary text: whatever parses writes back to text that parses to the same
// settings and writes the same bytes again, and the on/off rule holds after each change.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "library/settings_file.h"

namespace {

using namespace drav::library;

void check_round_trip(const LibrarySettings& s) {
  const std::string text = serialize_library_settings(s);
  fuzz::check(text.starts_with("{\n  \"disabled\": ") && text.ends_with('}'));
  fuzz::check((text.find("\n  \"pins\": ") != std::string::npos) == !s.pins.empty());
  const auto again = parse_library_settings(text);
  fuzz::check(again.has_value() && *again == s);
  fuzz::check(serialize_library_settings(*again) == text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  if (const auto record = ImportRecord::deserialize(text)) {
    const auto again = ImportRecord::deserialize(record->serialize());
    fuzz::check(again.has_value() && *again == *record && again->serialize() == record->serialize());
  }

  auto parsed = parse_library_settings(text);
  if (!parsed) return 0;
  LibrarySettings s = std::move(*parsed);
  for (const auto& [key, list] : s.pins)
    for (std::size_t i = 0; i < list.size(); ++i)
      for (std::size_t j = i + 1; j < list.size(); ++j) fuzz::check(list[i] != list[j]);
  check_round_trip(s);

  // Each key the file names, and one it does not, through every change and the rule.
  std::vector<std::string> keys(s.disabled.begin(), s.disabled.end());
  keys.insert(keys.end(), s.enabled.begin(), s.enabled.end());
  for (const auto& [key, record] : s.imported) keys.push_back(key);
  for (const auto& [key, list] : s.pins) keys.push_back(key);
  keys.push_back("skill:never-named");
  const std::string fingerprint(64, 'a');
  for (const std::string& key : keys) {
    const ItemTrust plain{key, std::nullopt, false};
    const ItemTrust approved{key, fingerprint, true};
    // A server whose list entry names no import is one the user added by hand: a record of an
    // import for its name does not switch it off.
    const bool server = key.starts_with("mcp:");
    fuzz::check(is_item_enabled(plain, s) ==
                (!s.disabled.contains(key) && (server || !s.imported.contains(key) || s.enabled.contains(key))));
    if (s.disabled.contains(key)) fuzz::check(!is_item_enabled(approved, s));

    LibrarySettings on = s;
    LibraryEntry entry;
    entry.trust = approved;
    turn_on(on, key, {entry});
    fuzz::check(is_item_enabled(plain, on) && is_item_enabled(approved, on));
    fuzz::check(!is_item_enabled(ItemTrust{key, std::string(64, 'b'), true}, on) || (s.pins.contains(key) &&
                std::find(s.pins.at(key).begin(), s.pins.at(key).end(), std::string(64, 'b')) != s.pins.at(key).end()));
    check_round_trip(on);

    LibrarySettings off = on;
    turn_off(off, key);
    fuzz::check(!is_item_enabled(plain, off) && !is_item_enabled(approved, off) && !off.pins.contains(key));
    check_round_trip(off);

    LibrarySettings skill = on;
    record_skill_import(skill, key, ImportRecord{"file:///x", std::nullopt, std::nullopt});
    fuzz::check(is_item_enabled(plain, skill) == server && skill.pins == on.pins);
    LibrarySettings mcp = on;
    record_mcp_import(mcp, key, ImportRecord{});
    fuzz::check(is_item_enabled(plain, mcp) == server && !mcp.pins.contains(key) && mcp.imported.contains(key));
    check_round_trip(mcp);
  }
  return 0;
}
