/*
 * Checks how start-up picks between the "wgpu" and "glow" renderers, explains that pick to the
 * user and recovers after a graphics crash. The first tests pass plain arguments and compare the
 * results; the later ones go through a marker file in a temporary home, flags held outside the
 * tests, and the support log. A renderer crash or a run of GPU errors writes the marker, and the
 * next choose_renderer() reads it and settles on the crash fallback unless the environment names a
 * renderer. The fixture therefore resets the log and flags before each test.
 */
#include "startup/renderer_choice.h"

#include <gtest/gtest.h>

namespace drav::app {
namespace {

TEST(Renderer, ChooseRendererTable) {
  struct Case {
    std::optional<std::string_view> env;
    bool marker, arm;
    RendererChoice want;
  };
  // A recognised environment value wins whatever its letter case, then the marker, then the ARM
  // host, then the default. "vulkan" and the empty string are not recognised, so with a marker
  // both end as glow with "crash_fallback". On ARM the marker changes only the reason: the
  // renderer stays wgpu.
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

TEST(Renderer, StatusTextTable) {
  struct Case {
    std::optional<RendererChoice> choice;
    bool fallback, errors;
    std::string_view want;
  };
  // A name that is neither glow nor wgpu reads like no choice at all. The fallback flag says what
  // the next start will do: when it is false after a crash, the text promises the fast renderer,
  // and when it is true together with errors, it announces the compatibility renderer.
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
  // The result names the pattern that matched and whether it was found in the location or in the
  // message.
  EXPECT_EQ(is_renderer_fault("x", "/usr/lib/x86_64-linux-gnu/dri/radeonsi_dri.so"),
            (FaultMatch{"_dri.so", "location"}));
  // A back-end file whose path also names GLFW reports the earlier pattern.
  EXPECT_EQ(is_renderer_fault("x", "third_party/glfw/imgui_impl_opengl3.cpp"),
            (FaultMatch{"imgui_impl_opengl3", "location"}));
  EXPECT_EQ(is_renderer_fault("Device is lost", "src/app.cpp"), (FaultMatch{"Device is lost", "message"}));
  EXPECT_EQ(is_renderer_fault("OpenGL error 0x505", "a.cpp"), (FaultMatch{"OpenGL error", "message"}));
  // Matching is case-sensitive, so neither the lower-case message nor the upper-case GLFW in the
  // path counts as a fault.
  EXPECT_EQ(is_renderer_fault("device is lost", "src/GLFW.cpp"), std::nullopt);
}

TEST(Renderer, ShortLocation) {
  // At most the last three path parts are kept and backslashes become slashes, so the drive and
  // the first folder drop out here. Shorter paths pass through unchanged.
  EXPECT_EQ(short_location("C:\\a\\b\\c\\d.rs"), "b/c/d.rs");
  EXPECT_EQ(short_location("/x/y/z/w.cpp"), "y/z/w.cpp");
  EXPECT_EQ(short_location("z/w.cpp"), "z/w.cpp");
  EXPECT_EQ(short_location("w.cpp"), "w.cpp");
}

TEST(Renderer, RelaunchThrottle) {
  // The window is 600 seconds and excludes its end: 1599 - 1000 = 599 still throttles, 1600 - 1000
  // = 600 does not.
  EXPECT_TRUE(relaunch_throttled(1000, 1599));
  EXPECT_FALSE(relaunch_throttled(1000, 1600));
  // A stored time of 0 stands for no relaunch so far, so the small difference of 5 must not
  // throttle.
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

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "drav/core/log_sink.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"

namespace drav::app {
namespace {

namespace fs = std::filesystem;

using drav::test::slurp;

TEST(Renderer, MarkerReading) {
  struct Case {
    std::string_view text;
    std::optional<FallbackMarker> want;
  };
  // The event name is not checked, as the "other" row shows. A count too large for 32 bits is
  // clamped, so 99999999999 reads as 4294967295. A negative, fractional or quoted count, a missing
  // field or a value that is not an object rejects the whole marker.
  const Case cases[] = {
      {R"({"crashes":1,"event":"renderer_fallback","relaunched_at":5})", FallbackMarker{1, 5}},
      {R"({"crashes":2,"relaunched_at":0,"event":"other"})", FallbackMarker{2, 0}},
      {R"({"crashes":99999999999,"relaunched_at":1})", FallbackMarker{4294967295u, 1}},
      {R"({"crashes":-1,"relaunched_at":1})", std::nullopt},
      {R"({"crashes":1.5,"relaunched_at":1})", std::nullopt},
      {R"({"crashes":"3","relaunched_at":1})", std::nullopt},
      {R"({"crashes":1})", std::nullopt},
      {R"([1,"renderer_fallback",2])", std::nullopt},
      {"not json", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_fallback_marker(c.text), c.want) << c.text;
  EXPECT_EQ(fallback_marker_text(FallbackMarker{1, 77}),
            R"({"crashes":1,"event":"renderer_fallback","relaunched_at":77})");
}

class RendererMarker : public test::TempHomeTest {
 protected:
  void SetUp() override {
    core::reset_log_sink_for_tests();
    core::open_debug_log(data_root());
    // These flags live outside the fixture, so values left by one test would be seen by the next.
    renderer_flags().graphics_error_count = 0;
    renderer_flags().fallback_in_force = false;
  }
  void TearDown() override {
    // The relaunch test installs a clock that refers to one of its local variables, so it must be
    // dropped before another test can call it.
    set_relaunch_seams_for_tests(nullptr, std::nullopt);
    core::reset_log_sink_for_tests();
  }
  fs::path data_root() const { return temp_home_.data_home() / "drav"; }
  // Looks for plain text in whole lines without parsing them. A needle can carry its own quotes,
  // as "renderer_error" does below, so that it matches the complete JSON string and not part of a
  // longer one.
  std::vector<std::string> log_lines(std::string_view needle) {
    std::vector<std::string> out;
    std::istringstream in(slurp(data_root() / "support.log"));
    for (std::string line; std::getline(in, line);)
      if (line.find(needle) != std::string::npos) out.push_back(line);
    return out;
  }
};

TEST_F(RendererMarker, RelaunchThrottlesForTenMinutes) {
  // The script takes the place of the relaunched program and writes down the environment it was
  // given, which lets the test see what a child inherits.
  auto probe = home() / "relaunched.sh";
  auto out = home() / "relaunched.env";
  std::ofstream(probe) << "#!/bin/sh\nenv > " << out.string() << "\n";
  ::chmod(probe.c_str(), 0755);
  std::uint64_t now = 1'000'000;
  set_relaunch_seams_for_tests([&] { return now; }, probe);
  ::setenv("DRAV_RENDERER", "wgpu", 1);
  ::setenv("DRAV_TOKEN", "secret-token", 1);

  // A crash that matches no fault pattern leaves the marker alone: the count is still only 1 after
  // the next call.
  EXPECT_EQ(relaunch_after_renderer_crash("fine", "src/app.cpp:1"), RelaunchOutcome::NotRendererFault);
  EXPECT_EQ(relaunch_after_renderer_crash("Device is lost", "src/app.cpp:1"), RelaunchOutcome::Relaunched);
  EXPECT_EQ(read_fallback_marker(), (FallbackMarker{1, 1'000'000}));
  now += 599;
  // A throttled crash raises the count to 2 but keeps the time of the last real relaunch, so
  // repeated crashes do not push the end of the ten minutes further away.
  EXPECT_EQ(relaunch_after_renderer_crash("Device is lost", "src/app.cpp:1"), RelaunchOutcome::Throttled);
  EXPECT_EQ(read_fallback_marker(), (FallbackMarker{2, 1'000'000}));
  // 599 + 1 makes exactly 600 seconds since the first relaunch, so the next crash relaunches again
  // and stores 1000600 as the new start of the window.
  now += 1;
  EXPECT_EQ(relaunch_after_renderer_crash("x", "/usr/lib/radeonsi_dri.so:0"), RelaunchOutcome::Relaunched);
  EXPECT_EQ(read_fallback_marker(), (FallbackMarker{3, 1'000'600}));
  ::unsetenv("DRAV_RENDERER");
  ::unsetenv("DRAV_TOKEN");

  // The relaunched script runs on its own, so poll for its file, for at most 200 waits of 10 ms,
  // about two seconds.
  for (int i = 0; i < 200 && !fs::exists(out); ++i) ::usleep(10'000);
  auto env = slurp(out);
  // Both variables were set in this process during the relaunches. A child that inherited
  // DRAV_RENDERER=wgpu would choose the crashed renderer again, since the environment beats the
  // marker.
  EXPECT_EQ(env.find("DRAV_RENDERER"), std::string::npos);
  EXPECT_EQ(env.find("DRAV_TOKEN"), std::string::npos);
  auto lines = log_lines("renderer_crash");
  // Four calls give three lines, because the crash that was no renderer fault is not logged under
  // this name.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find("relaunched"), std::string::npos);
  EXPECT_NE(lines[1].find("throttled"), std::string::npos);
}

TEST_F(RendererMarker, EighthGpuErrorLeavesAMarker) {
  // Nine errors leave eight error lines and a single wedged line, so the ninth adds nothing to the
  // log. The marker holds zero crashes and time 0, which does not throttle a later relaunch.
  for (int i = 0; i < 9; ++i) gpu_error_handler(GpuErrorClass::validation);
  EXPECT_EQ(log_lines("\"renderer_error\"").size(), 8u);
  EXPECT_EQ(log_lines("renderer_wedged").size(), 1u);
  EXPECT_EQ(read_fallback_marker(), (FallbackMarker{0, 0}));
  EXPECT_TRUE(renderer_flags().renderer_wedged);
  EXPECT_TRUE(renderer_flags().fallback_in_force);
}

TEST_F(RendererMarker, EnvironmentChoiceRemovesTheMarker) {
  ASSERT_TRUE(write_fallback_marker(5, 1));
  ::setenv("DRAV_RENDERER", "vulkan", 1);
  EXPECT_EQ(choose_renderer(), (RendererChoice{"glow", "crash_fallback"}));
  EXPECT_TRUE(renderer_flags().started_in_fallback);
  ::setenv("DRAV_RENDERER", "GLOW", 1);
  // A valid environment value overrides the marker, deletes it and clears the fallback flag, even
  // when it names the same renderer that the marker would have given.
  EXPECT_EQ(choose_renderer(), (RendererChoice{"glow", "env"}));
  ::unsetenv("DRAV_RENDERER");
  EXPECT_FALSE(fs::exists(fallback_marker_path()));
  EXPECT_FALSE(renderer_flags().fallback_in_force);
}

}  // namespace
}  // namespace drav::app
