// The live picture's input and scrollbar: the rules as tables, and the toolkit's real events in
// the headless harness turned into the session's commands.
#include "tools/preview_input.h"

#include <imgui.h>

#include <gtest/gtest.h>

#include "support/ui_harness.h"

namespace drav::tools {
namespace {

namespace lp = live_preview;

TEST(PreviewInput, KeyTable) {
  using pane::Key;
  const pane::KeyMods none{}, ctrl{true, false, false}, ctrl_shift{true, true, false};
  struct Row {
    Key key;
    pane::KeyMods mods;
    std::optional<PreviewKeyName> want;
  };
  // Letters count only with Ctrl and are named in lower case even when Shift is held. A plain A,
  // Space or Comma gives nothing, since ordinary characters reach the page as typed text and would
  // otherwise arrive twice. Enter is the one row that carries text of its own.
  const Row rows[] = {
      {Key::Down, none, PreviewKeyName{"ArrowDown", "ArrowDown", {}, 40}},
      {Key::Left, none, PreviewKeyName{"ArrowLeft", "ArrowLeft", {}, 37}},
      {Key::Right, none, PreviewKeyName{"ArrowRight", "ArrowRight", {}, 39}},
      {Key::Up, none, PreviewKeyName{"ArrowUp", "ArrowUp", {}, 38}},
      {Key::Escape, none, PreviewKeyName{"Escape", "Escape", {}, 27}},
      {Key::Tab, none, PreviewKeyName{"Tab", "Tab", {}, 9}},
      {Key::Backspace, none, PreviewKeyName{"Backspace", "Backspace", {}, 8}},
      {Key::Enter, none, PreviewKeyName{"Enter", "Enter", std::string("\r"), 13}},
      {Key::Delete, none, PreviewKeyName{"Delete", "Delete", {}, 46}},
      {Key::Home, none, PreviewKeyName{"Home", "Home", {}, 36}},
      {Key::End, none, PreviewKeyName{"End", "End", {}, 35}},
      {Key::PageUp, none, PreviewKeyName{"PageUp", "PageUp", {}, 33}},
      {Key::PageDown, none, PreviewKeyName{"PageDown", "PageDown", {}, 34}},
      {Key::A, ctrl, PreviewKeyName{"a", "KeyA", {}, 65}},
      {Key::Z, ctrl_shift, PreviewKeyName{"z", "KeyZ", {}, 90}},
      {Key::A, none, std::nullopt},
      {Key::Space, none, std::nullopt},
      {Key::Num1, ctrl, std::nullopt},
      {Key::F5, none, std::nullopt},
      {Key::Comma, none, std::nullopt},
  };
  for (const auto& r : rows) EXPECT_EQ(preview_key_name(r.key, r.mods), r.want) << int(r.key);
  // The result is a bit mask: Ctrl is 2, Shift is 8 and the third flag is 1, so all three give 11.
  EXPECT_EQ(preview_modifiers({true, true, true}), 11u);
  EXPECT_EQ(preview_modifiers(ctrl), 2u);
}

TEST(PreviewInput, ClickCountsAndWheel) {
  std::optional<ClickMemory> last;
  std::vector<std::uint32_t> counts;
  const std::pair<double, ui::Vec2> presses[] = {{0.0, {10, 10}}, {0.3, {10, 10}}, {0.6, {11, 12}},
                                                  {0.9, {10, 10}}, {1.2, {16, 10}}, {1.3, {16, 14.9f}},
                                                  {2.0, {16, 14.9f}}};
  for (const auto& [t, p] : presses) {
    const auto c = next_click_count(last, t, p);
    counts.push_back(c);
    // Each press replaces the remembered one, so time and distance are measured from the previous
    // press, not from the first of the series. The third press comes 0.6 s after the first but 0.3
    // s after the second, and still counts.
    last = ClickMemory{t, p, c};
  }
  // 1, 2, 3, then 1 again; 6 points away starts over; 4.9 points is still near; 0.7 s is too late.
  EXPECT_EQ(counts, (std::vector<std::uint32_t>{1, 2, 3, 1, 1, 2, 1}));
  // The sign is turned round because a positive wheel value means up while a positive page delta
  // means down. One line is 100, one page is the height passed in (640), and points are taken one
  // to one.
  const auto lines = preview_wheel_delta(WheelUnit::Lines, {0, 1}, 640);
  EXPECT_EQ(lines.x, -0.0f);
  EXPECT_EQ(lines.y, -100.0f);
  EXPECT_EQ(preview_wheel_delta(WheelUnit::Pages, {0, 1}, 640).y, -640.0f);
  EXPECT_EQ(preview_wheel_delta(WheelUnit::Points, {2, -3}, 640), (ui::Vec2{-2, 3}));
  EXPECT_EQ(page_point({{100, 50}, {500, 350}}, {120, 60}), (ui::Vec2{20, 10}));
  // Points outside are clamped to the picture after its origin is subtracted: x is 700 - 100 =
  // 600, cut to the width of 400, and y is 10 - 50 = -40, raised to 0.
  EXPECT_EQ(page_point({{100, 50}, {500, 350}}, {700, 10}), (ui::Vec2{400, 0}));
}

TEST(PreviewScrollbar, Geometry) {
  // A strip whose track is 300 long: 2 in from either end.
  const ui::Rect strip{{0, 100}, {13, 404}};
  // The thumb takes the visible share of the track: 300 * 500 / 2000 = 75. The furthest scroll is
  // content minus viewport, 2000 - 500 = 1500.
  auto g = scrollbar_geometry(strip, {0, 500, 2000});
  EXPECT_EQ(g.track_top, 102.0f);
  EXPECT_EQ(g.track_length, 300.0f);
  EXPECT_EQ(g.thumb_length, 75.0f);
  EXPECT_EQ(g.max_scroll, 1500.0f);
  // The share alone would be 300 * 500 / 100000 = 1.5, too small to grab, so the minimum length of
  // 28 applies.
  EXPECT_EQ(scrollbar_geometry(strip, {0, 500, 100000}).thumb_length, 28.0f);
  g = scrollbar_geometry(strip, {750, 500, 2000});
  EXPECT_EQ(g.fraction, 0.5f);
  // The thumb's top travels over the track less its own length, 300 - 75 = 225. Half way is 112.5
  // below the track's top.
  EXPECT_EQ(g.thumb_top, 102.0f + 0.5f * 225.0f);
  // Drags: the thumb's top at the track's end is the end of the page.
  EXPECT_EQ(scroll_for_drag(g, 102.0f + 225.0f + 10.0f, 10.0f), 1500.0f);
  // The second argument is the pointer's height and the third is where on the thumb it was
  // grabbed. Here the thumb's top would land above the track, so the result is held at 0.
  EXPECT_EQ(scroll_for_drag(g, 0.0f, 10.0f), 0.0f);
  // 90 of the 225 points of travel is 0.4, and 0.4 * 1500 = 600.
  EXPECT_EQ(scroll_for_drag(g, 102.0f + 90.0f, 0.0f), 600.0f);
  // Track clicks: a viewport at a time, within the page.
  EXPECT_EQ(scroll_for_track_click(g, {750, 500, 2000}, 110), 250.0f);
  // The thumb's top is at 102 + 0.2 * 225 = 147, so 101 is above it and scrolls back. 300 - 500
  // would be negative and is held at 0.
  EXPECT_EQ(scroll_for_track_click(scrollbar_geometry(strip, {300, 500, 2000}), {300, 500, 2000}, 101), 0.0f);
  EXPECT_EQ(scroll_for_track_click(scrollbar_geometry(strip, {1400, 500, 2000}), {1400, 500, 2000}, 103),
            900.0f);
  auto low = scrollbar_geometry(strip, {1200, 500, 2000});
  EXPECT_EQ(scroll_for_track_click(low, {1200, 500, 2000}, 103), 700.0f);
  EXPECT_EQ(scroll_for_track_click(scrollbar_geometry(strip, {100, 500, 2000}), {100, 500, 2000}, 400), 600.0f);
  // Going forward from 1300 by 500 gives 1800, which is held at the furthest scroll, 1500.
  EXPECT_EQ(scroll_for_track_click(scrollbar_geometry(strip, {1300, 500, 2000}), {1300, 500, 2000}, 403), 1500.0f);
  // At 1300 the thumb covers about 297 to 372, so a press at 300 hits the thumb itself. That
  // starts a drag, not a jump, hence no value.
  EXPECT_EQ(scroll_for_track_click(scrollbar_geometry(strip, {1300, 500, 2000}), {1300, 500, 2000}, 300), std::nullopt);
  EXPECT_EQ(preview_scrollbar_strip({{100, 50}, {500, 350}}), (ui::Rect{{486, 52}, {499, 348}}));
  // An overflow of one point is ignored, so rounding in the page's height does not bring up a bar;
  // 1.5 points is enough.
  EXPECT_FALSE(preview_needs_scrollbar(PreviewScroll{0, 500, 501}));
  EXPECT_TRUE(preview_needs_scrollbar(PreviewScroll{0, 500, 501.5f}));
  EXPECT_FALSE(preview_needs_scrollbar(std::nullopt));
}

TEST(PreviewInput, FitTextToWidth) {
  test::UiHarness h;
  std::string wide, narrow, whole;
  h.run(1, [&] {
    whole = fit_text_to_width("http://localhost:3000/", ui::FontId{}, 10000);
    narrow = fit_text_to_width("http://localhost:3000/", ui::FontId{}, 1);
    wide = fit_text_to_width("http://localhost:3000/some/long/path", ui::FontId{}, 80);
  });
  EXPECT_EQ(whole, "http://localhost:3000/");
  EXPECT_EQ(narrow, "…");
  ASSERT_TRUE(wide.ends_with("…"));
  // The ellipsis takes three bytes in UTF-8. Cutting them off leaves the kept text, which must be
  // an unbroken start of the address.
  EXPECT_TRUE(std::string("http://localhost:3000/some/long/path").starts_with(wide.substr(0, wide.size() - 3)));
  EXPECT_LT(wide.size(), std::string("http://localhost:3000/some/long/path").size());
}

// The picture at (100, 100)-(500, 400) in the harness window, with a scrollbar strip.
struct PictureRig {
  // The test's end of the command channel: whatever the input code sends to the session is read
  // from here.
  core::Receiver<lp::PreviewCommand> commands;
  std::optional<lp::LivePreview> live;
  PreviewInputMemory memory;
  PreviewScroll scroll{0, 300, 3000};
  std::vector<pane::InputEvent> keys;
  bool focused = false;
  const ui::Rect picture{{100, 100}, {500, 400}};

  PictureRig() {
    auto [tx, rx] = core::unbounded_channel<lp::PreviewCommand>();
    auto [etx, erx] = core::unbounded_channel<lp::PreviewEvent>();
    commands = std::move(rx);
    live.emplace(std::move(tx), std::move(erx), "http://localhost/", lp::PreviewSize{400, 300, 1.0f});
  }
  void frame() {
    const ui::Rect strip = preview_scrollbar_strip(picture);
    // Pointer input is told the strip as well, so that it can leave presses there to the scrollbar
    // call that follows. Both calls must get the same strip, or a press could go to both or to
    // neither. Keys are offered for one frame and then cleared.
    focused = preview_pointer_input(memory, *live, picture, strip, keys);
    preview_scrollbar(memory, *live, strip, scroll);
    keys.clear();
  }
  // Empties the channel, so each call returns only what was sent since the last one. Commands
  // other than input are dropped on the way.
  std::vector<lp::PreviewInput> inputs() {
    std::vector<lp::PreviewInput> out;
    while (auto c = commands.try_recv())
      if (auto* i = std::get_if<lp::command::Input>(&*c)) out.push_back(i->input);
    return out;
  }
};

template <class T>
std::vector<T> only(const std::vector<lp::PreviewInput>& in) {
  std::vector<T> out;
  for (const auto& i : in)
    if (auto* t = std::get_if<T>(&i)) out.push_back(*t);
  return out;
}

TEST(PreviewInput, PointerOnThePicture) {
  test::UiHarness h;
  PictureRig rig;
  const auto draw = [&] { rig.frame(); };
  h.move_mouse(150, 120);
  h.move_mouse(200, 150);
  // ImGui may spread queued mouse events over several frames, so the tests run more frames than
  // the number of events seems to need.
  h.run(3, draw);
  auto moves = only<lp::input::MouseMove>(rig.inputs());
  ASSERT_FALSE(moves.empty());
  // Positions are sent relative to the picture: (200, 150) less its corner at (100, 100).
  EXPECT_EQ(moves.back().x, 100.0f);
  EXPECT_EQ(moves.back().y, 50.0f);
  EXPECT_FALSE(moves.back().held);

  // A right press with Ctrl and Shift held.
  h.modifiers(ImGuiMod_Ctrl | ImGuiMod_Shift, true);
  h.click_button(200, 150, 1);
  h.modifiers(ImGuiMod_Ctrl | ImGuiMod_Shift, false);
  h.run(6, draw);
  auto buttons = only<lp::input::MouseButton>(rig.inputs());
  ASSERT_EQ(buttons.size(), 2u);
  EXPECT_EQ(buttons[0].button, 1);
  EXPECT_TRUE(buttons[0].pressed);
  // Ctrl (2) plus Shift (8).
  EXPECT_EQ(buttons[0].modifiers, 10u);
  EXPECT_EQ(buttons[0].click_count, 1u);
  auto cmd = lp::cdp_dispatch_input(buttons[0]);
  // The protocol's "buttons" is a mask of held buttons, not an index: the right button has index 1
  // but mask value 2.
  EXPECT_EQ(cmd.params.get()["buttons"], 2);
  EXPECT_FALSE(buttons[1].pressed);
  EXPECT_TRUE(rig.focused);

  // A press on the scrollbar strip is not the page's; a drag from the picture out keeps coming, clamped.
  h.click(492, 200);
  h.run(4, draw);
  EXPECT_TRUE(only<lp::input::MouseButton>(rig.inputs()).empty());
  h.move_mouse(300, 300);
  h.mouse_button(0, true);
  h.move_mouse(700, 50);
  h.mouse_button(0, false);
  h.run(6, draw);
  auto in = rig.inputs();
  auto drag_moves = only<lp::input::MouseMove>(in);
  ASSERT_FALSE(drag_moves.empty());
  EXPECT_TRUE(drag_moves.back().held);
  // The pointer left at (700, 50). Relative to the picture that is (600, -50), clamped to its
  // right edge and top. The release is sent as well, since without it the page would believe the
  // button is still down.
  EXPECT_EQ(drag_moves.back().x, 400.0f);
  EXPECT_EQ(drag_moves.back().y, 0.0f);
  auto rel = only<lp::input::MouseButton>(in);
  ASSERT_EQ(rel.size(), 2u);
  EXPECT_FALSE(rel[1].pressed);
  EXPECT_EQ(rel[1].x, 400.0f);
  EXPECT_EQ(rel[1].y, 0.0f);

  // A wheel notch towards the user scrolls the page down by 100.
  h.move_mouse(200, 200);
  h.wheel(-1);
  h.run(3, draw);
  auto wheels = only<lp::input::Wheel>(rig.inputs());
  ASSERT_EQ(wheels.size(), 1u);
  EXPECT_EQ(wheels[0].delta_y, 100.0f);
  EXPECT_EQ(wheels[0].x, 100.0f);
}

TEST(PreviewInput, KeysOnlyWithFocus) {
  test::UiHarness h;
  PictureRig rig;
  const auto draw = [&] { rig.frame(); };
  rig.keys = {pane::InputEvent::press(pane::Key::A, {true, false, false}), pane::InputEvent::typed("a")};
  // Nothing has been clicked yet, so the keys must not reach the page; the frame clears them, so
  // they cannot turn up after the click either.
  h.run(1, draw);
  EXPECT_TRUE(rig.inputs().empty());
  h.click(200, 200);
  h.run(4, draw);
  (void)rig.inputs();
  ASSERT_TRUE(rig.focused);
  rig.keys = {pane::InputEvent::press(pane::Key::A, {true, false, false}), pane::InputEvent::typed("a"),
              pane::InputEvent::press(pane::Key::A), pane::InputEvent::press(pane::Key::Enter),
              pane::InputEvent::paste("pasted"), pane::InputEvent::copy()};
  h.run(1, draw);
  auto in = rig.inputs();
  auto keys = only<lp::input::Key>(in);
  // Six events give two keys and two texts. Ctrl+A and Enter go as keys, the typed and pasted
  // strings as text, while the plain A press and the copy send neither.
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].key, "a");
  EXPECT_EQ(keys[0].code, "KeyA");
  EXPECT_EQ(keys[0].virtual_key, 65u);
  EXPECT_EQ(keys[0].modifiers, 2u);
  EXPECT_EQ(keys[1].key, "Enter");
  auto texts = only<lp::input::Text>(in);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].text, "a");
  EXPECT_EQ(texts[1].text, "pasted");
  // A press outside the picture takes the keys back.
  h.click(700, 600);
  h.run(4, draw);
  EXPECT_FALSE(rig.focused);
}

TEST(PreviewScrollbar, DragAndTrackClicks) {
  test::UiHarness h;
  PictureRig rig;
  const auto draw = [&] { rig.frame(); };
  // Strip (486, 102)-(499, 398): track 102..396, 294 long; thumb 29.4 long at the top.
  h.click(492, 300);
  h.run(4, draw);
  auto scrolls = only<lp::input::ScrollTo>(rig.inputs());
  // The press lies below the thumb, so it moves by one viewport: 0 + 300.
  ASSERT_EQ(scrolls.size(), 1u);
  EXPECT_EQ(scrolls[0].y, 300.0f);
  // The scrollbar updates the local position itself, without waiting for the page to report it, so
  // the next press works from the new place.
  EXPECT_EQ(rig.scroll.scroll_y, 300.0f);
  // Grab the thumb by its top and drag it to the track's end.
  const auto g = scrollbar_geometry(preview_scrollbar_strip(rig.picture), rig.scroll);
  // The geometry was taken after the track click, so the grab point matches where the thumb now
  // stands.
  h.move_mouse(492, g.thumb_top + 1);
  h.mouse_button(0, true);
  h.move_mouse(492, 398 + 50);
  h.mouse_button(0, false);
  h.run(6, draw);
  scrolls = only<lp::input::ScrollTo>(rig.inputs());
  ASSERT_FALSE(scrolls.empty());
  // The pointer ends past the strip, and the result is held at the furthest scroll, 3000 - 300 =
  // 2700.
  EXPECT_EQ(scrolls.back().y, 2700.0f);
  EXPECT_EQ(rig.scroll.scroll_y, 2700.0f);
}

}  // namespace
}  // namespace drav::tools
