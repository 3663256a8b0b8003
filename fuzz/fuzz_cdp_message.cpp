// Any bytes as the browser's messages, split at NUL bytes as separate WebSocket texts: each that
// parses is read as the preview reads a message (page address, picture, scroll metrics), and a
// command echoing its method, session and parameters is well formed and sorted.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "drav/core/json/value.h"
#include "fuzz_check.h"
#include "live_preview/cdp.h"

namespace {

// Takes one parsed message of any shape. The early returns are ordinary outcomes, since only a
// broken property aborts, through fuzz::check.
void read_cdp_message(const drav::json::Value& m) {
  namespace json = drav::json;
  using namespace drav::live_preview;
  if (!m.is_object()) return;
  static const json::Value kEmpty = json::Value::object();
  auto p = m.find("params");
  // Missing or non-object params fall back to the shared empty object, so the lookups below always
  // search an object.
  const json::Value& params = p != m.end() && p->is_object() ? *p : kEmpty;
  if (auto f = params.find("frame"); f != params.end()) {
    if (auto url = frame_url(*f)) {
      auto u = f->find("unreachableUrl");
      // The address must be copied unchanged from one of the two fields; which one wins is not
      // checked.
      const bool from_unreachable = u != f->end() && u->is_string() && *url == u->get_ref<const std::string&>();
      auto plain = f->find("url");
      const bool from_url = plain != f->end() && plain->is_string() && *url == plain->get_ref<const std::string&>();
      fuzz::check(from_unreachable || from_url);
    }
  }
  if (auto d = params.find("data"); d != params.end() && d->is_string()) {
    if (auto bytes = decode_base64_strict(d->get_ref<const std::string&>())) {
      const std::span<const std::uint8_t> raw(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
      if (auto img = decode_preview_frame(raw)) {
        const auto declared = frame_pixel_size(raw);
        fuzz::check(declared && declared->first == img->width && declared->second == img->height);
        // Four bytes per pixel: a 2 by 3 picture must hold 24. The cast comes first so the product
        // is computed in 64 bits.
        fuzz::check(img->rgba.size() == std::uint64_t(img->width) * img->height * 4);
      }
    }
  }
  // Nothing is asserted about these two results; the calls only have to survive any value.
  if (auto r = m.find("result"); r != m.end()) {
    (void)screenshot_from_result(*r);
    (void)layout_from_result(*r);
  }
  auto method = m.find("method");
  if (method == m.end() || !method->is_string()) return;
  std::optional<std::string> sid;
  // The session is taken from inside params, so {"sessionId":"s"} there must give the command a
  // top-level sessionId, while a numeric one must give none.
  if (auto s = params.find("sessionId"); s != params.end() && s->is_string()) sid = s->get<std::string>();
  const std::string text = cdp_command_text(7, method->get_ref<const std::string&>(), params, sid);
  auto back = json::parse_value(text);
  fuzz::check(back && back->is_object());
  fuzz::check(back->find("id") != back->end() && back->at("id") == json::Value(7));
  fuzz::check(back->at("method") == *method);
  fuzz::check((back->find("sessionId") != back->end()) == sid.has_value());
  // Sorted keys: "id" < "method" < "params" < "sessionId".
  fuzz::check(text.starts_with("{\"id\":7,\"method\":"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  while (true) {
    const auto cut = rest.find('\0');
    if (auto v = drav::json::parse_value(rest.substr(0, cut))) read_cdp_message(*v);
    // This has to come before remove_prefix: npos + 1 wraps to 0, so the last piece would be
    // parsed forever. The input "a", NUL, NUL, "b" gives three pieces, the middle one empty.
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }
  return 0;
}
