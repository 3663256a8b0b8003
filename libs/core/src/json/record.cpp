// Generic reading and writing of described records, over held document parts and json::Value.
#include "drav/core/json/record.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>

#include "drav/core/json/document.h"
#include "drav/core/json/surplus.h"
#include "drav/core/json/value.h"
#include "drav/core/json/writer.h"
#include "int_widths.h"

namespace drav::json {

namespace {

// Marks a failure with no place in the text; finish_read leaves line and column alone when it
// meets this.
constexpr std::size_t kNoOffset = std::numeric_limits<std::size_t>::max();

// ---------------------------------------------------------------------------------------------
// Sources: the held tree and json::Value, behind the same small interface.

struct HeldSrc {
  using V = const Node*;
  static Kind kind(V v) { return v->kind; }
  static NumClass num(V v) { return v->num; }
  static std::uint64_t u64(V v) { return v->u64; }
  static std::int64_t i64(V v) { return v->i64; }
  static double f64(V v) { return v->as_f64(); }
  static bool boolean(V v) { return v->boolean; }
  static std::string_view str(V v) { return v->str; }
  static std::size_t offset(V v) { return v->offset; }
  static std::size_t size(V v) { return v->count; }
  static V elems(V v) { return v->elems; }
  // Stops at the first callback that returns false and hands that false on, so a caller can tell
  // an early stop from a full walk.
  template <class F>
  static bool members(V v, F&& f) {
    for (const Member& m : v->object())
      if (!f(m.key, &m.value)) return false;
    return true;
  }
  static Value to_value(V v) { return json::to_value(*v); }
};

// Lets the same reader templates run over a json::Value. There is no text behind it, so every
// offset is kNoOffset and errors carry no position.
struct ValSrc {
  using V = const Value*;
  static Kind kind(V v) {
    switch (v->type()) {
      case Value::value_t::boolean: return Kind::Bool;
      case Value::value_t::number_integer:
      case Value::value_t::number_unsigned:
      case Value::value_t::number_float: return Kind::Number;
      case Value::value_t::string: return Kind::String;
      case Value::value_t::array: return Kind::Array;
      case Value::value_t::object: return Kind::Object;
      default: return Kind::Null;
    }
  }
  static NumClass num(V v) {
    switch (v->type()) {
      case Value::value_t::number_unsigned: return NumClass::U64;
      case Value::value_t::number_integer:
        // A signed value that is not negative is reported as U64, so a 5 stored as signed still
        // fits an unsigned field; only values below zero take the I64 route.
        return v->get<std::int64_t>() >= 0 ? NumClass::U64 : NumClass::I64;
      default: return NumClass::F64;
    }
  }
  static std::uint64_t u64(V v) {
    return v->is_number_unsigned() ? v->get<std::uint64_t>() : static_cast<std::uint64_t>(v->get<std::int64_t>());
  }
  static std::int64_t i64(V v) { return v->get<std::int64_t>(); }
  static double f64(V v) { return v->get<double>(); }
  static bool boolean(V v) { return v->get<bool>(); }
  static std::string_view str(V v) { return v->get_ref<const std::string&>(); }
  static std::size_t offset(V) { return kNoOffset; }
  static std::size_t size(V v) { return v->size(); }
  static V elems(V v) { return v->get_ref<const Value::array_t&>().data(); }
  template <class F>
  static bool members(V v, F&& f) {
    for (const auto& [k, e] : v->get_ref<const Value::object_t&>())
      if (!f(std::string_view(k), &e)) return false;
    return true;
  }
  static Value to_value(V v) { return *v; }
};

bool names_plain_field(const TypeDesc& d, std::string_view k);

// An object, less the tag keys already taken by enclosing readers.
template <class S>
struct MapView {
  typename S::V obj;
  std::string_view skip[4] = {};
  int nskip = 0;
  const TypeDesc* outer = nullptr;  // keys naming this record's own fields belong to it

  explicit MapView(typename S::V o) : obj(o) {}

  // Works on a copy, so the enclosing reader's own view still shows the tag.
  MapView with_skip(std::string_view k) const {
    MapView m = *this;
    if (m.nskip < 4) m.skip[m.nskip++] = k;
    return m;
  }
  // A key is hidden when it is a tag already used, or when it names a plain field of the record
  // that this part is flattened into.
  bool skipped(std::string_view k) const {
    for (int i = 0; i < nskip; ++i)
      if (skip[i] == k) return true;
    return outer && names_plain_field(*outer, k);
  }
  // A hidden key counts as handled and the walk goes on; the result is false only if f itself
  // stopped it.
  template <class F>
  bool each(F&& f) const {
    return S::members(obj, [&](std::string_view k, typename S::V v) { return skipped(k) || f(k, v); });
  }
  // Counts what each() would show: an object of three members with its tag skipped gives 2. With
  // nothing hidden the stored size is enough.
  std::size_t count() const {
    if (nskip == 0 && !outer) return S::size(obj);
    std::size_t n = 0;
    each([&](std::string_view, typename S::V) {
      ++n;
      return true;
    });
    return n;
  }
};

// One per read call, passed down through the readers. They stop at the first false, so err keeps
// the first failure.
struct Ctx {
  bool text = false;  // reading JSON text (streamed, as opposed to a parsed value)
  ReadError err;
  std::size_t err_offset = kNoOffset;
};

// Always returns false, so that a reader can record the error and leave in one statement.
bool fail(Ctx& c, std::string msg, std::size_t offset, Category cat = Category::Data) {
  c.err.category = cat;
  c.err.message = std::move(msg);
  c.err_offset = offset;
  return false;
}

template <class S>
std::string found(typename S::V v) {
  switch (S::kind(v)) {
    case Kind::Null: return "null";
    case Kind::Bool: return S::boolean(v) ? "boolean `true`" : "boolean `false`";
    case Kind::Number:
      switch (S::num(v)) {
        case NumClass::U64: return "integer `" + std::to_string(S::u64(v)) + "`";
        case NumClass::I64: return "integer `" + std::to_string(S::i64(v)) + "`";
        case NumClass::F64: return "floating point `" + describe_f64(S::f64(v)) + "`";
      }
      break;
    case Kind::String: return "string " + describe_string(S::str(v));
    case Kind::Array: return "sequence";
    case Kind::Object: return "map";
  }
  return "null";
}

template <class S>
bool invalid_type(Ctx& c, typename S::V v, std::string_view expected) {
  return fail(c, "invalid type: " + found<S>(v) + ", expected " + std::string(expected), S::offset(v));
}

template <class S>
bool invalid_value(Ctx& c, typename S::V v, std::string_view expected) {
  return fail(c, "invalid value: " + found<S>(v) + ", expected " + std::string(expected), S::offset(v));
}

using detail::elements_text;
using detail::store_int;
using detail::width_imin;
using detail::width_name;
using detail::width_signed;
using detail::width_umax;

const VariantDesc* find_word(const TypeDesc& d, std::string_view w) {
  for (const VariantDesc& v : d.variants)
    if (v.word.size() == w.size() && std::memcmp(v.word.data(), w.data(), w.size()) == 0) return &v;
  return nullptr;
}

bool unknown_variant(Ctx& c, const TypeDesc& d, std::string_view w, std::size_t offset) {
  return fail(c, "unknown variant `" + std::string(w) + "`, expected " + d.words_list, offset);
}

// Returns d.fields.size() when nothing matches. Flattened fields are passed over because their key
// does not appear in the JSON; their members stand directly in the enclosing object.
std::size_t field_index(const TypeDesc& d, std::string_view k) {
  const std::size_t n = d.fields.size();
  for (std::size_t i = 0; i < n; ++i) {
    const FieldDesc& f = d.fields[i];
    if (!f.flatten && f.key.size() == k.size() && std::memcmp(f.key.data(), k.data(), k.size()) == 0) return i;
  }
  return n;
}

bool names_plain_field(const TypeDesc& d, std::string_view k) { return field_index(d, k) < d.fields.size(); }

bool has_flatten(const TypeDesc& d) {
  for (const FieldDesc& f : d.fields)
    if (f.flatten) return true;
  return false;
}

// An empty object stands for unit as well as null. The size is only looked at for objects, so
// callers pass 0 for other kinds.
bool is_unit_value(Kind k, std::size_t size) { return k == Kind::Null || (k == Kind::Object && size == 0); }

// ---------------------------------------------------------------------------------------------
// Reading

template <class S>
struct Rd {
  using V = typename S::V;

  // Central dispatch: the descriptor decides which shape is accepted, and composite kinds come
  // back here for their parts. out must point to an object of the type that d describes. Values
  // are written as they are read, so a failed read may leave out partly filled. buf only travels
  // through to record_seq, where it picks the wording for surplus elements; readers below a tag, a
  // word or a flattened part set it to true.
  static bool any(const TypeDesc& d, V v, void* out, Ctx& c, bool buf) {
    // Tuples are settled before the switch because they have no object form and do not consult
    // array_form.
    if (d.kind == DescKind::Record && d.tuple) {
      if (S::kind(v) != Kind::Array)
        return invalid_type<S>(c, v, d.expecting.starts_with("struct ") ? "tuple " + d.expecting : d.expecting);
      return record_seq(d, S::elems(v), S::size(v), out, c, buf, nullptr, S::offset(v));
    }
    switch (d.kind) {
      case DescKind::Bool:
        if (S::kind(v) != Kind::Bool) return invalid_type<S>(c, v, "a boolean");
        *static_cast<bool*>(out) = S::boolean(v);
        return true;
      case DescKind::Int: return integer(d.width, v, out, c);
      case DescKind::F32:
      case DescKind::F64: {
        if (S::kind(v) != Kind::Number) return invalid_type<S>(c, v, d.kind == DescKind::F32 ? "f32" : "f64");
        // Whole numbers are accepted for float fields. Beyond 2^53 they may be rounded:
        // 9007199254740993 becomes 9007199254740992 in a double.
        double x = S::num(v) == NumClass::U64   ? static_cast<double>(S::u64(v))
                   : S::num(v) == NumClass::I64 ? static_cast<double>(S::i64(v))
                                                : S::f64(v);
        if (d.kind == DescKind::F32) *static_cast<float*>(out) = static_cast<float>(x);
        else *static_cast<double*>(out) = x;
        return true;
      }
      case DescKind::String:
        if (S::kind(v) != Kind::String) return invalid_type<S>(c, v, "a string");
        static_cast<std::string*>(out)->assign(S::str(v));
        return true;
      case DescKind::SharedString:
        if (S::kind(v) != Kind::String) return invalid_type<S>(c, v, "a string");
        *static_cast<core::SharedText*>(out) = S::str(v);
        return true;
      case DescKind::U128String: {
        if (S::kind(v) != Kind::String) return invalid_type<S>(c, v, "a string");
        std::string_view s = S::str(v);
        unsigned __int128 x = 0;
        // The largest u128 has 39 digits, so longer text is refused even if it starts with zeros.
        // A number of 39 digits can still overflow, which the check in the loop catches.
        bool ok = !s.empty() && s.size() <= 39;
        for (char ch : s) {
          if (ch < '0' || ch > '9') {
            ok = false;
            break;
          }
          unsigned __int128 next = x * 10 + static_cast<unsigned>(ch - '0');
          // After a wrap past 2^128, dividing by ten no longer gives back x. In the normal case
          // "42" goes to 4, then 4 * 10 + 2 = 42, and 42 / 10 is 4 again.
          if (next / 10 != x) {
            ok = false;
            break;
          }
          x = next;
        }
        if (!ok) return invalid_value<S>(c, v, "a u128 as a string of decimal digits");
        *static_cast<unsigned __int128*>(out) = x;
        return true;
      }
      case DescKind::Free:
        *static_cast<FreeValue*>(out) = FreeValue(S::to_value(v));
        return true;
      case DescKind::Unit:
        if (!is_unit_value(S::kind(v), S::kind(v) == Kind::Object ? S::size(v) : 0)) return invalid_type<S>(c, v, "unit");
        return true;
      case DescKind::Optional:
        // Null writes nothing, so the optional keeps the state it came in with.
        if (S::kind(v) == Kind::Null) return true;
        return any(d.inner(), v, d.opt.emplace(out), c, buf);
      case DescKind::List: {
        if (S::kind(v) != Kind::Array) return invalid_type<S>(c, v, "a sequence");
        d.list.clear(out);
        const TypeDesc& e = d.inner();
        V first = S::elems(v);
        std::size_t n = S::size(v);
        for (std::size_t i = 0; i < n; ++i)
          if (!any(e, first + i, d.list.push(out), c, buf)) return false;
        return true;
      }
      case DescKind::Map: {
        if (S::kind(v) != Kind::Object) return invalid_type<S>(c, v, "a map");
        d.map.clear(out);
        const TypeDesc& e = d.inner();
        return S::members(v, [&](std::string_view k, V x) { return any(e, x, d.map.slot(out, k), c, buf); });
      }
      case DescKind::Record:
        if (S::kind(v) == Kind::Object) return record_map(d, MapView<S>(v), out, c, buf);
        // A flattened part has no position of its own in an array, so a record that has one is
        // read from an object only, whatever array_form says.
        if (S::kind(v) == Kind::Array && d.array_form && !has_flatten(d))
          return record_seq(d, S::elems(v), S::size(v), out, c, buf, nullptr, S::offset(v));
        return invalid_type<S>(c, v, d.expecting);
      case DescKind::Tagged:
        if (S::kind(v) == Kind::Object) return tagged_map(d, MapView<S>(v), out, c);
        if (S::kind(v) == Kind::Array && d.array_form) return tagged_seq(d, v, out, c);
        return invalid_type<S>(c, v, d.expecting);
      case DescKind::Words:
      case DescKind::Keyed: return keyed(d, v, out, c);
      case DescKind::Adjacent: return adjacent(d, v, out, c);
    }
    return false;
  }

  // Range checks happen here because store_int narrows without looking. For U8, 300 is over the
  // limit of 255 and is an invalid value, and -1 is refused because the width is unsigned. A
  // number held as F64 is a wrong type even when its value is whole.
  static bool integer(IntWidth w, V v, void* out, Ctx& c) {
    if (S::kind(v) != Kind::Number) return invalid_type<S>(c, v, width_name(w));
    switch (S::num(v)) {
      case NumClass::U64: {
        std::uint64_t u = S::u64(v);
        if (u > width_umax(w)) return invalid_value<S>(c, v, width_name(w));
        store_int(w, out, u, 0, false);
        return true;
      }
      case NumClass::I64: {
        std::int64_t i = S::i64(v);
        if (!width_signed(w) || i < width_imin(w)) return invalid_value<S>(c, v, width_name(w));
        store_int(w, out, 0, i, true);
        return true;
      }
      case NumClass::F64: return invalid_type<S>(c, v, width_name(w));
    }
    return false;
  }

  static bool field(const FieldDesc& f, V v, void* obj, Ctx& c, bool buf) {
    void* m = f.member(obj);
    // A custom reader replaces the descriptor for this field: it gets the value as a json::Value
    // and returns a message on failure, which is reported at the value's offset.
    if (f.reader) {
      if (auto e = f.reader(S::to_value(v), m)) return fail(c, std::move(*e), S::offset(v));
      return true;
    }
    return any(f.type(), v, m, c, buf);
  }

  // A record's fields from an object (its own, or the payload beside a tag).
  static bool record_map(const TypeDesc& d, const MapView<S>& m, void* out, Ctx& c, bool buf) {
    // Two passes: the first fills plain fields in whatever order the keys come, the second walks
    // the declared fields to feed flattened parts and find missing ones. With a plain field "id"
    // and a flattened part holding "x", {"id":1,"x":2} gives id in the first pass and leaves x for
    // the part in the second.
    const std::size_t n = d.fields.size();
    // One bit per field index while 64 are enough, so such records need no allocation. Larger ones
    // use the vector, because shifting a 64-bit value by 64 or more is undefined.
    std::uint64_t small = 0;
    std::vector<bool> big;
    if (n > 64) big.assign(n, false);
    auto seen = [&](std::size_t i) { return n > 64 ? static_cast<bool>(big[i]) : ((small >> i) & 1) != 0; };
    auto mark = [&](std::size_t i) {
      if (n > 64) big[i] = true;
      else small |= 1ULL << i;
    };
    bool ok = m.each([&](std::string_view k, V v) {
      std::size_t i = field_index(d, k);
      // Unknown keys are passed over without an error; one of them may belong to a flattened part.
      if (i == n) return true;
      if (seen(i)) return fail(c, "duplicate field `" + std::string(k) + "`", S::offset(v));
      mark(i);
      return field(d.fields[i], v, out, c, buf);
    });
    if (!ok) return false;
    for (std::size_t i = 0; i < n; ++i) {
      const FieldDesc& f = d.fields[i];
      if (f.flatten) {
        MapView<S> rest = m;
        // Hides this record's plain keys from the flattened part, which would otherwise see
        // members already taken, for example when it counts the keys left for a word.
        rest.outer = &d;
        if (!carried_map(f.type(), rest, f.member(out), c)) return false;
        continue;
      }
      // A field that is absent but not Required keeps the value already in out.
      if (!seen(i) && f.presence == Presence::Required)
        return fail(c, "missing field `" + f.key + "`", S::offset(m.obj));
    }
    // Runs only after the whole record has been read without a failure, so the hook never sees a
    // half-read one.
    if (d.after_read) d.after_read(out);
    return true;
  }

  // A record from the array of its values in declaration order.
  // `at`: the array's own offset, for a failure of an empty one (kNoOffset inside a tagged record).
  static bool record_seq(const TypeDesc& d, V first, std::size_t len, void* out, Ctx& c, bool buf,
                         const VariantDesc* as_variant, std::size_t at = kNoOffset) {
    // Walks the declared fields, not the elements. With three fields and two elements, index 2
    // fails with "invalid length 2" unless that field is Defaulted. This is stricter than
    // record_map, which lets any field that is not Required be absent.
    const std::size_t n = d.fields.size();
    for (std::size_t i = 0; i < n; ++i) {
      if (i < len) {
        if (!field(d.fields[i], first + i, out, c, buf)) return false;
      } else if (d.fields[i].presence != Presence::Defaulted) {
        std::string what = as_variant ? as_variant->expecting + " with " + elements_text(n) : d.with_elements;
        // A missing element is reported at the last one present; an empty array has none, so the
        // offset in "at" stands in.
        return fail(c, "invalid length " + std::to_string(i) + ", expected " + what,
                    len ? S::offset(first + len - 1) : at);
      }
    }
    if (len > n) {
      if (c.text && surplus_is_syntax(d))
        return fail(c, "trailing characters", S::offset(first + n), Category::Syntax);
      if (buf) {
        return fail(c, "invalid length " + std::to_string(len) + ", expected " + elements_text(n) + " in sequence",
                    S::offset(first + n));
      }
      // A surplus element is a record that does not fit, not bad text: one data error on both paths.
      return fail(c, "invalid length " + std::to_string(len) + ", expected fewer elements in array",
                  c.text ? S::offset(first + n) : kNoOffset);
    }
    if (d.after_read) d.after_read(out);
    return true;
  }

  // Finds the variant for a tag, given as a word or, if positions is set, as an index into
  // variants. With two variants, 0 and 1 pass and 2 is out of range; -1 is not U64, so it fails as
  // a wrong type.
  static bool tag_value(const TypeDesc& d, V t, const VariantDesc*& vd, Ctx& c) {
    if (S::kind(t) == Kind::String) {
      std::string_view w = S::str(t);
      vd = find_word(d, w);
      if (!vd) return unknown_variant(c, d, w, S::offset(t));
      return true;
    }
    if (d.positions && S::kind(t) == Kind::Number && S::num(t) == NumClass::U64) {
      std::uint64_t i = S::u64(t);
      if (i >= d.variants.size())
        return invalid_value<S>(c, t, "variant index 0 <= i < " + std::to_string(d.variants.size()));
      vd = &d.variants[i];
      return true;
    }
    return invalid_type<S>(c, t, "variant identifier");
  }

  // The tag may stand anywhere among the members, so one full walk finds it before the payload is
  // read in a second walk. Going on to the end is also what catches a second tag.
  static bool tagged_map(const TypeDesc& d, const MapView<S>& m, void* out, Ctx& c) {
    const VariantDesc* vd = nullptr;
    bool ok = m.each([&](std::string_view k, V v) {
      if (k != d.tag) return true;
      if (vd) return fail(c, "duplicate field `" + d.tag + "`", S::offset(v));
      return tag_value(d, v, vd, c);
    });
    if (!ok) return false;
    if (!vd) return fail(c, "missing field `" + d.tag + "`", S::offset(m.obj));
    return payload_map(d, *vd, m.with_skip(d.tag), out, c);
  }

  static bool payload_map(const TypeDesc& d, const VariantDesc& vd, const MapView<S>& m, void* out, Ctx& c) {
    // The alternative is created first because p, the place the payload is read into, comes from
    // it.
    void* p = d.choice.emplace(out, vd.alt);
    switch (vd.form) {
      case VariantForm::Unit: return true;
      case VariantForm::Fields: return record_map(vd.type(), m, p, c, true);
      case VariantForm::Carries:
      case VariantForm::Value: return carried_map(vd.type(), m, p, c);
    }
    return false;
  }

  // Reads a type whose members stand in the same object as a tag or as an enclosing record's
  // fields, so it takes the filtered view rather than the raw value.
  static bool carried_map(const TypeDesc& t, const MapView<S>& m, void* p, Ctx& c) {
    switch (t.kind) {
      case DescKind::Record: return record_map(t, m, p, c, true);
      case DescKind::Tagged: return tagged_map(t, m, p, c);
      case DescKind::Words:
      case DescKind::Keyed: {
        // Only visible members count: in {"type":"a","red":null} with the tag "type" hidden, "red"
        // is the single key and names the word.
        if (m.count() != 1) return fail(c, "invalid value: map, expected map with a single key", S::offset(m.obj));
        // The callback returns false just to stop after the one entry, so the result of each()
        // says nothing; ok carries the real outcome.
        bool ok = true;
        m.each([&](std::string_view k, V v) {
          ok = keyed_entry(t, k, v, p, c);
          return false;
        });
        return ok;
      }
      default:
        // Only records, tagged records and word sets can stand beside a tag.
        return invalid_type<S>(c, m.obj, t.expecting.empty() ? "a record" : t.expecting);
    }
  }

  // Positional form: the tag comes first and the payload's fields follow. For ["move",3,4] the
  // word "move" picks the variant, then rest points at 3 and rn is 2, so record_seq fills two
  // fields.
  static bool tagged_seq(const TypeDesc& d, V v, void* out, Ctx& c) {
    std::size_t n = S::size(v);
    if (n == 0) return fail(c, "missing field `" + d.tag + "`", S::offset(v));
    V first = S::elems(v);
    const VariantDesc* vd = nullptr;
    if (!tag_value(d, first, vd, c)) return false;
    void* p = d.choice.emplace(out, vd->alt);
    V rest = first + 1;
    std::size_t rn = n - 1;
    switch (vd->form) {
      case VariantForm::Unit: return true;
      // vd is passed so that an array that is too short is described as a struct variant; finish()
      // fills that text for the Fields form only.
      case VariantForm::Fields: return record_seq(vd->type(), rest, rn, p, c, true, vd);
      case VariantForm::Carries:
      case VariantForm::Value: {
        const TypeDesc& t = vd->type();
        if (t.kind == DescKind::Record) return record_seq(t, rest, rn, p, c, true, nullptr);
        if (t.kind == DescKind::Tagged) {
          if (rn == 0) return fail(c, "missing field `" + t.tag + "`", S::offset(v));
          // The carried record's own tag word comes first, then its fields.
          const VariantDesc* inner = nullptr;
          if (!tag_value(t, rest, inner, c)) return false;
          void* q = t.choice.emplace(p, inner->alt);
          if (inner->form == VariantForm::Unit) return true;
          // With ["outer","inner",5], rest is at "inner" and rn is 2, so the inner record starts
          // at rest + 1 with one element.
          const TypeDesc& it = inner->type();
          if (it.kind == DescKind::Record)
            return record_seq(it, rest + 1, rn - 1, q, c, true, inner->form == VariantForm::Fields ? inner : nullptr);
          return fail(c, "invalid type: sequence, expected string or map", S::offset(v));
        }
        return fail(c, "invalid type: sequence, expected string or map", S::offset(v));
      }
    }
    return false;
  }

  // One entry {word: value} of a keyed enum or word set.
  static bool keyed_entry(const TypeDesc& d, std::string_view k, V v, void* out, Ctx& c) {
    const VariantDesc* vd = find_word(d, k);
    if (!vd) return unknown_variant(c, d, k, S::offset(v));
    void* p = d.choice.emplace(out, vd->alt);
    if (vd->form == VariantForm::Unit) {
      // A unit word may also be written as an entry, as {"red":null} or {"red":{}}; a real value
      // beside it is refused.
      if (!is_unit_value(S::kind(v), S::kind(v) == Kind::Object ? S::size(v) : 0)) return invalid_type<S>(c, v, "unit");
      return true;
    }
    if (vd->form == VariantForm::Fields) {
      const TypeDesc& t = vd->type();
      if (S::kind(v) == Kind::Object) return record_map(t, MapView<S>(v), p, c, true);
      if (S::kind(v) == Kind::Array && t.array_form)
        return record_seq(t, S::elems(v), S::size(v), p, c, true, vd, S::offset(v));
      return invalid_type<S>(c, v, vd->expecting);
    }
    return any(vd->type(), v, p, c, true);
  }

  // A bare string can only choose a word without a payload. A word with one needs the {word:
  // value} form, whose single key names the variant.
  static bool keyed(const TypeDesc& d, V v, void* out, Ctx& c) {
    if (S::kind(v) == Kind::String) {
      std::string_view w = S::str(v);
      const VariantDesc* vd = find_word(d, w);
      if (!vd) return unknown_variant(c, d, w, S::offset(v));
      if (vd->form != VariantForm::Unit)
        return fail(c, std::string("invalid type: unit variant, expected ") +
                           (vd->form == VariantForm::Fields ? "struct variant" : "newtype variant"),
                    S::offset(v));
      d.choice.emplace(out, vd->alt);
      return true;
    }
    if (S::kind(v) == Kind::Object) {
      if (S::size(v) != 1) return fail(c, "invalid value: map, expected map with a single key", S::offset(v));
      bool ok = true;
      S::members(v, [&](std::string_view k, V x) {
        ok = keyed_entry(d, k, x, out, c);
        return false;
      });
      return ok;
    }
    return invalid_type<S>(c, v, "string or map");
  }

  static bool adjacent(const TypeDesc& d, V v, void* out, Ctx& c) {
    const VariantDesc* vd = nullptr;
    // Kept as a pointer until the walk is over, as the content may come before the tag that says
    // how to read it. A null pointer means the key was absent; a JSON null is a value like others
    // and gives a real pointer.
    V content = nullptr;
    if (S::kind(v) == Kind::Object) {
      bool ok = S::members(v, [&](std::string_view k, V x) {
        if (k == d.tag) {
          if (vd) return fail(c, "duplicate field `" + d.tag + "`", S::offset(x));
          return tag_value(d, x, vd, c);
        }
        if (k == d.content) {
          if (content) return fail(c, "duplicate field `" + d.content + "`", S::offset(x));
          content = x;
        }
        return true;
      });
      if (!ok) return false;
      if (!vd) return fail(c, "missing field `" + d.tag + "`", S::offset(v));
      void* p = d.choice.emplace(out, vd->alt);
      if (vd->form == VariantForm::Unit) {
        if (content && !is_unit_value(S::kind(content), S::kind(content) == Kind::Object ? S::size(content) : 0))
          return invalid_type<S>(c, content, "unit");
        return true;
      }
      if (!content) return fail(c, "missing field `" + d.content + "`", S::offset(v));
      return any(vd->type(), content, p, c, true);
    }
    if (S::kind(v) == Kind::Array && d.array_form) {
      std::size_t n = S::size(v);
      if (n == 0) return fail(c, "invalid length 0, expected " + d.expecting, S::offset(v));
      V first = S::elems(v);
      if (!tag_value(d, first, vd, c)) return false;
      void* p = d.choice.emplace(out, vd->alt);
      if (vd->form == VariantForm::Unit) return true;
      if (n < 2) return fail(c, "invalid length 1, expected " + d.expecting, S::offset(v));
      return any(vd->type(), first + 1, p, c, true);
    }
    return invalid_type<S>(c, v, d.expecting);
  }
};

// ---------------------------------------------------------------------------------------------
// Writing text

const VariantDesc& variant_of(const TypeDesc& d, const void* obj) {
  // by_alt, built by finish(), turns the index of the alternative in use into a position in
  // variants, as the two orders may differ. An index past the table falls back to the first
  // variant, so variants must not be empty.
  std::size_t alt = d.choice.index(obj);
  return d.variants[alt < d.by_alt.size() ? d.by_alt[alt] : 0];
}

// Each width is read through the same C++ type that store_int writes, with Usize held as 64 bits;
// the two switches must change together.
void write_int(IntWidth w, const void* p, Writer& out) {
  switch (w) {
    case IntWidth::U8: out.u64(*static_cast<const std::uint8_t*>(p)); break;
    case IntWidth::U16: out.u64(*static_cast<const std::uint16_t*>(p)); break;
    case IntWidth::U32: out.u64(*static_cast<const std::uint32_t*>(p)); break;
    case IntWidth::U64:
    case IntWidth::Usize: out.u64(*static_cast<const std::uint64_t*>(p)); break;
    case IntWidth::U128: out.u128(*static_cast<const unsigned __int128*>(p)); break;
    case IntWidth::I8: out.i64(*static_cast<const std::int8_t*>(p)); break;
    case IntWidth::I16: out.i64(*static_cast<const std::int16_t*>(p)); break;
    case IntWidth::I32: out.i64(*static_cast<const std::int32_t*>(p)); break;
    case IntWidth::I64: out.i64(*static_cast<const std::int64_t*>(p)); break;
  }
}

void write_any(const TypeDesc& d, const void* p, Writer& w);

// Writes keys and values without braces, so that flattened parts and tagged payloads land in the
// object the caller has opened. write_any adds the braces around the outermost Record or Tagged.
void write_members(const TypeDesc& d, const void* p, Writer& w) {
  if (d.kind == DescKind::Record) {
    for (const FieldDesc& f : d.fields) {
      const void* m = f.cmember(p);
      // Decided from the member itself and before flatten is looked at, so a whole flattened part
      // can be left out too.
      if (f.skip && f.skip(m)) continue;
      if (f.flatten) {
        write_members(f.type(), m, w);
        continue;
      }
      w.key(f.key);
      write_any(f.type(), m, w);
    }
    return;
  }
  if (d.kind == DescKind::Tagged) {
    const VariantDesc& vd = variant_of(d, p);
    w.key(d.tag);
    w.string(vd.word);
    if (vd.form == VariantForm::Unit) return;
    const void* payload = d.choice.payload(p);
    const TypeDesc& t = vd.type();
    if (t.kind == DescKind::Record || t.kind == DescKind::Tagged) {
      write_members(t, payload, w);
    } else if (t.kind == DescKind::Words || t.kind == DescKind::Keyed) {
      const VariantDesc& inner = variant_of(t, payload);
      w.key(inner.word);
      // A unit word still needs a value after its key; null is what keyed_entry accepts for it
      // when read back.
      if (inner.form == VariantForm::Unit) w.null();
      else write_any(inner.type(), t.choice.payload(payload), w);
    }
  }
}

void write_any(const TypeDesc& d, const void* p, Writer& w) {
  // Every field is written and skip is not asked: leaving one out would move the later values to
  // wrong positions.
  if (d.kind == DescKind::Record && d.tuple) {
    w.begin_array();
    for (const FieldDesc& f : d.fields) write_any(f.type(), f.cmember(p), w);
    w.end_array();
    return;
  }
  switch (d.kind) {
    case DescKind::Bool: w.boolean(*static_cast<const bool*>(p)); return;
    case DescKind::Int: write_int(d.width, p, w); return;
    case DescKind::F32: w.f32(*static_cast<const float*>(p)); return;
    case DescKind::F64: w.f64(*static_cast<const double*>(p)); return;
    case DescKind::String: w.string(*static_cast<const std::string*>(p)); return;
    case DescKind::SharedString: w.string(static_cast<const core::SharedText*>(p)->view()); return;
    case DescKind::U128String: {
      std::string s;
      append_u128(s, *static_cast<const unsigned __int128*>(p));
      w.string(s);
      return;
    }
    case DescKind::Free: w.value(static_cast<const FreeValue*>(p)->get()); return;
    case DescKind::Unit: w.null(); return;
    case DescKind::Optional: {
      const void* inner = d.opt.get(p);
      if (!inner) w.null();
      else write_any(d.inner(), inner, w);
      return;
    }
    case DescKind::List: {
      const TypeDesc& e = d.inner();
      w.begin_array();
      std::size_t n = d.list.size(p);
      for (std::size_t i = 0; i < n; ++i) write_any(e, d.list.at(p, i), w);
      w.end_array();
      return;
    }
    case DescKind::Map: {
      struct Ud {
        const TypeDesc* e;
        Writer* w;
      } ud{&d.inner(), &w};
      w.begin_object();
      d.map.each(p, &ud, [](void* u, std::string_view k, const void* v) {
        auto* x = static_cast<Ud*>(u);
        x->w->key(k);
        write_any(*x->e, v, *x->w);
      });
      w.end_object();
      return;
    }
    case DescKind::Record:
    case DescKind::Tagged:
      w.begin_object();
      write_members(d, p, w);
      w.end_object();
      return;
    case DescKind::Words:
    case DescKind::Keyed: {
      const VariantDesc& vd = variant_of(d, p);
      if (vd.form == VariantForm::Unit) {
        w.string(vd.word);
        return;
      }
      w.begin_object();
      w.key(vd.word);
      write_any(vd.type(), d.choice.payload(p), w);
      w.end_object();
      return;
    }
    case DescKind::Adjacent: {
      const VariantDesc& vd = variant_of(d, p);
      w.begin_object();
      w.key(d.tag);
      w.string(vd.word);
      if (vd.form != VariantForm::Unit) {
        w.key(d.content);
        write_any(vd.type(), d.choice.payload(p), w);
      }
      w.end_object();
      return;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Writing a value

void build_any(const TypeDesc& d, const void* p, Value& out);

// Unsigned widths up to 64 bits go in as uint64 and signed ones as int64, so the number type in
// the Value does not depend on how narrow the field is.
Value int_value(IntWidth w, const void* p) {
  switch (w) {
    case IntWidth::U8: return Value(static_cast<std::uint64_t>(*static_cast<const std::uint8_t*>(p)));
    case IntWidth::U16: return Value(static_cast<std::uint64_t>(*static_cast<const std::uint16_t*>(p)));
    case IntWidth::U32: return Value(static_cast<std::uint64_t>(*static_cast<const std::uint32_t*>(p)));
    case IntWidth::U64:
    case IntWidth::Usize: return Value(*static_cast<const std::uint64_t*>(p));
    case IntWidth::U128: {
      unsigned __int128 x = *static_cast<const unsigned __int128*>(p);
      // Above 18446744073709551615 a double is used, which drops low digits: 2^64 + 1 comes out as
      // 2^64.
      if (x <= std::numeric_limits<std::uint64_t>::max()) return Value(static_cast<std::uint64_t>(x));
      return Value(static_cast<double>(x));
    }
    case IntWidth::I8: return Value(static_cast<std::int64_t>(*static_cast<const std::int8_t*>(p)));
    case IntWidth::I16: return Value(static_cast<std::int64_t>(*static_cast<const std::int16_t*>(p)));
    case IntWidth::I32: return Value(static_cast<std::int64_t>(*static_cast<const std::int32_t*>(p)));
    case IntWidth::I64: return Value(*static_cast<const std::int64_t*>(p));
  }
  return Value();
}

// JSON has no NaN or infinity, so those become null.
Value float_value(double x) { return std::isfinite(x) ? Value(x) : Value(); }

// Counterpart of write_members for a Value: it adds members to an object that already exists, so
// flattened parts and payloads share it with their parent.
void build_members(const TypeDesc& d, const void* p, Value::object_t& obj) {
  if (d.kind == DescKind::Record) {
    for (const FieldDesc& f : d.fields) {
      const void* m = f.cmember(p);
      if (f.skip && f.skip(m)) continue;
      if (f.flatten) {
        build_members(f.type(), m, obj);
        continue;
      }
      Value& slot = obj[f.key];
      // Clears what an earlier member with the same key left, so the later one replaces it.
      slot = Value();
      build_any(f.type(), m, slot);
    }
    return;
  }
  if (d.kind == DescKind::Tagged) {
    const VariantDesc& vd = variant_of(d, p);
    obj[d.tag] = vd.word;
    if (vd.form == VariantForm::Unit) return;
    const void* payload = d.choice.payload(p);
    const TypeDesc& t = vd.type();
    if (t.kind == DescKind::Record || t.kind == DescKind::Tagged) {
      build_members(t, payload, obj);
    } else if (t.kind == DescKind::Words || t.kind == DescKind::Keyed) {
      const VariantDesc& inner = variant_of(t, payload);
      Value& slot = obj[inner.word];
      slot = Value();
      if (inner.form != VariantForm::Unit) build_any(inner.type(), t.choice.payload(payload), slot);
    }
  }
}

// Follows write_any kind by kind. A change of shape in one needs the same change in the other, or
// the text and the Value of a record would differ.
void build_any(const TypeDesc& d, const void* p, Value& out) {
  if (d.kind == DescKind::Record && d.tuple) {
    out = Value::array();
    // The reference from emplace_back is used up before the next call, which may move the
    // elements.
    for (const FieldDesc& f : d.fields) build_any(f.type(), f.cmember(p), out.emplace_back());
    return;
  }
  switch (d.kind) {
    case DescKind::Bool: out = *static_cast<const bool*>(p); return;
    case DescKind::Int: out = int_value(d.width, p); return;
    case DescKind::F32: out = float_value(static_cast<double>(*static_cast<const float*>(p))); return;
    case DescKind::F64: out = float_value(*static_cast<const double*>(p)); return;
    case DescKind::String: out = *static_cast<const std::string*>(p); return;
    case DescKind::SharedString: out = static_cast<const core::SharedText*>(p)->str(); return;
    case DescKind::U128String: {
      std::string s;
      append_u128(s, *static_cast<const unsigned __int128*>(p));
      out = std::move(s);
      return;
    }
    case DescKind::Free: out = static_cast<const FreeValue*>(p)->get(); return;
    case DescKind::Unit: out = nullptr; return;
    case DescKind::Optional: {
      const void* inner = d.opt.get(p);
      if (!inner) out = nullptr;
      else build_any(d.inner(), inner, out);
      return;
    }
    case DescKind::List: {
      const TypeDesc& e = d.inner();
      out = Value::array();
      auto& arr = out.get_ref<Value::array_t&>();
      std::size_t n = d.list.size(p);
      // Sized once up front, so references into arr hold while the elements are built.
      arr.resize(n);
      for (std::size_t i = 0; i < n; ++i) build_any(e, d.list.at(p, i), arr[i]);
      return;
    }
    case DescKind::Map: {
      out = Value::object();
      struct Ud {
        const TypeDesc* e;
        Value::object_t* obj;
      } ud{&d.inner(), &out.get_ref<Value::object_t&>()};
      d.map.each(p, &ud, [](void* u, std::string_view k, const void* v) {
        auto* x = static_cast<Ud*>(u);
        Value& slot = (*x->obj)[std::string(k)];
        slot = Value();
        build_any(*x->e, v, slot);
      });
      return;
    }
    case DescKind::Record:
    case DescKind::Tagged:
      out = Value::object();
      build_members(d, p, out.get_ref<Value::object_t&>());
      return;
    case DescKind::Words:
    case DescKind::Keyed: {
      const VariantDesc& vd = variant_of(d, p);
      if (vd.form == VariantForm::Unit) {
        out = vd.word;
        return;
      }
      out = Value::object();
      Value& slot = out[vd.word];
      build_any(vd.type(), d.choice.payload(p), slot);
      return;
    }
    case DescKind::Adjacent: {
      const VariantDesc& vd = variant_of(d, p);
      out = Value::object();
      out[d.tag] = vd.word;
      if (vd.form != VariantForm::Unit) build_any(vd.type(), d.choice.payload(p), out[d.content]);
      return;
    }
  }
}

// Turns the context into the caller's result. Only read_text asks for a position, as it has the
// text at hand; read_node and read_value pass an empty view and leave line and column as they
// were.
std::expected<void, ReadError> finish_read(bool ok, Ctx& c, std::string_view text, bool with_position) {
  if (ok) return {};
  if (with_position && c.err_offset != kNoOffset) {
    Position pos = position_of(text, c.err_offset + 1);
    c.err.line = pos.line;
    c.err.column = pos.column;
  }
  return std::unexpected(std::move(c.err));
}

}  // namespace

// ---------------------------------------------------------------------------------------------

void TypeDesc::finish() {
  // Prepares the texts used in errors and the by_alt table. It must run after name, tuple, fields
  // and variants are set, as it derives everything from them, and again if they change.
  switch (kind) {
    case DescKind::Record:
      expecting = "struct " + name;
      with_elements = (tuple ? "tuple " : "") + expecting + " with " + elements_text(fields.size());
      break;
    case DescKind::Tagged: expecting = "internally tagged enum " + name; break;
    case DescKind::Adjacent: expecting = "adjacently tagged enum " + name; break;
    case DescKind::Words:
    case DescKind::Keyed: expecting = "enum " + name; break;
    default: break;
  }
  std::size_t n = variants.size();
  // One word gives "`a`", two give "`a` or `b`", and three give "one of `a`, `b`, `c`";
  // unknown_variant puts this after "expected".
  words_list.clear();
  if (n == 0) {
    words_list = "there are no variants";
  } else if (n == 1) {
    words_list = "`" + variants[0].word + "`";
  } else if (n == 2) {
    words_list = "`" + variants[0].word + "` or `" + variants[1].word + "`";
  } else {
    words_list = "one of ";
    for (std::size_t i = 0; i < n; ++i) {
      if (i) words_list += ", ";
      words_list += "`" + variants[i].word + "`";
    }
  }
  by_alt.clear();
  for (std::size_t i = 0; i < n; ++i) {
    VariantDesc& v = variants[i];
    if (v.form == VariantForm::Fields) v.expecting = "struct variant " + name + "::" + v.name;
    // Grown as needed, since alternatives may come in any order. If the first variant has
    // alternative 1 and the second has 0, the table ends up as 1, 0. An alternative that no
    // variant names keeps 0, the first variant.
    if (by_alt.size() <= v.alt) by_alt.resize(v.alt + 1, 0);
    by_alt[v.alt] = i;
  }
}

// Shared descriptors for types with no parts. The table is built on first use, which C++ guards
// against racing threads, and it is static, so the returned references can be kept. width counts
// only for Int.
const TypeDesc& builtin_desc(DescKind kind, IntWidth width) {
  static const auto table = [] {
    struct T {
      TypeDesc b, f32, f64, s, shared_s, u128s, free, unit;
      TypeDesc ints[10];
    } t;
    t.b.kind = DescKind::Bool;
    t.f32.kind = DescKind::F32;
    t.f64.kind = DescKind::F64;
    t.s.kind = DescKind::String;
    t.shared_s.kind = DescKind::SharedString;
    t.u128s.kind = DescKind::U128String;
    t.free.kind = DescKind::Free;
    t.unit.kind = DescKind::Unit;
    // Relies on IntWidth running from 0 to 9 without gaps, as the width is also the index used for
    // the lookup below.
    for (int i = 0; i < 10; ++i) {
      t.ints[i].kind = DescKind::Int;
      t.ints[i].width = static_cast<IntWidth>(i);
    }
    return t;
  }();
  switch (kind) {
    case DescKind::Bool: return table.b;
    case DescKind::Int: return table.ints[static_cast<int>(width)];
    case DescKind::F32: return table.f32;
    case DescKind::F64: return table.f64;
    case DescKind::String: return table.s;
    case DescKind::SharedString: return table.shared_s;
    case DescKind::U128String: return table.u128s;
    case DescKind::Free: return table.free;
    default: return table.unit;
  }
}

// Drops underscores and raises an ASCII letter that follows one or starts the name: "send_now"
// becomes "SendNow". "x_2d" becomes "X2d", since the digit uses up the pending capital.
std::string upper_camel(std::string_view snake) {
  std::string out;
  bool up = true;
  for (char ch : snake) {
    if (ch == '_') {
      up = true;
      continue;
    }
    out.push_back(up && ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch);
    up = false;
  }
  return out;
}

// The view points into the descriptor's variant, not into obj. The check is needed because
// variant_of would index an empty list.
std::string_view word_of(const TypeDesc& d, const void* obj) {
  if (d.variants.empty()) return {};
  return variant_of(d, obj).word;
}

namespace {
// Descriptors are remembered by address, so a copy of a registered one does not count, and a
// registered one must stay where it is.
struct SurplusSet {
  std::mutex m;
  std::vector<const TypeDesc*> descs;
};
SurplusSet& surplus_set() {
  static SurplusSet s;
  return s;
}
}  // namespace

void refuse_surplus_as_syntax(const TypeDesc& d) {
  auto& s = surplus_set();
  std::lock_guard lock(s.m);
  if (std::find(s.descs.begin(), s.descs.end(), &d) == s.descs.end()) s.descs.push_back(&d);
}

// Asked only on the failure path of a too-long array.
bool surplus_is_syntax(const TypeDesc& d) {
  auto& s = surplus_set();
  std::lock_guard lock(s.m);
  return std::find(s.descs.begin(), s.descs.end(), &d) != s.descs.end();
}

std::expected<void, ReadError> read_text(const TypeDesc& d, std::string_view text, void* out) {
  // One document per thread, reused; a nested read on the same thread gets its own.
  thread_local Document shared;
  // Set while a read is walking the shared document. A custom field reader may call read_text
  // again on this thread, and parsing into the same document then would disturb the tree still
  // being read.
  thread_local bool busy = false;
  Document local_doc;
  Document& doc = busy ? local_doc : shared;
  auto root = doc.parse(text);
  if (!root) {
    ReadError e = std::move(root.error());
    doc.trim();
    return std::unexpected(std::move(e));
  }
  // The old state is put back rather than plain false, so the end of a nested read does not
  // release the document its outer read still uses.
  bool was_busy = busy;
  busy = true;
  Ctx c;
  c.text = true;
  bool ok = Rd<HeldSrc>::any(d, *root, out, c, false);
  busy = was_busy;
  // Comes after the walk, since the nodes being read belong to doc.
  doc.trim();
  return finish_read(ok, c, text, true);
}

// Reads a node that is already parsed. buf is true, so surplus elements are worded as for a value
// below a tag, and no position is worked out because the text is not passed in.
std::expected<void, ReadError> read_node(const TypeDesc& d, const Node& held, void* out) {
  Ctx c;
  c.text = true;
  bool ok = Rd<HeldSrc>::any(d, &held, out, c, true);
  return finish_read(ok, c, {}, false);
}

// c.text stays false, so surplus elements are a Data error here even for types registered with
// refuse_surplus_as_syntax.
std::expected<void, ReadError> read_value(const TypeDesc& d, const Value& v, void* out) {
  Ctx c;
  bool ok = Rd<ValSrc>::any(d, &v, out, c, false);
  return finish_read(ok, c, {}, false);
}

void write_text(const TypeDesc& d, const void* obj, Writer& w) { write_any(d, obj, w); }

std::string write_text(const TypeDesc& d, const void* obj, bool pretty) {
  std::string out;
  Writer w(out, pretty);
  write_any(d, obj, w);
  return out;
}

void write_value(const TypeDesc& d, const void* obj, Value& out) { build_any(d, obj, out); }

}  // namespace drav::json
