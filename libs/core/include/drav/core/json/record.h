#pragma once
// Record descriptions: each record type lists its fields (or variants) once, and generic code
// reads and writes every record from JSON text, from a held part of a document and from a
// parsed json::Value, with the same verdicts and messages. No record has its own parser.
//
// Describing a type (in the record's .cpp; the header only declares the hook):
//
//   // header
//   struct Usage { std::uint64_t input = 0; std::optional<std::string> model; std::uint32_t legs = 0; };
//   const drav::json::TypeDesc& json_desc(drav::json::Tag<Usage>);
//
//   // source
//   const json::TypeDesc& json_desc(json::Tag<Usage>) {
//     static const json::TypeDesc d = json::record<Usage>("Usage")
//         .field<&Usage::input>("input")                         // required
//         .field<&Usage::model>("model", json::skip_if_none)     // optional: absent or null is none
//         .field<&Usage::legs>("legs", json::defaulted)          // missing keeps the member's default
//         .done();
//     return d;
//   }
//
// Then: json::from_json<Usage>(text), json::from_json(node) for a held part,
// json::from_json_value<Usage>(value), json::to_json(usage) (compact text),
// json::to_json_pretty(usage), json::to_json(usage, writer), json::to_json(usage, value).
//
// Member types are described automatically: bool, the integer widths u8 u16 u32 u64 u128 i8 i16
// i32 i64 (checked against the number as written), float (f32), double (f64), std::string,
// core::SharedText (the same string, read into bytes its copies share),
// std::optional<T> (absent or null is none), std::vector<T>, std::map<std::string, T> (written
// in key order; a later repeated key wins), json::FreeValue (any value), empty structs (unit),
// and every type with a json_desc(Tag<T>) found by argument-dependent lookup.
//
// Enumerations (T is a std::variant, a type derived from one, or for all-unit forms an enum):
//   json::tagged<EndReason>("EndReason", "reason")   internally tagged: {"reason":"aborted",...}
//       .unit<0>("completed")          word only; other keys are ignored
//       .fields<1>("aborted")          the alternative's record fields beside the tag
//       .carries<2>("compacted")       the alternative's own record, tagged record or word set,
//                                      flattened beside the tag ({"outcome":"refused","no_route":null})
//       .positions()                   also take the tag as the variant's position (refused by default)
//       .done();
//   json::words<BlockKind>("BlockKind", {"text", "code"})   a plain string enum, enumerator i = word i
//   json::keyed<EnvKey>("EnvKey")      no tag: "word", or {"word": value}
//       .unit<0>("working_root").value<5>("port").done();
//       (.fields<I>("word") for a struct variant: {"word": {the alternative's fields}})
//   json::adjacent<Arm>("Arm", "arm", "text").unit<0>("Off").value<1>("Summary").done();
// Variant names for messages default to the upper camel form of the word ("max_tokens" ->
// "MaxTokens"); pass a name to override. Variants are listed in declaration order, which is
// the order of positions and of the "expected one of" lists.
//
// Per-type switches: record(...).no_array_form() refuses the array form (by default a record is
// also read from an array of its values in declaration order, trailing defaulted fields may be
// left out); record(...).after_read(fn) runs a hook on the read record (clamps). Per-field
// options: json::defaulted, json::flatten, json::skip_if_none, json::skip_if_empty, json::skip_if_false,
// json::skip_if_default, json::as_decimal_string (u128 as a string of digits),
// json::read_with(fn) (a lenient reader given the field's value as a json::Value).
//
// Paths: from_json(text) refuses a repeated field key ("duplicate field `k`") and adds
// " at line L column C" to its failures (ReadError::text()); from_json(node) reads a held part
// (keys in text order, repeats kept, no position); from_json_value reads a parsed value (each
// key once, the last repeat kept). An array form longer than its record fails, as the relay's
// reader does, with "trailing characters" on text, "invalid length N, expected fewer elements
// in array" on a value, and "invalid length N, expected K elements in sequence" when nested in
// a tagged record or read from a held part.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "drav/core/json/error.h"
#include "drav/core/json/free_value.h"
#include "drav/core/shared_text.h"
#include "drav/core/json/value_fwd.h"

namespace drav::json {

class Writer;
struct Node;

// Argument-dependent lookup hook: declare `const TypeDesc& json_desc(Tag<T>)` beside T.
template <class T>
struct Tag {};

enum class DescKind : std::uint8_t {
  Bool, Int, F32, F64, String, U128String, Free, Unit,
  Optional, List, Map,
  Record, Tagged, Words, Keyed, Adjacent,
  SharedString,  // core::SharedText: a string, its bytes shared by copies
};

// Usize is 64 bits wide, named "usize" in messages (journal counts that a peer reads as such).
enum class IntWidth : std::uint8_t { U8, U16, U32, U64, U128, I8, I16, I32, I64, Usize };

struct TypeDesc;
using DescFn = const TypeDesc& (*)();

enum class Presence : std::uint8_t { Required, Optional, Defaulted };

// A lenient field reader: gets the field's value and the member; an error text fails the record.
using FieldReader = std::function<std::optional<std::string>(const Value&, void* member)>;

struct FieldDesc {
  std::string key;
  void* (*member)(void* obj) = nullptr;
  const void* (*cmember)(const void* obj) = nullptr;
  DescFn type = nullptr;
  Presence presence = Presence::Required;
  bool (*skip)(const void* member) = nullptr;  // leave the key out when this says so
  FieldReader reader;
  bool flatten = false;  // the member's own keys stand in this object (records, tagged records)
};

enum class VariantForm : std::uint8_t {
  Unit,     // nothing
  Fields,   // the alternative's record fields (messages name "struct variant Enum::Variant")
  Carries,  // the alternative's own record / tagged record / word set, flattened
  Value,    // keyed and adjacent enums: a value of the alternative's type
};

struct VariantDesc {
  std::string word;
  std::string name;
  VariantForm form = VariantForm::Unit;
  std::size_t alt = 0;     // index of the alternative in the C++ type
  DescFn type = nullptr;   // payload type; null for unit
  std::string expecting;   // "struct variant Enum::Variant" for Fields
};

struct OptionalOps {
  void* (*emplace)(void*) = nullptr;
  const void* (*get)(const void*) = nullptr;  // null when none
};
struct ListOps {
  void (*clear)(void*) = nullptr;
  void* (*push)(void*) = nullptr;
  std::size_t (*size)(const void*) = nullptr;
  const void* (*at)(const void*, std::size_t) = nullptr;
};
struct MapOps {
  void (*clear)(void*) = nullptr;
  void* (*slot)(void*, std::string_view) = nullptr;  // fresh value under the key (replaces)
  void (*each)(const void*, void* ud, void (*fn)(void* ud, std::string_view, const void*)) = nullptr;
};
struct ChoiceOps {
  std::size_t (*index)(const void*) = nullptr;
  void* (*emplace)(void*, std::size_t alt) = nullptr;
  const void* (*payload)(const void*) = nullptr;
};

struct TypeDesc {
  DescKind kind = DescKind::Unit;
  std::string name;  // records and enums: the type name used in messages
  IntWidth width = IntWidth::U64;
  DescFn inner = nullptr;  // optional, list and map element
  OptionalOps opt;
  ListOps list;
  MapOps map;
  ChoiceOps choice;
  std::vector<FieldDesc> fields;
  std::vector<VariantDesc> variants;
  std::string tag;      // tagged, adjacent: tag key
  std::string content;  // adjacent: content key
  bool array_form = true;
  bool tuple = false;  // records: read and written only as the array of their values
  bool positions = false;
  std::function<void(void*)> after_read;
  // Filled by done(): message pieces.
  std::string expecting;      // "struct Usage", "internally tagged enum EndReason", ...
  std::string with_elements;  // "struct Usage with 3 elements"
  std::string words_list;     // "one of `a`, `b`, `c`" part of unknown-variant messages
  std::vector<std::size_t> by_alt;  // alternative index -> variant index
  void finish();              // computes the message pieces
};

// The engine.
// Read into `out`, a default-constructed object of the described type.
std::expected<void, ReadError> read_text(const TypeDesc& d, std::string_view text, void* out);
std::expected<void, ReadError> read_node(const TypeDesc& d, const Node& held, void* out);
std::expected<void, ReadError> read_value(const TypeDesc& d, const Value& v, void* out);
void write_text(const TypeDesc& d, const void* obj, Writer& w);
std::string write_text(const TypeDesc& d, const void* obj, bool pretty);
void write_value(const TypeDesc& d, const void* obj, Value& out);

const TypeDesc& builtin_desc(DescKind kind, IntWidth width = IntWidth::U64);
std::string upper_camel(std::string_view snake);

namespace detail {

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};
template <class T>
struct is_vector : std::false_type {};
template <class T, class A>
struct is_vector<std::vector<T, A>> : std::true_type {};
template <class T>
struct is_string_map : std::false_type {};
template <class T, class C, class A>
struct is_string_map<std::map<std::string, T, C, A>> : std::true_type {};

template <class T>
concept has_json_desc = requires { { json_desc(Tag<T>{}) } -> std::same_as<const TypeDesc&>; };

template <class... Ts>
std::variant<Ts...>* as_variant_ptr(std::variant<Ts...>* p) { return p; }
template <class T>
concept variant_like = requires(T* p) { as_variant_ptr(p); };
template <class T>
using variant_base_t = std::remove_pointer_t<decltype(as_variant_ptr(static_cast<T*>(nullptr)))>;

template <class M>
struct member_of;
template <class C, class U>
struct member_of<U C::*> {
  using cls = C;
  using type = U;
};

}  // namespace detail

template <class T>
const TypeDesc& desc_of();

namespace detail {

template <class U>
TypeDesc make_optional_desc() {
  TypeDesc d;
  d.kind = DescKind::Optional;
  d.inner = &desc_of<U>;
  d.opt.emplace = [](void* p) -> void* { return &static_cast<std::optional<U>*>(p)->emplace(); };
  d.opt.get = [](const void* p) -> const void* {
    auto* o = static_cast<const std::optional<U>*>(p);
    return o->has_value() ? &**o : nullptr;
  };
  return d;
}

template <class V>
TypeDesc make_list_desc() {
  using U = typename V::value_type;
  TypeDesc d;
  d.kind = DescKind::List;
  d.inner = &desc_of<U>;
  d.list.clear = [](void* p) { static_cast<V*>(p)->clear(); };
  d.list.push = [](void* p) -> void* { return &static_cast<V*>(p)->emplace_back(); };
  d.list.size = [](const void* p) -> std::size_t { return static_cast<const V*>(p)->size(); };
  d.list.at = [](const void* p, std::size_t i) -> const void* { return &(*static_cast<const V*>(p))[i]; };
  return d;
}

template <class M>
TypeDesc make_map_desc() {
  using U = typename M::mapped_type;
  TypeDesc d;
  d.kind = DescKind::Map;
  d.inner = &desc_of<U>;
  d.map.clear = [](void* p) { static_cast<M*>(p)->clear(); };
  d.map.slot = [](void* p, std::string_view k) -> void* {
    auto& m = *static_cast<M*>(p);
    auto [it, fresh] = m.try_emplace(std::string(k));
    if (!fresh) it->second = U{};
    return &it->second;
  };
  d.map.each = [](const void* p, void* ud, void (*fn)(void*, std::string_view, const void*)) {
    for (const auto& [k, v] : *static_cast<const M*>(p)) fn(ud, k, &v);
  };
  return d;
}

template <class T>
constexpr IntWidth int_width() {
  if constexpr (std::is_same_v<T, unsigned __int128>) return IntWidth::U128;
  else if constexpr (std::is_unsigned_v<T>) {
    if constexpr (sizeof(T) == 1) return IntWidth::U8;
    else if constexpr (sizeof(T) == 2) return IntWidth::U16;
    else if constexpr (sizeof(T) == 4) return IntWidth::U32;
    else return IntWidth::U64;
  } else {
    if constexpr (sizeof(T) == 1) return IntWidth::I8;
    else if constexpr (sizeof(T) == 2) return IntWidth::I16;
    else if constexpr (sizeof(T) == 4) return IntWidth::I32;
    else return IntWidth::I64;
  }
}

// Choice operations over a std::variant (or a type derived from one) or an enum.
template <class T>
ChoiceOps make_choice_ops() {
  ChoiceOps ops;
  if constexpr (std::is_enum_v<T>) {
    ops.index = [](const void* p) -> std::size_t { return static_cast<std::size_t>(*static_cast<const T*>(p)); };
    ops.emplace = [](void* p, std::size_t i) -> void* {
      *static_cast<T*>(p) = static_cast<T>(i);
      return p;
    };
    ops.payload = [](const void* p) -> const void* { return p; };
  } else {
    using V = variant_base_t<T>;
    ops.index = [](const void* p) -> std::size_t { return static_cast<const V*>(static_cast<const T*>(p))->index(); };
    ops.emplace = [](void* p, std::size_t i) -> void* {
      V* v = static_cast<V*>(static_cast<T*>(p));
      constexpr std::size_t N = std::variant_size_v<V>;
      using Fn = void* (*)(V*);
      static constexpr auto table = []<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<Fn, N>{[](V* x) -> void* { return &x->template emplace<I>(); }...};
      }(std::make_index_sequence<N>{});
      return table[i](v);
    };
    ops.payload = [](const void* p) -> const void* {
      const V* v = static_cast<const V*>(static_cast<const T*>(p));
      return std::visit([](const auto& a) -> const void* { return &a; }, *v);
    };
  }
  return ops;
}

template <class T, std::size_t I>
DescFn alt_desc() {
  using V = variant_base_t<T>;
  return &desc_of<std::variant_alternative_t<I, V>>;
}

}  // namespace detail

template <class T>
const TypeDesc& desc_of() {
  using U = std::remove_cvref_t<T>;
  if constexpr (detail::has_json_desc<U>) {
    return json_desc(Tag<U>{});
  } else if constexpr (std::is_same_v<U, bool>) {
    return builtin_desc(DescKind::Bool);
  } else if constexpr (std::is_integral_v<U> || std::is_same_v<U, unsigned __int128>) {
    static_assert(!std::is_same_v<U, char>, "char is not a JSON type");
    return builtin_desc(DescKind::Int, detail::int_width<U>());
  } else if constexpr (std::is_same_v<U, float>) {
    return builtin_desc(DescKind::F32);
  } else if constexpr (std::is_same_v<U, double>) {
    return builtin_desc(DescKind::F64);
  } else if constexpr (std::is_same_v<U, std::string>) {
    return builtin_desc(DescKind::String);
  } else if constexpr (std::is_same_v<U, core::SharedText>) {
    return builtin_desc(DescKind::SharedString);
  } else if constexpr (std::is_same_v<U, FreeValue>) {
    return builtin_desc(DescKind::Free);
  } else if constexpr (detail::is_optional<U>::value) {
    static const TypeDesc d = detail::make_optional_desc<typename U::value_type>();
    return d;
  } else if constexpr (detail::is_vector<U>::value) {
    static const TypeDesc d = detail::make_list_desc<U>();
    return d;
  } else if constexpr (detail::is_string_map<U>::value) {
    static const TypeDesc d = detail::make_map_desc<U>();
    return d;
  } else if constexpr (std::is_empty_v<U>) {
    return builtin_desc(DescKind::Unit);
  } else {
    static_assert(sizeof(U) == 0, "no JSON description: declare json_desc(json::Tag<T>)");
  }
}

// Field options.
struct defaulted_t {
  template <class U>
  void apply(FieldDesc& f) const { f.presence = Presence::Defaulted; }
};
inline constexpr defaulted_t defaulted{};

// The member (a record or tagged record) is read from, and written as, keys of this object:
// every key that names no other field goes to it. A record with such a field has no array form.
struct flatten_t {
  template <class U>
  void apply(FieldDesc& f) const { f.flatten = true; }
};
inline constexpr flatten_t flatten{};

struct skip_if_none_t {
  template <class U>
  void apply(FieldDesc& f) const {
    static_assert(detail::is_optional<U>::value, "skip_if_none needs a std::optional");
    f.skip = [](const void* p) { return !static_cast<const U*>(p)->has_value(); };
  }
};
inline constexpr skip_if_none_t skip_if_none{};

struct skip_if_empty_t {
  template <class U>
  void apply(FieldDesc& f) const {
    f.skip = [](const void* p) { return static_cast<const U*>(p)->empty(); };
  }
};
inline constexpr skip_if_empty_t skip_if_empty{};

struct skip_if_false_t {
  template <class U>
  void apply(FieldDesc& f) const {
    static_assert(std::is_same_v<U, bool>, "skip_if_false needs a bool");
    f.skip = [](const void* p) { return !*static_cast<const bool*>(p); };
  }
};
inline constexpr skip_if_false_t skip_if_false{};

struct skip_if_default_t {
  template <class U>
  void apply(FieldDesc& f) const {
    f.skip = [](const void* p) { return *static_cast<const U*>(p) == U{}; };
  }
};
inline constexpr skip_if_default_t skip_if_default{};

struct as_decimal_string_t {
  template <class U>
  void apply(FieldDesc& f) const {
    static_assert(std::is_same_v<U, unsigned __int128>, "as_decimal_string is for u128 fields");
    f.type = [] () -> const TypeDesc& { return builtin_desc(DescKind::U128String); };
  }
};
inline constexpr as_decimal_string_t as_decimal_string{};

template <class M>
struct read_with_t {
  std::optional<std::string> (*fn)(const Value&, M&);
  template <class U>
  void apply(FieldDesc& f) const {
    static_assert(std::is_same_v<U, M>, "read_with function takes the member's type");
    auto g = fn;
    f.reader = [g](const Value& v, void* m) { return g(v, *static_cast<M*>(m)); };
  }
};
template <class M>
read_with_t<M> read_with(std::optional<std::string> (*fn)(const Value&, M&)) {
  return {fn};
}

template <class T>
class RecordBuilder {
 public:
  explicit RecordBuilder(std::string name) {
    d_.kind = DescKind::Record;
    d_.name = std::move(name);
  }
  template <auto M, class... Opts>
  RecordBuilder& field(std::string key, Opts... opts) {
    using U = typename detail::member_of<decltype(M)>::type;
    static_assert(std::is_base_of_v<typename detail::member_of<decltype(M)>::cls, T>);
    FieldDesc f;
    f.key = std::move(key);
    f.member = [](void* o) -> void* { return &(static_cast<T*>(o)->*M); };
    f.cmember = [](const void* o) -> const void* { return &(static_cast<const T*>(o)->*M); };
    f.type = &desc_of<U>;
    f.presence = detail::is_optional<U>::value ? Presence::Optional : Presence::Required;
    (opts.template apply<U>(f), ...);
    d_.fields.push_back(std::move(f));
    return *this;
  }
  RecordBuilder& no_array_form() {
    d_.array_form = false;
    return *this;
  }
  // Read and written only as the array of the field values ([1700000000, 1]).
  RecordBuilder& as_tuple() {
    d_.tuple = true;
    return *this;
  }
  RecordBuilder& after_read(void (*fn)(T&)) {
    d_.after_read = [fn](void* p) { fn(*static_cast<T*>(p)); };
    return *this;
  }
  TypeDesc done() {
    d_.finish();
    return std::move(d_);
  }

 private:
  TypeDesc d_;
};

template <class T>
RecordBuilder<T> record(std::string name) {
  return RecordBuilder<T>(std::move(name));
}

// Shared by the enumeration builders.
template <class T, class Self>
class ChoiceBuilder {
 public:
  ChoiceBuilder(DescKind kind, std::string name) {
    d_.kind = kind;
    d_.name = std::move(name);
    d_.choice = detail::make_choice_ops<T>();
  }
  template <std::size_t I>
  Self& unit(std::string word, std::string name = {}) {
    return add(VariantForm::Unit, I, nullptr, std::move(word), std::move(name));
  }
  Self& no_array_form() {
    d_.array_form = false;
    return self();
  }
  TypeDesc done() {
    d_.finish();
    return std::move(d_);
  }

 protected:
  Self& self() { return static_cast<Self&>(*this); }
  Self& add(VariantForm form, std::size_t alt, DescFn type, std::string word, std::string name) {
    VariantDesc v;
    v.name = name.empty() ? upper_camel(word) : std::move(name);
    v.word = std::move(word);
    v.form = form;
    v.alt = alt;
    v.type = type;
    d_.variants.push_back(std::move(v));
    return self();
  }
  TypeDesc d_;
};

template <class T>
class TaggedBuilder : public ChoiceBuilder<T, TaggedBuilder<T>> {
  using Base = ChoiceBuilder<T, TaggedBuilder<T>>;

 public:
  TaggedBuilder(std::string name, std::string tag) : Base(DescKind::Tagged, std::move(name)) {
    this->d_.tag = std::move(tag);
  }
  template <std::size_t I>
  TaggedBuilder& fields(std::string word, std::string name = {}) {
    return this->add(VariantForm::Fields, I, detail::alt_desc<T, I>(), std::move(word), std::move(name));
  }
  template <std::size_t I>
  TaggedBuilder& carries(std::string word, std::string name = {}) {
    return this->add(VariantForm::Carries, I, detail::alt_desc<T, I>(), std::move(word), std::move(name));
  }
  TaggedBuilder& positions(bool allowed = true) {
    this->d_.positions = allowed;
    return *this;
  }
};

template <class T>
class KeyedBuilder : public ChoiceBuilder<T, KeyedBuilder<T>> {
  using Base = ChoiceBuilder<T, KeyedBuilder<T>>;

 public:
  explicit KeyedBuilder(std::string name) : Base(DescKind::Keyed, std::move(name)) {}
  KeyedBuilder(DescKind kind, std::string name) : Base(kind, std::move(name)) {}
  template <std::size_t I>
  KeyedBuilder& value(std::string word, std::string name = {}) {
    return this->add(VariantForm::Value, I, detail::alt_desc<T, I>(), std::move(word), std::move(name));
  }
  // A struct variant: the alternative's record fields in the object under the word
  // (messages name "struct variant Enum::Variant").
  template <std::size_t I>
  KeyedBuilder& fields(std::string word, std::string name = {}) {
    return this->add(VariantForm::Fields, I, detail::alt_desc<T, I>(), std::move(word), std::move(name));
  }
  KeyedBuilder& positions(bool allowed = true) {
    this->d_.positions = allowed;
    return *this;
  }
  void set_keys(std::string tag_key, std::string content_key) {
    this->d_.tag = std::move(tag_key);
    this->d_.content = std::move(content_key);
  }
};

template <class T>
TaggedBuilder<T> tagged(std::string name, std::string tag_key) {
  return TaggedBuilder<T>(std::move(name), std::move(tag_key));
}

template <class T>
KeyedBuilder<T> keyed(std::string name) {
  return KeyedBuilder<T>(std::move(name));
}

template <class T>
KeyedBuilder<T> adjacent(std::string name, std::string tag_key, std::string content_key) {
  KeyedBuilder<T> b(DescKind::Adjacent, std::move(name));
  b.set_keys(std::move(tag_key), std::move(content_key));
  return b;
}

// A plain string enum: enumerator i is words[i].
template <class E>
TypeDesc words(std::string name, std::initializer_list<std::string_view> words) {
  static_assert(std::is_enum_v<E>);
  TypeDesc d;
  d.kind = DescKind::Words;
  d.name = std::move(name);
  d.choice = detail::make_choice_ops<E>();
  std::size_t i = 0;
  for (auto w : words) {
    VariantDesc v;
    v.word = std::string(w);
    v.name = upper_camel(w);
    v.alt = i++;
    d.variants.push_back(std::move(v));
  }
  d.finish();
  return d;
}

// The word of an enumerator of a word set or a tagged/keyed enum (for logs and labels).
std::string_view word_of(const TypeDesc& d, const void* obj);
template <class T>
std::string_view word_of(const T& v) {
  return word_of(desc_of<T>(), &v);
}

// Top-level operations.
template <class T>
ReadResult<T> from_json(std::string_view text) {
  T out{};
  if (auto r = read_text(desc_of<T>(), text, &out); !r) return std::unexpected(std::move(r.error()));
  return out;
}
template <class T>
ReadResult<T> from_json(const Node& held) {
  T out{};
  if (auto r = read_node(desc_of<T>(), held, &out); !r) return std::unexpected(std::move(r.error()));
  return out;
}
template <class T>
ReadResult<T> from_json_value(const Value& v) {
  T out{};
  if (auto r = read_value(desc_of<T>(), v, &out); !r) return std::unexpected(std::move(r.error()));
  return out;
}
template <class T>
std::string to_json(const T& v) {
  return write_text(desc_of<T>(), &v, false);
}
template <class T>
std::string to_json_pretty(const T& v) {
  return write_text(desc_of<T>(), &v, true);
}
// The target is deduced exactly, so a json::Value never converts into a Writer or back.
template <class T, class W>
  requires std::same_as<W, Writer>
void to_json(const T& v, W& w) {
  write_text(desc_of<T>(), &v, w);
}
template <class T, class V>
  requires std::same_as<V, Value>
void to_json(const T& v, V& out) {
  write_value(desc_of<T>(), &v, out);
}

}  // namespace drav::json
