// The forgiving front-matter reader of shared prompts and skills: key lines between two lines
// of three hyphens, never a failure.
#include "agent/relay_client/team_shared/team_shared_library_share.h"
#include "drav/core/json/value.h"
#include "drav/core/unicode.h"

namespace drav::relay {

// Without an opening hyphen line at the very start, or without a closing one, the whole text after
// any byte order marks becomes the body.
FrontMatter split_shared_front_matter(std::string_view text) {
  FrontMatter fm;
  static constexpr std::string_view kBom = "\xEF\xBB\xBF";
  while (text.starts_with(kBom)) text.remove_prefix(kBom.size());
  const bool opens = text.starts_with("---\n") || text.starts_with("---\r\n");
  // The search starts right after the opening hyphens, so the newline there can also begin the
  // closing line: "---\n---\nHi" has no keys and the body "Hi".
  const std::size_t close = opens ? text.find("\n---", 3) : std::string_view::npos;
  if (close == std::string_view::npos) {
    fm.body = std::string(text);
    return fm;
  }
  const std::size_t after = text.find('\n', close + 4);
  fm.body = after == std::string_view::npos ? std::string() : std::string(text.substr(after + 1));

  std::string_view rest = text.substr(3, close - 3);
  while (true) {
    const std::size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    while (line.ends_with('\r')) line.remove_suffix(1);
    const std::string_view visible = core::trim_start(line);
    if (!core::trim(line).empty() && !visible.starts_with('#')) {
      // An indented or hyphen line is added, with its indentation, to the latest key that had no
      // value; before any such key it is dropped.
      if (line.front() == ' ' || line.front() == '\t' || line.front() == '-') {
        if (!fm.blocks.empty()) fm.blocks.back().second.emplace_back(line);
      } else if (const std::size_t colon = line.find(':'); colon != std::string_view::npos) {
        // Only the first colon splits: "at: 10:30" gives the key "at" and the value "10:30". A
        // repeated scalar key keeps its last value.
        std::string key(core::trim(line.substr(0, colon)));
        const std::string_view value = core::trim(line.substr(colon + 1));
        if (value.empty())
          fm.blocks.push_back({std::move(key), {}});
        else
          fm.scalars[std::move(key)] = std::string(value);
      }
    }
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  return fm;
}

std::string unquote_scalar(std::string_view text) {
  const std::string_view t = core::trim(text);
  if (t.size() >= 2 && t.front() == '"' && t.back() == '"') {
    // Reading the text as a JSON string decodes its escapes; if that fails, only the outer quotes
    // are removed.
    if (auto v = json::parse_value(t); v && v->is_string()) return v->get<std::string>();
    return std::string(t.substr(1, t.size() - 2));
  }
  if (t.size() >= 2 && t.front() == '\'' && t.back() == '\'') {
    const std::string_view inner = t.substr(1, t.size() - 2);
    std::string out;
    for (std::size_t i = 0; i < inner.size(); ++i) {
      out += inner[i];
      // Skips the second of two quotes in a row, so 'it''s' gives it's.
      if (inner[i] == '\'' && i + 1 < inner.size() && inner[i + 1] == '\'') ++i;
    }
    return out;
  }
  return std::string(t);
}

}  // namespace drav::relay
