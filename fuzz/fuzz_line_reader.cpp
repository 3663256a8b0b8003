// The line loop over any bytes, read in pieces of changing sizes: no crash, and the lines are
// exactly the input split at its line feeds (no final empty line after a last line feed), each
// decoded with U+FFFD for invalid bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "agent/harness/line_readers.h"
#include "drav/core/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t step = 1 + data[0] % 64;
  const std::string_view in(reinterpret_cast<const char*>(data + 1), size - 1);
  std::size_t at = 0;
  auto read = [&](char* buf, std::size_t len) -> long {
    const std::size_t n = std::min({len, step, in.size() - at});
    std::memcpy(buf, in.data() + at, n);
    at += n;
    return static_cast<long>(n);
  };
  auto [tx, rx] = drav::core::make_channel<std::string>(std::nullopt);
  drav::agent::forward_output_lines(read, tx);
  { auto drop = std::move(tx); }
  std::vector<std::string> want;
  std::size_t start = 0;
  while (start < in.size()) {
    const auto nl = in.find('\n', start);
    if (nl == std::string_view::npos) {
      want.push_back(drav::core::from_utf8_lossy(in.substr(start)));
      break;
    }
    want.push_back(drav::core::from_utf8_lossy(in.substr(start, nl - start)));
    start = nl + 1;
  }
  for (const auto& w : want) {
    auto got = rx.recv();
    if (!got || *got != w) std::abort();
  }
  if (rx.recv()) std::abort();
  return 0;
}
