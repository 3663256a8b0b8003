// The grammars and themes compiled into the program: npm tm-grammars and tm-themes (installed
// from their lock file by scripts/install-deps) and our three base16 themes.
#include <algorithm>
#include <mutex>

#include "drav/core/embed.h"
#include "drav/core/log.h"
#include "drav/core/textmate.h"

// For rust this embeds grammars/rust.json under the name drav_tm_rust; DRAV_TM_ENTRY later takes
// its bounds from drav_tm_rust_begin and drav_tm_rust_end, so both macros must be given the same
// id.
#define DRAV_TM_GRAMMAR(id) DRAV_EMBED_FILE(drav_tm_##id, DRAV_TM_DIR "/grammars/" #id ".json")
// For a file whose name cannot be part of a C++ identifier, as the hyphen in cpp-macro cannot.
#define DRAV_TM_GRAMMAR_FILE(id, file) DRAV_EMBED_FILE(drav_tm_##id, DRAV_TM_DIR "/grammars/" file ".json")

DRAV_TM_GRAMMAR(rust)
DRAV_TM_GRAMMAR(python)
DRAV_TM_GRAMMAR(javascript)
DRAV_TM_GRAMMAR(typescript)
DRAV_TM_GRAMMAR(tsx)
DRAV_TM_GRAMMAR(jsx)
DRAV_TM_GRAMMAR(json)
DRAV_TM_GRAMMAR(shellscript)
DRAV_TM_GRAMMAR(yaml)
DRAV_TM_GRAMMAR(toml)
DRAV_TM_GRAMMAR(markdown)
DRAV_TM_GRAMMAR(c)
DRAV_TM_GRAMMAR(cpp)
DRAV_TM_GRAMMAR_FILE(cpp_macro, "cpp-macro")
DRAV_TM_GRAMMAR(regexp)
DRAV_TM_GRAMMAR(go)
DRAV_TM_GRAMMAR(java)
DRAV_TM_GRAMMAR(html)
DRAV_TM_GRAMMAR(css)
DRAV_TM_GRAMMAR(sql)
DRAV_TM_GRAMMAR(diff)
DRAV_EMBED_FILE(drav_tm_solarized_light, DRAV_TM_THEMES "/solarized-light.json")
DRAV_EMBED_FILE(drav_tm_ocean_dark, DRAV_TM_OWN_THEMES "/base16-ocean-dark.json")
DRAV_EMBED_FILE(drav_tm_ocean_light, DRAV_TM_OWN_THEMES "/base16-ocean-light.json")
DRAV_EMBED_FILE(drav_tm_mocha_dark, DRAV_TM_OWN_THEMES "/base16-mocha-dark.json")

namespace drav::core::textmate {
namespace {

// One embedded grammar as a row of the table below; begin and end bound its JSON, with end one
// past the last byte.
struct Embedded {
  const char* begin;
  const char* end;
  const char* scope;
  const char* name;
  std::vector<std::string> aliases;
};

// The id serves twice, in the symbol names and, as a string, as the grammar's name. An entry
// without further arguments gets an empty alias list.
#define DRAV_TM_ENTRY(id, scope, ...) Embedded{drav_tm_##id##_begin, drav_tm_##id##_end, scope, #id, {__VA_ARGS__}}

std::string_view bytes(const char* b, const char* e) { return {b, static_cast<std::size_t>(e - b)}; }

}  // namespace

// The scope given here must equal the scopeName inside the file: it is compared when the file is
// first read, and a grammar that differs is refused then, not here.
void add_builtin_grammars(Registry& registry) {
  // Their scope names and names as their files give them; a file is read only when its
  // grammar is first used (the review of Rust files reads Rust's alone).
  const Embedded all[] = {
      DRAV_TM_ENTRY(rust, "source.rust", "rs"),
      DRAV_TM_ENTRY(python, "source.python", "py", "pyw", "pyi"),
      DRAV_TM_ENTRY(javascript, "source.js", "js", "cjs", "mjs"),
      DRAV_TM_ENTRY(typescript, "source.ts", "ts", "cts", "mts"),
      DRAV_TM_ENTRY(tsx, "source.tsx"),
      DRAV_TM_ENTRY(jsx, "source.js.jsx"),
      DRAV_TM_ENTRY(json, "source.json", "jsonc"),
      DRAV_TM_ENTRY(shellscript, "source.shell", "bash", "sh", "shell", "zsh"),
      DRAV_TM_ENTRY(yaml, "source.yaml", "yml"),
      DRAV_TM_ENTRY(toml, "source.toml"),
      DRAV_TM_ENTRY(markdown, "text.html.markdown", "md"),
      DRAV_TM_ENTRY(c, "source.c", "h"),
      DRAV_TM_ENTRY(cpp, "source.cpp", "c++", "cc", "cxx", "hpp", "hh", "hxx"),
      DRAV_TM_ENTRY(cpp_macro, "source.cpp.embedded.macro"),
      DRAV_TM_ENTRY(regexp, "source.regexp.python"),
      DRAV_TM_ENTRY(go, "source.go"),
      DRAV_TM_ENTRY(java, "source.java"),
      DRAV_TM_ENTRY(html, "text.html.basic", "htm"),
      DRAV_TM_ENTRY(css, "source.css"),
      DRAV_TM_ENTRY(sql, "source.sql"),
      DRAV_TM_ENTRY(diff, "source.diff", "patch"),
  };
  for (const auto& e : all) {
    // The file is named cpp-macro, and so is its grammar.
    std::string name = e.name;
    std::replace(name.begin(), name.end(), '_', '-');
    registry.add_unread_grammar(bytes(e.begin, e.end), e.scope, std::move(name), e.aliases);
  }
}

// The static's initialiser runs once even when several threads call this first together, and later
// calls return the same registry.
const Registry& builtin_grammars() {
  static const Registry* registry = [] {
    auto* r = new Registry;  // lives for the process: worker threads may highlight while it exits
    add_builtin_grammars(*r);
    return r;
  }();
  return *registry;
}

// Names are compared exactly, case included, and an unknown one gives null. A theme is parsed when
// first asked for and then shared by all callers.
std::shared_ptr<const Theme> builtin_theme(std::string_view name) {
  struct Slot {
    const char* name;
    const char* begin;
    const char* end;
  };
  static const Slot slots[] = {
      {"base16-ocean.dark", drav_tm_ocean_dark_begin, drav_tm_ocean_dark_end},
      {"base16-ocean.light", drav_tm_ocean_light_begin, drav_tm_ocean_light_end},
      {"base16-mocha.dark", drav_tm_mocha_dark_begin, drav_tm_mocha_dark_end},
      {"Solarized (light)", drav_tm_solarized_light_begin, drav_tm_solarized_light_end},
  };
  static std::mutex mu;
  // Entry i is the parsed form of slots[i], null until it is needed.
  static std::shared_ptr<const Theme> parsed[std::size(slots)];
  for (std::size_t i = 0; i < std::size(slots); ++i) {
    if (name != slots[i].name) continue;
    // Held during the parse too, so two threads asking for the same theme do not both parse it.
    std::lock_guard lock(mu);
    if (!parsed[i]) {
      auto t = Theme::parse(slots[i].name, bytes(slots[i].begin, slots[i].end));
      if (!t) {
        log::warn("drav::textmate", t.error().message);
        // Nothing is stored on failure, so the next call parses again and logs again.
        return nullptr;
      }
      parsed[i] = *t;
    }
    return parsed[i];
  }
  return nullptr;
}

// These must stay equal to the names in the slots of builtin_theme, or a listed name would yield
// null.
std::vector<std::string> builtin_theme_names() {
  return {"base16-ocean.dark", "base16-ocean.light", "base16-mocha.dark", "Solarized (light)"};
}

}  // namespace drav::core::textmate
