#pragma once
// Strict JSON reading: a pull reader over the text and the held document tree built on it.
//
// The held tree keeps object keys in text order with repeated keys kept, string slices of the
// input where no escape was decoded, and number lexemes, so typed reads can check integer
// widths as written and refuse repeated fields. Nodes live in the document's arena.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "drav/core/json/error.h"

namespace drav::json {

// Arrays and objects nest at most this deep; the next level fails with "recursion limit exceeded".
inline constexpr std::size_t kMaxDepth = 127;

enum class Kind : std::uint8_t { Null, Bool, Number, String, Array, Object };

// How a number was written: a non-negative integer that fits 64 bits, a negative one that fits
// 64 bits, or anything else (fraction, exponent, "-0", integers beyond 64 bits) as a double.
enum class NumClass : std::uint8_t { U64, I64, F64 };

struct Member;

struct Node {
  Kind kind = Kind::Null;
  NumClass num = NumClass::U64;
  bool boolean = false;
  std::uint32_t count = 0;   // elements of an array, members of an object
  std::size_t offset = 0;    // byte offset of the value's first character in the text
  std::string_view str;      // decoded string, or a number's lexeme
  union {
    std::uint64_t u64;
    std::int64_t i64;
    double f64;
    const Node* elems;
    const Member* members;
  };

  Node() : u64(0) {}

  bool is_null() const { return kind == Kind::Null; }
  bool is_object() const { return kind == Kind::Object; }
  bool is_array() const { return kind == Kind::Array; }
  bool is_string() const { return kind == Kind::String; }
  std::span<const Node> elements() const {
    return kind == Kind::Array ? std::span<const Node>(elems, count) : std::span<const Node>();
  }
  std::span<const Member> object() const;
  // The first member with this key, or null.
  const Node* find(std::string_view key) const;
  // The number as a double (any class).
  double as_f64() const;
};

struct Member {
  std::string_view key;
  std::size_t key_offset = 0;
  Node value;
};

inline std::span<const Member> Node::object() const {
  return kind == Kind::Object ? std::span<const Member>(members, count) : std::span<const Member>();
}

struct Position {
  std::size_t line = 1;
  std::size_t column = 0;
};
// Position after the first `consumed` bytes: line = 1 + line feeds among them, column = bytes
// since the last line feed (so an error at a character counts that character).
Position position_of(std::string_view text, std::size_t consumed);

// Pull reader: one token per call to next(). Strings come decoded; they point into the input
// when nothing needed decoding, else into the reader's scratch buffer (valid until next()).
class Reader {
 public:
  enum class Token : std::uint8_t {
    BeginObject, EndObject, BeginArray, EndArray, Key, String, Number, True, False, Null,
    End,    // the document ended with only whitespace after it
    Error,  // see error(); every later call returns Error again
  };

  explicit Reader(std::string_view text);

  Token next();

  std::string_view text() const { return text_; }            // input
  std::string_view str() const { return str_; }              // Key, String, Number lexeme
  bool str_in_input() const { return str_in_input_; }        // str() is a slice of the input
  // The last Key or String as an owned text; a decoded one takes the scratch buffer itself, so
  // a file's whole content is not copied once more. str() is empty afterwards.
  std::string take_str();
  std::size_t token_offset() const { return token_offset_; } // first byte of the last token
  Position position() const { return position_of(text_, token_offset_ + 1); }  // of that byte
  std::size_t depth() const { return stack_.size(); }
  NumClass num_class() const { return num_; }
  std::uint64_t u64() const { return u64_; }
  std::int64_t i64() const { return i64_; }
  double f64() const { return f64_; }
  const ReadError& error() const { return error_; }

  // For readers that follow the record rules token by token (agent/convo):
  // the next byte after whitespace, or -1 at the end of the input; nothing is consumed.
  int peek_byte();
  // Passes over the next value without keeping it: well-formed but not UTF-8 checked, and
  // nested to any depth (its levels do not count), unless passed-over values are read (below).
  // Returns the value's last token kind (String, Number, True, False, Null, EndArray,
  // EndObject) or Error.
  Token skip_value();
  // Passed-over values are read and dropped, so skip_value refuses what reading refuses (a
  // number out of range, a lone surrogate, nesting past kMaxDepth): for a pass whose verdict
  // must be the document's.
  void read_passed_over(bool on) { read_passed_over_ = on; }
  // Ends an array whose values were all read: "]" closes it; anything else (more values)
  // fails as trailing characters.
  Token end_fixed_array();
  // Fails at the next byte (`at_next`) or at the last byte read.
  Token fail_here(Category cat, const char* message, bool at_next);
  // How strings are checked as UTF-8: at the first bad byte (the default), once the closing
  // quote is read (a reader that checks whole strings, as the relay's peers do), or not at all
  // (the caller validated the input).
  enum class Utf8 : std::uint8_t { FirstBadByte, AtClosingQuote, Trusted };
  void utf8_check(Utf8 mode) { utf8_ = mode; }

 private:
  enum class State : std::uint8_t { Top, Done, ArrFirst, ArrNext, ObjFirst, ObjNext, AfterKey, Failed };

  Token value_start();
  Token after_value(Token t);
  Token fail(Category cat, const char* message, std::size_t consumed);
  bool parse_string();
  bool parse_escape();
  bool parse_number();
  bool parse_ident(const char* rest, std::size_t n);
  void skip_ws();

  std::string_view text_;
  std::size_t pos_ = 0;
  State state_ = State::Top;
  std::vector<std::uint8_t> stack_;  // 1 = object, 0 = array
  std::string scratch_;
  std::string_view str_;
  bool str_in_input_ = true;
  std::size_t token_offset_ = 0;
  NumClass num_ = NumClass::U64;
  std::uint64_t u64_ = 0;
  std::int64_t i64_ = 0;
  double f64_ = 0;
  ReadError error_;
  Utf8 utf8_ = Utf8::FirstBadByte;
  bool read_passed_over_ = false;
  std::vector<std::uint8_t> skip_stack_;
};

// A parsed document. Nodes point into the text given to parse() and into the arena, so the
// text must outlive the document (parse_owned keeps its own copy). A document may be reused:
// each parse() drops the previous tree and keeps the arena's memory.
class Document {
 public:
  Document();
  ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;
  Document(Document&&) noexcept;
  Document& operator=(Document&&) noexcept;

  // The whole text must be one value with only whitespace after it.
  ReadResult<const Node*> parse(std::string_view text);
  ReadResult<const Node*> parse_owned(std::string text);

  const Node& root() const;
  std::string_view text() const;

  // Drops the tree and gives back memory above `keep_bytes` (a reused document otherwise
  // keeps the room its biggest text needed).
  void trim(std::size_t keep_bytes = std::size_t{4} << 20);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace drav::json
