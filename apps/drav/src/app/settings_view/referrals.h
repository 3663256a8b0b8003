#pragma once
// The Referrals page: the invite link, an invitation e-mail in the user's mail program and the
// road map of referral rewards.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drav/ui/painter.h"

namespace drav::app {

void invite_friend_card();

// The trimmed text has the shape of an e-mail address.
bool email_shape_ok(std::string_view text);
// Each byte but letters, digits, "-._~" and `kept` becomes "%XX".
std::string mailto_escape(std::string_view text, std::optional<char> kept);
// The invitation's "mailto:" link for the recipient (trimmed).
std::string invite_mail_link(std::string_view recipient);
// Hands the link to the mail program and tells the outcome in a notice.
void send_invitation(std::string_view recipient);
// One bow loop of the gift icon from the ribbon's top, 9 wide and 4 high, 11 points.
std::vector<ui::Vec2> gift_bow_points(ui::Vec2 ribbon_top, bool left);
// The six milestones, their reward boxes and the count "0", in an area from (left, top).
void paint_referral_roadmap(ui::Painter& p, float left, float top);

}  // namespace drav::app
