#pragma once
// JSON text writer: compact (no whitespace) or pretty (two-space indent, ": ", "{}"/"[]" when
// empty, no final newline). Writing never fails: invalid UTF-8 in a string is written as U+FFFD
// per bad sequence, NaN and infinities as null.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "drav/core/json/value_fwd.h"

namespace drav::json {

class Writer {
 public:
  explicit Writer(std::string& out, bool pretty = false) : out_(out), pretty_(pretty) {}

  void begin_object();
  void end_object();
  void key(std::string_view k);
  void begin_array();
  void end_array();

  void string(std::string_view s);
  void boolean(bool b);
  void null();
  void u64(std::uint64_t v);
  void i64(std::int64_t v);
  void u128(unsigned __int128 v);
  void f64(double v);
  void f32(float v);
  // Any dynamic value (keys in its own ascending order); defined with value.h's code.
  void value(const Value& v);

  bool pretty() const { return pretty_; }
  std::string& out() { return out_; }

 private:
  void before_value();
  void indent();
  void open(char bracket);
  void close(char bracket);

  std::string& out_;
  bool pretty_;
  bool after_key_ = false;
  std::uint8_t& top();
  // Per open container: something written yet. Ordinary depths stay inline, so a writer made
  // for each journal line allocates nothing.
  static constexpr std::size_t kInlineDepth = 32;
  std::size_t depth_ = 0;
  std::uint8_t shallow_[kInlineDepth] = {};
  std::vector<std::uint8_t> deep_;
};

// Pieces of the writer usable on their own.
// With the quotes; false when a byte was not UTF-8 (written as U+FFFD), so a caller that must
// refuse such a text needs no second pass over it.
bool append_escaped(std::string& out, std::string_view s);
void append_f64(std::string& out, double v);                  // "2.0", "1e16", "1.5e-7"; null if not finite
void append_f32(std::string& out, float v);
void append_u128(std::string& out, unsigned __int128 v);
// A double as it is named in read failures: positional, shortest, ".0" for whole values.
std::string describe_f64(double v);
// A string as it is named in read failures: in double quotes with backslash escapes.
std::string describe_string(std::string_view s);

}  // namespace drav::json
