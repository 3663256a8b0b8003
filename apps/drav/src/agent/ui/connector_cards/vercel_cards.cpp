/*
 * Draws the Vercel cards from a JSON result. draw_vercel_card picks a branch by kind, writes the
 * header and then hands the data to a row function, a detail function or a short confirmation.
 * Lists go through rows_or_empty, and the detail functions start with the same row the lists use,
 * then add what only a single object shows. The functions ahead of the unnamed namespace turn
 * states, times and log counts into texts and tones without a CardUi. Rows and columns are scoped
 * objects, so the braces around them decide what shares a line.
 */
#include "agent/ui/connector_cards/vercel_cards.h"

#include <fmt/format.h>

#include "agent/relay_client/account/list_texts.h"
#include "agent/ui/connector_cards/card_families.h"
#include "agent/ui/connector_cards/card_format.h"
#include "agent/ui/helpers/text_format.h"
#include "drav/ui/widgets.h"

namespace drav::cards {

using ui::Rgba;

// Matches the upper-case states exactly and gives each its own word, so INITIALIZING reads
// "starting". An unknown state is lower-cased and muted, so a new one still shows up, only without
// a tone.
Badge vercel_state_pill(std::string_view state) {
  if (state.empty()) return {"\u2014", card_muted()};
  if (state == "READY") return {"ready", card_positive()};
  if (state == "ERROR") return {"error", card_negative()};
  if (state == "QUEUED") return {"queued", card_accent()};
  if (state == "BUILDING") return {"building", card_accent()};
  if (state == "INITIALIZING") return {"starting", card_accent()};
  if (state == "DELETED") return {"deleted", card_muted()};
  if (state == "CANCELED") return {"cancelled", card_muted()};
  return {ascii_lower(state), card_muted()};
}

std::string deployment_link(std::string_view url) {
  if (url.empty()) return {};
  if (url.starts_with("http")) return std::string(url);
  return fmt::format("https://{}", url);
}

// Each part stays empty when its fields are missing. The clock is passed in, so the date text does
// not depend on a hidden time source.
std::string deployment_facts(const json::Value& d, const core::Clock& clock) {
  std::string when;
  if (const json::Value* c = json_member(d, "created_at")) when = format_card_date(*c, clock);
  std::string built;
  const auto created = json_number(d, "created_at"), ready = json_number(d, "ready_at");
  // The build time needs both ends in order. A ready time before the creation time would give a
  // negative span, which cannot be cast to an unsigned count, so the part is left out. Times of
  // 1000 and 1042 give 42 seconds.
  if (created && ready && *ready >= *created) {
    // Seconds as a saturating cast: a build time beyond the counter's range reads as its end.
    const double secs = *ready - *created;
    // Casting a double outside the target's range is undefined in C++, so the limit is tested
    // first. The literal rounds up to 2 to the power of 64, and any double below that fits.
    built = "built in " + agent::format_run_time(secs >= 18446744073709551615.0 ? UINT64_MAX : std::uint64_t(secs));
  }
  return join_dot({json_text(d, "creator"), when, built});
}

// 240 lines and 3 errors give "240 lines · 3 errors"; without errors only the line count remains.
std::string build_log_subtitle(std::size_t lines, double errors) {
  // Written as a negated comparison so that NaN becomes zero along with negative numbers. The
  // upper limit lies a little below INT64_MAX, which keeps the cast in range, and a fraction such
  // as 0.5 is cut to zero.
  const std::int64_t e = !(errors > 0) ? 0 : errors >= 9.2e18 ? INT64_MAX : std::int64_t(errors);
  return fmt::format("{} lines{}", lines, e > 0 ? fmt::format(" \u00B7 {} errors", e) : std::string());
}

Rgba log_line_colour(std::string_view type) {
  if (type == "command") return card_strong();
  if (type == "error" || type == "fatal" || type == "stderr") return card_negative();
  return card_secondary();
}

namespace {

// Removes the scheme as often as it is repeated, so project_row can put it back exactly once on
// the link and show the bare host as its text.
std::string strip_https(std::string_view url) {
  while (url.starts_with("https://")) url.remove_prefix(8);
  return std::string(url);
}

void pill(CardUi& ui, const Badge& b) { card_tone_pill(ui, b.text, b.colour); }

void account_row(CardUi& ui, const json::Value& r) {
  CardRow row(ui);
  card_value(ui, json_text(r, "username"));
  if (auto v = json_text(r, "name"); !v.empty()) card_label(ui, v);
  if (auto v = json_text(r, "email"); !v.empty()) card_chip(ui, v);
}

void team_row(CardUi& ui, const json::Value& t) {
  CardRow row(ui);
  card_value(ui, json_text(t, "name"));
  card_chip(ui, json_text(t, "slug"));
  card_code_chip(ui, json_text(t, "id"));
}

// Two lines in one column: the inner braces end the first row before the second opens.
void project_row(CardUi& ui, const json::Value& p) {
  CardColumn col(ui);
  {
    CardRow line(ui);
    card_value(ui, json_text(p, "name"));
    if (auto v = json_text(p, "framework"); !v.empty()) card_chip(ui, v);
    if (auto v = json_text(p, "production_state"); !v.empty()) pill(ui, vercel_state_pill(v));
  }
  CardRow line(ui, 6.0f);
  if (auto url = json_text(p, "production_url"); !url.empty()) {
    const std::string shown = strip_https(url);
    card_link(ui, shown, "https://" + shown, ui::proportional_font(11.5f));
  }
  if (auto v = json_text(p, "repo"); !v.empty()) card_code_chip(ui, v);
  if (auto v = json_text(p, "production_branch"); !v.empty()) card_chip(ui, v);
  if (auto when = member_date_text(ui, p, "updated_at"); !when.empty()) card_label(ui, "updated " + when);
}

// The pill stands to the left of a column that holds the link, the commit and the facts. The
// column is declared after the row, so it is closed first, as the nesting needs.
void deployment_row(CardUi& ui, const json::Value& d) {
  CardRow row(ui);
  pill(ui, vercel_state_pill(json_text(d, "state")));
  CardColumn col(ui);
  {
    CardRow line(ui);
    const std::string_view url = json_text(d, "url");
    card_link(ui, url, deployment_link(url), ui::bold_font(12.5f));
    if (auto v = json_text(d, "target"); !v.empty()) card_chip(ui, v);
  }
  {
    CardRow line(ui, 4.0f);
    if (auto v = json_text(d, "branch"); !v.empty()) card_code_chip(ui, v);
    if (auto v = json_text(d, "commit"); !v.empty()) card_code_chip(ui, v);
    if (auto v = json_text(d, "commit_message"); !v.empty()) card_label(ui, v);
  }
  if (const std::string facts = deployment_facts(d, ui.clock()); !facts.empty()) card_label(ui, facts);
}

// Also drawn for new, redeployed and cancelled deployments, so each added part must cope with a
// missing field.
void deployment_detail(CardUi& ui, const json::Value& d) {
  deployment_row(ui, d);
  if (auto err = json_text(d, "error"); !err.empty()) {
    const BoxLine line{std::string(err), ui::proportional_font(12.0f), card_negative()};
    card_box(ui, std::span(&line, 1), card_negative().faded(0.12f));
  }
  // The aliases are gathered before anything is drawn, so that an array without strings does not
  // leave a lone "Aliases" label. The vector holds views, not copies, so the JSON must outlive it.
  std::vector<std::string_view> aliases;
  for (const json::Value& a : json_list(d, "aliases"))
    if (a.is_string()) aliases.push_back(json_text_of(a));
  if (!aliases.empty()) {
    CardRow row(ui, 6.0f);
    card_label(ui, "Aliases");
    // At most six links are drawn; further aliases are dropped without a note.
    for (std::size_t i = 0; i < aliases.size() && i < 6; ++i)
      card_link(ui, aliases[i], fmt::format("https://{}", aliases[i]), ui::proportional_font(11.5f));
  }
  if (auto url = json_text(d, "inspector_url"); !url.empty()) card_link(ui, "Open in Vercel", url, ui::proportional_font(11.0f));
}

void project_detail(CardUi& ui, const json::Value& p) {
  project_row(ui, p);
  std::string created;
  if (const json::Value* c = json_member(p, "created_at")) created = format_card_day(*c);
  // All six cells are passed on even when a field is missing, so the grid keeps its shape of two
  // rows of three.
  const CardStat stats[] = {{"root directory", std::string(json_text(p, "root_directory"))},
                            {"node", std::string(json_text(p, "node_version"))},
                            {"build command", std::string(json_text(p, "build_command"))},
                            {"output", std::string(json_text(p, "output_directory"))},
                            {"id", std::string(json_text(p, "id"))},
                            {"created", created}};
  card_stat_grid(ui, stats, 3);
  if (const auto latest = json_list(p, "latest_deployments"); !latest.empty()) {
    card_label(ui, "Latest deployments");
    draw_row_list(ui, latest, deployment_row);
  }
}

void variable_key(CardUi& ui, const json::Value& v) {
  card_styled(ui, json_text(v, "key"), ui::monospace_font(12.0f), card_strong());
}

// Reads the key, targets, type and branch, and no value, in keeping with the note under the list.
void variable_row(CardUi& ui, const json::Value& v) {
  CardRow row(ui);
  variable_key(ui, v);
  for (const json::Value& t : json_list(v, "target"))
    if (t.is_string()) card_chip(ui, json_text_of(t));
  // Only the type "plain" is muted; every other type gets the accent tone.
  if (auto type = json_text(v, "type"); !type.empty()) card_tone_pill(ui, type, type == "plain" ? card_muted() : card_accent());
  if (auto b = json_text(v, "git_branch"); !b.empty()) card_code_chip(ui, b);
}

void domain_row(CardUi& ui, const json::Value& d) {
  CardRow row(ui);
  const std::string_view name = json_text(d, "name");
  card_link(ui, name, fmt::format("https://{}", name), ui::bold_font(12.5f));
  // Anything but a true "verified", including a missing member, counts as unverified.
  if (json_true(d, "verified")) card_tone_pill(ui, "verified", card_positive());
  else card_tone_pill(ui, "unverified", card_pink());
  if (auto r = json_text(d, "redirect"); !r.empty()) card_label(ui, fmt::format("\u2192 {}", r));
  if (auto b = json_text(d, "git_branch"); !b.empty()) card_code_chip(ui, b);
}

void alias_row(CardUi& ui, const json::Value& a) {
  CardRow row(ui);
  const std::string_view alias = json_text(a, "alias");
  card_link(ui, alias, fmt::format("https://{}", alias), ui::proportional_font(12.5f));
  if (auto d = json_text(a, "deployment"); !d.empty()) card_code_chip(ui, d);
  if (auto when = member_date_text(ui, a, "created_at"); !when.empty()) card_label(ui, when);
}

// For actions that leave no object to describe: a pill with the outcome and a chip with the id it
// applied to.
void confirmation(CardUi& ui, std::string_view pill_text, Rgba colour, std::string_view chip_text) {
  CardRow row(ui);
  card_tone_pill(ui, pill_text, colour);
  card_code_chip(ui, chip_text);
}

// An empty message means that nothing is drawn for an empty list. Teams and aliases use this, as
// their header already shows a count of 0.
void rows_or_empty(CardUi& ui, std::span<const json::Value> items,
                   void (*row)(CardUi&, const json::Value&), std::string_view empty) {
  if (items.empty()) {
    if (!empty.empty()) card_label(ui, empty);
    return;
  }
  draw_row_list(ui, items, row);
}

void build_log(CardUi& ui, const json::Value& r) {
  const auto lines = json_list(r, "lines");
  const std::size_t n = lines.size();
  std::vector<BoxLine> box;
  // Only the last 120 lines are put in the box, and this note stands for the rest: 300 lines give
  // "… 180 earlier lines".
  if (n > 120) box.push_back(BoxLine{fmt::format("\u2026 {} earlier lines", n - 120), ui::proportional_font(10.5f), card_muted()});
  // The size is unsigned, so n - 120 would wrap for a short log; hence the test. With 300 lines
  // the loop runs from 180 to 299, with 50 from 0 to 49.
  for (std::size_t i = n > 120 ? n - 120 : 0; i < n; ++i)
    box.push_back(BoxLine{std::string(json_text(lines[i], "text")), ui::monospace_font(10.5f),
                          log_line_colour(json_text(lines[i], "type"))});
  card_box(ui, box, card_box_fill());
  card_showing_line(ui, n, json_number(r, "total_seen"));
}

// Counts the entries in the result itself, so the header matches the rows drawn below it.
std::string count_of(const json::Value& r, std::string_view list) { return std::to_string(json_list(r, list).size()); }

}  // namespace

// A kind that is not listed draws nothing, not even a header.
void draw_vercel_card(const CardContext& ctx, std::string_view kind) {
  CardUi& ui = ctx.ui;
  const json::Value& r = ctx.result;
  const std::string project(json_text(r, "project"));
  auto header = [&ui](std::string_view title, std::string_view subtitle) { card_header(ui, "vercel", title, subtitle); };

  if (kind == "vc.user") {
    header("Vercel account", "");
    account_row(ui, r);
  } else if (kind == "vc.teams") {
    header("Teams", count_of(r, "teams"));
    rows_or_empty(ui, json_list(r, "teams"), team_row, "");
  } else if (kind == "vc.projects") {
    header("Projects", count_of(r, "projects"));
    rows_or_empty(ui, json_list(r, "projects"), project_row, "No projects.");
  } else if (kind == "vc.project" || kind == "vc.project_created") {
    header(kind == "vc.project" ? "Project" : "Project created", "");
    project_detail(ui, r);
  } else if (kind == "vc.deployments") {
    header("Deployments", project);
    rows_or_empty(ui, json_list(r, "deployments"), deployment_row, "No deployments.");
  } else if (kind == "vc.deployment") {
    // The same kind serves a deployment just started and one looked up; only the title tells them
    // apart.
    header(json_true(r, "created") ? "Deploying" : "Deployment", json_text(r, "id"));
    deployment_detail(ui, r);
  } else if (kind == "vc.redeployed") {
    const json::Value* d = json_member(r, "deployment");
    // Stands in when "deployment" is missing or not an object. Being static, it lets the reference
    // below bind to either choice without a copy.
    static const json::Value kEmpty = json::Value::object();
    const json::Value& dep = d && d->is_object() ? *d : kEmpty;
    header("Redeploying", json_text(dep, "id"));
    deployment_detail(ui, dep);
  } else if (kind == "vc.cancelled") {
    header("Deployment cancelled", json_text(r, "id"));
    deployment_detail(ui, r);
  } else if (kind == "vc.promoted") {
    header("Promoted to production", project);
    confirmation(ui, "promoted", card_positive(), json_text(r, "deployment"));
  } else if (kind == "vc.deleted") {
    header("Deployment deleted", "");
    confirmation(ui, "deleted", card_muted(), json_text(r, "deployment"));
  } else if (kind == "vc.logs") {
    // A missing error count is taken as zero, which drops the errors part of the subtitle.
    header("Build log", build_log_subtitle(json_list(r, "lines").size(), json_number(r, "errors").value_or(0)));
    build_log(ui, r);
  } else if (kind == "vc.env") {
    header("Environment variables", project);
    rows_or_empty(ui, json_list(r, "vars"), variable_row, "No variables.");
    // Drawn under an empty list too, since it holds for the card as a whole.
    card_label(ui, "Values are never shown or read back.");
  } else if (kind == "vc.env_set") {
    header("Variable saved", project);
    {
      CardRow row(ui);
      card_tone_pill(ui, "saved", card_positive());
      variable_key(ui, r);
      for (const json::Value& t : json_list(r, "target"))
        if (t.is_string()) card_chip(ui, json_text_of(t));
      card_chip(ui, json_text(r, "type"));
    }
    card_label(ui, "The value was sent to Vercel and is not shown here.");
  } else if (kind == "vc.env_deleted") {
    header("Variable deleted", project);
    confirmation(ui, "deleted", card_muted(), json_text(r, "env_id"));
  } else if (kind == "vc.domains") {
    header("Domains", project);
    rows_or_empty(ui, json_list(r, "domains"), domain_row, "No domains.");
  } else if (kind == "vc.domain_added") {
    header("Domain added", project);
    {
      CardRow row(ui);
      card_value(ui, json_text(r, "name"));
      if (json_true(r, "verified")) card_tone_pill(ui, "verified", card_positive());
      else card_tone_pill(ui, "needs DNS verification", card_pink());
    }
    // The box appears only when there are records to set. Their lines are joined by newlines
    // placed before each one but the first, so the text does not end in an empty line.
    if (const auto records = json_list(r, "verification"); !records.empty()) {
      std::string text;
      for (const json::Value& v : records) {
        if (!text.empty()) text += '\n';
        text += relay::domain_verification_line(v);
      }
      card_log_box(ui, text, 6);
    }
  } else if (kind == "vc.domain_removed") {
    header("Domain removed", project);
    CardRow row(ui);
    card_tone_pill(ui, "removed", card_muted());
    card_value(ui, json_text(r, "domain"));
  } else if (kind == "vc.aliases") {
    header("Aliases", count_of(r, "aliases"));
    rows_or_empty(ui, json_list(r, "aliases"), alias_row, "");
  }
}

}  // namespace drav::cards
