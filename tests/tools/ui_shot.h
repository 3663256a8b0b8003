#pragma once
// The window-and-readback core of the screenshot tools: a scene registry, options, one run of
// the window host that writes the last frame as PNG, and marks (named points) a scene reports.
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace drav::shot {

struct ShotOptions {
  std::string scene;
  bool light = false;
  int width = 1280;
  int height = 800;
  bool gl3 = true;
  int frames = 4;
  float font_size = 15.0f;
  std::string out;
  // Options a scene reads itself (--cmd, --keys, --voice, --compose, --screen, --md, --convo, --no-wait).
  std::map<std::string, std::string> params;
};

class ShotContext {
 public:
  // Names a point (window coordinates) the tool prints after the run.
  void mark(const std::string& name, float x, float y) { marks_.emplace_back(name, std::make_pair(x, y)); }
  int frame() const { return frame_; }
  int frames() const { return frames_; }
  const std::map<std::string, std::string>& params() const { return params_; }

 private:
  friend int run_shot(const ShotOptions&, const std::function<void(ShotContext&)>&);
  int frame_ = 0;
  int frames_ = 0;
  std::map<std::string, std::string> params_;
  std::vector<std::pair<std::string, std::pair<float, float>>> marks_;
};

using Scene = std::function<void(ShotContext&)>;

void register_scene(const std::string& name, Scene scene);
const std::map<std::string, Scene>& scenes();

// Parses "--scene NAME [--theme light|dark] [--size WxH] [--renderer gl3|gl2] [--frames N]
// [--font-size S] [scene options] --out F.png"; false with a message on bad input.
bool parse_shot_args(int argc, char** argv, ShotOptions& out, std::string& error);

// Runs the scene in the window host, writes the last frame, prints the renderer and marks.
int run_shot(const ShotOptions& options, const Scene& scene);

// The whole tool: parse, look the scene up, run.
int shot_main(int argc, char** argv, const char* tool);

}  // namespace drav::shot
