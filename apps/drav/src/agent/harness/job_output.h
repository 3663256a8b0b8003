#pragma once
// A background job's collected output, shared between the job registry and its pump thread.
#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

namespace drav::relay {

inline constexpr std::size_t kJobOutputCap = 262'144;

struct JobOutput {
  std::mutex lock;
  std::string text;
  // Set once the text reached the cap; later lines are dropped without taking the lock.
  std::atomic<bool> full{false};
  // Set once the pipe or line feed has ended: the job's exit waits for it.
  std::atomic<bool> drained{false};
};

// Appends the line and "\n" (one trailing "\r" removed) while the text is below the cap.
void append_job_output_line(JobOutput& out, std::string_view line);

}  // namespace drav::relay
