// Starting threads, apart from the rest of thread.cpp so that a loaded module (the PDF maker)
// can carry it without the log sink.
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <system_error>
#include <thread>

#include "drav/core/thread.h"
#include "drav/core/utf8.h"

namespace drav::core {

std::string thread_name_for(std::string_view name) {
  return std::string(truncate_bytes(name, kThreadNameMax));
}

namespace {
std::atomic<bool> g_refusing{false};
std::mutex g_refused_lock;
std::string& refused_name() {
  static std::string name;
  return name;
}
// The atomic flag lets ordinary starts skip the lock; the name itself is compared under it.
bool refused(std::string_view name) {
  if (!g_refusing.load(std::memory_order_acquire)) return false;
  std::lock_guard lock(g_refused_lock);
  return refused_name() == name;
}
}  // namespace

// Makes later starts under exactly this name fail, until another call replaces it. An empty name
// turns refusal off.
void testing::refuse_thread_starts(std::string_view name) {
  std::lock_guard lock(g_refused_lock);
  refused_name() = name;
  g_refusing.store(!name.empty(), std::memory_order_release);
}

// Failure comes back as an Error with the errno value, whether refused by the test hook or thrown
// by std::thread.
Result<JoinedThread> JoinedThread::start(std::string_view name, std::move_only_function<void()> fn) {
  if (refused(name)) return std::unexpected(Error{"could not start thread: Resource temporarily unavailable",
                                                  io_kind_from_errno(EAGAIN), EAGAIN});
  try {
    JoinedThread t;
    // The lambda owns a copy of the name, since the caller's view may be gone by the time the
    // thread runs. It is mutable because calling fn needs a non-const object.
    t.thread_ = std::thread([n = thread_name_for(name), fn = std::move(fn)]() mutable {
      pthread_setname_np(pthread_self(), n.c_str());
      fn();
    });
    return t;
  } catch (const std::system_error& e) {
    return std::unexpected(Error{std::string("could not start thread: ") + e.what(),
                                 io_kind_from_errno(e.code().value()), e.code().value()});
  }
}

JoinedThread& JoinedThread::operator=(JoinedThread&& other) noexcept {
  if (this != &other) {
    // Assigning over a joinable std::thread would terminate the process, so this waits for the old
    // thread first and may block.
    join();
    thread_ = std::move(other.thread_);
  }
  return *this;
}

bool JoinedThread::joinable() const noexcept { return thread_.joinable(); }

void JoinedThread::join() {
  if (thread_.joinable()) thread_.join();
}

void JoinedThread::detach() {
  if (thread_.joinable()) thread_.detach();
}

Result<JoinedThread> spawn_joined(std::string_view name, std::move_only_function<void()> fn) {
  return JoinedThread::start(name, std::move(fn));
}

// After success nobody can join the thread, so whatever fn refers to has to outlive it.
Status spawn_named(std::string_view name, std::move_only_function<void()> fn) {
  auto t = JoinedThread::start(name, std::move(fn));
  if (!t) return std::unexpected(std::move(t.error()));
  t->detach();
  return {};
}

}  // namespace drav::core
