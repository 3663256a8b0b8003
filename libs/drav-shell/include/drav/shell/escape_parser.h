#pragma once
// A DEC VT500-style escape-sequence parser: bytes in, callbacks out.
// Its state (a half-received character or sequence) survives between feeds,
// because console reads are cut anywhere.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace drav::shell {

// Parameters of one CSI sequence: up to kMaxParams parameters, each a run of
// colon-separated sub-parameters; values saturate at 65,535.
class CsiParams {
 public:
  static constexpr std::size_t kMaxParams = 32;
  static constexpr std::size_t kMaxValues = 64;

  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  // The sub-parameters of parameter i (never empty for i < size()).
  std::span<const std::uint16_t> param(std::size_t i) const {
    return {values_ + starts_[i], static_cast<std::size_t>(starts_[i + 1] - starts_[i])};
  }
  // First sub-parameter of parameter i, 0 when absent.
  std::uint16_t first(std::size_t i) const { return i < count_ ? values_[starts_[i]] : 0; }
  // Every sub-parameter of every parameter, in order.
  std::span<const std::uint16_t> flat() const { return {values_, starts_[count_]}; }

 private:
  friend class EscapeParser;
  void digit(std::uint8_t d) {
    started_ = true;
    current_ = current_ * 10 + d;
    if (current_ > 65535) current_ = 65535;
  }
  void sub_separator() {
    started_ = true;
    commit_value();
  }
  void separator() {
    started_ = true;
    commit_value();
    close_param();
  }
  void finish() {
    if (!started_) return;
    commit_value();
    close_param();
  }
  void commit_value() {
    if (count_ < kMaxParams && nvalues_ < kMaxValues) values_[nvalues_++] = static_cast<std::uint16_t>(current_);
    current_ = 0;
  }
  void close_param() {
    if (count_ < kMaxParams && nvalues_ > starts_[count_]) starts_[++count_] = nvalues_;
  }
  void clear() {
    count_ = 0;
    nvalues_ = 0;
    starts_[0] = 0;
    current_ = 0;
    started_ = false;
  }

  std::uint16_t values_[kMaxValues] = {};
  std::uint8_t starts_[kMaxParams + 1] = {};
  std::uint8_t count_ = 0;
  std::uint8_t nvalues_ = 0;
  std::uint32_t current_ = 0;
  bool started_ = false;  // any parameter byte seen
};

// What the parser calls. Printable ASCII arrives in runs, everything else one item at a time.
class EscapeHandler {
 public:
  virtual ~EscapeHandler() = default;
  virtual void print(char32_t ch) = 0;
  // A run of bytes 0x20..0x7E; the default prints them one by one.
  virtual void print_ascii(std::string_view run) {
    for (char c : run) print(static_cast<unsigned char>(c));
  }
  virtual void execute(std::uint8_t control) = 0;
  virtual void csi_dispatch(const CsiParams& params, std::string_view intermediates, char final) = 0;
  virtual void esc_dispatch(std::string_view intermediates, char final) = 0;
  // An OSC string ended; its content is discarded.
  virtual void osc_dispatch() {}
};

class EscapeParser {
 public:
  static constexpr std::size_t kMaxIntermediates = 2;

  void feed(std::span<const std::uint8_t> bytes, EscapeHandler& handler);
  void feed(std::string_view bytes, EscapeHandler& handler) {
    feed(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), handler);
  }

  enum class State : std::uint8_t {
    Ground, Escape, EscapeIntermediate,
    CsiEntry, CsiParam, CsiIntermediate, CsiIgnore,
    DcsEntry, DcsParam, DcsIntermediate, DcsPassthrough, DcsIgnore,
    OscString, SosPmApcString,
  };
  State state() const { return state_; }

  // feed() for a handler whose type is known where this is instantiated (inside the library),
  // so its callbacks are direct calls.
  template <class Handler>
  void feed_with(std::span<const std::uint8_t> bytes, Handler& handler);

 private:
  void clear_sequence();
  void collect(std::uint8_t b);
  template <class Handler>
  void utf8_byte(std::uint8_t b, Handler& handler);
  template <class Handler>
  void utf8_abort(Handler& handler);
  void utf8_reset();
  template <class Handler>
  void control_anywhere(std::uint8_t b, Handler& handler);
  template <class Handler>
  void step(std::uint8_t b, Handler& handler);
  template <class Handler>
  std::size_t csi_fast(const std::uint8_t* p, std::size_t j, std::size_t n, Handler& handler);
  std::string_view intermediates() const {
    return {intermediates_, intermediate_count_};
  }

  State state_ = State::Ground;
  CsiParams params_;
  char intermediates_[kMaxIntermediates] = {};
  std::uint8_t intermediate_count_ = 0;
  bool intermediate_overflow_ = false;
  // UTF-8 decoding in ground: code point so far, bytes still needed, range of the next byte.
  std::uint32_t utf8_cp_ = 0;
  std::uint8_t utf8_need_ = 0;
  std::uint8_t utf8_lo_ = 0x80;
  std::uint8_t utf8_hi_ = 0xBF;
};

}  // namespace drav::shell
