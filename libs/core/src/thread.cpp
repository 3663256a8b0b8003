/*
 * Names threads, reports the core count, and starts detached threads whose failure to start is
 * logged, not returned.
 */
#include "drav/core/thread.h"

#include <pthread.h>

#include <thread>

#include "drav/core/log.h"

namespace drav::core {

void set_current_thread_name(std::string_view name) {
  // Shortened first, because pthread_setname_np rejects a name that is too long.
  std::string n = thread_name_for(name);
  pthread_setname_np(pthread_self(), n.c_str());
}

unsigned core_count() {
  const unsigned n = std::thread::hardware_concurrency();
  // hardware_concurrency may return 0 when the count is unknown.
  return n == 0 ? 1 : n;
}

std::string current_thread_name() {
  char buf[64] = {};
  if (pthread_getname_np(pthread_self(), buf, sizeof buf) != 0) return {};
  return buf;
}

void spawn_named_or_log(std::string_view name, std::move_only_function<void()> fn) {
  if (auto started = spawn_named(name, std::move(fn)); !started)
    log::warn("drav::thread", std::string(name) + ": " + started.error().message);
}

}  // namespace drav::core
