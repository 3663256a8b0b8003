/*
 * Turns a typed "/name args" line into a request to run a library prompt, and finds "{{ name }}"
 * slots in a text so that a form can ask for their values. slash_prompt_request cuts the line into
 * name and rest, looks the name up in a library snapshot and puts the rest where the prompt
 * expects it. prompt_form_from_text builds on prompt_placeholders, while first_placeholder_span
 * scans by itself and is looser about what counts as a slot. Nothing here keeps state between
 * calls.
 */
#include "agent/session/prompt_run.h"

#include <algorithm>

#include "drav/core/unicode.h"
#include "drav/core/utf8.h"

namespace drav::agent {

namespace {

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Blanks inside a name rule it out, so "{{ user-name }}" counts once trimmed and "{{ a b }}" does
// not.
bool placeholder_name(std::string_view name) {
  if (name.empty()) return false;
  for (std::size_t i = 0; i < name.size();) {
    const auto d = core::decode_utf8_char(name, i);
    const char32_t c = d.code_point;
    const bool ok = c == '-' || c == '_' || core::is_alphanumeric(c);
    if (!ok) return false;
    // A decoded length of zero still moves one byte on, or the loop would never end.
    i += d.length ? d.length : 1;
  }
  return true;
}

}  // namespace

std::optional<library::SlashPromptRequest> slash_prompt_request(std::string_view typed,
                                                                const library::LibraryItems& items) {
  const auto text = core::trim(typed);
  if (!text.starts_with('/') || text.size() == 1 || !items) return std::nullopt;
  std::size_t end = 1;
  std::size_t rest_at = text.size();
  while (end < text.size()) {
    const auto d = core::decode_utf8_char(text, end);
    if (is_unicode_space(d.code_point)) {
      // Without a space rest_at stays at the end and the rest is empty. For "/fix  a b" end is 4
      // and rest_at 5, which gives the name "fix" and, after trimming, the rest "a b".
      rest_at = end + (d.length ? d.length : 1);
      break;
    }
    end += d.length ? d.length : 1;
  }
  if (end == 1) return std::nullopt;
  library::SlashPromptRequest req;
  req.name = std::string(text.substr(1, end - 1));
  // A built-in command wins over a library prompt of the same name.
  if (is_builtin_slash_command("/" + req.name)) return std::nullopt;
  const library::LibraryItem* prompt = library::usable_prompts(*items, req.name);
  if (!prompt) return std::nullopt;
  req.items = items;
  std::string rest(rest_at < text.size() ? core::trim(text.substr(rest_at)) : std::string_view{});
  if (rest.empty()) return req;
  if (prompt->inputs.empty()) {
    req.extra = std::move(rest);
  } else {
    auto it = std::find_if(prompt->inputs.begin(), prompt->inputs.end(),
                           [](const library::PromptInput& i) { return i.required; });
    // The whole rest goes to one input and is never split: with an optional "tone" before a
    // required "file", "/fix a b" sets file to "a b".
    req.values[(it != prompt->inputs.end() ? *it : prompt->inputs.front()).name] = std::move(rest);
  }
  return req;
}

std::vector<std::string> prompt_placeholders(std::string_view body) {
  std::vector<std::string> names;
  std::size_t at = 0;
  for (;;) {
    const auto open = body.find("{{", at);
    if (open == std::string_view::npos) break;
    const auto close = body.find("}}", open + 2);
    if (close == std::string_view::npos) break;
    const auto name = core::trim(body.substr(open + 2, close - open - 2));
    if (placeholder_name(name) && std::find(names.begin(), names.end(), name) == names.end()) names.emplace_back(name);
    // The search goes on behind the closing braces even when the name was rejected or already
    // listed.
    at = close + 2;
  }
  return names;
}

std::optional<PromptForm> prompt_form_from_text(std::string_view title, std::string_view body) {
  auto names = prompt_placeholders(body);
  if (names.empty()) return std::nullopt;
  PromptForm f;
  f.title = core::trim(title).empty() ? "Prompt" : std::string(core::trim(title));
  f.body = std::string(body);
  for (auto& n : names) f.inputs.push_back({std::move(n), {}, std::nullopt, true});
  return f;
}

// Counts code points, not bytes: in "é {{a}}" the span is [2, 7), although the first brace is at
// byte 3. The text between the braces is not checked as a name.
std::optional<std::pair<std::size_t, std::size_t>> first_placeholder_span(std::string_view text) {
  std::vector<char32_t> cs;
  for (std::size_t i = 0; i < text.size();) {
    const auto d = core::decode_utf8_char(text, i);
    cs.push_back(d.code_point);
    i += d.length ? d.length : 1;
  }
  // The first brace settles the form looked for: "{x} {{y}}" gives [0, 3), and an unclosed "{{"
  // gives nothing even if a single "}" follows.
  const auto open = std::find(cs.begin(), cs.end(), U'{');
  if (open == cs.end()) return std::nullopt;
  const auto start = static_cast<std::size_t>(open - cs.begin());
  if (start + 1 < cs.size() && cs[start + 1] == U'{') {
    for (std::size_t j = start + 2; j + 1 < cs.size(); ++j)
      if (cs[j] == U'}' && cs[j + 1] == U'}') return std::pair{start, j + 2};
    return std::nullopt;
  }
  for (std::size_t j = start + 1; j < cs.size(); ++j)
    if (cs[j] == U'}') return std::pair{start, j + 1};
  return std::nullopt;
}

}  // namespace drav::agent
