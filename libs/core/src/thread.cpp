#include "drav/core/thread.h"

#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <system_error>

#include "drav/core/log.h"
#include "drav/core/utf8.h"

namespace drav::core {

std::string thread_name_for(std::string_view name) {
  return std::string(truncate_bytes(name, kThreadNameMax));
}

void set_current_thread_name(std::string_view name) {
  std::string n = thread_name_for(name);
  pthread_setname_np(pthread_self(), n.c_str());
}

unsigned core_count() {
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : n;
}

std::string current_thread_name() {
  char buf[64] = {};
  if (pthread_getname_np(pthread_self(), buf, sizeof buf) != 0) return {};
  return buf;
}

namespace {
std::atomic<bool> g_refusing{false};
std::mutex g_refused_lock;
std::string& refused_name() {
  static std::string name;
  return name;
}
bool refused(std::string_view name) {
  if (!g_refusing.load(std::memory_order_acquire)) return false;
  std::lock_guard lock(g_refused_lock);
  return refused_name() == name;
}
}  // namespace

void testing::refuse_thread_starts(std::string_view name) {
  std::lock_guard lock(g_refused_lock);
  refused_name() = name;
  g_refusing.store(!name.empty(), std::memory_order_release);
}

Result<std::thread> spawn_named_joinable(std::string_view name, std::move_only_function<void()> fn) {
  if (refused(name)) return std::unexpected(Error{"could not start thread: Resource temporarily unavailable",
                                                  io_kind_from_errno(EAGAIN), EAGAIN});
  try {
    return std::thread([n = thread_name_for(name), fn = std::move(fn)]() mutable {
      pthread_setname_np(pthread_self(), n.c_str());
      fn();
    });
  } catch (const std::system_error& e) {
    return std::unexpected(Error{std::string("could not start thread: ") + e.what(),
                                 io_kind_from_errno(e.code().value()), e.code().value()});
  }
}

JoinedThread& JoinedThread::operator=(JoinedThread&& other) noexcept {
  if (this != &other) {
    join();
    thread_ = std::move(other.thread_);
  }
  return *this;
}

void JoinedThread::join() {
  if (thread_.joinable()) thread_.join();
}

void JoinedThread::detach() {
  if (thread_.joinable()) thread_.detach();
}

Result<JoinedThread> spawn_joined(std::string_view name, std::move_only_function<void()> fn) {
  auto t = spawn_named_joinable(name, std::move(fn));
  if (!t) return std::unexpected(std::move(t.error()));
  return JoinedThread(std::move(*t));
}

Status spawn_named(std::string_view name, std::move_only_function<void()> fn) {
  auto t = spawn_named_joinable(name, std::move(fn));
  if (!t) return std::unexpected(std::move(t.error()));
  t->detach();
  return {};
}

void spawn_named_or_log(std::string_view name, std::move_only_function<void()> fn) {
  if (auto started = spawn_named(name, std::move(fn)); !started)
    log::warn("drav::thread", std::string(name) + ": " + started.error().message);
}

}  // namespace drav::core
