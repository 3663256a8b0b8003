// Screenshots of the title bar's popups, checked at a few pixels by account_shot.sh: "menu"
// (the account menu of a signed-in account with an offered update, its header showing the
// account's photo, the pointer on the "Settings" row), "menu_zoomed" (the same at zoom 1.25)
// and "centre" (the notification centre
// with read and unread notifications).
#include <imgui.h>
#include <imgui_internal.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "app/account/account_menu.h"
#include "app/account/avatar.h"
#include "app/chrome/notification_centre_window.h"
#include "drav/ui/color.h"
#include "drav/ui/window_host.h"
#include "drav/ui/zoom.h"
#include "settings/data_dirs.h"
#include "ui_shot.h"

namespace {

using namespace drav::app;

void backdrop() {
  ImGui::BringWindowToDisplayBack(ImGui::GetCurrentWindow());
  const auto& io = ImGui::GetIO();
  ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(0, 0), ImVec2(io.DisplaySize.x, io.DisplaySize.y),
                                            drav::ui::rgb(0x40, 0x40, 0x40).packed());
}

// A red square photo for the signed-out ("local") account folder, read by the avatar cache.
void write_photo() {
  const std::string folder = drav::settings::account_folder_name(drav::settings::current_account_key());
  const auto path = avatar_path(folder);
  std::filesystem::create_directories(path.parent_path());
  drav::ui::Image img{64, 64, {}};
  for (int i = 0; i < 64 * 64; ++i) img.rgba.insert(img.rgba.end(), {255, 0, 0, 255});
  if (!drav::ui::write_png(path.string(), img)) std::fprintf(stderr, "account-shot: no photo written\n");
}

// The photo loads on a worker; the first frame waits for it so the shot does not race it.
void wait_for_photo() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!account_avatar_texture() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

// With a zoom, points are that many pixels: the pointer arrives in pixels as the window
// system reports it, and the marks are given in pixels of the picture.
void menu(drav::shot::ShotContext& ctx, float zoom) {
  backdrop();
  if (ctx.frame() == 0) {
    drav::ui::set_zoom_factor(zoom);
    wait_for_photo();
  }
  static bool open = true;
  const drav::ui::Vec2 anchor{500, 43};
  // From the top: the frame's margin of 6 and 4, the 40-point header, a 9-point separator, install, check, the caption,
  // a separator, then "What's new", "Keyboard shortcuts" and "Settings", 26 each.
  const float settings_row = anchor.y + 10 + 40 + 9 + 26 + 26 + 16 + 9 + 26 + 26 + 13;
  ImGui::GetIO().AddMousePosEvent((anchor.x + 120) * zoom, settings_row * zoom);
  const auto mark = [&](const char* name, float x, float y) { ctx.mark(name, x * zoom, y * zoom); };
  const AccountMenuView view{"ada@example.com", "Ada Lovelace",
                             UpdateStatus{UpdateState::Offer, "Drav 0.2.0", "https://drav.invalid/0.2.0", ""},
                             "2 hours ago"};
  (void)show_account_menu(AccountMenuState{open, anchor}, false, view);
  mark("photo", anchor.x + 25, anchor.y + 10 + 20);
  mark("hover_row", anchor.x + 6, settings_row);
  mark("menu_fill", anchor.x + 6, anchor.y + 10 + 40 + 9 + 26 + 26 + 8);
  // Past the menu and its shadow.
  mark("below_menu", anchor.x + 6, anchor.y + 372);
  mark("outside", 200, 400);
}

void centre(drav::shot::ShotContext& ctx) {
  backdrop();
  static NotificationCenter c = [] {
    NotificationCenter n;
    const auto now = NotifyClock::now();
    push_app_notification(n, "Agent finished", "Port the parser", now - std::chrono::minutes(5));
    push_app_notification(n, "Needs your approval", "rm -rf build", now);
    n.notifications.front().read = true;
    n.popup_open = true;
    return n;
  }();
  const drav::ui::Vec2 anchor{500, 41};
  (void)show_notifications_panel(c, NotifyClock::now(), anchor);
  ImGuiWindow* list = nullptr;
  for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
    if (std::string_view(w->Name).find("##notifications_list") != std::string_view::npos) list = w;
  if (list) {
    // The newest row first: its avatar disc (centre 25, 25 in; the sparkle spans 4.5) on the
    // window background, the row itself on the panel's fill.
    ctx.mark("avatar_fill", list->Pos.x + 17, list->Pos.y + 25);
    ctx.mark("row_fill", list->Pos.x + 5, list->Pos.y + 45);
  }
  ctx.mark("centre_fill", anchor.x + 3, anchor.y + 60);
  ctx.mark("outside", 200, 400);
}

}  // namespace

int main(int argc, char** argv) {
  write_photo();
  drav::shot::register_scene("menu", [](drav::shot::ShotContext& c) { menu(c, 1.0f); });
  drav::shot::register_scene("menu_zoomed", [](drav::shot::ShotContext& c) { menu(c, 1.25f); });
  drav::shot::register_scene("centre", centre);
  return drav::shot::shot_main(argc, argv, "account-shot");
}
