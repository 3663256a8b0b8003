/*
 * Finds a prompt's body, works out its inputs and fills its {{name}} placeholders. A body comes
 * from the built-in table, the cache or a file, which is JSON or Markdown with front matter. A
 * slash request picks an item by name, loads and fills it, and ends as ready text, a form of
 * inputs to ask for, or a failure sentence. Loading reports failure as a list of missing names,
 * and an empty list there means the body could not be had. The cache is shared between threads
 * under one lock.
 */
#include "library/prompt.h"

#include <unistd.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "drav/core/atomic_file.h"
#include "drav/core/channel.h"
#include "drav/core/file_read.h"
#include "drav/core/regex.h"
#include "drav/core/unicode.h"
#include "library/frontmatter.h"
#include "library/starter_prompts.h"

namespace drav::library {
namespace fs = std::filesystem;
namespace {

// "{{ user.name }}" captures "user.name", while "{{first name}}" does not match and stays in the
// body as plain text. The name characters must stay in step with valid_input_name.
const core::Regex& placeholder_regex() {
  static const core::Regex re = core::Regex::must(R"(\{\{\s*([A-Za-z0-9_.\-]+)\s*\}\})");
  return re;
}

// An input named outside these characters could never be matched by a placeholder, so parsing
// drops it.
bool valid_input_name(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
           c == '-';
  });
}

// Null, lists, maps and blanks all give nothing, so a front_matter_find result can be passed
// straight in.
std::optional<std::string> nonblank_text(const FrontMatterValue* v) {
  if (!v || !v->text()) return std::nullopt;
  const std::string_view t = core::trim(*v->text());
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

// An item is either a bare name or a map with a "name". One without a usable name is dropped,
// whatever else it holds.
std::optional<PromptInput> declared_input(const FrontMatterValue& item) {
  PromptInput in;
  if (const std::string* t = item.text()) {
    const std::string_view name = core::trim(*t);
    if (name.empty()) return std::nullopt;
    in.name = std::string(name);
    return in;
  }
  const FrontMatterValue::Map* m = item.map();
  if (!m) return std::nullopt;
  in.default_value = nonblank_text(front_matter_find(m->entries, "default"));
  // Having a default makes an input optional unless "required" says otherwise. Only the exact
  // words "no" and "false" switch it off; other text that is not blank means required.
  in.required = !in.default_value;
  if (auto req = nonblank_text(front_matter_find(m->entries, "required")))
    in.required = !(*req == "no" || *req == "false");
  auto name = nonblank_text(front_matter_find(m->entries, "name"));
  if (!name) return std::nullopt;
  in.name = std::move(*name);
  in.description = nonblank_text(front_matter_find(m->entries, "description"));
  return in;
}

// Bodies are held as shared constant text, so a reader keeps its copy alive while another thread
// replaces the entry.
struct BodyCache {
  std::mutex lock;
  std::unordered_map<std::string, std::shared_ptr<const std::string>> bodies;
};

BodyCache& body_cache() {
  static BodyCache* cache = new BodyCache();  // outlives every thread that fills prompts
  return *cache;
}

// Only the pointer is copied under the lock; the caller copies the text after it is released.
std::shared_ptr<const std::string> cached_body(const std::string& key) {
  BodyCache& c = body_cache();
  std::lock_guard g(c.lock);
  const auto it = c.bodies.find(key);
  return it == c.bodies.end() ? nullptr : it->second;
}

}  // namespace

// Built-in prompts use neither the cache nor the disk. For the others a cached body wins without a
// look at the file, and a body read from disk here is not put in the cache.
std::optional<std::string> prompt_body(const LibraryItem& item) {
  if (item.source == LibrarySource::built_in) {
    for (const BuiltinPrompt& p : builtin_prompts()) {
      // The table is matched on the name in each prompt's own front matter, so each is parsed
      // until one fits.
      const ParsedPrompt parsed = parse_prompt_markdown(p.text);
      if (parsed.name && *parsed.name == item.name) return parsed.body;
    }
    return std::nullopt;
  }
  if (auto body = cached_body(prompt_cache_key(item))) return *body;
  if (!item.path) return std::nullopt;
  auto text = core::read_utf8_file(*item.path);
  if (!text) return std::nullopt;
  // The ending picks the format: "x.prompt.json" must parse as a prompt object, and any other file
  // is taken as Markdown.
  if (item.path->string().ends_with(".prompt.json")) {
    auto obj = PromptObj::deserialize(*text);
    if (!obj) return std::nullopt;
    return std::move(obj->body);
  }
  return parse_prompt_markdown(*text).body;
}

// The quoted names are the keys in the JSON file, so changing one breaks the match with files
// already written. Only "name" and "inputs" are marked as having a default.
const json::TypeDesc& json_desc(json::Tag<PromptObj>) {
  static const json::TypeDesc d = json::record<PromptObj>("PromptObj")
                                      .field<&PromptObj::title>("title")
                                      .field<&PromptObj::description>("description")
                                      .field<&PromptObj::body>("body")
                                      .field<&PromptObj::name>("name", json::defaulted, json::skip_if_empty)
                                      .field<&PromptObj::inputs>("inputs", json::defaulted, json::skip_if_empty)
                                      .done();
  return d;
}

Result<PromptObj> PromptObj::deserialize(std::string_view text) {
  auto r = json::from_json<PromptObj>(text);
  if (!r) return fail(r.error().text());
  return std::move(*r);
}

std::string PromptObj::serialize() const { return json::to_json_pretty(*this); }

// Names come in order of first appearance, once each: "{{b}} {{a}} {{b}}" gives b, then a.
std::vector<std::string> placeholder_names(std::string_view body) {
  std::vector<std::string> names;
  placeholder_regex().for_each(body, [&](const core::Match& m) {
    const std::string_view name = m.group(1);
    if (std::find(names.begin(), names.end(), name) == names.end()) names.emplace_back(name);
    return true;
  });
  return names;
}

// Declared inputs go in before the names found in the body, and the first of a name stays. With
// "city" declared and a body of "{{city}} {{day}}", city keeps its description and default, and
// day is added with a name alone.
ParsedPrompt parse_prompt_markdown(std::string_view text) {
  const SplitMarkdown split = split_front_matter(text);
  ParsedPrompt out;
  out.body = std::string(core::trim_end(split.body));
  out.name = front_matter_get(split.front_matter, "name");
  out.title = front_matter_get(split.front_matter, "title");
  out.description = front_matter_get(split.front_matter, "description");
  auto add = [&](PromptInput in) {
    if (!valid_input_name(in.name)) return;
    for (const PromptInput& e : out.inputs)
      if (e.name == in.name) return;
    out.inputs.push_back(std::move(in));
  };
  if (const FrontMatterValue* declared = front_matter_find(split.front_matter, "inputs")) {
    // A single text such as "inputs: topic" counts as one input. A map here matches neither branch
    // and adds nothing.
    if (declared->text()) {
      if (auto in = declared_input(*declared)) add(std::move(*in));
    } else if (const FrontMatterValue::List* list = declared->list()) {
      for (const FrontMatterValue& item : list->items)
        if (auto in = declared_input(item)) add(std::move(*in));
    }
  }
  for (std::string& name : placeholder_names(out.body)) {
    PromptInput in;
    in.name = std::move(name);
    add(std::move(in));
  }
  return out;
}

std::expected<void, std::error_code> write_prompt_object(const fs::path& path, const PromptObj& obj) {
  // Replaced whole, where a link leads, keeping the file's mode; a file this user may not write
  // stays as it is.
  core::AtomicWriteOptions how;
  how.reusable_temp = true;  // a write killed midway leaves one temporary, not one per write
  std::error_code ec;
  if (const fs::file_status st = fs::status(path, ec); !ec && fs::exists(st)) {
    // Asked outright because replacing a file depends on rights to its directory, so a read-only
    // file could otherwise be replaced.
    if (::access(path.c_str(), W_OK) != 0) return std::unexpected(std::error_code(errno, std::generic_category()));
    // Only the permission bits are carried over. A new file leaves the option at its default.
    how.mode = static_cast<mode_t>(st.permissions() & fs::perms::mask);
  }
  const core::WriteResult written = core::replace_file_atomically(path, obj.serialize(), how);
  // A failure without a system code becomes EIO, since an error code of 0 would read as success.
  if (!written) return std::unexpected(std::error_code(written.error().os_code ? written.error().os_code : EIO,
                                                       std::generic_category()));
  return {};
}

// A given value wins unless it is blank, then the declared default applies. The given text is
// returned untrimmed.
std::optional<std::string> resolve_prompt_input(const PromptValues& values, const std::vector<PromptInput>& inputs,
                                                std::string_view name) {
  if (const auto it = values.find(std::string(name)); it != values.end() && !core::trim(it->second).empty())
    return it->second;
  for (const PromptInput& in : inputs)
    if (in.name == name) return in.default_value;
  return std::nullopt;
}

// A required input with a default is never missing, because the default resolves it.
bool is_missing_input(const PromptValues& values, const std::vector<PromptInput>& inputs, const PromptInput& input) {
  return input.required && !resolve_prompt_input(values, inputs, input.name);
}

// An empty error list means the item is not a prompt or has no readable body; otherwise it names
// every missing input. fill_slash_prompt relies on that difference.
std::expected<std::string, MissingInputs> load_prompt_file(const LibraryItem& item, const PromptValues& values) {
  if (item.kind != LibraryKind::prompt) return std::unexpected(std::vector<std::string>{});
  const std::optional<std::string> body = prompt_body(item);
  if (!body) return std::unexpected(std::vector<std::string>{});
  std::vector<std::string> missing;
  for (const PromptInput& in : item.inputs)
    if (is_missing_input(values, item.inputs, in)) missing.push_back(in.name);
  if (!missing.empty()) return std::unexpected(std::move(missing));
  // Values are added to the output, not to the body being scanned, so a "{{x}}" inside a value is
  // not filled in turn. A placeholder with no value vanishes: "Hi {{who}}!" becomes "Hi !".
  return placeholder_regex().replace_all(*body, [&](const core::Match& m, std::string& out) {
    if (auto v = resolve_prompt_input(values, item.inputs, m.group(1))) out += *v;
    return true;
  });
}

// Storing and looking up must both use this key. The prefix keeps items without a path apart by
// name.
std::string prompt_cache_key(const LibraryItem& item) {
  if (!item.path) return "builtin:" + item.name;
  return item.path->string();
}

// The text is moved into its shared holder before locking, so the lock covers only the map change.
// An older body under the same key is replaced.
void cache_prompt_body(const LibraryItem& item, std::string body) {
  auto shared = std::make_shared<const std::string>(std::move(body));
  BodyCache& c = body_cache();
  std::lock_guard g(c.lock);
  c.bodies.insert_or_assign(prompt_cache_key(item), std::move(shared));
}

// The match is exact: the slash is needed, and case counts.
bool is_builtin_slash_command(std::string_view text) {
  static constexpr std::string_view kCommands[] = {
      "/drav",      "/plan",       "/model",         "/login",           "/signin",           "/logout",
      "/whoami",    "/signout",    "/account",       "/compact",         "/prompts",          "/explorer",
      "/open-file", "/always-ask", "/conversations", "/orchestrate-cli", "/orchestrate-agent"};
  return std::find(std::begin(kCommands), std::end(kCommands), text) != std::end(kCommands);
}

const LibraryItem* usable_prompts(const std::vector<LibraryItem>& items, std::string_view name) {
  // The last prompt of a name stands for it, even when that one is off.
  const LibraryItem* found = nullptr;
  for (const LibraryItem& it : items)
    if (it.kind == LibraryKind::prompt && it.name == name) found = &it;
  // A prompt named "plan" is refused because "/plan" is a command already. The pointer returned
  // leads into `items`, so it lasts only as long as that vector is left unchanged.
  if (!found || !found->enabled || is_builtin_slash_command("/" + found->name)) return nullptr;
  return found;
}

SlashPromptResult fill_slash_prompt(const SlashPromptRequest& request) {
  const std::string quoted = "\xE2\x80\x9C/" + request.name + "\xE2\x80\x9D";
  const LibraryItem* item = request.items ? usable_prompts(*request.items, request.name) : nullptr;
  if (!item) return slash_prompt::Failed{quoted + " is no longer an enabled prompt in your Library."};
  auto filled = load_prompt_file(*item, request.values);
  if (filled) {
    // A readable prompt can still come out blank, for instance when its body is one optional
    // placeholder with no value.
    if (core::trim(*filled).empty())
      return slash_prompt::Failed{quoted + " has no text to send \xE2\x80\x94 open it in Settings \xE2\x96\xB8 Library."};
    if (!request.extra) return slash_prompt::Ready{std::move(*filled)};
    // The end is trimmed so that one blank line separates the prompt from the extra text.
    return slash_prompt::Ready{std::string(core::trim_end(*filled)) + "\n\n" + *request.extra};
  }
  if (filled.error().empty()) return slash_prompt::Failed{"Drav could not read " + quoted + "."};
  slash_prompt::NeedsInputs needs;
  needs.name = item->name;
  const std::string_view title = item->title ? core::trim(*item->title) : std::string_view();
  needs.title = title.empty() ? "/" + item->name : std::string(title);
  // Every input is listed, not just the missing ones, so the form can show what was already given.
  // The default is offered only where the request has no value for that name.
  for (const PromptInput& in : item->inputs) {
    const auto given = request.values.find(in.name);
    std::string value = given != request.values.end() ? given->second : in.default_value.value_or("");
    needs.inputs.push_back({in.name, in.description.value_or(""), std::move(value), in.required});
  }
  return needs;
}

// The whole fill, any disk read included, runs on the calling thread, and one result is offered
// whatever the outcome.
void expand_slash_prompt(SlashPromptRequest request, core::Sender<SlashPromptResult> reply) {
  (void)reply.try_send(fill_slash_prompt(request));  // a caller gone since takes nothing
}

}  // namespace drav::library
