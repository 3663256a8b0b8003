/*
 * Keeps the account's initials, display name and credit limit for the whole process, each in its
 * own mutex-guarded cell. A fetched account answer fills the cells, a reset empties them, and the
 * getters copy values out; the initials are composed from the signed-in email while their cell is
 * empty.
 */
#include "app/identity.h"

#include <mutex>

#include "app/panel_parts.h"
#include "pane/text_util.h"
#include "settings/session.h"

namespace drav::app {

namespace {

template <class T>
struct Cell {
  std::mutex lock;
  std::optional<T> value;
  std::optional<T> get() {
    std::lock_guard g(lock);
    return value;
  }
  void set(std::optional<T> v) {
    std::lock_guard g(lock);
    value = std::move(v);
  }
};

Cell<std::string>& initials_cell() {
  static Cell<std::string> c;
  return c;
}
Cell<std::string>& display_name_cell() {
  static Cell<std::string> c;
  return c;
}
Cell<std::uint64_t>& credits_cell() {
  static Cell<std::uint64_t> c;
  return c;
}

}  // namespace

std::string compose_initials(std::string_view display_name, std::string_view first_name,
                             std::string_view last_name, std::string_view email) {
  std::string names(display_name);
  // A display name of blanks alone counts as missing; first and last name then stand in, joined by
  // one space.
  if (pane::is_blank(names)) {
    names = std::string(first_name) + " " + std::string(last_name);
  }
  return account_initials(names, email);
}

void store_account_info(const AccountFetchAnswer& a) {
  initials_cell().set(compose_initials(a.display_name.value_or(""), a.first_name, a.last_name, a.email));
  // An absent name is stored as an empty string, which account_profile_display_name turns back
  // into none.
  display_name_cell().set(a.display_name.value_or(""));
  // A missing or zero limit leaves the earlier one in place.
  if (a.compute_credits_per_hour && *a.compute_credits_per_hour > 0) credits_cell().set(a.compute_credits_per_hour);
}

void reset_identity_caches() {
  initials_cell().set(std::nullopt);
  display_name_cell().set(std::nullopt);
  credits_cell().set(std::nullopt);
}

std::string account_initials() {
  if (auto cached = initials_cell().get()) return *cached;
  return compose_initials("", "", "", settings::signed_in_email().value_or(""));
}

std::optional<std::string> account_profile_display_name() {
  auto v = display_name_cell().get();
  if (v && v->empty()) return std::nullopt;
  return v;
}

std::optional<std::uint64_t> compute_credits_per_hour_limit() { return credits_cell().get(); }

}  // namespace drav::app
