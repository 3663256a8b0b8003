#include "agent/relay_client/account/list_texts.h"

#include <chrono>

#include "drav/core/json/value.h"
#include "drav/core/unicode.h"

namespace drav::relay {
namespace {

std::string_view text_of(const json::Value& v, const char* key) {
  if (!v.is_object()) return {};
  const auto it = v.find(key);
  return it != v.end() && it->is_string() ? std::string_view(it->get_ref<const std::string&>()) : std::string_view();
}

}  // namespace

std::string compact_duration_text(std::int64_t at, std::int64_t now) {
  if (at < 1) return {};
  const std::int64_t secs = now - at;
  if (secs < 60) return "just now";
  std::int64_t n;
  std::string_view unit;
  if (secs < 3600) {
    n = secs / 60;
    unit = "min";
  } else if (secs < 86'400) {
    n = secs / 3600;
    unit = "hr";
  } else if (secs < 14 * 86'400) {
    n = secs / 86'400;
    unit = "day";
  } else {
    n = secs / (7 * 86'400);
    unit = "week";
  }
  return std::to_string(n) + " " + std::string(unit) + (n == 1 ? "" : "s") + " ago";
}

std::string compact_duration_text(std::int64_t at) {
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return compact_duration_text(at, s < 0 ? 0 : std::int64_t(s));
}

std::string one_line_excerpt(std::string_view text, std::size_t max) {
  std::string out;
  std::size_t count = 0;
  bool gap = false, over = false;
  for (auto c : core::code_points(text)) {
    if (c.valid && core::is_white_space(c.value)) {
      gap = count > 0;
      continue;
    }
    if (gap) {
      if (count == max) {
        over = true;
        break;
      }
      out.push_back(' ');
      ++count;
      gap = false;
    }
    if (count == max) {
      over = true;
      break;
    }
    if (c.valid) out.append(text.substr(c.offset, c.length));
    else out += "\ufffd";
    ++count;
  }
  if (!over) return out;
  out.resize(core::trim_end(out).size());
  out += "\u2026";
  return out;
}

bool directory_entry_before(const json::Value& a, const json::Value& b) {
  const bool a_dir = text_of(a, "type") == "dir", b_dir = text_of(b, "type") == "dir";
  if (a_dir != b_dir) return a_dir;
  return core::to_lower(text_of(a, "name")) < core::to_lower(text_of(b, "name"));
}

std::string domain_verification_line(const json::Value& record) {
  std::string out(text_of(record, "type"));
  out += ' ';
  out += text_of(record, "domain");
  out += " \u2192 ";
  out += text_of(record, "value");
  return out;
}

}  // namespace drav::relay
