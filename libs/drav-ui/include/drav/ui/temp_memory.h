#pragma once
// Values that widgets keep from one frame to the next, per toolkit context, keyed by a widget
// id and the value's type: one id can hold one value of each type. Kept while the context
// lives, never saved.
#include <cstdint>
#include <memory>
#include <typeindex>
#include <utility>

struct ImGuiContext;

namespace drav::ui {

namespace detail {
struct TempSlot {
  virtual ~TempSlot() = default;
};
template <class T>
struct TypedSlot final : TempSlot {
  template <class... A>
  explicit TypedSlot(A&&... a) : value(std::forward<A>(a)...) {}
  T value;
};
// The stored slot, or null; `ctx` null means the current context.
TempSlot* find_temp_slot(ImGuiContext* ctx, std::uint32_t id, std::type_index type);
TempSlot& put_temp_slot(ImGuiContext* ctx, std::uint32_t id, std::type_index type,
                        std::unique_ptr<TempSlot> slot);
bool erase_temp_slot(ImGuiContext* ctx, std::uint32_t id, std::type_index type);
}  // namespace detail

// The stored value or null.
template <class T>
T* temp_get(std::uint32_t id, ImGuiContext* ctx = nullptr) {
  auto* slot = detail::find_temp_slot(ctx, id, typeid(T));
  return slot ? &static_cast<detail::TypedSlot<T>*>(slot)->value : nullptr;
}

// Replaces (or inserts) the value.
template <class T>
T& temp_set(std::uint32_t id, T value, ImGuiContext* ctx = nullptr) {
  if (T* held = temp_get<T>(id, ctx)) {
    *held = std::move(value);
    return *held;
  }
  auto& slot = detail::put_temp_slot(ctx, id, typeid(T),
                                     std::make_unique<detail::TypedSlot<T>>(std::move(value)));
  return static_cast<detail::TypedSlot<T>&>(slot).value;
}

// The stored value, inserted from `fallback` when absent.
template <class T>
T& temp_get_or_insert(std::uint32_t id, T fallback, ImGuiContext* ctx = nullptr) {
  if (T* held = temp_get<T>(id, ctx)) return *held;
  return temp_set<T>(id, std::move(fallback), ctx);
}

// Drops the value of that type under the id; false when there was none.
template <class T>
bool temp_remove(std::uint32_t id, ImGuiContext* ctx = nullptr) {
  return detail::erase_temp_slot(ctx, id, typeid(T));
}

// How many values the context holds (for tests of what a widget leaves behind).
std::size_t temp_entry_count(ImGuiContext* ctx = nullptr);

// A value that moves linearly towards 0 or 1 over `seconds` of the toolkit's input time,
// kept per id; asks for the next frame while it moves. `seconds` 0 jumps.
float animate_bool(std::uint32_t id, bool target, float seconds);

// A value that starts at `target` the first time it is asked for and afterwards moves
// linearly to each new target, reaching it `seconds` after the target changed; asks for the
// next frame while it moves.
float animate_to(std::uint32_t id, float target, float seconds);

}  // namespace drav::ui
