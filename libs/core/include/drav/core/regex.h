#pragma once
// Compiled regular expressions (PCRE2, UTF + Unicode classes, JIT when available).
// A Regex is compiled once and may be used from any number of threads at once:
// match scratch space is kept per thread. Invalid UTF-8 in a subject never makes
// a call fail; those bytes simply never match a character.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "drav/core/result.h"

namespace drav::core {

struct RegexOptions {
  bool caseless = false;   // (?i)
  bool multiline = false;  // (?m): ^ and $ at line feeds only
  bool dotall = false;     // (?s)
  bool extended = false;   // (?x)
  bool literal = false;    // the pattern is plain text
  // Limits keep a pathological pattern/subject pair from running away; hitting one
  // counts as "no match".
  std::uint32_t match_limit = 50'000'000;
  std::uint32_t depth_limit = 100'000;
  std::uint32_t heap_limit_kib = 256 * 1024;
};

class Regex;

// One match: byte offsets into the subject it was found in. Views stay valid as long
// as the subject does.
class Match {
 public:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  std::size_t start() const { return offsets_.empty() ? npos : offsets_[0]; }
  std::size_t end() const { return offsets_.size() < 2 ? npos : offsets_[1]; }
  std::string_view str() const { return subject_.substr(start(), end() - start()); }
  // Number of capture groups of the pattern (group 0 not counted).
  std::size_t group_count() const { return offsets_.size() / 2 - (offsets_.empty() ? 0 : 1); }
  bool has_group(std::size_t i) const;
  std::size_t group_start(std::size_t i) const;
  std::size_t group_end(std::size_t i) const;
  // Empty view for a group that did not take part in the match.
  std::string_view group(std::size_t i) const;
  std::optional<std::string_view> group_opt(std::size_t i) const;
  std::string_view group(std::string_view name) const;
  std::string_view subject() const { return subject_; }

 private:
  friend class Regex;
  std::string_view subject_;
  std::vector<std::size_t> offsets_;  // pairs; npos for unset groups
  const Regex* regex_ = nullptr;
};

// A non-owning callable reference, so the header needs no <functional>.
template <class Sig>
class FnRef;
template <class R, class... A>
class FnRef<R(A...)> {
 public:
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, FnRef> &&
                                              std::is_invocable_r_v<R, F&, A...>>>
  FnRef(F&& f)  // NOLINT: implicit by design
      : obj_(const_cast<void*>(static_cast<const void*>(std::addressof(f)))),
        call_([](void* o, A... a) -> R {
          return (*static_cast<std::add_pointer_t<std::remove_reference_t<F>>>(o))(
              std::forward<A>(a)...);
        }) {}
  R operator()(A... a) const { return call_(obj_, std::forward<A>(a)...); }

 private:
  void* obj_;
  R (*call_)(void*, A...);
};

class Regex {
 public:
  static Result<Regex> compile(std::string_view pattern, const RegexOptions& options = {});
  // For patterns fixed in the program: a pattern that does not compile is a bug,
  // so this aborts with the compile error.
  static Regex must(std::string_view pattern, const RegexOptions& options = {});
  // The pattern text that matches `text` literally.
  static std::string escape(std::string_view text);

  Regex(const Regex&) = default;
  Regex(Regex&&) noexcept = default;
  Regex& operator=(const Regex&) = default;
  Regex& operator=(Regex&&) noexcept = default;
  ~Regex();

  const std::string& pattern() const;
  std::size_t group_count() const;
  // -1 when the pattern has no group of that name.
  int group_index(std::string_view name) const;

  bool is_match(std::string_view subject, std::size_t start = 0) const;
  std::optional<Match> find(std::string_view subject, std::size_t start = 0) const;
  // Whole-pattern match anchored at `start` (the match must begin there).
  std::optional<Match> match_at(std::string_view subject, std::size_t start) const;
  std::vector<Match> find_all(std::string_view subject) const;
  // Calls `fn` for each non-overlapping match, left to right; `fn` returns false to
  // stop. The Match passed in is reused between calls. Returns the matches visited.
  std::size_t for_each(std::string_view subject, FnRef<bool(const Match&)> fn) const;
  std::size_t count(std::string_view subject) const;

  // Replaces every match by `replacement` taken literally; *replaced gets the count.
  std::string replace_all(std::string_view subject, std::string_view replacement,
                          std::size_t* replaced = nullptr) const;
  // For each match `fn` either appends its replacement to `out` and returns true, or
  // returns false to keep the matched text as it was. *replaced counts the trues.
  std::string replace_all(std::string_view subject,
                          FnRef<bool(const Match&, std::string& out)> fn,
                          std::size_t* replaced = nullptr) const;

 private:
  struct Impl;
  explicit Regex(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
  bool run(std::string_view subject, std::size_t start, std::uint32_t flags, Match& m) const;
  std::shared_ptr<const Impl> impl_;
};

}  // namespace drav::core
