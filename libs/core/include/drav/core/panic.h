#pragma once
// Internal faults: a panic runs the process's panic hook chain, then either unwinds into the
// frame firewall (when the thread is building a frame) or aborts.
#include <exception>
#include <functional>
#include <source_location>
#include <string>
#include <string_view>

namespace drav {

struct PanicInfo {
  std::string_view message;  // empty when the payload is not text
  bool has_text = true;
  std::string_view file;
  unsigned line = 0;
  std::string_view thread;  // the thread's name, or "unnamed"
};

using PanicHook = std::function<void(const PanicInfo&)>;

// Installs `hook` and returns the one that was in place, so the new one can chain to it.
PanicHook set_panic_hook(PanicHook hook);
// The runtime's default: one stderr line naming the thread and the place, then the text.
void default_panic_hook(const PanicInfo& info);

// Thrown out of `panic` on a thread whose frame flag is set; the frame firewall catches it.
class FrameFault : public std::exception {
 public:
  explicit FrameFault(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// The calling thread's frame flag, set by the frame firewall while it builds a frame.
bool& frame_flag_cell();

[[noreturn]] void panic(std::string_view message,
                        std::source_location where = std::source_location::current());

// The panicking thread's name for notes: "main", its own name, or "unnamed".
std::string panic_thread_name();

// Routes std::terminate (an uncaught exception) through the panic hook.
void install_terminate_panic();

}  // namespace drav
