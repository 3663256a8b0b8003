#include "pr_review/report.h"

#include <algorithm>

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

const json::Value* member(const json::Value& v, const char* name) {
  auto it = v.find(name);
  return it == v.end() ? nullptr : &*it;
}

std::optional<std::string> string_member(const json::Value& v, const char* name) {
  const json::Value* m = member(v, name);
  if (!m || !m->is_string()) return std::nullopt;
  return m->get<std::string>();
}

std::string plural(std::uint64_t n) { return n == 1 ? "" : "s"; }

bool ascii_alnum(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// One line outside fenced blocks: tags, image marks and mentions neutralised, code spans kept.
void sanitize_line(std::string_view line, std::string& out) {
  for (std::size_t i = 0; i < line.size();) {
    const char c = line[i];
    if (c == '`') {
      const std::size_t run = leading_backquotes(line.substr(i));
      // The closing run is a whole run of exactly as many backquotes.
      std::size_t j = i + run;
      std::size_t close = std::string_view::npos;
      while (j < line.size()) {
        if (line[j] != '`') {
          ++j;
          continue;
        }
        const std::size_t r = leading_backquotes(line.substr(j));
        if (r == run) {
          close = j + r;
          break;
        }
        j += r;
      }
      // Without a closer the backquotes are plain text to a Markdown reader, so what follows is
      // read as Markdown too and is sanitised like the rest of the line. A span is paired on its
      // line only, while a reader pairs backquotes across a paragraph's lines, so "<" and "!["
      // are neutralised inside spans too: shown as written there, but never live.
      const std::size_t end = close == std::string_view::npos ? i + run : close;
      for (std::size_t k = i; k < end; ++k) {
        if (line[k] == '<') out += "&lt;";
        else if (line[k] == '!' && k + 1 < line.size() && line[k + 1] == '[') out += "\\!";
        else out += line[k];
      }
      i = end;
      continue;
    }
    std::size_t backslashes = 0;
    while (backslashes < i && line[i - 1 - backslashes] == '\\') ++backslashes;
    if (c == '<') {
      out += "&lt;";
    } else if (c == '!' && i + 1 < line.size() && line[i + 1] == '[' && backslashes % 2 == 0) {
      // An "!" its author already escaped stays as it is: escaping it again would escape the
      // backslash instead and make the image.
      out += "\\!";
    } else if (c == '@' && i + 1 < line.size() && ascii_alnum(static_cast<unsigned char>(line[i + 1])) &&
               (i == 0 || !ascii_alnum(static_cast<unsigned char>(line[i - 1])))) {
      out += "@\u2060";
    } else {
      out += c;
    }
    ++i;
  }
}

std::string location_words(const ReviewFinding& f) {
  std::string loc;
  for (char c : f.file) loc += c == '`' ? '\'' : (c == '\r' || c == '\n') ? ' ' : c;
  return loc + ":" + std::to_string(f.line);
}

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
  return ":yellow_circle: Low";
}

std::string finding_block(std::size_t number, const ReviewFinding& f, const std::optional<std::string>& blob_url) {
  const std::string loc = location_words(f);
  std::string where;
  if (f.located == FindingLocation::unverified) {
    where = "`" + loc + "` _(this location is not in the reviewed tree)_";
  } else if (blob_url) {
    std::string base = *blob_url;
    while (!base.empty() && base.back() == '/') base.pop_back();
    where = "[`" + loc + "`](" + base + "/" + link_path(f.file) + "#L" + std::to_string(f.line) + ")";
  } else {
    where = "`" + loc + "`";
  }
  std::string title = "(untitled)";
  if (!f.title.empty()) {
    std::string one_line = f.title;
    std::replace(one_line.begin(), one_line.end(), '\n', ' ');
    title = sanitize_markdown(one_line);
  }
  std::string block = std::to_string(number) + ". **" + std::string(severity_label(f.severity)) + "** \u00b7 " + where +
                      "\n   **" + title + "**\n";
  if (!f.body.empty()) {
    const std::string body = sanitize_markdown(f.body);
    std::size_t pos = 0;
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
  }
  return block + "\n";
}

std::string short_id(const std::string& id) { return id.substr(0, std::min<std::size_t>(10, id.size())); }

}  // namespace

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

std::optional<ReviewFinding> ReviewFinding::deserialize(const json::Value& v) {
  if (!v.is_object()) return std::nullopt;
  ReviewFinding f;
  auto file = string_member(v, "file");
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
      if (ticks >= 3) {
        open = Block{std::string(core::trim(lead.substr(ticks))), {}};
        fence = ticks;
      }
    } else if (ticks >= fence && only_blank(lead.substr(ticks))) {
      blocks.push_back(std::move(*open));
      open.reset();
    } else {
      open->body.append(line);
      open->body += '\n';
    }
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
    if (!it->tag.empty() && core::ascii_lower(it->tag) != "json") continue;
    auto v = json::parse_value(core::trim(it->body));
    if (!v || !v->is_object()) continue;
    const json::Value* findings = member(*v, "findings");
    const json::Value* summary = member(*v, "summary");
    if (!findings && !summary) continue;
    ReviewAnswer a;
    a.structured = true;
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

std::string normalize_finding_path(std::string_view path) {
  std::string_view p = core::trim(path);
  while (p.starts_with("./")) p.remove_prefix(2);
  if (p.starts_with("a/") || p.starts_with("b/")) p.remove_prefix(2);
  while (p.starts_with('/')) p.remove_prefix(1);
  return std::string(p);
}

std::string cap_text(std::string_view text, std::size_t limit_chars) {
  const std::string_view t = core::trim(text);
  const std::size_t chars = core::char_count(t);
  if (chars <= limit_chars) return std::string(t);
  return std::string(core::truncate_chars(t, limit_chars)) + "\u2026 [cut: " + std::to_string(chars - limit_chars) +
         " more characters]";
}

FindingLocation locate_finding(std::string_view path, std::uint64_t line, const std::vector<DiffFile>& files,
                               const fs::path& tree) {
  auto place = check_tree_path(tree, path);
  if (!place) return FindingLocation::unverified;
  auto text = core::read_whole_file(*place);
  if (!text) return FindingLocation::unverified;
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
    f.file = normalize_finding_path(f.file);
    f.located = locate_finding(f.file, f.line, files, tree);
    f.title = cap_text(f.title, kTitleChars);
    f.body = cap_text(f.body, kBodyChars);
  }
  return findings;
}

const std::vector<std::string_view>& secret_variable_names() {
  static const std::vector<std::string_view> names = {
      "DRAV_API_KEY",      "DRAV_TOKEN",       "GITHUB_TOKEN",   "INPUT_GITHUB-TOKEN", "GROQ_API_KEY",
      "GEMINI_API_KEY",    "OPENAI_API_KEY",   "ANTHROPIC_API_KEY", "DEEPSEEK_API_KEY", "MOONSHOT_API_KEY",
      "GLM_API_KEY",       "X_AI_API",         "MINIMAX_API",    "ALIBABA_API_KEY",    "NVIDIA_API_KEY"};
  return names;
}

std::vector<std::string> collect_secret_values(const std::vector<std::string_view>& names) {
  std::vector<std::string> out;
  for (std::string_view name : names)
    if (auto v = app::credential_env_var(name); v && !core::trim(*v).empty()) out.push_back(std::move(*v));
  return out;
}

std::string redact_secret_text(std::string_view text, const std::vector<std::string>& secrets) {
  std::string out(text);
  for (const std::string& raw : secrets) {
    const std::string_view s = core::trim(raw);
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
  v["model"] = model ? json::Value(*model) : json::Value(nullptr);
  v["tool_calls"] = tool_calls;
  v["seconds"] = seconds;
  return v;
}

json::Value review_envelope(const ReviewReport& report) {
  json::Value v = json::Value::object();
  v["version"] = 1;
  v["status"] = "reviewed";
  v["report"] = report.serialize();
  return v;
}

ReviewReport build_review_report(const ReviewAnswer& answer, const std::vector<DiffFile>& files, const fs::path& tree,
                                 const ReviewReportMeta& meta) {
  ReviewReport r;
  r.findings = prepare_findings(answer.findings, files, tree);
  std::stable_sort(r.findings.begin(), r.findings.end(), [](const ReviewFinding& a, const ReviewFinding& b) {
    if (a.severity != b.severity) return a.severity < b.severity;
    if (a.file != b.file) return a.file < b.file;
    return a.line < b.line;
  });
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
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  std::size_t fence = 0;  // 0: no fenced block open
  std::size_t pos = 0;
  for (;;) {
    // A Markdown reader ends lines at "\n", "\r\n" and a lone "\r" alike; so does this.
    const std::size_t eol = text.find_first_of("\r\n", pos);
    const std::string_view line = text.substr(pos, eol == std::string_view::npos ? std::string_view::npos : eol - pos);
    // Indentation is spaces and tabs only, as the reader counts it.
    const std::size_t indent = std::min(line.find_first_not_of(" \t"), line.size());
    const std::string_view lead = line.substr(indent);
    const std::size_t ticks = leading_backquotes(lead);
    // A fence opens as a Markdown reader opens one: indented at most three spaces, and no
    // backquote after the run; anything else is sanitised as text.
    const bool fence_indent = indent <= 3 && line.substr(0, indent).find('\t') == std::string_view::npos;
    const bool opens = ticks >= 3 && fence_indent && lead.substr(ticks).find('`') == std::string_view::npos;
    if (fence == 0 && opens) {
      fence = ticks;
      out.append(line);
    } else if (fence > 0) {
      // It closes as the reader closes it: indented as an opener may be, then spaces and tabs only.
      if (ticks >= fence && fence_indent && lead.substr(ticks).find_first_not_of(" \t") == std::string_view::npos)
        fence = 0;
      out.append(line);
    } else {
      sanitize_line(line, out);
    }
    if (eol == std::string_view::npos) break;
    const std::size_t next = text[eol] == '\r' && eol + 1 < text.size() && text[eol + 1] == '\n' ? eol + 2 : eol + 1;
    out.append(text.substr(eol, next - eol));
    pos = next;
  }
  return out;
}

std::string render_review_markdown(const ReviewReport& r, const std::optional<std::string>& blob_url) {
  std::string md = "<!-- drav-review -->\n### Drav review\n\n";
  if (!r.summary.empty()) md += sanitize_markdown(r.summary) + "\n\n";
  if (!r.structured) {
    md += "_The review's answer had no findings block, so it is shown as written above._\n\n";
  } else if (!r.findings.empty()) {
    std::uint64_t counts[3] = {0, 0, 0};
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
  const std::size_t tail_chars = core::char_count(dropped) + core::char_count(footer);

  std::size_t md_chars = core::char_count(md);
  std::size_t shown = 0;
  for (const ReviewFinding& f : r.findings) {
    std::string block = finding_block(shown + 1, f, blob_url);
    const std::size_t block_chars = core::char_count(block);
    if (md_chars + block_chars + tail_chars > 60000) break;
    md += block;
    md_chars += block_chars;
    ++shown;
  }
  const std::uint64_t left_out = r.findings_not_kept + (r.findings.size() - shown);
  if (left_out > 0)
    md += "_" + std::to_string(left_out) + " more finding" + plural(left_out) +
          " did not fit in this comment; every finding is in the job's `review.json`._\n\n";
  return md + dropped + footer;
}

}  // namespace drav::pr_review
