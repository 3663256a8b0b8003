/*
 * Runs a headless Chrome, Edge or Chromium as a child process, once per call, and turns what it
 * leaves behind into text for the model. browser_tool asks for the DOM on standard output and
 * reduces it to visible text, while browser_screenshot_tool asks for a PNG and judges the run by
 * that file. Both call prepare, which checks the request and builds the command, then
 * run_prepared, which launches it and deletes the profile folder that prepare made. A refusal or
 * failure comes back as a bracketed message in place of the result.
 */
#include "agent/relay_client/tools/browser.h"

#include "agent/mcp/sources.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <system_error>
#include <thread>

#include "agent/relay_client/tools/image_attach.h"
#include "agent/relay_client/tools/jobs.h"
#include "agent/relay_client/guards/readonly.h"
#include "drav/core/thread.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "drav/platform/browser_lookup.h"
#include "drav/platform/child_commands.h"
#include "drav/platform/process_tree.h"

namespace drav::relay {
namespace fs = std::filesystem;

const std::string_view kBrowserUnavailable =
    "<browser unavailable: Drav drives a headless Chrome, Edge or Chromium and could not find one. Install Chrome, "
    "or set DRAV_BROWSER to the executable. Meanwhile http_request can still verify endpoints, and web_fetch can "
    "read public pages.>";

namespace {

using Clock = std::chrono::steady_clock;

// ASCII only and independent of the locale; the bytes of multi-byte UTF-8 characters pass through
// unchanged, so it can run over raw page text.
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Whether `s` at `i` begins with the lower-case `prefix`, letters compared without case.
bool ci_starts(std::string_view s, std::size_t i, std::string_view prefix) {
  // `i` must not exceed the size of `s`: the unsigned subtraction would wrap and the loop would
  // read past the end.
  if (s.size() - i < prefix.size()) return false;
  for (std::size_t k = 0; k < prefix.size(); ++k)
    if (lower(s[i + k]) != prefix[k]) return false;
  return true;
}

// First place at or after `from` where the lower-case `needle` (beginning with '<') stands.
std::size_t ci_find(std::string_view s, std::size_t from, std::string_view needle) {
  // Jumps from one '<' to the next instead of testing each byte. In "<b></script>" a search for
  // "</script" tries position 0, fails, and succeeds at 3.
  while (from < s.size()) {
    const void* hit = std::memchr(s.data() + from, '<', s.size() - from);
    if (!hit) return std::string_view::npos;
    const std::size_t at = std::size_t(static_cast<const char*>(hit) - s.data());
    if (ci_starts(s, at, needle)) return at;
    from = at + 1;
  }
  return std::string_view::npos;
}

// Builds the result in one pass from left to right, so inserted text is not searched again by the
// same call. `from` must not be empty, or `i` would stop advancing and the loop would not end.
void replace_all(std::string& s, std::string_view from, std::string_view to) {
  if (s.find(from) == std::string::npos) return;
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (true) {
    const std::size_t at = s.find(from, i);
    if (at == std::string::npos) break;
    out.append(s, i, at - i);
    out.append(to);
    i = at + from.size();
  }
  out.append(s, i, std::string::npos);
  s = std::move(out);
}

bool ascii_space(unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

// Appends a run of text with each stretch of white space made one blank.
void append_collapsed(std::string& out, std::string_view run) {
  // The state lives for one run only, so a blank ending one run and a blank opening the next are
  // both kept. Line breaks become blanks too, which leaves '\n' in the output as the mark of a
  // block tag.
  bool in_space = false;
  std::size_t i = 0;
  while (i < run.size()) {
    const unsigned char c = static_cast<unsigned char>(run[i]);
    bool space;
    std::size_t len = 1;
    if (c < 0x80) {
      space = ascii_space(c);
    } else {
      const core::DecodedChar d = core::decode_utf8_char(run, i);
      // At least one byte is consumed even if the decoder reports a length of zero, so the loop
      // ends on malformed input.
      len = std::max<std::size_t>(d.length, 1);
      space = core::is_white_space(d.code_point);
    }
    if (space) {
      if (!in_space) out += ' ';
      in_space = true;
    } else {
      out.append(run.substr(i, len));
      in_space = false;
    }
    i += len;
  }
}

// Holds either a command with its profile folder or a refusal text. Callers test `command` first,
// since run_prepared dereferences it unchecked.
struct Prepared {
  std::optional<platform::Command> command;
  std::string refusal;
  fs::path profile;
};

// Looks for the browser first, then checks the URL, and creates the profile folder last, so that a
// refusal leaves nothing on disk to clean up.
Prepared prepare(std::string_view url, const std::vector<std::string>& extra) {
  Prepared p;
  const auto& exe = find_browser_executable();
  if (!exe) {
    p.refusal = std::string(kBrowserUnavailable);
    return p;
  }
  auto checked = check_browser_url(url);
  if (!checked) {
    p.refusal = checked.error().message;
    return p;
  }
  p.profile = make_profile_dir();
  platform::Command cmd(exe->string());
  // The child would otherwise inherit this process's environment, and the page's browser has no
  // use for these credentials.
  cmd.env_remove("DRAV_TOKEN").env_remove("DRAV_API_KEY").scrub_secrets().own_process_group();
  cmd.args(headless_browser_args(p.profile));
  cmd.args(extra);
  // The URL goes last, after the switches. Having passed the scheme check, it cannot begin with a
  // dash and be taken for a switch.
  cmd.arg(std::string(url));
  p.command = std::move(cmd);
  return p;
}

Result<std::string> run_prepared(Prepared p, std::chrono::milliseconds limit = kBrowserRunLimit) {
  auto out = launch_headless_browser(std::move(*p.command), limit);
  // Runs after success and failure alike, and only once the launch has returned. The error code is
  // dropped because a leftover folder should not replace the page's result.
  std::error_code ec;
  fs::remove_all(p.profile, ec);
  return out;
}

std::string hex2(unsigned v) {
  static constexpr char kDigits[] = "0123456789abcdef";
  return {kDigits[(v >> 4) & 15], kDigits[v & 15]};
}

}  // namespace

Result<std::string> check_browser_url(std::string_view url) {
  const std::string_view t = core::trim(url);
  if (!t.starts_with("http://") && !t.starts_with("https://"))
    return fail("<browser: url must start with http:// or https://>");
  return std::string(t);
}

Result<fs::path> check_screenshot_path(std::string_view path, const fs::path& working_folder,
                                       bool tools_flag) {
  const std::string_view t = core::trim(path);
  if (t.empty()) return fail("<browser_screenshot: no path given>");
  const fs::path given{std::string(t)};
  fs::path target;
  if (given.is_absolute()) target = given;
  else if (tools_flag && !given.has_parent_path()) target = working_folder / ".drav" / "shots" / given;
  else target = working_folder / given;
  // Must come before the containment test, so that ".." parts are folded away: "../a.png" then
  // lands outside the folder and is refused.
  target = lexical_normalize(target);

  // The working folder is tried under both its resolved and its given spelling, because an
  // absolute path may use either one when a symbolic link is involved.
  const fs::path base = lexical_normalize(working_folder);
  const fs::path canon = canonical_plain(working_folder).value_or(base);
  if (!path_lies_under(target, canon) && !path_lies_under(target, base))
    return fail("<browser_screenshot: refused \xE2\x80\x94 " + target.string() +
                " is outside the working directory. Write the PNG somewhere under " +
                working_folder.string() + ".>");
  // Compared in lower case, so "shot.PNG" is accepted too.
  std::string ext = target.extension().string();
  for (char& c : ext) c = lower(c);
  if (ext != ".png")
    return fail("<browser_screenshot: refused \xE2\x80\x94 " + target.string() +
                " is not a .png. A screenshot would overwrite it with image bytes.>");
  return target;
}

std::vector<std::string> headless_browser_args(const fs::path& profile_folder) {
  std::vector<std::string> args = {"--headless=new", "--disable-gpu", "--enable-unsafe-swiftshader"};
  // The sandbox stays on for pages the model picks; the browser refuses to start as root with it.
  if (platform::running_as_root()) args.push_back("--no-sandbox");
  for (const char* a : {"--no-first-run", "--no-default-browser-check", "--disable-extensions"}) args.push_back(a);
  // A separate data folder keeps the run out of the user's own profile, and out of the way of a
  // browser already running on it.
  args.push_back("--user-data-dir=" + profile_folder.string());
  return args;
}

// Process id and nanoseconds together keep the names of parallel runs and processes apart. A clock
// set before 1970 counts as 0 instead of giving a negative number.
fs::path make_profile_dir() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const long long nanos =
      since.count() < 0 ? 0 : std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  std::error_code ec;
  fs::path base = fs::temp_directory_path(ec);
  if (ec) base = "/tmp";
  fs::path dir = base / ("drav-browser-" + std::to_string(platform::process_id()) + "-" + std::to_string(nanos));
  fs::create_directories(dir, ec);  // a browser without its folder makes its own
  return dir;
}

// Starts the browser, collects its standard output on a second thread and polls for its exit until
// `limit` has passed. The exit status is not examined; callers judge the run by its output or its
// file.
Result<std::string> launch_headless_browser(platform::Command command,
                                                                 std::chrono::milliseconds limit) {
  command.set_stdin(platform::Stdio::null())
      .set_stderr(platform::Stdio::null())
      .set_stdout(platform::Stdio::piped())
      .own_process_group();
  auto spawned = command.spawn();
  if (!spawned) {
    // A spawn error without a system code is reported as "no such file", so the message does not
    // end up describing error 0 as success.
    const int err = spawned.error().os_code != 0 ? spawned.error().os_code : ENOENT;
    return fail("<browser: could not start the browser: " +
                std::error_code(err, std::generic_category()).message() + ">");
  }
  platform::Child child = std::move(*spawned);
  // The child leads its own process group, so its pid is also the group's id. That id is still
  // needed after the child itself has exited.
  const pid_t group = child.pid();
  // The reader thread holds references to `stop` and `out`. Each path below must therefore join it
  // before returning, and `out` may be read only after that join.
  std::atomic<bool> stop{false};
  std::string out;
  auto reader = core::spawn_joined("browser-reader", [&out, &stop, fd = std::move(child.stdout_pipe)]() mutable {
    out = platform::read_pipe_until_stopped(std::move(fd), stop);
  });
  if (!reader) {
    platform::kill_child_tree(child);
    return fail("<browser: could not read the browser's output: " + reader.error().message + ">");
  }

  const Clock::time_point start = Clock::now();
  bool finished = false;
  while (true) {
    // Exit is tested before the time limit, so a browser that finished during the last sleep still
    // counts as finished.
    if (child.try_wait()) {
      finished = true;
      break;
    }
    if (Clock::now() - start > limit) break;
    std::this_thread::sleep_for(kBrowserPoll);
  }
  if (!finished) {
    platform::kill_child_tree(child);
    stop = true;
    reader->join();
    return fail("<browser: page did not finish loading within " +
                std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) + "s>");
  }
  // Helpers left in the browser's group would hold the pipe open; the output is complete.
  (void)platform::kill_group(group);
  // Waits at most two seconds for the killed helpers to vanish, polling every 5 ms, and carries on
  // even if some remain.
  for (const Clock::time_point until = Clock::now() + std::chrono::seconds(2); Clock::now() < until;) {
    if (!platform::probe_group(group)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // `stop` is raised only after this short pause, which gives the reader a moment for bytes still
  // in the pipe.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  stop = true;
  reader->join();
  return core::from_utf8_lossy(out);
}

const std::optional<fs::path>& find_browser_executable() {
  static const std::optional<fs::path> found = platform::look_up_browser();
  return found;
}

namespace {
// The turn's MCP flags tell the relay whether this browser exists.
const bool g_probe_installed = [] {
  agent::mcp::set_headless_browser_probe([] { return find_browser_executable().has_value(); });
  return true;
}();
}  // namespace

// Scans once, copying text between tags and writing a line break for block tags, then decodes a
// few entities and tidies the lines. "<p>Hi <b>there</b></p>" first becomes a break, "Hi there"
// and another break, and ends as "Hi there".
std::string html_to_text(std::string_view html) {
  static constexpr std::string_view kSkip[][2] = {{"<script", "</script"}, {"<style", "</style"},
                                                   {"<noscript", "</noscript"}, {"<svg", "</svg"},
                                                   {"<head", "</head"}};
  static constexpr std::string_view kBreaks[] = {"<p",  "<br", "<div", "<li", "<tr", "<h1",
                                                 "<h2", "<h3", "<h4",  "</p", "</div"};
  std::string out;
  out.reserve(html.size() / 2);
  std::size_t i = 0;
  while (i < html.size()) {
    if (html[i] == '<') {
      for (const auto& pair : kSkip) {
        if (ci_starts(html, i, pair[0])) {
          // Moves to the closing tag, not past it; the '>' search below then consumes that tag
          // like an ordinary one.
          i = ci_find(html, i, pair[1]);
          break;
        }
      }
      // Without a closing tag the rest of the page is dropped. This test has to precede the
      // ci_starts calls below, which need a position inside the string.
      if (i == std::string_view::npos) break;
      for (std::string_view b : kBreaks)
        if (ci_starts(html, i, b)) {
          out += '\n';
          break;
        }
      const std::size_t close = html.find('>', i);
      if (close == std::string_view::npos) break;
      i = close + 1;
      continue;
    }
    std::size_t end = html.find('<', i);
    if (end == std::string_view::npos) end = html.size();
    append_collapsed(out, html.substr(i, end - i));
    i = end;
  }
  // Entities are decoded after the tag scan, so a "<" that the page wrote as "&lt;" stays text and
  // does not open a tag.
  replace_all(out, "&nbsp;", " ");
  replace_all(out, "&amp;", "&");
  replace_all(out, "&lt;", "<");
  replace_all(out, "&gt;", ">");
  replace_all(out, "&quot;", "\"");
  replace_all(out, "&#39;", "'");

  std::string joined;
  joined.reserve(out.size());
  std::size_t start = 0;
  // `<=` lets the last line through when no break follows it; `start` then becomes size + 1 and
  // ends the loop.
  while (start <= out.size()) {
    std::size_t nl = out.find('\n', start);
    if (nl == std::string::npos) nl = out.size();
    std::string_view line(out.data() + start, nl - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = core::trim(line);
    if (!line.empty()) {
      if (!joined.empty()) joined += '\n';
      joined.append(line);
    }
    start = nl + 1;
  }
  return std::string(core::trim(joined));
}

std::string browser_tool(std::string_view url, std::chrono::milliseconds limit) {
  Prepared p = prepare(url, {"--dump-dom"});
  if (!p.command) return p.refusal;
  auto out = run_prepared(std::move(p), limit);
  if (!out) return out.error().message;
  // Tested on the raw output, which separates a page that never loaded from one that loaded but
  // shows no text.
  if (core::trim(*out).empty())
    return "<browser: the page produced no DOM (did it fail to load?)>" + dead_job_notice().value_or("");
  std::string text = html_to_text(*out);
  if (text.empty()) return "<browser: page rendered but has no visible text>";
  if (core::char_count(text) > kPageTextChars) {
    text = std::string(core::truncate_chars(text, kPageTextChars));
    text += "\n\xE2\x80\xA6[truncated at 24KB]";
  }
  return text;
}

// Compares each pixel with the first one and stops at the first difference. An image of one pixel
// therefore gets the warning, while a file that cannot be opened or decoded gives an empty string.
std::string one_colour_warning(const fs::path& image_file) {
  std::ifstream in(image_file, std::ios::binary);
  if (!in) return {};
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto img = decode_image_bytes(bytes);
  if (!img || img->width == 0 || img->height == 0) return {};
  const std::vector<std::uint8_t> rgb = to_rgb8(*img);
  for (std::size_t k = 3; k + 2 < rgb.size(); k += 3)
    if (rgb[k] != rgb[0] || rgb[k + 1] != rgb[1] || rgb[k + 2] != rgb[2]) return {};
  const std::string colour = "#" + hex2(rgb[0]) + hex2(rgb[1]) + hex2(rgb[2]);
  return " \xE2\x9A\xA0 EVERY PIXEL IS THE SAME COLOUR (" + colour +
         ") \xE2\x80\x94 nothing rendered. This is NOT evidence the page works; treat it as a failed render, not as "
         "a screenshot of a blank page. A canvas/WebGL page that paints black here has not been verified at all.";
}

// The reply's opening, "wrote PATH (", is parsed by the browser_screenshot tool to recover the
// path, so both must change together.
std::string browser_screenshot_tool(std::string_view url, const fs::path& path, std::uint32_t width,
                                    std::uint32_t height) {
  std::error_code ec;
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
  // Forces the size into the allowed range instead of refusing it: a width of 0 becomes 1 and
  // 10000 becomes 3840.
  const std::uint32_t w = std::clamp<std::uint32_t>(width, 1, kShotMaxWidth);
  const std::uint32_t h = std::clamp<std::uint32_t>(height, 1, kShotMaxHeight);
  Prepared p = prepare(url, {"--screenshot=" + path.string(),
                             "--window-size=" + std::to_string(w) + "," + std::to_string(h)});
  if (!p.command) return p.refusal;
  auto out = run_prepared(std::move(p));
  if (!out) return out.error().message;
  // The file is the evidence of success, since a run can end normally without writing one. `ec` is
  // reset by this call, so an earlier folder error does not count here.
  const auto bytes = fs::file_size(path, ec);
  if (ec || bytes == 0) return "<browser: the screenshot file was not written (did the page load?)>";
  std::string size = "size unknown";
  if (auto d = read_image_dimensions(path)) size = std::to_string(d->width) + "x" + std::to_string(d->height);
  return "wrote " + path.string() + " (" + std::to_string(bytes) + " bytes, " + size + ")." +
         one_colour_warning(path) + " Use view_image to look at it.";
}

}  // namespace drav::relay
