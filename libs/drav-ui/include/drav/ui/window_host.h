#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "drav/core/result.h"

namespace drav::ui {

enum class Renderer : std::uint8_t { OpenGl3, OpenGl2 };
// "opengl3" or "opengl2".
std::string_view renderer_name(Renderer r);

struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // rows top to bottom
};

class HostFrame;

// A GL error the driver reported on its own, sorted into the kinds the caller counts.
enum class GpuError : std::uint8_t { out_of_memory, validation, internal };
// Sorts a debug-output error message by its source (a GL_DEBUG_SOURCE_* value) and text.
GpuError classify_gl_error(unsigned source, std::string_view message);

// The idle wait's orders: input ends it at once, a worker's wake (new output) no sooner than
// `wakes_from`, and the deadline (none: no timer) at the latest.
struct EventWait {
  std::optional<std::chrono::steady_clock::time_point> deadline;
  std::chrono::steady_clock::time_point wakes_from;
};

struct HostOptions {
  std::string title = "Drav";
  int width = 1280;
  int height = 800;
  bool try_gl3 = true;          // else go straight to OpenGL 2.1
  int max_frames = 0;           // 0: until the window closes
  bool wait_when_idle = true;   // block in the event wait while nothing is due
  // The toolkit's context exists and no window yet: styles and fonts, so the font atlas can
  // be built while the window is made.
  std::function<void()> on_context;
  std::function<void()> on_created;  // after the toolkit is set up, before the first frame
  bool allow_gl2_fallback = true;    // with try_gl3: fall back to 2.1 when 3.3 core fails
  int min_width = 0;                 // minimum inner size; 0 for none
  int min_height = 0;
  bool decorated = true;             // false: the application draws its own frame
  // Draws the window's icon; the pixels are dropped once the window system has its copy.
  Image (*icon)() = nullptr;
  // The GLFWwindow (as void*) once the toolkit's own callbacks are installed, so the caller
  // can put its input recording in front of them.
  std::function<void(void* glfw_window)> on_window;
  // After events are read and before the toolkit's frame starts: the frame's non-drawing
  // steps, which decide what input the toolkit still gets.
  std::function<void(HostFrame&)> before_new_frame;
  // Replaces the host's idle wait.
  std::function<void(const EventWait&)> wait_for_events;
  // Replaces the host's non-waiting event read (glfwPollEvents) in busy frames.
  std::function<void()> poll_events;
  // After the last frame, while the window and its display connection still exist: whatever
  // holds resources of that connection lets them go here, as the display closes right after.
  std::function<void()> on_closing;
  // With the OpenGL 3.3 renderer only: errors the driver's debug output reports, from any
  // thread the driver reports on. Unused when the driver offers no debug output.
  std::function<void(GpuError)> on_gpu_error;
  // Each frame's start and end on the steady clock, in microseconds, one line a frame
  // ("BEGAN END PRESENTED"), written here for the window benchmarks; -1: none.
  int frame_log_fd = -1;
};


class HostFrame {
 public:
  int index() const { return index_; }
  Renderer renderer() const { return renderer_; }
  // Ends the loop after this frame.
  void close() { close_ = true; }
  // This frame's output is thrown away: it is neither rendered nor shown, and another frame
  // follows. The caller has ended the toolkit's frame (or leaves that to the host).
  void discard() { discard_ = true; }
  // Reads back this frame's picture once it is rendered.
  void capture(std::function<void(const Image&)> on_image) { capture_ = std::move(on_image); }

 private:
  friend class WindowHostAccess;
  int index_ = 0;
  Renderer renderer_ = Renderer::OpenGl3;
  bool close_ = false;
  bool discard_ = false;
  std::function<void(const Image&)> capture_;
};

struct HostResult {
  Renderer renderer = Renderer::OpenGl3;
  int frames = 0;
  int presented = 0;  // frames rendered and swapped: one drawing what is on screen is not
  int partial = 0;    // of those, frames that redrew and presented only the part that changed
};

// Opens the window (OpenGL 3.3 core, else 2.1), runs frames until closed or max_frames, and
// says which renderer ran. The callback builds the toolkit frame; the host starts and renders it.
Result<HostResult> run_window(const HostOptions& options,
                              const std::function<void(HostFrame&)>& frame);

// The window's title from the end of this frame on; the window changes only when it differs.
void set_window_title(std::string_view title);
// Back to the title the window was opened with.
void restore_window_title();

// PNG of an image (stb_image_write); false when the file cannot be written.
bool write_png(const std::string& path, const Image& image);
// The PNG file bytes of `width` × `height` RGBA pixels; empty when they cannot be encoded.
std::string encode_png(int width, int height, const std::uint8_t* rgba);

}  // namespace drav::ui
