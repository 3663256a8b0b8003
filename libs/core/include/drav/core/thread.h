#pragma once
// Long-lived threads carry names so they show in ps, gdb and crash notes.
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "drav/core/result.h"

namespace drav::core {

// The kernel keeps at most 15 bytes of a thread name; cut at a character
// boundary.
inline constexpr std::size_t kThreadNameMax = 15;
std::string thread_name_for(std::string_view name);

// Starts a detached thread named `name` running fn. Fails only when the
// system cannot create a thread.
Status spawn_named(std::string_view name, std::move_only_function<void()> fn);

// For a worker whose caller goes on either way (a closed channel or nothing at
// all is its answer): a refused start is logged rather than lost.
void spawn_named_or_log(std::string_view name, std::move_only_function<void()> fn);

// A thread its owner joins: joined on destruction or move-assignment when still running, so
// a thread that borrows its owner's locals never outlives them. Only core starts one, named.
class JoinedThread {
 public:
  // Starts a thread named `name` running fn; fails only when the system cannot create one.
  static Result<JoinedThread> start(std::string_view name, std::move_only_function<void()> fn);

  JoinedThread() = default;
  JoinedThread(JoinedThread&&) noexcept = default;
  JoinedThread& operator=(JoinedThread&& other) noexcept;
  JoinedThread(const JoinedThread&) = delete;
  JoinedThread& operator=(const JoinedThread&) = delete;
  ~JoinedThread() { join(); }

  bool joinable() const noexcept;
  void join();
  // Lets it run on alone, for a worker whose owner hands its results to someone else.
  void detach();

 private:
  std::thread thread_;
};

// JoinedThread::start under the name the other starts use.
Result<JoinedThread> spawn_joined(std::string_view name, std::move_only_function<void()> fn);

// How many threads the machine runs at once; 1 when it cannot tell.
unsigned core_count();

void set_current_thread_name(std::string_view name);
std::string current_thread_name();

namespace testing {
// Starts of threads with exactly this name fail as if the system refused them, until called
// again with an empty name.
void refuse_thread_starts(std::string_view name);
}  // namespace testing

}  // namespace drav::core
