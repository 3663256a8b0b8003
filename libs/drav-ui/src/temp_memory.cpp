/*
 * Keeps typed values between frames, per ImGui context, and runs two kinds of animation on them. A
 * value is found by id and type; a lookup creates nothing, and the first store in a context hooks
 * its shutdown so that its values are erased with it. A null context stands for the current one.
 * The animations move on with ImGui's clock at each call and ask for another frame until they
 * reach their target.
 */
#include "drav/ui/temp_memory.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <chrono>
#include <unordered_map>

#include "drav/ui/animation.h"
#include "drav/ui/repaint.h"

namespace drav::ui {
namespace {

// Values of different types can share an id: they hash alike but compare unequal.
struct Key {
  std::uint32_t id;
  std::type_index type;
  bool operator==(const Key&) const = default;
};
struct KeyHash {
  // The id alone: ids are already hashes, and hashing the type hashes its name on each lookup.
  std::size_t operator()(const Key& k) const { return k.id; }
};

struct ContextSlots {
  std::unordered_map<Key, std::unique_ptr<detail::TempSlot>, KeyHash> slots;
  bool hooked = false;
};

std::unordered_map<ImGuiContext*, ContextSlots>& all_slots() {
  static std::unordered_map<ImGuiContext*, ContextSlots> m;
  return m;
}

void on_shutdown(ImGuiContext* ctx, ImGuiContextHook*) { all_slots().erase(ctx); }

ImGuiContext* resolve(ImGuiContext* ctx) { return ctx ? ctx : ImGui::GetCurrentContext(); }

ContextSlots* find_context(ImGuiContext* ctx) {
  auto it = all_slots().find(resolve(ctx));
  return it == all_slots().end() ? nullptr : &it->second;
}

ContextSlots& context_slots(ImGuiContext* ctx) {
  ctx = resolve(ctx);
  ContextSlots& s = all_slots()[ctx];
  // The flag keeps this to one hook per context; without a context there is nothing to hook.
  if (!s.hooked && ctx) {
    ImGuiContextHook hook;
    hook.Type = ImGuiContextHookType_Shutdown;
    hook.Callback = on_shutdown;
    ImGui::AddContextHook(ctx, &hook);
    s.hooked = true;
  }
  return s;
}

struct BoolAnimation {
  float value = 0;
  double time = 0;
};

// Moves from `from` at `start` to `target`; a new target restarts from where it is.
struct ValueAnimation {
  float from = 0;
  float target = 0;
  double start = 0;
  float value = 0;
};

}  // namespace

namespace detail {

TempSlot* find_temp_slot(ImGuiContext* ctx, std::uint32_t id, std::type_index type) {
  ContextSlots* s = find_context(ctx);
  if (!s) return nullptr;
  auto it = s->slots.find(Key{id, type});
  return it == s->slots.end() ? nullptr : it->second.get();
}

TempSlot& put_temp_slot(ImGuiContext* ctx, std::uint32_t id, std::type_index type, std::unique_ptr<TempSlot> slot) {
  auto& held = context_slots(ctx).slots[Key{id, type}];
  // The slot lives on the heap, so a rehash leaves pointers to it valid, but storing under the
  // same key again destroys the old one.
  held = std::move(slot);
  return *held;
}

bool erase_temp_slot(ImGuiContext* ctx, std::uint32_t id, std::type_index type) {
  ContextSlots* s = find_context(ctx);
  return s && s->slots.erase(Key{id, type}) > 0;
}

}  // namespace detail

std::size_t temp_entry_count(ImGuiContext* ctx) {
  ContextSlots* s = find_context(ctx);
  return s ? s->slots.size() : 0;
}

namespace {
float g_animation_seconds = kAnimationSeconds;
}  // namespace

float animation_seconds() { return g_animation_seconds; }
void set_animation_seconds(float seconds) { g_animation_seconds = seconds; }

float animate_bool(std::uint32_t id, bool target, float seconds) {
  const double now = ImGui::GetTime();
  const float goal = target ? 1.0f : 0.0f;
  BoolAnimation* a = temp_get<BoolAnimation>(id);
  // An id seen for the first time starts at its goal, so nothing moves when a widget first
  // appears.
  if (!a) return temp_set(id, BoolAnimation{goal, now}).value;
  if (seconds <= 0) {
    *a = BoolAnimation{goal, now};
    return goal;
  }
  // A full run from 0 to 1 takes `seconds`: with 0.2 and 0.05 s since the last call the step is
  // 0.25, so 0.5 becomes 0.75. Turning back halfway takes half the time.
  const float step = float(std::max(0.0, now - a->time)) / seconds;
  a->time = now;
  if (a->value < goal) a->value = std::min(goal, a->value + step);
  else if (a->value > goal) a->value = std::max(goal, a->value - step);
  if (a->value != goal) request_repaint_after(std::chrono::milliseconds(16));
  return a->value;
}

float animate_to(std::uint32_t id, float target, float seconds) {
  const double now = ImGui::GetTime();
  ValueAnimation* a = temp_get<ValueAnimation>(id);
  if (!a) return temp_set(id, ValueAnimation{target, target, now, target}).value;
  // A new target met at value 4 starts from 4, not from the old beginning, and gets the full
  // duration again.
  if (a->target != target) *a = ValueAnimation{a->value, target, now, a->value};
  if (seconds <= 0 || a->value == a->target) return a->value = a->target;
  const float t = float(std::clamp((now - a->start) / seconds, 0.0, 1.0));
  // The end is assigned, not computed, so rounding cannot keep the value off its target and the
  // repaint requests going.
  a->value = t >= 1.0f ? a->target : a->from + (a->target - a->from) * t;
  if (a->value != a->target) request_repaint_after(std::chrono::milliseconds(16));
  return a->value;
}

}  // namespace drav::ui
