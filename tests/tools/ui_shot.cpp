/*
 * Turns a named scene into a PNG file: command-line arguments fill a ShotOptions, the scene's name
 * is looked up in a registry, and the scene is drawn in a window that covers the viewport until
 * the last frame is read back and written. Scenes have to be registered before that lookup. The
 * exit code tells the outcomes apart: 2 for bad arguments or an unknown scene, 1 for a failed
 * window or write, 0 once the picture is on disk.
 */
#include "ui_shot.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>

#include <imgui.h>

#include "drav/ui/animation.h"
#include "drav/ui/color.h"
#include "drav/ui/theme.h"
#include "drav/ui/window_host.h"

namespace drav::shot {

namespace {

// stb's own deflate took a quarter of a shot's time; zlib's fastest level keeps every pixel.
unsigned char* fast_deflate(unsigned char* data, int len, int* out_len, int) {
  // compressBound gives the worst-case size, so the output fits even for pixels that do not
  // shrink; compress2 then overwrites n with the bytes really used.
  uLongf n = compressBound(uLong(len));
  // stb releases the returned buffer itself, by default with free, so it has to come from malloc
  // and not from new.
  auto* out = static_cast<unsigned char*>(std::malloc(n));
  if (!out || compress2(out, &n, data, uLong(len), 1) != Z_OK) {
    std::free(out);
    return nullptr;
  }
  *out_len = int(n);
  return out;
}

}  // namespace
}  // namespace drav::shot

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
// stb reads this macro while its implementation is compiled, so both the macro and fast_deflate
// have to stand before the include. The quality stb passes as fourth argument is ignored.
#define STBIW_ZLIB_COMPRESS drav::shot::fast_deflate
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace drav::shot {
namespace {

bool write_shot_png(const std::string& path, const ui::Image& img) {
  // Four bytes a pixel: 1280 by 800 needs 4,096,000. Widening to size_t before multiplying keeps
  // large sizes from overflowing int.
  if (img.width <= 0 || img.height <= 0 || img.rgba.size() < std::size_t(img.width) * std::size_t(img.height) * 4)
    return false;
  // Trying each row filter cost as much again.
  stbi_write_force_png_filter = 0;
  return stbi_write_png(path.c_str(), img.width, img.height, 4, img.rgba.data(), img.width * 4) != 0;
}

std::map<std::string, Scene>& registry() {
  // Built on first use, so static initialisers in other source files can register scenes whatever
  // order they run in.
  static std::map<std::string, Scene> r;
  return r;
}
}  // namespace

// A name registered twice keeps the later scene.
void register_scene(const std::string& name, Scene scene) { registry()[name] = std::move(scene); }
const std::map<std::string, Scene>& scenes() { return registry(); }

bool parse_shot_args(int argc, char** argv, ShotOptions& o, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the argument after the flag and moves i past it; false when the flag came last.
    auto value = [&](std::string& v) {
      if (i + 1 >= argc) return false;
      v = argv[++i];
      return true;
    };
    std::string v;
    if (a == "--scene") {
      // The comma operator stores the message, then makes the return value false.
      if (!value(o.scene)) return error = "--scene needs a name", false;
    } else if (a == "--theme") {
      if (!value(v) || (v != "light" && v != "dark")) return error = "--theme light|dark", false;
      o.light = v == "light";
    } else if (a == "--size") {
      int w = 0, h = 0;
      if (!value(v) || std::sscanf(v.c_str(), "%dx%d", &w, &h) != 2 || w <= 0 || h <= 0 ||
          w > 8192 || h > 8192) {
        return error = "--size WxH", false;
      }
      o.width = w;
      o.height = h;
    } else if (a == "--renderer") {
      if (!value(v) || (v != "gl3" && v != "gl2")) return error = "--renderer gl3|gl2", false;
      o.gl3 = v == "gl3";
    } else if (a == "--frames") {
      // atoi yields 0 for text that is no number, so "abc" is refused by the same test as 0.
      if (!value(v) || (o.frames = std::atoi(v.c_str())) < 1) return error = "--frames N", false;
    } else if (a == "--font-size") {
      if (!value(v) || (o.font_size = float(std::atof(v.c_str()))) < 6) return error = "--font-size S", false;
    } else if (a == "--cmd" || a == "--keys" || a == "--voice" || a == "--compose" || a == "--screen" || a == "--md" ||
               a == "--convo" || a == "--cwd" || a == "--fixture") {
      if (!value(v)) return error = a + " needs a value", false;
      // Stored without the dashes: "--cmd ls" becomes params["cmd"] = "ls".
      o.params[a.substr(2)] = v;
    } else if (a == "--no-wait") {
      o.params["no-wait"] = "1";
    } else if (a == "--out") {
      if (!value(o.out)) return error = "--out needs a file", false;
    } else {
      return error = "unknown argument " + a, false;
    }
  }
  if (o.scene.empty() || o.out.empty()) return error = "--scene and --out are required", false;
  return true;
}

int run_shot(const ShotOptions& o, const Scene& scene) {
  ui::HostOptions host;
  host.title = "Drav shot: " + o.scene;
  host.width = o.width;
  host.height = o.height;
  host.try_gl3 = o.gl3;
  host.max_frames = o.frames;
  host.on_created = [&] {
    ui::set_theme_mode(o.light ? 1 : 0);
    // A shot shows windows settled, not part-way through their fade-in.
    ui::set_animation_seconds(0);
    ui::apply_style(ImGui::GetCurrentContext(), o.font_size);
  };
  bool wrote = false;
  ShotContext ctx;
  ctx.frames_ = o.frames;
  ctx.params_ = o.params;
  auto ran = ui::run_window(host, [&](ui::HostFrame& f) {
    ctx.frame_ = f.index();
    // Scenes mark their points anew on each frame; without clearing, a run of 4 frames would print
    // each one four times.
    ctx.marks_.clear();
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->Pos);
    ImGui::SetNextWindowSize(vp->Size);
    ImGui::Begin("##shot", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBringToFrontOnFocus);
    scene(ctx);
    ImGui::End();
    // The index counts from 0: with 4 frames the capture happens at index 3.
    if (f.index() + 1 == o.frames) {
      f.capture([&](const ui::Image& img) { wrote = write_shot_png(o.out, img); });
    }
  });
  if (!ran) {
    std::fprintf(stderr, "shot: %s\n", ran.error().message.c_str());
    return 1;
  }
  // Still false if the capture never ran or the PNG could not be written.
  if (!wrote) {
    std::fprintf(stderr, "shot: could not write %s\n", o.out.c_str());
    return 1;
  }
  std::printf("renderer %s\n", std::string(ui::renderer_name(ran->renderer)).c_str());
  for (const auto& [name, p] : ctx.marks_) std::printf("mark %s %d %d\n", name.c_str(), int(p.first), int(p.second));
  return 0;
}

int shot_main(int argc, char** argv, const char* tool) {
  ShotOptions o;
  std::string error;
  if (!parse_shot_args(argc, argv, o, error)) {
    std::fprintf(stderr, "%s: %s\n", tool, error.c_str());
    std::fprintf(stderr, "usage: %s --scene NAME [--theme light|dark] [--size WxH] [--renderer gl3|gl2] "
                         "[--frames N] [--font-size S] [--fixture NAME] --out F.png\n", tool);
    return 2;
  }
  auto it = scenes().find(o.scene);
  if (it == scenes().end()) {
    std::fprintf(stderr, "%s: no scene \"%s\"; scenes:", tool, o.scene.c_str());
    for (const auto& [name, s] : scenes()) std::fprintf(stderr, " %s", name.c_str());
    std::fprintf(stderr, "\n");
    return 2;
  }
  return run_shot(o, it->second);
}

}  // namespace drav::shot
