/*
 * Answers the tools that look at files: text search, name search, directory listing and windowed
 * reads, on this computer or over SSH. tool_local_files picks the handler by name, and
 * run_local_file_tool turns its result into a card, an outcome code and the reply text. A local
 * read streams the file once, hashing all bytes while ReadWindow counts lines and keeps only those
 * that fit the window and the budget. A remote read leaves the windowing to a shell command and
 * fetches the file's version with a second one. Errors mostly travel as text and are recognised by
 * how it begins.
 */
#include "agent/relay_client/tools/file_tools.h"

#include <algorithm>
#include <cstring>

#include <nlohmann/json.hpp>

#include "agent/relay_client/guards/tool_path.h"
#include "agent/relay_client/tools/bounded_search.h"
#include "agent/relay_client/tools/file_change_tools.h"
#include "agent/relay_client/tools/local_tools.h"
#include "agent/relay_client/tools/ssh_runner.h"
#include "drav/core/file_read.h"
#include "drav/core/sha256.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"

namespace drav::relay {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";
constexpr std::string_view kDash = "\xE2\x80\x94";
// A line is kept only up to the bytes the budget's characters can take.
constexpr std::size_t kLineKeep = kReadBudget * 4 + 4;

// Line breaks count as spaces here. The range ends at 0x200A, so the zero-width characters from
// 0x200B on do not, and a string holding one is not blank.
bool is_unicode_space(char32_t c) {
  return c == 0x09 || c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x20 || c == 0x85 || c == 0xA0 ||
         c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Trims whole characters from both ends and stops at the first invalid byte, which stays in the
// result. For a string of spaces only, the first loop reaches the end and the second does not run.
std::string trim_unicode(std::string_view s) {
  std::size_t b = 0;
  while (b < s.size()) {
    auto d = core::decode_utf8_char(s, b);
    if (!d.valid || !is_unicode_space(d.code_point)) break;
    b += d.length;
  }
  std::size_t e = s.size();
  while (e > b) {
    // Steps back to the first byte of the last character. In "abc" followed by the two bytes C2
    // A0, the end is 5, byte 4 is a continuation, and the start found is 3.
    std::size_t start = core::floor_char_boundary(s, e - 1);
    auto d = core::decode_utf8_char(s, start);
    if (!d.valid || !is_unicode_space(d.code_point)) break;
    e = start;
  }
  return std::string(s.substr(b, e - b));
}

bool blank(std::string_view s) { return trim_unicode(s).empty(); }

// Prefers the system's wording and falls back to the error's own message when there is no code.
std::string os_error_text(const Error& e) {
  if (e.os_code) return std::strerror(e.os_code);
  return e.message;
}

fs::path resolve_against(std::string_view path, const fs::path& cwd) {
  fs::path p(path);
  return p.is_absolute() ? p : cwd / p;
}

// A count argument: a non-negative integer that fits 64 bits.
std::optional<std::uint64_t> read_count(const ToolArgs& args, std::string_view key) { return count_arg(args, key); }

// A final line without a line feed counts too: "a\nb" and "a\nb\n" both have two lines, and empty
// text has none.
std::size_t count_lines(std::string_view text) {
  if (text.empty()) return 0;
  std::size_t n = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  if (text.back() != '\n') ++n;
  return n;
}

// The bytes that may still become valid once more arrive.
bool may_complete(std::string_view tail) {
  // A UTF-8 character has at most four bytes, so an unfinished one has one to three.
  if (tail.empty() || tail.size() > 3) return false;
  // Three fillers are tried because the range of the second byte depends on the first: after E0 it
  // must be at least A0, after F0 at least 90, while after ED and F4 the low value 80 fits.
  for (unsigned char pad : {0x80, 0x90, 0xA0}) {
    std::string t(tail);
    const auto lead = static_cast<unsigned char>(t[0]);
    const std::size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    // Enough bytes are present already, or the first byte cannot start a longer character, so more
    // input would not make the tail valid.
    if (need <= t.size()) return false;
    while (t.size() < need) t.push_back(static_cast<char>(pad));
    if (core::is_valid_utf8(t)) return true;
  }
  return false;
}

// The version stays empty when the read failed or, for a remote file, when the probe gave none.
struct LocalRead {
  std::string text;
  std::optional<FileVersion> observation;
};

// Reads the file in one pass without holding it whole. The version describes the entire file even
// when only a few lines are returned, because the hash covers the chunks outside the window too.
LocalRead read_local_file(const std::string& given, const fs::path& cwd, std::uint64_t offset,
                          std::optional<std::uint64_t> limit, bool tools) {
  LocalRead r;
  if (too_long_to_open(given, cwd)) {
    r.text = "<error reading " + shown_path(given) + ": " + std::strerror(ENAMETOOLONG) + ">";
    return r;
  }
  ReadWindow window(offset, limit, tools);
  core::Sha256 hasher;
  // Holds the start of a character that a chunk boundary cut in two, at most three bytes. If a
  // chunk ends in E2 80 and the next begins with A6, the three bytes are joined before they are
  // judged.
  std::string carry;
  bool invalid = false;
  auto facts = core::read_file_chunks(resolve_against(given, cwd), [&](std::span<const char> chunk) {
    // The callback returns nothing that could stop the read, so later chunks are skipped here and
    // the error is reported once the read is over.
    if (invalid) return;
    std::string_view bytes(chunk.data(), chunk.size());
    // Must come before the carried bytes are put in front, or those bytes would enter the hash
    // twice.
    hasher.update(bytes);
    // Declared outside the branch because `bytes` may point into it until the end of the callback.
    std::string joined;
    if (!carry.empty()) {
      joined = std::move(carry) + std::string(bytes);
      carry.clear();
      bytes = joined;
    }
    const std::size_t good = core::utf8_valid_prefix_len(bytes);
    if (good < bytes.size()) {
      if (!may_complete(bytes.substr(good))) {
        invalid = true;
        return;
      }
      carry.assign(bytes.substr(good));
    }
    // Only whole, valid characters reach the window, which lets it count characters by their first
    // bytes and cut lines without splitting one.
    window.feed(bytes.substr(0, good));
  });
  if (!facts) {
    r.text = "<error reading " + shown_path(given) + ": " + os_error_text(facts.error()) + ">";
    return r;
  }
  // Bytes still carried at the end mean that the file stops in the middle of a character.
  if (invalid || !carry.empty()) {
    r.text = "<error reading " + shown_path(given) + ": stream did not contain valid UTF-8>";
    return r;
  }
  FileVersion v;
  v.len = facts->size;
  // Seconds and nanoseconds become one number, so 2 s and 5 ns give 2000000005. A time before the
  // epoch is left out, since the target type is unsigned.
  if (facts->mtime_sec >= 0)
    v.mtime_ns = static_cast<unsigned __int128>(facts->mtime_sec) * 1000000000u + facts->mtime_nsec;
  const auto digest = hasher.finish();
  v.hash64 = hash64_of_digest(digest.data());
  r.observation = v;
  r.text = window.finish();
  return r;
}

LocalRead read_remote_file(const RemoteTarget& remote, const std::string& path, std::uint64_t offset,
                           std::optional<std::uint64_t> limit) {
  const std::string q = shell_single_quote(path);
  std::string command;
  if (offset == 0 && !limit) command = "cat -- " + q;
  else
    command = "sed -n '" + std::to_string(offset + 1) + "," + (limit ? std::to_string(offset + *limit) : "$") +
              "p' -- " + q;
  LocalRead r;
  r.text = run_ssh_command(remote, command, std::nullopt);
  // A failed connection is passed on as it is, with no note added and no second command sent.
  if (r.text.starts_with("<ssh")) return r;
  const std::size_t chars = core::char_count(r.text);
  // Output shorter than the runner's cap is taken as complete; output that reaches it is treated
  // as cut off.
  if (chars < kSshOutputChars) {
    if (limit) {
      const std::size_t lines = count_lines(r.text);
      // A full window may have more lines behind it, and the total is not known here. With offset
      // 10, limit 5 and five lines received, the note says 10-14 and names 15 as the next offset.
      if (lines >= *limit)
        r.text += truncated_read_note(offset, std::max<std::uint64_t>(offset, offset + lines - (lines ? 1 : 0)),
                                      std::nullopt, offset + lines);
    }
  } else {
    std::uint64_t k;
    std::uint64_t first_last;
    std::uint64_t next;
    // Finds how many complete lines survived the cut. An unfinished last line is dropped so that
    // the next read starts with it: at offset 10, "a\nb\nc" becomes "a\nb\n", the note says 10-11
    // and the next offset is 12.
    if (r.text.ends_with('\n')) {
      k = count_lines(r.text);
    } else if (count_lines(r.text) >= 2) {
      r.text.resize(r.text.rfind('\n') + 1);
      k = count_lines(r.text);
    } else {
      k = 0;
    }
    // No complete line arrived, so the partial one is kept and the next offset steps past it;
    // otherwise the same request would be repeated without progress.
    if (k == 0) {
      first_last = offset;
      next = offset + 1;
    } else {
      first_last = std::max<std::uint64_t>(offset, offset + k - 1);
      next = offset + k;
    }
    r.text += truncated_read_note(offset, first_last, std::nullopt, next);
  }
  // The version is asked for after the content and by a separate command. If the probe yields
  // none, the text is still returned, only without an observation.
  if (!r.text.starts_with("<ssh"))
    if (auto probe = read_remote_observation(run_ssh_command(remote, remote_observation_command(path), std::nullopt)))
      if (auto* v = probe->version()) r.observation = *v;
  return r;
}

LocalToolOutcome do_grep(const ToolArgs& args, const fs::path& cwd, const std::optional<RemoteTarget>& remote,
                         bool tools) {
  const std::string pattern = text_arg(args, "pattern");
  // The path is trimmed, so one made of spaces counts as not given; the pattern is kept exactly,
  // since spaces may be part of it.
  const std::string path = trim_unicode(text_arg(args, "path"));
  const std::string summary = path.empty() ? "Grepping for " + pattern : "Grepping for " + pattern + " in " + path;
  std::string text;
  if (!remote) {
    const SearchLimits limits{80, 262'144, 400, std::chrono::seconds(20)};
    auto r = grep_tool(pattern, path.empty() ? std::nullopt : std::optional<std::string_view>(path), cwd, tools, limits);
    // Built directly with the error flag set, so the wording of the message does not decide
    // whether it counts as a failure.
    if (!r) return LocalToolOutcome{std::nullopt, "Grep", summary, r.error().message, true};
    text = std::move(*r);
  } else {
    // The path and the pattern are quoted for the remote shell, and "--" keeps a pattern that
    // starts with a dash from being read as an option. Error output is dropped and head caps the
    // result at 80 lines.
    const std::string where = path.empty() ? "." : shell_single_quote(path);
    text = run_ssh_command(*remote, "grep -rnI -- " + shell_single_quote(pattern) + " " + where + " 2>/dev/null | head -80",
                           std::nullopt);
  }
  if (blank(text)) text = "<no matches>";
  return local_tool_outcome("Grep", summary, std::move(text));
}

LocalToolOutcome do_find_files(const ToolArgs& args, const fs::path& cwd, const std::optional<RemoteTarget>& remote,
                               bool tools) {
  const std::string pattern = text_arg(args, "pattern");
  const std::string path = trim_unicode(text_arg(args, "path"));
  const std::string summary = path.empty() ? pattern : pattern + " in " + path;
  std::string text;
  if (!remote) {
    const SearchLimits limits{100, 262'144, 400, std::chrono::seconds(20)};
    auto r = find_files_tool(pattern, path.empty() ? std::nullopt : std::optional<std::string_view>(path), cwd, tools,
                             limits);
    if (!r) return LocalToolOutcome{std::nullopt, "Find files", summary, r.error().message, true};
    text = std::move(*r);
  } else {
    const std::string where = path.empty() ? "." : shell_single_quote(path);
    // The pattern is wrapped in stars, so "main" matches "domain.cpp". Quoting holds only for the
    // shell: stars and question marks in the pattern still act as wildcards for find.
    text = run_ssh_command(*remote,
                           "find " + where + " -type f -name " + shell_single_quote("*" + pattern + "*") +
                               " 2>/dev/null | head -100",
                           std::nullopt);
  }
  // Neither this text nor an empty search counts as an error, since local_tool_outcome does not
  // match it.
  if (blank(text)) text = "<no matches>";
  return local_tool_outcome("Find files", summary, std::move(text));
}

LocalToolOutcome do_list_dir(const ToolArgs& args, const fs::path& cwd, const std::optional<RemoteTarget>& remote) {
  const std::string path = text_arg(args, "path", ".");
  std::string text;
  std::string summary = path;
  if (remote) {
    // These options give the same form as the local branch: one name a line, hidden entries
    // included, "." and ".." left out, and a slash behind directories.
    text = run_ssh_command(*remote, "ls -1Ap -- " + shell_single_quote(path), std::nullopt);
    summary = remote->target + ":" + path;
  } else {
    std::error_code ec;
    // A path that is too long is turned into an ordinary error code before anything is opened, so
    // it shares the error branch below.
    if (too_long_to_open(path, cwd)) ec = std::make_error_code(std::errc::filename_too_long);
    fs::directory_iterator it = ec ? fs::directory_iterator() : fs::directory_iterator(resolve_against(path, cwd), ec);
    if (ec) {
      text = "<error: " + ec.message() + ">";
    } else {
      std::vector<std::string> names;
      // An error while stepping ends the walk; the names gathered up to then are still listed.
      for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::string name = core::from_utf8_lossy(it->path().filename().native());
        // A separate error code, so one entry that cannot be examined is listed without a slash
        // and does not stop the loop.
        std::error_code dec;
        if (fs::is_directory(it->path(), dec)) name += '/';
        names.push_back(std::move(name));
      }
      // The iterator gives entries in no defined order. Sorting is by bytes with the slash already
      // attached, so "a.txt" comes before "a/".
      std::sort(names.begin(), names.end());
      for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) text += '\n';
        text += names[i];
      }
    }
  }
  if (blank(text)) text = "<empty directory>";
  return local_tool_outcome("List directory", std::move(summary), std::move(text));
}

LocalToolOutcome do_read_file(const ToolArgs& args, const fs::path& cwd, const std::optional<RemoteTarget>& remote,
                              bool tools) {
  const std::string path = text_arg(args, "path");
  const std::uint64_t offset = read_count(args, "offset").value_or(0);
  const std::optional<std::uint64_t> limit = read_count(args, "limit");
  LocalRead r = remote ? read_remote_file(*remote, path, offset, limit) : read_local_file(path, cwd, offset, limit, tools);
  if (r.text.empty()) r.text = "<empty file>";
  LocalToolOutcome out = local_tool_outcome("Read file", remote ? remote->target + ":" + path : path, std::move(r.text));
  // The version travels beside the text, so the reply shows only the file's lines and notes.
  out.observation = r.observation;
  return out;
}

}  // namespace

// Derives the error flag from how the output begins. Placeholders such as "<empty file>" and "<no
// matches>" also open with a bracket but match none of the tests, so they count as success.
LocalToolOutcome local_tool_outcome(std::string title, std::string summary, std::string output) {
  const bool err = output.starts_with("<error") || output.starts_with("<ssh") || output.starts_with("<unknown tool") ||
                   (output.starts_with('<') && output.find(" unavailable: ") != std::string::npos);
  return LocalToolOutcome{std::nullopt, std::move(title), std::move(summary), std::move(output), err};
}

LocalToolOutcome tool_local_files(std::string_view name, const ToolArgs& args, const fs::path& cwd,
                                  const std::optional<RemoteTarget>& remote, bool tools) {
  if (name == "grep") return do_grep(args, cwd, remote, tools);
  if (name == "list_dir") return do_list_dir(args, cwd, remote);
  if (name == "read_file") return do_read_file(args, cwd, remote, tools);
  if (name == "find_files") return do_find_files(args, cwd, remote, tools);
  return LocalToolOutcome{std::nullopt, "Tool", std::string(name), "<unknown tool " + std::string(name) + ">", true};
}

// Input may be split at any point. A piece without a line feed is added to the open line and waits
// there for the next call or for finish.
void ReadWindow::feed(std::string_view bytes) {
  while (!bytes.empty()) {
    const void* nl = std::memchr(bytes.data(), '\n', bytes.size());
    const std::size_t at = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - bytes.data()) : bytes.size();
    std::string_view part = bytes.substr(0, at);
    if (!part.empty()) {
      // Only a line the walk will judge is kept; the rest are counted.
      if (walking_ && n_ >= offset_ && line_.size() < kLineKeep)
        line_.append(part.data(), std::min(part.size(), kLineKeep - line_.size()));
      // Counting goes on after the kept bytes have reached their limit, so end_line judges the
      // line by its real length.
      if (walking_ && n_ >= offset_)
        for (char c : part) line_chars_ += core::is_continuation_byte(static_cast<unsigned char>(c)) ? 0 : 1;
      line_bytes_ += part.size();
      // Remembered between calls, because the carriage return may end one chunk and the line feed
      // begin the next. The empty piece in front of that line feed does not reset it.
      line_cr_ = part.back() == '\r';
    }
    if (!nl) return;
    end_line();
    bytes.remove_prefix(at + 1);
  }
}

void ReadWindow::end_line() {
  // A carriage return before the line feed is not part of the line.
  if (line_cr_) {
    // Only a line kept in full still ends in the carriage return. One that was shortened or merely
    // counted has no such byte to drop.
    if (line_.size() == line_bytes_) line_.pop_back();
    if (line_chars_) --line_chars_;
  }
  // Lines are numbered even after the walk has stopped, which is how finish knows the total.
  const std::uint64_t idx = n_++;
  if (walking_ && idx >= offset_) {
    // Points at this line until it has been taken, so a stop at any of the tests below leaves it
    // as the place to continue.
    next_ = idx;
    if (limit_ && idx - offset_ >= *limit_) {
      walking_ = false;
    } else if (out_.size() >= kReadBudget) {
      walking_ = false;
    } else {
      const std::uint64_t room = kReadBudget - out_.size();
      // The added 1 is the line feed written after the line.
      if (line_chars_ + 1 > room) {
        // The very first line is larger than the budget by itself. It is shortened, since an empty
        // reply would lead the reader to ask for the same offset again.
        if (out_.empty()) {
          out_.append(core::truncate_chars(line_, kReadBudget));
          cut_ = true;
        }
        walking_ = false;
      } else {
        out_ += line_;
        out_ += '\n';
        next_ = idx + 1;
      }
    }
  }
  line_.clear();
  line_bytes_ = 0;
  line_chars_ = 0;
  line_cr_ = false;
}

std::string ReadWindow::finish() {
  // Closes a last line that has no line feed. Text that ends in one has no bytes open, so no extra
  // empty line is counted.
  if (line_bytes_ > 0) end_line();
  const std::uint64_t n = n_;
  const std::uint64_t start = std::min(offset_, n);
  // A walk that ran out of lines stands past the last one.
  const std::uint64_t i = walking_ ? n : next_;
  // The test for 0 prevents an unsigned wrap, and the maximum keeps the range from ending before
  // it starts when no line was taken.
  const std::uint64_t last = std::max(start, i > 0 ? i - 1 : 0);
  std::string out = std::move(out_);
  // Applies when the requested limit, not the budget, ended the walk and lines remain. For 100
  // lines with offset 10 and limit 5, the walk stops at 15 and the note says 10-14 of 100, next
  // offset 15.
  if (tools_ && limit_ && !cut_ && i < n && i - start >= *limit_) {
    out += "\n[Showing lines " + std::to_string(start) + "-" + std::to_string(last) + " of " + std::to_string(n) + " " +
           std::string(kDash) + " the window you asked for. Use offset=" + std::to_string(i) + " for the next lines.]";
  } else if (cut_ || i < n) {
    out += truncated_read_note(start, last, n, cut_ ? start + 1 : i);
  }
  return out;
}

// Gives text already in memory the same window and notes as a streamed file, by feeding it in one
// piece.
std::string render_read_window(std::string_view text, std::uint64_t offset, std::optional<std::uint64_t> limit,
                               bool tools) {
  ReadWindow w(offset, limit, tools);
  w.feed(text);
  return w.finish();
}

// The line numbers count from 0 like the offset argument, so the next value can be passed back
// unchanged. The total is left out when it is not known.
std::string truncated_read_note(std::uint64_t first, std::uint64_t last, std::optional<std::uint64_t> total,
                                std::uint64_t next) {
  return "\n" + std::string(kEllipsis) + "[truncated at 24KB " + std::string(kDash) + " Showing lines " +
         std::to_string(first) + "-" + std::to_string(last) + (total ? " of " + std::to_string(*total) : "") +
         ". Use offset=" + std::to_string(next) + " to continue.]";
}

// Tells the caller which arguments had no effect. With only "path" read, the keys path, foo and
// bar give "the arguments bar, foo are not read by this tool". Sorting keeps the order of the
// names fixed, and the leading line feed lets the note follow a reply.
std::optional<std::string> unread_arguments_note(const ToolArgs& args, const std::vector<std::string>& read,
                                                 std::string_view hint) {
  if (!args.is_object()) return std::nullopt;
  std::vector<std::string> extra;
  for (auto it = args.begin(); it != args.end(); ++it)
    if (std::find(read.begin(), read.end(), it.key()) == read.end()) extra.push_back(it.key());
  if (extra.empty()) return std::nullopt;
  std::sort(extra.begin(), extra.end());
  std::string names;
  for (std::size_t i = 0; i < extra.size(); ++i) names += (i ? ", " : "") + extra[i];
  const bool many = extra.size() > 1;
  return "\n(note: the argument" + std::string(many ? "s " : " ") + names + (many ? " are" : " is") +
         " not read by this tool " + std::string(kDash) + " " + std::string(hint) + ")";
}

// The card opens only after the work is done, because its title and summary come out of the
// result. The title, the summary and the output are moved one by one, so the remaining members can
// still be read in between.
std::string run_local_file_tool(ToolCall& call) {
  const ToolCallContext& ctx = call.state.ctx;
  LocalToolOutcome out = tool_local_files(call.name, call.args, ctx.cwd, ctx.remote, ctx.harness.tools);
  open_tool_card(call.state.sender, std::move(out.title), std::move(out.summary));
  end_tool_card(call.outcome, call.state.sender, out.is_error ? kOutcomeFailed : kOutcomeOk);
  call.observation = out.observation;
  return std::move(out.output);
}

namespace {

// Opens its card before the search starts, since the title and detail depend on the arguments
// alone. On failure the error's message becomes the reply.
std::string run_glob(ToolCall& call) {
  const std::string pattern = text_arg(call.args, "pattern");
  const std::string path = trim_unicode(text_arg(call.args, "path"));
  std::string detail = "`" + pattern + "`";
  if (!path.empty()) detail += " in `" + path + "`";
  open_tool_card(call.state.sender, "Glob", std::move(detail));
  auto r = glob_tool(call.state.ctx.cwd, path.empty() ? std::nullopt : std::optional<std::string_view>(path), pattern);
  end_tool_card(call.outcome, call.state.sender, r ? kOutcomeOk : kOutcomeFailed);
  return r ? std::move(*r) : std::move(r.error().message);
}

}  // namespace

// The handlers are assigned by name, so adding another tool under a name used here would replace
// the earlier entry.
void add_file_tools(ToolDispatcher& tools) {
  tools["glob"] = run_glob;
  add_file_change_tools(tools);
}

}  // namespace drav::relay
