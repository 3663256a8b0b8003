/*
 * Pairs small value types with descriptions that tell the JSON codec how to read and write them.
 * Each described type has a json_desc overload selected by an empty json::Tag<T> argument; as the
 * overloads share a namespace with the records, an unqualified call finds them by
 * argument-dependent lookup, for the variants too. Variant descriptions name alternatives by
 * index, so they depend on the order in the using declarations above them. Prefs also hooks in two
 * plain functions, one reading a single field and one adjusting the finished object.
 */
#pragma once
// Small records that use every kind of description; shared by the codec's tests, fuzzer and
// bench (header only, as each test file is its own program).
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <cmath>

#include "drav/core/json/record.h"
#include "drav/core/json/value.h"

namespace toy {

struct Usage {
  std::uint32_t input = 0;
  std::uint64_t output = 0;
  std::optional<std::string> note;   // written as null when none
  std::optional<std::string> model;  // left out when none
  // The default is not zero, so a reader that zeroes an absent field gives a different result from
  // one that keeps the default.
  std::uint32_t legs = 7;            // defaulted
  bool operator==(const Usage&) const = default;
};

enum class Cause { User, Timeout, ConnectionLost };
enum class Route { NoRoute, Busy };

// With no members, two Completed values are equal, so variants that both hold it compare equal on
// the index alone.
struct Completed {
  bool operator==(const Completed&) const = default;
};
struct Aborted {
  Cause cause = Cause::User;
  bool operator==(const Aborted&) const = default;
};

// Word only, with fields, carrying a record, carrying one word.
using EndReason = std::variant<Completed, Aborted, Usage, Route>;

struct WorkingRoot {
  bool operator==(const WorkingRoot&) const = default;
};
struct Branch {
  bool operator==(const Branch&) const = default;
};
// No tag: bare words, one member carrying a text.
using EnvKey = std::variant<WorkingRoot, Branch, std::string>;

struct Off {
  bool operator==(const Off&) const = default;
};
// Adjacently tagged.
using Arm = std::variant<Off, std::string>;

struct Ping {
  std::uint64_t nonce = 0;
  bool operator==(const Ping&) const = default;
};
struct Pong {
  std::uint64_t nonce = 0;
  std::int32_t delta = 0;
  bool operator==(const Pong&) const = default;
};
// Tag may be given as a position.
using Frame = std::variant<Ping, Pong>;

struct Fact {
  // EnvKey default-constructs to its first alternative, so a new Fact has WorkingRoot as its key,
  // not an empty text.
  EnvKey key;
  std::string value;
  std::vector<std::string> tags;
  std::optional<Arm> arm;
  bool operator==(const Fact&) const = default;
};

// No tag, every member carries something: a text, or a struct variant's fields.
using Item = std::variant<std::string, Ping>;

// A line whose event's keys stand beside its own.
struct Line {
  std::uint64_t seq = 0;
  std::uint64_t at = 0;
  EndReason event;
  std::string surface;
  bool operator==(const Line&) const = default;
};

// Settings-like: every field defaulted, a lenient map, a clamp, a free value.
struct Prefs {
  // The default lies inside the 0.8 to 1.5 range of clamp_zoom, so an untouched Prefs comes
  // through that step unchanged.
  float zoom = 1.0f;
  std::map<std::string, std::string> keys;
  std::map<std::string, std::uint32_t> counts;
  std::vector<Usage> usages;
  drav::json::FreeValue extra;
  double ratio = 0.5;
  std::int64_t offset = 0;
  // Holds at most 255, and port at most 65535; a larger number cast without a range check would
  // wrap to a wrong but valid value.
  std::uint8_t level = 0;
  std::uint16_t port = 0;
  // Values can run to 39 decimal digits, far beyond the 2^53 up to which a double holds every
  // integer exactly; the description therefore asks for a decimal string.
  unsigned __int128 mtime_ns = 0;
  std::vector<EndReason> ends;
  bool operator==(const Prefs&) const = default;
};



namespace json = drav::json;

// Diagnostics of the lenient `keys` reader, for tests.
inline std::vector<std::string>& dropped_keys() {
  // One list for the whole program. Entries pile up from read to read until a caller empties it
  // through the returned reference.
  static std::vector<std::string> d;
  return d;
}

// The description is built on the first call and lives until the program ends, so the returned
// reference may be kept. The language guards the initialisation of a local static, so threads
// racing on the first call still build it once.
inline const json::TypeDesc& json_desc(json::Tag<Usage>) {
  static const json::TypeDesc d = json::record<Usage>("Usage")
                                      .field<&Usage::input>("input")
                                      .field<&Usage::output>("output")
                                      .field<&Usage::note>("note")
                                      .field<&Usage::model>("model", json::skip_if_none)
                                      .field<&Usage::legs>("legs", json::defaulted)
                                      .done();
  return d;
}

inline const json::TypeDesc& json_desc(json::Tag<Cause>) {
  // The list names no enumerators, so position is the only link: the word at index 1 stands for
  // Cause::Timeout. A new enumerator needs its word at the same position.
  static const json::TypeDesc d = json::words<Cause>("Cause", {"user", "timeout", "connection_lost"});
  return d;
}

inline const json::TypeDesc& json_desc(json::Tag<Route>) {
  static const json::TypeDesc d = json::words<Route>("Route", {"no_route", "busy"});
  return d;
}

inline const json::TypeDesc& json_desc(json::Tag<Aborted>) {
  static const json::TypeDesc d = json::record<Aborted>("Aborted").field<&Aborted::cause>("cause").done();
  return d;
}

inline const json::TypeDesc& json_desc(json::Tag<EndReason>) {
  // The indexes follow EndReason: 0 is Completed, 1 Aborted, 2 Usage, 3 Route. Reordering the
  // variant without changing these numbers would attach a word to the wrong type.
  static const json::TypeDesc d = json::tagged<EndReason>("EndReason", "reason")
                                      .unit<0>("completed")
                                      .fields<1>("aborted")
                                      .carries<2>("usage")
                                      .carries<3>("refused")
                                      .done();
  return d;
}

inline const json::TypeDesc& json_desc(json::Tag<EnvKey>) {
  static const json::TypeDesc d =
      json::keyed<EnvKey>("EnvKey").unit<0>("working_root").unit<1>("branch").value<2>("port").done();
  return d;
}

inline const json::TypeDesc& json_desc(json::Tag<Arm>) {
  // Fact also stores an Arm under a key called "arm". That field is not flattened, so the two
  // equal names sit at different levels and do not clash.
  static const json::TypeDesc d = json::adjacent<Arm>("Arm", "arm", "text").unit<0>("Off").value<1>("Summary").done();
  return d;
}

inline const json::TypeDesc& json_desc(json::Tag<Ping>) {
  static const json::TypeDesc d = json::record<Ping>("Ping").field<&Ping::nonce>("nonce").done();
  return d;
}

inline const json::TypeDesc& json_desc(json::Tag<Pong>) {
  static const json::TypeDesc d =
      json::record<Pong>("Pong").field<&Pong::nonce>("nonce").field<&Pong::delta>("delta", json::defaulted).done();
  return d;
}

inline const json::TypeDesc& json_desc(json::Tag<Frame>) {
  // Accepting positions makes the order part of the format: with Ping and Pong swapped, input that
  // gives the tag as 0 would select the other type.
  static const json::TypeDesc d =
      json::tagged<Frame>("Frame", "type").fields<0>("ping").fields<1>("pong").positions().done();
  return d;
}

inline const json::TypeDesc& json_desc(json::Tag<Fact>) {
  // For tags the two options belong together: an empty list is left out on writing, and the
  // default puts an empty list back when the key is absent.
  static const json::TypeDesc d = json::record<Fact>("Fact")
                                      .field<&Fact::key>("key")
                                      .field<&Fact::value>("value")
                                      .field<&Fact::tags>("tags", json::defaulted, json::skip_if_empty)
                                      .field<&Fact::arm>("arm", json::skip_if_none)
                                      .no_array_form()
                                      .done();
  return d;
}

namespace detail {

// Returns nullopt on every path, so bad input never shows in the result, only in dropped_keys().
// For example {"a":"x","b":3} leaves just a in the map and adds one "not_a_string"; a null gives
// an empty map and no entry.
inline std::optional<std::string> lenient_keys(const json::Value& v, std::map<std::string, std::string>& out) {
  // Clearing comes first so that the early returns below also leave an empty map rather than what
  // the caller had in it.
  out.clear();
  if (v.is_null()) return std::nullopt;
  if (!v.is_object()) {
    dropped_keys().push_back("not_an_object");
    return std::nullopt;
  }
  for (const auto& [k, e] : v.items()) {
    if (e.is_string()) out[k] = e.get<std::string>();
    else dropped_keys().push_back("not_a_string");
  }
  return std::nullopt;
}

inline void clamp_zoom(Prefs& p) {
  // The finite test must come first: NaN compares false with both bounds and would slip through.
  // Infinity becomes 1.0 here, not 1.5, while 0.5 is raised to 0.8 and 2.0 lowered to 1.5.
  if (!std::isfinite(p.zoom)) p.zoom = 1.0f;
  else if (p.zoom < 0.8f) p.zoom = 0.8f;
  else if (p.zoom > 1.5f) p.zoom = 1.5f;
}

}  // namespace detail

inline const json::TypeDesc& json_desc(json::Tag<Item>) {
  static const json::TypeDesc d = json::keyed<Item>("Item").value<0>("User").fields<1>("Tool").done();
  return d;
}

inline const json::TypeDesc& json_desc(json::Tag<Line>) {
  // Flattening puts the event's keys in the same object as seq, at and surface, so neither the tag
  // "reason" nor a key placed beside it may reuse one of those names.
  static const json::TypeDesc d = json::record<Line>("Line")
                                      .field<&Line::seq>("seq")
                                      .field<&Line::at>("at")
                                      .field<&Line::event>("event", json::flatten)
                                      .field<&Line::surface>("surface")
                                      .done();
  return d;
}

inline const json::TypeDesc& json_desc(json::Tag<Prefs>) {
  // Only keys goes through lenient_keys; counts, also a map, keeps the ordinary reader. The zoom
  // limits apply to the finished object, so they also cover a value that was left at its default.
  static const json::TypeDesc d = json::record<Prefs>("Prefs")
                                      .field<&Prefs::zoom>("zoom", json::defaulted)
                                      .field<&Prefs::keys>("keys", json::defaulted, json::read_with(&detail::lenient_keys))
                                      .field<&Prefs::counts>("counts", json::defaulted)
                                      .field<&Prefs::usages>("usages", json::defaulted)
                                      .field<&Prefs::extra>("extra", json::defaulted)
                                      .field<&Prefs::ratio>("ratio", json::defaulted)
                                      .field<&Prefs::offset>("offset", json::defaulted)
                                      .field<&Prefs::level>("level", json::defaulted)
                                      .field<&Prefs::port>("port", json::defaulted)
                                      .field<&Prefs::mtime_ns>("mtime_ns", json::defaulted, json::as_decimal_string)
                                      .field<&Prefs::ends>("ends", json::defaulted)
                                      .after_read(&detail::clamp_zoom)
                                      .done();
  return d;
}

}  // namespace toy
