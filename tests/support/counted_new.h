#pragma once
// Replaces the global operator new with one that counts while counting is switched on, for the
// tests and benchmarks that check what a call or frame allocates. The replacements are weak, so
// that several files of one program may include it: the link keeps one of each.
#include <atomic>
#include <cstdlib>
#include <new>

namespace drav::test {

inline std::atomic<bool> g_counting_allocations{false};
inline std::atomic<long> g_allocations{0};

// Allocations made while counting was on, since the start of the program.
inline long allocations() { return g_allocations.load(std::memory_order_relaxed); }
inline void count_allocations(bool on) { g_counting_allocations.store(on, std::memory_order_relaxed); }

// The allocations one call of `f` makes.
template <class F>
long allocations_in(F&& f) {
  const long before = allocations();
  count_allocations(true);
  f();
  count_allocations(false);
  return allocations() - before;
}

inline void* counted_allocation(std::size_t n) {
  if (g_counting_allocations.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  return p;
}

}  // namespace drav::test

[[gnu::weak]] void* operator new(std::size_t n) { return drav::test::counted_allocation(n); }
[[gnu::weak]] void* operator new[](std::size_t n) { return drav::test::counted_allocation(n); }
[[gnu::weak]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::weak]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::weak]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
[[gnu::weak]] void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
