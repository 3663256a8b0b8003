/*
 * Checks the built-in brand marks, the per-thread icon cache in front of the uploader, the
 * matching of slash commands and the lifetime of recent path marks. The icon tests pass in their
 * own uploader, so the number of uploads shows whether a request was answered from the cache. The
 * other helpers are plain functions tested with tables of accepted and refused inputs.
 */
#include "agent/media/icons.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "agent/session/prompt_run.h"
#include "agent/relay_client/journal/session_journal.h"
#include "drav/core/image_decode.h"

namespace drav::agent {
namespace {

TEST(BrandIcon, TheBuiltInMarksAndTheirSizes) {
  const std::map<std::string, int> sizes = {{"claude", 96}, {"openai", 128}, {"gemini", 128},  {"deepseek", 96},
                                            {"meta", 96},   {"kimi", 128},   {"qwen", 96},     {"grok", 128},
                                            {"zhipu", 128}, {"minimax", 128}, {"nvidia", 128}, {"github", 128},
                                            {"vercel", 128}};
  for (const auto& [name, side] : sizes) {
    auto png = brand_png(name);
    ASSERT_TRUE(png) << name;
    ASSERT_TRUE(png->starts_with("\x89PNG\r\n\x1a\n")) << name;
    auto img = core::decode_image_capped(std::span(reinterpret_cast<const std::uint8_t*>(png->data()), png->size()));
    ASSERT_TRUE(img) << name;
    EXPECT_EQ(img->width, side) << name;
    EXPECT_EQ(img->height, side) << name;
  }
  // Names match exactly: a capital letter, a vendor's name in place of its mark, or an empty name
  // finds nothing.
  for (const char* other : {"Claude", "anthropic", "", "stripe"}) EXPECT_FALSE(brand_png(other)) << other;
}

// Each run on a thread of its own: the cache is the thread's.
TEST(BrandIcon, DecodedOnceAndRememberedAlsoWhenMissing) {
  std::thread([] {
    std::vector<std::string> uploads;
    // Handles count up from 40, so the value returned tells which upload it came from: a repeated
    // github must give 40 again, and claude, the second real upload, gives 41.
    std::uint64_t next = 40;
    IconUploader upload = [&](std::string_view name, int w, int h, std::span<const std::uint8_t> rgba) {
      EXPECT_EQ(rgba.size(), std::size_t(w) * h * 4);
      uploads.emplace_back(name);
      return std::optional<std::uint64_t>(next++);
    };
    EXPECT_EQ(load_agent_icons(upload, "github"), 40u);
    EXPECT_EQ(load_agent_icons(upload, "github"), 40u);
    EXPECT_EQ(load_agent_icons(upload, "claude"), 41u);
    // An unknown name returns nothing and never reaches the uploader, as the list of uploads below
    // confirms.
    EXPECT_FALSE(load_agent_icons(upload, "Claude"));
    EXPECT_FALSE(load_agent_icons(upload, "Claude"));
    EXPECT_EQ(uploads, (std::vector<std::string>{"brand_github", "brand_claude"}));
  }).join();
  std::thread([] {
    int calls = 0;
    // An uploader that refuses is asked once. The second request for vercel gets the remembered
    // failure, so calls stays at 1.
    IconUploader refuse = [&](std::string_view, int, int, std::span<const std::uint8_t>) {
      ++calls;
      return std::optional<std::uint64_t>();
    };
    EXPECT_FALSE(load_agent_icons(refuse, "vercel"));
    EXPECT_FALSE(load_agent_icons(refuse, "vercel"));
    EXPECT_EQ(calls, 1);
  }).join();
}

TEST(NeighbourHelpers, BuiltInSlashCommandsAreTheSeventeen) {
  for (const char* name : {"/drav", "/plan", "/model", "/login", "/signin", "/logout", "/whoami", "/signout", "/account",
                           "/compact", "/prompts", "/explorer", "/open-file", "/always-ask", "/conversations",
                           "/orchestrate-cli", "/orchestrate-agent"})
    EXPECT_TRUE(is_builtin_slash_command(name)) << name;
  // The whole text has to match, with case: a trailing space, an argument, a missing slash or a
  // mere prefix such as /orchestrate is refused.
  for (const char* name : {"", "/", "/Plan", "/plan ", "plan", "/orchestrate", "/review", "/compact-now", "/plan x"})
    EXPECT_FALSE(is_builtin_slash_command(name)) << name;
}

TEST(NeighbourHelpers, RecentPathMarks) {
  using namespace std::chrono;
  // The clock is read once and passed in, so the ages are exact and the 500 ms edge does not
  // depend on how fast the test runs.
  const auto now = steady_clock::now();
  struct Case {
    const char* path;
    nanoseconds age;
    bool alive;
  } cases[] = {
      {"/w/a.txt", milliseconds(10), false},   // the same path always goes
      {"/w//a.txt", milliseconds(10), false},  // equal by components
      {"/w/b.txt", milliseconds(500), false},
      {"/w/b.txt", milliseconds(499), true},
      {"/w/b.txt", nanoseconds(499'999'999), true},
      {"/w/b.txt", milliseconds(-200), true},  // marked after the captured instant
  };
  // The mark's time is now minus the age, so an age of -200 ms lies in the future and still counts
  // as alive. A mark for another path is dead from exactly 500 ms on; one nanosecond less keeps
  // it.
  for (const auto& c : cases)
    EXPECT_EQ(relay::recent_path_mark_alive({c.path, now - c.age}, "/w/a.txt", now), c.alive) << c.path << " " << c.age.count();
}

}  // namespace
}  // namespace drav::agent
