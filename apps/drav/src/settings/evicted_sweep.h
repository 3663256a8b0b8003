#pragma once
// Deletes evicted conversation folders once nothing in them changed for longer than an age.
#include <chrono>
#include <cstddef>

namespace drav::core {
class Clock;
}

namespace drav::settings {

inline constexpr std::chrono::seconds kEvictedMaxAge{2'592'000};  // 30 days

// Sweeps `conversations/evicted` under the data root and under every account folder.
// Symbolic links are never candidates and deletion never follows one. Returns the count deleted.
std::size_t sweep_evicted_conversations(std::chrono::nanoseconds max_age);
std::size_t sweep_evicted_conversations(std::chrono::nanoseconds max_age, const core::Clock& clock);

// Body of the start-up thread: one sweep with the 30-day age, result ignored.
void evicted_sweep_thread_main();

// Starts evicted_sweep_thread_main on a detached, named thread.
void start_evicted_sweep_thread();

}  // namespace drav::settings
