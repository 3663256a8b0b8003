/*
 * Wraps GL calls that create, refill and delete RGBA textures in the context current on the
 * calling thread, handing ids out as 64-bit numbers. Bad input or no current context makes a call
 * fail before any GL state changes. Each upload or deletion also raises one shared generation
 * count, which the window loop passes to its damage check, since draw lists carry only ids and
 * cannot show that the pixels behind one changed.
 */
#include "drav/ui/textures.h"

#include <GLFW/glfw3.h>

namespace drav::ui {
namespace {
std::uint64_t g_generation = 0;
}  // namespace

std::uint64_t texture_generation() { return g_generation; }

std::optional<std::uint64_t> make_rgba_texture(int width, int height, std::span<const std::uint8_t> rgba) {
  if (!glfwGetCurrentContext() || width <= 0 || height <= 0) return std::nullopt;
  // Widened before multiplying so large sizes do not overflow int. A 2 by 3 image needs 24 bytes;
  // a longer span passes and its tail is ignored.
  if (rgba.size() < std::size_t(width) * std::size_t(height) * 4) return std::nullopt;
  GLuint id = 0;
  glGenTextures(1, &id);
  if (id == 0) return std::nullopt;
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  glBindTexture(GL_TEXTURE_2D, id);
  // Only level 0 is uploaded, and GL's default minifying filter expects mipmaps, so without this
  // the texture would be incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  glBindTexture(GL_TEXTURE_2D, GLuint(previous));
  ++g_generation;
  return std::uint64_t(id);
}

bool update_rgba_texture(std::uint64_t texture, int width, int height, std::span<const std::uint8_t> rgba,
                         bool nearest) {
  if (!glfwGetCurrentContext() || texture == 0 || width <= 0 || height <= 0) return false;
  if (rgba.size() < std::size_t(width) * std::size_t(height) * 4) return false;
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  glBindTexture(GL_TEXTURE_2D, GLuint(texture));
  const GLint filter = nearest ? GL_NEAREST : GL_LINEAR;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // Respecifies the whole image, so the size may differ from the one the texture had before.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  glBindTexture(GL_TEXTURE_2D, GLuint(previous));
  ++g_generation;  // the same id with new pixels: a frame drawing it is not the last one again
  return true;
}

void release_texture(std::uint64_t texture) {
  if (!glfwGetCurrentContext() || texture == 0) return;
  const GLuint id = GLuint(texture);
  glDeleteTextures(1, &id);
  // GL may hand a deleted id out again, so the id alone cannot tell old from new.
  ++g_generation;
}

}  // namespace drav::ui
