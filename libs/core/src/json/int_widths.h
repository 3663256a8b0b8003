/*
 * Gives the record readers one place to turn an integer width into its error word, its limits and
 * its storage. A reader first tests a number against width_umax, or against width_signed and
 * width_imin when it is negative, and then hands it to store_int, which narrows without looking
 * again. The functions keep no state; they rely on the order of IntWidth and on the target being
 * of the type that belongs to the width.
 */
#pragma once
// Integer widths as the record readers name, check and store them, shared by the held-tree
// and the one-pass readers.
#include <cstdint>
#include <limits>
#include <string>

#include "drav/core/json/record.h"

namespace drav::json::detail {

inline std::string elements_text(std::size_t n) { return std::to_string(n) + (n == 1 ? " element" : " elements"); }

inline const char* width_name(IntWidth w) {
  switch (w) {
    case IntWidth::U8: return "u8";
    case IntWidth::U16: return "u16";
    case IntWidth::U32: return "u32";
    case IntWidth::U64: return "u64";
    case IntWidth::U128: return "u128";
    case IntWidth::I8: return "i8";
    case IntWidth::I16: return "i16";
    case IntWidth::I32: return "i32";
    case IntWidth::I64: return "i64";
    case IntWidth::Usize: return "usize";
  }
  return "u64";
}

// Holds only while the signed widths sit together in IntWidth, from I8 up to I64, with no unsigned
// one between.
inline bool width_signed(IntWidth w) { return w >= IntWidth::I8 && w <= IntWidth::I64; }

inline std::uint64_t width_umax(IntWidth w) {
  switch (w) {
    case IntWidth::U8: return 0xFF;
    case IntWidth::U16: return 0xFFFF;
    case IntWidth::U32: return 0xFFFFFFFFULL;
    case IntWidth::I8: return 0x7F;
    case IntWidth::I16: return 0x7FFF;
    case IntWidth::I32: return 0x7FFFFFFFULL;
    case IntWidth::I64: return 0x7FFFFFFFFFFFFFFFULL;
    // U64, Usize and U128 share the full 64-bit limit, since the number to check is itself at most
    // 64 bits wide.
    default: return ~0ULL;
  }
}

inline std::int64_t width_imin(IntWidth w) {
  switch (w) {
    case IntWidth::I8: return -0x80;
    case IntWidth::I16: return -0x8000;
    // The LL suffix matters: a plain 0x80000000 is an unsigned int, and negating it would give
    // +2147483648.
    case IntWidth::I32: return -0x80000000LL;
    default: return std::numeric_limits<std::int64_t>::min();
  }
}

inline void store_int(IntWidth w, void* out, std::uint64_t u, std::int64_t i, bool neg) {
  switch (w) {
    case IntWidth::U8: *static_cast<std::uint8_t*>(out) = static_cast<std::uint8_t>(u); break;
    case IntWidth::U16: *static_cast<std::uint16_t*>(out) = static_cast<std::uint16_t>(u); break;
    case IntWidth::U32: *static_cast<std::uint32_t*>(out) = static_cast<std::uint32_t>(u); break;
    case IntWidth::U64:
    case IntWidth::Usize: *static_cast<std::uint64_t*>(out) = u; break;
    case IntWidth::U128: *static_cast<unsigned __int128*>(out) = u; break;
    case IntWidth::I8: *static_cast<std::int8_t*>(out) = static_cast<std::int8_t>(neg ? i : static_cast<std::int64_t>(u)); break;
    case IntWidth::I16: *static_cast<std::int16_t*>(out) = static_cast<std::int16_t>(neg ? i : static_cast<std::int64_t>(u)); break;
    case IntWidth::I32: *static_cast<std::int32_t*>(out) = static_cast<std::int32_t>(neg ? i : static_cast<std::int64_t>(u)); break;
    case IntWidth::I64: *static_cast<std::int64_t*>(out) = neg ? i : static_cast<std::int64_t>(u); break;
  }
}

}  // namespace drav::json::detail
