/*
 * Checks the renderer helpers of renderer_choice.h as plain functions, with no window or graphics
 * driver: inputs go in as literals and the answers are compared exactly. The choice carries a
 * reason string beside the renderer name, and the status text is worded from that pair. The
 * remaining tests cover fault matching, path shortening, the relaunch throttle and the start
 * failure text. No state is shared, so the tests can run in any order.
 */
#include "renderer_choice.h"

#include <gtest/gtest.h>

namespace drav::app {
namespace {

// The environment value is matched without regard to case and beats both flags. An unknown or
// empty value counts as unset: "vulkan" with the marker gives glow for "crash_fallback", and
// without it the default. On arm the marker changes just the reason, since the renderer stays
// wgpu.
TEST(Renderer, ChooseRendererTable) {
  struct Case {
    std::optional<std::string_view> env;
    bool marker, arm;
    RendererChoice want;
  };
  const Case cases[] = {
      {"wgpu", false, false, {"wgpu", "env"}},
      {"GLOW", true, false, {"glow", "env"}},
      {"Wgpu", true, true, {"wgpu", "env"}},
      {"vulkan", false, false, {"glow", "default"}},
      {"vulkan", true, false, {"glow", "crash_fallback"}},
      {std::nullopt, false, true, {"wgpu", "arm64_host"}},
      {std::nullopt, true, true, {"wgpu", "crash_fallback_arm"}},
      {std::nullopt, false, false, {"glow", "default"}},
      {"", true, false, {"glow", "crash_fallback"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(decide_renderer(c.env, c.marker, c.arm), c.want) << c.env.value_or("<unset>");
}

// A choice with an unknown renderer name reads the same as no choice. After a crash fallback, the
// promise of the fast renderer next time appears just when the fallback flag is false.
TEST(Renderer, StatusTextTable) {
  struct Case {
    std::optional<RendererChoice> choice;
    bool fallback, errors;
    std::string_view want;
  };
  const Case cases[] = {
      {std::nullopt, false, false, "Renderer not yet chosen."},
      {RendererChoice{"other", "env"}, false, false, "Renderer not yet chosen."},
      {RendererChoice{"glow", "env"}, false, false, "Compatibility renderer \u2014 set by DRAV_RENDERER."},
      {RendererChoice{"glow", "crash_fallback"}, true, false,
       "Compatibility renderer \u2014 the graphics renderer crashed last time, so Drav switched automatically."},
      {RendererChoice{"glow", "crash_fallback"}, false, false,
       "Compatibility renderer \u2014 the graphics renderer crashed last time, so Drav switched "
       "automatically. The next start will use the fast renderer."},
      {RendererChoice{"glow", "default"}, true, true,
       "Compatibility renderer. Your graphics driver has reported errors this session. Drav will use the "
       "compatibility renderer next time it opens."},
      {RendererChoice{"wgpu", "env"}, false, false, "Fast renderer \u2014 set by DRAV_RENDERER."},
      {RendererChoice{"wgpu", "crash_fallback_arm"}, false, false,
       "Fast renderer (GPU) \u2014 Drav restarted after a graphics crash."},
      {RendererChoice{"wgpu", "arm64_host"}, false, true,
       "Fast renderer (GPU). Your graphics driver has reported errors this session."},
  };
  for (const auto& c : cases) EXPECT_EQ(renderer_status_text(c.choice, c.fallback, c.errors), c.want);
}

TEST(Renderer, FaultPatternsInOrder) {
  EXPECT_EQ(is_renderer_fault("x", "/usr/lib/x86_64-linux-gnu/dri/radeonsi_dri.so"),
            (FaultMatch{"_dri.so", "location"}));
  // A back-end file whose path also names GLFW reports the earlier pattern.
  EXPECT_EQ(is_renderer_fault("x", "third_party/glfw/imgui_impl_opengl3.cpp"),
            (FaultMatch{"imgui_impl_opengl3", "location"}));
  EXPECT_EQ(is_renderer_fault("Device is lost", "src/app.cpp"), (FaultMatch{"Device is lost", "message"}));
  EXPECT_EQ(is_renderer_fault("OpenGL error 0x505", "a.cpp"), (FaultMatch{"OpenGL error", "message"}));
  // Matching is case-sensitive in both arguments: neither the lower-case message nor the
  // upper-case GLFW in the path is a fault.
  EXPECT_EQ(is_renderer_fault("device is lost", "src/GLFW.cpp"), std::nullopt);
}

// At most the last three path parts are kept, and backslashes come back as forward slashes.
TEST(Renderer, ShortLocation) {
  EXPECT_EQ(short_location("C:\\a\\b\\c\\d.rs"), "b/c/d.rs");
  EXPECT_EQ(short_location("/x/y/z/w.cpp"), "y/z/w.cpp");
  EXPECT_EQ(short_location("z/w.cpp"), "z/w.cpp");
  EXPECT_EQ(short_location("w.cpp"), "w.cpp");
}

// The limit is exclusive: a gap of 599 is throttled, 600 is not. A first argument of 0 is let
// through although the gap is just 5.
TEST(Renderer, RelaunchThrottle) {
  EXPECT_TRUE(relaunch_throttled(1000, 1599));
  EXPECT_FALSE(relaunch_throttled(1000, 1600));
  EXPECT_FALSE(relaunch_throttled(0, 5));
  EXPECT_TRUE(relaunch_throttled(2000, 1000));  // a clock that went back counts as now
}

TEST(Renderer, FailureTextNamesTheLog) {
  auto t = renderer_failure_text(false, "no GL context", std::string_view("/d/support.log"));
  EXPECT_TRUE(t.starts_with("Drav could not start.\n\nTO FIX IT NOW:\n1. Open a terminal\n"));
  EXPECT_TRUE(t.ends_with("it says why:\n/d/support.log"));
  EXPECT_NE(t.find("Details: no GL context\n"), std::string::npos);
  EXPECT_TRUE(renderer_failure_text(true, "e", std::nullopt).ends_with("(support log is off)"));
}

}  // namespace
}  // namespace drav::app
