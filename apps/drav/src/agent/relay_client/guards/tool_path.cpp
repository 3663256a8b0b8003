#include "agent/relay_client/guards/tool_path.h"

#include <array>

#include <nlohmann/json.hpp>

#include "drav/core/utf8.h"
#include "drav/platform/file_io.h"

namespace drav::relay {
namespace fs = std::filesystem;

std::string shown_path(std::string_view path) {
  constexpr std::size_t kShownChars = 200;
  const std::string_view head = core::truncate_chars(path, kShownChars);
  if (head.size() == path.size()) return std::string(path);
  return std::string(head) + "\xE2\x80\xA6";
}

bool has_control_character(std::string_view text) {
  for (unsigned char c : text)
    if (c < 0x20) return true;
  return false;
}

std::optional<std::string> control_character_refusal(const nlohmann::ordered_json& args) {
  static constexpr std::array<std::string_view, 10> kNames{"path",      "file", "file_path", "dir",
                                                           "directory", "cwd",  "workdir",   "output_path",
                                                           "filename",  "out"};
  if (!args.is_object()) return std::nullopt;
  for (auto name : kNames) {
    auto it = args.find(std::string(name));
    if (it != args.end() && it->is_string() && has_control_character(it->get_ref<const std::string&>()))
      return std::string("<error: the path contains a control character>");
  }
  return std::nullopt;
}

std::optional<fs::path> resolve_tool_target(std::string_view path, const fs::path& base) {
  if (has_control_character(path)) return std::nullopt;
  fs::path p{std::string(path)};
  if (!p.is_absolute()) {
    std::error_code ec;
    const fs::path b = base.is_absolute() ? base : fs::absolute(base, ec);
    p = b / p;
  }
  fs::path cur = p.root_path();
  for (const auto& part : p.relative_path()) {
    if (part.empty() || part == ".") continue;
    // `cur` holds no link, so its parent is the one the kernel climbs to.
    if (part == "..") {
      cur = cur.parent_path();
      continue;
    }
    fs::path next = cur / part;
    const auto st = platform::link_info(next);
    if (st && st->kind == platform::FileKind::Symlink) {
      auto real = platform::real_path(next);
      if (!real) return std::nullopt;
      cur = std::move(*real);
    } else {
      cur = std::move(next);
    }
  }
  return cur;
}

}  // namespace drav::relay
