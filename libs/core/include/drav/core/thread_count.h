#pragma once
// Detached workers of one kind, counted while they run, so a test can wait until none does
// before it changes what they read (the environment, say).
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace drav::core {

class ThreadCount {
 public:
  // Counted from its making until its destruction; moved into the thread's function, it
  // ends with the function, whether the thread ran it or its start was refused.
  class Mark {
   public:
    Mark() = default;
    Mark(Mark&& other) noexcept : count_(other.count_) { other.count_ = nullptr; }
    Mark& operator=(Mark&& other) noexcept;
    Mark(const Mark&) = delete;
    Mark& operator=(const Mark&) = delete;
    ~Mark() { release(); }

   private:
    friend class ThreadCount;
    explicit Mark(ThreadCount* count) noexcept : count_(count) {}
    void release() noexcept;
    ThreadCount* count_ = nullptr;
  };

  Mark mark();
  // Waits up to `limit` until nothing is counted; false when something still is.
  bool wait_idle(std::chrono::milliseconds limit);

 private:
  std::mutex lock_;
  std::condition_variable idle_;
  int running_ = 0;
};

}  // namespace drav::core
