/*
 * Turns what the preview wants into DevTools commands and turns the browser's answers into values,
 * without any I/O. Input events and sizes go in and come out as JSON parameters, which
 * cdp_command_text wraps with an id and a method. In the other direction a screenshot reply passes
 * through base64 decoding into decode_preview_frame, which picks a JPEG or a general decoder by
 * the leading bytes. Readers of browser data give an empty optional on malformed input, so callers
 * must test the result. The one mutable state kept between calls is a JPEG decoder handle per
 * thread.
 */
#include "live_preview/cdp.h"

// The preview's DevTools texts without the socket: the port file, the command text, the page
// commands' parameters, input and pictures. Kept apart from the socket so that readers of the
// browser's bytes build without Asio or Beast.
#include <turbojpeg.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>

#include "agent/context/classify.h"
#include "drav/core/image_decode.h"
#include "drav/core/json/value.h"
#include "drav/core/unicode.h"

namespace drav::live_preview {
namespace {

// The result is a view into the caller's text, so it lives no longer than that text; a wholly
// blank input gives an empty view.
std::string_view trim_blank(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// Cuts one line off the front of `rest` and drops its line end, so "a\r\nb" gives "a" and leaves
// "b". The last line needs no newline. `had_line` tells an empty line from no line at all: it is
// false when `rest` was already empty.
std::string_view next_line(std::string_view& rest, bool& had_line) {
  const auto nl = rest.find('\n');
  std::string_view line = rest.substr(0, nl);
  had_line = !rest.empty() || nl != std::string_view::npos;
  rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

}  // namespace

// Wants the port on the first line and the browser's path on the second:
// "9222\n/devtools/browser/ab12" gives port 9222 and that path. Anything after the second line is
// ignored. The path is copied into the result, so the text may go away afterwards.
std::optional<DevToolsPort> parse_devtools_active_port(std::string_view text) {
  bool had = false;
  std::string_view port_text = trim_blank(next_line(text, had));
  if (!had) return std::nullopt;
  bool had_path = false;
  const std::string_view path = trim_blank(next_line(text, had_path));
  if (!had_path) return std::nullopt;
  // std::from_chars takes no plus sign, so a single one is dropped first; "+9222" is accepted and
  // "++9222" fails the digit test.
  if (port_text.starts_with('+')) port_text.remove_prefix(1);
  if (port_text.empty() || port_text.front() < '0' || port_text.front() > '9') return std::nullopt;
  unsigned v = 0;
  auto [ptr, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), v);
  // The number must use up the whole line, which refuses "9222x", and must fit 16 bits, or the
  // cast below would cut it: 65537 would turn into port 1.
  if (ec != std::errc() || ptr != port_text.data() + port_text.size() || v > 65535) return std::nullopt;
  constexpr std::string_view kPrefix = "/devtools/browser/";
  if (path.size() < kPrefix.size() || !path.starts_with(kPrefix)) return std::nullopt;
  // The path goes into the WebSocket request line as it is: a carriage return, line feed,
  // blank or other control byte there would break that line (or add lines of its own).
  if (std::any_of(path.begin(), path.end(), [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F; }))
    return std::nullopt;
  return DevToolsPort{static_cast<std::uint16_t>(v), std::string(path)};
}

std::string devtools_ws_url(const DevToolsPort& p) {
  return "ws://127.0.0.1:" + std::to_string(p.port) + p.path;
}

// Null params are sent as an empty object, so the command has a `params` member either way.
// Without a session id the key is left out, which addresses the browser itself rather than a page.
std::string cdp_command_text(std::uint64_t id, std::string_view method, const json::Value& params,
                             const std::optional<std::string>& session_id) {
  json::Value cmd = json::Value::object();
  cmd["id"] = id;
  cmd["method"] = std::string(method);
  cmd["params"] = params.is_null() ? json::Value::object() : params;
  if (session_id) cmd["sessionId"] = *session_id;
  return json::write_value_text(cmd);
}

// ---- page commands ----

std::uint32_t device_pixels(std::uint32_t points, float scale) {
  // Multiplied as doubles, because a float can't hold every 32-bit integer exactly: 801 points at
  // scale 1.5 make 1201.5, rounded to 1202.
  const double v = std::round(static_cast<double>(points) * static_cast<double>(scale));
  // Written as a negation so that NaN, which fails every comparison, also gives 0 along with zero
  // and negative products.
  if (!(v > 0)) return 0;
  // Converting a double beyond the target's range is undefined behaviour, so large products stop
  // at the largest 32-bit value.
  if (v >= 4294967295.0) return 4294967295u;
  return static_cast<std::uint32_t>(v);
}

// std::to_chars without a precision picks the shortest text that round-trips, whatever the locale:
// 2.0f gives "2" and 1.25f gives "1.25". The text goes into both a script and a browser switch,
// where a decimal comma would break the number.
std::string short_float_text(float v) {
  char buf[64];
  auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v);
  if (ec != std::errc()) return "0";
  return std::string(buf, ptr);
}

// Width and height stay in points here and the scale travels beside them, unlike the screencast's
// limits: 800 × 600 at scale 2 is sent as 800, 600 and 2.
json::Value device_metrics_params(const PreviewSize& size) {
  json::Value p = json::Value::object();
  p["width"] = size.width;
  p["height"] = size.height;
  p["deviceScaleFactor"] = static_cast<double>(size.scale);
  p["mobile"] = false;
  return p;
}

// The limits are in device pixels, so 800 × 600 at scale 2 asks for frames up to 1600 × 1200.
// Passing points instead would give a blurred picture on a dense screen.
json::Value screencast_params(const PreviewSize& size) {
  json::Value p = json::Value::object();
  p["format"] = "jpeg";
  p["quality"] = 90;
  p["maxWidth"] = device_pixels(size.width, size.scale);
  p["maxHeight"] = device_pixels(size.height, size.scale);
  p["everyNthFrame"] = 1;
  return p;
}

json::Value screenshot_params() {
  json::Value p = json::Value::object();
  p["format"] = "png";
  return p;
}

// The decoder reads from the local `bytes`, which outlives the call; the returned image owns its
// pixels.
std::optional<PreviewImage> screenshot_from_result(const json::Value& result) {
  if (!result.is_object()) return std::nullopt;
  auto d = result.find("data");
  if (d == result.end() || !d->is_string()) return std::nullopt;
  auto bytes = decode_base64_strict(d->get_ref<const std::string&>());
  if (!bytes) return std::nullopt;
  return decode_preview_frame(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
}

// Uses the `css` members, whose units are CSS pixels, so the values don't grow with the device
// scale. All three numbers must be present, since a scroll position without its heights is of no
// use.
std::optional<ScrollMetrics> layout_from_result(const json::Value& result) {
  if (!result.is_object()) return std::nullopt;
  const auto number = [&](const char* obj, const char* key) -> std::optional<float> {
    auto o = result.find(obj);
    if (o == result.end() || !o->is_object()) return std::nullopt;
    auto k = o->find(key);
    if (k == o->end() || !k->is_number()) return std::nullopt;
    return static_cast<float>(k->get<double>());
  };
  auto y = number("cssVisualViewport", "pageY");
  auto vh = number("cssVisualViewport", "clientHeight");
  auto ch = number("cssContentSize", "height");
  if (!y || !vh || !ch) return std::nullopt;
  return ScrollMetrics{*y, *vh, *ch};
}

// Tests the variant's alternatives one by one and builds the matching command. ScrollTo is the
// fall-through case, read with std::get, which throws for another type: a new alternative needs
// its own branch above it.
CdpCommand cdp_dispatch_input(const PreviewInput& in) {
  static constexpr const char* kButtons[] = {"left", "right", "middle"};
  // The protocol's `buttons` mask of what is held down, in the order of kButtons: right is bit 2
  // and middle is bit 4, not 3.
  static constexpr std::uint32_t kButtonBits[] = {1, 2, 4};
  json::Value p = json::Value::object();
  const auto f = [](float v) { return static_cast<double>(v); };
  if (auto* m = std::get_if<input::MouseMove>(&in)) {
    p["type"] = "mouseMoved";
    p["x"] = f(m->x);
    p["y"] = f(m->y);
    // A drag needs both fields: with `buttons` at 0 the page would see a plain hover.
    p["button"] = m->held ? "left" : "none";
    p["buttons"] = m->held ? 1 : 0;
    return {std::string("Input.dispatchMouseEvent"), json::FreeValue(std::move(p))};
  }
  if (auto* b = std::get_if<input::MouseButton>(&in)) {
    // Keeps the index inside both tables; a button number of 3 or more counts as left.
    const std::size_t i = b->button < 3 ? b->button : 0;
    p["type"] = b->pressed ? "mousePressed" : "mouseReleased";
    p["x"] = f(b->x);
    p["y"] = f(b->y);
    p["button"] = kButtons[i];
    // On release the mask is 0, as the button named in `button` is no longer held.
    p["buttons"] = b->pressed ? kButtonBits[i] : 0u;
    p["clickCount"] = b->click_count;
    p["modifiers"] = b->modifiers;
    return {std::string("Input.dispatchMouseEvent"), json::FreeValue(std::move(p))};
  }
  if (auto* w = std::get_if<input::Wheel>(&in)) {
    p["type"] = "mouseWheel";
    p["x"] = f(w->x);
    p["y"] = f(w->y);
    p["deltaX"] = f(w->delta_x);
    p["deltaY"] = f(w->delta_y);
    return {std::string("Input.dispatchMouseEvent"), json::FreeValue(std::move(p))};
  }
  if (auto* k = std::get_if<input::Key>(&in)) {
    // Chooses among three event types: a press with text is "keyDown", which also types the
    // character, a press without text is "rawKeyDown", and a release is "keyUp" even if text came
    // with it.
    const bool with_text = k->down && k->text.has_value();
    p["type"] = with_text ? "keyDown" : (k->down ? "rawKeyDown" : "keyUp");
    p["key"] = k->key;
    p["code"] = k->code;
    p["windowsVirtualKeyCode"] = k->virtual_key;
    p["nativeVirtualKeyCode"] = k->virtual_key;
    p["modifiers"] = k->modifiers;
    if (with_text) {
      p["text"] = *k->text;
      p["unmodifiedText"] = *k->text;
    }
    return {std::string("Input.dispatchKeyEvent"), json::FreeValue(std::move(p))};
  }
  if (auto* t = std::get_if<input::Text>(&in)) {
    p["text"] = t->text;
    return {std::string("Input.insertText"), json::FreeValue(std::move(p))};
  }
  const auto& s = std::get<input::ScrollTo>(in);
  // 'instant' overrides smooth scrolling, so the page jumps to the position instead of animating
  // towards it.
  p["expression"] = "window.scrollTo({ top: " + short_float_text(s.y) + ", behavior: 'instant' })";
  return {std::string("Runtime.evaluate"), json::FreeValue(std::move(p))};
}

// ---- pictures ----

std::optional<std::string> frame_url(const json::Value& frame) {
  if (!frame.is_object()) return std::nullopt;
  // When a load fails, `url` names the browser's error page and `unreachableUrl` the address that
  // was asked for, so the latter wins unless it is empty.
  if (auto u = frame.find("unreachableUrl"); u != frame.end() && u->is_string() && !u->get_ref<const std::string&>().empty())
    return u->get<std::string>();
  if (auto u = frame.find("url"); u != frame.end() && u->is_string()) return u->get<std::string>();
  return std::nullopt;
}

// Both sides must be positive, which also makes the casts to unsigned keep their values.
std::optional<std::pair<std::uint32_t, std::uint32_t>> frame_pixel_size(std::span<const std::uint8_t> bytes) {
  int w = 0, h = 0;
  if (!core::declared_image_size(bytes, w, h) || w <= 0 || h <= 0) return std::nullopt;
  return std::pair{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)};
}

namespace {

// The length is tested first, so short input never reaches the indexing.
bool is_jpeg(std::span<const std::uint8_t> b) { return b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF; }

// Screencast frames are JPEGs, one every few milliseconds: libjpeg-turbo decodes them in a third
// of the time stb takes. A frame with anything wrong in it (even what the library calls a
// warning, such as a cut-off file) is dropped rather than shown half grey.
std::optional<PreviewImage> decode_jpeg_frame(std::span<const std::uint8_t> bytes) {
  // One handle per thread: frames come from the session thread, one after another.
  thread_local const std::unique_ptr<void, int (*)(tjhandle)> tj(tjInitDecompress(), tjDestroy);
  // The handle is null if the library couldn't create it; the size check guards the narrowing to
  // unsigned long, which is 32 bits wide on some platforms.
  if (!tj || bytes.size() > std::numeric_limits<unsigned long>::max()) return std::nullopt;
  int w = 0, h = 0, subsamp = 0, colorspace = 0;
  if (tjDecompressHeader3(tj.get(), bytes.data(), static_cast<unsigned long>(bytes.size()), &w, &h, &subsamp,
                          &colorspace) != 0)
    return std::nullopt;
  // The same cap as every other picture, checked before the pixels are allocated.
  if (w <= 0 || h <= 0 || w > core::kMaxImageSide || h > core::kMaxImageSide) return std::nullopt;
  // Widened before multiplying, so the product isn't computed in int. A 1920 × 1080 frame takes
  // 8,294,400 bytes.
  std::vector<std::uint8_t> rgba(std::size_t(w) * std::size_t(h) * 4);
  // The pitch of 0 means rows packed without gaps, which matches the buffer's size.
  // TJFLAG_STOPONWARNING turns warnings into failures, and TJFLAG_LIMITSCANS refuses progressive
  // files with an excessive number of scans.
  if (tjDecompress2(tj.get(), bytes.data(), static_cast<unsigned long>(bytes.size()), rgba.data(), w, 0, h, TJPF_RGBA,
                    TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS) != 0)
    return std::nullopt;
  return PreviewImage{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), std::move(rgba)};
}

}  // namespace

// Goes by the bytes, not by the format that was requested, so screencast JPEGs and PNG screenshots
// share this entry.
std::optional<PreviewImage> decode_preview_frame(std::span<const std::uint8_t> bytes) {
  if (is_jpeg(bytes)) return decode_jpeg_frame(bytes);
  auto img = core::decode_image_capped(bytes);
  if (!img || img->width <= 0 || img->height <= 0) return std::nullopt;
  return PreviewImage{static_cast<std::uint32_t>(img->width), static_cast<std::uint32_t>(img->height),
                      std::move(img->rgba)};
}

// On failure whatever was decoded so far is discarded with `out`.
std::optional<std::string> decode_base64_strict(std::string_view text) {
  std::string out;
  if (!agent::decode_base64(text, out)) return std::nullopt;
  return out;
}

}  // namespace drav::live_preview
