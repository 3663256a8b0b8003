#include "drav/ui/theme.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include <gio/gio.h>
#include <imgui.h>

#include "drav/ui/font_atlas.h"
#include "drav/ui/fonts.h"

static_assert(IMGUI_VERSION_NUM == 19010, "Dear ImGui 1.90.1 is required");

namespace drav::ui {
namespace {

TextStyles g_text_styles = text_styles_for(15.0f);
ToolkitTheme g_toolkit_theme = ToolkitTheme::Dark;

ImVec4 to_vec4(Rgba c) {
  return ImVec4(float(c.r) / 255.0f, float(c.g) / 255.0f, float(c.b) / 255.0f, float(c.a) / 255.0f);
}

// Makes ctx current for the scope, restoring the previous context after.
class ContextScope {
 public:
  explicit ContextScope(ImGuiContext* ctx) : previous_(ImGui::GetCurrentContext()) {
    if (ctx) ImGui::SetCurrentContext(ctx);
  }
  ~ContextScope() { ImGui::SetCurrentContext(previous_); }
  ContextScope(const ContextScope&) = delete;
  ContextScope& operator=(const ContextScope&) = delete;

 private:
  ImGuiContext* previous_;
};

}  // namespace

FontId TextStyles::get(TextStyle style) const {
  switch (style) {
    case TextStyle::Body: return body;
    case TextStyle::Button: return button;
    case TextStyle::Small: return small;
    case TextStyle::Heading: return heading;
    case TextStyle::Monospace: return monospace;
  }
  return body;
}

TextStyles text_styles_for(float s) {
  TextStyles t;
  t.body = proportional_font(s);
  t.button = proportional_font(s);
  t.small = proportional_font(std::fmax(s - 4.0f, 9.0f));
  t.heading = proportional_font(std::round(s * 1.45f));  // std::round: halves away from zero
  t.monospace = monospace_font(s - 1.0f);
  return t;
}

const TextStyles& current_text_styles() { return g_text_styles; }
ToolkitTheme toolkit_theme() { return g_toolkit_theme; }

void apply_font_size(ImGuiContext*, float font_size) {
  g_text_styles = text_styles_for(font_size);
}

void apply_style(ImGuiContext* ctx, float font_size) {
  ContextScope scope(ctx);
  const bool light = is_light_theme();

  // The toolkit's theme follows the stored mode, never the system.
  g_toolkit_theme = light ? ToolkitTheme::Light : ToolkitTheme::Dark;

  // Standard visuals with our fills, text, caret colour and corner radius.
  ImGuiStyle style;
  if (light) ImGui::StyleColorsLight(&style);
  else ImGui::StyleColorsDark(&style);
  const Rgba fill = panel_fill_color();
  style.Colors[ImGuiCol_WindowBg] = to_vec4(fill);
  style.Colors[ImGuiCol_PopupBg] = to_vec4(fill);
  style.Colors[ImGuiCol_Text] = to_vec4(strong_text_color());
  style.FrameRounding = 4.0f;
  style.GrabRounding = 4.0f;
  style.TabRounding = 4.0f;

  // Spacing: items (8, 6), buttons (10, 6), pop-up margins 8.
  style.ItemSpacing = ImVec2(8.0f, 6.0f);
  style.FramePadding = ImVec2(10.0f, 6.0f);
  style.WindowPadding = ImVec2(8.0f, 8.0f);

  // Keep what the frame loop set for the window's own scale.
  ImGuiStyle& live = ImGui::GetStyle();
  style.MouseCursorScale = live.MouseCursorScale;
  live = style;

  // Text styles.
  apply_font_size(ctx, font_size);

  // No keyboard or wheel zoom of the toolkit's own.
  ImGuiIO& io = ImGui::GetIO();
  io.FontAllowUserScaling = false;
  io.FontGlobalScale = 1.0f;
  io.ConfigInputTextCursorBlink = true;  // on 0.8 s, off 0.4 s

  // Font set, read from the files again.
  install_font_definitions(ImGui::GetCurrentContext(),
                           build_font_definitions(default_symbol_font_paths(),
                                                  default_interface_font_paths()));
}

std::uint8_t resolve_theme_mode(ThemeSetting setting, std::optional<bool> system_prefers_light) {
  switch (setting) {
    case ThemeSetting::Dark: return 0;
    case ThemeSetting::Light: return 1;
    case ThemeSetting::System: return system_prefers_light.value_or(false) ? 1 : 0;
  }
  return 0;
}

std::optional<bool> system_prefers_light() {
  // org.freedesktop.appearance color-scheme: 0 no preference, 1 dark, 2 light.
  // Only a session bus that exists is asked: no bus daemon is ever auto-launched.
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  std::string bus_address = address && *address ? address : "";
  if (bus_address.empty()) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return std::nullopt;
    std::string socket = std::string(runtime) + "/bus";
    if (access(socket.c_str(), F_OK) != 0) return std::nullopt;
    bus_address = "unix:path=" + socket;
  }
  GError* error = nullptr;
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      bus_address.c_str(),
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (!bus) {
    if (error) g_error_free(error);
    return std::nullopt;
  }
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
      "org.freedesktop.portal.Settings", "Read",
      g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, 500, nullptr, &error);
  g_dbus_connection_close_sync(bus, nullptr, nullptr);
  g_object_unref(bus);
  if (!reply) {
    if (error) g_error_free(error);
    return std::nullopt;
  }
  std::optional<bool> result;
  GVariant* outer = nullptr;
  g_variant_get(reply, "(v)", &outer);
  // The portal wraps the value once more in some versions.
  GVariant* value = outer;
  while (value && g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
    GVariant* inner = g_variant_get_variant(value);
    g_variant_unref(value);
    value = inner;
  }
  if (value && g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) {
    std::uint32_t scheme = g_variant_get_uint32(value);
    if (scheme == 1) result = false;
    else if (scheme == 2) result = true;
  }
  if (value) g_variant_unref(value);
  g_variant_unref(reply);
  return result;
}

}  // namespace drav::ui
