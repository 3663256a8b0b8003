/*
 * Draws the preview tab: a local page running live inside the panel, or a screenshot of it when
 * there is no live page. set_preview_target stores the wanted page and picture in PreviewTabState,
 * and draw_preview_tab works from that state each frame: it collects the loaded screenshot, then
 * starts, steers or polls the live preview and paints the result. Worker threads only answer
 * through channels and events, so the state and the textures change on the drawing side. Once a
 * live preview reports an error, the tab falls back to the screenshot until the target changes.
 * Toasts, the clipboard and the browser opener arrive through PreviewTabEnv.
 */
#include "tools/preview.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "agent/relay_client/guards/url_check.h"
#include "agent/ui/helpers/link_feedback.h"
#include "app/window/x11_wait.h"
#include "agent/ui/helpers/paint_helpers.h"
#include "agent/ui/helpers/transcript_widgets.h"
#include "drav/core/thread.h"
#include "drav/ui/color.h"
#include "drav/ui/font_atlas.h"
#include "drav/ui/repaint.h"
#include "drav/ui/textures.h"
#include <imgui.h>
#include "tools/mod.h"

namespace drav::tools {

namespace fs = std::filesystem;
namespace lp = live_preview;

// ---- textures ----

PreviewTexture::~PreviewTexture() {
  if (id_) ui::release_texture(id_);
}
// Only the id is taken out of the source. Its sizes stay behind, so a zero id is what marks an
// object as holding no texture, and the destructor then releases nothing.
PreviewTexture::PreviewTexture(PreviewTexture&& o) noexcept
    : id_(std::exchange(o.id_, 0)), width_(o.width_), height_(o.height_), nearest_(o.nearest_),
      name_(std::move(o.name_)), uploads_(o.uploads_) {}
PreviewTexture& PreviewTexture::operator=(PreviewTexture&& o) noexcept {
  // Without this check a self-move would release the texture and then store the released id again.
  if (this != &o) {
    if (id_) ui::release_texture(id_);
    id_ = std::exchange(o.id_, 0);
    width_ = o.width_;
    height_ = o.height_;
    nearest_ = o.nearest_;
    name_ = std::move(o.name_);
    uploads_ = o.uploads_;
  }
  return *this;
}

// Uploads the pixels into the owned texture, making it on first use. The fields change only after
// an upload has succeeded, so on false the size, name and filter still describe the previous
// picture.
bool PreviewTexture::update(std::string name, std::uint32_t w, std::uint32_t h, const std::vector<std::uint8_t>& rgba,
                            bool nearest) {
  if (!screenshot_bytes_fit(w, h, rgba.size())) return false;
  if (id_) {
    if (!ui::update_rgba_texture(id_, int(w), int(h), rgba, nearest)) return false;
  } else {
    auto id = ui::make_rgba_texture(int(w), int(h), rgba);
    if (!id) return false;
    id_ = *id;
    // make_rgba_texture takes no filter, so a first upload that wants nearest sampling sends the
    // same pixels a second time. That result is ignored because the texture already holds the
    // picture.
    if (nearest) (void)ui::update_rgba_texture(id_, int(w), int(h), rgba, true);
  }
  width_ = w;
  height_ = h;
  nearest_ = nearest;
  name_ = std::move(name);
  ++uploads_;
  return true;
}

bool is_local_page_url(std::string_view url) {
  auto verdict = relay::check_http_request_url(url);
  if (std::holds_alternative<std::string>(verdict)) return false;
  // Relies on the check above having refused a URL without a scheme; the offset would mean nothing
  // if "://" were not found.
  std::string_view rest = url.substr(url.find("://") + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (auto at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
  std::string host;
  // An IPv6 host contains colons itself, so it is cut at its bracket: "[::1]:3000" gives "::1".
  // The other branch cuts at the last colon, or keeps everything when there is no port.
  if (rest.starts_with('[')) {
    host = std::string(rest.substr(1, rest.find(']') - 1));
  } else {
    host = std::string(rest.substr(0, rest.rfind(':')));
  }
  for (char& c : host) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (host.ends_with('.')) host.pop_back();
  if (host == "localhost" || host.ends_with(".localhost") || host == "0.0.0.0" || host == "::1") return true;
  // A name such as "127.example.com" starts the same way, so the prefix counts only when the
  // verdict also says the host is not remote.
  return host.starts_with("127.") && !std::get<relay::UrlVerdict>(verdict).remote;
}

// ---- state ----

bool preview_live_mode(const PreviewTabState& s) { return s.preview_url.has_value() && !s.live_error.has_value(); }

// Page and screenshot are handled separately. No page ends the live preview, while no screenshot
// leaves the current one in place. Repeating the current page or path changes nothing, so a live
// error stays until another page is set or the page is removed and set again.
void set_preview_target(PreviewTabState& s, const std::optional<std::string>& page,
                        const std::optional<std::pair<fs::path, std::uint8_t>>& screenshot) {
  if (!page) {
    if (s.preview_url) {
      s.live.reset();
      s.live_frame.reset();
      s.page_url.reset();
      s.scroll.reset();
      s.preview_url.reset();
    }
  } else if (page != s.preview_url) {
    s.live_error.reset();
    // The running preview is kept here; the next live draw sees that the URL differs and navigates
    // it.
    s.preview_url = page;
  }
  if (screenshot && screenshot->first != s.screenshot_path) {
    s.screenshot_path = screenshot->first;
    s.screenshot_flag = screenshot->second;
    s.screenshot.reset();
    s.screenshot_pixels.reset();
    s.screenshot_loading = true;
    auto [tx, rx] = core::unbounded_channel<ScreenshotAnswer>();
    // Replacing the receiver drops the earlier loader's channel, so a late answer for an old path
    // cannot land under the new one.
    s.screenshot_loader = std::move(rx);
    // The thread owns its copy of the path and the sending end and never touches the tab state.
    core::spawn_named_or_log("drav-preview-shot", [path = screenshot->first, tx = std::move(tx)]() mutable {
      (void)tx.send(load_screenshot_file(path));  // a newer loader may have replaced this one
    });
  }
}

bool preview_buttons_on_address_row(float row_width) { return row_width >= kAddressRowForButtons; }

// The order of the tests matters: loading comes first because the path is already set by then, and
// the last line is reached only with a path whose load has ended.
PreviewPlaceholder screenshot_placeholder(const PreviewTabState& s) {
  if (s.screenshot_loading) return {"Loading screenshot…", {}};
  if (!s.screenshot_path && !s.preview_url) return {"Nothing to show yet", {}};
  if (!s.screenshot_path) return {"No screenshot yet", "browser_screenshot writes one here."};
  return {"Could not load the screenshot", "The file is there; it did not decode as a PNG."};
}

// ---- drawing ----

namespace {

ui::Rgba preview_accent() { return ui::themed(ui::rgb(0x02, 0x26, 0xFB), ui::rgb(0x81, 0x93, 0xFF)); }
ui::Rgba strong_text() { return ui::themed(ui::rgb(0x17, 0x18, 0x1B), ui::rgb(0xE6, 0xE6, 0xE6)); }
ui::Rgba muted_text() { return ui::themed(ui::rgb(0x5F, 0x61, 0x67), ui::rgb(0x9B, 0x9B, 0x9B)); }
ui::Rgba card_border() { return ui::themed(ui::rgb(0xD8, 0xD9, 0xDC), ui::rgb(0x1E, 0x1E, 0x1E)); }
ui::Rgba card_fill() { return ui::themed(ui::rgb(0xFF, 0xFF, 0xFF), ui::rgb(0x16, 0x16, 0x16)); }
// Replaces the alpha instead of multiplying it: 41 gives about 16 percent opacity.
ui::Rgba with_alpha(ui::Rgba c, std::uint8_t a) { return {c.r, c.g, c.b, a}; }

ImU32 col(ui::Rgba c) { return IM_COL32(c.r, c.g, c.b, c.a); }

ui::FontId body_font(float size) { return ui::proportional_font(size); }
ui::FontId bold_font(float size) { return ui::FontId{size, ui::FontFamily::Bold}; }

// Draws wrapped text at `pos`; gives its height.
float wrapped_text(ImDrawList* dl, ui::FontId font, ui::Vec2 pos, ui::Rgba colour, std::string_view text, float width) {
  ImFont* f = ui::font_for(font);
  // With no font ready the nominal size stands in for the height, so callers still move down by
  // about a line.
  if (!f) return font.size;
  // ImGui reads a wrap width of zero as no wrapping, so a panel too narrow for its margins gets 1
  // instead.
  const float w = std::max(width, 1.0f);
  dl->AddText(f, font.size, ImVec2(pos.x, pos.y), col(colour), text.data(), text.data() + text.size(), w);
  return f->CalcTextSizeA(font.size, FLT_MAX, w, text.data(), text.data() + text.size()).y;
}

float text_width(ui::FontId font, std::string_view text) {
  ImFont* f = ui::font_for(font);
  if (!f) return 0;
  return f->CalcTextSizeA(font.size, FLT_MAX, 0, text.data(), text.data() + text.size()).x;
}

void centred_text(ImDrawList* dl, ui::FontId font, float cx, float y, ui::Rgba colour, std::string_view text) {
  ImFont* f = ui::font_for(font);
  if (!f) return;
  dl->AddText(f, font.size, ImVec2(cx - text_width(font, text) / 2, y), col(colour), text.data(),
              text.data() + text.size());
}

void card(ImDrawList* dl, ui::Rect r) {
  dl->AddRectFilled(ImVec2(r.min.x, r.min.y), ImVec2(r.max.x, r.max.y), col(card_fill()), 10);
  dl->AddRect(ImVec2(r.min.x, r.min.y), ImVec2(r.max.x, r.max.y), col(card_border()), 10, 0, 1);
}

// Allows ten percent plus two pixels either way: for an expected 800, anything from 718 to 882
// passes.
bool within_tolerance(std::uint32_t got, float expected) {
  return std::fabs(float(got) - expected) <= expected * 0.1f + 2.0f;
}

// Runs every frame in two steps: take the loader's answer, then turn the pixels into a texture.
// The pixels stay in the state until an upload succeeds, so a failed one is tried again next
// frame.
void poll_screenshot(PreviewTabState& s) {
  if (s.screenshot_loader) {
    auto a = s.screenshot_loader->try_recv();
    if (a) {
      s.screenshot_loader.reset();
      s.screenshot_loading = false;
      if (auto* img = std::get_if<ScreenshotImage>(&*a); img && screenshot_bytes_fit(img->width, img->height, img->rgba.size()))
        s.screenshot_pixels = std::move(*img);
    } else if (a.error() == core::TryRecvError::Disconnected) {
      // The loader ended without answering. Loading must end here too, or the tab would show
      // "Loading screenshot…" for good.
      s.screenshot_loader.reset();
      s.screenshot_loading = false;
    } else {
      // Nothing has arrived yet, so another frame is asked for to look again.
      ui::request_repaint_after(std::chrono::milliseconds(60));
    }
  }
  if (s.screenshot_pixels && s.screenshot_path) {
    // A fresh texture is filled first and moved in only on success.
    PreviewTexture t;
    if (t.update(s.screenshot_path->string(), s.screenshot_pixels->width, s.screenshot_pixels->height,
                 s.screenshot_pixels->rgba, false)) {
      s.screenshot = std::move(t);
      s.screenshot_pixels.reset();
    }
  }
}

// Applies what the live preview reported since the last frame. It may clear s.live, so the caller
// has to test that before using it again.
void handle_events(PreviewTabState& s, const lp::PreviewSize& size) {
  for (auto& e : lp::poll_live_preview(*s.live)) {
    if (auto* f = std::get_if<lp::event::Frame>(&e)) {
      // The frame's size is compared in device pixels: a width of 400 at scale 2 expects about
      // 800. A matching frame is sampled nearest to keep text sharp; one still at an older size is
      // smoothed, since it will be stretched.
      const bool exact = within_tolerance(f->image.width, float(size.width) * size.scale) &&
                         within_tolerance(f->image.height, float(size.height) * size.scale);
      if (!s.live_frame) s.live_frame.emplace();
      (void)s.live_frame->update("live_preview", f->image.width, f->image.height, f->image.rgba, exact);
    } else if (auto* n = std::get_if<lp::event::Navigated>(&e)) {
      // Only a local address replaces the one shown; after moving elsewhere the address row falls
      // back to the target URL.
      if (is_local_page_url(n->url))
        s.page_url = n->url;
      else
        s.page_url.reset();
    } else if (auto* sc = std::get_if<lp::event::Scroll>(&e)) {
      s.scroll = PreviewScroll{sc->metrics.scroll_y, sc->metrics.viewport_height, sc->metrics.content_height};
    } else {
      // Whatever is left must be CouldNotStart or Stopped, because std::get throws on any other
      // alternative. A new event type needs its own branch above. The message is copied out before
      // the preview is dropped.
      std::string message = std::holds_alternative<lp::event::CouldNotStart>(e)
                                ? std::get<lp::event::CouldNotStart>(e).message
                                : std::get<lp::event::Stopped>(e).message;
      s.live.reset();
      s.live_frame.reset();
      s.page_url.reset();
      s.scroll.reset();
      s.live_error = std::move(message);
      return;
    }
  }
}

}  // namespace

void draw_preview_tab(PreviewTabState& s, ui::Rect body, const PreviewTabEnv& env) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  ui::DrawListPainter painter = ui::window_painter();
  poll_screenshot(s);
  // Read once for the whole frame: an error arriving further down changes the layout only from the
  // next frame.
  const bool live_mode = preview_live_mode(s);
  const float left = body.min.x + 14;
  const float inner_w = body.width() - 28;
  float y = body.min.y + 12;

  // Header: the tile with the preview icon, the title and the line below it.
  dl->AddRectFilled(ImVec2(left, y), ImVec2(left + 26, y + 26), col(with_alpha(preview_accent(), 41)), 7);
  agent::paint_icon(painter, 4, preview_accent(), left + 13, y + 13);
  wrapped_text(dl, bold_font(13.5f), {left + 36, y + 4}, strong_text(), "Preview", inner_w - 36);
  y += 30;
  if (s.preview_url) {
    const char* line = live_mode ? "The page itself — click, scroll and type in it; Open in browser for the full browser."
                                 : "A screenshot of the page — Open in browser for the live site.";
    y += wrapped_text(dl, body_font(11.5f), {left, y}, muted_text(), line, inner_w) + 10;
  } else {
    y += 10;
  }

  // The address with its buttons, or the empty card.
  if (!s.preview_url) {
    const std::string_view text =
        "When Drav starts a dev server or opens a localhost page, the page shows here, live. Ask it to build something "
        "and serve it.";
    ImFont* f = ui::font_for(body_font(11.5f));
    // Measured at the same size and wrap width as the text drawn below, so the card fits it: 38
    // above the text and 16 under it make the 54.
    const float th = f ? f->CalcTextSizeA(11.5f, FLT_MAX, std::max(inner_w - 32, 1.0f), text.data(), text.data() + text.size()).y : 12;
    const ui::Rect c{{left, y}, {left + inner_w, y + th + 54}};
    card(dl, c);
    wrapped_text(dl, bold_font(12.5f), {c.min.x + 16, c.min.y + 16}, strong_text(), "No preview yet", inner_w - 32);
    wrapped_text(dl, body_font(11.5f), {c.min.x + 16, c.min.y + 38}, muted_text(), text, inner_w - 32);
    y = c.max.y;
    // With no page and no trace of a screenshot, the empty card is the whole tab.
    if (!s.screenshot && !s.screenshot_path && !s.screenshot_loading) return;
    y += 18;
  } else {
    // Both buttons act on this full address; only the drawn text is shortened to fit.
    const std::string shown = live_mode && s.page_url ? *s.page_url : *s.preview_url;
    const bool one_row = preview_buttons_on_address_row(inner_w);
    const float open_w = text_width(body_font(12), "Open in browser") + 24;
    const float copy_w = text_width(body_font(12), "Copy URL") + 24;
    const float buttons_w = open_w + 8 + copy_w;
    const float box_w = one_row ? inner_w - buttons_w - 8 : inner_w;
    const ui::Rect box{{left, y}, {left + box_w, y + 30}};
    dl->AddRectFilled(ImVec2(box.min.x, box.min.y), ImVec2(box.max.x, box.max.y),
                      col(ui::themed(ui::rgb(0xF7, 0xF8, 0xFA), ui::rgb(0x12, 0x12, 0x12))), 8);
    dl->AddRect(ImVec2(box.min.x, box.min.y), ImVec2(box.max.x, box.max.y),
                col(ui::themed(ui::rgb(0xD5, 0xD6, 0xDA), ui::rgb(0x2A, 0x2A, 0x2A))), 8, 0, 1);
    const std::string cut = fit_text_to_width(shown, body_font(11.5f), box_w - 20);
    // The text is already cut to the box, so the huge width just keeps it on one line.
    wrapped_text(dl, body_font(11.5f), {box.min.x + 10, box.min.y + 8}, preview_accent(), cut, FLT_MAX);
    float bx = one_row ? box.max.x + 8 : left;
    const float by = one_row ? y : y + 38;
    ImGui::SetCursorScreenPos(ImVec2(bx, by + 2));
    if (agent::wash_button(ImGui::GetID("preview_open_browser"), "Open in browser", false).clicked) {
      if (env.open_external) {
        // A failed opening is reported only when there is a toast to carry it; without an opener
        // the click does nothing.
        if (auto r = env.open_external(shown); !r && env.toast) env.toast("Couldn't open the browser: " + r.error().message);
      }
    }
    bx += open_w + 8;
    ImGui::SetCursorScreenPos(ImVec2(bx, by + 2));
    if (agent::wash_button(ImGui::GetID("preview_copy_url"), "Copy URL", false).clicked) {
      if (env.set_clipboard) env.set_clipboard(shown);
      if (env.toast) env.toast("Copied the preview URL");
    }
    // One row takes 30 and the gap of 12, so y grows by 42. With the buttons underneath it grows
    // by 38 + 30 + 12 = 80.
    y = (one_row ? box.max.y : by + 30) + 12;
  }

  // The screenshot heading and the failure.
  if (!live_mode) {
    wrapped_text(dl, body_font(9.5f), {left, y}, ui::themed(ui::rgb(0x3D, 0x40, 0x46), ui::rgb(0xBE, 0xBE, 0xBE)),
                 "SCREENSHOT", inner_w);
    y += 18;
    if (s.live_error) y += wrapped_text(dl, body_font(11.0f), {left, y}, muted_text(), *s.live_error, inner_w) + 8;
  }

  // The content card, only with room for it.
  const ui::Rect content{{left, y}, {body.max.x - 14, body.max.y - 12}};
  // Cleared before the height test, so a card that is too small or shows no live frame leaves no
  // stale picture area behind.
  s.picture_rect.reset();
  if (content.height() < 60) return;
  card(dl, content);

  if (live_mode) {
    const ui::Rect inset{{content.min.x + 1, content.min.y + 1}, {content.max.x - 1, content.max.y - 1}};
    const float ppp = std::max(ImGui::GetIO().DisplayFramebufferScale.x, 1.0f);
    // Rounds the corner up to a whole device pixel: at scale 1.5, 11 becomes 16.5, then 17, then
    // 11.33. Off that grid, nearest sampling would blur or double pixel columns.
    const ui::Vec2 origin{std::ceil(inset.min.x * ppp) / ppp, std::ceil(inset.min.y * ppp) / ppp};
    // Whole logical units, at least 1 each way, so a tiny card never asks for an empty page.
    const lp::PreviewSize size{std::uint32_t(std::max(1.0f, std::floor(inset.max.x - origin.x))),
                               std::uint32_t(std::max(1.0f, std::floor(inset.max.y - origin.y))), ppp};
    s.last_size = size;
    // The preview starts only when the tab is drawn in live mode with room for the card. Later
    // frames steer the same one to a new URL or size.
    if (!s.live) {
      s.live.emplace(lp::spawn_live_preview_thread(env.repaint, *s.preview_url, size, s.live_deps));
    } else {
      if (*s.preview_url != s.live->url) {
        s.live->navigate(*s.preview_url);
        s.page_url.reset();
      }
      s.live->resize(size);
    }
    s.live->wake();
    handle_events(s, size);
    // Keeps frames coming at least twice a second, so events are polled even when nothing else
    // asks for a repaint.
    ui::request_repaint_after(std::chrono::milliseconds(500));
    if (!s.live) return;  // it ended this frame; the screenshot shows from the next one
    const ui::Rect picture{origin, {origin.x + float(size.width), origin.y + float(size.height)}};
    if (s.live_frame && s.live_frame->id()) {
      ui::Rect shown = picture;
      const float fw = float(s.live_frame->width()) / ppp, fh = float(s.live_frame->height()) / ppp;
      // A matching frame is drawn at its own size, 800 pixels at scale 2 covering 400 units, so
      // its pixels map one to one. Any other frame is stretched over the whole picture until a
      // matching one arrives.
      if (s.live_frame->nearest()) shown.max = {picture.min.x + fw, picture.min.y + fh};
      dl->AddImage(ImTextureID(s.live_frame->id()), ImVec2(shown.min.x, shown.min.y), ImVec2(shown.max.x, shown.max.y));
    }
    if (s.live_frame) {
      s.picture_rect = picture;
      PreviewKeyRoute& route = preview_key_route();
      const bool bar = preview_needs_scrollbar(s.scroll);
      // The strip lies inside the picture, so it is handed to the pointer input as well, which has
      // to tell the two apart.
      const ui::Rect strip = preview_scrollbar_strip(picture);
      route.drawn = true;
      route.picture_focused =
          preview_pointer_input(s.input, *s.live, picture, bar ? std::optional<ui::Rect>(strip) : std::nullopt,
                                route.events);
      // The routed events have been handed on; left here, they would be delivered again next
      // frame.
      route.events.clear();
      if (bar) preview_scrollbar(s.input, *s.live, strip, *s.scroll);
    } else {
      centred_text(dl, body_font(12), content.center().x, content.center().y - 7, muted_text(),
                   "Starting the live preview…");
    }
    return;
  }

  const ui::Rect inset{{content.min.x + 8, content.min.y + 8}, {content.max.x - 8, content.max.y - 8}};
  if (s.screenshot && s.screenshot->id()) {
    // Fits the picture inside the card without enlarging it: 1200 by 900 in a space of 600 by 300
    // gives min(0.5, 0.33, 1), so it is drawn at 400 by 300.
    const float k = std::min({inset.width() / float(s.screenshot->width()), inset.height() / float(s.screenshot->height()), 1.0f});
    const float w = float(s.screenshot->width()) * k, h = float(s.screenshot->height()) * k;
    const float x = inset.center().x - w / 2;
    dl->AddImageRounded(ImTextureID(s.screenshot->id()), ImVec2(x, inset.min.y), ImVec2(x + w, inset.min.y + h),
                        ImVec2(0, 0), ImVec2(1, 1), IM_COL32_WHITE, 6);
    return;
  }
  const PreviewPlaceholder ph = screenshot_placeholder(s);
  const ui::Vec2 c = inset.center();
  const float tile_cy = c.y - 22;
  dl->AddRectFilled(ImVec2(c.x - 15, tile_cy - 15), ImVec2(c.x + 15, tile_cy + 15), col(with_alpha(muted_text(), 36)), 8);
  agent::paint_icon(painter, 4, muted_text(), c.x, tile_cy);
  centred_text(dl, body_font(12), c.x, tile_cy + 24, strong_text(), ph.title);
  if (!ph.line.empty()) centred_text(dl, body_font(11), c.x, tile_cy + 42, muted_text(), ph.line);
}

namespace {
// One environment shared by the whole process and built on first use. Its opener stays empty until
// set_preview_opener fills it.
PreviewTabEnv& panel_env() {
  static PreviewTabEnv env{
      {},
      [](std::string text) { ImGui::SetClipboardText(text.c_str()); },
      [](std::string text) { agent::push_toast(std::move(text)); },
      [] { app::wake_window(); },
  };
  return env;
}
}  // namespace

void set_preview_opener(std::function<Status(std::string_view)> open) { panel_env().open_external = std::move(open); }

// Gives the window no action: the tab's buttons work through the environment instead.
std::optional<PanelAction> show_preview_tab(ToolsPanel& panel, ui::Rect body) {
  draw_preview_tab(panel.preview, body, panel_env());
  return std::nullopt;
}

}  // namespace drav::tools
