/*
 * Feeds a channel with text lines from a pipe or standard input. output_reader_thread wraps its
 * descriptor as a ByteSource and runs forward_output_lines until the stream ends;
 * stdin_line_thread sends at most one line.
 */
#include "agent/harness/line_readers.h"

#include <cerrno>
#include <mutex>

#include "drav/core/utf8.h"
#include "drav/platform/file_io.h"

namespace drav::agent {

void forward_output_lines(const ByteSource& read, core::Sender<std::string>& sender) {
  char buf[kLineReaderBuffer];
  std::size_t have = 0, pos = 0;
  std::string line;
  for (;;) {
    if (pos == have) {
      const long n = read(buf, sizeof buf);
      // An interrupted read is retried; any other error ends the loop as end of input does, and
      // the partial line is still sent.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      have = static_cast<std::size_t>(n);
      pos = 0;
    }
    std::string_view chunk(buf + pos, have - pos);
    const auto nl = chunk.find('\n');
    if (nl == std::string_view::npos) {
      // Reads may split a line: "ab" then "c\nd" sends "abc" and keeps "d".
      line.append(chunk);
      pos = have;
      continue;
    }
    line.append(chunk.substr(0, nl));
    pos += nl + 1;
    (void)sender.send(core::from_utf8_lossy(line));  // with no receiver, reading on still drains the pipe
    line.clear();
  }
  if (!line.empty()) (void)sender.send(core::from_utf8_lossy(line));  // a receiver already gone drops it
}

void output_reader_thread(platform::UniqueFd pipe, core::Sender<std::string> sender) {
  const int fd = pipe.get();
  forward_output_lines(
      [fd](char* b, std::size_t n) {
        const auto got = platform::read_some(fd, b, n);
        if (got) return static_cast<long>(*got);
        // The loop tells an interruption from a real failure by errno, so the code must be put
        // there.
        errno = got.error().os_code;
        return -1L;
      },
      sender);
}

void stdin_line_thread(core::Sender<std::string> sender) {
  // Shared by all calls, so concurrent readers take turns and each gets a whole line.
  static std::mutex stdin_lock;
  std::lock_guard g(stdin_lock);
  auto line = platform::read_stdin_line();
  if (line && core::is_valid_utf8(*line)) (void)sender.send(std::move(*line));  // a receiver already gone drops it
}

}  // namespace drav::agent
