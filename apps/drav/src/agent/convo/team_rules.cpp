/*
 * Joins the team's items of kind "rules", in mirror order, into one text with a heading per item,
 * and cuts it at a fixed length.
 */
#include "agent/convo/team_rules.h"

#include <fmt/format.h>

#include "agent/relay_client/team_shared/team_shared.h"
#include "drav/core/json/value.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"

namespace drav::agent {

std::pair<std::string, std::string> team_rules_text() {
  // Holding this pointer keeps the mirror alive while the views below point into it, even if a new
  // one is published meanwhile.
  const auto snapshot = relay::team_shared_items();
  if (!snapshot) return {};
  const relay::Mirror* mirror = &snapshot->mirror;
  std::string rules;
  for (const auto& item : mirror->items) {
    if (item.kind != "rules") continue;
    std::string_view text;
    const json::Value& body = item.body.get();
    if (body.is_object())
      if (auto it = body.find("markdown"); it != body.end() && it->is_string())
        text = it->get_ref<const std::string&>();
    text = core::trim(text);
    if (text.empty()) continue;
    if (!rules.empty()) rules += "\n\n";
    rules += "## ";
    rules += item.name;
    rules += "\n\n";
    rules += text;
  }
  // The limit counts characters while resize takes bytes, hence the size of the truncated text.
  // The notice comes on top of the limit.
  if (core::char_count(rules) > kTeamRulesMaxChars) {
    rules.resize(core::truncate_chars(rules, kTeamRulesMaxChars).size());
    rules += fmt::format("\n\n[The team's rules are longer than {} characters; the rest was cut here.]",
                         kTeamRulesMaxChars);
  }
  return {mirror->team_name, std::move(rules)};
}

}  // namespace drav::agent
