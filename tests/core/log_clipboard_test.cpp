/*
 * Tests the slot that keeps the latest clipboard paste error. Records go straight to
 * capture_clipboard_paste_error, which filters them by level, target and wording, and
 * take_clipboard_paste_error then hands out the cleaned reason with its label and empties the
 * slot. The slot outlives a single test, so the fixture drains it first. The check for benign
 * reasons works on plain text and needs no captured record.
 */
#include "drav/core/log_clipboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace drav::core;
using drav::log::Level;

namespace {

const std::string kX11 = "X11: Failed to convert selection to string";
const std::string kWayland = "Wayland: No clipboard data available";

// Counts UTF-8 characters by skipping continuation bytes, whose top bits are 10. The two bytes C3
// A9 count as one, since A9 & 0xC0 is 0x80.
std::size_t chars(const std::string& s) {
  std::size_t n = 0;
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

class ClipboardCapture : public ::testing::Test {
 protected:
  void SetUp() override { (void)take_clipboard_paste_error(); }
};

}  // namespace

TEST_F(ClipboardCapture, ReasonIsCleanedAndMasked) {
  struct C {
    const char* name;
    std::string message;
    std::string reason;
    const char* label;
  };
  // The first row's reason names no window system, yet its label is x11, so the label comes from
  // the whole message. With nothing after "paste error:" the trimmed message itself is the reason.
  // Full stops are stripped once, then blanks: " . ." ends as " .".
  const std::vector<C> cases = {
      {"after_phrase_without_full_stop",
       kX11 + "; paste error: The contents were not available in the requested format.",
       "The contents were not available in the requested format", "x11"},
      {"blank_after_phrase_keeps_whole", "  " + kX11 + " paste error:   ",
       kX11 + " paste error:", "x11"},
      {"three_full_stops", "paste error: " + kX11 + "...", kX11, "x11"},
      {"stops_then_blanks", "paste error: " + kX11 + " . .", kX11 + " .", "x11"},
      {"token_masked", "paste error: " + kX11 + " ghp_AbCdEfGh1234567890IjKl",
       kX11 + " [REDACTED]", "x11"},
      {"wayland_tested_first", "paste error: " + kWayland + " / " + kX11,
       kWayland + " / " + kX11, "wayland"},
  };
  for (const auto& c : cases) {
    capture_clipboard_paste_error(Level::Error, kClipboardLogTarget, c.message);
    auto e = take_clipboard_paste_error();
    ASSERT_TRUE(e) << c.name;
    EXPECT_EQ(e->reason, c.reason) << c.name;
    EXPECT_EQ(e->label, c.label) << c.name;
  }
}

TEST_F(ClipboardCapture, ReasonCapAt160Characters) {
  // At 160 characters the reason stays whole; at 161 it shrinks to 157 characters plus an
  // ellipsis, 158 in all. The ellipsis takes three bytes, hence the size() - 3 below.
  for (std::size_t total : {160u, 161u}) {
    // Multi-byte characters, so the cut must count characters, not bytes.
    std::string reason = kX11;
    while (chars(reason) < total) reason += "\xC3\xA9";
    capture_clipboard_paste_error(Level::Error, kClipboardLogTarget, "paste error: " + reason);
    auto e = take_clipboard_paste_error();
    ASSERT_TRUE(e);
    if (total == 160) {
      EXPECT_EQ(e->reason, reason);
    } else {
      EXPECT_EQ(chars(e->reason), 158u);
      EXPECT_EQ(e->reason.substr(e->reason.size() - 3), "\xE2\x80\xA6");
      EXPECT_EQ(e->reason.substr(0, e->reason.size() - 3), reason.substr(0, e->reason.size() - 3));
    }
  }
}

TEST_F(ClipboardCapture, OnlyErrorRecordsOfTheClipboardModuleWithAPhrase) {
  struct C {
    Level level;
    const char* target;
    std::string message;
    bool captured;
  };
  // Each refused row breaks one condition. The target is matched by whole segments, so
  // glfw::clipboardx fails although it starts with the right text, while the child
  // glfw::clipboard::x11 passes.
  const std::vector<C> cases = {
      {Level::Error, "glfw::clipboard", "paste error: something else broke", false},
      {Level::Warn, "glfw::clipboard", "paste error: " + kX11, false},
      {Level::Error, "glfw", "paste error: " + kX11, false},
      {Level::Error, "glfw::clipboardx", "paste error: " + kX11, false},
      {Level::Error, "glfw::clipboard::x11", "paste error: " + kX11, true},
  };
  for (const auto& c : cases) {
    capture_clipboard_paste_error(c.level, c.target, c.message);
    // Taking inside the loop also empties the slot, so a captured row cannot make the next one
    // look captured.
    EXPECT_EQ(take_clipboard_paste_error().has_value(), c.captured) << c.target;
  }
}

TEST_F(ClipboardCapture, NewestWinsAndTakeEmpties) {
  capture_clipboard_paste_error(Level::Error, kClipboardLogTarget, "paste error: " + kX11 + " one");
  capture_clipboard_paste_error(Level::Error, kClipboardLogTarget, "paste error: " + kX11 + " two");
  auto e = take_clipboard_paste_error();
  ASSERT_TRUE(e);
  EXPECT_EQ(e->reason, kX11 + " two");
  EXPECT_FALSE(take_clipboard_paste_error());
}

TEST_F(ClipboardCapture, BenignReasons) {
  struct C {
    const char* reason;
    bool benign;
  };
  // Matching ignores case and accepts "mime-type" as well as "MIME TYPE". The X11 conversion
  // failure is benign only with the note about the format; the bare phrase and an empty reason are
  // not.
  const std::vector<C> cases = {
      {"The contents were not available in the requested format", true},
      {"No supported MIME TYPE on the clipboard", true},
      {"no supported mime-type", true},
      {"X11: Failed to convert selection to string (requested format is not available)", true},
      {"No compatible format", true},
      {"Content not available", true},
      {"X11: Failed to convert selection to string", false},
      {"Wayland: Failed to read from data offer pipe: Broken pipe", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_benign_clipboard_error(c.reason), c.benign) << c.reason;
}
