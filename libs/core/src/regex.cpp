/*
 * Compiles patterns with PCRE2 and runs them over string views for testing, searching, iterating
 * and replacing. Compilation builds a shared Impl holding the code, the match context and its
 * limits, while match data and JIT stack belong to the calling thread. Searches go through run,
 * which copies PCRE2's offsets into a Match; for_each builds iteration on it, and find_all, count
 * and replace_all build on for_each. A Match keeps a pointer to the Regex that produced it, so
 * looking up a group by name needs that object still alive at the same address.
 */
#include "drav/core/regex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstdio>
#include <cstdlib>

namespace drav::core {

// Members are filled in one by one during compile, so the destructor has to cope with a half-built
// object when compile returns early.
struct Regex::Impl {
  std::string pattern;
  pcre2_code* code = nullptr;
  pcre2_match_context* mctx = nullptr;
  std::uint32_t capture_count = 0;
  bool jit = false;

  ~Impl() {
    if (mctx != nullptr) pcre2_match_context_free(mctx);
    if (code != nullptr) pcre2_code_free(code);
  }
};

namespace {

// Per-thread scratch: match data big enough for the widest pattern seen on this
// thread, and a JIT stack that can grow for lazy scans over long subjects.
struct ThreadScratch {
  pcre2_match_data* data = nullptr;
  std::uint32_t pairs = 0;
  pcre2_jit_stack* jit_stack = nullptr;

  ~ThreadScratch() {
    if (data != nullptr) pcre2_match_data_free(data);
    if (jit_stack != nullptr) pcre2_jit_stack_free(jit_stack);
  }

  // Returns match data with room for at least need offset pairs. Growing frees the old block, so a
  // pointer or ovector from an earlier call must not be used after the next one.
  pcre2_match_data* get(std::uint32_t need) {
    if (data == nullptr || pairs < need) {
      if (data != nullptr) pcre2_match_data_free(data);
      pairs = need < 16 ? 16 : need;
      data = pcre2_match_data_create(pairs, nullptr);
    }
    return data;
  }
};

thread_local ThreadScratch t_scratch;

// PCRE2 calls this at match time, so the stack belongs to the thread running the match and not to
// the one that compiled the pattern. It is created on first use.
pcre2_jit_stack* thread_jit_stack(void*) {
  if (t_scratch.jit_stack == nullptr) {
    t_scratch.jit_stack = pcre2_jit_stack_create(32 * 1024, 16 * 1024 * 1024, nullptr);
  }
  return t_scratch.jit_stack;
}

std::string pcre2_message(int code) {
  PCRE2_UCHAR buf[256];
  int n = pcre2_get_error_message(code, buf, sizeof buf);
  if (n < 0) return "regex error " + std::to_string(code);
  return std::string(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
}

// Next start position after an empty match: one whole UTF-8 character on.
std::size_t next_char(std::string_view s, std::size_t pos) {
  // Steps past the lead byte, then past continuation bytes (10xxxxxx). For "é" (C3 A9) position 0
  // becomes 2. At the end of the subject it returns size + 1, which is what ends the loop in
  // for_each.
  ++pos;
  while (pos < s.size() && (static_cast<unsigned char>(s[pos]) & 0xC0) == 0x80) ++pos;
  return pos;
}

}  // namespace

bool Match::has_group(std::size_t i) const {
  // Slots 2i and 2i+1 hold the start and end of group i. With three pairs (six slots), i = 2 needs
  // slot 5 and passes, while i = 3 needs slot 7 and is rejected.
  return 2 * i + 1 < offsets_.size() && offsets_[2 * i] != npos;
}
std::size_t Match::group_start(std::size_t i) const {
  return has_group(i) ? offsets_[2 * i] : npos;
}
std::size_t Match::group_end(std::size_t i) const {
  return has_group(i) ? offsets_[2 * i + 1] : npos;
}
// An unset group and a group that matched nothing both give an empty view; group_opt tells them
// apart.
std::string_view Match::group(std::size_t i) const {
  if (!has_group(i)) return {};
  return subject_.substr(offsets_[2 * i], offsets_[2 * i + 1] - offsets_[2 * i]);
}
std::optional<std::string_view> Match::group_opt(std::size_t i) const {
  if (!has_group(i)) return std::nullopt;
  return group(i);
}
std::string_view Match::group(std::string_view name) const {
  if (regex_ == nullptr) return {};
  int idx = regex_->group_index(name);
  if (idx < 0) return {};
  return group(static_cast<std::size_t>(idx));
}

Result<Regex> Regex::compile(std::string_view pattern, const RegexOptions& options) {
  auto impl = std::make_shared<Impl>();
  impl->pattern.assign(pattern);

  std::uint32_t flags = PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF | PCRE2_DOLLAR_ENDONLY;
  if (options.caseless) flags |= PCRE2_CASELESS;
  if (options.multiline) flags |= PCRE2_MULTILINE;
  if (options.dotall) flags |= PCRE2_DOTALL;
  if (options.extended) flags |= PCRE2_EXTENDED;
  // A literal pattern takes only a few options; the class and anchor ones mean nothing.
  if (options.literal) flags = (flags & ~(PCRE2_UCP | PCRE2_DOLLAR_ENDONLY | PCRE2_MULTILINE |
                                          PCRE2_DOTALL | PCRE2_EXTENDED)) | PCRE2_LITERAL;

  pcre2_compile_context* cctx = pcre2_compile_context_create(nullptr);
  if (cctx == nullptr) return fail("regex: out of memory", IoKind::OutOfMemory);
  // Fixes the newline convention, which steers dot and the line anchors, so results don't depend
  // on how PCRE2 was built.
  pcre2_set_newline(cctx, PCRE2_NEWLINE_LF);
  pcre2_set_bsr(cctx, PCRE2_BSR_UNICODE);

  int err = 0;
  PCRE2_SIZE err_off = 0;
  impl->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), flags,
                             &err, &err_off, cctx);
  pcre2_compile_context_free(cctx);
  if (impl->code == nullptr) {
    return fail("regex: " + pcre2_message(err) + " at offset " + std::to_string(err_off),
                IoKind::InvalidInput);
  }
  pcre2_pattern_info(impl->code, PCRE2_INFO_CAPTURECOUNT, &impl->capture_count);
  // A JIT failure is not an error: pcre2_match falls back to the interpreter.
  impl->jit = pcre2_jit_compile(impl->code, PCRE2_JIT_COMPLETE) == 0;

  impl->mctx = pcre2_match_context_create(nullptr);
  if (impl->mctx == nullptr) return fail("regex: out of memory", IoKind::OutOfMemory);
  // These bound the work of a runaway pattern. JIT matching heeds the match limit but ignores the
  // depth and heap limits, which act on the interpreter.
  pcre2_set_match_limit(impl->mctx, options.match_limit);
  pcre2_set_depth_limit(impl->mctx, options.depth_limit);
  pcre2_set_heap_limit(impl->mctx, options.heap_limit_kib);
  if (impl->jit) pcre2_jit_stack_assign(impl->mctx, thread_jit_stack, nullptr);
  return Regex(std::move(impl));
}

Regex Regex::must(std::string_view pattern, const RegexOptions& options) {
  auto r = compile(pattern, options);
  if (!r) {
    std::fprintf(stderr, "fixed regex %.*s does not compile: %s\n",
                 static_cast<int>(pattern.size()), pattern.data(), r.error().message.c_str());
    std::abort();
  }
  return std::move(*r);
}

// The result is meant for a pattern compiled without the literal option, where the added
// backslashes would be matched as text. "a.b" becomes "a\.b". Space and # are escaped so the text
// also survives extended mode.
std::string Regex::escape(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (char c : text) {
    switch (c) {
      case '\\': case '^': case '$': case '.': case '|': case '?': case '*': case '+':
      case '(': case ')': case '[': case ']': case '{': case '}': case '-': case '#':
      case ' ': case '/':
        out.push_back('\\');
        out.push_back(c);
        break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\0': out += "\\x{0}"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

Regex::~Regex() = default;

const std::string& Regex::pattern() const { return impl_->pattern; }
std::size_t Regex::group_count() const { return impl_->capture_count; }

int Regex::group_index(std::string_view name) const {
  // PCRE2 expects a NUL-terminated name, which a string_view does not promise.
  std::string n(name);
  int idx = pcre2_substring_number_from_name(impl_->code, reinterpret_cast<PCRE2_SPTR>(n.c_str()));
  return idx < 0 ? -1 : idx;
}

// False covers a start past the end, failed scratch allocation, no match and a PCRE2 error alike;
// m is then left untouched.
bool Regex::run(std::string_view subject, std::size_t start, std::uint32_t flags,
                Match& m) const {
  if (start > subject.size()) return false;
  const Impl& im = *impl_;
  // One pair more than the capture count, since pair 0 is the whole match.
  pcre2_match_data* md = t_scratch.get(im.capture_count + 1);
  if (md == nullptr) return false;
  int rc = pcre2_match(im.code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(),
                       start, flags, md, im.mctx);
  if (rc < 0) return false;  // no match, or a limit was hit
  const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
  std::size_t pairs = im.capture_count + 1;
  m.subject_ = subject;
  m.regex_ = this;
  m.offsets_.resize(2 * pairs);
  // For (a)|(b), subject "b" gives rc 3 with group 1 unset, while "a" gives rc 2, so group 2 is
  // ruled out by index. Copying the offsets also lets a for_each callback run another regex on
  // this thread, reusing the scratch.
  for (std::size_t i = 0; i < pairs; ++i) {
    // Groups beyond rc did not take part; PCRE2 leaves them unset.
    bool set = static_cast<int>(i) < rc && ov[2 * i] != PCRE2_UNSET;
    m.offsets_[2 * i] = set ? ov[2 * i] : Match::npos;
    m.offsets_[2 * i + 1] = set ? ov[2 * i + 1] : Match::npos;
  }
  // \K can put the start after the end; keep the pair ordered.
  if (m.offsets_[0] > m.offsets_[1]) m.offsets_[0] = m.offsets_[1];
  return true;
}

bool Regex::is_match(std::string_view subject, std::size_t start) const {
  Match m;
  return run(subject, start, 0, m);
}

// The whole subject is passed with an offset, not a trimmed view, so lookbehind and ^ still see
// the text before start.
std::optional<Match> Regex::find(std::string_view subject, std::size_t start) const {
  Match m;
  if (!run(subject, start, 0, m)) return std::nullopt;
  return m;
}

std::optional<Match> Regex::match_at(std::string_view subject, std::size_t start) const {
  Match m;
  if (!run(subject, start, PCRE2_ANCHORED, m)) return std::nullopt;
  return m;
}

// The same Match is reused for each call, so fn must copy what it wants to keep. Returning false
// stops the scan, with that match still counted.
std::size_t Regex::for_each(std::string_view subject, FnRef<bool(const Match&)> fn) const {
  Match m;
  std::size_t pos = 0;
  std::size_t visited = 0;
  std::uint32_t flags = 0;
  while (pos <= subject.size()) {
    if (!run(subject, pos, flags, m)) {
      if (flags == 0) break;
      // The empty match could not be followed by a non-empty one here: step on.
      flags = 0;
      pos = next_char(subject, pos);
      continue;
    }
    ++visited;
    if (!fn(m)) break;
    pos = m.end();
    // After an empty match, retry at the same place for a non-empty one before moving on;
    // otherwise the loop would find the same empty match forever. a* on "baa" visits 0-0, 1-3 and
    // 3-3.
    flags = m.start() == m.end() ? (PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED) : 0;
  }
  return visited;
}

std::vector<Match> Regex::find_all(std::string_view subject) const {
  std::vector<Match> out;
  for_each(subject, [&](const Match& m) {
    out.push_back(m);
    return true;
  });
  return out;
}

std::size_t Regex::count(std::string_view subject) const {
  return for_each(subject, [](const Match&) { return true; });
}

// The replacement is inserted as it stands; group references in it are not expanded.
std::string Regex::replace_all(std::string_view subject, std::string_view replacement,
                               std::size_t* replaced) const {
  return replace_all(
      subject,
      [&](const Match&, std::string& out) {
        out.append(replacement);
        return true;
      },
      replaced);
}

std::string Regex::replace_all(std::string_view subject,
                               FnRef<bool(const Match&, std::string& out)> fn,
                               std::size_t* replaced) const {
  std::string out;
  std::size_t copied = 0;
  std::size_t n = 0;
  bool any = false;
  for_each(subject, [&](const Match& m) {
    if (!any) {
      out.reserve(subject.size());
      any = true;
    }
    out.append(subject.substr(copied, m.start() - copied));
    // Remembers where fn's output begins, so that when fn declines, whatever it appended is
    // dropped and the matched text put back. Declined matches are not counted in n.
    std::size_t mark = out.size();
    if (fn(m, out)) {
      ++n;
    } else {
      out.resize(mark);
      out.append(m.str());
    }
    copied = m.end();
    return true;
  });
  if (replaced != nullptr) *replaced = n;
  if (!any) return std::string(subject);
  // Adds the tail after the last match. Replacing a* with "-" in "baa" gives "-b--".
  out.append(subject.substr(copied));
  return out;
}

}  // namespace drav::core
