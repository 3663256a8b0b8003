/*
 * Rewrites plain addresses and file paths in a text as Markdown links, and decides what a click on
 * a link does. linkify runs up to two passes: the first marks addresses and the paths that pass a
 * check, the second strips bold marks around a lone link. The default path check,
 * file_link_allowed, asks the disk through a locked cache. A click goes through
 * route_clicked_link, which looks at the disk afresh, compares the link with the source text, then
 * opens, reveals, refuses or parks it in the LinkPrompt until the user decides.
 */
#include "agent/ui/helpers/links.h"

#include <array>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "agent/ui/helpers/link_feedback.h"
#include "agent/ui/helpers/pending_kit.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "drav/platform/file_io.h"
#include "drav/platform/opener.h"
#include <imgui.h>
#include <imgui_internal.h>

namespace drav::agent {
namespace {

bool is_ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = ascii_lower(c);
  return out;
}
// Only s is folded, so the prefix has to be passed in lower case.
bool starts_with_nocase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (ascii_lower(s[i]) != prefix[i]) return false;
  return true;
}
bool is_trailing_punct(char c) {
  switch (c) {
    case '!': case '\'': case '*': case ',': case '.': case ':': case ';': case '?': case '_': case '~': return true;
    default: return false;
  }
}
std::size_t count_of(std::string_view s, char c) {
  std::size_t n = 0;
  for (char x : s) n += x == c;
  return n;
}
bool has_white_space(std::string_view s) {
  for (auto cp : core::code_points(s))
    if (core::is_white_space(cp.value)) return true;
  return false;
}

// The closing run of exactly n backticks at or after `from`, or npos.
std::size_t closing_backtick_run(std::string_view s, std::size_t from, std::size_t n) {
  std::size_t i = from;
  while (i < s.size()) {
    if (s[i] != '`') { ++i; continue; }
    std::size_t j = i;
    while (j < s.size() && s[j] == '`') ++j;
    // A run of another length is stepped over whole: with n = 1, two backticks in a row are no
    // match, not even by the second one.
    if (j - i == n) return i;
    i = j;
  }
  return std::string_view::npos;
}

// Builds a pass's text piece by piece: the source before `copied` is already in `out`, and finish
// appends the rest. Replacements must come in ascending order without overlap, or at - copied
// would wrap around. Recorded offsets count in the pass's own input, so those of pass 2 refer to
// the output of pass 1.
struct Output {
  std::string_view src;
  std::string out;
  std::size_t copied = 0;
  bool changed = false;
  std::vector<LinkRewrite>* rewrites;
  int pass;
  void replace(std::size_t at, std::size_t len, std::string to) {
    if (!changed) out.reserve(src.size() + src.size() / 8);
    out.append(src.substr(copied, at - copied));
    if (rewrites) rewrites->push_back({pass, at, std::string(src.substr(at, len)), to});
    out += to;
    copied = at + len;
    changed = true;
  }
  std::string finish() {
    out.append(src.substr(copied));
    return std::move(out);
  }
};

// Skips a code span whose opening run starts at i; answers the offset after it and the span's bounds.
struct CodeSpan {
  std::size_t content_begin, content_end, end;
};
CodeSpan code_span_at(std::string_view s, std::size_t i) {
  std::size_t j = i;
  while (j < s.size() && s[j] == '`') ++j;
  const std::size_t n = j - i;
  const std::size_t close = closing_backtick_run(s, j, n);
  // An unclosed run takes the whole rest of the text as its content, so both passes stop there.
  if (close == std::string_view::npos) return {j, s.size(), s.size()};
  return {j, close, close + n};
}

// After an angle-bracketed run without white space opening at i (kept whole, as an autolink
// is), or i + 1.
std::size_t angle_span_end(std::string_view s, std::size_t i) {
  std::size_t j = i + 1;
  while (j < s.size() && s[j] != '>' && s[j] != '\t' && s[j] != '\n' && s[j] != '\f' && s[j] != '\r' && s[j] != ' ')
    ++j;
  // Without a '>' before the next white space the '<' is plain text and only that byte is skipped,
  // so in "a < b" the words after it are still looked at.
  return (j < s.size() && s[j] == '>') ? j + 1 : i + 1;
}

// Walks the text once from left to right. Each branch has to move i past what it handled, and
// replaced stretches are never looked at again, so a new link can't get another link inside it.
std::string first_pass(std::string_view src, const FileLinkCheck& check, std::size_t& checks,
                       std::vector<LinkRewrite>* rewrites, bool& changed) {
  // Bytes that can start something; runs of others are skipped at once.
  static constexpr auto kStarts = [] {
    std::array<bool, 256> t{};
    // Addresses are found at their "://", which prose holds far less often than an "h".
    for (unsigned char c : std::string_view("<[\\`:/~")) t[c] = true;
    return t;
  }();
  Output o{src, {}, 0, false, rewrites, 1};
  std::size_t i = 0;
  const std::size_t n = src.size();
  while (i < n) {
    const std::size_t run = i;  // nothing starts inside [run, i)
    while (i < n && !kStarts[static_cast<unsigned char>(src[i])]) ++i;
    if (i >= n) break;
    if (src[i] == ':') {
      // "http" or "https" right before it, within the run, starts an address there.
      std::size_t at = std::string_view::npos;
      if (i + 2 < n && src[i + 1] == '/' && src[i + 2] == '/') {
        if (i >= run + 5 && starts_with_nocase(src.substr(i - 5), "https")) at = i - 5;
        else if (i >= run + 4 && starts_with_nocase(src.substr(i - 4), "http")) at = i - 4;
      }
      if (at == std::string_view::npos) {
        ++i;
        continue;
      }
      i = at;
    }
    const char c = src[i];
    if (c == '<') {
      i = angle_span_end(src, i);
      continue;
    }
    if (c == '[') {
      // A link that is already written is stepped over whole, label and target alike. A '[' that
      // opens no link costs one byte, so the text behind it is still searched.
      auto end = find_link_end(src, i);
      i = end ? *end : i + 1;
      continue;
    }
    if (c == '\\') {
      i += 2;
      continue;
    }
    if (c == '`') {
      const CodeSpan span = code_span_at(src, i);
      std::string_view content = core::trim(src.substr(span.content_begin, span.content_end - span.content_begin));
      // A span holding exactly one accepted address gives up its backticks for angle brackets. Any
      // other span stays code, also one that holds only a file path.
      if (!content.empty() && !has_white_space(content)) {
        LinkScan scan = scan_link_at(content, 0);
        if (scan.is_link && scan.end == content.size())
          o.replace(i, span.end - i, "<" + std::string(content) + ">");
      }
      i = span.end;
      continue;
    }
    if (c == 'h' || c == 'H') {
      LinkScan scan = scan_link_at(src, i);
      if (scan.is_link) {
        o.replace(i, scan.end - i, "<" + std::string(src.substr(i, scan.end - i)) + ">");
        i = scan.end;
        continue;
      }
      // A refused address stays plain as a whole: linking an address inside it would move
      // where it ends on the next run.
      if (scan.end > i) {
        i = scan.end;
        continue;
      }
    }
    if (c == '/' || (c == '~' && i + 1 < n && src[i + 1] == '/')) {
      const char before = i > 0 ? src[i - 1] : ' ';
      // A path can't begin in the middle of a word: the slash in "and/or" follows a letter, and so
      // does each slash in "src/a/b".
      const bool boundary = !(i > 0 && (is_ascii_alnum(before) || before == '-' || before == '.' || before == '/' ||
                                        before == ':' || before == '_' || before == '~'));
      if (boundary) {
        std::size_t j = i;
        while (j < n) {
          const unsigned char b = static_cast<unsigned char>(src[j]);
          if (b < 32 || b == ' ' || b == '"' || b == '<' || b == '>' || b == '[' || b == ']' || b == '`' ||
              b == '|')
            break;
          ++j;
        }
        std::string_view cand = src.substr(i, j - i);
        for (;;) {
          if (cand.empty()) break;
          const char last = cand.back();
          // A final backslash would escape the link text's closing bracket.
          if (is_trailing_punct(last) || last == '\\' || (last == ')' && count_of(cand, ')') > count_of(cand, '('))) {
            // Each removal can expose another character to drop: "/tmp/a.txt)." loses the dot,
            // then the ')' without a partner, and leaves "/tmp/a.txt". In "/tmp/a(1)" the counts
            // match, so the ')' stays.
            cand.remove_suffix(1);
            continue;
          }
          break;
        }
        // A check may reach the disk, so the budget bounds the calls for one text; paths after it
        // is used up stay plain. Candidates of one or two bytes, such as "/" or "~/", are passed
        // over without spending any of it.
        if (cand.size() > 2 && checks < kPathCheckBudget) {
          ++checks;
          if (check(cand)) {
            std::string p(cand);
            // The scan stopped at angle and square brackets, so the path holds none and can serve
            // as both label and target. The "<…>" around the target lets a path with an unpaired
            // parenthesis stay one link.
            o.replace(i, cand.size(), "[" + p + "](<" + std::string(kFileLinkScheme) + p + ">)");
            i += cand.size();
            continue;
          }
        }
      }
    }
    ++i;
  }
  changed = o.changed;
  return o.finish();
}

// The link has to fill inner completely: in "[a](b) c" it ends at 6 while the size is 8, so the
// answer is false.
bool is_lone_link(std::string_view inner) {
  if (inner.size() >= 2 && inner.front() == '<' && inner.back() == '>') {
    std::string_view addr = inner.substr(1, inner.size() - 2);
    return !addr.empty() && !has_white_space(addr) && check_http_request_url(addr).accepted;
  }
  if (!inner.empty() && inner.front() == '[') {
    auto end = find_link_end(inner, 0);
    return end && *end == inner.size();
  }
  return false;
}

// Takes the bold marks off when they enclose nothing but a link. Code spans, angle-bracketed runs
// and escaped characters are skipped, so marks inside them don't count as an opening pair.
std::string second_pass(std::string_view src, std::vector<LinkRewrite>* rewrites, bool& changed) {
  Output o{src, {}, 0, false, rewrites, 2};
  std::size_t i = 0;
  const std::size_t n = src.size();
  while (i < n) {
    const char c = src[i];
    if (c == '\\') {
      i += 2;
      continue;
    }
    if (c == '`') {
      i = code_span_at(src, i).end;
      continue;
    }
    if (c == '<') {
      i = angle_span_end(src, i);
      continue;
    }
    // An opening pair needs two equal marks and room for two more; a single '*' or '_' is left
    // alone.
    if ((c == '*' || c == '_') && i + 1 < n && src[i + 1] == c && i + 4 <= n) {
      std::size_t j = i + 2;
      std::size_t close = std::string_view::npos;
      while (j + 1 < n) {
        if (src[j] == '\\') {
          j += 2;
          continue;
        }
        if (src[j] == c && src[j + 1] == c) {
          close = j;
          break;
        }
        ++j;
      }
      // Without a closing pair the marks are plain text. Moving on by one byte lets a later pair
      // still be tried.
      if (close == std::string_view::npos) {
        ++i;
        continue;
      }
      std::string_view inner = core::trim(src.substr(i + 2, close - i - 2));
      // Bold text with more than the link in it keeps its marks. Either way the walk goes on after
      // the closing pair, so links within it are not treated one by one.
      if (is_lone_link(inner)) o.replace(i, close + 2 - i, std::string(inner));
      i = close + 2;
      continue;
    }
    ++i;
  }
  changed = o.changed;
  return o.finish();
}

// Entries are lower case without the dot, as link_file_extension answers them. file_open_refusal
// asks this list before the safe one, so an extension found in both would be refused.
constexpr std::array<std::string_view, 71> kRunExtensions = {
    "app", "command", "terminal", "scpt", "scptd", "workflow", "action", "prefpane", "kext", "exe", "msi", "msix",
    "msp", "mst", "com", "bat", "cmd", "scr", "pif", "reg", "application", "js", "jse", "vbs", "vbe", "wsf", "ws",
    "wsc", "sct", "wsh", "ps1", "psm1", "ps1xml", "psc1", "lnk", "url", "scf", "msc", "cpl", "hta", "inf", "ins",
    "isp", "job", "gadget", "chm", "hlp", "appref-ms", "settingcontent-ms", "diagcab", "library-ms",
    "searchconnector-ms", "html", "htm", "xhtml", "shtml", "svg", "mht", "mhtml", "sh", "bash", "zsh", "fish", "ksh",
    "csh", "jar", "desktop", "appimage", "run", "bin", "out"};
// An extension in neither list is refused as unknown, so a new file type has to be added here to
// become a link. The size must equal the number of entries: a larger one would pad the array with
// empty texts, and a name ending in a dot would then match.
constexpr std::array<std::string_view, 99> kSafeExtensions = {
    "pdf", "txt", "md", "markdown", "rst", "adoc", "org", "log", "csv", "tsv", "rtf", "doc", "docx", "odt", "xls",
    "xlsx", "ods", "ppt", "pptx", "odp", "epub", "json", "jsonl", "ndjson", "yaml", "yml", "toml", "ini", "cfg",
    "conf", "properties", "xml", "lock", "diff", "patch", "sum", "mod", "env", "rs", "go", "c", "h", "cc", "cpp",
    "cxx", "hpp", "hh", "cs", "java", "kt", "swift", "ts", "tsx", "jsx", "css", "scss", "less", "sql", "proto",
    "graphql", "dart", "scala", "hs", "zig", "vue", "svelte", "tf", "tfvars", "png", "jpg", "jpeg", "gif", "webp",
    "bmp", "tif", "tiff", "ico", "heic", "avif", "mp3", "wav", "flac", "ogg", "m4a", "aac", "mp4", "mov", "mkv",
    "webm", "avi", "zip", "tar", "gz", "tgz", "bz2", "xz", "zst", "7z", "rar"};
constexpr std::array<std::string_view, 12> kKnownDomains = {
    "github.com", "github.io",    "vercel.app",   "netlify.app", "railway.app", "fly.dev",
    "onrender.com", "heroku.com", "herokuapp.com", "supabase.co", "workers.dev", "pages.dev"};

}  // namespace

// The answer has three cases: an accepted address with its end; end == start when no address
// begins here; and an address that was refused, where end still lies behind it so the caller can
// skip it whole.
LinkScan scan_link_at(std::string_view text, std::size_t start) {
  if (start >= text.size() || !core::is_char_boundary(text, start)) return {false, start};
  std::string_view rest = text.substr(start);
  if (!starts_with_nocase(rest, "http://") && !starts_with_nocase(rest, "https://")) return {false, start};
  if (start > 0) {
    const char b = text[start - 1];
    // A scheme glued to a word, a path or an '@' is part of something longer and starts no
    // address.
    if (is_ascii_alnum(b) || b == '-' || b == '.' || b == '/' || b == ':' || b == '@') return {false, start};
  }
  std::size_t end = start;
  while (end < text.size()) {
    const unsigned char b = static_cast<unsigned char>(text[end]);
    if (b < 32 || b == ' ' || b == '"' || b == '<' || b == '>' || b == '\\' || b == '`') break;
    ++end;
  }
  std::string_view cand = text.substr(start, end - start);
  while (!cand.empty()) {
    const char last = cand.back();
    // Closing brackets go only while they outnumber the opening ones. An address written in
    // parentheses loses the outer ')', while one that ends in "_(x)" keeps it.
    const bool drop = is_trailing_punct(last) || (last == ')' && count_of(cand, ')') > count_of(cand, '(')) ||
                      (last == ']' && count_of(cand, ']') > count_of(cand, '[')) ||
                      (last == '}' && count_of(cand, '}') > count_of(cand, '{'));
    if (!drop) break;
    cand.remove_suffix(1);
  }
  if (cand.empty()) return {false, start};
  return {check_http_request_url(cand).accepted, start + cand.size()};
}

// Answers the offset just behind a link whose '[' is at `open`, for the "[a](b)" and "[a][b]"
// forms. Anything else, such as "[a]" alone or a bracket left open, gives nullopt.
std::optional<std::size_t> find_link_end(std::string_view text, std::size_t open) {
  // A closing bracket or parenthesis that balances the one at `from`, escapes skipped.
  auto closing = [&](std::size_t from, char o, char c) -> std::optional<std::size_t> {
    // The character at `from` is the opening one, so depth is 1 after the first step and the match
    // is where it falls back to 0.
    int depth = 0;
    for (std::size_t k = from; k < text.size(); ++k) {
      if (text[k] == '\\') {
        ++k;
        continue;
      }
      if (text[k] == o) ++depth;
      else if (text[k] == c && --depth == 0) return k + 1;
    }
    return std::nullopt;
  };
  if (open >= text.size() || text[open] != '[') return std::nullopt;
  int depth = 0;
  for (std::size_t i = open; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\') {
      ++i;
      continue;
    }
    if (c == '[') {
      ++depth;
    } else if (c == ']') {
      // Only the bracket that closes the outermost '[' decides. In "[![x](y)](z)" the first ']'
      // merely lowers depth from 2 to 1, "(y)" is passed over as label text, and the second ']'
      // leads to "(z)".
      if (depth == 1) {
        if (i + 1 >= text.size()) return std::nullopt;
        if (text[i + 1] == '(') {
          // A "<…>" target (the form file links are written in) may hold unbalanced parentheses.
          if (i + 2 < text.size() && text[i + 2] == '<') {
            for (std::size_t k = i + 3; k < text.size() && text[k] != '\n'; ++k) {
              if (text[k] == '\\') {
                ++k;
                continue;
              }
              if (text[k] == '>') {
                if (k + 1 < text.size() && text[k + 1] == ')') return k + 2;
                // A '>' not followed by ')' can still belong to a link, for example with a title
                // after the target, so the plain balancing below decides.
                break;
              }
            }
          }
          return closing(i + 1, '(', ')');
        }
        if (text[i + 1] == '[') return closing(i + 1, '[', ']');
        return std::nullopt;
      }
      --depth;
    }
  }
  return std::nullopt;
}

namespace {
// Without `trace` the rewrites are not recorded (the drawing path never reads them).
LinkifyResult linkify(std::string_view source, const FileLinkCheck& check, bool trace) {
  LinkifyResult r;
  std::vector<LinkRewrite>* rewrites = trace ? &r.rewrites : nullptr;
  // An empty check means the cached disk lookup. The reference keeps the chosen function alive
  // until linkify returns.
  const FileLinkCheck& allowed = check ? check : FileLinkCheck(file_link_allowed);
  std::string text;
  // Both addresses and paths need a '/', so a text without one skips the first pass and makes no
  // path checks.
  if (source.find('/') != std::string_view::npos) {
    bool changed = false;
    text = first_pass(source, allowed, r.path_checks, rewrites, changed);
  } else {
    text = std::string(source);
  }
  // This has to run on the first pass's output, where addresses already wear angle brackets. With
  // an accepted address A, "**A**" becomes "**<A>**" in the first pass, because trailing '*' are
  // trimmed off the address, and "<A>" in this one.
  if (text.find("**") != std::string::npos || text.find("__") != std::string::npos) {
    bool changed = false;
    std::string second = second_pass(text, rewrites, changed);
    if (changed) text = std::move(second);
  }
  r.text = std::make_shared<const std::string>(std::move(text));
  return r;
}

}  // namespace

LinkifyResult linkify_text_traced(std::string_view source, const FileLinkCheck& check) {
  return linkify(source, check, true);
}

std::shared_ptr<const std::string> linkify_text(std::string_view source) { return linkify(source, {}, false).text; }

LinkPrompt& window_link_prompt() {
  // One record per GUI context, dropped when the context shuts down so a context made later
  // at the same address starts clean. Only the GUI thread calls this.
  static std::unordered_map<const void*, LinkPrompt> records;
  ImGuiContext* ctx = ImGui::GetCurrentContext();
  // The hook is added only with a new record, so each context gets one. References into an
  // unordered_map survive later insertions, but the one returned here ends with its context.
  auto [it, added] = records.try_emplace(ctx);
  if (added && ctx) {
    ImGuiContextHook hook;
    hook.Type = ImGuiContextHookType_Shutdown;
    hook.Callback = [](ImGuiContext* c, ImGuiContextHook*) { records.erase(c); };
    ImGui::AddContextHook(ctx, &hook);
  }
  return it->second;
}

// Holds one link at a time: a second question replaces the first.
void ask_before_opening_link(LinkPrompt& p, std::string link) { p.pending_link = std::move(link); }
void block_non_http_link(LinkPrompt& p, std::string_view link) {
  p.notice = "Blocked a link that is not http or https — " + link_display_text(link);
}
void block_opaque_file_link(LinkPrompt& p, std::string_view path) {
  p.notice = "Blocked a file link that doesn't show where it goes — " + link_display_text(path);
}
void note_missing_file_link(LinkPrompt& p, std::string_view name) {
  p.notice = std::string(name) + " is no longer on disk";
}
void note_refused_file_link(LinkPrompt& p, std::string_view name, std::string_view reason) {
  p.notice = "Won't open " + std::string(name) + " — " + std::string(reason);
}
void dismiss_pending_link(LinkPrompt& p) { p.pending_link.reset(); }
// Copying settles the question too, so the waiting link is dropped along with setting the notice.
void note_link_result(LinkPrompt& p) {
  p.pending_link.reset();
  p.notice = "Link copied";
}
void blocked_file_link_notice(LinkPrompt& p) {
  p.pending_link.reset();
  p.notice = "Link not opened";
}
std::optional<std::string> peek_pending_link(const LinkPrompt& p) { return p.pending_link; }
std::optional<std::string> take_link_notice(LinkPrompt& p) {
  auto n = std::move(p.notice);
  // A moved-from optional still counts as filled, so without the reset the same notice would come
  // back as an empty text on the next call.
  p.notice.reset();
  return n;
}

// True when the source literally contains a link with this text and target, in one of the forms
// below. Callers pass the address or path as the text, so true means the reader could see where
// the link goes. Spacing or a title inside the parentheses makes it false.
bool link_shown_in_source(std::string_view source, std::string_view text, std::string_view target) {
  auto has = [&](std::string s) { return source.find(s) != std::string_view::npos; };
  const std::string t(text), g(target);
  if (text == target && has("<" + g + ">")) return true;
  return has("[" + t + "](" + g + ")") || has("[" + t + "](<" + g + ">)");
}

// Only a leading "~/" is replaced; "~name/x" comes back as it is. USERPROFILE wins over HOME, and
// with neither set the path stays unexpanded.
std::string expand_tilde_link_path(std::string_view path) {
  if (!path.starts_with("~/")) return std::string(path);
  const char* home = std::getenv("USERPROFILE");
  if (home == nullptr) home = std::getenv("HOME");
  if (home == nullptr) return std::string(path);
  return (std::filesystem::path(home) / std::string(path.substr(2))).string();
}

std::string link_host(std::string_view link) {
  const auto sep = link.find("://");
  if (sep == std::string_view::npos) return {};
  std::string_view auth = link.substr(sep + 3);
  // The cut at the first '/', '?' or '#' comes before the search for '@', so an '@' in the path or
  // query can't pass for the end of the user part. "me@Host:80/x@y" is cut to "me@Host:80", then
  // "Host:80", and the answer is "host".
  auth = auth.substr(0, auth.find_first_of("/?#"));
  if (auto at = auth.rfind('@'); at != std::string_view::npos) auth.remove_prefix(at + 1);
  std::string_view host;
  if (auth.starts_with('[')) {
    auto close = auth.find(']');
    // A bracketed host has colons of its own, so it is taken up to the ']' and not to the first
    // ':': "[::1]:80" gives "::1".
    host = auth.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
  } else {
    host = auth.substr(0, auth.find(':'));
  }
  while (host.ends_with(']')) host.remove_suffix(1);
  return ascii_lower(host);
}

bool is_known_hosting_domain(std::string_view host) {
  if (host.empty()) return false;
  for (auto d : kKnownDomains) {
    if (host == d) return true;
    // The dot before the suffix is required: "x.fly.dev" matches "fly.dev", while "xfly.dev" does
    // not.
    if (host.size() > d.size() && host.ends_with(d) && host[host.size() - d.size() - 1] == '.') return true;
  }
  return false;
}

namespace {
std::size_t g_file_checks = 0;
}

// Kinds exclude each other, so an entry reported as a symlink is never also a directory, even if
// it leads to one. A failed lookup answers the default facts.
EntryFacts entry_facts(const std::filesystem::path& path) {
  ++g_file_checks;
  const auto st = platform::link_info(path);
  if (!st) return {};
  EntryFacts f;
  f.exists = true;
  f.symlink = st->kind == platform::FileKind::Symlink;
  f.directory = st->kind == platform::FileKind::Directory;
  return f;
}

std::optional<std::string> link_file_extension(std::string_view path) {
  while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
  auto slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  auto dot = name.rfind('.');
  // A leading dot makes a hidden name and no extension, so ".bashrc" has none. For "a.tar.GZ" the
  // last dot counts and the answer is "gz"; a name ending in a dot gives an empty extension, which
  // is not the same as none.
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  std::string_view ext = name.substr(dot + 1);
  if (!core::is_valid_utf8(ext)) return std::nullopt;
  return ascii_lower(ext);
}

bool extension_runs(std::string_view ext) {
  for (auto e : kRunExtensions)
    if (e == ext) return true;
  return false;
}
bool extension_known_safe(std::string_view ext) {
  for (auto e : kSafeExtensions)
    if (e == ext) return true;
  return false;
}

// Answers why a path must not be opened, or nullopt when nothing speaks against it. The facts have
// to belong to the same path, because the symlink step relies on them.
std::optional<std::string_view> file_open_refusal(const EntryFacts& facts, const std::filesystem::path& path) {
  const auto ext = link_file_extension(path.native());
  // This comes before the directory exemption below, so a folder named like a program bundle,
  // "x.app", is refused although it is a directory.
  if (ext && extension_runs(*ext)) return kRefusalRuns;
  if (!facts.directory && (!ext || !extension_known_safe(*ext))) return kRefusalUnknownType;
  if (facts.symlink) {
    // Both names have to pass: a link "notes.txt" gets this far by its own extension, but if it
    // leads to "tool.sh" the target is refused as one that runs.
    auto real = platform::real_path(path);
    if (!real) return kRefusalDanglingLink;
    const std::filesystem::path target = std::move(*real);
    EntryFacts t = entry_facts(target);
    if (!t.exists) return kRefusalDanglingLink;
    // A canonical path is no link, so this goes one level at most.
    return file_open_refusal(t, target);
  }
  return std::nullopt;
}

namespace {
struct FileLinkCache {
  std::mutex mu;
  struct Entry {
    // The time matters for refusals only; an allowed entry is answered without looking at it.
    bool allowed;
    std::chrono::steady_clock::time_point at;
  };
  std::unordered_map<std::string, Entry> entries;
  std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
};
FileLinkCache& file_link_cache() {
  static FileLinkCache* cache = new FileLinkCache;  // never destroyed: workers may ask while the process exits
  return *cache;
}
constexpr std::size_t kFileLinkCacheMax = 4096;
constexpr auto kRefusalRetry = std::chrono::milliseconds(1500);
}  // namespace

// Answers from the cache where it can. The lock is held through the disk lookup as well, so two
// threads asking for the same path make one lookup and the other waits for its result.
bool file_link_allowed(std::string_view path) {
  auto& c = file_link_cache();
  std::lock_guard lock(c.mu);
  const auto now = c.now();
  std::string key(path);
  if (auto it = c.entries.find(key); it != c.entries.end()) {
    // An allowed path stays allowed until the cache is cleared, even if the file goes away. That
    // affects only whether it is shown as a link, as route_clicked_link looks again on the click.
    if (it->second.allowed) return true;
    // A file may appear shortly after it is mentioned, so refusals expire. One stored at 0 ms is
    // repeated at 1000 ms, and at 1500 ms the disk is asked again.
    if (now - it->second.at < kRefusalRetry) return false;
  }
  const std::filesystem::path expanded = expand_tilde_link_path(path);
  const EntryFacts facts = entry_facts(expanded);
  const bool allowed = facts.exists && !file_open_refusal(facts, expanded);
  // A full cache is emptied as a whole before the insert, so it never holds more than
  // kFileLinkCacheMax entries; cleared paths are simply looked up again.
  if (c.entries.size() >= kFileLinkCacheMax) c.entries.clear();
  c.entries[std::move(key)] = {allowed, now};
  return allowed;
}

FileLinkCacheStats file_link_cache_stats() {
  auto& c = file_link_cache();
  std::lock_guard lock(c.mu);
  return {c.entries.size(), g_file_checks};
}
// An empty function brings the steady clock back. file_link_allowed calls the clock with the cache
// lock held, so it must not call into this cache itself or it would deadlock.
void set_file_link_clock(std::function<std::chrono::steady_clock::time_point()> now) {
  auto& c = file_link_cache();
  std::lock_guard lock(c.mu);
  c.now = now ? std::move(now) : [] { return std::chrono::steady_clock::now(); };
}
// Forgets the answers but not the clock or the count of lookups.
void clear_file_link_cache() {
  auto& c = file_link_cache();
  std::lock_guard lock(c.mu);
  c.entries.clear();
}

// Files are shown in the file manager and not started. The prompt goes unused here because
// open_link_with_feedback leaves its own notice.
LinkActions default_link_actions() {
  return {[](LinkPrompt&, std::string_view link) { open_link_with_feedback(link); },
          [](const std::filesystem::path& path) { platform::reveal_in_file_manager(path); }};
}

// Handles one click, with `source` being the text that holds the link's markup. Each path ends in
// one outcome: a notice, a call of an action, or a link waiting for the user's answer. An empty
// action is skipped silently.
void route_clicked_link(LinkPrompt& p, std::string_view source, std::string_view link, const LinkActions& actions) {
  if (link.starts_with(kFileLinkScheme)) {
    std::string_view path = link.substr(kFileLinkScheme.size());
    // The label has to be the path itself, and this is tested before the disk is touched. A file
    // link labelled "readme" that leads elsewhere ends here with a notice.
    if (!link_shown_in_source(source, path, link)) {
      block_opaque_file_link(p, path);
      return;
    }
    std::string name = core::from_utf8_lossy(std::filesystem::path(std::string(path)).filename().native());
    // A path ending in a slash has an empty last component, so the notice shows the whole path
    // instead.
    if (name.empty()) name = core::from_utf8_lossy(path);
    const std::filesystem::path expanded = expand_tilde_link_path(path);
    // Looks at the disk now and not in the cache, since the file may have changed after its link
    // was drawn, and the notice needs the reason for a refusal, which the cache does not keep.
    const EntryFacts facts = entry_facts(expanded);
    if (!facts.exists) {
      note_missing_file_link(p, name);
      return;
    }
    if (auto reason = file_open_refusal(facts, expanded)) {
      note_refused_file_link(p, name, *reason);
      return;
    }
    if (actions.reveal) actions.reveal(expanded);
    return;
  }
  const bool shown = link_shown_in_source(source, link, link);
  const HttpUrlCheck check = check_http_request_url(link);
  if (!check.accepted) {
    block_non_http_link(p, link);
    return;
  }
  // Loopback and the hosting domains open at once only when the link's text is its address:
  // those hosts serve anyone's pages, so a hidden address there still needs the user's word.
  const bool open_now = check.public_host ? (is_known_hosting_domain(link_host(link)) && shown) : shown;
  if (open_now) {
    if (actions.open) actions.open(p, link);
  } else {
    ask_before_opening_link(p, std::string(link));
  }
}

}  // namespace drav::agent
