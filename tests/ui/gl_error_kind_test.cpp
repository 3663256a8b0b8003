// Sorting the driver's debug-output error messages into the kinds the renderer counts. The
// texts are those drivers write: Mesa names the error first, others add "error generated".
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include "drav/ui/window_host.h"

namespace {

using drav::ui::GpuError;

TEST(GlErrorKind, OutOfMemoryFirstThenBySource) {
  struct Case {
    unsigned source;
    const char* message;
    GpuError want;
  };
  const Case cases[] = {
      {GL_DEBUG_SOURCE_API, "GL_INVALID_ENUM in glBindTexture(target = 0x1234)", GpuError::validation},
      {GL_DEBUG_SOURCE_API, "GL_INVALID_OPERATION error generated. Buffer is mapped.", GpuError::validation},
      {GL_DEBUG_SOURCE_SHADER_COMPILER, "0:1(1): error: syntax error", GpuError::validation},
      {GL_DEBUG_SOURCE_API, "GL_OUT_OF_MEMORY in glTexImage2D", GpuError::out_of_memory},
      {GL_DEBUG_SOURCE_API, "GL_OUT_OF_MEMORY error generated. Failed to allocate memory for buffer object.",
       GpuError::out_of_memory},
      {GL_DEBUG_SOURCE_WINDOW_SYSTEM, "Out of memory while allocating the back buffer", GpuError::out_of_memory},
      {GL_DEBUG_SOURCE_WINDOW_SYSTEM, "swap failed", GpuError::internal},
      {GL_DEBUG_SOURCE_THIRD_PARTY, "", GpuError::internal},
      {GL_DEBUG_SOURCE_OTHER, "GL_INVALID_VALUE", GpuError::internal},
  };
  for (const Case& c : cases) EXPECT_EQ(drav::ui::classify_gl_error(c.source, c.message), c.want) << c.message;
}

}  // namespace
