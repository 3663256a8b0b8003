// Paste failures routed to the agent, the pane or the window; the consent card's pane.
#include "app/paste_consent.h"

#include <gtest/gtest.h>

#include "clipboard_capture.h"

namespace drav::app {
namespace {

TEST(PasteFailure, OtherFormatRecognisedFromTheToolkitText) {
  // GLFW_FORMAT_UNAVAILABLE is 0x00010009.
  EXPECT_TRUE(clipboard_has_other_format(glfw_error_message(0x00010009, "X11: Failed to convert selection to string")));
  EXPECT_TRUE(clipboard_has_other_format("Wayland: mime type is not available"));
  EXPECT_TRUE(clipboard_has_other_format("no compatible format"));
  EXPECT_FALSE(clipboard_has_other_format("X11: timed out"));
}

TEST(PasteFailure, Routes) {
  const std::string image = "paste error: x (requested format is not available)";
  struct Case {
    std::string error;
    PasteFailureFacts facts;
    PasteFailureRoute want;
  } cases[] = {
      {image, {false, false, true, false}, PasteFailureRoute::AttachToAgent},
      {image, {true, false, true, false}, PasteFailureRoute::WindowNotice},
      {image, {false, true, true, false}, PasteFailureRoute::WindowNotice},
      {image, {false, false, false, false}, PasteFailureRoute::PaneNotice},
      {"timed out", {false, false, true, false}, PasteFailureRoute::PaneNotice},
      {"timed out", {false, false, false, true}, PasteFailureRoute::WindowNotice},
  };
  for (const auto& c : cases) EXPECT_EQ(route_paste_failure(c.error, c.facts), c.want) << c.error;
  EXPECT_EQ(paste_failed_text("boom"),
            "Paste failed \u2014 the clipboard could not be read (boom). Try copying again, or paste into a plain text "
            "editor and re-copy.");
}

TEST(DictationConsent, FirstPaneInTabOrderWaitsOthersAreDropped) {
  pane::Pane a, b, c;
  a.id = 1;
  b.id = 2;
  c.id = 3;
  b.voice_consent_request = true;
  c.voice_consent_request = true;
  EXPECT_EQ(take_consent_requests({&a, &b, &c}), 2u);
  EXPECT_FALSE(c.voice_consent_request);
  EXPECT_EQ(take_consent_requests({&a, &b, &c}), std::nullopt);
}

}  // namespace
}  // namespace drav::app
