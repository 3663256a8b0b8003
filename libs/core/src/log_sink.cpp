#include "drav/core/log_sink.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <shared_mutex>
#include <system_error>

#include "drav/core/log_clipboard.h"
#include "drav/core/redaction.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"

namespace drav::core {

namespace {

// A log file slot: a lock around an optional descriptor. Lines are written under the
// shared side (O_APPEND keeps each write whole, so writers need not queue behind one
// another); opening, rotating and closing take the exclusive side. A holder that
// unwinds with an exception poisons the slot, which is then never used again.
struct Slot {
  std::shared_mutex mutex;
  int fd = -1;
  std::atomic<bool> poisoned{false};
};

template <class Lock>
class SlotGuard {
 public:
  explicit SlotGuard(Slot& slot)
      : slot_(slot), lock_(slot.mutex), exceptions_(std::uncaught_exceptions()) {}
  ~SlotGuard() {
    if (std::uncaught_exceptions() > exceptions_) slot_.poisoned = true;
  }
  SlotGuard(const SlotGuard&) = delete;
  SlotGuard& operator=(const SlotGuard&) = delete;
  bool usable() const { return !slot_.poisoned; }

 private:
  Slot& slot_;
  Lock lock_;
  int exceptions_;
};
using WriteGuard = SlotGuard<std::shared_lock<std::shared_mutex>>;
using ExclusiveGuard = SlotGuard<std::unique_lock<std::shared_mutex>>;

Slot g_support;
Slot g_debug;
std::atomic<bool> g_setup_done{false};
// The data root the support log lives in, fixed at set-up (read under g_support).
std::filesystem::path g_data_root;
// Debug log level cached on first record: 0 = not computed yet.
std::atomic<std::uint8_t> g_cached_level{0};

thread_local std::string_view t_frame_phase = "frame_start";

// The variable's value when it is set and valid UTF-8.
std::optional<std::string_view> env_text(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr) return std::nullopt;
  std::string_view s(v);
  if (!is_valid_utf8(s)) return std::nullopt;
  return s;
}

void write_all(int fd, const char* data, std::size_t len) {
  while (len > 0) {
    ssize_t n = ::write(fd, data, len);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += n;
    len -= static_cast<std::size_t>(n);
  }
}

// O_NONBLOCK for the open only: a FIFO nobody reads would otherwise hold start-up at the
// open (now it fails with ENXIO); files, terminals and a FIFO with a reader open as before.
int open_append_no_dirs(const std::string& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0) {
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  }
  return fd;
}

void replace_fd(Slot& slot, int fd) {
  if (slot.fd >= 0) ::close(slot.fd);
  slot.fd = fd;
}

std::uint8_t cached_debug_level() {
  std::uint8_t v = g_cached_level.load(std::memory_order_acquire);
  if (v == 0) {
    v = debug_log_level();
    g_cached_level.store(v, std::memory_order_release);
  }
  return v;
}

bool support_full() {
  struct stat st {};
  if (::fstat(g_support.fd, &st) != 0) return false;
  return static_cast<std::uint64_t>(st.st_size) >= kSupportLogRotateBytes;
}

// Under g_support's exclusive lock, with the file at the cap: moves it aside and opens
// a new one. Returns false when nothing may be written.
bool rotate_support_log() {
  struct stat st {};
  if (::fstat(g_support.fd, &st) != 0) return true;
  auto path = support_log_path(g_data_root);
  if (!path) {
    replace_fd(g_support, -1);
    return false;
  }
  // Processes sharing the log rotate one at a time (a lock on the full file), and one
  // that finds the path already naming a fresh file only reopens it: renaming that
  // would throw away the other process's newest lines.
  while (::flock(g_support.fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  struct stat now {};
  bool ours = ::stat(path->c_str(), &now) == 0 && now.st_ino == st.st_ino && now.st_dev == st.st_dev;
  if (ours) {
    std::error_code ec;
    std::filesystem::rename(*path, support_log_predecessor(*path), ec);
  }
  int fd = open_log_file_append(*path);
  replace_fd(g_support, fd);  // closing the old file releases its lock
  return fd >= 0;
}

}  // namespace

std::optional<std::filesystem::path> support_log_path(const std::filesystem::path& data_root) {
  if (auto v = env_text("DRAV_SUPPORT_LOG")) {
    std::string w = ascii_lower(ascii_trim(*v));
    if (w == "0" || w == "false" || w == "off") return std::nullopt;
  }
  return data_root / "support.log";
}

std::filesystem::path support_log_predecessor(const std::filesystem::path& log_path) {
  std::filesystem::path p = log_path;
  p.replace_extension("log.1");
  return p;
}

std::uint8_t debug_log_level() {
  auto v = env_text("DRAV_DEBUG_LOG_LEVEL");
  if (!v) return 3;
  std::string w = ascii_lower(ascii_trim(*v));
  if (w == "error") return 1;
  if (w == "warn") return 2;
  if (w == "debug") return 4;
  if (w == "trace") return 5;
  return 3;
}

std::optional<std::string> debug_log_path() {
  auto v = env_text("DRAV_DEBUG_LOG");
  if (!v || ascii_trim(*v).empty()) return std::nullopt;
  return std::string(*v);
}

int open_log_file_append(const std::filesystem::path& path) {
  if (path.has_parent_path()) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
  }
  return open_append_no_dirs(path.string());
}

bool open_debug_log(const std::filesystem::path& data_root) {
  if (g_setup_done.exchange(true)) return false;
  if (auto path = support_log_path(data_root)) {
    ExclusiveGuard g(g_support);
    g_data_root = data_root;
    if (g.usable()) replace_fd(g_support, open_log_file_append(*path));
  } else {
    ExclusiveGuard g(g_support);
    g_data_root = data_root;
  }
  auto debug_path = debug_log_path();
  if (debug_path) {
    int fd = open_append_no_dirs(*debug_path);
    if (fd >= 0) {
      ExclusiveGuard g(g_debug);
      if (g.usable()) replace_fd(g_debug, fd);
      else ::close(fd);
    }
  }
  if (!log::set_logger(&log_record)) return false;
  log::set_max_level(debug_path ? debug_log_level() : 2);
  return true;
}

void write_log_line(std::string line) {
  line.push_back('\n');
  {
    WriteGuard g(g_debug);
    if (g.usable() && g_debug.fd >= 0) write_all(g_debug.fd, line.data(), line.size());
  }
  {
    WriteGuard g(g_support);
    if (!g.usable() || g_support.fd < 0) return;
    if (!support_full()) {
      write_all(g_support.fd, line.data(), line.size());
      return;
    }
  }
  // At the cap: rotate under the exclusive lock, unless another thread already did.
  ExclusiveGuard g(g_support);
  if (!g.usable() || g_support.fd < 0) return;
  if (support_full() && !rotate_support_log()) return;
  write_all(g_support.fd, line.data(), line.size());
}

bool is_quiet_log_target(std::string_view target) {
  static constexpr std::string_view kQuiet[] = {"glfw", "imgui", "gl"};
  for (auto name : kQuiet) {
    if (target.substr(0, name.size()) != name) continue;
    std::string_view rest = target.substr(name.size());
    if (rest.empty() || rest.substr(0, 2) == "::" || rest.front() == '_') return true;
  }
  return false;
}

void log_record(log::Level level, std::string_view target, std::string_view message) {
  capture_clipboard_paste_error(level, target, message);
  if (level == log::Level::Debug || level == log::Level::Trace) {
    if (cached_debug_level() != 5 && is_quiet_log_target(target)) return;
  }
  WriteGuard g(g_debug);
  if (!g.usable() || g_debug.fd < 0) return;
  std::string line;
  line.reserve(64 + target.size() + message.size());
  line += R"({"event":"log","level":)";
  append_json_string(line, log::level_name(level));
  line += R"(,"message":)";
  append_json_string(line, redact_report_text(message, true).text);
  line += R"(,"target":)";
  append_json_string(line, target);
  line += "}\n";
  write_all(g_debug.fd, line.data(), line.size());
}

void set_frame_phase(std::string_view phase) { t_frame_phase = phase; }
std::string_view frame_phase() { return t_frame_phase; }

void log_slow_frame(std::uint64_t tabs, std::uint64_t panes,
                    std::chrono::steady_clock::time_point began,
                    std::chrono::steady_clock::time_point now) {
  auto elapsed = now > began ? now - began : std::chrono::steady_clock::duration::zero();
  auto ms = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
  if (ms < kSlowFrameMs) return;
  auto path = debug_log_path();
  if (!path) return;
  std::string line = R"({"event":"slow_frame","ms":)" + std::to_string(ms) + R"(,"phase":")" +
                     std::string(t_frame_phase) + R"(","tabs":)" + std::to_string(tabs) +
                     R"(,"panes":)" + std::to_string(panes) + "}";
  line = redact_report_text(line, true).text;
  line.push_back('\n');
  int fd = open_append_no_dirs(*path);
  if (fd < 0) return;
  write_all(fd, line.data(), line.size());
  ::close(fd);
}

void append_json_string(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t i = 0;
  while (i < s.size()) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      switch (b) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
          if (b < 0x20) {
            out += "\\u00";
            out.push_back(kHex[b >> 4]);
            out.push_back(kHex[b & 0xF]);
          } else {
            out.push_back(static_cast<char>(b));
          }
      }
      ++i;
      continue;
    }
    std::size_t n = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    if (n != 0 && i + n <= s.size() && is_valid_utf8(s.substr(i, n))) {
      out.append(s.substr(i, n));
      i += n;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  out.push_back('"');
}

void reset_log_sink_for_tests() {
  {
    std::unique_lock<std::shared_mutex> l(g_support.mutex);
    replace_fd(g_support, -1);
    g_support.poisoned = false;
    g_data_root.clear();
  }
  {
    std::unique_lock<std::shared_mutex> l(g_debug.mutex);
    replace_fd(g_debug, -1);
    g_debug.poisoned = false;
  }
  g_cached_level.store(0);
  g_setup_done.store(false);
  log::reset_for_tests();
}

}  // namespace drav::core
