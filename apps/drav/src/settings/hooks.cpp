/*
 * Holds one process-wide table of callbacks and runs them on request. Setters replace a slot under
 * the table's mutex; runners copy the slot under the same mutex, release it and only then call the
 * copy. A hook may therefore install or run hooks itself without deadlocking on the non-recursive
 * mutex.
 */
#include "settings/hooks.h"

#include <array>
#include <mutex>

namespace drav::settings {
namespace {

struct HookTable {
  std::mutex mu;
  std::array<std::function<void()>, kAccountResetStepCount> reset;
  std::function<void()> wake;
  std::function<void()> sign_out;
  std::function<void()> list_invalidator;
  FolderHook conversation_migration;
};

// Built on first use, so a hook can be installed even during another file's static initialisation.
HookTable& table() {
  static HookTable t;
  return t;
}

// Returns a copy, which stays callable even if another thread replaces the slot meanwhile.
template <class F>
F copy_slot(F HookTable::*slot) {
  auto& t = table();
  std::lock_guard lock(t.mu);
  return t.*slot;
}

template <class F>
void set_slot(F HookTable::*slot, F hook) {
  auto& t = table();
  std::lock_guard lock(t.mu);
  t.*slot = std::move(hook);
}

// Hooks belong to other subsystems; one that fails must not stop the caller's sequence.
template <class F, class... A>
void run_quietly(const F& hook, A&&... args) {
  if (!hook) return;
  try {
    hook(std::forward<A>(args)...);
  } catch (...) {
  }
}

}  // namespace

void set_account_reset_hook(AccountResetStep step, std::function<void()> hook) {
  auto& t = table();
  std::lock_guard lock(t.mu);
  // The step's value is the index: AccountFigures is 0 and ConnectorFetch is 8, so a new step
  // needs kAccountResetStepCount raised with it.
  t.reset[static_cast<std::size_t>(step)] = std::move(hook);
}

void run_account_reset_hooks() {
  for (std::size_t i = 0; i < kAccountResetStepCount; ++i) {
    // The lock is taken anew for each step, so a later slot replaced by an earlier hook runs in
    // its new form.
    std::function<void()> hook;
    {
      auto& t = table();
      std::lock_guard lock(t.mu);
      hook = t.reset[i];
    }
    run_quietly(hook);
  }
}

void set_wake_convo_sync_hook(std::function<void()> hook) { set_slot(&HookTable::wake, std::move(hook)); }
void set_convo_sync_sign_out_hook(std::function<void()> hook) {
  set_slot(&HookTable::sign_out, std::move(hook));
}
void wake_convo_sync() { run_quietly(copy_slot(&HookTable::wake)); }
void notify_convo_sync_sign_out() { run_quietly(copy_slot(&HookTable::sign_out)); }

void set_conversation_list_invalidator(std::function<void()> hook) {
  set_slot(&HookTable::list_invalidator, std::move(hook));
}
void invalidate_conversation_list_cache() { run_quietly(copy_slot(&HookTable::list_invalidator)); }

void set_conversation_migration(FolderHook hook) {
  set_slot(&HookTable::conversation_migration, std::move(hook));
}
void migrate_conversations_to_account(const std::filesystem::path& root) {
  run_quietly(copy_slot(&HookTable::conversation_migration), root);
}

}  // namespace drav::settings
