// Tool paths built of links, "..", NULs and control characters against a scratch tree: a path
// with a control character is refused, and the boundary verdict on any other path equals a
// check of where the kernel puts a file written there.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "agent/relay_client/guards/readonly.h"
#include "agent/relay_client/guards/tool_path.h"

namespace fs = std::filesystem;

namespace {

// The tree sits eight folders down so that seven ".." never climb out of this process's folder.
constexpr int kMostParents = 7;

struct PathsTree {
  fs::path top, root, proj, out, tmp;
};

const PathsTree& paths_tree() {
  static const PathsTree tree = [] {
    PathsTree t;
    t.top = fs::temp_directory_path() / ("drav-fuzz-paths-" + std::to_string(::getpid()));
    fs::create_directories(t.top);
    t.top = fs::canonical(t.top);
    t.root = t.top / "a/b/c/d/e/f/g";
    t.proj = t.root / "proj";
    t.out = t.root / "out";
    t.tmp = t.root / "tmp";
    ::setenv("TMPDIR", t.tmp.c_str(), 1);
    static const fs::path kept = t.top;
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(kept, ec);
    });
    return t;
  }();
  return tree;
}

void reset_paths_tree(const PathsTree& t) {
  std::error_code ec;
  fs::remove_all(t.top, ec);
  fs::create_directories(t.proj / "src");
  fs::create_directories(t.out / "deep");
  fs::create_directories(t.tmp);
  std::ofstream(t.proj / "src" / "a.txt") << "a\n";
  std::ofstream(t.out / "victim.txt") << "v\n";
  fs::create_directory_symlink(t.out / "deep", t.proj / "lnk");
  fs::create_directory_symlink(t.proj / "src", t.proj / "inlink");
  fs::create_directory_symlink(t.proj, t.out / "deep" / "back");
  fs::create_symlink(t.root / "missing", t.proj / "dangling");
  fs::create_symlink("loop", t.proj / "loop");
}

bool paths_lie_under(const fs::path& p, const fs::path& base) {
  const auto rel = p.lexically_relative(base);
  return !rel.empty() && *rel.begin() != "..";
}

// Where the kernel puts a file written at `p` as write_file does (folders made first, but only
// inside the tree: a path that leaves it, such as one at the file system's root, must not make
// folders there); none when no write reaches a place.
std::optional<fs::path> kernel_written_at(const fs::path& p, const fs::path& top) {
  std::error_code ec;
  if (paths_lie_under(p.lexically_normal(), top)) fs::create_directories(p.parent_path(), ec);
  fs::path at = p;
  for (int hops = 0; hops < 40; ++hops) {
    if (auto c = fs::canonical(at, ec); !ec) return c;
    if (!fs::is_symlink(fs::symlink_status(at, ec))) {
      auto dir = fs::canonical(at.parent_path(), ec);
      if (ec || at.filename().empty() || at.filename() == "." || at.filename() == "..") return std::nullopt;
      return dir / at.filename();
    }
    const fs::path to = fs::read_symlink(at, ec);
    if (ec) return std::nullopt;
    at = to.is_absolute() ? to : at.parent_path() / to;
  }
  return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace drav::relay;
  static const std::string kWords[] = {
      "lnk",  "inlink", "dangling", "back", "src",        "a.txt",        "victim.txt", "deep",
      "new",  "..",     ".",        "",     std::string(1, '\0'), "x\x01y", "proj",  "out",
      "tmp",  "loop",   "\x1f",     "caf\xC3\xA9", "..", "new2", "\t", "\x7f"};
  constexpr std::size_t kCount = sizeof kWords / sizeof kWords[0];
  if (size == 0) return 0;
  const PathsTree& t = paths_tree();
  reset_paths_tree(t);

  // The first byte says whether the path starts at the tree's top; each other byte is a name.
  std::string text = (data[0] & 1) ? t.root.string() + "/" : std::string();
  int parents = 0;
  for (std::size_t i = 1; i < size && i < 24; ++i) {
    std::string_view w = kWords[data[i] % kCount];
    if (w == ".." && ++parents > kMostParents) w = "new";
    if (i > 1) text += '/';
    text += w;
  }

  const nlohmann::ordered_json args{{"path", text}};
  const bool control = text.find_first_of(std::string_view("\0\x01\x1f\t", 4)) != std::string::npos;
  if (control_character_refusal(args).has_value() != control) std::abort();
  if (control) return 0;

  const bool outside = outside_project_target("write_file", args, t.proj).has_value();
  const fs::path given(text);
  const auto real = kernel_written_at(given.is_absolute() ? given : t.proj / given, t.top);
  if (!real) return 0;
  const bool kernel_outside = !paths_lie_under(*real, t.proj) && !paths_lie_under(*real, t.tmp);
  if (outside != kernel_outside) std::abort();
  return 0;
}
