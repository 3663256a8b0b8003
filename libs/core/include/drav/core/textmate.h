#pragma once
// A TextMate grammar engine: grammars and themes in their JSON form, tokenised line by line
// with the rule stack carried across lines. No GUI; the Markdown code blocks and the PDF
// documents colour their code with it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drav/core/result.h"

namespace drav::core::textmate {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

enum FontStyle : std::uint8_t { kItalic = 1, kBold = 2, kUnderline = 4, kStrikethrough = 8 };

// A colour theme: tokenColors rules with their scope selectors, plus the editor defaults.
class Theme {
 public:
  struct Impl;
  explicit Theme(std::shared_ptr<Impl> impl);
  // The theme JSON (a "tokenColors" or "settings" array, optional "colors" with
  // editor.foreground/editor.background) under a name.
  static Result<std::shared_ptr<const Theme>> parse(std::string_view name, std::string_view json);
  const std::string& name() const;
  Rgb foreground() const;
  Rgb background() const;
  bool has_background() const;
  Impl& impl() const { return *impl_; }

 private:
  std::shared_ptr<Impl> impl_;
};

class Registry;

// A grammar compiled for one top-level scope; other scopes it includes come from its registry.
class Grammar {
 public:
  struct Impl;
  explicit Grammar(std::unique_ptr<Impl> impl);
  ~Grammar();
  const std::string& scope_name() const;
  const std::string& name() const;
  Impl& impl() const { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

// The rule stack between lines; cheap to copy, compared by identity of its contents.
class LineState {
 public:
  struct Node;
  LineState() = default;
  explicit LineState(std::shared_ptr<const Node> node) : node_(std::move(node)) {}
  const std::shared_ptr<const Node>& node() const { return node_; }
  bool is_initial() const { return node_ == nullptr; }
  // Same rules, same resolved end patterns, same scopes.
  bool operator==(const LineState& other) const;
  std::size_t hash() const;

 private:
  std::shared_ptr<const Node> node_;
};

struct TokenRun {
  std::size_t begin = 0, end = 0;  // byte offsets in the text given
  Rgb color;
  std::uint8_t font_style = 0;
  bool operator==(const TokenRun&) const = default;
};

struct ScopedToken {
  std::size_t begin = 0, end = 0;
  std::vector<std::string> scopes;
  Rgb color;
  std::uint8_t font_style = 0;
};

// Tokenises one line (without its line feed; the engine feeds it with one) from a state.
// `scoped` receives every token with its scopes when given; `runs` gets merged colour runs.
LineState tokenize_line(const Grammar& grammar, const Theme& theme, std::string_view line, const LineState& state,
                        std::vector<TokenRun>* runs, std::vector<ScopedToken>* scoped = nullptr,
                        std::size_t offset = 0);

// Every line of a text; runs cover the text (line feeds included) with offsets into it.
struct Highlighted {
  std::vector<TokenRun> runs;
  LineState end_state;
};
Highlighted highlight_text(const Grammar& grammar, const Theme& theme, std::string_view text,
                           const LineState& start = {});

// The runs of every line of `lines` (each without its line feed) from the initial state, as
// tokenize_line gives them (offsets within the line). Up to `threads` threads share the work:
// each takes a stretch of lines from a guessed start state, and a stretch whose guess was wrong
// is tokenised again from the true state until it meets a state its guess reached, so the
// result is the one-thread result exactly. Nothing when `stopped` (asked from several threads)
// answered true first.
std::optional<std::vector<std::vector<TokenRun>>> tokenize_lines(const Grammar& grammar, const Theme& theme,
                                                                 const std::vector<std::string_view>& lines,
                                                                 unsigned threads,
                                                                 const std::function<bool()>& stopped = {});

// Raw grammars by scope name; compiles a grammar once on first use, thread-safe.
class Registry {
 public:
  Registry();
  ~Registry();
  // Adds a grammar JSON and answers its scope name; `aliases` are extra lookup words.
  Result<std::string> add_grammar(std::string_view json, std::vector<std::string> aliases = {});
  // Adds a grammar known by its scope name and name, whose JSON is read only when it is first
  // looked up or included by another (a JSON that cannot be read, or names another scope, is
  // then logged and found as none). `json` must outlive the registry.
  void add_unread_grammar(std::string_view json, std::string scope_name, std::string name,
                          std::vector<std::string> aliases = {});
  // The scope names of the grammars read so far.
  std::vector<std::string> read_scopes() const;
  // By name, then by alias; ASCII case ignored. Null when none.
  const Grammar* find(std::string_view token) const;
  const Grammar* by_scope(std::string_view scope_name) const;
  struct Impl;
  Impl& impl() const { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

// Adds the built-in grammars to another registry (for grammars tried beside them), each read
// when first needed.
void add_builtin_grammars(Registry& registry);
// The grammars and themes built into the program (each read and compiled on first use, once
// per process).
const Registry& builtin_grammars();
// "base16-ocean.dark", "base16-ocean.light", "base16-mocha.dark", "Solarized (light)".
std::shared_ptr<const Theme> builtin_theme(std::string_view name);
std::vector<std::string> builtin_theme_names();

}  // namespace drav::core::textmate
