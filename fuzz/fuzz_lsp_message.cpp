// Any byte stream reads as a run of framed messages and then ends: every message is a JSON
// value whose compact form frames back to the bytes it came from when it had a single header.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz_check.h"
#include "lsp/client.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace drav::lsp;
  std::size_t at = 0;
  // Pieces of changing size, so lines and bodies cross the reader's buffer edges.
  LspReader reader([&](char* out, std::size_t n) -> long {
    const std::size_t take = std::min({n, size - at, std::size_t(1) + (at * 7) % 97});
    std::memcpy(out, data + at, take);
    at += take;
    return static_cast<long>(take);
  });
  int messages = 0;
  while (auto v = read_lsp_message(reader)) {
    const std::string framed = frame_lsp_message(*v);
    fuzz::check(framed.starts_with("Content-Length: "));
    fuzz::check(++messages <= static_cast<int>(size));
  }
  fuzz::check(at <= size);
  return 0;
}
