/*
 * Turns a typed slash line into a library prompt that is ready to send or still needs inputs, and
 * fills {{name}} placeholders in prompt bodies. library_prompts loads the candidates, and
 * run_library_prompt picks one through usable_prompts and assigns the typed text to an input.
 * prompt_placeholders decides which names count, and both prompt_form_from_text and
 * load_prompt_file rely on it, so a form asks for the same names that filling requires. No state
 * is kept between calls.
 */
#include "agent/prompt_run.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "agent/relay_client/tools/skill_library.h"
#include "library/prompt.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"

namespace drav::agent {

namespace {

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Accepts letters and digits of any script plus "-" and "_", so "{{b c}}" is no placeholder
// because of its space.
bool placeholder_name(std::string_view name) {
  if (name.empty()) return false;
  for (std::size_t i = 0; i < name.size();) {
    const auto d = core::decode_utf8_char(name, i);
    const char32_t c = d.code_point;
    const bool ok = c == '-' || c == '_' || core::is_alphanumeric(c);
    if (!ok) return false;
    // Steps at least one byte even if the decoder reports length zero, so the loop always ends;
    // the other decoding loops here do the same.
    i += d.length ? d.length : 1;
  }
  return true;
}

}  // namespace

// Expects the leading slash and compares exactly, so "/plan" matches but "/Plan" and "plan" do
// not.
bool is_builtin_slash_command(std::string_view text) {
  static constexpr std::string_view kCommands[] = {
      "/drav",      "/plan",       "/model",         "/login",           "/signin",           "/logout",
      "/whoami",    "/signout",    "/account",       "/compact",         "/prompts",          "/explorer",
      "/open-file", "/always-ask", "/conversations", "/orchestrate-cli", "/orchestrate-agent"};
  return std::find(std::begin(kCommands), std::end(kCommands), text) != std::end(kCommands);
}

std::optional<LibraryPrompt> usable_prompts(const std::vector<LibraryPrompt>& prompts, std::string_view name) {
  std::vector<const LibraryPrompt*> kept;
  for (const auto& p : prompts) {
    // For duplicate names the last entry wins, because the earlier one is removed before the new
    // one is added. The pointers refer into prompts, and only the final match is copied out.
    std::erase_if(kept, [&](const LibraryPrompt* k) { return k->name == p.name; });
    kept.push_back(&p);
  }
  std::erase_if(kept, [](const LibraryPrompt* k) { return is_builtin_slash_command("/" + k->name); });
  for (const auto* k : kept)
    if (k->name == name) return *k;
  return std::nullopt;
}

std::string prompt_title(const LibraryPrompt& p) {
  if (p.title && !core::trim(*p.title).empty()) return std::string(core::trim(*p.title));
  return "/" + p.name;
}

// Splits the line at its first space. For "/fix the bug", end stops at 4 and rest_at becomes 5,
// giving the name "fix" and the arguments "the bug". Built-in commands and unknown names yield
// NotAPrompt, leaving the text to the caller.
PromptRun run_library_prompt(std::string_view typed, const std::vector<LibraryPrompt>& prompts) {
  const auto text = core::trim(typed);
  if (!text.starts_with('/') || text.size() == 1) return prompt_run::NotAPrompt{};
  std::size_t end = 1;
  std::size_t rest_at = text.size();
  while (end < text.size()) {
    const auto d = core::decode_utf8_char(text, end);
    if (is_unicode_space(d.code_point)) {
      rest_at = end + (d.length ? d.length : 1);
      break;
    }
    end += d.length ? d.length : 1;
  }
  // A space straight after the slash, as in "/ fix", leaves no name.
  if (end == 1) return prompt_run::NotAPrompt{};
  const std::string name(text.substr(1, end - 1));
  const std::string args(rest_at < text.size() ? core::trim(text.substr(rest_at)) : std::string_view{});
  if (is_builtin_slash_command("/" + name)) return prompt_run::NotAPrompt{};
  const auto prompt = usable_prompts(prompts, name);
  if (!prompt) return prompt_run::NotAPrompt{};

  prompt_run::Ready ready{name, std::nullopt, {}};
  if (!args.empty()) {
    if (prompt->inputs.empty()) {
      ready.extra = args;
    } else {
      // All the typed text goes to one input: the first required one, or the first of all if none
      // is required. It is not divided among several inputs.
      auto it = std::find_if(prompt->inputs.begin(), prompt->inputs.end(), [](const PromptInput& i) { return i.required; });
      ready.inputs[(it != prompt->inputs.end() ? *it : prompt->inputs.front()).name] = args;
    }
  }
  for (const auto& in : prompt->inputs) {
    // Only a required input without a default can hold the prompt back. The first such gap returns
    // every input, with values already typed, so that none of them is lost.
    if (!in.required || in.default_value) continue;
    auto v = ready.inputs.find(in.name);
    if (v == ready.inputs.end() || core::trim(v->second).empty()) {
      prompt_run::NeedsInputs needs{prompt->name, prompt_title(*prompt), {}};
      for (const auto& i : prompt->inputs) {
        auto got = ready.inputs.find(i.name);
        needs.inputs.emplace_back(i, got == ready.inputs.end() ? std::string() : got->second);
      }
      return needs;
    }
  }
  return ready;
}

std::string missing_inputs_notice(const prompt_run::NeedsInputs& n) {
  std::vector<std::string> missing;
  for (const auto& [input, value] : n.inputs)
    if (input.required && core::trim(value).empty()) missing.push_back(input.name);
  const std::string prompt = "/" + n.name;
  if (missing.size() == 1)
    return fmt::format("\xE2\x80\x9C{0}\xE2\x80\x9D needs a value for {1} \xE2\x80\x94 send it as {0} <{1}>. Nothing was sent.",
                       prompt, missing[0]);
  // Reached when no required input is blank, so there is no name to put in the message.
  if (missing.empty()) return fmt::format("\xE2\x80\x9C{}\xE2\x80\x9D could not run \xE2\x80\x94 try again.", prompt);
  std::string names;
  for (const auto& m : missing) names += (names.empty() ? "" : ", ") + m;
  return fmt::format(
      "\xE2\x80\x9C{}\xE2\x80\x9D needs values for {} \xE2\x80\x94 run it from the prompt picker to fill them in. Nothing was sent.",
      prompt, names);
}

// Returns names in order of first appearance, trimmed and without repeats: "{{a}} {{ a }} {{b}}"
// gives a, b. An opening "{{" without a later "}}" ends the scan.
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
  // Text carries no descriptions or defaults, so each input is made required with both left empty.
  for (auto& n : names) f.inputs.push_back({std::move(n), {}, std::nullopt, true});
  return f;
}

// Positions count code points, not bytes, and the end is exclusive. For "é {{x}}" the result is 2
// to 7, though in bytes it would be 3 to 8. A single-brace "{x}" is accepted too, giving 0 to 3.
std::optional<std::pair<std::size_t, std::size_t>> first_placeholder_span(std::string_view text) {
  std::vector<char32_t> cs;
  for (std::size_t i = 0; i < text.size();) {
    const auto d = core::decode_utf8_char(text, i);
    cs.push_back(d.code_point);
    i += d.length ? d.length : 1;
  }
  const auto open = std::find(cs.begin(), cs.end(), U'{');
  if (open == cs.end()) return std::nullopt;
  const auto start = static_cast<std::size_t>(open - cs.begin());
  // The first "{" decides the form: if it opens a "{{" that is never closed, nothing is returned,
  // even when a later single-brace span would match.
  if (start + 1 < cs.size() && cs[start + 1] == U'{') {
    for (std::size_t j = start + 2; j + 1 < cs.size(); ++j)
      if (cs[j] == U'}' && cs[j + 1] == U'}') return std::pair{start, j + 2};
    return std::nullopt;
  }
  for (std::size_t j = start + 1; j < cs.size(); ++j)
    if (cs[j] == U'}') return std::pair{start, j + 1};
  return std::nullopt;
}

// Checks all placeholders before building any output, so the caller gets either the complete text
// or the full list of names with absent or blank values.
std::expected<std::string, std::vector<std::string>> load_prompt_file(std::string_view body,
                                                                      const std::map<std::string, std::string>& inputs) {
  std::vector<std::string> missing;
  for (const auto& n : prompt_placeholders(body)) {
    auto v = inputs.find(n);
    if (v == inputs.end() || core::trim(v->second).empty()) missing.push_back(n);
  }
  if (!missing.empty()) return std::unexpected(std::move(missing));
  std::string out;
  std::size_t at = 0;
  for (;;) {
    const auto open = body.find("{{", at);
    // With no "{{" left, close is npos as well, so one test covers both cases and copies the
    // remaining text unchanged.
    const auto close = open == std::string_view::npos ? open : body.find("}}", open + 2);
    if (close == std::string_view::npos) {
      out += body.substr(at);
      break;
    }
    const auto name = core::trim(body.substr(open + 2, close - open - 2));
    out += body.substr(at, open - at);
    auto v = placeholder_name(name) ? inputs.find(std::string(name)) : inputs.end();
    // Values go in as given, untrimmed, and are not scanned again, so a "{{x}}" inside a value
    // stays literal. Braces around something that is not a valid name are copied through as
    // written.
    if (v != inputs.end()) out += v->second;
    else out += body.substr(open, close + 2 - open);
    at = close + 2;
  }
  return out;
}

// Disabled items and prompts whose body cannot be obtained are left out one by one, while a
// library that does not load gives an empty list.
std::vector<LibraryPrompt> library_prompts(const std::filesystem::path& folder) {
  std::vector<LibraryPrompt> out;
  const auto index = relay::load_library_shared(folder);
  if (!index) return out;
  for (const auto& it : *index->items) {
    if (it.kind != relay::LibraryKind::prompt || !it.enabled) continue;
    auto body = library::prompt_body(it);
    if (!body) continue;
    LibraryPrompt p{it.name, it.title, std::move(*body), {}};
    for (const auto& in : it.inputs)
      p.inputs.push_back({in.name, in.description.value_or(""), in.default_value, in.required});
    out.push_back(std::move(p));
  }
  return out;
}

std::optional<std::string> read_text_file(const std::filesystem::path& path) {
  // Binary mode keeps line endings as they are in the file.
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  // Only the input stream is checked: copying an empty file sets the fail bit on s, yet must still
  // return an empty string.
  if (in.bad()) return std::nullopt;
  return s.str();
}

}  // namespace drav::agent
