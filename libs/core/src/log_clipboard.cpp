#include "drav/core/log_clipboard.h"

#include <array>
#include <mutex>
#include <utility>

#include "drav/core/redaction.h"

namespace drav::core {

namespace {

std::mutex g_slot_mutex;
std::optional<ClipboardPasteError> g_slot;

struct Backend {
  std::string_view label;
  std::array<std::string_view, 3> phrases;
};

// The toolkit's paste failures, per clipboard back-end; Wayland is tested first.
constexpr std::array<Backend, 2> kBackends = {{
    {"wayland",
     {"Wayland: No clipboard data available", "Wayland: Failed to read from data offer pipe",
      "Wayland: Failed to create pipe for data offer"}},
    {"x11", {"X11: Failed to convert selection", "", ""}},
}};

constexpr std::size_t kMaxReasonChars = 160;
constexpr std::size_t kCutReasonChars = 157;

bool is_space_at(std::string_view s, std::size_t i, std::size_t& len) {
  auto b = static_cast<unsigned char>(s[i]);
  len = 1;
  if (b == ' ' || (b >= '\t' && b <= '\r')) return true;
  // The multi-byte White_Space characters: U+0085, U+00A0, U+1680, U+2000..U+200A,
  // U+2028, U+2029, U+202F, U+205F, U+3000.
  auto at = [&](std::size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0; };
  if (b == 0xC2 && (at(1) == 0x85 || at(1) == 0xA0)) { len = 2; return true; }
  if (b == 0xE1 && at(1) == 0x9A && at(2) == 0x80) { len = 3; return true; }
  if (b == 0xE2 && at(1) == 0x80 &&
      (at(2) <= 0x8A || at(2) == 0xA8 || at(2) == 0xA9 || at(2) == 0xAF) && at(2) >= 0x80) {
    len = 3;
    return true;
  }
  if (b == 0xE2 && at(1) == 0x81 && at(2) == 0x9F) { len = 3; return true; }
  if (b == 0xE3 && at(1) == 0x80 && at(2) == 0x80) { len = 3; return true; }
  return false;
}

std::string_view trim_space(std::string_view s) {
  std::size_t len = 0;
  while (!s.empty() && is_space_at(s, 0, len)) s.remove_prefix(len);
  // From the end: step back over whole characters.
  while (!s.empty()) {
    std::size_t start = s.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    if (!is_space_at(s, start, len) || start + len != s.size()) break;
    s.remove_suffix(len);
  }
  return s;
}

bool below_clipboard_module(std::string_view target) {
  if (target.substr(0, kClipboardLogTarget.size()) != kClipboardLogTarget) return false;
  std::string_view rest = target.substr(kClipboardLogTarget.size());
  return rest.empty() || rest.substr(0, 2) == "::";
}

}  // namespace

void capture_clipboard_paste_error(log::Level level, std::string_view target,
                                   std::string_view message) {
  if (level != log::Level::Error || !below_clipboard_module(target)) return;
  std::string_view label;
  for (const auto& b : kBackends) {
    for (auto phrase : b.phrases) {
      if (!phrase.empty() && message.find(phrase) != std::string_view::npos) label = b.label;
    }
    if (!label.empty()) break;
  }
  if (label.empty()) return;

  std::string_view reason;
  constexpr std::string_view kMarker = "paste error:";
  std::size_t at = message.find(kMarker);
  if (at != std::string_view::npos) reason = trim_space(message.substr(at + kMarker.size()));
  if (reason.empty()) reason = trim_space(message);
  while (!reason.empty() && reason.back() == '.') reason.remove_suffix(1);
  reason = trim_space(reason);

  std::string masked = redact_report_text(reason, true).text;
  std::size_t chars = 0;
  std::size_t cut = masked.size();
  for (std::size_t i = 0; i < masked.size(); ++i) {
    if ((static_cast<unsigned char>(masked[i]) & 0xC0) == 0x80) continue;
    if (chars == kCutReasonChars) cut = i;
    ++chars;
  }
  if (chars > kMaxReasonChars) {
    masked.resize(cut);
    masked += "\xE2\x80\xA6";  // …
  }

  ClipboardPasteError e{std::move(masked), std::string(label)};
  std::lock_guard<std::mutex> lock(g_slot_mutex);
  g_slot = std::move(e);
}

std::optional<ClipboardPasteError> take_clipboard_paste_error() {
  std::lock_guard<std::mutex> lock(g_slot_mutex);
  std::optional<ClipboardPasteError> out = std::move(g_slot);
  g_slot.reset();
  return out;
}

bool is_benign_clipboard_error(std::string_view reason) {
  std::string low(reason);
  for (char& c : low) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  static constexpr std::string_view kBenign[] = {
      "supported mime-type", "mime type", "requested format",
      "not available in the requested format", "no compatible format", "content not available"};
  for (auto p : kBenign) {
    if (low.find(p) != std::string::npos) return true;
  }
  return false;
}

}  // namespace drav::core
