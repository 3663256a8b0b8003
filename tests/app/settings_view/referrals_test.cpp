// The Referrals page: the e-mail shape check, the mail link's escaping, Enter in the recipient
// box with a fake xdg-open, and the road map's geometry.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>

#include "app/settings_view/referrals.h"
#include "app/settings_view/widgets.h"
#include "app/window/toasts.h"
#include "drav/ui/color.h"
#include "drav/ui/painter.h"
#include "support/fake_opener.h"
#include "support/ui_harness.h"

namespace {

namespace app = drav::app;
namespace ui = drav::ui;

TEST(EmailShape, Table) {
  const std::pair<const char*, bool> cases[] = {
      {"ada@example.com", true},
      {"  ada.l+drav@mail.example.co.uk  ", true},
      {"", false},
      {"@", false},
      {"@example.com", false},
      {"ada@example", false},
      {"ada@.example.com", false},
      {"ada@example.com.", false},
      {"ada lovelace@example.com", false},
      {"ada@exa@mple.com", false},
      {"ada\u00a0l@example.com", false},
      {"ada@example\u3000.com", false},
  };
  for (auto [text, ok] : cases) EXPECT_EQ(app::email_shape_ok(text), ok) << text;
}

TEST(MailtoEscape, KeepsTheUnreservedAndTheKeptCharacter) {
  EXPECT_EQ(app::mailto_escape("a+b@c.d", '@'), "a%2Bb@c.d");
  EXPECT_EQ(app::mailto_escape("a@b", std::nullopt), "a%40b");
  EXPECT_EQ(app::mailto_escape("I've: /x-y_z.~", std::nullopt), "I%27ve%3A%20%2Fx-y_z.~");
  EXPECT_EQ(app::mailto_escape("\u00e9", std::nullopt), "%C3%A9");
}

TEST(InviteFriend, MailLink) {
  const std::string link = app::invite_mail_link(" ada+x@example.com ");
  EXPECT_TRUE(link.starts_with("mailto:ada%2Bx@example.com?subject=Try%20Drav&body="));
  const std::string body = link.substr(link.find("&body=") + 6);
  EXPECT_TRUE(body.starts_with("I%27ve%20been%20using%20Drav%2C%20")) << body;
  EXPECT_TRUE(body.ends_with("here%3A%20https%3A%2F%2Fdrav.dev%2Fdownload")) << body;
}

TEST(InviteFriend, BowLoopsAreHalfEllipsesFromTheRibbonTop) {
  for (bool left : {true, false}) {
    const auto pts = app::gift_bow_points({100, 50}, left);
    ASSERT_EQ(pts.size(), 11u);
    const float side = left ? -1.0f : 1.0f;
    EXPECT_NEAR(pts[0].x, 100, 1e-4);
    EXPECT_NEAR(pts[0].y, 50, 1e-4);
    EXPECT_NEAR(pts[5].x, 100 + side * 4.5f, 1e-4);
    EXPECT_NEAR(pts[5].y, 46, 1e-4);
    EXPECT_NEAR(pts[10].x, 100 + side * 9, 1e-4);
    EXPECT_NEAR(pts[10].y, 50, 1e-4);
  }
}

TEST(InviteFriend, RoadMapGeometry) {
  ui::RecordingPainter rec;
  ui::set_theme_mode(0);
  drav::test::UiHarness h;
  h.run(1, [&] { app::paint_referral_roadmap(rec, 10, 20); });
  const auto circles = rec.all<ui::CircleShape>();
  std::vector<ui::CircleShape> rings;
  for (const auto& c : circles)
    if (c.radius == 16) rings.push_back(c);
  ASSERT_EQ(rings.size(), 6u);
  for (int k = 0; k < 6; ++k) {
    EXPECT_FLOAT_EQ(rings[k].center.x, 27);
    EXPECT_FLOAT_EQ(rings[k].center.y, 20 + 34 + 68 * k);
    EXPECT_EQ(rings[k].stroke, (ui::Stroke{2, ui::rgb(0x9B, 0x9B, 0x9B)}));
  }
  // Dots every 4 points from y + 20 to y + 48 between the five pairs of rows.
  EXPECT_EQ(circles.size() - rings.size(), 5u * 8u);
  EXPECT_EQ(rec.all<ui::PolylineShape>().size(), 12u);
  std::string texts;
  for (const auto& t : rec.all<ui::TextShape>()) texts += t.text + "|";
  EXPECT_EQ(texts.substr(0, 15), "1|Coming soon|5");
  EXPECT_NE(texts.find("0|Current|referrals|"), std::string::npos) << texts;
  const auto boxes = rec.all<ui::RectShape>();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes[0].rect, (ui::Rect{{57, 26}, {133, 82}}));
}

class InviteFriendEnter : public drav::test::FakeOpenerTest {};

// Enter in the box with a valid address opens the mail program once and empties the box; Enter
// in the empty box does nothing.
TEST_F(InviteFriendEnter, SendsOnceAndEmptiesTheBox) {
  fake("xdg-open", 0);
  ui::set_theme_mode(0);
  drav::test::UiHarness h;
  ui::RecordingPainter rec;
  auto frame = [&] {
    rec.clear();
    app::SettingsPainterOverride o(&rec);
    app::invite_friend_card();
  };
  h.run(2, frame);
  // The recipient box: the second outlined 34-point box drawn (the first holds the link).
  std::vector<ui::Rect> boxes;
  for (const auto& r : rec.all<ui::RectShape>())
    if (r.rect.height() == 34 && r.rounding == 6 && r.stroke.width == 1) boxes.push_back(r.rect);
  ASSERT_GE(boxes.size(), 2u);
  const ui::Rect box = boxes[1];
  (void)drav::app::take_toasts();
  h.click(box.min.x + 30, box.center().y);
  h.run(3, frame);
  h.type_text("ada@example.com");
  h.run(2, frame);
  h.typed_key(ImGuiKey_Enter, "");
  h.run(3, frame);
  const auto args = this->args("xdg-open");
  ASSERT_TRUE(args);
  EXPECT_EQ(*args, app::invite_mail_link("ada@example.com") + "\n");
  const auto toasts = drav::app::take_toasts();
  EXPECT_NE(std::find(toasts.begin(), toasts.end(), "Opened your mail app with the invite"), toasts.end());
  std::filesystem::remove(dir_ / "xdg-open.args");
  // The box is empty now: another Enter sends nothing.
  h.click(box.min.x + 30, box.center().y);
  h.run(3, frame);
  h.typed_key(ImGuiKey_Enter, "");
  h.run(3, frame);
  EXPECT_FALSE(this->args("xdg-open"));
}

}  // namespace
