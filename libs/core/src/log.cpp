#include "drav/core/log.h"

#include <atomic>

namespace drav::log {

namespace {
std::atomic<Handler> g_handler{nullptr};
// Before set-up nothing is logged; the set-up raises it.
std::atomic<std::uint8_t> g_max_level{0};
}  // namespace

std::string_view level_name(Level level) {
  switch (level) {
    case Level::Error: return "ERROR";
    case Level::Warn: return "WARN";
    case Level::Info: return "INFO";
    case Level::Debug: return "DEBUG";
    case Level::Trace: return "TRACE";
  }
  return "TRACE";
}

bool set_logger(Handler handler) {
  Handler expected = nullptr;
  return g_handler.compare_exchange_strong(expected, handler, std::memory_order_acq_rel);
}

void set_max_level(std::uint8_t level) {
  g_max_level.store(level > 5 ? 5 : level, std::memory_order_relaxed);
}

std::uint8_t max_level() { return g_max_level.load(std::memory_order_relaxed); }

bool enabled(Level level) {
  return static_cast<std::uint8_t>(level) <= g_max_level.load(std::memory_order_relaxed);
}

void record(Level level, std::string_view target, std::string_view message) {
  if (!enabled(level)) return;
  Handler h = g_handler.load(std::memory_order_acquire);
  if (h != nullptr) h(level, target, message);
}

void reset_for_tests() {
  g_handler.store(nullptr);
  g_max_level.store(0);
}

}  // namespace drav::log
