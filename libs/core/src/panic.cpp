#include "drav/core/panic.h"

#include "drav/core/thread.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace drav {

namespace {

std::mutex& hook_lock() {
  static std::mutex m;
  return m;
}

PanicHook& hook_slot() {
  static PanicHook hook = default_panic_hook;
  return hook;
}

thread_local bool t_frame_flag = false;
thread_local bool t_in_panic = false;

}  // namespace

PanicHook set_panic_hook(PanicHook hook) {
  std::lock_guard lock(hook_lock());
  PanicHook previous = std::move(hook_slot());
  hook_slot() = std::move(hook);
  return previous;
}

void default_panic_hook(const PanicInfo& info) {
  std::fprintf(stderr, "thread '%.*s' panicked at %.*s:%u:\n%.*s\n",
               static_cast<int>(info.thread.size()), info.thread.data(),
               static_cast<int>(info.file.size()), info.file.data(), info.line,
               static_cast<int>(info.message.size()), info.message.data());
}

bool& frame_flag_cell() { return t_frame_flag; }

std::string panic_thread_name() {
  std::string name = core::current_thread_name();
  if (name.empty()) return "unnamed";
  if (::gettid() == ::getpid()) return "main";
  // A worker that was never named carries the program's name.
  static const std::string process_name = [] {
    std::string s;
    if (FILE* f = std::fopen("/proc/self/comm", "r")) {
      char buf[64] = {};
      if (std::fgets(buf, sizeof buf, f) != nullptr) s = buf;
      std::fclose(f);
    }
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
  }();
  return name == process_name ? "unnamed" : name;
}

void panic(std::string_view message, std::source_location where) {
  if (t_in_panic) {
    // A panic inside the hook itself: no second round of notes.
    std::fprintf(stderr, "thread panicked while processing panic: %.*s\n",
                 static_cast<int>(message.size()), message.data());
    std::abort();
  }
  t_in_panic = true;
  std::string thread = panic_thread_name();
  PanicInfo info{message, true, where.file_name(), static_cast<unsigned>(where.line()), thread};
  PanicHook hook;
  {
    std::lock_guard lock(hook_lock());
    hook = hook_slot();
  }
  if (hook) hook(info);
  t_in_panic = false;
  if (t_frame_flag) throw FrameFault(std::string(message));
  std::abort();
}

void install_terminate_panic() {
  std::set_terminate([] {
    // Said as what it is: the panic's line names std::terminate, then the abort's line follows.
    std::string text = "std::terminate called without an active exception";
    if (auto e = std::current_exception()) {
      text = "std::terminate called after an uncaught exception";
      try {
        std::rethrow_exception(e);
      } catch (const std::exception& ex) {
        text = text + ": " + ex.what();
      } catch (...) {
      }
    }
    t_frame_flag = false;  // terminate cannot unwind into a frame
    panic(text);
  });
}

}  // namespace drav
