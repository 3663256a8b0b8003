/*
 * Decides whether typed text is a message or a shell command, whether it asks for parallel work,
 * and how many tokens attached PDFs add. The prompt path trims the text, splits it into words,
 * counts those found in a stop-word table, and weighs that share against whether the first word is
 * a known command. The PDF path decodes base64 and counts page objects, falling back to a guess
 * from the size. The word sets and base64 tables are built on first use and only read afterwards.
 */
#include "agent/context/classify.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <unordered_set>

#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "drav/platform/path_search.h"
#include "drav/shell/login_env.h"

namespace drav::agent {

namespace {

// Entries are lower case because is_known_command lowers the word before looking it up. The array
// size has to match the list: a slot left over would hold an empty view and turn the empty word
// into a command.
constexpr std::array<std::string_view, 71> BUILTIN_COMMAND_NAMES = {
    "cd",    "ls",     "ll",      "la",     "pwd",     "cat",     "echo",    "export",     "source", "alias",   "unalias",
    "grep",  "find",   "sed",     "awk",    "curl",    "wget",    "git",     "cargo",      "npm",    "npx",     "pnpm",
    "yarn",  "node",   "python",  "python3", "pip",    "pip3",    "go",      "rustc",      "make",   "cmake",   "docker",
    "kubectl", "ssh",  "scp",     "rsync",  "tar",     "zip",     "unzip",   "chmod",      "chown",  "mkdir",   "rmdir",
    "rm",    "cp",     "mv",      "touch",  "head",    "tail",    "less",    "more",       "man",    "which",   "whereis",
    "ps",    "top",    "htop",    "kill",   "killall", "sudo",    "apt",     "dnf",        "pacman", "brew",    "systemctl",
    "journalctl", "env", "printenv", "history", "clear"};

// Some entries, such as "find", "make" and "go", are command names as well. So "find the files"
// scores three of three and reads as a message, while "find src" scores one of two and stays a
// command. Entries need to be lower case and purely letters, since no other word is looked up.
constexpr std::array<std::string_view, 159> CLASSIFY_STOP_WORDS = {
    "the",       "a",        "an",       "is",       "are",      "was",     "were",     "be",       "been",     "do",
    "does",      "did",      "will",     "would",    "can",      "could",   "should",   "shall",    "may",      "might",
    "must",      "have",     "has",      "had",      "what",     "which",   "who",      "whom",     "whose",    "when",
    "where",     "why",      "how",      "this",     "that",     "these",   "those",    "there",    "here",     "and",
    "or",        "but",      "not",      "no",       "yes",      "if",      "then",     "else",     "for",      "to",
    "of",        "in",       "on",       "at",       "by",       "with",    "from",     "into",     "about",    "please",
    "me",        "my",       "our",      "your",     "their",    "his",     "her",      "its",      "we",       "you",
    "they",      "it",       "i",        "explain",  "show",     "tell",    "find",     "write",    "create",   "make",
    "build",     "fix",      "debug",    "help",     "add",      "remove",  "delete",   "update",   "change",   "refactor",
    "optimize",  "improve",  "review",   "summarize", "describe", "list",   "generate", "implement", "convert", "translate",
    "check",     "test",     "run",      "stop",     "start",    "install", "search",   "look",     "code",     "codebase",
    "file",      "files",    "function", "project",  "repo",     "repository", "stack", "tech",     "error",    "bug",
    "issue",     "problem",  "work",     "working",  "use",      "using",   "all",      "any",      "some",     "new",
    "old",       "best",     "way",      "thing",    "things",   "up",      "down",     "out",      "over",     "again",
    "more",      "less",     "very",     "just",     "like",     "want",    "need",     "get",      "give",     "go",
    "going",     "see",      "know",     "think",    "long",     "good",    "bad",      "wrong",    "right"};

// Worked out at compile time, so a longer entry widens the buffer in classify_prompt by itself. At
// present "repository" sets it to 10.
constexpr std::size_t kLongestStopWord = [] {
  std::size_t n = 0;
  for (auto w : CLASSIFY_STOP_WORDS) n = std::max(n, w.size());
  return n;
}();

// Consulted only for a lone word that is a known command: "go" is in both lists and counts as a
// reply, while a lone "ls" stays a command.
constexpr std::array<std::string_view, 24> kOneWordReplies = {
    "y",    "n",    "no",   "ok",   "go",   "yes",  "who",  "all",   "okay",   "sure",  "true",     "more",
    "less", "last", "wait", "done", "stop", "next", "skip", "both", "none", "false", "either", "continue"};

// Matched as substrings anywhere in the text, not as separate words, so "src/../lib" is a hit
// through "../". An empty entry would be found in every text.
constexpr std::array<std::string_view, 13> kShellTokens = {"|", "&&", "||", ">", "<", ";", "$(", "`", "~/", "./", "../",
                                                          "*", "--"};

// One hit here is enough for mentions_parallel_work. Entries are compared with lowered text and so
// must be lower case.
constexpr std::array<std::string_view, 16> kOrchestrationPhrases = {
    "orchestrate",   "multi-agent",     "multi agent",     "multiple agents",  "spawn worker",       "spawn agent",
    "spawn a worker", "spawn a team",   "team of agents",  "team of workers",  "agent team",         "worker agents",
    "coordinate workers", "coordinate agents", "subagents", "sub-agents"};
// These count only together with "in parallel", and as substrings, so "building" matches "build".
constexpr std::array<std::string_view, 8> kParallelVerbs = {"investigate", "fix",   "build",   "review",
                                                             "trace",       "debug", "analyze", "analyse"};
// One of these does not decide alone; mentions_parallel_work asks for two different ones.
constexpr std::array<std::string_view, 12> kParallelPhrases = {
    "in parallel",     "parallel investigation", "simultaneously", "concurrently",       "coordinate", "delegate",
    "divide the work", "split the work",         "divide and conquer", "workers",        "investigators", "multiple angles"};

// The set holds views, not copies, which stay valid because the arrays passed in are
// namespace-scope constants.
template <std::size_t N>
std::unordered_set<std::string_view> as_set(const std::array<std::string_view, N>& words) {
  return {words.begin(), words.end()};
}

const std::unordered_set<std::string_view>& builtin_commands() {
  static const auto s = as_set(BUILTIN_COMMAND_NAMES);
  return s;
}
// Every word of a prompt is looked up here, so the table is a small open-addressed one with
// a cheap hash rather than a node-based set.
class StopWordTable {
 public:
  // Linear probing: a word whose slot is taken moves on to the next one, wrapping from 511 to 0.
  // An empty view marks a free slot, and a repeated entry ends at its first copy.
  StopWordTable() {
    for (std::string_view w : CLASSIFY_STOP_WORDS) {
      std::size_t i = hash(w) & kMask;
      while (!slots_[i].empty() && slots_[i] != w) i = (i + 1) & kMask;
      slots_[i] = w;
    }
  }
  bool contains(std::string_view w) const {
    if (w.empty()) return false;
    // Takes the same steps as the insertion, so a stored word is met before the first free slot.
    // The loop has no bound of its own and ends because the table can never be full.
    for (std::size_t i = hash(w) & kMask;; i = (i + 1) & kMask) {
      if (slots_[i].empty()) return false;
      if (slots_[i] == w) return true;
    }
  }

 private:
  static constexpr std::size_t kSlots = 512;  // over three times the words, so probes stay short
  // Masking replaces a modulo only while kSlots is a power of two.
  static constexpr std::size_t kMask = kSlots - 1;
  // 159 words give 477; the list can grow to 170 words before kSlots has to be doubled.
  static_assert(CLASSIFY_STOP_WORDS.size() * 3 < kSlots);
  static std::size_t hash(std::string_view w) {
    std::uint64_t h = 14695981039346656037ull;
    for (const char c : w) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    // The mask keeps just the low nine bits, so higher bits are folded into them first.
    return static_cast<std::size_t>(h ^ (h >> 29));
  }
  std::array<std::string_view, kSlots> slots_{};
};

const StopWordTable& stop_words() {
  static const StopWordTable s;
  return s;
}

const std::set<std::string>& path_names() {
  static const std::function<std::optional<std::string>()> captured = [] { return shell::captured_path_var(); };
  return platform::path_command_names(captured);
}

// 9 to 13 are tab, line feed, vertical tab, form feed and carriage return.
bool ascii_space(unsigned char c) { return c == ' ' || (c >= 9 && c <= 13); }
bool ascii_letter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// ASCII goes without the Unicode tables: prompts are mostly plain English.
bool all_letters(std::string_view word) {
  if (word.empty()) return false;
  for (std::size_t i = 0; i < word.size();) {
    const auto b = static_cast<unsigned char>(word[i]);
    if (b < 0x80) {
      if (!ascii_letter(b)) return false;
      ++i;
      continue;
    }
    const auto d = core::decode_utf8_char(word, i);
    // No code point from 0x80 to 0xA9 is alphabetic, so the comparison spares those the table
    // lookup. Malformed UTF-8 disqualifies the whole word.
    if (!d.valid || d.code_point < 0xAA || !core::is_alphabetic(d.code_point)) return false;
    i += d.length;
  }
  return true;
}

void lower_word(std::string_view word, std::string& out) {
  if (std::all_of(word.begin(), word.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    out.assign(word);
    for (auto& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  } else {
    out = core::to_lower(word);
  }
}

// Calls `each` with every run of non-white-space, in order.
template <class F>
void for_each_word(std::string_view text, F&& each) {
  // npos means that the scan is not inside a word.
  std::size_t start = std::string_view::npos;
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    bool ws;
    std::size_t len = 1;
    if (b < 0x80) {
      ws = ascii_space(b);
    } else {
      const auto d = core::decode_utf8_char(text, i);
      ws = d.valid && core::is_white_space(d.code_point);
      // The scan must move at least one byte or it would never end. Malformed bytes are not white
      // space and stay part of the word.
      len = d.length ? d.length : 1;
    }
    if (ws && start != std::string_view::npos) {
      each(text.substr(start, i - start));
      start = std::string_view::npos;
    } else if (!ws && start == std::string_view::npos) {
      start = i;
    }
    i += len;
  }
  // Text ending inside a word has no white space to close it.
  if (start != std::string_view::npos) each(text.substr(start));
}

bool contains(std::string_view hay, std::string_view needle) { return hay.find(needle) != std::string_view::npos; }

std::array<std::int8_t, 256> make_b64_table() {
  std::array<std::int8_t, 256> t{};
  // The -1 also covers '=', so padding is refused wherever decode_base64 does not set it apart.
  t.fill(-1);
  constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < alphabet.size(); ++i) t[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
  return t;
}

bool is_pdf_space(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// Scans the raw bytes for "/Type", optional white space and "/Page". Page objects inside
// compressed streams are not visible this way, so a result of 0 does not mean a document without
// pages.
std::uint64_t count_page_objects(std::string_view d) {
  std::uint64_t count = 0;
  std::size_t i = 0;
  while (d.size() - i >= 11) {
    const auto at = d.find("/Type", i);
    if (at == std::string_view::npos || d.size() - at < 11) break;
    std::size_t j = at + 5;
    while (j < d.size() && is_pdf_space(static_cast<unsigned char>(d[j]))) ++j;
    const auto rest = d.substr(j);
    // "/Page" is a prefix of "/Pages", so the page-tree node has to be ruled out first or it would
    // count as a page.
    if (rest.starts_with("/Pages")) {
      i = j + 6;
    } else if (rest.starts_with("/Page")) {
      ++count;
      i = j + 5;
    } else {
      i = at + 1;
    }
  }
  return count;
}

}  // namespace

// On failure out is left empty, whatever it held before. Empty text is valid and decodes to
// nothing.
bool decode_base64(std::string_view text, std::string& out) {
  static const auto table = make_b64_table();
  // Each character's six bits already in place, so that a group of four is three loads and
  // three ors; a character outside the alphabet sets bit 24, checked once at the end.
  static const auto placed = [] {
    std::array<std::array<std::uint32_t, 256>, 4> q{};
    for (int k = 0; k < 4; ++k)
      for (int c = 0; c < 256; ++c)
        q[k][c] = table[c] < 0 ? 0x01000000u : std::uint32_t(table[c]) << (18 - 6 * k);
    return q;
  }();
  out.clear();
  if (text.size() % 4 != 0) return false;
  std::size_t pad = 0;
  if (!text.empty() && text.back() == '=') pad = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  // A padded last group stays out of the fast loop, where its '=' would set the error bit.
  const std::size_t full = text.empty() ? 0 : (pad ? text.size() - 4 : text.size());
  bool ok = true;
  // The size asked for is an upper bound; the lambda returns the length really written, or 0 on
  // failure.
  out.resize_and_overwrite(text.size() / 4 * 3, [&](char* o, std::size_t) {
    char* const begin = o;
    std::uint32_t bad = 0;
    for (std::size_t i = 0; i < full; i += 4) {
      const std::uint32_t v = placed[0][s[i]] | placed[1][s[i + 1]] | placed[2][s[i + 2]] | placed[3][s[i + 3]];
      bad |= v;
      o[0] = static_cast<char>(v >> 16);
      o[1] = static_cast<char>(v >> 8);
      o[2] = static_cast<char>(v);
      o += 3;
    }
    ok = !(bad & 0x01000000u);
    if (ok && pad) {
      const std::size_t i = full;
      const int a = table[s[i]], b = table[s[i + 1]];
      const int c = pad == 1 ? table[s[i + 2]] : 0;
      // "TWE=" gives 19, 22 and 4, so v is 0x4D6100: the bytes "Ma" and a zero low byte. "TWF="
      // gives 0x4D6140, whose leftover bits are not zero, and is refused.
      const std::uint32_t v = (std::uint32_t(a) << 18) | (std::uint32_t(b) << 12) | (std::uint32_t(c) << 6);
      // Bits past the last byte must be zero, as a canonical encoder writes them.
      ok = a >= 0 && b >= 0 && c >= 0 && (pad == 2 ? (v & 0xFFFF) == 0 : (v & 0xFF) == 0);
      if (ok) {
        *o++ = static_cast<char>(v >> 16);
        if (pad == 1) *o++ = static_cast<char>(v >> 8);
      }
    }
    return ok ? static_cast<std::size_t>(o - begin) : 0;
  });
  return ok;
}

bool is_known_command(std::string_view word) {
  std::string lower;
  lower_word(word, lower);
  if (builtin_commands().contains(lower)) return true;
  return path_names().contains(lower);
}

bool looks_like_shell_syntax(std::string_view text) {
  return std::any_of(kShellTokens.begin(), kShellTokens.end(), [&](auto t) { return contains(text, t); });
}

// Returns true for a message and false for a shell command. The cheap signs come first: a leading
// '!' forces a command and even beats a closing '?'.
bool classify_prompt(std::string_view text) {
  text = core::trim(text);
  if (text.empty()) return true;
  if (text.front() == '!') return false;
  if (text.back() == '?') return true;
  std::string_view first_word;
  std::size_t count = 0, common = 0;
  std::string lower;
  for_each_word(text, [&](std::string_view w) {
    // Each word raises the count before it is filtered, so "src/main.c" or "bug." enlarges the
    // total without being able to count as common.
    if (count++ == 0) first_word = w;
    // Plain ASCII words are lowered in place; none longer than the longest stop word counts.
    char buf[kLongestStopWord];
    // This bound keeps buf from overflowing; longer words take the general route below.
    bool ascii = w.size() <= kLongestStopWord;
    for (std::size_t i = 0; ascii && i < w.size(); ++i) {
      const auto c = static_cast<unsigned char>(w[i]);
      if (c >= 0x80) ascii = false;
      else if (!ascii_letter(c)) return;
      else buf[i] = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    if (ascii) {
      if (stop_words().contains(std::string_view(buf, w.size()))) ++common;
      return;
    }
    if (!all_letters(w)) return;
    lower_word(w, lower);
    if (stop_words().contains(lower)) ++common;
  });
  lower_word(first_word, lower);
  const std::string first = lower;
  if (count == 1) {
    if (!is_known_command(first)) return true;
    return std::find(kOneWordReplies.begin(), kOneWordReplies.end(), first) != kOneWordReplies.end();
  }
  const float ratio = static_cast<float>(common) / static_cast<float>(count);
  // With two or three words, 0.8 demands that all are stop words, as two of three is only 0.67.
  // From four words on, three of five is enough.
  if ((count < 4 && ratio >= 0.8f) || (count >= 4 && ratio >= 0.6f)) return true;
  if (!is_known_command(first)) return true;
  // "git status" is too short and stays a command; "git commit the changes" has four words and no
  // shell token, so it is a message; "git log | head" is a command because of the bar.
  return !looks_like_shell_syntax(text) && count >= 4;
}

bool mentions_parallel_work(std::string_view text) {
  const std::string lower = core::to_lower(text);
  for (auto p : kOrchestrationPhrases)
    if (contains(lower, p)) return true;
  if (contains(lower, "in parallel"))
    for (auto v : kParallelVerbs)
      if (contains(lower, v)) return true;
  // Counts different phrases, not occurrences: "split the work and delegate" has two, "workers,
  // workers" one.
  int count = 0;
  for (auto p : kParallelPhrases)
    if (contains(lower, p)) ++count;
  return count >= 2;
}

// Adds 4'000 tokens for each estimated page, and at least one page even for empty or undecodable
// text.
std::uint64_t estimate_pdf_pages(std::uint64_t tokens, std::string_view b64) {
  std::string decoded;
  std::uint64_t pages = 0;
  if (!decode_base64(core::trim(b64), decoded)) {
    const std::uint64_t n = b64.size();
    // Tripling saturates instead of wrapping. The two divisors multiply to 3'000'000, so this is
    // one page per million base64 characters, matching the 750'000 decoded bytes per page below.
    const std::uint64_t triple = n > UINT64_MAX / 3 ? UINT64_MAX : 3 * n;
    pages = std::max<std::uint64_t>(1, triple / 64 / 46'875);
  } else {
    pages = std::max<std::uint64_t>(1, decoded.size() / 750'000);
    // A nonzero object count replaces the size guess even when it is smaller: three page objects
    // in a 3'000'000-byte file give 3 pages, not 4.
    if (decoded.size() > 10)
      if (auto counted = count_page_objects(decoded)) pages = counted;
  }
  return tokens + pages * 4'000;
}

// The running total passes through each attachment in turn, so an empty span returns tokens
// unchanged.
std::uint64_t estimate_pdf_pages(std::uint64_t tokens, std::span<const std::string_view> attachments) {
  for (auto a : attachments) tokens = estimate_pdf_pages(tokens, a);
  return tokens;
}

}  // namespace drav::agent
