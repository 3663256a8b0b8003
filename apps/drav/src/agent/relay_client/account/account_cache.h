#pragma once
// Process-wide account figures the agent pane, the landing page and the turn driver read:
// the credit balances last fetched from the relay and whether any provider key is saved.
#include <cstdint>
#include <functional>
#include <optional>

namespace drav::core {
class Clock;
}

namespace drav::agent {

// 255 while undetermined, 1 when a provider key is saved, 0 when none is.
std::uint8_t provider_keys_saved();
void set_provider_keys_saved(std::uint8_t v);
// Starts a background listing of the saved keys unless one runs; it fills the flag.
void check_saved_provider_keys();

std::optional<std::int64_t> cached_credits_remaining();
std::optional<std::int64_t> cached_personal_remaining();
// What an account fetch stores; none clears (sign-out).
void store_account_credits(std::optional<std::int64_t> credits, std::optional<std::int64_t> personal);
// Starts an account fetch unless one started less than 60 s ago; cheap to call every frame.
void refresh_account_in_background();
// Sign-out: forget the balances and the refresh time.
void reset_account_cache();
// The body of the refresh thread: the window installs its account fetch here.
void set_account_fetch(std::function<void()> body);
// The account's daily voice allowance in seconds from the last account answer; none before
// one and after sign-in or sign-out.
std::optional<std::int64_t> cached_voice_allowance();
void store_voice_allowance(std::optional<std::int64_t> seconds);
// The clock of the refresh throttle; none is the system's.
void set_account_clock(core::Clock* clock);

}  // namespace drav::agent
