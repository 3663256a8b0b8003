#include "pr_review/mod.h"
#include "startup/lib.h"

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "agent/mcp/connector_tokens.h"
#include "agent/connectors/connector_catalogue.h"
#include "agent/connectors/registry_fetch.h"
#include "agent/relay_client/account/account_cache.h"
#include "agent/saved/conversation_store.h"
#include "agent/relay_client/team_shared/team_shared.h"
#include "app/services/team_share.h"
#include "app/window/x11_wait.h"
#include "cli/cli.h"
#include "drav/core/thread.h"
#include "agent/ide_session/ide_session.h"
#include "agent/mcp_serve/entry.h"
#include "agent/headless/mcp_task.h"
#include "agent/ui/helpers/text_format.h"
#include "library/settings_file.h"
#include "live_preview/chrome.h"
#include "startup/clipboard_capture.h"
#include "startup/crash.h"
#include "startup/gl_preload.h"
#include "drav/core/atomic_file.h"
#include "drav/core/log_sink.h"
#include "drav/core/panic.h"
#include "drav/platform/arch.h"
#include "drav/platform/command.h"
#include "drav/platform/limited_run.h"
#include "drav/platform/opener.h"
#include "drav/platform/path_search.h"
#include "drav/platform/process_tree.h"
#include "drav/shell/login_env.h"
#include "logsink/events.h"
#include "pane/interactive/interactive_view.h"
#include "startup/renderer_choice.h"
#include "startup/session_secrets.h"
#include "startup/shader_cache.h"
#include "settings/data_dirs.h"
#include "settings/evicted_sweep.h"
#include "settings/settings_store.h"
#include "startup/startup_cwd.h"

namespace drav::app {

namespace {

constexpr int kIdeProtocolVersion = 2;

// `drav mcp task`: the task child of the MCP server.
constexpr mcp_serve::TaskEntry kMcpTaskEntry = [](const std::vector<std::string>&) { return agent::run_mcp_task(); };


// The editor session's desktop services: the window's wording of ages.
struct DesktopIdeHost final : agent::ide::IdeHost {
  std::string relative_age(std::chrono::system_clock::time_point stamp) override {
    return agent::format_relative_age(stamp);
  }
};

// The run has said its last line and saved what it holds; workers still running (a turn
// channel, a key check, a registry or team refresh inside curl and OpenSSL) must not meet the
// program's statics and libraries as exit tears them down.
[[noreturn]] void end_process(int code) {
  platform::wait_for_stop_in_progress();
  // A version check or login shell still running is this program's to end: nobody else will.
  platform::end_fact_children(platform::kFactChildrenReap);
  std::fflush(nullptr);
  std::_Exit(code);
}

int run_ide_session(const std::vector<std::string>& rest) {
  if (rest.size() != 1 || rest[0] != "serve") {
    std::fputs(ide_usage_text().c_str(), stderr);
    return 2;
  }
  return agent::ide::serve_ide_session(std::make_shared<DesktopIdeHost>());
}

std::optional<std::string> env_value(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

void start_crash_reporting(bool beta_updates) {
  if (!crash_reports_enabled()) return;
  auto dsn = parse_sentry_dsn(crash_report_address());
  if (!dsn) return;  // an address that does not parse means no reports, never a failed start
  auto env = env_value("DRAV_SENTRY_ENV");
  std::string environment = env && !env->empty() ? *env : (beta_updates ? "Beta" : "Stable");
  auto reporter = std::make_shared<CrashReporter>(*dsn, CrashReportOptions{"v" + std::string(version()), environment});
  reporter->set_tag("os", "linux");
  reporter->set_tag("arch", logsink::startup_arch_text(platform::build_arch(), platform::native_arch()));
  set_active_crash_reporter(std::move(reporter));
  install_crash_report_panic_capture();
}

// The preview sweep, connector and team-mirror threads start here once they have work to do.
void start_background_workers() {
  settings::start_evicted_sweep_thread();
  connectors::start_connector_registry_refresh();
  (void)connectors::start_connector_catalogue_load();
  install_team_shared_hooks();
  core::spawn_named_or_log("drav-team-shared", relay::team_shared_refresh_thread_main);
  live_preview::start_live_preview_sweep();
}

std::string self_test_message() {
  // Both fakes must come out masked in the note and the report.
  return "DRAV_SENTRY_SELFTEST: deliberate test panic \u2014 not a real fault (scrub check: "
         "sk-test-4f9a8b7c6d5e4f3a2b1c0d9e8f7a6b5c, selftest.user@example.com)";
}

}  // namespace


std::string help_text() {
  std::string v(version());
  return "drav " + v + " \u2014 agentic terminal\n"
         "\n"
         "USAGE: drav [OPTIONS] [DIR]\n"
         "drav [SUBCOMMAND]\n"
         "\n"
         "OPTIONS:\n"
         "  -p, --path DIR   Open in DIR (same as positional DIR)\n"
         "\n"
         "SUBCOMMANDS:\n"
         "  (none)      Launch the terminal\n"
         "  skill       Skills: list, new, add (import), enable, disable (drav skill help)\n"
         "  prompt      Prompts: list, new, run (drav prompt help)\n"
         "  mcp         MCP servers: list, add, import, enable, disable, serve (drav mcp help)\n"
         "  ide serve   Serve Drav's agent to the VS Code extension\n"
         "  review      Review a pull request, read-only (drav review --help)\n"
         "  --version   Print the version\n"
         "  whatsnew    Show release notes\n"
         "  --help      Show this help\n";
}

std::string whatsnew_text() {
  return "Drav \u2014 an agentic terminal.\n  \u2022 Intro to Blocks: pixel-perfect zero state landing screen";
}

std::string ide_usage_text() {
  return "drav " + std::string(version()) +
         " \u2014 Drav's agent for an editor\n\nUSAGE: drav ide serve        speak Drav's IDE protocol (v" +
         std::to_string(kIdeProtocolVersion) +
         ") on stdin/stdout\n\nThe Drav VS Code extension starts this for you. It uses the account you "
         "are signed in\nwith in the Drav app; sign in there first.\n";
}

bool is_mcp_management_command(const std::string* next) {
  return next == nullptr || (*next != "serve" && *next != "task");
}

Mode dispatch_mode(const std::vector<std::string>& args) {
  if (args.empty()) return Mode::Window;
  const auto& a = args[0];
  if (a == "review") return Mode::Review;
  if (a == "-v" || a == "--version") return Mode::Version;
  if (a == "-h" || a == "--help") return Mode::Help;
  if (a == "whatsnew") return Mode::Whatsnew;
  if (a == "mcp") return is_mcp_management_command(args.size() > 1 ? &args[1] : nullptr) ? Mode::McpCli
                                                                                          : Mode::McpServer;
  if (a == "ide") return Mode::Ide;
  if (a == "skill") return Mode::Skill;
  if (a == "prompt") return Mode::Prompt;
  return Mode::Window;
}

ui::Image load_window_icon() {
  // Drav's mark: a rounded accent square with a prompt chevron. 128 pixels is what window
  // managers show at most; it is drawn before the window, so it must cost nothing.
  constexpr int kSize = 128;
  constexpr double k = kSize / 512.0;  // the mark is laid out on a 512 grid
  ui::Image img;
  img.width = img.height = kSize;
  img.rgba.assign(std::size_t(kSize) * kSize * 4, 0);
  auto sq = [](double v) { return v * v; };
  auto inside_rounded = [&](double x, double y) {
    const double r = 96 * k, lo = 16 * k, hi = 496 * k;
    double cx = std::clamp(x, lo + r, hi - r), cy = std::clamp(y, lo + r, hi - r);
    return x >= lo && x <= hi && y >= lo && y <= hi && sq(x - cx) + sq(y - cy) <= r * r;
  };
  auto on_chevron = [&](double x, double y) {
    auto near_seg = [&](double ax, double ay, double bx, double by) {
      ax *= k, ay *= k, bx *= k, by *= k;
      double dx = bx - ax, dy = by - ay;
      double t = std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
      return sq(x - (ax + t * dx)) + sq(y - (ay + t * dy)) <= sq(28 * k);
    };
    return near_seg(150, 160, 260, 256) || near_seg(260, 256, 150, 352) || near_seg(290, 352, 370, 352);
  };
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      auto* p = &img.rgba[(std::size_t(y) * kSize + std::size_t(x)) * 4];
      if (!inside_rounded(x + 0.5, y + 0.5)) continue;
      bool mark = on_chevron(x + 0.5, y + 0.5);
      p[0] = mark ? 255 : 2;
      p[1] = mark ? 255 : 38;
      p[2] = mark ? 255 : 251;
      p[3] = 255;
    }
  return img;
}

// DRAV_FRAME_LOG names a file the window logs each frame's times to (the window benchmarks);
// opened once, so a retried window goes on in the same file.
int frame_log_fd() {
  static const int fd = [] {
    const char* path = std::getenv("DRAV_FRAME_LOG");
    if (path == nullptr || *path == '\0') return -1;
    return ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
  }();
  return fd;
}

ui::HostOptions window_options(const RendererChoice& choice) {
  ui::HostOptions o;
  o.frame_log_fd = frame_log_fd();
  o.title = "Drav";
  o.width = 1000;
  o.height = 680;
  o.min_width = 560;
  o.min_height = 400;
  o.decorated = false;
  o.icon = &load_window_icon;
  o.try_gl3 = choice.renderer == kRendererGpu;
  o.allow_gl2_fallback = false;  // the retry below decides, and logs it
  return o;
}

void show_failure_box(const std::string& text) {
  bool display = std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
  const char* path = std::getenv("PATH");
  auto zenity = platform::find_on_path("zenity", path ? path : "");
  if (display && zenity) {
    auto cmd = platform::Command(zenity->string());
    cmd.arg("--error").arg("--no-markup").arg("--title=Drav").arg("--text=" + text).scrub_secrets();
    if (auto child = cmd.spawn()) {
      (void)child->wait();  // the box is gone either way; its exit status says nothing
      return;
    }
  }
  std::fprintf(stderr, "%s\n", text.c_str());
}

Status start_window(const RendererChoice& choice, const WindowRunner& run) {
  auto first = run(window_options(choice));
  if (first) return first;
  Error err = first.error();
  if (choice.renderer == kRendererGpu && !is_arm64_host()) {
    logsink::log_renderer_failed_event(choice.reason, err.message, true);
    auto second = run(window_options(RendererChoice{kRendererCompat, choice.reason}));
    if (second) return second;
    err = second.error();
    logsink::log_renderer_failed_event("glow_fallback", err.message, false);
  } else {
    logsink::log_renderer_failed_event(choice.reason, err.message, false);
  }
  auto log = core::support_log_path(settings::user_data_root());
  std::optional<std::string> log_text;
  if (log) log_text = log->string();
  std::optional<std::string_view> log_view;
  if (log_text) log_view = *log_text;
  show_failure_box(renderer_failure_text(is_arm64_host(), err.message, log_view));
  return std::unexpected(err);
}

// glibc gives every thread that allocates an arena of its own, and after a large block is
// freed it serves blocks up to that size from the heap, where they leave holes it cannot hand
// back: with a few dozen threads and a font atlas rebuilt at start that is megabytes held for
// nothing. Two arenas and a fixed mmap threshold keep it small; a user's own malloc tuning
// wins.
static void tune_malloc() {
  const char* tunables = std::getenv("GLIBC_TUNABLES");
  if (tunables && std::strstr(tunables, "glibc.malloc.")) return;
  if (!std::getenv("MALLOC_ARENA_MAX")) mallopt(M_ARENA_MAX, 2);
  if (!std::getenv("MALLOC_MMAP_THRESHOLD_")) mallopt(M_MMAP_THRESHOLD, 256 * 1024);
  // A frame's scratch (the toolkit's and the renderer's) is freed at the heap's top: handed
  // back at every frame, it cost the next frame a page fault per page.
  if (!std::getenv("MALLOC_TRIM_THRESHOLD_")) mallopt(M_TRIM_THRESHOLD, 4 * 1024 * 1024);
}

int app_main(int argc, char** argv, const WindowRunner& run_window) {
  // Before any thread or child: what the launcher ignored or blocked is not this program's state.
  platform::reset_inherited_signals();
  // The window's watch is this program too; it needs nothing of what a start sets up.
  if (argc == 3 && argv[1] == platform::kOwnerWatchArgument) return platform::run_owner_watch(argv[2]);
  // Whatever this start owns (the fact look-ups, the agent's commands and what those start) ends
  // with it, even a start killed outright; the watch starts with the first such child.
  platform::set_owner_watch("/proc/self/exe", {std::string(platform::kOwnerWatchArgument)});
  tune_malloc();  // before any thread starts
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  std::vector<std::string> rest(args.empty() ? args.end() : args.begin() + 1, args.end());

  capture_credential_env();
  // Before the first data-root lookup, which runs the conversation move.
  agent::install_conversation_store_hooks();
  agent::mcp::install_connector_hooks();
  Mode mode = dispatch_mode(args);
  // No .env, logging or crash reports for the review: it runs in a pull request's job.
  if (mode == Mode::Review) end_process(pr_review::run_review_command(rest));
  load_dotenv_file();
  core::open_debug_log(settings::user_data_root());
  if (mode == Mode::Window) {
    // The cache switch is the last change to the environment: the driver's libraries read it
    // as they load.
    (void)keep_shader_cache_off_full_disk();
    (void)start_gl_preload();
  }

  switch (mode) {
    case Mode::Version:
      std::printf("drav %s\n", std::string(version()).c_str());
      return 0;
    case Mode::Help:
      std::fputs(help_text().c_str(), stdout);
      return 0;
    case Mode::Whatsnew:
      std::printf("%s\n", whatsnew_text().c_str());
      return 0;
    case Mode::McpServer:
      end_process(mcp_serve::run_mcp_server(rest, kMcpTaskEntry));
    case Mode::McpCli:
      // A bare "drav mcp" gets the server's usage.
      if (rest.empty()) end_process(mcp_serve::run_mcp_server(rest, kMcpTaskEntry));
      return cli::cli_main("mcp", rest);
    case Mode::Ide:
      end_process(run_ide_session(rest));
    case Mode::Skill:
      return cli::cli_main("skill", rest);
    case Mode::Prompt:
      return cli::cli_main("prompt", rest);
    case Mode::Review:
    case Mode::Window:
      break;
  }

  // The window tells what the command line prints on standard error.
  library::set_library_notice_sink([](std::string text) { platform::push_toast(std::move(text)); });
  // A writer waiting on another process's lock is told in the window, which wakes to show it.
  core::set_lock_wait_notice([](const std::filesystem::path& file) {
    platform::push_toast(core::lock_wait_words(file));
    app::wake_window();
  });
  bool beta = settings::settings_snapshot()->beta_updates;
  start_crash_reporting(beta);
  install_crash_note_panic_hook();
  install_terminate_panic();
  install_fatal_signal_notes();
  // Before the first fact child (the login shell's capture just below) starts.
  platform::end_fact_children_on_stop_signal();
  choose_start_folder(args);
  shell::start_env_capture();
  start_background_workers();

  RendererChoice choice = choose_renderer();
  logsink::log_startup_event(choice.reason, beta, version());
  if (auto reporter = active_crash_reporter()) reporter->set_tag("renderer", std::string(choice.reason));
  set_renderer_choice(choice);

  if (env_value("DRAV_SENTRY_SELFTEST") == std::optional<std::string>("1")) panic(self_test_message());

  install_glfw_error_capture();  // GLFW errors, paste failures included, reach the leveled log
  pane::install_interactive_view();
  auto ran = start_window(choice, run_window);
  settings::flush_settings_writes();  // the last commits of the session reach the file before exit
  set_active_crash_reporter(nullptr);
  if (!ran) {
    std::fprintf(stderr, "Error: %s\n", ran.error().message.c_str());
    end_process(1);
  }
  end_process(0);
}

}  // namespace drav::app
