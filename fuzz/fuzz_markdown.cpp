// Agent Markdown of arbitrary text: segments lie in order inside the text, simple lists read
// or refuse cleanly, and the view's event walk stays balanced and within its nesting limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "agent/ui/markdown_view/markdown.h"
#include "agent/ui/markdown_view/markdown_view.h"
#include "agent/ui/markdown_view/md_events.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  const char* begin = text.data();
  const char* last = begin;
  for (const auto& s : drav::agent::split_markdown_segments(text)) {
    if (s.text.data() < begin || s.text.data() + s.text.size() > begin + text.size()) std::abort();
    if (s.text.data() < last) std::abort();
    last = s.text.data() + s.text.size();
    if (s.kind == drav::agent::MarkdownSegment::Kind::Prose)
      for (auto b : drav::agent::split_markdown_blocks(s.text)) (void)drav::agent::simple_list_of_block(b);
    else (void)drav::agent::split_code_chunks(s.text);
  }
  auto events = drav::agent::parse_markdown_events(text);
  int open = 0;
  for (auto& e : events) {
    if (e.kind == drav::agent::MdEvent::Kind::Start && ++open > drav::agent::kMaxMarkdownNesting) std::abort();
    if (e.kind == drav::agent::MdEvent::Kind::End && --open < 0) std::abort();
  }
  if (open != 0) std::abort();
  // Every quote's alert check keeps the list well formed.
  auto copy = events;
  (void)drav::agent::take_alert_marker(drav::agent::AlertSet::standard(), copy);
  return 0;
}
