/*
 * Describes file observations to the JSON layer and gives target keys a strict order, as sorted
 * containers need.
 */
#include "agent/relay_client/records/file_observation.h"

#include <tuple>

namespace drav::relay {

const json::TypeDesc& json_desc(json::Tag<FileVersion>) {
  // The 128-bit mtime_ns goes out as decimal text, since many JSON readers hold numbers as doubles
  // and lose digits above 2^53.
  static const json::TypeDesc d = json::record<FileVersion>("FileVersion")
                                      .field<&FileVersion::len>("len")
                                      .field<&FileVersion::mtime_ns>("mtime_ns", json::as_decimal_string)
                                      .field<&FileVersion::hash64>("hash64")
                                      .done();
  return d;
}

const json::TypeDesc& json_desc(json::Tag<Observation>) {
  static const json::TypeDesc d =
      json::tagged<Observation>("Observation", "obs").carries<0>("present").unit<1>("absent").done();
  return d;
}

const json::TypeDesc& json_desc(json::Tag<TargetScope>) {
  static const json::TypeDesc d =
      json::keyed<TargetScope>("TargetScope").unit<0>("local").value<1>("remote").done();
  return d;
}

const json::TypeDesc& json_desc(json::Tag<TargetKey>) {
  static const json::TypeDesc d =
      json::record<TargetKey>("TargetKey").field<&TargetKey::scope>("scope").field<&TargetKey::path>("path").done();
  return d;
}

// Sorts local before remote, then remotes by machine name, then by path, so local "/z" comes
// before "/b" on a remote.
bool TargetKey::operator<(const TargetKey& o) const {
  auto rank = [](const TargetScope& s) { return s.index(); };
  if (rank(scope) != rank(o.scope)) return rank(scope) < rank(o.scope);
  // Both scopes have the same index by now, so std::get<1> cannot throw on either side.
  if (!scope.is_local() && std::get<1>(scope) != std::get<1>(o.scope)) return std::get<1>(scope) < std::get<1>(o.scope);
  return path < o.path;
}

}  // namespace drav::relay
