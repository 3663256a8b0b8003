#include "drav/ui/window_host.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cfloat>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <unistd.h>
#include <string>

#include <GLFW/glfw3.h>
#include <GL/glext.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl2.h>
#include <imgui_impl_opengl3.h>

#include "drav/core/thread.h"
#include "drav/platform/program_pages.h"
#include "drav/ui/color.h"
#include "drav/ui/focus_handover.h"
#include "drav/ui/font_atlas.h"
#include "drav/ui/frame_damage.h"
#include "drav/ui/repaint.h"
#include "drav/ui/textures.h"
#include "drav/ui/zoom.h"
#include "sub_present.h"

namespace drav::ui {

class WindowHostAccess {
 public:
  static void reset(HostFrame& f, int index, Renderer r) {
    f.index_ = index;
    f.renderer_ = r;
    f.close_ = false;
    f.discard_ = false;
    f.capture_ = nullptr;
  }
  static bool closing(const HostFrame& f) { return f.close_; }
  static bool discarded(const HostFrame& f) { return f.discard_; }
  static std::function<void(const Image&)>& capture(HostFrame& f) { return f.capture_; }
};

namespace {

// What the frames last asked the title to be; the window's own title until one asks.
std::string& wanted_title() {
  static std::string title;
  return title;
}

// The title the window was opened with, which a frame's own title gives way to.
std::string& opened_title() {
  static std::string title;
  return title;
}

// Frames run after input so the toolkit settles (hover, release, layout).
constexpr int kFramesAfterInput = 3;

constexpr std::chrono::milliseconds kFontBuildPoll{16};
// Start-up's temporary memory (the driver compiling the first frames' shaders, the shell's
// first output, restored state) is freed within this long of the first frame shown.
constexpr std::chrono::seconds kStartupSettles{2};

using Clock = std::chrono::steady_clock;

// One line of the frame log, formatted on the stack so a logged idle frame allocates nothing.
void log_frame(int fd, Clock::time_point began, Clock::time_point ended, bool presented) {
  if (fd < 0) return;
  auto us = [](Clock::time_point t) {
    return static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count());
  };
  char line[64];
  const int n = std::snprintf(line, sizeof line, "%lld %lld %d\n", us(began), us(ended), presented ? 1 : 0);
  if (n > 0) (void)!::write(fd, line, static_cast<std::size_t>(n));
}

// One refresh of the display: frames that only show new output come no closer together, as
// more of them would never reach the screen.
Clock::duration refresh_interval() {
  if (GLFWmonitor* monitor = glfwGetPrimaryMonitor()) {
    const GLFWvidmode* mode = glfwGetVideoMode(monitor);
    if (mode && mode->refreshRate >= 30 && mode->refreshRate <= 500)
      return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / mode->refreshRate));
  }
  return std::chrono::microseconds(16'667);
}

GLFWwindow* create(const HostOptions& o, bool gl3) {
  glfwDefaultWindowHints();
  if (gl3) {
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
  } else {
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 2);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
  }
  glfwWindowHint(GLFW_DECORATED, o.decorated ? GLFW_TRUE : GLFW_FALSE);
  // The toolkit draws flat triangles in order: a depth and stencil buffer the size of the
  // window would never be read.
  glfwWindowHint(GLFW_DEPTH_BITS, 0);
  glfwWindowHint(GLFW_STENCIL_BITS, 0);
  return glfwCreateWindow(std::max(1, o.width), std::max(1, o.height), o.title.c_str(), nullptr,
                          nullptr);
}

using GpuErrorHandler = std::function<void(GpuError)>;

void APIENTRY on_debug_message(GLenum source, GLenum type, GLuint, GLenum, GLsizei length,
                               const GLchar* message, const void* user) {
  if (type != GL_DEBUG_TYPE_ERROR || user == nullptr) return;
  std::string_view text;
  if (message) text = length >= 0 ? std::string_view(message, std::size_t(length)) : std::string_view(message);
  (*static_cast<const GpuErrorHandler*>(user))(classify_gl_error(source, text));
}

// The driver's debug output, where it has one (GL 4.3 or KHR_debug), reports the errors that
// no call checks for. Only errors: performance and portability notes are not faults.
PFNGLDEBUGMESSAGECALLBACKPROC watch_gpu_errors(GLFWwindow* window, const GpuErrorHandler& handler) {
  if (!handler) return nullptr;
  const int major = glfwGetWindowAttrib(window, GLFW_CONTEXT_VERSION_MAJOR);
  const int minor = glfwGetWindowAttrib(window, GLFW_CONTEXT_VERSION_MINOR);
  if (major * 10 + minor < 43 && !glfwExtensionSupported("GL_KHR_debug")) return nullptr;
  auto callback = reinterpret_cast<PFNGLDEBUGMESSAGECALLBACKPROC>(glfwGetProcAddress("glDebugMessageCallback"));
  auto control = reinterpret_cast<PFNGLDEBUGMESSAGECONTROLPROC>(glfwGetProcAddress("glDebugMessageControl"));
  if (!callback || !control) return nullptr;
  control(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_FALSE);
  control(GL_DONT_CARE, GL_DEBUG_TYPE_ERROR, GL_DONT_CARE, 0, nullptr, GL_TRUE);
  callback(on_debug_message, &handler);
  glEnable(GL_DEBUG_OUTPUT);
  return callback;
}

Image read_back(int w, int h) {
  Image img;
  img.width = w;
  img.height = h;
  img.rgba.resize(std::size_t(w) * std::size_t(h) * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, img.rgba.data());
  // GL rows run bottom to top.
  const std::size_t stride = std::size_t(w) * 4;
  std::vector<std::uint8_t> row(stride);
  for (int y = 0; y < h / 2; ++y) {
    std::uint8_t* a = img.rgba.data() + std::size_t(y) * stride;
    std::uint8_t* b = img.rgba.data() + std::size_t(h - 1 - y) * stride;
    std::memcpy(row.data(), a, stride);
    std::memcpy(a, b, stride);
    std::memcpy(b, row.data(), stride);
  }
  return img;
}

// The fixed pipeline's state for the toolkit's lists. The window's GL context is its own, so
// the state is set once instead of saved, set and restored around every frame (the toolkit's
// own renderer does that, for contexts it shares): a frame that changes no state then has
// the driver validate none, and runs a fraction of the driver's code.
struct Gl2State {
  bool ready = false;
  ImVec2 pos{-1, -1}, size{-1, -1};
  int fb_width = -1, fb_height = -1;
};
Gl2State g_gl2;
constexpr GLsizei kGl2Stride = sizeof(ImDrawVert);
constexpr GLenum kGl2IndexType = sizeof(ImDrawIdx) == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;

void set_gl2_state() {
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_LIGHTING);
  glDisable(GL_COLOR_MATERIAL);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glEnable(GL_TEXTURE_2D);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glShadeModel(GL_SMOOTH);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  g_gl2 = Gl2State{};
  g_gl2.ready = true;
}

void render_gl2(ImDrawData* d) {
  const int fb_width = int(d->DisplaySize.x * d->FramebufferScale.x);
  const int fb_height = int(d->DisplaySize.y * d->FramebufferScale.y);
  if (fb_width <= 0 || fb_height <= 0) return;
  // The scissor and the projection, each frame and after a reset: a whole clear runs without
  // the scissor (it would clear only the last command's box).
  const auto prepare = [&] {
    glEnable(GL_SCISSOR_TEST);
    if (g_gl2.fb_width == fb_width && g_gl2.fb_height == fb_height && g_gl2.pos.x == d->DisplayPos.x &&
        g_gl2.pos.y == d->DisplayPos.y && g_gl2.size.x == d->DisplaySize.x && g_gl2.size.y == d->DisplaySize.y)
      return;
    glViewport(0, 0, fb_width, fb_height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(d->DisplayPos.x, d->DisplayPos.x + d->DisplaySize.x, d->DisplayPos.y + d->DisplaySize.y, d->DisplayPos.y,
            -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    g_gl2.fb_width = fb_width;
    g_gl2.fb_height = fb_height;
    g_gl2.pos = d->DisplayPos;
    g_gl2.size = d->DisplaySize;
  };
  if (!g_gl2.ready) set_gl2_state();
  prepare();
  const ImVec2 off = d->DisplayPos, scale = d->FramebufferScale;
  GLuint bound = ~0u;
  for (int n = 0; n < d->CmdListsCount; ++n) {
    const ImDrawList* list = d->CmdLists[n];
    const ImDrawIdx* idx = list->IdxBuffer.Data;
    // A list past 16-bit indices goes on in commands whose indices count from their own first
    // vertex: the arrays start there.
    unsigned pointed = ~0u;
    const auto point_at = [&](unsigned first) {
      if (first == pointed) return;
      const ImDrawVert* vtx = list->VtxBuffer.Data + first;
      glVertexPointer(2, GL_FLOAT, kGl2Stride, &vtx->pos);
      glTexCoordPointer(2, GL_FLOAT, kGl2Stride, &vtx->uv);
      glColorPointer(4, GL_UNSIGNED_BYTE, kGl2Stride, &vtx->col);
      pointed = first;
    };
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      if (cmd.UserCallback) {
        if (cmd.UserCallback == ImDrawCallback_ResetRenderState) {
          set_gl2_state();
          prepare();
        } else {
          cmd.UserCallback(list, &cmd);
        }
        bound = ~0u;
        pointed = ~0u;
        continue;
      }
      const float x0 = (cmd.ClipRect.x - off.x) * scale.x, y0 = (cmd.ClipRect.y - off.y) * scale.y;
      const float x1 = (cmd.ClipRect.z - off.x) * scale.x, y1 = (cmd.ClipRect.w - off.y) * scale.y;
      if (x1 <= x0 || y1 <= y0) continue;
      glScissor(int(x0), int(float(fb_height) - y1), int(x1 - x0), int(y1 - y0));
      const auto texture = GLuint(intptr_t(cmd.GetTexID()));
      if (texture != bound) {
        glBindTexture(GL_TEXTURE_2D, texture);
        bound = texture;
      }
      point_at(cmd.VtxOffset);
      glDrawElements(GL_TRIANGLES, GLsizei(cmd.ElemCount), kGl2IndexType, idx + cmd.IdxOffset);
    }
  }
}

// The fixed-pipeline backend's own data (imgui_impl_opengl2.cpp, pinned with the toolkit): its
// font texture, which it deletes at shutdown and whose absence makes it build a colour one.
struct Gl2BackendData {
  GLuint font_texture;
};

struct Backend {
  Renderer renderer;
  // Whether the font texture exists. The fixed-pipeline renderer's first one is made here, so
  // that it is narrowed as a rebuild's is rather than made full colour by the toolkit.
  mutable bool fonts_made = false;
  void new_frame() const {
    if (renderer == Renderer::OpenGl3) {
      ImGui_ImplOpenGL3_NewFrame();  // makes the font texture on the first frame
      fonts_made = true;
      return;
    }
    if (!fonts_made) make_gl2_fonts();
    ImGui_ImplOpenGL2_NewFrame();
  }
  void render(ImDrawData* d) const {
    if (renderer == Renderer::OpenGl3) ImGui_ImplOpenGL3_RenderDrawData(d);
    else render_gl2(d);
  }
  void reupload_fonts() const {
    // A rebuilt atlas refills the texture the renderer made, with the pixels as the build left
    // them: the window's thread converts nothing and uploads a byte per texel. The
    // fixed-pipeline renderer makes its texture anew: refilled in place it drew every glyph as
    // a solid box.
    const AtlasPixels px = atlas_upload_pixels(ImGui::GetCurrentContext());
    const ImTextureID texture = ImGui::GetIO().Fonts->TexID;
    if (renderer == Renderer::OpenGl3 && fonts_made && px.data && texture) {
      fill_font_texture(GLuint(intptr_t(texture)), px);
      return;
    }
    if (renderer == Renderer::OpenGl3) {
      ImGui_ImplOpenGL3_DestroyFontsTexture();
      ImGui_ImplOpenGL3_CreateFontsTexture();
    } else {
      ImGui_ImplOpenGL2_DestroyFontsTexture();
      make_gl2_fonts();
    }
  }
  void make_gl2_fonts() const {
    if (!make_alpha_font_texture()) ImGui_ImplOpenGL2_CreateFontsTexture();
    fonts_made = true;
  }
  // An atlas without colour glyphs is white with varying alpha: an alpha texture draws the
  // same under the fixed pipeline's modulation in a quarter of the memory, and made straight
  // from the atlas's own alpha pixels it skips the colour copy and its upload, which took tens
  // of milliseconds for an atlas grown by a binary flood's glyphs.
  static bool make_alpha_font_texture() {
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    auto* backend = static_cast<Gl2BackendData*>(ImGui::GetIO().BackendRendererUserData);
    if (!backend || atlas->TexPixelsUseColors || !atlas->TexPixelsAlpha8) return false;
    GLint last = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &last);
    glGenTextures(1, &backend->font_texture);
    glBindTexture(GL_TEXTURE_2D, backend->font_texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, atlas->TexWidth, atlas->TexHeight, 0, GL_ALPHA, GL_UNSIGNED_BYTE,
                 atlas->TexPixelsAlpha8);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    atlas->SetTexID(ImTextureID(intptr_t(backend->font_texture)));
    glBindTexture(GL_TEXTURE_2D, GLuint(last));
    return true;
  }
  // The GPU renderer's texture refilled after a rebuild: one channel read as white with that
  // alpha, or the colour copy the build's worker made once colour glyphs are in.
  void fill_font_texture(GLuint texture, const AtlasPixels& px) const {
    GLint last = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &last);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (px.rgba) {
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, px.width, px.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data);
    } else {
      glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, px.width, px.height, 0, GL_RED, GL_UNSIGNED_BYTE, px.data);
    }
    const GLint white_alpha[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
    const GLint as_is[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, px.rgba ? as_is : white_alpha);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, GLuint(last));
  }
  void shutdown() const {
    if (renderer == Renderer::OpenGl3) {
      ImGui_ImplOpenGL3_Shutdown();
      return;
    }
    ImGui_ImplOpenGL2_Shutdown();
    ImGui::GetIO().BackendFlags &= ~ImGuiBackendFlags_RendererHasVtxOffset;
  }
};

// Points are zoom times larger than the window's own units: the display shrinks by the zoom,
// the framebuffer scale grows by it, and queued pointer positions are scaled once each.
void apply_zoom(ImGuiContext& g, float zoom) {
  static ImU32 scaled_through = 0;
  ImGuiIO& io = g.IO;
  io.DisplaySize = ImVec2(io.DisplaySize.x / zoom, io.DisplaySize.y / zoom);
  io.DisplayFramebufferScale = ImVec2(io.DisplayFramebufferScale.x * zoom, io.DisplayFramebufferScale.y * zoom);
  for (ImGuiInputEvent& e : g.InputEventsQueue) {
    if (e.EventId <= scaled_through) continue;
    scaled_through = e.EventId;
    if (e.Type != ImGuiInputEventType_MousePos || e.MousePos.PosX == -FLT_MAX) continue;
    e.MousePos.PosX /= zoom;
    e.MousePos.PosY /= zoom;
  }
}

// A clear under a scissor is, for a software driver, a draw with shaders of its own, which it
// compiles on first use: tens of milliseconds on the first frame that changes only a part.
// That part is filled with the panel colour through the toolkit's own pipeline instead, as
// the first list of the frame, which the damage clip then narrows like every other.
void put_fill_first(ImDrawData& d, ImDrawList& fill, Rgba colour) {
  colour.a = 255;  // a clear leaves the frame opaque
  const ImVec2 lo = d.DisplayPos, hi(d.DisplayPos.x + d.DisplaySize.x, d.DisplayPos.y + d.DisplaySize.y);
  fill._ResetForNewFrame();
  fill.PushTextureID(ImGui::GetIO().Fonts->TexID);
  fill.PushClipRect(lo, hi);
  fill.AddRectFilled(lo, hi, colour.packed());
  d.CmdLists.push_front(&fill);
  d.CmdListsCount = d.CmdLists.Size;
  d.TotalVtxCount += fill.VtxBuffer.Size;
  d.TotalIdxCount += fill.IdxBuffer.Size;
}

void take_fill_back(ImDrawData& d, const ImDrawList& fill) {
  if (d.CmdLists.Size == 0 || d.CmdLists[0] != &fill) return;
  d.CmdLists.erase(d.CmdLists.begin());
  d.CmdListsCount = d.CmdLists.Size;
  d.TotalVtxCount -= fill.VtxBuffer.Size;
  d.TotalIdxCount -= fill.IdxBuffer.Size;
}

// A software driver compiles the fixed pipeline's shaders at the first draws that use them:
// about a hundred milliseconds on a first start, spent in the first frame. A few tiny draws
// inside the renderer's own state, with a texture of the format the font atlas gets, pay for
// them while the window's other work goes on; they land in the back buffer, which the first
// frame clears whole.
GLuint g_warm_texture = 0;

// Mesa gives each interleaved array of a frame's lists a buffer of its own once their
// pointers have changed a few draws running, and its vertex shader differs with that
// layout: the arrays here are apart from the start, and move at every draw.
void warm_draws(const ImDrawList*, const ImDrawCmd*) {
  ImDrawVert v[2][9] = {};
  for (auto& set : v)
    for (int k = 0; k < 3; ++k) set[k].pos = ImVec2(float(k & 1), float(k >> 1));
  const ImDrawIdx idx[3] = {0, 1, 2};
  glBindTexture(GL_TEXTURE_2D, g_warm_texture);
  glScissor(0, 0, 1, 1);
  for (int draw = 0; draw < 6; ++draw) {
    const ImDrawVert* set = v[draw & 1];
    glVertexPointer(2, GL_FLOAT, kGl2Stride, &set[0].pos);
    glTexCoordPointer(2, GL_FLOAT, kGl2Stride, &set[3].uv);
    glColorPointer(4, GL_UNSIGNED_BYTE, kGl2Stride, &set[6].col);
    glDrawElements(GL_TRIANGLES, 3, kGl2IndexType, idx);
  }
}

// Draws through the renderer's own state with the warming texture bound.
void draw_warm() {
  // The toolkit's allocator counts into its context, which the window thread uses meanwhile:
  // the vectors borrow this frame's storage instead of allocating.
  ImDrawList list(nullptr);
  ImDrawList* lists[1] = {&list};
  ImDrawCmd cmd;
  cmd.ClipRect = ImVec4(0, 0, 1, 1);
  cmd.UserCallback = warm_draws;
  list.CmdBuffer.Data = &cmd;
  list.CmdBuffer.Size = list.CmdBuffer.Capacity = 1;
  ImDrawData data;
  data.Valid = true;
  data.CmdLists.Data = lists;
  data.CmdLists.Size = data.CmdLists.Capacity = 1;
  data.CmdListsCount = 1;
  data.DisplaySize = ImVec2(1, 1);
  data.FramebufferScale = ImVec2(1, 1);
  render_gl2(&data);
  list.CmdBuffer.Data = nullptr;
  list.CmdBuffer.Size = list.CmdBuffer.Capacity = 0;
  data.CmdLists.Data = nullptr;
  data.CmdLists.Size = data.CmdLists.Capacity = 0;
}

// The shaders also differ with the texture's format: the first colour atlas (text with an
// emoji) would have its own compiled in the frame that redraws the window with it. The
// upload's frame, which draws nothing else, pays for them instead; warming them at start-up
// kept more than a megabyte for a window that may never show one. The draws are transparent.
void warm_colour_atlas(GLuint texture) {
  g_warm_texture = texture;
  draw_warm();
  g_warm_texture = 0;
}

void warm_gl2_pipeline() {
  glGenTextures(1, &g_warm_texture);
  glBindTexture(GL_TEXTURE_2D, g_warm_texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // The driver's shaders differ for textures whose sides are powers of two; the atlas is a
  // power of two wide and, packed tight, seldom as tall.
  const unsigned char texels[3] = {};
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, 1, 3, 0, GL_ALPHA, GL_UNSIGNED_BYTE, texels);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glBindTexture(GL_TEXTURE_2D, 0);
  draw_warm();
  glDeleteTextures(1, &g_warm_texture);
  g_warm_texture = 0;
  glFlush();
}

FrameDamage* g_presented = nullptr;

// The window's sizes as its last size events gave them (the frame loop runs on one thread).
struct WindowSizes {
  int fb_w = 0, fb_h = 0, w = 0;
  GLFWframebuffersizefun next_fb = nullptr;
  GLFWwindowsizefun next_window = nullptr;
};
WindowSizes g_sizes;

}  // namespace

GpuError classify_gl_error(unsigned source, std::string_view message) {
  std::string lower(message);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  if (lower.find("out_of_memory") != std::string::npos || lower.find("out of memory") != std::string::npos)
    return GpuError::out_of_memory;
  // API and shader errors are the calls' own mistakes; the window system and the rest are the driver's.
  if (source == GL_DEBUG_SOURCE_API || source == GL_DEBUG_SOURCE_SHADER_COMPILER) return GpuError::validation;
  return GpuError::internal;
}

std::string_view renderer_name(Renderer r) {
  return r == Renderer::OpenGl3 ? "opengl3" : "opengl2";
}

void set_window_title(std::string_view title) {
  if (wanted_title() != title) wanted_title().assign(title);
}

void restore_window_title() { set_window_title(opened_title()); }

Result<HostResult> run_window(const HostOptions& options,
                              const std::function<void(HostFrame&)>& frame) {
  // The toolkit and its fonts come first: the font atlas is built on a thread while the
  // window system starts and the window and its GL context are made, instead of after them.
  IMGUI_CHECKVERSION();
  ImGuiContext* ctx = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
  keyboard_follows_focus_ring(ctx);
  if (options.on_context) options.on_context();
  // X11 framebuffers are as large as their windows, so the zoom alone sets the first scale;
  // a window that says otherwise rebuilds on its first frame.
  set_font_content_scale(ctx, zoom_factor());
  // Without a thread the atlas is built here, before the window, as it would be anyway.
  auto atlas = core::spawn_joined("drav-font-atlas", [ctx] { (void)rebuild_fonts_if_needed(ctx); });
  if (!atlas) (void)rebuild_fonts_if_needed(ctx);
  const auto join_atlas = [&] {
    if (atlas) atlas->join();
  };
  if (!glfwInit()) {
    join_atlas();
    forget_font_state(ctx);
    ImGui::DestroyContext(ctx);
    return fail("could not start the window system (GLFW)");
  }

  Renderer renderer = Renderer::OpenGl3;
  GLFWwindow* window = options.try_gl3 ? create(options, true) : nullptr;
  if (!window && (!options.try_gl3 || options.allow_gl2_fallback)) {
    renderer = Renderer::OpenGl2;
    window = create(options, false);
  }
  if (!window) {
    join_atlas();
    forget_font_state(ctx);
    ImGui::DestroyContext(ctx);
    // GLFW stays initialised: a retry with the other renderer must not reconnect to the display.
    return fail("could not create an OpenGL 3.3 or 2.1 window");
  }
  glfwMakeContextCurrent(window);
  glfwSwapInterval(1);
  // The context goes to the warming thread until the first GL call below needs it back.
  std::optional<core::JoinedThread> warming;
  if (renderer == Renderer::OpenGl2) {
    glfwMakeContextCurrent(nullptr);
    auto started = core::spawn_joined("drav-gl-warm", [window] {
      glfwMakeContextCurrent(window);
      warm_gl2_pipeline();
      glfwMakeContextCurrent(nullptr);
    });
    if (started) warming = std::move(*started);
    else glfwMakeContextCurrent(window);
  }
  const auto take_context = [&] {
    if (!warming) return;
    warming->join();
    warming.reset();
    glfwMakeContextCurrent(window);
  };
  std::string shown_title = options.title;
  wanted_title() = options.title;
  opened_title() = options.title;
  if (options.min_width > 0 || options.min_height > 0)
    glfwSetWindowSizeLimits(window, options.min_width > 0 ? options.min_width : GLFW_DONT_CARE,
                            options.min_height > 0 ? options.min_height : GLFW_DONT_CARE, GLFW_DONT_CARE,
                            GLFW_DONT_CARE);
  if (options.icon) {
    Image icon = options.icon();
    GLFWimage img{icon.width, icon.height, icon.rgba.data()};
    if (!icon.rgba.empty()) glfwSetWindowIcon(window, 1, &img);
  }

  ImGui_ImplGlfw_InitForOpenGL(window, true);
  const Backend backend{renderer};
  bool colour_atlas_warmed = false;  // the context has compiled the colour atlas's shaders
  join_atlas();
  // Glyphs output asks for later (binary noise, a new script) must not stall a frame; a run of
  // a set number of frames (a screenshot) wants every frame's glyphs in place instead.
  set_background_font_builds(ctx, options.max_frames == 0);
  bool ok = renderer == Renderer::OpenGl3 ? ImGui_ImplOpenGL3_Init("#version 330 core")
                                          : ImGui_ImplOpenGL2_Init();
  // The fixed-pipeline lists are drawn by render_gl2, which honours each command's first
  // vertex: a page of many rows goes past 65,536 vertices whole instead of wrapping its indices.
  if (ok && renderer == Renderer::OpenGl2) io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
  if (!ok) {
    take_context();
    ImGui_ImplGlfw_Shutdown();
    forget_font_state(ctx);
    ImGui::DestroyContext(ctx);
    glfwDestroyWindow(window);
    glfwTerminate();
    return fail("could not start the OpenGL renderer");
  }

  const PFNGLDEBUGMESSAGECALLBACKPROC gpu_watch =
      renderer == Renderer::OpenGl3 ? watch_gpu_errors(window, options.on_gpu_error) : nullptr;
  if (options.on_created) options.on_created();
  if (options.on_window) options.on_window(window);
  take_context();

  HostResult result{renderer, 0, 0};
  HostFrame hf;
  // What is on screen, so a frame that changes nothing is not rendered and one that changes a
  // little renders and presents only that part.
  FrameDamage presented;
  g_presented = &presented;
  ImDrawList fill_list(ImGui::GetDrawListSharedData());
  const SubPresent sub_present = SubPresent::find(window);
  int presented_w = -1, presented_h = -1;
  int refused = 0;  // copies the server refused in a row
  // Chained in front of the toolkit's callbacks, so nothing it installed is lost.
  glfwSetWindowRefreshCallback(window, [](GLFWwindow*) {
    if (g_presented) g_presented->forget();
  });
  // The sizes come with the window system's events: asked for each frame, each is a round trip
  // to the X server, which a busy server makes the frame wait for.
  glfwGetFramebufferSize(window, &g_sizes.fb_w, &g_sizes.fb_h);
  glfwGetWindowSize(window, &g_sizes.w, nullptr);
  g_sizes.next_fb = glfwSetFramebufferSizeCallback(window, [](GLFWwindow* w, int width, int height) {
    g_sizes.fb_w = width, g_sizes.fb_h = height;
    if (g_sizes.next_fb) g_sizes.next_fb(w, width, height);
  });
  g_sizes.next_window = glfwSetWindowSizeCallback(window, [](GLFWwindow* w, int width, int height) {
    g_sizes.w = width;
    if (g_sizes.next_window) g_sizes.next_window(w, width, height);
  });
  // Frames still to run without waiting; the first frames run at once.
  int settle = kFramesAfterInput;
  std::optional<Clock::time_point> due;
  const Clock::duration refresh = refresh_interval();
  // When the last frame that no input asked for began: output that follows input (an echo)
  // draws at once, output that follows output waits a refresh.
  Clock::time_point paced_frame_began{};
  // When start-up's freed heap pages go back: the first frame that begins after it, whatever
  // woke it, so no wake is added for it (the latest time point: not due).
  Clock::time_point trim_heap_at = Clock::time_point::max();
  bool running = true;
  bool redrew_last = false;  // the last frame was drawn again unseen
  while (running && !glfwWindowShouldClose(window)) {
    const bool waited = !(options.max_frames > 0 || !options.wait_when_idle || settle > 0);
    if (!waited) {
      if (options.poll_events) options.poll_events();
      else glfwPollEvents();
    } else {
      // A frame not asked for by input starts a refresh after the last such frame at the soonest.
      const Clock::time_point wakes_from = paced_frame_began + refresh;
      if (due) due = std::max(*due, wakes_from);
      if (options.wait_for_events) {
        options.wait_for_events(EventWait{due, wakes_from});
      } else if (due) {
        glfwWaitEventsTimeout(std::max(0.0, std::chrono::duration<double>(*due - Clock::now()).count()));
      } else {
        glfwWaitEvents();
      }
    }
    const Clock::time_point frame_began = Clock::now();
    if (!waited) --settle;

    float xscale = 1.0f;
    const int fbw = g_sizes.fb_w, fbh = g_sizes.fb_h, ww = g_sizes.w;
    if (ww > 0) xscale = float(fbw) / float(ww);
    const float zoom = zoom_factor();
    set_font_content_scale(ctx, xscale * zoom);
    if (rebuild_fonts_if_needed(ctx)) {
      backend.reupload_fonts();
      if (renderer == Renderer::OpenGl2 && io.Fonts->TexPixelsUseColors && !colour_atlas_warmed) {
        warm_colour_atlas(GLuint(intptr_t(io.Fonts->TexID)));
        colour_atlas_warmed = true;
      }
      presented.forget();
      // Uploading a grown atlas and redrawing the whole window with it each take a good part
      // of a frame: this frame leaves the picture on screen as it is, and the redraw follows.
      // A run of a set number of frames builds its fonts in place and draws every frame.
      if (options.max_frames == 0 && result.presented > 0) {
        due = Clock::now();
        log_frame(options.frame_log_fd, frame_began, Clock::now(), false);
        ++result.frames;
        continue;
      }
    }

    WindowHostAccess::reset(hf, result.frames, renderer);
    if (options.before_new_frame) {
      begin_repaint_frame();
      options.before_new_frame(hf);
    }
    backend.new_frame();
    ImGui_ImplGlfw_NewFrame();
    if (zoom != 1.0f) apply_zoom(*ctx, zoom);
    // Input after a wait runs a few frames so the toolkit settles (hover, release, layout); a
    // timer or a worker's wake with no input draws once, as a caret blink or new output needs.
    if (waited) settle = ctx->InputEventsQueue.Size > 0 ? kFramesAfterInput - 1 : 0;
    if (waited && ctx->InputEventsQueue.Size == 0) paced_frame_began = frame_began;
    const bool had_input = ctx->InputEventsQueue.Size > 0;
    ImGui::NewFrame();
    if (!options.before_new_frame) begin_repaint_frame();
    if (frame) frame(hf);
    if (wanted_title() != shown_title) {
      shown_title = wanted_title();
      glfwSetWindowTitle(window, shown_title.c_str());
    }
    std::optional<std::chrono::milliseconds> deadline = repaint_deadline();
    // A font build on its worker is picked up by the next frame that finds it done.
    if (font_build_running(ctx)) deadline = std::min(deadline.value_or(kFontBuildPoll), kFontBuildPoll);
    due.reset();
    if (deadline) due = Clock::now() + *deadline;
    // The toolkit hands queued keys and characters to widgets a few per frame; while any are
    // left, keep drawing instead of waiting, or fast typing would trail behind for seconds.
    // A frame that took input draws once more, so what a widget changed after others were
    // drawn (a press and release queued together land in the last settling frame) shows.
    if (had_input) settle = std::max(settle, 1);
    // A frame whose layout moved after it was drawn is drawn again before anything is shown.
    const bool redraw = take_redraw_request() && !redrew_last;
    redrew_last = redraw;
    if (WindowHostAccess::discarded(hf) || redraw) {
      // Nothing of a thrown-away frame reaches the screen; the next one comes at once.
      if (ctx->WithinFrameScope) ImGui::EndFrame();
      due = Clock::now();
      log_frame(options.frame_log_fd, frame_began, Clock::now(), false);
      ++result.frames;
      if (WindowHostAccess::closing(hf)) running = false;
      if (options.max_frames > 0 && result.frames >= options.max_frames) running = false;
      continue;
    }
    ImGui::Render();

    const Rgba fill = panel_fill_color();
    auto& cap = WindowHostAccess::capture(hf);
    if (cap) presented.forget();
    ImDrawData* draw = ImGui::GetDrawData();
    const FrameDamage::Verdict damage = presented.next(*draw, fbw, fbh, fill.packed(), texture_generation());
    if (damage.change != FrameDamage::Change::none) {
      glViewport(0, 0, fbw, fbh);
      glClearColor(fill.r / 255.0f, fill.g / 255.0f, fill.b / 255.0f, 1.0f);
      const bool sub = sub_present && refused < 2;
      const bool first = presented_w < 0;
      // The driver sizes its back buffer to the window only at a swap. After a resize, or a copy
      // the server refused for a size the window no longer has, swapping the frame already shown
      // makes it take the window's size before this frame is drawn (whole).
      if (sub && !first && (fbw != presented_w || fbh != presented_h || refused > 0)) glfwSwapBuffers(window);
      const PixelRect r = damage.rect;
      const int gl_y = fbh - r.y - r.height;
      const bool part_wanted = sub && !first && damage.change == FrameDamage::Change::partial;
      if (part_wanted) put_fill_first(*draw, fill_list, fill);
      const bool part = part_wanted && clip_draw_data(*draw, r);
      if (!part) {
        if (part_wanted) take_fill_back(*draw, fill_list);
        glDisable(GL_SCISSOR_TEST);
        glClear(GL_COLOR_BUFFER_BIT);
      }
      backend.render(draw);
      if (cap) cap(read_back(fbw, fbh));
      if (!sub || first) {
        glfwSwapBuffers(window);
        // A swap leaves the back buffer's contents undefined: the next frame is drawn whole.
        if (sub) presented.forget();
      } else if (part ? sub_present.present(r.x, gl_y, r.width, r.height) : sub_present.present(0, 0, fbw, fbh)) {
        refused = 0;
        if (part) ++result.partial;
      } else {
        // Twice in a row refused: this window system's copies are not to be relied on.
        ++refused;
        presented.forget();
      }
      if (result.presented == 0) trim_heap_at = Clock::now() + kStartupSettles;
      presented_w = fbw;
      presented_h = fbh;
      ++result.presented;
    }

    // After the frame, not before it: what the frame itself ran would come straight back, and
    // an idle window runs no frame after it.
    log_frame(options.frame_log_fd, frame_began, Clock::now(), damage.change != FrameDamage::Change::none);
    if (frame_began >= trim_heap_at) {
      trim_heap_at = Clock::time_point::max();
      malloc_trim(0);
      // Most of the code that ran so far ran once (start-up, the first layout); what frames
      // still run comes back from the page cache at their next touch.
      (void)platform::release_program_pages();
    }
    ++result.frames;
    if (WindowHostAccess::closing(hf)) running = false;
    if (options.max_frames > 0 && result.frames >= options.max_frames) running = false;
  }

  g_presented = nullptr;
  if (options.on_closing) options.on_closing();
  if (gpu_watch) {
    glDisable(GL_DEBUG_OUTPUT);
    gpu_watch(nullptr, nullptr);
  }
  backend.shutdown();
  ImGui_ImplGlfw_Shutdown();
  forget_font_state(ctx);
  ImGui::DestroyContext(ctx);
  glfwDestroyWindow(window);
  glfwTerminate();
  return result;
}

}  // namespace drav::ui
