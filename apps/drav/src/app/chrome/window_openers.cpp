/*
 * Works out where two secondary windows go, turns typed folder text into a path and stores the
 * permissions marker, without drawing anything.
 */
#include "app/chrome/window_openers.h"

#include <algorithm>
#include <cstdlib>

#include "app/app.h"
#include "app/tabs/tab_layout.h"
#include "drav/core/atomic_file.h"
#include "drav/core/unicode.h"
#include "settings/session.h"
#include "settings/settings_store.h"

namespace drav::app {

namespace fs = std::filesystem;

ui::Rect whats_new_rect(ui::Rect s) {
  const float w = std::min(360.0f, s.width() * 0.42f);
  // Top and bottom are equal, since only position and width are decided here. A screen 800 wide
  // gives 336; one 1000 wide gives the full 360.
  return ui::Rect{{s.max.x - w, s.min.y + 35}, {s.max.x, s.min.y + 35}};
}

ui::Rect tab_config_launcher_rect(ui::Rect s) {
  const float left = s.min.x + (s.width() - 460) / 2;
  // The share passes 40 at a height of about 222; a height of 1000 gives 180.
  const float top = s.min.y + std::max(40.0f, s.height() * 0.18f);
  return ui::Rect{{left, top}, {left + 460, top}};
}

fs::path expand_home_path(std::string_view text, const fs::path& base, const fs::path& home) {
  const std::string_view t = core::trim(text);
  if (t.empty()) return base;
  if (t == "~") return home;
  // Other text starting with "~", such as "~name/x", is not expanded and is joined to base as it
  // stands.
  if (t.starts_with("~/")) return home / fs::path(std::string(t.substr(2)));
  const fs::path p{std::string(t)};
  if (p.is_absolute()) return p;
  return base / p;
}

fs::path expand_home_path(std::string_view text, const fs::path& base) {
  return expand_home_path(text, base, home_dir_from_env());
}

void write_permissions_ack(const fs::path& folder) {
  // Only a marker: a failure to store it is not worth troubling the user with.
  (void)core::replace_file_atomically(folder / "permissions_ack", "1");
}

}  // namespace drav::app
