#include "agent/relay_client/guards/tool_path.h"

#include <climits>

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

bool too_long_to_open(std::string_view path, const fs::path& base) {
  std::size_t bytes = path.size();
  if (!path.starts_with('/')) bytes += base.native().size() + 1;
  return bytes >= PATH_MAX;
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
  // The kernel refuses a path this long outright (ENAMETOOLONG), so it reaches no place.
  if (path.size() >= PATH_MAX) return std::nullopt;
  std::string joined;
  if (!path.starts_with('/')) {
    std::error_code ec;
    const fs::path b = base.is_absolute() ? base : fs::absolute(base, ec);
    joined = b.native();
    if (!joined.empty() && joined.back() != '/') joined += '/';
    joined.append(path);
    path = joined;
  }
  // Built as plain text, one part at a time: a path of millions of parts costs one pass, not a
  // copy of the whole path per part.
  std::string cur = "/";
  std::string_view rest = path;
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    // `cur` holds no link, so its parent is the one the kernel climbs to.
    if (part == "..") {
      const std::size_t last = cur.find_last_of('/');
      cur.resize(last == 0 ? 1 : last);
      continue;
    }
    if (cur.back() != '/') cur += '/';
    cur.append(part);
    // Past PATH_MAX (a long base) lstat only says the name is too long.
    if (cur.size() >= PATH_MAX) continue;
    const auto st = platform::link_info(fs::path(cur));
    if (st && st->kind == platform::FileKind::Symlink) {
      auto real = platform::real_path(fs::path(cur));
      if (!real) return std::nullopt;
      cur = real->native();
    }
  }
  return fs::path(std::move(cur));
}

}  // namespace drav::relay
