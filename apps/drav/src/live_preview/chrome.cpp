/*
 * Starts a headless browser for the preview, tears it down, and clears up what earlier runs left
 * behind. A launch makes a fresh profile folder and two pipes, spawns the browser, and hands back
 * a BrowserProcess once a first command has been answered. That object owns the process and the
 * folder, and drop() ends both, at the latest from the destructor. The folder's name carries the
 * process id of its maker, and the sweep reads it back to tell leftovers from folders still in
 * use. The sweep can run on a thread of its own.
 */
#include "live_preview/chrome.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <system_error>
#include <thread>

#include "drav/core/thread.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "drav/core/json/value.h"
#include "drav/platform/browser_lookup.h"
#include "drav/platform/process_tree.h"

namespace drav::live_preview {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// A clock set before 1970 gives 0 rather than a huge number from the unsigned cast.
std::uint64_t nanos_since_epoch() {
  const auto d = std::chrono::system_clock::now().time_since_epoch();
  const auto n = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
  return n < 0 ? 0 : static_cast<std::uint64_t>(n);
}

// The last, partial block makes read() fail but still sets gcount(), so the loop's second test
// keeps those bytes. The following read yields 0 and ends the loop. An empty file gives an empty
// text, not a failure.
std::optional<std::string> read_small_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text;
  char buf[4096];
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    text.append(buf, static_cast<std::size_t>(in.gcount()));
    if (text.size() > 64 * 1024) return std::nullopt;  // not a port file
  }
  return text;
}

// Events have no `id`, and a negative one is refused before the cast could make it look like a
// large valid id.
bool is_reply_with_id(const json::Value& m, std::uint64_t id) {
  if (!m.is_object()) return false;
  auto it = m.find("id");
  return it != m.end() && (it->is_number_unsigned() || it->is_number_integer()) && it->get<std::int64_t>() >= 0 &&
         static_cast<std::uint64_t>(it->get<std::int64_t>()) == id;
}

// Tries `attempts` times, `gap` apart; stops once the folder is gone.
void remove_folder_patiently(const fs::path& dir, int attempts, std::chrono::milliseconds gap) {
  for (int i = 0; i < attempts; ++i) {
    std::error_code ec;
    fs::remove_all(dir, ec);
    // symlink_status doesn't follow links, so a dangling link still counts as present. Another
    // process may also have removed the folder meanwhile, which is success too.
    if (!ec || !fs::exists(fs::symlink_status(dir, ec))) return;
    // No pause after the last attempt: 20 attempts 100 ms apart sleep 1.9 seconds at most.
    if (i + 1 < attempts) std::this_thread::sleep_for(gap);
  }
}

}  // namespace

// ---- the process ----

BrowserProcess::BrowserProcess(platform::Child child, fs::path profile_dir)
    : child_(std::move(child)), profile_dir_(std::move(profile_dir)) {}

// The source is marked as ended, so its destructor doesn't kill the browser or delete the folder
// that now belong to the new object.
BrowserProcess::BrowserProcess(BrowserProcess&& o) noexcept
    : ws_url(std::move(o.ws_url)), devtools(std::move(o.devtools)), child_(std::move(o.child_)),
      profile_dir_(std::move(o.profile_dir_)), ended_(o.ended_) {
  o.ended_ = true;
}

BrowserProcess::~BrowserProcess() { drop(); }

// Ends the browser first and removes its folder afterwards, since a running browser would keep
// writing files into it. `ended_` makes further calls do nothing, so an explicit drop() followed
// by the destructor is fine.
void BrowserProcess::drop() {
  if (ended_) return;
  ended_ = true;
  const pid_t pid = child_.pid();
  if (pid > 0) platform::remove_queued_process_tree(static_cast<std::uint32_t>(pid));
  // Must be read before the kill below, which can change the child's state. Once a child has been
  // reaped the system may give its id to another process, and signalling that group could hit a
  // stranger.
  const bool was_running = pid > 0 && !child_.reaped();
  platform::kill_child_tree(child_);
  // The browser leads its own group; helpers that left its tree still belong to it.
  if (was_running) (void)platform::kill_group(pid);
  if (!profile_dir_.empty()) remove_folder_patiently(profile_dir_, 20, std::chrono::milliseconds(100));
}

// The dash ends the process id for profile_folder_owner: id 1234 and time 5 give the prefix
// followed by "1234-5". Changing this layout means changing that parser too.
fs::path preview_profile_path(const fs::path& temp, std::uint64_t pid, std::uint64_t nanos) {
  return temp / (std::string(kProfilePrefix) + std::to_string(pid) + "-" + std::to_string(nanos));
}

// The window size is in points, with the scale given by its own switch, and a side of 0 is raised
// to 1. The profile folder is passed explicitly, which keeps the preview apart from the user's own
// browser profile.
std::vector<std::string> preview_browser_args(const fs::path& profile_dir, const PreviewSize& size, bool as_root) {
  std::vector<std::string> a = {
      "--headless=new",
      "--remote-debugging-pipe",
      "--no-first-run",
      "--no-default-browser-check",
      "--disable-extensions",
      "--disable-sync",
      "--disable-background-networking",
      "--disable-gpu",
      "--mute-audio",
      "--hide-scrollbars",
      "--force-color-profile=srgb",
      "--enable-smooth-scrolling",
      "--force-device-scale-factor=" + short_float_text(size.scale),
      "--user-data-dir=" + profile_dir.string(),
      "--window-size=" + std::to_string(std::max<std::uint32_t>(size.width, 1)) + "," +
          std::to_string(std::max<std::uint32_t>(size.height, 1)),
  };
  // The browser refuses to run as root inside its sandbox.
  if (as_root) a.push_back("--no-sandbox");
  a.push_back("about:blank");
  return a;
}

// A signal is looked for first, because a killed process has no exit code of its own.
std::string exit_status_text(const platform::ExitStatus& status) {
  if (auto sig = status.signal()) return "killed by signal " + std::to_string(*sig);
  return "exit status " + std::to_string(status.exit_code().value_or(status.code()));
}

// Returns a browser that has already answered a command, or an error text with the folder removed.
// Up to the spawn, failures remove the folder by hand; after it, `proc` owns folder and process
// and drop() clears both.
CdpResult<BrowserProcess> launch_preview_browser(const PreviewSize& size, const PortWait& wait) {
  // Looked up at each start, so a browser installed while Drav runs is found.
  auto browser = platform::look_up_browser();
  if (!browser) return fail(std::string(kNoPreviewBrowser));

  std::error_code ec;
  const fs::path temp = fs::temp_directory_path(ec);
  if (ec) return fail("couldn't make its profile folder: " + ec.message(), io_kind_from_errno(ec.value()));
  fs::path dir;
  for (int attempt = 0;; ++attempt) {
    dir = preview_profile_path(temp, static_cast<std::uint64_t>(platform::process_id()), nanos_since_epoch());
    // mkdir fails with EEXIST if anything has that name, even a link, so success means the folder
    // is new and ours. Mode 0700 keeps other users out. A clash is retried with a new time in the
    // name, up to 101 attempts in all; any other error ends the launch at once.
    if (::mkdir(dir.c_str(), 0700) == 0) break;
    // Saved at once, as building the error text may change errno.
    const int e = errno;
    if (e != EEXIST || attempt >= 100) return fail("couldn't make its profile folder: " + std::string(std::strerror(e)), io_kind_from_errno(e));
  }

  // DevTools over two pipes only this process holds: a port, even on the loopback, would let
  // any local user drive the browser and read what it reads.
  auto to_browser = platform::make_pipe();
  auto from_browser = platform::make_pipe();
  // A single attempt without a pause is enough here, as no browser has used the folder yet.
  if (!to_browser || !from_browser) {
    remove_folder_patiently(dir, 1, {});
    const Error& e = to_browser ? from_browser.error() : to_browser.error();
    return fail("couldn't start " + browser->string() + ": " + e.message, e.kind);
  }
  platform::Command cmd(browser->string());
  // The browser reads commands on fd 3 and writes answers on fd 4, so the read end of the first
  // pipe is passed before the write end of the second. Swapping them would leave both sides
  // waiting. Its own process group lets drop() kill the group without hitting this process, and
  // the two variables are removed so that the browser doesn't inherit them.
  cmd.args(preview_browser_args(dir, size, platform::running_as_root()))
      .env_remove("DRAV_TOKEN")
      .env_remove("DRAV_API_KEY")
      .own_process_group()
      .parent_death_signal(SIGKILL)
      .set_stdin(platform::Stdio::null())
      .set_stdout(platform::Stdio::null())
      .set_stderr(platform::Stdio::null())
      .pass_fd(std::move(to_browser->first))
      .pass_fd(std::move(from_browser->second));
  auto child = cmd.spawn();
  if (!child) {
    remove_folder_patiently(dir, 1, {});
    return fail("couldn't start " + browser->string() + ": " + child.error().message, child.error().kind);
  }
  // Taken before the child is moved into `proc` on the next line.
  const auto pid = static_cast<std::uint32_t>(child->pid());
  BrowserProcess proc(std::move(*child), dir);
  platform::queue_process_tree(pid, dir);
  auto session = cdp_over_pipes(std::move(to_browser->second), std::move(from_browser->first));
  if (!session) {
    proc.drop();
    return std::unexpected(session.error());
  }

  // The browser is ready once it answers a first command on the pipe.
  const auto deadline = Clock::now() + wait.limit;
  // If even sending fails, `listening` starts as false and `probe` is never dereferenced; the loop
  // then just waits for the exit status or the deadline.
  auto probe = cdp_call(*session, "Browser.getVersion", json::Value::object());
  bool listening = probe.has_value();
  for (;;) {
    if (listening) {
      // Waits for a message for a limited time, which paces the loop while the pipe is open.
      // Messages other than the awaited reply are dropped.
      auto m = cdp_next_message(*session, true);
      if (!m) {
        listening = false;  // its end of the pipe closed: it is on its way out
      } else if (*m && is_reply_with_id(**m, *probe)) {
        // The session moves into the result, so the caller goes on with the same pipes and command
        // numbering.
        proc.devtools.emplace(std::move(*session));
        return proc;
      }
    }
    // Checked after the read, so a closed pipe is reported with the reason the browser ended once
    // that is known.
    if (auto status = proc.child().try_wait()) {
      const std::string why = exit_status_text(*status);
      proc.drop();
      return fail("the browser closed as it started (" + why + ")");
    }
    if (Clock::now() >= deadline) {
      proc.drop();
      return fail("the browser didn't open its DevTools port within 15 seconds");
    }
    // With the pipe closed nothing above blocks any more, so this pause keeps the loop from
    // spinning.
    if (!listening) std::this_thread::sleep_for(wait.poll);
  }
}

// ---- the start-up sweep ----

std::optional<std::uint32_t> profile_folder_owner(std::string_view name) {
  // Takes the digits between the prefix and the first dash, so a tail of "1234-567" gives 1234. A
  // name that doesn't fit, or a number beyond 32 bits, gives nothing, and the sweep then leaves
  // that folder alone.
  if (!name.starts_with(kProfilePrefix) || name.size() <= kProfilePrefix.size()) return std::nullopt;
  std::string_view id = name.substr(kProfilePrefix.size());
  id = id.substr(0, id.find('-'));
  if (id.starts_with('+')) id.remove_prefix(1);
  if (id.empty() || id.front() < '0' || id.front() > '9') return std::nullopt;
  std::uint32_t v = 0;
  auto [ptr, err] = std::from_chars(id.data(), id.data() + id.size(), v);
  if (err != std::errc() || ptr != id.data() + id.size()) return std::nullopt;
  return v;
}

namespace {

// Gone only when the system says no such process; a process we may not signal is alive.
bool owner_is_gone(std::uint32_t pid) {
  // kill() reads 0 as the caller's own group and negative numbers as groups, so ids that would
  // turn into either are never passed on. Answering false keeps the folder.
  if (pid == 0 || pid > static_cast<std::uint32_t>(std::numeric_limits<pid_t>::max())) return false;
  if (::kill(static_cast<pid_t>(pid), 0) == 0) return false;
  return errno == ESRCH;
}

// Asks a browser that outlived its owner to close, using the port file in its profile. Each
// failure just returns, as the caller removes the folder either way.
void close_left_browser(const fs::path& dir) {
  auto text = read_small_file(dir / "DevToolsActivePort");
  if (!text) return;
  auto port = parse_devtools_active_port(*text);
  if (!port) return;
  CdpTimeouts t;
  // Shorter than the default 10 seconds, so a dead port holds up the sweep less.
  t.handshake = std::chrono::milliseconds(2000);
  auto s = cdp_connect(devtools_ws_url(*port), t);
  if (!s) return;
  const bool sent = cdp_call(*s, "Browser.close", json::Value::object()).has_value();
  cdp_close(*s);
  // Gives the browser time to exit before the caller deletes the folder it is using.
  if (sent) std::this_thread::sleep_for(std::chrono::milliseconds(500));
}

}  // namespace

// Goes through the temp folder and removes profile folders whose owner no longer runs. The owner
// test comes before anything is closed or deleted, so the previews of other running instances stay
// untouched.
void sweep_leftover_preview_browsers(const fs::path& temp) {
  std::error_code ec;
  fs::directory_iterator it(temp, ec);
  if (ec) return;
  const auto own = static_cast<std::uint64_t>(platform::process_id());
  const uid_t me = ::geteuid();
  for (const auto& entry : it) {
    const std::string name = entry.path().filename().string();
    auto owner = profile_folder_owner(name);
    if (!owner || *owner == own) continue;
    // Only real folders of ours: never a link, never another user's.
    struct stat st {};
    // lstat looks at the entry itself, so a link to a folder fails the directory test instead of
    // being followed.
    if (::lstat(entry.path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != me) continue;
    if (!owner_is_gone(*owner)) continue;
    close_left_browser(entry.path());
    remove_folder_patiently(entry.path(), 10, std::chrono::milliseconds(200));
  }
}

void sweep_leftover_preview_browsers() {
  std::error_code ec;
  const fs::path temp = fs::temp_directory_path(ec);
  if (ec) return;
  sweep_leftover_preview_browsers(temp);
}

void live_preview_sweep_thread_main() { sweep_leftover_preview_browsers(); }

void start_live_preview_sweep() { core::spawn_named_or_log("drav-live-preview-sweep", live_preview_sweep_thread_main); }

}  // namespace drav::live_preview
