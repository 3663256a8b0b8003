// Reading described records in one forward pass over the pull reader, with no document held.
// Enumerations are read self-describingly: a name as a string, or an object whose single key
// is the name; any other JSON type is a record that does not fit (data), not bad text.
#include <cstring>

#include "drav/core/json/document.h"
#include "drav/core/json/stream_read.h"
#include "drav/core/json/writer.h"
#include "int_widths.h"

namespace drav::json {

namespace {

using Token = Reader::Token;
using detail::elements_text;

// Lengths are compared before memcmp, so a prefix never matches and no byte past the shorter name
// is read. The result points into d.variants, and null means the name is unknown.
const VariantDesc* word(const TypeDesc& d, std::string_view w) {
  for (const VariantDesc& v : d.variants)
    if (v.word.size() == w.size() && std::memcmp(v.word.data(), w.data(), w.size()) == 0) return &v;
  return nullptr;
}

bool names_only(const TypeDesc& d) {
  for (const VariantDesc& v : d.variants)
    if (v.form != VariantForm::Unit) return false;
  return true;
}

// Every method that takes a Token expects it to have been read already, and takes the rest of that
// value from r_. A false return means err_ is filled and must be passed straight up, because
// nothing here resumes after a failure. Output written before the failure is not undone.
class Stream {
 public:
  // Bytes are checked a whole string at a time, so a bad byte is named where its string ends.
  Stream(std::string_view text, bool check_utf8, PassOver pass) : r_(text) {
    r_.utf8_check(check_utf8 ? Reader::Utf8::AtClosingQuote : Reader::Utf8::Trusted);
    r_.read_passed_over(pass == PassOver::Read);
  }

  // A value that reads well still fails if anything but the end of the text follows it, so out may
  // be completely filled when this returns false.
  bool top(const TypeDesc& d, void* out) {
    if (!value(d, r_.next(), out)) return false;
    if (r_.next() != Token::End) return syntax();
    return true;
  }
  ReadError take_error() { return std::move(err_); }

 private:
  bool syntax() {
    err_ = r_.error();
    return false;
  }
  // A data failure at the token just read (or at `offset`).
  bool data(std::string msg) {
    // The position comes from the reader's latest token, so this has to run before another token
    // is read, or the error would point past its cause.
    err_.category = Category::Data;
    err_.message = std::move(msg);
    Position p = position_of(r_.text(), r_.token_offset() + 1);
    err_.line = p.line;
    err_.column = p.column;
    return false;
  }

  // Strings and numbers are described from the reader's current token, so t must be the last one
  // read.
  std::string found(Token t) const {
    switch (t) {
      case Token::Null: return "null";
      case Token::True: return "boolean `true`";
      case Token::False: return "boolean `false`";
      case Token::String: return "string " + describe_string(r_.str());
      case Token::BeginArray: return "sequence";
      case Token::BeginObject: return "map";
      case Token::Number:
        switch (r_.num_class()) {
          case NumClass::U64: return "integer `" + std::to_string(r_.u64()) + "`";
          case NumClass::I64: return "integer `" + std::to_string(r_.i64()) + "`";
          case NumClass::F64: return "floating point `" + describe_f64(r_.f64()) + "`";
        }
        break;
      default: break;
    }
    return "null";
  }
  // An Error token is sent to syntax() first, so callers may pass on a token they have not checked
  // and broken text is still not reported as a wrong type.
  bool invalid_type(Token t, std::string_view expected) {
    if (t == Token::Error) return syntax();
    return data("invalid type: " + found(t) + ", expected " + std::string(expected));
  }

  // The casts are unchecked: out must point to an object of exactly the type d describes. Nested
  // optionals, lists and records come back through here with the inner descriptor.
  bool value(const TypeDesc& d, Token t, void* out) {
    if (t == Token::Error) return syntax();
    switch (d.kind) {
      case DescKind::Bool:
        if (t != Token::True && t != Token::False) return invalid_type(t, "a boolean");
        *static_cast<bool*>(out) = t == Token::True;
        return true;
      case DescKind::Int: {
        const char* name = detail::width_name(d.width);
        if (t != Token::Number || r_.num_class() == NumClass::F64) return invalid_type(t, name);
        const bool neg = r_.num_class() == NumClass::I64;
        // An I64 number is taken as negative, so it needs a signed width and only the lower limit
        // is tested; any other integer is tested only against the upper limit. For example, -1 for
        // an unsigned width stops at width_signed and is reported as an invalid value, not an
        // invalid type.
        const bool fits = neg ? detail::width_signed(d.width) && r_.i64() >= detail::width_imin(d.width)
                              : r_.u64() <= detail::width_umax(d.width);
        if (!fits) return data("invalid value: " + found(t) + ", expected " + name);
        detail::store_int(d.width, out, r_.u64(), r_.i64(), neg);
        return true;
      }
      case DescKind::F32:
      case DescKind::F64: {
        if (t != Token::Number) return invalid_type(t, d.kind == DescKind::F32 ? "f32" : "f64");
        // Integers are accepted for floating point fields and rounded where a double cannot hold
        // them: 9007199254740993 becomes 9007199254740992.
        const double x = r_.num_class() == NumClass::U64   ? static_cast<double>(r_.u64())
                         : r_.num_class() == NumClass::I64 ? static_cast<double>(r_.i64())
                                                           : r_.f64();
        if (d.kind == DescKind::F32) *static_cast<float*>(out) = static_cast<float>(x);
        else *static_cast<double*>(out) = x;
        return true;
      }
      case DescKind::String:
        if (t != Token::String) return invalid_type(t, "a string");
        static_cast<std::string*>(out)->assign(r_.str());
        return true;
      case DescKind::SharedString:
        if (t != Token::String) return invalid_type(t, "a string");
        *static_cast<core::SharedText*>(out) = r_.str();
        return true;
      case DescKind::Unit:
        if (t != Token::Null) return invalid_type(t, "unit");
        return true;
      case DescKind::Optional:
        // Null leaves out untouched, so the result is empty only if the caller passed in an empty
        // optional.
        if (t == Token::Null) return true;
        return value(d.inner(), t, d.opt.emplace(out));
      case DescKind::List: {
        if (t != Token::BeginArray) return invalid_type(t, "a sequence");
        // Clearing first keeps elements of an earlier read out of the result.
        d.list.clear(out);
        const TypeDesc& e = d.inner();
        for (;;) {
          Token u = r_.next();
          if (u == Token::EndArray) return true;
          // The end of the array is tested before push, so [] adds nothing and [1,2] pushes
          // exactly twice. The element is read in place, so one that fails stays in the list,
          // partly read.
          if (!value(e, u, d.list.push(out))) return false;
        }
      }
      case DescKind::Record:
        if (d.tuple) {
          if (t != Token::BeginArray) return invalid_type(t, "tuple " + d.expecting);
          return seq(d, out, d.with_elements);
        }
        if (t == Token::BeginObject) return map(d, out);
        if (t == Token::BeginArray && d.array_form) return seq(d, out, d.with_elements);
        return invalid_type(t, d.expecting);
      case DescKind::Keyed:
      case DescKind::Words: return choice(d, t, out);
      default:
        // Free values, maps, tagged and adjacent enums, u128 strings: only the held road reads them.
        return data("unsupported value kind for a one-pass read: " + d.name);
    }
  }

  // The refusal comes only when the input reaches such a field; a descriptor that has one still
  // reads if its key is absent and not Required.
  bool field(const FieldDesc& f, Token t, void* obj) {
    if (f.reader || f.flatten) return data("unsupported field for a one-pass read: " + f.key);
    return value(f.type(), t, f.member(obj));
  }

  bool map(const TypeDesc& d, void* out) {
    const std::size_t n = d.fields.size();
    std::vector<bool> big;
    std::uint64_t small = 0;
    // One 64-bit word records the fields seen; beyond 64 fields a shift by the index would be
    // undefined, so a vector takes over. With three fields, keys for indexes 0 and 2 leave small
    // at binary 101, and the closing loop finds index 1 unset.
    if (n > 64) big.assign(n, false);
    auto seen = [&](std::size_t i) { return n > 64 ? static_cast<bool>(big[i]) : ((small >> i) & 1) != 0; };
    for (;;) {
      Token t = r_.next();
      if (t == Token::EndObject) break;
      if (t != Token::Key) return syntax();
      const std::string_view k = r_.str();
      std::size_t i = 0;
      while (i < n && !(d.fields[i].key.size() == k.size() && std::memcmp(d.fields[i].key.data(), k.data(), k.size()) == 0))
        ++i;
      if (i == n) {
        // Unknown keys are passed over with their whole value. They have no index, so repeating
        // one is not a duplicate.
        if (r_.skip_value() == Token::Error) return syntax();
        continue;
      }
      // Checked before the value is read, so the error points at the repeated key and the first
      // value stays in place.
      if (seen(i)) return data("duplicate field `" + d.fields[i].key + "`");
      if (n > 64) big[i] = true;
      else small |= std::uint64_t{1} << i;
      if (!field(d.fields[i], r_.next(), out)) return false;
    }
    // Reports the first missing field in descriptor order, not input order. Absent fields that are
    // not Required keep whatever out already held.
    for (std::size_t i = 0; i < n; ++i)
      if (!seen(i) && d.fields[i].presence == Presence::Required) return data("missing field `" + d.fields[i].key + "`");
    if (d.after_read) d.after_read(out);
    return true;
  }

  // Elements fill the fields by position. An array may stop early only if all remaining fields are
  // Defaulted, which is stricter than map(), where only Required ones must appear. With three
  // fields, [7] fails with length 2 if the second is Defaulted and the third is not.
  bool seq(const TypeDesc& d, void* out, const std::string& with_elements) {
    const std::size_t n = d.fields.size();
    for (std::size_t i = 0; i < n; ++i) {
      Token t = r_.next();
      if (t == Token::EndArray) {
        for (std::size_t j = i; j < n; ++j)
          if (d.fields[j].presence != Presence::Defaulted)
            return data("invalid length " + std::to_string(j) + ", expected " + with_elements);
        if (d.after_read) d.after_read(out);
        return true;
      }
      if (!field(d.fields[i], t, out)) return false;
    }
    // The loop stops after the last field without reading the closing bracket, so it is consumed
    // here; this also covers a descriptor with no fields.
    if (r_.end_fixed_array() == Token::Error) return syntax();
    if (d.after_read) d.after_read(out);
    return true;
  }

  static constexpr const char* kSingleKey = "invalid value: map, expected map with a single key";

  bool choice(const TypeDesc& d, Token t, void* out) {
    const bool units = names_only(d);
    if (t == Token::String) {
      const VariantDesc* vd = word(d, r_.str());
      if (!vd) return data("unknown variant `" + std::string(r_.str()) + "`, expected " + d.words_list);
      // A bare string can select only a variant without content; a known name of another form is a
      // type error, not an unknown variant.
      if (vd->form != VariantForm::Unit)
        return data(std::string("invalid type: unit variant, expected ") +
                    (vd->form == VariantForm::Fields ? "struct variant" : "newtype variant"));
      d.choice.emplace(out, vd->alt);
      return true;
    }
    if (t != Token::BeginObject) return invalid_type(t, units ? "string or map" : "enum " + d.name);
    Token k = r_.next();
    if (k == Token::EndObject) return data(units ? kSingleKey : "invalid type: map, expected enum");
    if (k != Token::Key) return syntax();
    // The name is looked up while the key is still the current token; the next read moves on to
    // the content.
    const VariantDesc* vd = word(d, r_.str());
    if (!vd) return data("unknown variant `" + std::string(r_.str()) + "`, expected " + d.words_list);
    // The alternative is made before its content is read, so that the content can be filled in
    // place through p. If that fails, out already holds the new alternative.
    void* p = d.choice.emplace(out, vd->alt);
    Token v = r_.next();
    switch (vd->form) {
      case VariantForm::Unit:
        if (v != Token::Null) return invalid_type(v, "unit");
        break;
      case VariantForm::Fields: {
        const TypeDesc& body = vd->type();
        if (v == Token::BeginObject) {
          if (!map(body, p)) return false;
        } else if (v == Token::BeginArray && body.array_form) {
          if (!seq(body, p, vd->expecting + " with " + elements_text(body.fields.size()))) return false;
        } else {
          return invalid_type(v, vd->expecting);
        }
        break;
      }
      default:
        if (!value(vd->type(), v, p)) return false;
        break;
    }
    // A second key is reported differently by kind of enumeration: {"A":null,"B":null} is a data
    // error when all variants are plain names, but a "trailing comma" syntax error otherwise.
    if (units) {
      Token e = r_.next();
      if (e == Token::EndObject) return true;
      if (e == Token::Key) return data(kSingleKey);
      return syntax();
    }
    // The item object holds exactly its one key.
    const int c = r_.peek_byte();
    if (c == '}') return r_.next() == Token::EndObject || syntax();
    // fail_here has to run before syntax(), which copies the error the reader holds at that
    // moment.
    if (c < 0) return (r_.fail_here(Category::Eof, "EOF while parsing an object", true), syntax());
    if (c == ',') return (r_.fail_here(Category::Syntax, "trailing comma", true), syntax());
    return (r_.fail_here(Category::Syntax, "trailing characters", true), syntax());
  }

  Reader r_;
  ReadError err_;
};

}  // namespace

// On failure out may be partly written, so callers should use it only when the result holds no
// error.
std::expected<void, ReadError> read_stream(const TypeDesc& d, std::string_view text, void* out, bool check_utf8,
                                           PassOver pass) {
  Stream s(text, check_utf8, pass);
  if (s.top(d, out)) return {};
  return std::unexpected(s.take_error());
}

}  // namespace drav::json
