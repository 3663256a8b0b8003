// Link scanning of arbitrary lines: spans lie inside the line, on character boundaries,
// in order, and the styled sections built from them cover the text exactly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "block_view/links.h"
#include "block_view/render.h"
#include "drav/core/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool bare = data[0] & 1;
  std::string line(reinterpret_cast<const char*>(data + 1), size - 1);
  line = drav::core::from_utf8_lossy(line);
  const drav::block_view::LinkEnv env{std::string("/"), std::nullopt};
  auto links = drav::block_view::find_links_in_line(line, "/", bare, env);
  std::size_t last_end = 0;
  for (const auto& l : links) {
    if (l.start >= l.end || l.end > line.size() || l.start < last_end) std::abort();
    if (!drav::core::is_char_boundary(line, l.start) || !drav::core::is_char_boundary(line, l.end))
      std::abort();
    last_end = l.end;
  }
  drav::shell::StyledLine styled{line, {drav::shell::StyledSpan{line, std::nullopt, false}}};
  auto req = drav::block_view::layout_output_line(styled, links.empty() ? nullptr : &links[0],
                                                  {{size / 3, size / 2}}, 100, 14);
  std::string joined;
  for (const auto& s : req.sections) joined += s.text;
  if (joined != line) std::abort();
  return 0;
}
