// The records of the mirror file: read strictly, written compact in declared order.
#include "agent/relay_client/team_shared/team_shared.h"

namespace drav::relay {

// The words carry no values of their own and match the enumerators by position, so both lists must
// keep the same order.
const json::TypeDesc& json_desc(json::Tag<TeamAccess>) {
  static const json::TypeDesc d = json::words<TeamAccess>("TeamAccess", {"none", "read", "write"});
  return d;
}

// Built on the first call and then shared, which lets the function return a reference. updated_at
// is the one field marked as defaulted.
const json::TypeDesc& json_desc(json::Tag<Item>) {
  static const json::TypeDesc d = json::record<Item>("Item")
                                      .field<&Item::id>("id")
                                      .field<&Item::kind>("kind")
                                      .field<&Item::name>("name")
                                      .field<&Item::version>("version")
                                      .field<&Item::body>("body")
                                      .field<&Item::updated_by>("updated_by")
                                      .field<&Item::updated_at>("updated_at", json::defaulted)
                                      .no_array_form()
                                      .done();
  return d;
}

// The items field relies on the description of Item above, so a change there also changes the
// mirror file.
const json::TypeDesc& json_desc(json::Tag<Mirror>) {
  static const json::TypeDesc d = json::record<Mirror>("Mirror")
                                      .field<&Mirror::format>("format")
                                      .field<&Mirror::team_id>("team_id")
                                      .field<&Mirror::team_name>("team_name")
                                      .field<&Mirror::role>("role")
                                      .field<&Mirror::access>("access")
                                      .field<&Mirror::items>("items")
                                      .no_array_form()
                                      .done();
  return d;
}

// A failed read comes back in the ReadResult, so callers have to check it before using the mirror.
json::ReadResult<Mirror> read_team_shared_mirror_text(std::string_view text) { return json::from_json<Mirror>(text); }

Result<std::string> write_team_shared_mirror(const Mirror& mirror) { return json::to_json(mirror); }

// Uses the same description as items inside a mirror, so a single item has the same form in both
// places.
json::ReadResult<Item> read_team_shared_item(std::string_view text) { return json::from_json<Item>(text); }
std::string write_team_shared_item(const Item& item) { return json::to_json(item); }

}  // namespace drav::relay
