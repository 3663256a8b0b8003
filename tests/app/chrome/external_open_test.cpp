/*
 * Checks how an address reaches the desktop's opener, how the link dialog decides, and how stored
 * connector secrets are swept. Fake xdg-open and gio programs record their arguments and return a
 * chosen exit status, so no real application is started. The dialog is tested first as pure
 * geometry and choices, then drawn and clicked with its buttons found by hovering. The sweep works
 * on a store built from callbacks, which lets a test count each call.
 */
#include "app/chrome/external_open.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "support/fake_opener.h"
#include "support/ui_harness.h"

#include <imgui.h>
#include <imgui_internal.h>

namespace drav::app {
namespace {

namespace fs = std::filesystem;

using Opener = drav::test::FakeOpenerTest;

// Only the exact value "1" turns opening off; "true" and " 1" leave it on.
TEST_F(Opener, SwitchOffNeedsExactlyOne) {
  fake("xdg-open", 0);
  const std::map<std::string, bool> values{{"1", true}, {"true", false}, {"0", false}, {" 1", false}, {"", false}};
  for (const auto& [value, off] : values) {
    SCOPED_TRACE(value);
    // Removes the record of the previous round, which would otherwise look like a launch in this
    // one.
    fs::remove(dir_ / "xdg-open.args");
    ::setenv("DRAV_DISABLE_EXTERNAL_OPEN", value.c_str(), 1);
    EXPECT_EQ(external_open_switched_off(), off);
    // Success is also returned when the switch is off, so only the recorded arguments show whether
    // a launch took place.
    EXPECT_TRUE(open_external("https://example.invalid/a"));
    EXPECT_EQ(args("xdg-open").has_value(), !off);
  }
}

TEST_F(Opener, XdgOpenReceivesExactlyTheTarget) {
  fake("xdg-open", 0);
  fake("gio", 0);
  // A shell would split this at the blank and run the touch. One recorded line and no file x show
  // that the target is passed as a single argument.
  const std::string target = "https://example.invalid/a b?q=$(touch x);&c='d'";
  EXPECT_TRUE(open_external(target));
  EXPECT_EQ(args("xdg-open"), target + "\n");
  EXPECT_FALSE(args("gio"));
  EXPECT_FALSE(fs::exists("x"));
}

// A non-zero exit counts as failure and moves on to the next launcher. gio needs the word "open"
// ahead of the target, hence its two lines.
TEST_F(Opener, FailingXdgOpenFallsBackToGio) {
  fake("xdg-open", 3);
  fake("gio", 0);
  EXPECT_TRUE(open_external("/tmp/some folder"));
  EXPECT_EQ(args("xdg-open"), "/tmp/some folder\n");
  EXPECT_EQ(args("gio"), "open\n/tmp/some folder\n");
}

// The error comes from the last launcher tried; the text of the earlier failure is dropped.
TEST_F(Opener, BothFailingReportsGiosError) {
  fake("xdg-open", 3, "no handler");
  fake("gio", 1, "gio: no such location");
  auto r = open_external("mailto:a@example.invalid");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message.find("gio"), std::string::npos) << r.error().message;
  EXPECT_NE(r.error().message.find("no such location"), std::string::npos) << r.error().message;
  EXPECT_EQ(r.error().message.find("xdg-open"), std::string::npos) << r.error().message;
}

TEST_F(Opener, MissingLaunchersAndEmptyListAreErrors) {
  auto r = open_external_with("x", {{"drav-no-such-launcher", {}}});
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message.find("drav-no-such-launcher"), std::string::npos);
  // With no launcher to try the result is an error, not an empty success.
  EXPECT_FALSE(open_external_with("x", {}));
}

// A target with a leading dash could be read as an option, so it is refused before either launcher
// starts.
TEST_F(Opener, OptionLikeTargetIsRefused) {
  fake("xdg-open", 0);
  fake("gio", 0);
  for (const char* t : {"-x", "--help", "-"}) {
    SCOPED_TRACE(t);
    EXPECT_FALSE(open_external(t));
  }
  EXPECT_FALSE(args("xdg-open"));
  EXPECT_FALSE(args("gio"));
}

// Each call gives one toast: the caller's wording on success, the address with the last error on
// failure, and a separate text when opening is switched off.
TEST_F(Opener, ToastWordings) {
  std::vector<std::string> toasts;
  auto say = [&](std::string t) { toasts.push_back(std::move(t)); };
  fake("xdg-open", 0);
  open_url_with_toast("mailto:x@example.invalid", "Opened your mail app with the invite", say);
  fake("xdg-open", 2);
  fake("gio", 4);
  open_url_with_toast("https://a.invalid", "ok", say);
  ::setenv("DRAV_DISABLE_EXTERNAL_OPEN", "1", 1);
  open_url_with_toast("https://b.invalid", "ok", say);
  ASSERT_EQ(toasts.size(), 3u);
  EXPECT_EQ(toasts[0], "Opened your mail app with the invite");
  EXPECT_TRUE(toasts[1].starts_with("Couldn't open https://a.invalid — gio")) << toasts[1];
  EXPECT_EQ(toasts[2], "Not opening https://b.invalid — external opening is turned off (DRAV_DISABLE_EXTERNAL_OPEN)");
}

TEST(LinkConfirm, DialogWidthAndPlace) {
  struct Case {
    float w, h, width, left, top;
  };
  // Width is the window less 40, kept within 220 to 520: 400 gives 360, 200 gives 220. The left
  // edge centres it but stops at 0, where 200 would give -10. The top is 22% of the height and at
  // least 24: 800 gives 176, while 50 would give 11.
  for (const auto& c : {Case{200, 600, 220, 0, 132}, Case{1200, 800, 520, 340, 176}, Case{400, 50, 360, 20, 24},
                        Case{560, 1000, 520, 20, 220}}) {
    SCOPED_TRACE(c.w);
    const auto r = link_dialog_rect(c.w, c.h);
    EXPECT_FLOAT_EQ(r.width(), c.width);
    EXPECT_FLOAT_EQ(r.min.x, c.left);
    EXPECT_FLOAT_EQ(r.min.y, c.top);
  }
}

// When several choices arrive together, open comes before copy and copy before dismiss, and just
// one of them takes effect.
TEST(LinkConfirm, ChoicesInPrecedence) {
  struct Case {
    const char* what;
    LinkChoice choice;
    bool opened, copied, still_pending;
    std::optional<std::string> result;
  };
  const Case cases[] = {
      {"nothing keeps it pending", {}, false, false, true, std::nullopt},
      {"open wins", {true, true, true}, true, false, false, "older"},  // the opener sets the notice
      {"copy beats dismiss", {false, true, true}, false, true, false, "Link copied"},
      {"dismissed", {false, false, true}, false, false, false, "Link not opened"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The old notice tells "left alone" from "overwritten": opening keeps "older" here because its
    // callback does not set one.
    LinkState s{.pending_link = "https://x.invalid/p", .notice = "older"};
    std::string opened, copied;
    apply_link_choice(s, c.choice, [&](const std::string& a) { opened = a; }, [&](const std::string& a) { copied = a; });
    EXPECT_EQ(!opened.empty(), c.opened);
    EXPECT_EQ(!copied.empty(), c.copied);
    if (c.opened) {
      EXPECT_EQ(opened, "https://x.invalid/p");
    }
    EXPECT_EQ(s.pending_link.has_value(), c.still_pending);
    // The notice is compared only for a settled link; the pending case has no expected text.
    if (!c.still_pending) {
      EXPECT_EQ(s.notice, c.result);
    }
  }
}

TEST(OpenerConnectorSweep, DeletesEachNameOnce) {
  // "connector-x" lacks the colon of the prefix and must survive the sweep along with "openai".
  std::vector<std::string> stored{"connector:github", "connector:notion", "openai", "connector-x"};
  int bumps = 0, cleared = 0;
  std::vector<std::string> deleted;
  SecretStore store{
      [&](std::string_view prefix) {
        std::vector<std::string> out;
        for (const auto& s : stored)
          if (s.starts_with(prefix)) out.push_back(s);
        return out;
      },
      [&](const std::string& n) -> Result<bool> {
        deleted.push_back(n);
        // False means that nothing was stored under the name, which is neither a failure nor a
        // removal.
        if (n == "connector:slack") return false;  // the registry knows it, the store has none
        auto it = std::find(stored.begin(), stored.end(), n);
        if (it == stored.end()) return false;
        stored.erase(it);
        return true;
      },
      [&] { ++bumps; }};
  const auto removed = forget_connector_secrets({"github", "slack"}, store, [&] { ++cleared; });
  // The names are those found in the store joined with the known connectors. github is in both and
  // is deleted once; notion is only in the store and slack only in the registry.
  EXPECT_EQ(deleted, (std::vector<std::string>{"connector:github", "connector:notion", "connector:slack"}));
  EXPECT_EQ(removed, 2u);
  // One bump for each secret really removed, two here, while the last callback runs once for the
  // whole sweep.
  EXPECT_EQ(bumps, 2);
  EXPECT_EQ(cleared, 1);
  EXPECT_EQ(stored, (std::vector<std::string>{"openai", "connector-x"}));
}

TEST(OpenerConnectorSweep, GoesOnAfterAFailedDelete) {
  std::vector<std::string> deleted;
  // The listing and bump callbacks are left empty, so the sweep must check them before calling.
  SecretStore store{{}, [&](const std::string& n) -> Result<bool> {
                      deleted.push_back(n);
                      if (n == "connector:a") return fail("locked");
                      return true;
                    },
                    {}};
  // The failed delete of "a" is not counted, and all three names are still tried.
  EXPECT_EQ(forget_connector_secrets({"b", "a", "c"}, store), 2u);
  EXPECT_EQ(deleted.size(), 3u);
}

// The drawn window: a point over a button of it, found by hovering (the toolkit's own ids).
std::optional<ImVec2> button_at(test::UiHarness& ui, const char* window, const char* label,
                                const std::function<void()>& frame) {
  // The window must have been drawn by an earlier frame, otherwise there is nothing to find.
  const ImGuiWindow* w = ImGui::FindWindowByName(window);
  if (!w) return std::nullopt;
  // The id is hashed from the label with the window's id as seed, so this finds only buttons
  // placed directly in the window, not under a pushed id.
  const ImGuiID id = ImHashStr(label, 0, w->ID);
  const ImVec2 pos = w->Pos, size = w->Size;
  // Scans upwards from the bottom edge, where the buttons are, in steps of 8 by 4 points; a button
  // smaller than a step could be missed.
  for (float y = pos.y + size.y - 4; y > pos.y; y -= 4)
    for (float x = pos.x + 4; x < pos.x + size.x; x += 8) {
      bool hit = false;
      ui.move_mouse(x, y);
      ui.run_bare(1, [&] {
        frame();
        // Read within the frame, right after drawing, because the hovered id is set by the widgets
        // as they are drawn and cleared for the next frame.
        hit = GImGui->HoveredId == id;
      });
      if (hit) return ImVec2(x, y);
    }
  return std::nullopt;
}

using LinkConfirmDrawn = drav::test::FakeOpenerTest;

TEST_F(LinkConfirmDrawn, CancelCopyEscapeAndOpen) {
  fake("xdg-open", 0);
  enum class Way { Cancel, Copy, Escape, Open };
  for (Way way : {Way::Cancel, Way::Copy, Way::Escape, Way::Open}) {
    SCOPED_TRACE(int(way));
    fs::remove(dir_ / "xdg-open.args");
    // A new harness and state for each way keep the clipboard and input of one round out of the
    // next.
    test::UiHarness ui({.width = 1200, .height = 800});
    LinkState state{.pending_link = "https://x.invalid/page", .notice = std::nullopt};
    std::vector<std::string> notices;
    const auto frame = [&] {
      if (auto n = confirm_open_link(state)) notices.push_back(*n);
    };
    ui.run_bare(3, frame);
    if (way == Way::Escape) {
      ui.chord(ImGuiKey_Escape);
    } else {
      const char* label = way == Way::Cancel ? "Cancel" : way == Way::Copy ? "Copy link" : "Open in browser";
      // Searching draws many frames with a moving pointer but no press, so the link is still
      // pending when the click comes.
      const auto at = button_at(ui, "##open_link_dialog", label, frame);
      ASSERT_TRUE(at) << label;
      ui.click(at->x, at->y);
    }
    ui.run_bare(4, frame);
    EXPECT_FALSE(state.pending_link);
    ASSERT_FALSE(notices.empty());
    if (way == Way::Cancel || way == Way::Escape) {
      EXPECT_EQ(notices.back(), "Link not opened");
    }
    if (way == Way::Copy) {
      EXPECT_EQ(notices.back(), "Link copied");
      EXPECT_EQ(ui.clipboard(), "https://x.invalid/page");
    }
    if (way == Way::Open) {
      EXPECT_EQ(args("xdg-open"), "https://x.invalid/page\n");
    } else {
      // Cancelling, copying and Escape must not start the opener at all.
      EXPECT_EQ(args("xdg-open"), std::nullopt);
    }
  }
}

TEST_F(LinkConfirmDrawn, ALongAddressWrapsWholeAndPushesTheButtonsDown) {
  std::map<std::size_t, float> heights;
  for (std::size_t n : {20u, 600u}) {
    test::UiHarness ui({.width = 1200, .height = 800});
    LinkState state{.pending_link = "https://x.invalid/" + std::string(n, 'a'), .notice = std::nullopt};
    // An automatically sized window follows its content a frame late, so the height is read after
    // three frames.
    ui.run_bare(3, [&] { confirm_open_link(state); });
    const ImGuiWindow* w = ImGui::FindWindowByName("##open_link_dialog");
    ASSERT_NE(w, nullptr);
    // A long address must not widen the dialog; it may only grow in height.
    EXPECT_FLOAT_EQ(w->Size.x, link_dialog_rect(1200, 800).width());
    heights[n] = w->Size.y;
    EXPECT_TRUE(state.pending_link);
  }
  // 600 characters at 12 points need several lines more in a 480-point column.
  EXPECT_GT(heights[600] - heights[20], 4 * 12.0f);
}

}  // namespace
}  // namespace drav::app
