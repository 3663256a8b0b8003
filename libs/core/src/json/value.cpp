/*
 * Turns parsed document nodes into free-standing Value trees, writes such trees back as text, and
 * words them for error messages. Parsing goes through a Document kept for each thread, whose nodes
 * are copied into the Value before the document is trimmed. FreeValue wraps a Value behind a
 * pointer and treats an empty pointer as null, so null can be held without an allocation.
 */
#include "drav/core/json/value.h"

#include "drav/core/json/free_value.h"
#include "drav/core/json/writer.h"

namespace drav::json {

namespace {

// Recurses once per nesting level and copies keys and strings, so the result does not depend on
// the node's storage.
void build(const Node& n, Value& out) {
  switch (n.kind) {
    case Kind::Null: out = nullptr; return;
    case Kind::Bool: out = n.boolean; return;
    case Kind::Number:
      if (n.num == NumClass::U64) out = n.u64;
      else if (n.num == NumClass::I64) out = n.i64;
      else out = n.f64;
      return;
    case Kind::String: out = std::string(n.str); return;
    case Kind::Array: {
      out = Value::array();
      auto& arr = out.get_ref<Value::array_t&>();
      arr.resize(n.count);
      for (std::uint32_t i = 0; i < n.count; ++i) build(n.elems[i], arr[i]);
      return;
    }
    case Kind::Object: {
      out = Value::object();
      auto& obj = out.get_ref<Value::object_t&>();
      for (const Member& m : n.object()) {
        Value& slot = obj[std::string(m.key)];
        // A repeated key finds the slot already filled; it is reset and built again, so
        // {"a":1,"a":2} yields 2.
        slot = Value();
        build(m.value, slot);
      }
      return;
    }
  }
}

}  // namespace

ReadResult<Value> parse_value(std::string_view text) {
  thread_local Document doc;
  auto root = doc.parse(text);
  if (!root) {
    // The error is moved out before trim() so that it does not rely on the document afterwards.
    ReadError e = std::move(root.error());
    doc.trim();
    return std::unexpected(std::move(e));
  }
  Value v;
  // The tree must be built before trim(), as root points to nodes the document owns.
  build(**root, v);
  doc.trim();
  return v;
}

Value to_value(const Node& node) {
  Value v;
  build(node, v);
  return v;
}

void Writer::value(const Value& v) {
  switch (v.type()) {
    case Value::value_t::null:
    case Value::value_t::discarded:
      null();
      return;
    case Value::value_t::boolean: boolean(v.get<bool>()); return;
    case Value::value_t::number_unsigned: u64(v.get<std::uint64_t>()); return;
    case Value::value_t::number_integer: i64(v.get<std::int64_t>()); return;
    case Value::value_t::number_float: f64(v.get<double>()); return;
    case Value::value_t::string: string(v.get_ref<const std::string&>()); return;
    case Value::value_t::array:
      begin_array();
      for (const Value& e : v.get_ref<const Value::array_t&>()) value(e);
      end_array();
      return;
    case Value::value_t::object:
      begin_object();
      for (const auto& [k, e] : v.get_ref<const Value::object_t&>()) {
        key(k);
        value(e);
      }
      end_object();
      return;
    // Binary data is written as an array of byte numbers, so reading the text back gives an
    // ordinary array.
    case Value::value_t::binary:
      begin_array();
      for (auto b : v.get_binary()) u64(b);
      end_array();
      return;
  }
}

std::string write_value_text(const Value& v, bool pretty) {
  std::string out;
  Writer w(out, pretty);
  w.value(v);
  return out;
}

// The phrases match those of Stream::found, so messages read the same whether or not a Value was
// built; change both together.
std::string found_text(const Value& v) {
  switch (v.type()) {
    case Value::value_t::null:
    case Value::value_t::discarded: return "null";
    case Value::value_t::boolean: return v.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Value::value_t::number_unsigned: return "integer `" + std::to_string(v.get<std::uint64_t>()) + "`";
    case Value::value_t::number_integer: return "integer `" + std::to_string(v.get<std::int64_t>()) + "`";
    case Value::value_t::number_float: return "floating point `" + describe_f64(v.get<double>()) + "`";
    case Value::value_t::string: return "string " + describe_string(v.get_ref<const std::string&>());
    case Value::value_t::array:
    case Value::value_t::binary: return "sequence";
    case Value::value_t::object: return "map";
  }
  return "null";
}

// FreeValue

FreeValue::FreeValue() = default;
FreeValue::FreeValue(const Value& v) : v_(v.is_null() ? nullptr : std::make_unique<Value>(v)) {}
// is_null() is tested before the move, while v still has its content.
FreeValue::FreeValue(Value&& v) : v_(v.is_null() ? nullptr : std::make_unique<Value>(std::move(v))) {}
FreeValue::FreeValue(const FreeValue& o) : v_(o.v_ ? std::make_unique<Value>(*o.v_) : nullptr) {}
FreeValue::FreeValue(FreeValue&& o) noexcept = default;
FreeValue& FreeValue::operator=(const FreeValue& o) {
  if (this != &o) v_ = o.v_ ? std::make_unique<Value>(*o.v_) : nullptr;
  return *this;
}
FreeValue& FreeValue::operator=(FreeValue&& o) noexcept = default;
FreeValue::~FreeValue() = default;

const Value& FreeValue::get() const {
  // One shared null serves all empty objects, so reading never allocates.
  static const Value kNull;
  return v_ ? *v_ : kNull;
}

Value& FreeValue::get() {
  // Callers get a reference they can write through, so an empty object must first gain a real null
  // Value.
  if (!v_) v_ = std::make_unique<Value>();
  return *v_;
}

// Both tests are needed: the non-const get() can leave an allocated Value that is still null.
bool FreeValue::is_null() const { return !v_ || v_->is_null(); }

// Comparing through get() makes an empty pointer equal to an allocated null.
bool FreeValue::operator==(const FreeValue& o) const { return get() == o.get(); }

}  // namespace drav::json
