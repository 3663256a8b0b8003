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
Status spawn_named(std::string_view name, std::function<void()> fn);

// For a worker whose caller goes on either way (a closed channel or nothing at
// all is its answer): a refused start is logged rather than lost.
void spawn_named_or_log(std::string_view name, std::function<void()> fn);

// The same for a thread the caller joins.
Result<std::thread> spawn_named_joinable(std::string_view name, std::function<void()> fn);

void set_current_thread_name(std::string_view name);
std::string current_thread_name();

namespace testing {
// Starts of threads with exactly this name fail as if the system refused them, until called
// again with an empty name.
void refuse_thread_starts(std::string_view name);
}  // namespace testing

}  // namespace drav::core
