// Front matter of skill and prompt files on arbitrary text: it never fails, the body is the
// text's own tail, each map holds a key once, and the line helpers keep their promises.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "drav/core/unicode.h"
#include "fuzz_check.h"
#include "library/frontmatter.h"

namespace {

using namespace drav::library;

void check_entries(const std::vector<FrontMatterEntry>& entries);

// Walks nested lists and maps, so the key rules are tested at every depth; a plain text has
// nothing to test here.
void check_value(const FrontMatterValue& v) {
  if (const auto* l = v.list())
    for (const FrontMatterValue& item : l->items) check_value(item);
  if (const auto* m = v.map()) check_entries(m->entries);
}

void check_entries(const std::vector<FrontMatterEntry>& entries) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    for (std::size_t j = i + 1; j < entries.size(); ++j) fuzz::check(entries[i].first != entries[j].first);
    // Compares addresses: the lookup must return the entry's own value inside the vector, not an
    // equal one elsewhere.
    fuzz::check(front_matter_find(entries, entries[i].first) == &entries[i].second);
    // The getter must give nothing for a list, a map or a blank text; when it answers, the answer
    // is the trimmed text.
    if (const auto got = front_matter_get(entries, entries[i].first)) {
      const std::string* t = entries[i].second.text();
      fuzz::check(t != nullptr && !got->empty() && *got == drav::core::trim(*t));
    }
    check_value(entries[i].second);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const SplitMarkdown s = split_front_matter(text);
  fuzz::check(text.ends_with(s.body));
  // The body must be a view into the input, not a copy. An empty body is left out, as its pointer
  // need not lie there.
  if (!s.body.empty()) fuzz::check(s.body.data() + s.body.size() == text.data() + text.size());

  // Works out separately where reading starts: past a byte order mark, then past white space.
  std::string_view lead = text;
  if (lead.size() > 2 && lead.starts_with("\xEF\xBB\xBF")) lead.remove_prefix(3);
  lead = drav::core::trim_start(lead);
  if (s.has_front_matter) {
    fuzz::check(lead.starts_with("---\n") || lead.starts_with("---\r\n"));
    // The shortest opening line, three dashes and a line feed, takes four bytes that the body must
    // not include.
    fuzz::check(s.body.size() + 4 <= lead.size());
  } else {
    fuzz::check(s.front_matter.empty() && s.body == lead);
  }
  check_entries(s.front_matter);

  const std::vector<FrontMatterLine> lines = front_matter_lines(text);
  for (const FrontMatterLine& line : lines) {
    fuzz::check(!line.text.starts_with(' ') && !line.text.ends_with('\r') && line.text.find('\n') == std::string::npos);
    if (const auto kv = split_key_value(line.text)) fuzz::check(std::string_view(line.text).ends_with(kv->second));
  }
  // Dedenting may change indents alone, and some line with content must reach zero: 2 and 4 may
  // become 0 and 2, but not 1 and 3. Blank lines do not count towards this.
  const std::vector<FrontMatterLine> dedented = dedent_lines(lines);
  fuzz::check(dedented.size() == lines.size());
  bool any = false, at_zero = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    fuzz::check(dedented[i].text == lines[i].text && dedented[i].indent <= lines[i].indent);
    if (!drav::core::trim(lines[i].text).empty()) {
      any = true;
      at_zero |= dedented[i].indent == 0;
    }
  }
  fuzz::check(!any || at_zero);

  fuzz::check(unquote_front_matter_value(text).size() <= drav::core::trim(text).size());
  for (const std::string& item : flow_list_items(text)) fuzz::check(item.size() <= text.size());

  const std::string summary = first_content_line(text);
  // The summary is a single line found verbatim in the text and never starts as a heading; it may
  // be empty.
  fuzz::check(summary.find('\n') == std::string::npos && !summary.starts_with('#'));
  fuzz::check(summary.empty() || text.find(summary) != std::string_view::npos);
  return 0;
}
