// Server output of any shape through a pipe: the reader ends with one of its four outcomes,
// a Result only when some line is the reply with the id 2, and texts in their fixed frames.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>

#include "agent/relay_client/wire/records/stdio_reply.h"
#include "drav/core/utf8.h"
#include "fuzz_check.h"

using drav::relay::StdioReply;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  int fds[2];
  if (pipe(fds) != 0) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::thread writer([fd = fds[1], &bytes] {
    std::size_t off = 0;
    while (off < bytes.size()) {
      const ssize_t n = ::write(fd, bytes.data() + off, bytes.size() - off);
      if (n <= 0) break;
      off += std::size_t(n);
    }
    ::close(fd);
  });
  const StdioReply r = drav::relay::read_stdio_reply(drav::platform::UniqueFd(fds[0]));
  writer.join();
  // The same lines checked one by one give the same verdict.
  std::optional<StdioReply> slot;
  std::size_t start = 0;
  while (start <= bytes.size()) {
    std::size_t nl = bytes.find('\n', start);
    const bool last = nl == std::string::npos;
    std::string line = bytes.substr(start, last ? std::string::npos : nl - start);
    if (!(last && line.empty()) && line.size() <= drav::relay::kStdioMaxLine &&
        !drav::relay::check_reply_line(slot, drav::core::from_utf8_lossy(line)))
      break;
    if (last) break;
    start = nl + 1;
  }
  fuzz::check(slot.has_value() == (r.kind == StdioReply::Kind::Result || r.kind == StdioReply::Kind::ServerError));
  if (slot) fuzz::check(slot->kind == r.kind && slot->error == r.error && slot->result == r.result);
  if (r.kind == StdioReply::Kind::ServerError) fuzz::check(r.error.starts_with("<mcp: ") && r.error.ends_with(">"));
  fuzz::check(r.kind != StdioReply::Kind::ReadFailed);
  return 0;
}
