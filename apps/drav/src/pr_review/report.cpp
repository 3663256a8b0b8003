/*
 * Turns the model's free text into a checked report and writes that as JSON and Markdown. The last
 * usable fenced JSON block gives the findings; each is then looked up in the exported tree,
 * shortened, sorted by severity and cut to a maximum number. For Markdown, text from the model is
 * parsed with cmark both as plain CommonMark and with GitHub's extensions, and HTML, images and
 * mentions are disarmed outside what both read as code. The result is parsed again before it is
 * used, with a stricter form as the fallback. Masking of secrets is left to the caller, which
 * applies it to the finished text.
 */
#include "pr_review/report.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <algorithm>
#include <vector>

#include "drav/core/file_read.h"
#include "drav/core/json/value.h"
#include "drav/core/unicode.h"
#include "drav/core/url_encode.h"
#include "drav/core/utf8.h"
#include "startup/session_secrets.h"

namespace drav::pr_review {
namespace fs = std::filesystem;

namespace {

std::size_t leading_backquotes(std::string_view s) {
  std::size_t n = 0;
  while (n < s.size() && s[n] == '`') ++n;
  return n;
}

bool only_blank(std::string_view s) { return core::trim(s).empty(); }

// The pointer leads into `v` and is good only as long as `v` lives unchanged.
const json::Value* member(const json::Value& v, const char* name) {
  auto it = v.find(name);
  return it == v.end() ? nullptr : &*it;
}

// A member of the wrong type counts as absent: a title given as the number 5 reads as no title.
std::optional<std::string> string_member(const json::Value& v, const char* name) {
  const json::Value* m = member(v, name);
  if (!m || !m->is_string()) return std::nullopt;
  return m->get<std::string>();
}

std::string plural(std::uint64_t n) { return n == 1 ? "" : "s"; }

// Written out by range, so it does not depend on the locale, and bytes of multi-byte UTF-8
// characters never match.
bool ascii_alnum(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Counted only at an "!" before "[", so each run of backslashes is counted once.
std::size_t preceding_backslashes(std::string_view text, std::size_t i) {
  // In `\![` the count is 1, so the "!" is escaped. In `\\![` it is 2: the backslashes escape each
  // other and the "!" is live. Hence the caller's test for an even count.
  std::size_t n = 0;
  while (n < i && text[i - 1 - n] == '\\') ++n;
  return n;
}

// Markdown's neutralised forms of "<", "![" and "@name", for each byte not marked as code; with
// `references`, "&" too where it may start a character reference, which a reader decodes to
// the "@" or the letter of a name.
std::string neutralise(std::string_view text, const std::vector<unsigned char>& code, bool references) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // An empty `code` means no byte is code and everything gets neutralised; otherwise it must be
    // as long as `text`.
    if (!code.empty() && code[i]) {
      out += c;
      continue;
    }
    if (c == '<') {
      out += "&lt;";
    } else if (references && c == '&' && i + 1 < text.size() &&
               (text[i + 1] == '#' || ascii_alnum(static_cast<unsigned char>(text[i + 1])))) {
      // `&#64;` becomes `&amp;#64;`, which is shown as typed and no longer turns into "@".
      out += "&amp;";
    } else if (c == '!' && i + 1 < text.size() && text[i + 1] == '[' && preceding_backslashes(text, i) % 2 == 0) {
      // An "!" its author already escaped stays as it is: escaping it again would escape the
      // backslash instead and make the image.
      out += "\\!";
    } else if (c == '@' && i + 1 < text.size() && ascii_alnum(static_cast<unsigned char>(text[i + 1])) &&
               (i == 0 || !ascii_alnum(static_cast<unsigned char>(text[i - 1])))) {
      // U+2060 is a word joiner with no width: the name looks the same but is no longer joined to
      // the "@". In "a@b" the letter before the "@" already rules out a mention, so it is left
      // alone.
      out += "@\u2060";
    } else {
      out += c;
    }
  }
  return out;
}

// A pull-request comment is read with GitHub's extensions, a plain CommonMark reader without
// them; the two disagree on code (a table cell ends at "|" even inside backquotes), so text is
// left as code only where both read it as code.
struct MarkdownRead {
  // Parses at once, and the tree is ready in `root` when the constructor ends. Source positions
  // are kept only if the caller asks for them in `options`.
  MarkdownRead(std::string_view text, bool gfm, int options) {
    // The extensions must be registered before they can be found by name; the static does it once
    // for the whole process.
    static const bool registered = (cmark_gfm_core_extensions_ensure_registered(), true);
    (void)registered;
    // Footnotes are switched on by an option in cmark-gfm, not by an extension as the names in the
    // list below are.
    parser = cmark_parser_new(options | (gfm ? CMARK_OPT_FOOTNOTES : 0));
    if (gfm)
      for (const char* name : {"table", "strikethrough", "autolink", "tagfilter", "tasklist"})
        if (cmark_syntax_extension* ext = cmark_find_syntax_extension(name))
          cmark_parser_attach_syntax_extension(parser, ext);
    cmark_parser_feed(parser, text.data(), text.size());
    root = cmark_parser_finish(parser);
  }
  ~MarkdownRead() {
    // Finishing the parser hands the tree to the caller, so freeing the parser does not free it;
    // both need their own call.
    cmark_node_free(root);
    cmark_parser_free(parser);
  }
  // A copy would free the same parser and tree twice.
  MarkdownRead(const MarkdownRead&) = delete;
  MarkdownRead& operator=(const MarkdownRead&) = delete;
  cmark_parser* parser = nullptr;
  cmark_node* root = nullptr;
};

// Where each line starts, ended as the reader ends lines: "\n", "\r\n" or a lone "\r".
std::vector<std::size_t> line_starts(std::string_view text) {
  std::vector<std::size_t> starts{0};
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    if (text[i] == '\n' || text[i] == '\r') starts.push_back(i + 1);
  }
  return starts;
}

// Counts content lines without the empty one after a final newline: "a\nb\n" has starts 0, 2 and
// 4, and 4 is the size, so the answer is 2. Null and empty text both give 0.
std::size_t literal_lines(const char* literal) {
  const std::vector<std::size_t> starts = line_starts(literal ? literal : "");
  const std::string_view s = literal ? literal : "";
  return starts.size() - (starts.back() == s.size() ? 1 : 0);
}

// Marks (with `bit`) the bytes the reader reads as code: whole lines of code blocks, and code
// spans from their opening run to the closing run of as many backquotes. False when the
// reader's positions do not fit the text, so the caller trusts none of them.
bool mark_code(std::string_view text, const std::vector<std::size_t>& starts, cmark_node* root,
               std::vector<unsigned char>& code, unsigned char bit) {
  // cmark counts lines from 1, the vector from 0. Callers check the number with valid_line first.
  const auto line_begin = [&](int line) { return starts[static_cast<std::size_t>(line - 1)]; };
  const auto line_end = [&](int line) {
    // A line reaches to the start of the next one, so its line ending belongs to it; the last line
    // ends with the text.
    return static_cast<std::size_t>(line) < starts.size() ? starts[static_cast<std::size_t>(line)] : text.size();
  };
  const auto valid_line = [&](int line) { return line >= 1 && static_cast<std::size_t>(line) <= starts.size(); };
  std::size_t done = 0;  // code spans come in text order; none starts before the last one ended
  // The shift found for one line, kept because all spans on that line share it.
  int shift_line = 0;
  std::size_t shift = 0;
  cmark_iter* it = cmark_iter_new(root);
  bool fits = true;
  for (cmark_event_type ev; fits && (ev = cmark_iter_next(it)) != CMARK_EVENT_DONE;) {
    // The iterator visits a container twice, on the way in and on the way out; one visit is
    // enough.
    if (ev != CMARK_EVENT_ENTER) continue;
    cmark_node* node = cmark_iter_get_node(it);
    const cmark_node_type type = cmark_node_get_type(node);
    if (type == CMARK_NODE_CODE_BLOCK) {
      // The block's own end is unreliable when its container closes it, so its lines are counted
      // from its text: the opening fence and the content lines after it.
      const int first = cmark_node_get_start_line(node);
      const std::size_t lines = literal_lines(cmark_node_get_literal(node));
      int length = 0, offset = 0;
      char fence = 0;
      const bool fenced = cmark_node_get_fenced(node, &length, &offset, &fence) != 0;
      // For a fenced "x" the text has 1 line and the opening fence adds 1, so 2 lines are marked.
      // The closing fence is left unmarked, which does no harm, as it has nothing that neutralise
      // would change. Indented code has no fence line to add.
      const std::size_t count = lines + (fenced ? 1 : 0);
      // The last line would be first - 1 + count. If that lies past the end of the text, the
      // reader's positions can't be right.
      if (!valid_line(first) || count == 0 || static_cast<std::size_t>(first) - 1 + count > starts.size()) {
        fits = false;
        break;
      }
      const int last = first + static_cast<int>(count) - 1;
      // Whole lines are marked, including list indentation or a ">" in front of the code.
      for (std::size_t i = line_begin(first); i < line_end(last); ++i) code[i] |= bit;
      done = std::max(done, line_end(last));
    } else if (type == CMARK_NODE_CODE) {
      const int line = cmark_node_get_start_line(node);
      const int column = cmark_node_get_start_column(node);
      if (!valid_line(line) || column < 1) {
        fits = false;
        break;
      }
      // The column is where the content starts, after the opening run; on a paragraph's later
      // lines it leaves out the indentation the paragraph dropped, the same for the whole line.
      const std::size_t begin = line_begin(line);
      // Columns count from 1. In "a `b`" the content is at column 4, so the guess is byte 3, just
      // after the backquote at byte 2.
      const std::size_t guess = begin + static_cast<std::size_t>(column) - 1;
      // True where a run of backquotes ends exactly at `at`. Being greater than `begin` keeps the
      // look back on the same line.
      const auto opens_here = [&](std::size_t at) {
        return at > begin && at <= text.size() && text[at - 1] == '`' && (at == text.size() || text[at] != '`');
      };
      if (line != shift_line) {
        shift_line = line;
        shift = 0;
        std::size_t lead = 0;
        // The leading blanks and ">" are the most the reader can have dropped, so the search for
        // the shift stops there. For a later line "   x `y`" the column is 4 and the guess is 3; a
        // shift of 3 gives byte 6, where "y" really is.
        while (begin + lead < text.size() && (text[begin + lead] == ' ' || text[begin + lead] == '\t' ||
                                              text[begin + lead] == '>'))
          ++lead;
        while (shift < lead && !opens_here(guess + shift)) ++shift;
      }
      // No shift fits, so the position can't be matched to the text, and all marks are given up
      // rather than risk marking the wrong bytes.
      if (!opens_here(guess + shift)) {
        fits = false;
        break;
      }
      const std::size_t open = guess + shift;
      // Walks back over the opening run to learn its length, which the closing run must match.
      std::size_t run_start = open;
      while (run_start > begin && text[run_start - 1] == '`') --run_start;
      const std::size_t run = open - run_start;
      // A span that seems to start inside code already marked shows that the positions are off.
      if (run_start < done) {
        fits = false;
        break;
      }
      // The span ends at the next run of exactly as many backquotes, within its block.
      cmark_node* block = cmark_node_parent(node);
      while (block && cmark_node_get_start_line(block) == 0) block = cmark_node_parent(block);
      // Inline nodes may have no line of their own, hence the walk up to a parent that does. The
      // block's last line limits the search, so a stray backquote in a later paragraph is not
      // taken for the end.
      const int block_last = block ? cmark_node_get_end_line(block) : static_cast<int>(starts.size());
      const std::size_t limit = valid_line(block_last) ? line_end(block_last) : text.size();
      std::size_t close = std::string_view::npos;
      for (std::size_t j = open; j < limit;) {
        if (text[j] != '`') {
          ++j;
          continue;
        }
        // Takes the whole run before comparing lengths. In "`` a`b ``" the single backquote has
        // length 1, not 2, and is passed over as content.
        std::size_t r = j;
        while (r < limit && text[r] == '`') ++r;
        if (r - j == run) {
          close = r;
          break;
        }
        j = r;
      }
      if (close == std::string_view::npos) {
        fits = false;
        break;
      }
      // The backquotes on both sides are marked along with the content.
      for (std::size_t i = run_start; i < close; ++i) code[i] |= bit;
      done = close;
    }
  }
  cmark_iter_free(it);
  // On false, some bits may already be set in `code`; they mean nothing then and must not be used.
  return fits;
}

// Uses the same test as the "@" branch in neutralise, so a name with the joiner in it no longer
// counts. The two conditions have to be changed together.
bool names_someone(std::string_view s) {
  for (std::size_t i = 0; i + 1 < s.size(); ++i)
    if (s[i] == '@' && ascii_alnum(static_cast<unsigned char>(s[i + 1])) &&
        (i == 0 || !ascii_alnum(static_cast<unsigned char>(s[i - 1]))))
      return true;
  return false;
}

// Neither reader finds raw HTML, an image or a mention in the text.
bool reads_inert(std::string_view text) {
  // Both readers must agree, since the report may be shown by either and each finds things the
  // other does not.
  for (const bool gfm : {false, true}) {
    MarkdownRead read(text, gfm, CMARK_OPT_DEFAULT);
    // cmark can split running text into several nodes, with the "@" in one and the name in the
    // next. Joined up, they can be tested as one string.
    cmark_consolidate_text_nodes(read.root);
    cmark_iter* it = cmark_iter_new(read.root);
    bool inert = true;
    for (cmark_event_type ev; inert && (ev = cmark_iter_next(it)) != CMARK_EVENT_DONE;) {
      if (ev != CMARK_EVENT_ENTER) continue;
      cmark_node* node = cmark_iter_get_node(it);
      const cmark_node_type t = cmark_node_get_type(node);
      // Mentions are looked for in text nodes only; the content of code nodes is not tested,
      // because a mention there is just shown.
      inert = t != CMARK_NODE_HTML_BLOCK && t != CMARK_NODE_HTML_INLINE && t != CMARK_NODE_IMAGE &&
              !(t == CMARK_NODE_TEXT && names_someone(cmark_node_get_literal(node) ? cmark_node_get_literal(node) : ""));
    }
    cmark_iter_free(it);
    if (!inert) return false;
  }
  return true;
}

// The result is put inside a single-backquote code span on one line, so a backquote or line break
// in the path would end that span early.
std::string location_words(const ReviewFinding& f) {
  std::string loc;
  for (char c : f.file) loc += c == '`' ? '\'' : (c == '\r' || c == '\n') ? ' ' : c;
  return loc + ":" + std::to_string(f.line);
}

// Encodes each part on its own so the slashes stay as separators: "src/a b.cpp" becomes
// "src/a%20b.cpp".
std::string link_path(std::string_view file) {
  std::string out;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t slash = file.find('/', pos);
    out += core::percent_encode(file.substr(pos, slash == std::string_view::npos ? std::string_view::npos : slash - pos));
    if (slash == std::string_view::npos) break;
    out += '/';
    pos = slash + 1;
  }
  return out;
}

std::string_view severity_label(FindingSeverity s) {
  switch (s) {
    case FindingSeverity::high: return ":red_circle: High";
    case FindingSeverity::medium: return ":orange_circle: Medium";
    case FindingSeverity::low: return ":yellow_circle: Low";
  }
  // Reached only by a value outside the enum.
  return ":yellow_circle: Low";
}

std::string finding_block(std::size_t number, const ReviewFinding& f, const std::optional<std::string>& blob_url) {
  const std::string loc = location_words(f);
  std::string where;
  // No link is made here: the file or line was not found in the tree, so the target might not
  // exist.
  if (f.located == FindingLocation::unverified) {
    where = "`" + loc + "` _(this location is not in the reviewed tree)_";
  } else if (blob_url) {
    // Trailing slashes go, so that joining with "/" does not give two in a row.
    std::string base = *blob_url;
    while (!base.empty() && base.back() == '/') base.pop_back();
    where = "[`" + loc + "`](" + base + "/" + link_path(f.file) + "#L" + std::to_string(f.line) + ")";
  } else {
    where = "`" + loc + "`";
  }
  // The title sits between ** marks on one line; a line break in it would push the rest out of
  // place.
  std::string one_line = f.title;
  std::replace(one_line.begin(), one_line.end(), '\n', ' ');
  const std::string head =
      std::to_string(number) + ". **" + std::string(severity_label(f.severity)) + "** \u00b7 " + where + "\n   **";
  // Builds the whole block with a given sanitiser, so the same layout can be made a second time
  // with the stricter one. It takes a plain function pointer, so a lambda passed in can't capture
  // anything.
  const auto compose = [&](std::string (*sanitise)(std::string_view)) {
    std::string block = head + (one_line.empty() ? std::string("(untitled)") : sanitise(one_line)) + "**\n";
    if (f.body.empty()) return block;
    const std::string body = sanitise(f.body);
    std::size_t pos = 0;
    // The <= lets text without a final newline have its last line handled; the break below ends
    // the loop there.
    while (pos <= body.size()) {
      const std::size_t nl = body.find('\n', pos);
      std::string_view line = std::string_view(body).substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
      if (nl != std::string::npos && line.ends_with('\r')) line.remove_suffix(1);
      block += "   ";
      block += line;
      block += '\n';
      if (nl == std::string::npos) break;
      pos = nl + 1;
    }
    return block;
  };
  std::string block = compose(sanitize_markdown);
  // Title and body are sanitised on their own but read here inside the item, where the body
  // continues the title's paragraph (indented code is then text, and a backquote in the title
  // pairs with one in the body); what acts there is written with everything neutralised.
  if (!reads_inert(block)) block = compose([](std::string_view t) { return neutralise(t, {}, true); });
  return block + "\n";
}

std::string short_id(const std::string& id) { return id.substr(0, std::min<std::size_t>(10, id.size())); }

}  // namespace

// These words are what review.json holds for "severity", and deserialize accepts the same ones.
std::string_view severity_text(FindingSeverity s) {
  switch (s) {
    case FindingSeverity::high: return "high";
    case FindingSeverity::medium: return "medium";
    case FindingSeverity::low: return "low";
  }
  return "low";
}

std::string_view location_text(FindingLocation l) {
  switch (l) {
    case FindingLocation::in_diff: return "in_diff";
    case FindingLocation::in_changed_file: return "in_changed_file";
    case FindingLocation::in_tree: return "in_tree";
    case FindingLocation::unverified: return "unverified";
  }
  return "unverified";
}

// A finding needs a path and a line, else it is dropped; everything else has a default. `located`
// is not read from the model: locate_finding sets it later from the tree.
std::optional<ReviewFinding> ReviewFinding::deserialize(const json::Value& v) {
  if (!v.is_object()) return std::nullopt;
  ReviewFinding f;
  auto file = string_member(v, "file");
  // "path" is accepted in place of "file", and further down "description" in place of "body", as
  // models don't keep strictly to the names asked for.
  if (!file) file = string_member(v, "path");
  if (!file) return std::nullopt;
  f.file = std::string(core::trim(*file));
  const json::Value* line = member(v, "line");
  if (!line) return std::nullopt;
  if (line->is_number_unsigned()) {
    f.line = line->get<std::uint64_t>();
  } else if (line->is_number_integer()) {
    const auto n = line->get<std::int64_t>();
    if (n < 0) return std::nullopt;
    f.line = static_cast<std::uint64_t>(n);
  } else if (line->is_string()) {
    auto n = plain_number(core::trim(line->get<std::string>()));
    if (!n) return std::nullopt;
    f.line = *n;
  } else {
    return std::nullopt;
  }
  const std::string sev = core::ascii_lower(core::trim(string_member(v, "severity").value_or("")));
  // Common synonyms are mapped to the three levels. A missing or unknown word becomes low, so the
  // finding is kept without being made to look urgent.
  if (sev == "high" || sev == "critical" || sev == "blocker" || sev == "major") f.severity = FindingSeverity::high;
  else if (sev == "medium" || sev == "moderate") f.severity = FindingSeverity::medium;
  else f.severity = FindingSeverity::low;
  f.title = std::string(core::trim(string_member(v, "title").value_or("")));
  auto body = string_member(v, "body");
  if (!body) body = string_member(v, "description");
  f.body = std::string(core::trim(body.value_or("")));
  return f;
}

json::Value ReviewFinding::serialize() const {
  json::Value v = json::Value::object();
  v["file"] = file;
  v["line"] = line;
  v["severity"] = std::string(severity_text(severity));
  v["title"] = title;
  v["body"] = body;
  v["located"] = std::string(location_text(located));
  return v;
}

// Collects the closed fenced blocks line by line, then looks for the answer from the last block
// backwards. When no block fits, the whole text becomes the summary and `structured` keeps its
// default.
ReviewAnswer parse_review_answer(std::string_view answer) {
  struct Block {
    std::string tag, body;
  };
  std::vector<Block> blocks;
  std::optional<Block> open;
  std::size_t fence = 0;
  std::size_t pos = 0;
  while (pos <= answer.size()) {
    const std::size_t nl = answer.find('\n', pos);
    std::string_view line = answer.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    if (nl != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    const std::string_view lead = core::trim_start(line);
    const std::size_t ticks = leading_backquotes(lead);
    if (!open) {
      // Any indentation before the fence is ignored. What follows the backquotes is the tag, such
      // as "json".
      if (ticks >= 3) {
        open = Block{std::string(core::trim(lead.substr(ticks))), {}};
        fence = ticks;
      }
    } else if (ticks >= fence && only_blank(lead.substr(ticks))) {
      // A block closes on a line with at least as many backquotes as opened it and nothing else.
      // Inside a block opened with four, a line of three is content. A block still open at the end
      // is never added, so a cut-off answer is not parsed.
      blocks.push_back(std::move(*open));
      open.reset();
    } else {
      open->body.append(line);
      open->body += '\n';
    }
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  // Backwards, because the answer is asked for at the end and earlier blocks may only quote code
  // or an example.
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
    // Untagged blocks are tried too; a block tagged with another language is not.
    if (!it->tag.empty() && core::ascii_lower(it->tag) != "json") continue;
    auto v = json::parse_value(core::trim(it->body));
    if (!v || !v->is_object()) continue;
    const json::Value* findings = member(*v, "findings");
    const json::Value* summary = member(*v, "summary");
    // Some other JSON object, for example a quoted config file; the search goes on with the block
    // before it.
    if (!findings && !summary) continue;
    ReviewAnswer a;
    a.structured = true;
    // An entry that can't be read is left out and the others stay. If "findings" is not an array,
    // the list is empty.
    if (findings && findings->is_array())
      for (const json::Value& e : *findings)
        if (auto f = ReviewFinding::deserialize(e)) a.findings.push_back(std::move(*f));
    if (summary && summary->is_string()) a.summary = std::string(core::trim(summary->get<std::string>()));
    return a;
  }
  ReviewAnswer a;
  a.summary = std::string(core::trim(answer));
  return a;
}

// Brings the model's spelling to the form used in DiffFile::path. "./b/src/x.cpp" loses "./" and
// then the diff's "b/", giving "src/x.cpp". Leading slashes go last, so the path is relative to
// the tree.
std::string normalize_finding_path(std::string_view path) {
  std::string_view p = core::trim(path);
  while (p.starts_with("./")) p.remove_prefix(2);
  if (p.starts_with("a/") || p.starts_with("b/")) p.remove_prefix(2);
  while (p.starts_with('/')) p.remove_prefix(1);
  return std::string(p);
}

// With a limit of 10, a text of 13 characters keeps its first 10 and gets "… [cut: 3 more
// characters]". The note comes on top, so the result can be longer than the limit.
std::string cap_text(std::string_view text, std::size_t limit_chars) {
  const std::string_view t = core::trim(text);
  const std::size_t chars = core::char_count(t);
  if (chars <= limit_chars) return std::string(t);
  return std::string(core::truncate_chars(t, limit_chars)) + "\u2026 [cut: " + std::to_string(chars - limit_chars) +
         " more characters]";
}

FindingLocation locate_finding(std::string_view path, std::uint64_t line, const std::vector<DiffFile>& files,
                               const fs::path& tree) {
  // The path is the model's word, so check_tree_path has to accept it before the file is opened.
  auto place = check_tree_path(tree, path);
  if (!place) return FindingLocation::unverified;
  auto text = core::read_whole_file(*place);
  if (!text) return FindingLocation::unverified;
  // Counts a last line without a newline too: "a\nb" and "a\nb\n" both have 2 lines. An empty file
  // has 0, so no line in it can be verified.
  std::uint64_t lines = static_cast<std::uint64_t>(std::count(text->begin(), text->end(), '\n'));
  if (!text->empty() && text->back() != '\n') ++lines;
  if (line == 0 || line > lines) return FindingLocation::unverified;
  const auto file = std::find_if(files.begin(), files.end(), [&](const DiffFile& f) { return f.path == path; });
  if (file == files.end()) return FindingLocation::in_tree;
  for (const auto& [first, last] : file->hunk_ranges)
    if (first <= line && line <= last) return FindingLocation::in_diff;
  return FindingLocation::in_changed_file;
}

std::vector<ReviewFinding> prepare_findings(std::vector<ReviewFinding> findings, const std::vector<DiffFile>& files,
                                            const fs::path& tree) {
  for (ReviewFinding& f : findings) {
    // Must come first, because locate_finding compares the path with the diff's paths letter by
    // letter.
    f.file = normalize_finding_path(f.file);
    f.located = locate_finding(f.file, f.line, files, tree);
    f.title = cap_text(f.title, kTitleChars);
    f.body = cap_text(f.body, kBodyChars);
  }
  return findings;
}

const std::vector<std::string_view>& secret_variable_names() {
  // The hyphen in INPUT_GITHUB-TOKEN belongs there: GitHub Actions hands an input over as INPUT_
  // plus its name in upper case, hyphens kept. A value is masked in the reports only if its
  // variable is listed here or it is added to the list by hand, as the run's token is.
  static const std::vector<std::string_view> names = {
      "DRAV_API_KEY",      "DRAV_TOKEN",       "GITHUB_TOKEN",   "INPUT_GITHUB-TOKEN", "GROQ_API_KEY",
      "GEMINI_API_KEY",    "OPENAI_API_KEY",   "ANTHROPIC_API_KEY", "DEEPSEEK_API_KEY", "MOONSHOT_API_KEY",
      "GLM_API_KEY",       "X_AI_API",         "MINIMAX_API",    "ALIBABA_API_KEY",    "NVIDIA_API_KEY"};
  return names;
}

// Unset and blank variables are left out. Values are kept untrimmed, since redact_secret_text
// trims them itself.
std::vector<std::string> collect_secret_values(const std::vector<std::string_view>& names) {
  std::vector<std::string> out;
  for (std::string_view name : names)
    if (auto v = app::credential_env_var(name); v && !core::trim(*v).empty()) out.push_back(std::move(*v));
  return out;
}

std::string redact_secret_text(std::string_view text, const std::vector<std::string>& secrets) {
  std::string out(text);
  for (const std::string& raw : secrets) {
    // Trimmed because a secret stored with a newline at its end would not match the text that was
    // printed without it.
    const std::string_view s = core::trim(raw);
    // Very short values are passed over; replacing them would punch holes in ordinary words. This
    // also keeps an empty string from being searched for.
    if (s.size() < 8) continue;
    out = replace_all(std::move(out), s, "[redacted]");
  }
  return out;
}

json::Value ReviewReport::serialize() const {
  json::Value v = json::Value::object();
  v["summary"] = summary;
  v["structured"] = structured;
  json::Value list = json::Value::array();
  for (const ReviewFinding& f : findings) list.push_back(f.serialize());
  v["findings"] = std::move(list);
  v["findings_not_kept"] = findings_not_kept;
  v["head"] = head;
  v["base"] = base;
  v["files_changed"] = files_changed;
  v["files_shown"] = files_shown;
  json::Value drops = json::Value::array();
  for (const ReviewFileStat& d : dropped) {
    json::Value e = json::Value::object();
    e["path"] = d.path;
    e["reason"] = d.reason;
    e["adds"] = d.adds;
    e["dels"] = d.dels;
    drops.push_back(std::move(e));
  }
  v["dropped"] = std::move(drops);
  // Written as null when unknown, so the key is there in every report.
  v["model"] = model ? json::Value(*model) : json::Value(nullptr);
  v["tool_calls"] = tool_calls;
  v["seconds"] = seconds;
  return v;
}

// The counterpart of the object in write_failed_review: same "version", but the status is
// "reviewed" and a "report" stands where that one has "error".
json::Value review_envelope(const ReviewReport& report) {
  json::Value v = json::Value::object();
  v["version"] = 1;
  v["status"] = "reviewed";
  v["report"] = report.serialize();
  return v;
}

// The order matters: findings are located and their paths cleaned first, because the sort compares
// paths, and the cut comes after the sort.
ReviewReport build_review_report(const ReviewAnswer& answer, const std::vector<DiffFile>& files, const fs::path& tree,
                                 const ReviewReportMeta& meta) {
  ReviewReport r;
  r.findings = prepare_findings(answer.findings, files, tree);
  std::stable_sort(r.findings.begin(), r.findings.end(), [](const ReviewFinding& a, const ReviewFinding& b) {
    // Relies on the enum listing high before medium before low, so the gravest come first.
    // Findings equal in all three fields keep the model's order.
    if (a.severity != b.severity) return a.severity < b.severity;
    if (a.file != b.file) return a.file < b.file;
    return a.line < b.line;
  });
  // As the list is sorted, the least severe are the ones cut. Only their number is kept.
  if (r.findings.size() > kKeptFindings) {
    r.findings_not_kept = r.findings.size() - kKeptFindings;
    r.findings.resize(kKeptFindings);
  }
  r.summary = cap_text(answer.summary, kSummaryChars);
  r.structured = answer.structured;
  for (const DroppedFile& d : meta.dropped)
    r.dropped.push_back({d.path, std::string(drop_reason_text(d.reason)), d.adds, d.dels});
  r.files_changed = files.size();
  r.head = meta.head;
  r.base = meta.base;
  r.files_shown = meta.files_shown;
  r.model = meta.model;
  r.tool_calls = meta.tool_calls;
  r.seconds = meta.seconds;
  return r;
}

std::string sanitize_markdown(std::string_view text) {
  // Code is what the readers read as code, not what a line-by-line guess at fences finds. A
  // reader replaces each NUL with U+FFFD, so positions are taken in text that has it already.
  std::string replaced;
  // For "a", NUL, "b" the replaced text has 5 bytes and this holds 0, 1, 1, 1, 2. It stays empty
  // when there is no NUL, and positions then need no mapping.
  std::vector<std::size_t> origin;  // for each byte of `replaced`, its byte in `text`
  if (text.find('\0') != std::string_view::npos) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      const std::string_view put = text[i] == '\0' ? std::string_view("\xEF\xBF\xBD") : text.substr(i, 1);
      replaced += put;
      origin.insert(origin.end(), put.size(), i);
    }
  }
  const std::string_view read_text = origin.empty() ? text : std::string_view(replaced);
  const std::vector<std::size_t> starts = line_starts(read_text);
  std::vector<unsigned char> marks(read_text.size(), 0);
  bool fits = true;
  for (const bool gfm : {false, true}) {
    MarkdownRead read(read_text, gfm, CMARK_OPT_SOURCEPOS);
    // Plain reading sets bit 1, GitHub's sets bit 2. Once one reading does not fit, the other is
    // not tried, as the marks are dropped anyway.
    fits = fits && mark_code(read_text, starts, read.root, marks, gfm ? 2 : 1);
  }
  if (fits) {
    std::vector<unsigned char> code(text.size(), 0);
    // Carries the marks back to the original bytes; the three bytes that replace a NUL fall
    // together on one.
    for (std::size_t j = 0; j < marks.size(); ++j) code[origin.empty() ? j : origin[j]] |= marks[j];
    // 3 means both readers saw code. A byte only one of them takes for code is treated as text.
    for (unsigned char& c : code) c = c == 3;
    // Neutralising text can change what the rest reads as (an HTML block that held a fence
    // becomes a paragraph the fence interrupts), so each result is read again before it is used.
    for (const bool references : {false, true})
      if (std::string out = neutralise(text, code, references); reads_inert(out)) return out;
  }
  // Everything neutralised: no "<", "![", "@name" or character reference is left to act, code or not.
  return neutralise(text, {}, true);
}

// Puts the comment together under a limit of 60000 characters. What stands below the findings is
// built before them, so its length is known when the findings are fitted in.
std::string render_review_markdown(const ReviewReport& r, const std::optional<std::string>& blob_url) {
  std::string md = "<!-- drav-review -->\n### Drav review\n\n";
  if (!r.summary.empty()) md += sanitize_markdown(r.summary) + "\n\n";
  // Three cases: an answer without a JSON block, one with findings, and one whose list is empty.
  // Only the last may say "No findings."
  if (!r.structured) {
    md += "_The review's answer had no findings block, so it is shown as written above._\n\n";
  } else if (!r.findings.empty()) {
    std::uint64_t counts[3] = {0, 0, 0};
    // The severity is used as an index, so the enum has to stay 0 high, 1 medium, 2 low.
    for (const ReviewFinding& f : r.findings) ++counts[static_cast<int>(f.severity)];
    md += "**" + std::to_string(r.findings.size()) + " finding" + plural(r.findings.size()) + "** \u2014 " +
          std::to_string(counts[0]) + " high \u00b7 " + std::to_string(counts[1]) + " medium \u00b7 " +
          std::to_string(counts[2]) + " low\n\n";
  } else {
    md += "**No findings.**\n\n";
  }

  std::string dropped;
  if (!r.dropped.empty()) {
    const std::size_t n = r.dropped.size();
    dropped = "<details><summary>" + std::to_string(n) + " changed file" + (n == 1 ? " was" : "s were") +
              " not in the diff the review was shown</summary>\n\n";
    // With 45 files, 40 are listed and the line after the loop says "and 5 more".
    for (std::size_t i = 0; i < n && i < 40; ++i) {
      const ReviewFileStat& d = r.dropped[i];
      dropped += "- `" + unfenced_path(d.path, true) + "` (+" + std::to_string(d.adds) + " \u2212" + std::to_string(d.dels) + ") \u2014 " +
                 d.reason + "\n";
    }
    if (n > 40) dropped += "- \u2026 and " + std::to_string(n - 40) + " more (all in `review.json`)\n";
    dropped += "\nThe review could still read these files in the tree.\n</details>\n\n";
  }
  const std::string footer = "<sub>Reviewed <code>" + short_id(r.head) + "</code> against <code>" + short_id(r.base) +
                             "</code>" + (r.model ? " \u00b7 " + *r.model : std::string()) + " \u00b7 " +
                             std::to_string(r.files_changed) + " file" + plural(r.files_changed) + " \u00b7 " +
                             std::to_string(r.tool_calls) + " tool call" + plural(r.tool_calls) + " \u00b7 " +
                             std::to_string(r.seconds) +
                             " s. Drav reads the pull request with read-only tools; nothing in it was run.</sub>\n";
  // Set aside up front, so the findings can't crowd out the list of dropped files or the footer.
  const std::size_t tail_chars = core::char_count(dropped) + core::char_count(footer);

  std::size_t md_chars = core::char_count(md);
  std::size_t shown = 0;
  for (const ReviewFinding& f : r.findings) {
    // Numbered from what has been shown so far, so the numbers run without gaps.
    std::string block = finding_block(shown + 1, f, blob_url);
    const std::size_t block_chars = core::char_count(block);
    // A finding goes in whole or not at all. With 58000 characters so far, a block of 1500 and a
    // tail of 600, the sum is 60100 and the loop stops. It does not look for a shorter one further
    // on, so what is shown is always the top of the sorted list.
    if (md_chars + block_chars + tail_chars > 60000) break;
    md += block;
    md_chars += block_chars;
    ++shown;
  }
  // Adds those cut in build_review_report to those that did not fit here: 5 not kept and 42 shown
  // out of 50 gives 13.
  const std::uint64_t left_out = r.findings_not_kept + (r.findings.size() - shown);
  if (left_out > 0)
    md += "_" + std::to_string(left_out) + " more finding" + plural(left_out) +
          " did not fit in this comment; every finding is in the job's `review.json`._\n\n";
  return md + dropped + footer;
}

}  // namespace drav::pr_review
