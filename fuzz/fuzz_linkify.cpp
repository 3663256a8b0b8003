// Link rewriting of arbitrary text: undoing each recorded rewrite gives the input back; with
// at most 32 path candidates a second run changes nothing; valid UTF-8 stays valid.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "agent/ui/helpers/links.h"
#include "drav/core/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool lossy = data[0] & 1;
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  if (lossy) text = drav::core::from_utf8_lossy(text);
  // Paths containing "ok" count as openable, so file links appear without a file system.
  const drav::agent::FileLinkCheck check = [](std::string_view p) { return p.find("ok") != std::string_view::npos; };
  auto r = drav::agent::linkify_text_traced(text, check);
  std::string undone = *r.text;
  for (int pass : {2, 1})
    for (const auto& w : r.rewrites) {
      if (w.pass != pass) continue;
      if (undone.compare(w.at, w.to.size(), w.to) != 0) std::abort();
      undone.replace(w.at, w.to.size(), w.from);
    }
  if (undone != text) std::abort();
  if (drav::core::is_valid_utf8(text) && !drav::core::is_valid_utf8(*r.text)) std::abort();
  if (r.path_checks > drav::agent::kPathCheckBudget) std::abort();
  if (r.path_checks < drav::agent::kPathCheckBudget) {
    auto again = drav::agent::linkify_text_traced(*r.text, check);
    if (*again.text != *r.text) std::abort();
  }
  return 0;
}
