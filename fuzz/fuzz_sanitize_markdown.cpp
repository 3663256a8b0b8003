// Sanitised text, rendered by cmark-gfm (the C library), holds no raw HTML and no image
// outside code.
#include <cmark-gfm.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "drav/core/utf8.h"
#include "fuzz_check.h"
#include "pr_review/report.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = drav::core::from_utf8_lossy(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::string out = drav::pr_review::sanitize_markdown(text);
  cmark_node* doc = cmark_parse_document(out.data(), out.size(), CMARK_OPT_DEFAULT);
  cmark_iter* it = cmark_iter_new(doc);
  for (cmark_event_type ev; (ev = cmark_iter_next(it)) != CMARK_EVENT_DONE;) {
    if (ev != CMARK_EVENT_ENTER) continue;
    const cmark_node_type t = cmark_node_get_type(cmark_iter_get_node(it));
    fuzz::check(t != CMARK_NODE_HTML_BLOCK && t != CMARK_NODE_HTML_INLINE && t != CMARK_NODE_IMAGE);
  }
  cmark_iter_free(it);
  cmark_node_free(doc);
  return 0;
}
