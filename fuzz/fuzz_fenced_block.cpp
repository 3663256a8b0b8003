// Any text fenced for the transcript: the fence is backticks, at least three and longer than
// any run of backticks inside, so the block closes only at its own closing fence; the text
// comes back whole between the two fences.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/services/export_transcript.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace drav::app;
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  // The first line is the info string (without line feeds or backticks), the rest the text.
  const std::size_t nl = in.find('\n');
  std::string info(nl == std::string_view::npos ? std::string_view{} : in.substr(0, nl));
  std::erase(info, '`');
  const std::string_view text = nl == std::string_view::npos ? in : in.substr(nl + 1);
  const std::string out = fenced_block(info, text);
  std::size_t longest = 0, run = 0;
  for (char c : text) {
    run = c == '`' ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  const std::size_t fence = out.find_first_not_of('`');
  fuzz::check(fence != std::string::npos && fence >= 3 && fence > longest);
  const std::string mark(fence, '`');
  fuzz::check(out.compare(fence, info.size(), info) == 0 && out[fence + info.size()] == '\n');
  const std::string body = text.empty() || text.back() != '\n' ? std::string(text) + "\n" : std::string(text);
  fuzz::check(out == mark + info + "\n" + body + mark + "\n");
  return 0;
}
