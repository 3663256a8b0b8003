#pragma once
// Thread bodies that turn a byte stream into lines on a channel, so the owner of the work
// never blocks on a pipe.
#include <cstddef>
#include <functional>
#include <string>

#include "drav/core/channel.h"
#include "drav/platform/command.h"

namespace drav::agent {

inline constexpr std::size_t kLineReaderBuffer = 8192;

// Reads like read(2): bytes read, 0 at the end, -1 with errno set.
using ByteSource = std::function<long(char* buf, std::size_t len)>;

// Each line without its line feed (a carriage return stays), invalid UTF-8 as U+FFFD; a last
// line without a line feed is sent too. A gone receiver does not stop the reading.
void forward_output_lines(const ByteSource& read, core::Sender<std::string>& sender);
void output_reader_thread(platform::UniqueFd pipe, core::Sender<std::string> sender);
// One line of this process's standard input, with its terminator ("" at the end of input);
// nothing on a failed read or a line that is not valid UTF-8.
void stdin_line_thread(core::Sender<std::string> sender);

}  // namespace drav::agent
