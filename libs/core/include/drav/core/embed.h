#pragma once
// Files compiled into the program: DRAV_EMBED_FILE(sym, "path") places the file's bytes in
// read-only data between sym_begin and sym_end (a zero byte follows, so a text can also be
// read as a C string); the path comes from the build.
#include <cstddef>
#include <string_view>

#define DRAV_EMBED_FILE(sym, path)                \
  asm(".section .rodata\n"                        \
      ".balign 16\n"                              \
      ".global " #sym "_begin\n" #sym "_begin:\n" \
      ".incbin \"" path "\"\n"                    \
      ".global " #sym "_end\n" #sym "_end:\n"     \
      ".byte 0\n"                                 \
      ".previous\n");                             \
  extern "C" const char sym##_begin[];            \
  extern "C" const char sym##_end[];

namespace drav::core {

// The bytes between an embedded file's two marks.
inline std::string_view embedded_bytes(const char* begin, const char* end) {
  return {begin, static_cast<std::size_t>(end - begin)};
}

}  // namespace drav::core
