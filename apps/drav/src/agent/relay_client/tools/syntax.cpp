/*
 * Judges whether a text parses in its language and reports the first error as a line, a column and
 * a short message. syntax_checker_run is the entry: it strips a byte-order mark, passes blank
 * text, and picks a parser in this process or a child checker. Child checkers go through
 * run_syntax_checker, which feeds the text to the child, collects both output streams on threads
 * of their own, and hands exit code and output to a parse function. Only a recognised syntax error
 * becomes Failed; a missing program, a timeout or an unreadable answer becomes NoVerdict.
 */
#include "agent/relay_client/tools/syntax.h"

#include <atomic>
#include <cerrno>
#include <future>
#include <memory>
#include <thread>

#include <toml++/toml.h>
#include <yaml-cpp/depthguard.h>
#include <yaml-cpp/yaml.h>

#include "agent/harness/text_helpers.h"
#include "drav/core/json/document.h"
#include "drav/core/thread.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "drav/platform/child_commands.h"
#include "drav/platform/process_tree.h"
#include "logsink/events.h"

namespace drav::relay {
namespace {

using Clock = std::chrono::steady_clock;

// Parsers count columns from 1 here, so 0 means that no column was given.
std::optional<std::uint32_t> column_of(std::size_t c) {
  if (c == 0) return std::nullopt;
  return static_cast<std::uint32_t>(c);
}

// Unsigned decimal with one optional "+"; none when empty or not all digits or too big.
std::optional<std::uint32_t> read_count(std::string_view s) {
  if (s.starts_with('+')) s.remove_prefix(1);
  // Nine digits at most, so the largest value, 999,999,999, fits in 32 bits and the loop below
  // cannot overflow.
  if (s.empty() || s.size() > 9) return std::nullopt;
  std::uint32_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return v;
}

// The parse_error handler has to come before the std::exception one, which would otherwise catch
// syntax errors too and turn them into no verdict.
SyntaxVerdict check_toml(std::string_view text) {
  try {
    (void)toml::parse(text);  // only whether it parses counts
    return SyntaxVerdict::ok();
  } catch (const toml::parse_error& e) {
    const auto& at = e.source().begin;
    std::optional<std::uint32_t> column;
    std::uint32_t line = 0;
    if (at.line > 0) {
      line = at.line;
      column = column_of(at.column);
    }
    return SyntaxVerdict::failed(line, column, one_line_message(e.description()));
  } catch (const std::exception&) {
    return SyntaxVerdict::none();
  }
}

// LoadAll reads every document in the stream, so an error after a "---" separator is found as
// well. DeepRecursion derives from YAML::Exception and must be caught first: nesting too deep for
// the parser is no proof of a syntax error.
SyntaxVerdict check_yaml(std::string_view text) {
  try {
    (void)YAML::LoadAll(std::string(text));  // only whether it parses counts
    return SyntaxVerdict::ok();
  } catch (const YAML::DeepRecursion&) {
    return SyntaxVerdict::none();
  } catch (const YAML::Exception& e) {
    if (std::string_view(e.what()).find("recursion limit") != std::string_view::npos) return SyntaxVerdict::none();
    std::uint32_t line = 0;
    std::optional<std::uint32_t> column;
    // yaml-cpp counts lines and columns from 0.
    if (!e.mark.is_null() && e.mark.line >= 0) {
      line = static_cast<std::uint32_t>(e.mark.line) + 1;
      column = static_cast<std::uint32_t>(e.mark.column) + 1;
    }
    return SyntaxVerdict::failed(line, column, one_line_message(strip_error_location(e.msg)));
  } catch (const std::exception&) {
    return SyntaxVerdict::none();
  }
}

// Held through a shared pointer by the run and both of its readers, so the flag stays valid for a
// reader that outlasts the run.
struct StopFlag {
  std::atomic<bool> stop{false};
};

std::uint64_t ms_since(Clock::time_point start) {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

}  // namespace

// Reads raw bytes, so Python itself applies the source's encoding rules, and only parses them
// without running anything. A syntax error prints one tab-separated line and exits with 1. Another
// uncaught exception also exits with 1 but prints no such line, which is how parse_python_check
// tells the two apart. The marker and the field order must match that function.
const char* const kPythonCheckProgram =
    "import ast, sys\n"
    "src = sys.stdin.buffer.read()\n"
    "try:\n"
    "    ast.parse(src)\n"
    "except SyntaxError as e:\n"
    "    line = '%s\\t%d\\t%d\\t%s\\n' % ('DRAV-SYNTAX', e.lineno or 0, e.offset or 0, e.msg)\n"
    "    sys.stdout.buffer.write(line.encode('utf-8', 'replace'))\n"
    "    sys.stdout.flush()\n"
    "    sys.exit(1)\n";

// The three JavaScript kinds share one name here, as do JSON with and without comments;
// syntax_log_name keeps the two JSON kinds apart.
std::string_view syntax_display_name(SyntaxLang lang) {
  switch (lang) {
    case SyntaxLang::JsModule:
    case SyntaxLang::JsCommonJs:
    case SyntaxLang::JavaScript: return "JavaScript";
    case SyntaxLang::Json:
    case SyntaxLang::Jsonc: return "JSON";
    case SyntaxLang::Toml: return "TOML";
    case SyntaxLang::Yaml: return "YAML";
    case SyntaxLang::Python: return "Python";
    case SyntaxLang::Bash: return "Bash";
  }
  return "";
}

std::string_view syntax_log_name(SyntaxLang lang) {
  switch (lang) {
    case SyntaxLang::JsModule:
    case SyntaxLang::JsCommonJs:
    case SyntaxLang::JavaScript: return "javascript";
    case SyntaxLang::Json: return "json";
    case SyntaxLang::Jsonc: return "jsonc";
    case SyntaxLang::Toml: return "toml";
    case SyntaxLang::Yaml: return "yaml";
    case SyntaxLang::Python: return "python";
    case SyntaxLang::Bash: return "bash";
  }
  return "";
}

// Keeps the rule that a column is never 0, whichever checker the number came from; Python's
// program, for one, prints 0 when it has no offset.
SyntaxVerdict SyntaxVerdict::failed(std::uint32_t line, std::optional<std::uint32_t> column, std::string message) {
  if (column == 0u) column.reset();
  return {Kind::Failed, line, column, std::move(message)};
}

// Rejoins the tokens with single spaces, then limits the result to 200 code points. A text of
// exactly 200 is kept whole; one of 201 or more becomes its first 199 and an ellipsis.
std::string one_line_message(std::string_view text) {
  std::string out;
  for (auto piece : split_tokens(text)) {
    if (!out.empty()) out += ' ';
    out.append(piece);
  }
  std::size_t chars = 0, cut = out.size();
  for (auto cp : core::code_points(out)) {
    // Remembers the byte where the 200th code point starts, so the cut never splits a multi-byte
    // character.
    if (chars == 199) cut = cp.offset;
    if (++chars > 200) return out.substr(0, cut) + "\xE2\x80\xA6";
  }
  return out;
}

std::string strip_error_location(std::string_view text) {
  auto digits = [](std::string_view s, std::size_t at) {
    std::size_t n = 0;
    while (at + n < s.size() && s[at + n] >= '0' && s[at + n] <= '9') ++n;
    return n;
  };
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text.compare(i, 4, " at ") == 0) {
      std::size_t j = i + 4;
      std::size_t end = 0;
      if (text.compare(j, 5, "line ") == 0) {
        const std::size_t a = digits(text, j + 5);
        if (a > 0 && text.compare(j + 5 + a, 8, " column ") == 0) {
          // The 13 is the length of "line " (5) plus that of " column " (8); `a` is the number of
          // line digits between them.
          const std::size_t b = digits(text, j + 13 + a);
          if (b > 0) end = j + 13 + a + b;
        }
      } else if (text.compare(j, 9, "position ") == 0) {
        const std::size_t a = digits(text, j + 9);
        if (a > 0) end = j + 9 + a;
      }
      // `end` stays 0 unless a whole phrase matched, and then the character is copied like any
      // other.
      if (end) {
        i = end;
        continue;
      }
    }
    out += text[i++];
  }
  return out;
}

SyntaxVerdict check_json_text(std::string_view text) {
  json::Document doc;
  auto r = doc.parse(text);
  if (r) return SyntaxVerdict::ok();
  const std::string full = r.error().text();
  // Nesting beyond the parser's limit says nothing about whether the text is valid, so it gives no
  // verdict.
  if (full.find("recursion limit") != std::string::npos) return SyntaxVerdict::none();
  return SyntaxVerdict::failed(static_cast<std::uint32_t>(r.error().line), column_of(r.error().column),
                               one_line_message(strip_error_location(full)));
}

// Calls `at(i)` for each byte outside double-quoted strings; it returns the index to go on from.
template <class At>
void scan_outside_strings(const std::string& s, At&& at) {
  bool in_string = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (in_string) {
      // Steps over the escaped character too, so that \" does not end the string.
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') in_string = true;
    else i = at(i);
  }
}

std::string blank_jsonc(std::string_view text) {
  std::string s(text);
  const std::size_t n = s.size();
  auto blank = [&](std::size_t from, std::size_t to) {
    // Newlines inside a block comment stay, which keeps the line numbers of later errors right.
    for (std::size_t k = from; k < to; ++k)
      if (s[k] != '\n') s[k] = ' ';
  };
  scan_outside_strings(s, [&](std::size_t i) {
    if (s[i] != '/' || i + 1 >= n) return i;
    std::size_t end = i;
    if (s[i + 1] == '*') {
      const std::size_t close = s.find("*/", i + 2);
      end = close == std::string::npos ? n : close + 2;
    } else if (s[i + 1] == '/') {
      const std::size_t nl = s.find('\n', i);
      end = nl == std::string::npos ? n : nl;
    } else {
      return i;
    }
    blank(i, end);
    // Returns the comment's last byte, because the scan's own step then moves on to the first byte
    // after it.
    return end - 1;
  });
  scan_outside_strings(s, [&](std::size_t i) {
    if (s[i] != ',') return i;
    std::size_t j = i + 1;
    while (j < n && (s[j] == ' ' || s[j] == '\t' || s[j] == '\r' || s[j] == '\n')) ++j;
    if (j < n && (s[j] == ']' || s[j] == '}')) s[i] = ' ';
    return i;
  });
  if (!core::is_valid_utf8(s)) return core::from_utf8_lossy(s);
  return s;
}

SyntaxVerdict parse_python_check(const CheckerAnswer& a) {
  if (a.exit_code == 0) return SyntaxVerdict::ok();
  if (a.exit_code != 1) return SyntaxVerdict::none();
  std::string_view out = a.out;
  while (!out.empty()) {
    const std::size_t nl = out.find('\n');
    std::string_view line = out.substr(0, nl);
    out = nl == std::string_view::npos ? std::string_view() : out.substr(nl + 1);
    if (!line.starts_with("DRAV-SYNTAX\t")) continue;
    // 12 is the length of the marker with its tab.
    line.remove_prefix(12);
    const std::size_t t1 = line.find('\t');
    const std::string_view f1 = line.substr(0, t1);
    std::string_view f2, rest;
    if (t1 != std::string_view::npos) {
      const std::string_view after = line.substr(t1 + 1);
      const std::size_t t2 = after.find('\t');
      f2 = after.substr(0, t2);
      if (t2 != std::string_view::npos) rest = after.substr(t2 + 1);
    }
    const std::uint32_t ln = read_count(core::trim(f1)).value_or(0);
    std::optional<std::uint32_t> col = read_count(core::trim(f2));
    return SyntaxVerdict::failed(ln, col, one_line_message(rest));
  }
  return SyntaxVerdict::none();
}

// Expects node's report on stderr: "[stdin]:3", the source line, a line of carets, and further
// down "SyntaxError: ...". With the header at index i, the carets are at i + 2, and four spaces
// before the first one mean column 5. A non-zero exit without both header and error line gives no
// verdict.
SyntaxVerdict parse_node_check(const CheckerAnswer& a) {
  if (a.exit_code == 0) return SyntaxVerdict::ok();
  std::vector<std::string_view> lines;
  std::string_view err = a.err;
  while (true) {
    const std::size_t nl = err.find('\n');
    lines.push_back(err.substr(0, nl));
    if (nl == std::string_view::npos) break;
    err = err.substr(nl + 1);
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!lines[i].starts_with("[stdin]:")) continue;
    const std::uint32_t ln = read_count(core::trim(lines[i].substr(8))).value_or(0);
    for (std::size_t j = i; j < lines.size(); ++j) {
      if (!lines[j].starts_with("SyntaxError: ")) continue;
      std::optional<std::uint32_t> col;
      if (i + 2 < lines.size()) {
        const std::string_view caret = core::trim(lines[i + 2]);
        // The line counts as a caret line only if nothing but carets is left after trimming;
        // otherwise the verdict goes without a column.
        if (!caret.empty() && caret.find_first_not_of('^') == std::string_view::npos)
          col = static_cast<std::uint32_t>(lines[i + 2].find('^') + 1);
      }
      return SyntaxVerdict::failed(ln, col, one_line_message(lines[j].substr(13)));
    }
    // Only the first "[stdin]:" line is tried; with no SyntaxError after it the output is
    // something else.
    return SyntaxVerdict::none();
  }
  return SyntaxVerdict::none();
}

// Starts the checker and waits for it until the deadline. Input and both outputs each get their
// own thread, because a child blocked on a full pipe would never exit. Every early return logs its
// reason and gives no verdict.
SyntaxVerdict run_syntax_checker(SyntaxLang lang, const std::string& program, const std::vector<std::string>& args,
                                 std::string_view text, SyntaxDeadline deadline, const CheckerReader& reader) {
  const auto start = Clock::now();
  const std::string_view log_name = syntax_log_name(lang);
  platform::Command cmd = platform::isolated_tool_command(program);
  cmd.args(args);
  auto child = cmd.spawn();
  if (!child) {
    logsink::log_syntax_check_event(log_name, child.error().os_code == ENOENT ? "missing" : "spawn_failed",
                                    ms_since(start));
    return SyntaxVerdict::none();
  }
  auto stop = std::make_shared<StopFlag>();
  // A checker that stops reading is judged by its exit, not by the failed write.
  auto feeder =
      core::spawn_named("checker-input", [fd = std::move(child->stdin_pipe), t = std::string(text)]() mutable {
        platform::feed_checker_input(std::optional<platform::UniqueFd>(std::move(fd)), std::move(t));
      });
  auto reader_thread = [&stop](platform::UniqueFd fd) -> std::optional<std::future<std::string>> {
    std::promise<std::string> p;
    auto f = p.get_future();
    auto started = core::spawn_named("checker-reader", [fd = std::move(fd), p = std::move(p), stop]() mutable {
      p.set_value(core::from_utf8_lossy(platform::read_pipe_until_stopped(std::move(fd), stop->stop, kCheckerStreamKeep)));
    });
    if (!started) return std::nullopt;
    return f;
  };
  auto out = reader_thread(std::move(child->stdout_pipe));
  auto err = reader_thread(std::move(child->stderr_pipe));
  // The readers end on their own at end of file, or soon after this run stops waiting.
  struct StopOnExit {
    std::shared_ptr<StopFlag> s;
    // Runs on every return from here on, so no reader keeps waiting on a pipe that some other
    // process still holds open.
    ~StopOnExit() { s->stop.store(true); }
  } stop_on_exit{stop};
  if (!feeder || !out || !err) {
    // Without its input or its answer the checker says nothing worth reading.
    (void)platform::kill_group(child->pid());
    platform::kill_child_tree(*child);
    logsink::log_syntax_check_event(log_name, "spawn_failed", ms_since(start));
    return SyntaxVerdict::none();
  }

  std::optional<platform::ExitStatus> status;
  // The exit is tested before the deadline, so a checker that has already finished is still read
  // when the time is just up.
  while (!(status = child->try_wait())) {
    if (Clock::now() >= deadline) {
      // The child leads its own group and is not reaped yet, so the group is still ours.
      (void)platform::kill_group(child->pid());
      platform::kill_child_tree(*child);
      logsink::log_syntax_check_event(log_name, "timeout", ms_since(start));
      return SyntaxVerdict::none();
    }
    std::this_thread::sleep_for(kCheckerPoll);
  }
  // A reader gets what is left of the deadline, but at least kCheckerReaderWait, so a child that
  // exits at the last moment can still be read. A stream that is not finished by then counts as
  // empty.
  auto take = [&](std::future<std::string>& f) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (f.wait_for(std::max(left, kCheckerReaderWait)) != std::future_status::ready) return std::string();
    return f.get();
  };
  CheckerAnswer answer{status->exit_code(), take(*out), take(*err)};
  SyntaxVerdict v = reader(answer);
  if (v.kind == SyntaxVerdict::Kind::NoVerdict) logsink::log_syntax_check_event(log_name, "no_answer", ms_since(start));
  return v;
}

SyntaxVerdict run_node_as_module(std::string_view text, SyntaxDeadline deadline) {
  return run_syntax_checker(SyntaxLang::JsModule, "node", {"--check", "--input-type=module"}, text, deadline,
                            parse_node_check);
}

SyntaxVerdict syntax_checker_run(SyntaxLang lang, std::string_view text, SyntaxDeadline deadline) {
  // The mark goes first, so that a file holding only a mark and blanks also passes as empty below.
  if (text.size() >= 3 && text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  // Blank text is accepted for every language, including JSON, whose parser would want a value.
  if (core::trim(text).empty()) return SyntaxVerdict::ok();
  switch (lang) {
    case SyntaxLang::Json: return check_json_text(text);
    case SyntaxLang::Jsonc: return check_json_text(blank_jsonc(text));
    case SyntaxLang::Toml: return check_toml(text);
    case SyntaxLang::Yaml: return check_yaml(text);
    case SyntaxLang::Python:
      return run_syntax_checker(lang, "python3", {"-I", "-B", "-c", kPythonCheckProgram}, text, deadline,
                                parse_python_check);
    case SyntaxLang::JsModule: return run_node_as_module(text, deadline);
    case SyntaxLang::JsCommonJs:
      return run_syntax_checker(lang, "node", {"--check", "--input-type=commonjs"}, text, deadline, parse_node_check);
    case SyntaxLang::JavaScript: {
      SyntaxVerdict cjs =
          run_syntax_checker(lang, "node", {"--check", "--input-type=commonjs"}, text, deadline, parse_node_check);
      if (cjs.kind != SyntaxVerdict::Kind::Failed) return cjs;
      SyntaxVerdict esm = run_node_as_module(text, deadline);
      if (esm.kind != SyntaxVerdict::Kind::Failed || esm.line > cjs.line) return esm;
      return cjs;
    }
    // No checker is run for Bash.
    case SyntaxLang::Bash: return SyntaxVerdict::none();
  }
  return SyntaxVerdict::none();
}

}  // namespace drav::relay
