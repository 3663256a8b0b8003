#pragma once
// Signing in through the window's card, what follows a sign-in, and signing out.
#include <cstddef>
#include <string>
#include <string_view>

#include "app/app.h"

namespace drav::app {

// Opens the sign-in card; its form is reset (a job in progress is dropped).
void open_sign_in_dialog(App& app);
// Closes the card: its jobs are dropped and its password wiped; nothing is announced.
void close_sign_in_dialog(App& app);

// "Signed in as {e-mail}" (or "Signed in"), the new account's fetch in the background, and
// every agent pane's prompt asks for the keyboard.
void announce_sign_in(App& app, std::string_view email);

// Forgets the session (the relay is told from a worker), the saved provider keys, the
// connector sign-ins and every pane's conversation files, and posts what was removed.
void sign_out(App& app);
std::string sign_out_notice(std::size_t provider_keys, std::size_t connector_sign_ins);

}  // namespace drav::app
