// The "settings.billing.*" and "settings.team.*" scenes of ui-shot: the settings window on the
// Billing and Usage page of a Pro account with thirty days of usage, and on the Team page of
// an admin with five paid seats. Nothing is fetched: the records are given.
#include <imgui.h>

#include "agent/relay_client/account/usage_days.h"
#include "agent/relay_client/team_shared/team_shared.h"
#include "app/settings_view/mod.h"
#include "drav/core/json/value.h"
#include "settings/session.h"
#include "ui_shot.h"

namespace {

using namespace drav::app;

// Fills a settings view by hand and draws it over the whole display, once for the billing page and
// once for the team page. Each scene keeps its view in a function static: the first frame saves
// the session, builds the account and adds the page's own data, and later frames only draw. The
// session, the usage days and the shared team items live in stores outside the view, so they must
// be filled before the first draw. The order matters there too, because saving a session empties
// the usage store.
SettingsView signed_in_view(SettingsPage page) {
  (void)drav::settings::save_session("tok-shot", "ada@example.com");
  SettingsView v;
  v.seen = drav::settings::settings_snapshot();
  v.settings = *v.seen;
  v.base = v.settings;
  v.page = page;
  v.account_email = "ada@example.com";
  AccountInfo a;
  a.email = "ada@example.com";
  a.plan = "pro";
  a.credits_remaining = 3250;
  a.credits_allotment = 5000;
  a.credits_reset_at = 1700000000;
  a.personal_remaining = 1000;
  // Read as Unix seconds, this is 31,536,000 after the reset time above, which is exactly 365
  // days.
  a.personal_expires = 1731536000;
  a.purchased_this_month = 2000;
  a.auto_reload = true;
  a.auto_reload_pack = 1000;
  v.account = a;
  v.account_loaded = true;
  v.team_page.fetch_started = true;
  return v;
}

void billing_scene(drav::shot::ShotContext& ctx) {
  static SettingsView view = [] {
    // The session first: signing in empties the usage store.
    SettingsView v = signed_in_view(SettingsPage::BillingAndUsage);
    std::vector<drav::relay::UsageDay> days;
    // The values come from the day number alone, so each run gives the same chart. Day 4 becomes
    // 2025-03-04 with 148 % 120 = 28 first and 28 % 23 = 5 second; the extra zero keeps days below
    // 10 two digits wide.
    for (int d = 1; d <= 30; ++d)
      days.push_back({"2025-03-" + std::string(d < 10 ? "0" : "") + std::to_string(d), (d * 37) % 120, (d * 7) % 23,
                      d % 5, (d * 7) % 23 - d % 5, 1000 * d, 300 * d});
    drav::relay::testing::store_usage_days(days);
    v.team_page.info = drav::relay::TeamInfo{};
    return v;
  }();
  const ImVec2 size = ImGui::GetIO().DisplaySize;
  (void)show_settings_window({{0, 0}, {size.x, size.y}}, view, false);
  ctx.mark("page", size.x - 80, size.y - 60);
}

void team_scene(drav::shot::ShotContext& ctx) {
  static SettingsView view = [] {
    SettingsView v = signed_in_view(SettingsPage::Team);
    // Below the fold otherwise: the members and the shared items.
    auto body = drav::json::parse_value(R"({"enabled":true,
      "offer":{"min_seats":2,"max_seats":500,"monthly":{"usd_per_seat_month":30,"credits_per_seat_month":2000}},
      "team":{"name":"Acme Robotics","role":"admin","admin":"ada@example.com","status":"active","period":"monthly",
              "seats":5,"seats_used":3,"invite_active":true,"invite_expires_at":1700000000,
              "pool":{"credits_remaining":8400,"credits_allotment":10000,"credits_reset_at":1700000000},
              "members":[{"email":"ada@example.com","role":"admin"},{"email":"grace@example.com"},
                         {"email":"linus@example.com"}]}})");
    // The parse result is dereferenced without a test, so the literal above must stay valid JSON.
    // Its numbers agree with each other: three members for seats_used 3, and 5 seats at 2,000
    // credits make the pool of 10,000.
    v.team_page.info = drav::relay::read_team_info(*body);
    v.team_page.seats_edit = 5;
    auto snapshot = std::make_shared<drav::relay::TeamSharedSnapshot>();
    snapshot->mirror.access = drav::relay::TeamAccess::Write;
    snapshot->mirror.items.push_back({.id = "wf-deploy", .kind = "drive_workflow", .name = "Deploy", .updated_by = "grace"});
    drav::relay::publish_team_shared_items(snapshot);
    return v;
  }();
  const ImVec2 size = ImGui::GetIO().DisplaySize;
  (void)show_settings_window({{0, 0}, {size.x, size.y}}, view, false);
  ctx.mark("page", size.x - 80, size.y - 60);
}

// The bool exists so that its initializer runs during static initialization; the scene functions
// themselves run later, when a frame is drawn.
const bool billing_registered = [] {
  drav::shot::register_scene("settings.billing.pro-with-usage", billing_scene);
  drav::shot::register_scene("settings.team.admin-five-seats", team_scene);
  return true;
}();

}  // namespace
