/*
 * Finds files and text under a folder by running git with limits on time, bytes and results, and
 * by walking the folder itself when git cannot list it. The three tools pass their path through
 * resolve_search_root, which refuses roots such as the home folder and returns the folder to
 * search with the prefix to show. run_bounded_search feeds the child's output through channels
 * into a SearchLineSplitter, which gathers lines and says why it stopped. search_stop_note puts
 * that reason into words and format_search_output joins it to the lines. File searches filter
 * paths in this process, while grep leaves matching to git.
 */
#include "agent/relay_client/tools/bounded_search.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <thread>

#include "agent/relay_client/guards/tool_path.h"
#include "drav/core/channel.h"
#include "drav/core/thread.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "drav/platform/child_commands.h"
#include "drav/platform/file_io.h"
#include "drav/platform/process_tree.h"
#include "drav/shell/login_env.h"

namespace drav::relay {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The bytes of a line worth holding: UTF-8 needs at most four per character, so 200 characters
// need 800 bytes. This is enough for max_line_chars whole characters, and a character cut at the
// end lies beyond those shown. The product saturates instead of wrapping, and the minimum is 4.
std::uint64_t kept_max(const SearchLimits& limits) {
  const std::uint64_t c = limits.max_line_chars;
  const std::uint64_t four = c > UINT64_MAX / 4 ? UINT64_MAX : c * 4;
  return std::max<std::uint64_t>(four, 4);
}

}  // namespace

// Holds only the start of a long line but counts all of it, so memory stays bounded while the clip
// note can still give the true length. A line may arrive in many parts.
void LineAccumulator::append(std::string_view part, const SearchLimits& limits) {
  // part.back() below needs at least one byte.
  if (part.empty()) return;
  const std::uint64_t room_max = kept_max(limits);
  if (kept.size() < room_max) {
    const std::uint64_t room = room_max - kept.size();
    kept.append(part.data(), static_cast<std::size_t>(std::min<std::uint64_t>(room, part.size())));
  }
  bytes += part.size();
  // Counts the bytes that start a character: a two-byte letter adds 1, even when its bytes come in
  // separate parts.
  for (char c : part) chars += core::is_continuation_byte(static_cast<unsigned char>(c)) ? 0 : 1;
  last = part.back();
  has_last = true;
}

std::string search_line_text(const LineAccumulator& acc) {
  std::string_view kept = acc.kept;
  // The carriage return is removed only when kept holds the whole line. In a shortened line the
  // last byte kept is not the line's end.
  if (kept.size() == acc.bytes && acc.has_last && acc.last == '\r') kept.remove_suffix(1);
  return core::from_utf8_lossy(kept);
}

// Shortens a line and says how much is hidden: with a limit of 5, "abcdefgh" becomes "abcde", an
// ellipsis and "[+3 chars]". A trailing carriage return is not counted. With stopped_inside the
// note is added even to a short line, and the count covers only what had arrived.
std::string clip_search_line(const LineAccumulator& acc, std::uint64_t max_chars, bool stopped_inside) {
  std::uint64_t c = acc.chars;
  if (acc.has_last && acc.last == '\r' && !stopped_inside && c > 0) --c;
  std::string text = search_line_text(acc);
  if (!stopped_inside && c <= max_chars) return text;
  const std::uint64_t take = std::min<std::uint64_t>(max_chars, SIZE_MAX);
  std::string shown(core::truncate_chars(text, static_cast<std::size_t>(take)));
  const std::uint64_t taken = core::char_count(shown);
  const std::uint64_t hidden = c > taken ? c - taken : 0;
  shown += "\xE2\x80\xA6[+" + std::to_string(hidden) + " chars";
  if (stopped_inside) shown += ", and the line goes on: the search stopped inside it";
  shown += "]";
  return shown;
}

// Judges one complete line. The filter comes first, so lines it rejects use up neither limit.
std::optional<SearchStop> accept_search_line(LineAccumulator& acc, const SearchLimits& limits,
                                             const SearchFilter& filter, std::vector<std::string>& kept,
                                             std::uint64_t& accepted) {
  // Takes the line out and leaves acc empty, so the next line starts fresh on each way out of this
  // function.
  LineAccumulator line = std::exchange(acc, LineAccumulator{});
  if (filter && !filter(search_line_text(line))) return std::nullopt;
  // Tested before adding, so the limit is reported only when one more match turns up. Exactly
  // max_results matches end as finished.
  if (kept.size() >= limits.max_results) return SearchStop::result_limit;
  // Counts the line's full length plus its newline, even if the text stored below is clipped. The
  // sums saturate so that they cannot wrap back under the limit.
  const std::uint64_t grow = line.bytes == UINT64_MAX ? UINT64_MAX : line.bytes + 1;
  accepted = accepted > UINT64_MAX - grow ? UINT64_MAX : accepted + grow;
  kept.push_back(clip_search_line(line, limits.max_line_chars, false));
  // Tested after adding, so the line that crosses the byte limit is still shown.
  if (accepted > limits.max_bytes) return SearchStop::byte_limit;
  return std::nullopt;
}

// Chunks may break anywhere: the part after the last newline waits in acc_ for the next call. "ab"
// followed by "c\n" is judged once, as "abc". When a stop is returned the rest of the chunk is
// dropped.
std::optional<SearchStop> SearchLineSplitter::feed(std::string_view chunk) {
  while (!chunk.empty()) {
    const void* nl = std::memchr(chunk.data(), '\n', chunk.size());
    if (!nl) break;
    const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(nl) - chunk.data());
    acc_.append(chunk.substr(0, at), limits_);
    if (auto stop = accept_search_line(acc_, limits_, filter_, lines_, accepted_)) return stop;
    chunk.remove_prefix(at + 1);
  }
  if (chunk.empty()) return std::nullopt;
  acc_.append(chunk, limits_);
  // Without a filter an endless line is judged as it grows; a filter needs the whole line.
  if (!filter_) {
    const std::uint64_t total = accepted_ > UINT64_MAX - acc_.bytes ? UINT64_MAX : accepted_ + acc_.bytes;
    if (total > limits_.max_bytes) {
      // The unfinished line is shown with a note that it goes on, provided there is room for
      // another result.
      if (lines_.size() < limits_.max_results) lines_.push_back(clip_search_line(acc_, limits_.max_line_chars, true));
      acc_ = LineAccumulator{};
      return SearchStop::byte_limit;
    }
  }
  return std::nullopt;
}

// The last line may lack a newline and is judged here, so even the end of the output can still
// report a result or byte limit.
SearchStop SearchLineSplitter::end_of_stream() {
  if (acc_.empty()) return SearchStop::finished;
  return accept_search_line(acc_, limits_, filter_, lines_, accepted_).value_or(SearchStop::finished);
}

// Returns no text for a finished search. show_count_notes silences only the result and folder
// limits; the byte and time limits are always told.
std::optional<std::string> search_stop_note(SearchStop stop, std::uint64_t count, const SearchLimits& limits,
                                            std::string_view noun, bool show_count_notes) {
  const std::string n = std::to_string(count);
  const std::string what(noun);
  switch (stop) {
    case SearchStop::finished: return std::nullopt;
    case SearchStop::result_limit: {
      if (!show_count_notes) return std::nullopt;
      const std::string m = std::to_string(limits.max_results);
      return "Found more than " + m + " " + what + "; showing the first " + m +
             " (truncated). Narrow the pattern, or pass a path, to see the rest.";
    }
    case SearchStop::byte_limit:
      return "[search stopped: its output reached Drav's " + std::to_string(limits.max_bytes / 1024) +
             " KB limit after " + n + " " + what +
             ", so there may be more. Narrow the pattern, or pass a path, to see the rest.]";
    case SearchStop::time_limit: {
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(limits.time_limit).count();
      const auto secs = std::chrono::duration_cast<std::chrono::seconds>(limits.time_limit).count();
      // Whole seconds read as "20-second", while 1500 milliseconds stay "1500 ms" so that rounding
      // does not misstate the limit.
      const std::string limit = ms % 1000 == 0 ? std::to_string(secs) + "-second" : std::to_string(ms) + " ms";
      return "[search stopped: it was still running at Drav's " + limit + " limit, after " + n + " " + what +
             ", so there may be more. Pass a path to search a smaller folder, or narrow the pattern.]";
    }
    case SearchStop::folder_limit:
      if (!show_count_notes) return std::nullopt;
      return "[search stopped: the folder walk reached its limit of " + std::to_string(kWalkFolderLimit) +
             " folders after " + n + " " + what + ", so there may be more. Pass a path to search a smaller folder.]";
  }
  return std::nullopt;
}

// Puts a line break between entries but none at the end; a note without lines stands alone.
std::string format_search_output(const std::vector<std::string>& lines, std::string_view prefix,
                                 const std::optional<std::string>& note) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    out += prefix;
    out += lines[i];
  }
  if (note) {
    if (!lines.empty()) out += '\n';
    out += *note;
  }
  return out;
}

// Runs the command with one reader thread per pipe, while this thread splits lines and watches the
// clock. Reaching a limit is a normal result with a stop reason; an error means the search could
// not be started.
Result<SearchOutput> run_bounded_search(platform::Command command, const SearchLimits& limits,
                                        const SearchFilter& filter) {
  // A child that reads its input sees the end at once instead of waiting until the time limit.
  command.set_stdin(platform::Stdio::null());
  command.set_stdout(platform::Stdio::piped());
  command.set_stderr(platform::Stdio::piped());
  // Set before the start, so the time the child needs to launch counts too.
  const auto deadline = Clock::now() + limits.time_limit;
  auto started = command.spawn();
  if (!started) return std::unexpected(started.error());
  platform::Child child = std::move(*started);
  platform::UniqueFd out = std::move(child.stdout_pipe);
  platform::UniqueFd err = std::move(child.stderr_pipe);
  if (!out || !err) {
    platform::kill_child_tree(child);
    return fail("the search's output pipes were not opened");
  }

  // Errors are drained on their own thread, because a child blocked on a full error pipe would
  // never finish its output.
  auto [err_tx, err_rx] = core::make_channel<std::string>(std::nullopt);
  auto err_reader = core::spawn_named("search-errors", [fd = std::move(err), tx = std::move(err_tx)]() mutable {
    std::string kept;
    char buf[4096];
    while (true) {
      const auto n = platform::read_some(fd.get(), buf, sizeof buf);
      if (!n && n.error().os_code == EINTR) continue;
      if (!n || *n == 0) break;
      // Reading goes on after kStderrKept bytes, with the rest thrown away, so the pipe keeps
      // moving.
      if (kept.size() < kStderrKept) kept.append(buf, std::min<std::size_t>(*n, kStderrKept - kept.size()));
    }
    (void)tx.send(std::move(kept));  // a search that gave up has dropped the receiver
  });
  if (!err_reader) {
    platform::kill_child_tree(child);
    return std::unexpected(err_reader.error());
  }

  // This channel is bounded. When lines are judged more slowly than they arrive, the reader waits,
  // the pipe fills and the child is held back, so output does not pile up in memory.
  auto [out_tx, out_rx] = core::make_channel<std::string>(kStdoutChunksInFlight);
  auto out_reader = core::spawn_named("search-reader", [fd = std::move(out), tx = std::move(out_tx)]() mutable {
    std::string buf(kStdoutChunk, '\0');
    while (true) {
      const auto n = platform::read_some(fd.get(), buf.data(), buf.size());
      if (!n && n.error().os_code == EINTR) continue;
      if (!n || *n == 0) break;
      // Fails once the receiver is gone, which is how a stopped search ends this thread.
      if (!tx.send(std::string(buf.data(), *n))) break;
    }
  });
  if (!out_reader) {
    platform::kill_child_tree(child);
    return std::unexpected(out_reader.error());
  }

  SearchLineSplitter lines(limits, filter);
  SearchStop stop;
  while (true) {
    // Checked on each round, since a child that prints without pause would otherwise keep the loop
    // going past the deadline.
    if (Clock::now() >= deadline) {
      stop = SearchStop::time_limit;
      break;
    }
    auto chunk = out_rx.recv_deadline(deadline);
    if (!chunk) {
      // A closed channel means that the output ended, and the unfinished last line is then judged.
      // Only a timeout is a time limit.
      stop = chunk.error() == core::RecvTimeoutError::Timeout ? SearchStop::time_limit : lines.end_of_stream();
      break;
    }
    if (auto s = lines.feed(*chunk)) {
      stop = *s;
      break;
    }
  }
  // The reader ends at its next send.
  { auto gone = std::move(out_rx); }

  SearchOutput result;
  // A search stopped early kills the whole process tree. exited stays false in that case, so
  // callers must look at stop before exit_code.
  if (stop != SearchStop::finished) {
    platform::kill_child_tree(child);
  } else {
    // The output can close before the process exits, so its status is polled under the same
    // deadline. A child that lingers past it turns the result into a time limit, with its lines
    // kept.
    while (true) {
      if (auto status = child.try_wait()) {
        result.exited = true;
        result.exit_code = static_cast<std::int32_t>(status->code());
        break;
      }
      if (Clock::now() >= deadline) {
        platform::kill_child_tree(child);
        stop = SearchStop::time_limit;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  // The wait is bounded because another process may still hold the error pipe open; the error text
  // then stays empty.
  if (auto e = err_rx.recv_timeout(std::chrono::milliseconds(500))) result.stderr_bytes = std::move(*e);
  result.lines = lines.take_lines();
  result.stop = stop;
  return result;
}

namespace {

// Skips folders whose names start with a dot besides the listed ones. It applies to folders met on
// the way, not to the root of the walk.
bool walk_skips_folder(std::string_view name) {
  static constexpr std::string_view kSkipped[] = {"node_modules", "target", "dist", "build",
                                                  "venv",         "__pycache__", "vault"};
  if (name.starts_with('.')) return true;
  return std::find(std::begin(kSkipped), std::end(kSkipped), name) != std::end(kSkipped);
}

}  // namespace

// Walks level by level, so entries near the root are found before deeper ones when a limit cuts
// the search short.
SearchOutput walk_for_matches(const fs::path& root, const SearchFilter& filter, std::uint64_t max_results,
                              Clock::time_point deadline) {
  SearchOutput out;
  std::deque<std::pair<fs::path, std::uint32_t>> queue;
  queue.emplace_back(root, 0);
  std::uint64_t read = 0;
  SearchStop stop = SearchStop::finished;
  // The length to cut from each path, separator included: with root "/p" it is 3, which turns
  // "/p/a/b.txt" into "a/b.txt". A root that already ends in a slash needs no extra one.
  std::size_t root_prefix = root.native().size();
  if (!root.native().ends_with('/')) ++root_prefix;
  while (true) {
    if (queue.empty()) break;
    if (read >= kWalkFolderLimit) {
      stop = SearchStop::folder_limit;
      break;
    }
    // Time is checked between folders, so a folder once begun is listed to its end.
    if (Clock::now() >= deadline) {
      stop = SearchStop::time_limit;
      break;
    }
    auto [folder, depth] = std::move(queue.front());
    queue.pop_front();
    std::error_code ec;
    // A folder that cannot be opened gives no entries but still counts toward the folder limit.
    fs::directory_iterator it(folder, ec);
    bool limited = false;
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
      // The entry's type comes from the listing itself; a stat is made only when it did not say.
      std::error_code sec;
      // Links are matched by name like files but never entered, so the walk cannot circle or leave
      // the root through one.
      const bool link = it->is_symlink(sec);
      if (sec) continue;
      const bool folder = !link && it->is_directory(sec);
      if (sec) continue;
      const fs::path& p = it->path();
      if (folder) {
        if (depth + 1 <= kWalkDepthLimit && !walk_skips_folder(p.filename().native())) queue.emplace_back(p, depth + 1);
        continue;
      }
      // Every entry lies under the root, so its relative path is the rest of its text.
      std::string_view whole = p.native();
      whole.remove_prefix(std::min(whole.size(), root_prefix));
      const std::string rel = core::from_utf8_lossy(whole);
      if (filter && !filter(rel)) continue;
      if (out.lines.size() >= max_results) {
        stop = SearchStop::result_limit;
        limited = true;
        break;
      }
      out.lines.push_back(rel);
    }
    ++read;
    if (limited) break;
  }
  // Sorting comes after the limits: it orders the matches that were kept but does not choose them.
  std::sort(out.lines.begin(), out.lines.end());
  out.stop = stop;
  return out;
}

// Besides the fixed names this takes dotted names that end in "secrets": ".app-secrets" matches,
// plain "secrets" does not.
bool is_credential_folder_name(std::string_view name) {
  if (name == ".ssh" || name == ".aws" || name == ".gnupg" || name == "vault") return true;
  return name.size() > 6 && name.starts_with('.') && name.ends_with("secrets");
}

namespace {

// A path that cannot be resolved is compared as it was given.
fs::path canonical_or_same(const fs::path& p) {
  std::error_code ec;
  fs::path c = fs::canonical(p, ec);
  return ec ? p : c;
}

// The components of `p` below `base`, or none when it is not at or below it.
std::optional<std::vector<std::string>> components_below(const fs::path& p, const fs::path& base) {
  // Compares whole components, so "/a/bc" is not below "/a/b". For "/a/b/c" the result is ["c"];
  // for the base itself it is an empty list, which differs from nullopt.
  auto pi = p.begin();
  for (auto bi = base.begin(); bi != base.end(); ++bi, ++pi) {
    if (bi->empty()) continue;  // a trailing separator
    if (pi == p.end() || *pi != *bi) return std::nullopt;
  }
  std::vector<std::string> rest;
  for (; pi != p.end(); ++pi)
    if (!pi->empty()) rest.push_back(pi->native());
  return rest;
}

}  // namespace

// Turns the given path into a folder, an optional file name and a display prefix. It checks that
// the path exists before it applies the refusals, and a missing or blank path means the working
// folder.
Result<SearchRoot> resolve_search_root(std::string_view tool, std::optional<std::string_view> path,
                                       const fs::path& cwd) {
  std::optional<std::string> text;
  if (path) {
    const std::string_view t = core::ascii_trim(*path);
    if (!t.empty()) text = std::string(t);
  }
  const std::string name(tool);
  const std::string shown = text ? shown_path(*text) : std::string(".");
  auto missing = [&](std::string_view looked_for) {
    const std::string hint = text && text->starts_with('~')
                                 ? " A leading ~ is not expanded: give the path from the working folder, or an absolute one."
                                 : "";
    return fail("<" + name + ": the path " + shown + " does not exist (looked for " + shown_path(looked_for) + ")." +
                hint + ">");
  };
  // A name the kernel refuses outright is not split into its parts first.
  if (text && too_long_to_open(*text, cwd))
    return missing(text->starts_with('/') ? *text : (cwd / "").native() + *text);
  fs::path root = cwd;
  if (text) root = fs::path(*text).is_absolute() ? fs::path(*text) : cwd / *text;

  std::error_code ec;
  const fs::file_status st = fs::status(root, ec);
  if (ec || !fs::exists(st)) return missing(root.native());

  const std::optional<fs::path> home = shell::home_dir();
  // The comparisons below use resolved paths, so a link or ".." in the given text does not hide
  // where it leads.
  const std::optional<fs::path> home_c = home ? std::optional(canonical_or_same(*home)) : std::nullopt;
  const fs::path root_c = canonical_or_same(root);
  const fs::path cwd_c = canonical_or_same(cwd);

  if (root_c == root_c.root_path()) {
    if (!text) return fail("<" + name + " refused: the working folder is the filesystem root; give a path, or open a project.>");
    return fail("<" + name + " refused: " + shown + " is the filesystem root; give a narrower path, or open a project.>");
  }
  // The home folder is looked for below the root, which covers the folders above it as well: for
  // root /home and home /home/u the result is ["u"], and the search is refused.
  if (home_c && components_below(*home_c, root_c)) {
    if (!text)
      return fail("<" + name +
                  " refused: the working folder is your home folder; give a path, or open a project. "
                  "(Searching it would read every file on this computer, secrets included.)>");
    return fail("<" + name + " refused: " + shown +
                " is your home folder, or holds it; give a narrower path, or open a project. (Searching it "
                "would read every file on this computer, secrets included.)>");
  }
  auto credential = [&](const std::string& folder) {
    return fail("<" + name + " refused: " + (text ? shown : std::string("the working folder")) +
                " is inside " + folder + ", a folder that holds credentials; Drav's search tools never read there.>");
  };
  if (home_c)
    if (auto below = components_below(root_c, *home_c); below && !below->empty()) {
      // Only the folder directly under home is looked at here, and it must start with a dot.
      const std::string& first = below->front();
      if (first.starts_with('.') && is_credential_folder_name(first)) return credential(first);
    }
  // Inside the working folder only the components below it are judged, so the names of folders
  // above the project do not count. For a root elsewhere each component is judged.
  std::vector<std::string> parts;
  if (auto below = components_below(root_c, cwd_c)) parts = std::move(*below);
  else
    for (const auto& c : root_c)
      if (!c.empty() && c != "/") parts.push_back(c.native());
  for (const auto& c : parts)
    if (is_credential_folder_name(c)) return credential(c);

  SearchRoot r;
  if (fs::is_directory(st)) {
    // Keeps the path as given, not the resolved one, so results are shown in the caller's own
    // terms: "src//" gives the prefix "src/", and "." gives none.
    r.dir = root;
    if (text) {
      std::string_view t = *text;
      while (!t.empty() && t.back() == '/') t.remove_suffix(1);
      if (!t.empty() && t != ".") r.display_prefix = std::string(t) + "/";
    }
    return r;
  }
  // A single file is searched from its parent folder. The prefix is the given text without the
  // file name: "src/a.txt" gives "src/".
  r.file_name = core::from_utf8_lossy(root.filename().native());
  r.dir = root.has_parent_path() ? root.parent_path() : cwd;
  const std::string given = text ? *text : std::string();
  if (given.ends_with(*r.file_name)) r.display_prefix = given.substr(0, given.size() - r.file_name->size());
  else r.display_prefix = root.parent_path().string() + "/";
  return r;
}

std::vector<std::string> search_pathspecs() {
  static constexpr std::string_view kNames[] = {".git",   "node_modules", "target", ".cache", "dist",   "build",
                                                ".venv",  "venv",         "__pycache__", ".next", ".gradle", ".ssh",
                                                ".aws",   ".gnupg",       "vault",  ".*secrets"};
  std::vector<std::string> out{"."};
  for (auto n : kNames) out.push_back(":(exclude,glob)**/" + std::string(n) + "/**");
  return out;
}

namespace {

// Matches a pattern by recursion over a pair of positions, one in the pattern and one in the text.
// It holds views, so both strings must outlive it.
struct GlobMatcher {
  std::string_view p, t;
  std::vector<std::uint8_t> memo;  // 0 unknown, 1 no, 2 yes
  std::size_t width = 0;

  GlobMatcher(std::string_view pat, std::string_view txt) : p(pat), t(txt) {
    width = t.size() + 1;
    // One byte for each pair, ends included: a pattern of 3 and a text of 5 need 4 times 6, or 24.
    // Beyond 16,777,216 cells the memo stays empty and matching runs without it.
    const std::size_t cells = (p.size() + 1) * width;
    if (cells <= (std::size_t{1} << 24)) memo.assign(cells, 0);
  }

  // Remembers each answer, because with several stars the same pair is reached along many routes
  // and would be worked out again each time.
  bool at(std::size_t pi, std::size_t ti) {
    if (!memo.empty()) {
      std::uint8_t& m = memo[pi * width + ti];
      if (m) return m == 2;
      const bool r = compute(pi, ti);
      m = r ? 2 : 1;
      return r;
    }
    return compute(pi, ti);
  }

  bool compute(std::size_t pi, std::size_t ti) {
    // The end of the pattern matches only at the end of the text, so a match covers the whole
    // text.
    if (pi == p.size()) return ti == t.size();
    const char c = p[pi];
    if (c == '*') {
      if (pi + 1 < p.size() && p[pi + 1] == '*') {
        if (pi + 2 < p.size() && p[pi + 2] == '/') {
          if (at(pi + 3, ti)) return true;
          for (std::size_t k = ti; k < t.size(); ++k)
            if (t[k] == '/' && at(pi + 3, k + 1)) return true;
          return false;
        }
        // Any other "**" runs across slashes too.
        for (std::size_t k = ti; k <= t.size(); ++k)
          if (at(pi + 2, k)) return true;
        return false;
      }
      for (std::size_t k = ti; k <= t.size(); ++k) {
        if (at(pi + 1, k)) return true;
        // A single star may stop in front of a slash but not pass it: "*.c" tries two positions in
        // "x/a.c" and then fails.
        if (k < t.size() && t[k] == '/') break;
      }
      return false;
    }
    if (c == '?') return ti < t.size() && t[ti] != '/' && at(pi + 1, ti + 1);
    if (c == '[') {
      const std::size_t close = p.find(']', pi + 1);
      // A "[" without a closing bracket, or directly followed by one, drops to the last line and
      // matches itself.
      if (close != std::string_view::npos && close != pi + 1) {
        // A class never matches a slash, not even a negated one.
        if (ti >= t.size() || t[ti] == '/') return false;
        std::string_view body = p.substr(pi + 1, close - pi - 1);
        bool negate = false;
        if (body.starts_with('!')) {
          negate = true;
          body.remove_prefix(1);
        }
        const auto b = static_cast<unsigned char>(t[ti]);
        bool hit = false;
        for (std::size_t i = 0; i < body.size(); ++i) {
          // A dash is a range only between two characters; at the start or end of the class it
          // stands for itself. "[!0-9]" on "x" finds no hit and, being negated, matches.
          if (i + 2 < body.size() && body[i + 1] == '-') {
            const auto lo = static_cast<unsigned char>(body[i]);
            const auto hi = static_cast<unsigned char>(body[i + 2]);
            if (b >= lo && b <= hi) hit = true;
            i += 2;
          } else if (static_cast<unsigned char>(body[i]) == b) {
            hit = true;
          }
        }
        return hit != negate && at(close + 1, ti + 1);
      }
    }
    return ti < t.size() && t[ti] == c && at(pi + 1, ti + 1);
  }
};

}  // namespace

bool glob_match(std::string_view pattern, std::string_view text) {
  GlobMatcher m(pattern, text);
  return m.at(0, 0);
}

namespace {

// git's file list when it can serve, else the walk.
SearchOutput list_files(const SearchRoot& root, const SearchLimits& limits, const SearchFilter& filter,
                        std::uint64_t walk_max, std::chrono::nanoseconds walk_budget) {
  // Git lists tracked files and untracked ones that are not ignored. A run cut short by a limit
  // counts as an answer and keeps its partial list. Only a failed start or a non-zero exit, as
  // outside a repository, leads to the walk, whose time budget starts afresh at that point.
  platform::Command cmd = platform::git_command_in_group(root.dir);
  cmd.args({"ls-files", "--cached", "--others", "--exclude-standard", "--"});
  cmd.args(search_pathspecs());
  auto run = run_bounded_search(std::move(cmd), limits, filter);
  if (run && (run->stop != SearchStop::finished || (run->exited && run->exit_code == 0))) return std::move(*run);
  return walk_for_matches(root.dir, filter, walk_max, Clock::now() + walk_budget);
}

}  // namespace

// Matches the query as plain text, case included, anywhere in the path below the root; an empty
// query matches everything. When the path names a single file only its name is tested, and no
// match gives an empty answer.
Result<std::string> find_files_tool(std::string_view query, std::optional<std::string_view> path,
                                    const fs::path& cwd, bool show_count_notes,
                                    const SearchLimits& limits) {
  auto root = resolve_search_root("find_files", path, cwd);
  if (!root) return std::unexpected(root.error());
  if (root->file_name) {
    if (root->file_name->find(query) != std::string::npos) return root->display_prefix + *root->file_name;
    return std::string();
  }
  const std::string q(query);
  SearchFilter filter = [q](std::string_view p) { return p.find(q) != std::string_view::npos; };
  SearchOutput out = list_files(*root, limits, filter, limits.max_results, limits.time_limit);
  auto note = search_stop_note(out.stop, out.lines.size(), limits, "paths", show_count_notes);
  return format_search_output(out.lines, root->display_prefix, note);
}

Result<std::string> glob_tool(const fs::path& cwd, std::optional<std::string_view> path,
                              std::string_view pattern_text) {
  const std::string pattern(core::ascii_trim(pattern_text));
  if (pattern.empty()) return fail("<error: pattern must not be empty>");
  auto root = resolve_search_root("glob", path, cwd);
  if (!root) return std::unexpected(root.error());
  // A pattern without a slash is also tried on the last part of the path, so "*.c" finds "x/a.c"
  // through "a.c". With a slash it must match the whole path.
  const bool by_last_part = pattern.find('/') == std::string::npos;
  SearchFilter filter = [pattern, by_last_part](std::string_view p) {
    if (glob_match(pattern, p)) return true;
    if (!by_last_part) return false;
    const std::size_t slash = p.rfind('/');
    return slash != std::string_view::npos && glob_match(pattern, p.substr(slash + 1));
  };
  if (root->file_name) {
    if (filter(*root->file_name)) return root->display_prefix + *root->file_name;
    return std::string("<no matches>");
  }
  const SearchLimits limits{};
  // Runs without a result limit so that the number of further matches given below is a real total.
  SearchOutput out = list_files(*root, limits, filter, kNoResultLimit, std::chrono::seconds(20));
  // unique removes only neighbours, so the sort has to come first. Git can list one path several
  // times, as it does for unmerged files.
  std::sort(out.lines.begin(), out.lines.end());
  out.lines.erase(std::unique(out.lines.begin(), out.lines.end()), out.lines.end());
  auto note = search_stop_note(out.stop, out.lines.size(), limits, "paths", true);
  if (out.lines.empty() && !note) return std::string("<no matches>");
  // Taken before the list is cut to kGlobShown, as the "more" line is worked out from it.
  const std::size_t total = out.lines.size();
  if (total > kGlobShown) out.lines.resize(kGlobShown);
  std::string text = format_search_output(out.lines, root->display_prefix, std::nullopt);
  if (total > kGlobShown)
    text += "\n\xE2\x80\xA6" + std::to_string(total - kGlobShown) + " more (showing " + std::to_string(kGlobShown) + ")";
  if (note) {
    if (!text.empty()) text += '\n';
    text += *note;
  }
  return text;
}

// Guesses from git's error text whether the pattern was at fault, which decides if grep_tool tries
// again with plain text. Only ASCII letters are lowered, so the locale has no effect.
bool looks_like_regex_error(std::string_view stderr_bytes) {
  std::string s = core::from_utf8_lossy(stderr_bytes);
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (std::string_view w : {"regex", "unmatched", "invalid preceding", "trailing backslash", "brace", "parenthes"})
    if (s.find(w) != std::string::npos) return true;
  return false;
}

std::string git_failure_text(std::string_view tool, std::string_view stderr_bytes) {
  const std::string s = core::from_utf8_lossy(stderr_bytes);
  std::string detail(core::ascii_trim(s));
  if (detail.empty()) detail = "git exited non-zero";
  return "<" + std::string(tool) + " unavailable: " + detail + " \xE2\x80\x94 is this a git repository with git on PATH?>";
}

namespace {

// Holds the limits by reference, so the caller's object has to outlive the context.
struct GrepContext {
  SearchRoot root;
  std::vector<std::string> paths;
  std::string pattern;
  const SearchLimits& limits;
};

Result<SearchOutput> git_grep_command(const GrepContext& ctx, std::string_view mode, std::string_view syntax) {
  platform::Command cmd = platform::git_command_in_group(ctx.root.dir);
  // "-n" adds line numbers and "-I" leaves out binary files.
  cmd.arg("grep").arg("-nI").arg(std::string(syntax)).arg(std::string(mode));
  // With --no-index git does not heed ignore files unless told to. A file named directly is
  // searched even if it is ignored.
  if (mode == "--no-index" && !ctx.root.file_name) cmd.arg("--exclude-standard");
  // "-e" keeps a pattern that starts with a dash from being read as an option, and "--" does the
  // same for the paths.
  cmd.arg("-e").arg(ctx.pattern).arg("--");
  cmd.args(ctx.paths);
  return run_bounded_search(std::move(cmd), ctx.limits, nullptr);
}

// git grep exits with 0 for matches and 1 for none, so both are answers and higher codes are
// failures. A search stopped by a limit counts as served with what it found.
bool attempt_served(const Result<SearchOutput>& r) {
  return r && (r->stop != SearchStop::finished || (r->exited && r->exit_code < 2));
}

std::string grep_answer(const SearchOutput& out, const GrepContext& ctx, bool show_count_notes) {
  auto note = search_stop_note(out.stop, out.lines.size(), ctx.limits, "matches", show_count_notes);
  return format_search_output(out.lines, ctx.root.display_prefix, note);
}

std::string error_text(const Error& e) {
  if (e.os_code) return std::strerror(e.os_code);
  return e.message;
}

}  // namespace

// Tries up to three searches: the repository's tracked and untracked files, then the folder
// without the index, then the pattern as plain text. Each attempt has a time limit of its own, so
// the whole call can take longer than one limit.
Result<std::string> grep_tool(std::string_view pattern, std::optional<std::string_view> path,
                              const fs::path& cwd, bool show_count_notes,
                              const SearchLimits& limits) {
  auto root = resolve_search_root("grep", path, cwd);
  if (!root) return std::unexpected(root.error());
  GrepContext ctx{*root, {}, std::string(pattern), limits};
  ctx.paths = root->file_name ? std::vector<std::string>{*root->file_name} : search_pathspecs();

  std::optional<Result<SearchOutput>> tracked;
  // A single file goes straight to --no-index. For a folder, a first search without matches is
  // still an answer and ends here.
  if (!root->file_name) {
    tracked = git_grep_command(ctx, "--untracked", "-E");
    if (attempt_served(*tracked)) return grep_answer(**tracked, ctx, show_count_notes);
  }
  auto plain = git_grep_command(ctx, "--no-index", "-E");
  if (!plain) {
    // The first attempt's complaint says more than a start error that follows it.
    if (tracked && *tracked) return fail(git_failure_text("grep", (*tracked)->stderr_bytes));
    return fail("<grep unavailable: could not run git (" + error_text(plain.error()) +
                ") \xE2\x80\x94 is git on PATH?>");
  }
  if (attempt_served(plain)) return grep_answer(*plain, ctx, show_count_notes);
  if (!looks_like_regex_error(plain->stderr_bytes)) return fail(git_failure_text("grep", plain->stderr_bytes));
  auto fixed = git_grep_command(ctx, "--no-index", "-F");
  // If plain text fails as well, the report uses the complaint about the regex attempt.
  if (!attempt_served(fixed)) return fail(git_failure_text("grep", plain->stderr_bytes));
  return grep_answer(*fixed, ctx, show_count_notes) +
         "\n(note: the pattern is not a valid regex, so it was searched as plain text)";
}

// Runs git grep and returns its collected output. It does not go through run_bounded_search, so
// SearchLimits do not apply, and it passes no pathspecs.
Result<platform::Output> build_git_grep_args(const fs::path& folder, std::string_view pattern, bool match_case,
                                             bool regex, std::string_view mode) {
  platform::Command cmd = platform::git_command(folder);
  cmd.arg("grep").arg("-nI").arg(std::string(mode));
  if (!match_case) cmd.arg("-i");
  cmd.arg(regex ? "-E" : "-F").arg("-e").arg(std::string(pattern));
  return cmd.output();
}

}  // namespace drav::relay
