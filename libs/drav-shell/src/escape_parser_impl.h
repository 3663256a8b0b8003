#pragma once
// The parser's state machine, as templates over the handler: escape_parser.cpp instantiates
// it for any EscapeHandler, the terminal for its grid performer with direct calls.
#include <algorithm>
#include <cstring>

#include "drav/shell/escape_parser.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace drav::shell {
namespace parser_detail {

inline constexpr std::uint8_t kEsc = 0x1B;
inline constexpr std::uint8_t kCan = 0x18;
inline constexpr std::uint8_t kSub = 0x1A;
inline constexpr std::uint8_t kBel = 0x07;

// Length of the leading run of printable ASCII (0x20..0x7E).
inline std::size_t printable_run(const std::uint8_t* p, std::size_t n) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i one = _mm_set1_epi8(1);
  const __m128i lo = _mm_set1_epi8(0x20);
  while (i + 16 <= n) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    // One signed compare: plus one, 0x20..0x7E become 0x21..0x7F and every other byte is
    // 0x20 or less (0x7F..0xFF wrap to negative).
    __m128i ok = _mm_cmpgt_epi8(_mm_add_epi8(v, one), lo);
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(ok));
    if (mask != 0xFFFF) return i + static_cast<std::size_t>(__builtin_ctz(~mask));
    i += 16;
  }
#endif
  while (i < n && p[i] >= 0x20 && p[i] < 0x7F) ++i;
  return i;
}

}  // namespace parser_detail

using namespace parser_detail;

inline void EscapeParser::clear_sequence() {
  params_.clear();
  intermediate_count_ = 0;
  intermediate_overflow_ = false;
}

inline void EscapeParser::collect(std::uint8_t b) {
  if (intermediate_count_ < kMaxIntermediates) {
    intermediates_[intermediate_count_++] = static_cast<char>(b);
  } else {
    intermediate_overflow_ = true;  // a third intermediate makes the sequence ignored
  }
}

template <class Handler>
void EscapeParser::utf8_abort(Handler& handler) {
  if (utf8_need_ == 0) return;
  utf8_reset();
  handler.print(U'\uFFFD');
}

// The narrowed range of a lead byte applies to its own second byte only.
inline void EscapeParser::utf8_reset() {
  utf8_need_ = 0;
  utf8_lo_ = 0x80;
  utf8_hi_ = 0xBF;
}

template <class Handler>
void EscapeParser::utf8_byte(std::uint8_t b, Handler& handler) {
  if (utf8_need_ > 0) {
    if (b >= utf8_lo_ && b <= utf8_hi_) {
      utf8_cp_ = (utf8_cp_ << 6) | (b & 0x3F);
      utf8_lo_ = 0x80;
      utf8_hi_ = 0xBF;
      if (--utf8_need_ == 0) handler.print(static_cast<char32_t>(utf8_cp_));
      return;
    }
    // Broken sequence: one replacement for the maximal subpart, then this byte anew.
    utf8_reset();
    handler.print(U'\uFFFD');
    if (b < 0x80) return step(b, handler);
  }
  if (b >= 0xC2 && b <= 0xDF) {
    utf8_cp_ = b & 0x1F;
    utf8_need_ = 1;
  } else if (b >= 0xE0 && b <= 0xEF) {
    utf8_cp_ = b & 0x0F;
    utf8_need_ = 2;
    if (b == 0xE0) utf8_lo_ = 0xA0;
    if (b == 0xED) utf8_hi_ = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    utf8_cp_ = b & 0x07;
    utf8_need_ = 3;
    if (b == 0xF0) utf8_lo_ = 0x90;
    if (b == 0xF4) utf8_hi_ = 0x8F;
  } else {
    handler.print(U'\uFFFD');  // stray continuation, C0/C1 overlong leads, F5..FF
  }
}

// CAN, SUB and ESC act in every state.
template <class Handler>
void EscapeParser::control_anywhere(std::uint8_t b, Handler& handler) {
  if (state_ == State::OscString) handler.osc_dispatch();
  if (b == kEsc) {
    state_ = State::Escape;
    clear_sequence();
    return;
  }
  handler.execute(b);
  state_ = State::Ground;
}

template <class Handler>
void EscapeParser::step(std::uint8_t b, Handler& handler) {
  if (b == kEsc || b == kCan || b == kSub) {
    utf8_abort(handler);
    return control_anywhere(b, handler);
  }
  switch (state_) {
    case State::Ground:
      if (b >= 0x80 || utf8_need_ > 0) return utf8_byte(b, handler);
      if (b < 0x20) return handler.execute(b);
      if (b == 0x7F) return;
      return handler.print(b);

    case State::Escape:
      if (b >= 0x80 || b == 0x7F) return;
      if (b < 0x20) return handler.execute(b);
      if (b <= 0x2F) {
        collect(b);
        state_ = State::EscapeIntermediate;
        return;
      }
      switch (b) {
        case '[':
          state_ = State::CsiEntry;
          return;
        case ']':
          state_ = State::OscString;
          return;
        case 'P':
          state_ = State::DcsEntry;
          return;
        case 'X':
        case '^':
        case '_':
          state_ = State::SosPmApcString;
          return;
        default:
          state_ = State::Ground;
          return handler.esc_dispatch(intermediates(), static_cast<char>(b));
      }

    case State::EscapeIntermediate:
      if (b >= 0x80 || b == 0x7F) return;
      if (b < 0x20) return handler.execute(b);
      if (b <= 0x2F) return collect(b);
      state_ = State::Ground;
      if (!intermediate_overflow_) handler.esc_dispatch(intermediates(), static_cast<char>(b));
      return;

    case State::CsiEntry:
    case State::CsiParam:
      if (b >= 0x80 || b == 0x7F) return;
      if (b < 0x20) return handler.execute(b);
      if (b <= 0x2F) {
        collect(b);
        state_ = State::CsiIntermediate;
        return;
      }
      if (b <= '9') {
        params_.digit(static_cast<std::uint8_t>(b - '0'));
        state_ = State::CsiParam;
        return;
      }
      if (b == ':') {
        params_.sub_separator();
        state_ = State::CsiParam;
        return;
      }
      if (b == ';') {
        params_.separator();
        state_ = State::CsiParam;
        return;
      }
      if (b <= 0x3F) {  // private marker: only before any parameter
        if (state_ == State::CsiEntry) {
          collect(b);
          state_ = State::CsiParam;
        } else {
          state_ = State::CsiIgnore;
        }
        return;
      }
      [[fallthrough]];
    case State::CsiIntermediate:
      if (b >= 0x80 || b == 0x7F) return;
      if (b < 0x20) return handler.execute(b);
      if (b <= 0x2F) return collect(b);
      if (b <= 0x3F) {
        state_ = State::CsiIgnore;
        return;
      }
      state_ = State::Ground;
      params_.finish();
      if (!intermediate_overflow_) handler.csi_dispatch(params_, intermediates(), static_cast<char>(b));
      return;

    case State::CsiIgnore:
      if (b >= 0x80 || b == 0x7F) return;
      if (b < 0x20) return handler.execute(b);
      if (b >= 0x40) state_ = State::Ground;
      return;

    case State::DcsEntry:
    case State::DcsParam:
      if (b >= 0x80 || b < 0x20 || b == 0x7F) return;
      if (b <= 0x2F) {
        collect(b);
        state_ = State::DcsIntermediate;
        return;
      }
      if (b <= 0x3B) {
        state_ = State::DcsParam;
        return;
      }
      if (b <= 0x3F) {
        state_ = state_ == State::DcsEntry ? State::DcsParam : State::DcsIgnore;
        return;
      }
      state_ = State::DcsPassthrough;
      return;

    case State::DcsIntermediate:
      if (b >= 0x80 || b < 0x20 || b == 0x7F) return;
      if (b <= 0x2F) return collect(b);
      state_ = b <= 0x3F ? State::DcsIgnore : State::DcsPassthrough;
      return;

    case State::DcsPassthrough:
    case State::DcsIgnore:
    case State::SosPmApcString:
      return;  // discarded up to the string terminator

    case State::OscString:
      if (b == kBel) {
        handler.osc_dispatch();
        state_ = State::Ground;
      }
      return;
  }
}

// A whole CSI sequence of plain parameters (digits, ';' and ':') and a final byte that lies in
// bytes [j, n): parsed without the state machine and dispatched. Returns the index past it, or
// 0 when anything else turns up (a marker, an intermediate, a control, the end of the read,
// many parameters): the caller then starts the sequence over through the state machine.
template <class Handler>
std::size_t EscapeParser::csi_fast(const std::uint8_t* p, std::size_t j, std::size_t n, Handler& handler) {
  // Well inside CsiParams' limits, so nothing is dropped and the result equals the slow path's.
  constexpr unsigned kFastValues = 16;
  std::uint16_t* values = params_.values_;
  std::uint8_t* starts = params_.starts_;
  unsigned nvalues = 0;
  unsigned count = 0;
  std::uint32_t value = 0;
  // Only the counts change: starts_[0] is always 0, and the rest of the sequence state is
  // cleared by the next sequence that enters the state machine.
  auto dispatch = [&](unsigned final) {
    params_.count_ = static_cast<std::uint8_t>(count);
    params_.nvalues_ = static_cast<std::uint8_t>(nvalues);
    handler.csi_dispatch(params_, std::string_view(), static_cast<char>(final));
  };
  auto is_final = [](unsigned b) { return b - 0x40u < 0x3Fu; };
  // No parameter or one of one or two digits ("\x1b[m", "\x1b[0m", "\x1b[31m", "\x1b[2K"):
  // most sequences, read without the loop.
  if (j + 2 < n) {
    const unsigned d0 = p[j] - unsigned{'0'};
    if (d0 < 10) {
      const unsigned b1 = p[j + 1];
      unsigned v = d0;
      std::size_t end = j + 2;
      if (!is_final(b1)) {
        const unsigned d1 = b1 - unsigned{'0'};
        if (d1 >= 10 || !is_final(p[j + 2])) goto general;
        v = d0 * 10 + d1;
        end = j + 3;
      }
      values[0] = static_cast<std::uint16_t>(v);
      starts[1] = 1;
      nvalues = count = 1;
      dispatch(p[end - 1]);
      return end;
    }
    if (is_final(p[j])) {
      dispatch(p[j]);
      return j + 1;
    }
  }
general:
  const std::size_t first = j;
  // Each round reads at most five digits and the byte after them, and there are at most
  // kFastValues + 1 rounds: with that much input left no read needs a bound check.
  constexpr std::size_t kRoundBytes = 6;
  if (n - j >= (kFastValues + 1) * kRoundBytes) {
    for (;;) {
      std::uint32_t v = 0;
      unsigned d = p[j] - unsigned{'0'};
      if (d < 10) {
        v = d;
        if ((d = p[++j] - unsigned{'0'}) < 10) {
          v = v * 10 + d;
          if ((d = p[++j] - unsigned{'0'}) < 10) {
            v = v * 10 + d;
            if ((d = p[++j] - unsigned{'0'}) < 10) {
              v = v * 10 + d;
              if ((d = p[++j] - unsigned{'0'}) < 10) {
                v = std::min(v * 10 + d, 65535u);
                d = p[++j] - unsigned{'0'};  // a sixth digit falls to the state machine
              }
            }
          }
        }
      }
      const unsigned b = d + unsigned{'0'};
      if (b == ';' || b == ':') {
        if (nvalues == kFastValues) return 0;
        values[nvalues++] = static_cast<std::uint16_t>(v);
        if (b == ';') starts[++count] = static_cast<std::uint8_t>(nvalues);
        ++j;
        continue;
      }
      if (!is_final(b)) return 0;
      if (j != first) {
        values[nvalues++] = static_cast<std::uint16_t>(v);
        starts[++count] = static_cast<std::uint8_t>(nvalues);
      }
      dispatch(b);
      return j + 1;
    }
  }
  for (; j < n; ++j) {
    const unsigned b = p[j];
    const unsigned digit = b - '0';
    if (digit < 10) {
      value = std::min(value * 10 + digit, 65535u);
      continue;
    }
    if (b == ';' || b == ':') {
      if (nvalues == kFastValues) return 0;
      values[nvalues++] = static_cast<std::uint16_t>(value);
      value = 0;
      if (b == ';') starts[++count] = static_cast<std::uint8_t>(nvalues);
      continue;
    }
    if (b < 0x40 || b > 0x7E) return 0;
    if (j != first) {
      values[nvalues++] = static_cast<std::uint16_t>(value);
      starts[++count] = static_cast<std::uint8_t>(nvalues);
    }
    dispatch(b);
    return j + 1;
  }
  return 0;
}

template <class Handler>
void EscapeParser::feed_with(std::span<const std::uint8_t> bytes, Handler& handler) {
  const std::uint8_t* p = bytes.data();
  std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    if (state_ == State::Ground && utf8_need_ == 0) {
      // Text, controls and whole CSI sequences straight to the handler while in ground.
      do {
        std::uint8_t b = p[i];
        if (b >= 0x20 && b < 0x7F) {
          const std::size_t run = 1 + printable_run(p + i + 1, n - i - 1);
          handler.print_ascii(std::string_view(reinterpret_cast<const char*>(p + i), run));
          i += run;
          if (i == n) return;
          b = p[i];
        }
        if (b == kEsc) {
          if (i + 1 < n && p[i + 1] == '[') {
            if (const std::size_t end = csi_fast(p, i + 2, n, handler)) {
              i = end;
              continue;
            }
            clear_sequence();
            state_ = State::CsiEntry;
            i += 2;
          }
          break;
        }
        // CAN and SUB in ground only execute, as every other C0 control does. A line end
        // is taken as a pair.
        if (b < 0x20) {
          if (b == '\r' && i + 1 < n && p[i + 1] == '\n') {
            if constexpr (requires { handler.line_end(); }) {
              handler.line_end();  // the pair in one step, inlined
            } else {
              handler.execute('\r');
              handler.execute('\n');
            }
            i += 2;
            continue;
          }
          handler.execute(b);
          ++i;
          continue;
        }
        break;
      } while (i < n);
      if (i == n) return;
      if (state_ != State::Ground) continue;
    } else if (state_ == State::CsiEntry || state_ == State::CsiParam) {
      // Parameters and the final byte in a tight loop; anything unusual takes the slow path.
      const std::size_t first = i;
      std::uint32_t value = params_.current_;
      while (i < n) {
        const std::uint8_t b = p[i];
        const unsigned digit = static_cast<unsigned>(b) - '0';
        if (digit < 10) {
          value = value * 10 + digit;
          if (value > 65535) value = 65535;
        } else if (b == ';' || b == ':') {
          params_.current_ = value;
          if (b == ';') {
            params_.separator();
          } else {
            params_.sub_separator();
          }
          value = 0;
        } else {
          break;
        }
        ++i;
      }
      if (i != first) {
        params_.current_ = value;
        params_.started_ = true;
        state_ = State::CsiParam;
      }
      if (i == n) break;
      const std::uint8_t b = p[i];
      if (b >= 0x40 && b <= 0x7E) {
        state_ = State::Ground;
        params_.finish();
        if (!intermediate_overflow_) handler.csi_dispatch(params_, intermediates(), static_cast<char>(b));
        ++i;
        continue;
      }
    } else if (state_ == State::OscString || state_ == State::DcsPassthrough ||
               state_ == State::DcsIgnore || state_ == State::SosPmApcString) {
      // Skip string content in bulk up to the next byte that can end it.
      std::size_t j = i;
      while (j < n && p[j] != kEsc && p[j] != kCan && p[j] != kSub && p[j] != kBel) ++j;
      i = j;
      if (i == n) break;
    }
    step(p[i], handler);
    ++i;
  }
}

}  // namespace drav::shell
