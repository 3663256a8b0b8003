/*
 * Draws the cards for results whose kind starts with "gh.". draw_github_card asks github_titles
 * for the header, then a chain of branches on the same kind draws the body out of small row
 * functions, many of them shared between a list and its single-item card. The rows read members
 * straight from the JSON and leave out what is absent, so a partial result still gives a card.
 * Layout follows object lifetime: a CardRow or CardColumn is in force until its scope ends, so the
 * braces and the order of declarations decide what sits beside or below what. A new kind needs
 * both a title and a body branch.
 */
#include "agent/ui/connector_cards/github_cards.h"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "agent/ui/connector_cards/card_families.h"
#include "agent/relay_client/account/list_texts.h"
#include "agent/ui/connector_cards/card_format.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "drav/ui/widgets.h"

namespace drav::cards {

using ui::Rgba;

// The match is exact and case-sensitive, so "Open" or a state not listed here gets the muted
// colour and not an error.
Rgba github_state_color(std::string_view state) {
  if (state == "open") return card_positive();
  if (state == "merged") return card_purple();
  if (state == "closed") return card_negative();
  return card_muted();
}

// The conclusion counts only once the status is "completed". A completed run with the conclusion
// "cancelled" gets a muted "cancelled" badge, while a "queued" run shows its status as it stands,
// whatever conclusion comes with it.
Badge run_status_badge(std::string_view status, std::string_view conclusion) {
  if (status == "in_progress") return {"running", card_accent()};
  if (status == "completed") {
    if (conclusion == "success") return {"success", card_positive()};
    if (conclusion == "failure") return {"failure", card_negative()};
    if (conclusion.empty()) return {"completed", card_muted()};
    return {std::string(conclusion), card_muted()};
  }
  return {std::string(status), card_muted()};
}

// A file without a status counts as modified. A status not listed here, such as "copied", keeps
// its own text in the muted colour.
Badge changed_file_badge(std::string_view status) {
  if (status.empty()) return {"modified", card_muted()};
  if (status == "added") return {"added", card_positive()};
  if (status == "removed") return {"removed", card_negative()};
  if (status == "renamed") return {"renamed", card_purple()};
  return {std::string(status), card_muted()};
}


namespace {

std::string quoted(std::string_view q) { return fmt::format("\u201C{}\u201D", q); }

}  // namespace

// Gives the header's title and subtitle for a kind. An empty title tells draw_github_card to draw
// nothing, with the exception of "gh.file", whose title is the path and may be missing. A kind
// added to the dispatch below but not here would therefore never appear.
CardTitles github_titles(std::string_view kind, const json::Value& r) {
  const std::string_view query = json_text(r, "query");
  if (kind == "gh.user") return {"GitHub account", ""};
  // The same kind serves a plain listing and a search; a non-empty `query` in the result is what
  // tells them apart, here and for issues.
  if (kind == "gh.repos") return query.empty() ? CardTitles{"Repositories", ""} : CardTitles{"Repository search", quoted(query)};
  if (kind == "gh.repo") return {json_true(r, "created") ? "Repository created" : "Repository", ""};
  if (kind == "gh.tree") {
    const std::string_view path = json_text(r, "path");
    // An empty path is the repository's root, which would otherwise leave the subtitle blank.
    return {"Directory", path.empty() ? "/" : std::string(path)};
  }
  if (kind == "gh.file") {
    const auto size = json_number(r, "size");
    return {std::string(json_text(r, "path")), size ? format_byte_size(byte_count_of(*size)) : ""};
  }
  if (kind == "gh.branches") return {"Branches", std::to_string(json_list(r, "branches").size())};
  if (kind == "gh.code_hits") return {"Code search", quoted(query)};
  if (kind == "gh.issues")
    return query.empty() ? CardTitles{"Issues", std::string(json_text(r, "state"))} : CardTitles{"Issue search", quoted(query)};
  if (kind == "gh.issue") return {"Issue", ""};
  if (kind == "gh.issue_created") return {"Issue opened", ""};
  if (kind == "gh.issue_updated") return {"Issue updated", ""};
  // Built once for the kinds below that show it. The issue and pull request cards leave it out of
  // the header because their title line carries the number.
  const std::string number = "#" + json_compact(r, "number");
  if (kind == "gh.comments") return {"Comments", number};
  if (kind == "gh.commented") return {"Comment posted", number};
  if (kind == "gh.pulls") return {"Pull requests", std::string(json_text(r, "state"))};
  if (kind == "gh.pull") return {"Pull request", ""};
  if (kind == "gh.pull_created") return {"Pull request opened", ""};
  if (kind == "gh.pull_files") return {"Files changed", number};
  if (kind == "gh.diff") return {"Diff", fmt::format("{} \u00B7 {} files", number, json_compact(r, "files"))};
  if (kind == "gh.merged") return {"Merged", number};
  if (kind == "gh.commits") return {"Commits", std::string(json_text(r, "ref"))};
  if (kind == "gh.commit") return {"Commit", std::string(json_text(r, "short"))};
  if (kind == "gh.pushed") return {"Committed", std::string(json_text(r, "repo"))};
  if (kind == "gh.runs") return {"Actions runs", std::string(json_text(r, "branch"))};
  if (kind == "gh.rerun") return {"Re-run requested", "run " + json_compact(r, "run_id")};
  if (kind == "gh.releases") return {"Releases", ""};
  return {};
}

// Both counts must be present: with additions alone nothing is drawn, since a single number would
// read as if the other were zero. The two texts are separate items, so callers open a CardRow
// first to keep them side by side.
void draw_diff_stat(CardUi& ui, const json::Value& obj) {
  const auto add = json_number(obj, "additions"), del = json_number(obj, "deletions");
  if (!add || !del) return;
  const ui::FontId f = ui::monospace_font(11.0f);
  card_styled(ui, "+" + format_rounded_number(*add), f, card_positive());
  // U+2212 is the true minus sign, which matches the plus in width better than a hyphen.
  card_styled(ui, "\u2212" + format_rounded_number(*del), f, card_negative());
}

// Shows at most 14 lines of a text member. An ellipsis follows when lines were cut here or when
// the result itself says the text was cut, through a flag named after the member: "body" is paired
// with "body_truncated". A text of 20 lines shows the first 14 and the ellipsis; one of 5 lines
// shows it only if the flag is true.
void draw_body_excerpt(CardUi& ui, const json::Value& obj, std::string_view member) {
  const std::string_view text = json_text(obj, member);
  // Trimming serves this test only: a text of nothing but white space takes no room, while other
  // text keeps its own leading spaces and blank lines.
  if (core::trim(text).empty()) return;
  card_add_space(ui, 2.0f);
  const auto lines = split_card_lines(text);
  std::string shown;
  // Line breaks go between lines and not after the last, so the excerpt does not end in an empty
  // line.
  for (std::size_t i = 0; i < lines.size() && i < 14; ++i) {
    if (i) shown += '\n';
    shown += lines[i];
  }
  card_text(ui, shown);
  if (lines.size() > 14 || json_true(obj, std::string(member) + "_truncated")) card_label(ui, "\u2026");
}

// Also used by the commit card, where a divider is drawn before it, so the row must not add one
// itself.
void draw_changed_file_row(CardUi& ui, const json::Value& file) {
  CardRow row(ui);
  const Badge b = changed_file_badge(json_text(file, "status"));
  card_tone_pill(ui, b.text, b.colour);
  card_styled(ui, json_text(file, "filename"), ui::monospace_font(11.5f), card_strong());
  draw_diff_stat(ui, file);
}

namespace {

using ItemRow = std::function<void(CardUi&, const json::Value&)>;

// With an empty `empty` text, an empty list draws nothing at all instead of a blank label.
void list_or_empty(CardUi& ui, std::span<const json::Value> items, const ItemRow& row, std::string_view empty) {
  if (items.empty()) {
    if (!empty.empty()) card_label(ui, empty);
    return;
  }
  draw_row_list(ui, items, row);
}

// --- account, repositories, code -------------------------------------------------------

void draw_account_row(CardUi& ui, const json::Value& r) {
  CardRow row(ui);
  card_link(ui, json_text(r, "login"), json_text(r, "html_url"), ui::bold_font(13.0f));
  if (auto name = json_text(r, "name"); !name.empty()) card_label(ui, name);
  if (auto company = json_text(r, "company"); !company.empty()) card_chip(ui, company);
}

// A missing number becomes empty text and not "0", so a statistic that was not reported is not
// shown as a real zero.
std::string rounded_or_empty(const json::Value& obj, std::string_view name) {
  const auto n = json_number(obj, name);
  return n ? format_rounded_number(*n) : std::string();
}

void draw_repo_title_line(CardUi& ui, const json::Value& r) {
  CardRow row(ui);
  card_link(ui, json_text(r, "full_name"), json_text(r, "html_url"), ui::bold_font(12.5f));
  if (json_true(r, "private")) card_chip(ui, "private");
  if (json_true(r, "archived")) card_chip(ui, "archived");
  if (json_true(r, "fork")) card_chip(ui, "fork");
}

// Stars are shown even at zero, but forks and open issues only above zero, where they say
// something. The 4 px gap keeps the chips closer together than in an ordinary row.
void draw_repo_stats_line(CardUi& ui, const json::Value& r) {
  CardRow row(ui, 4.0f);
  if (auto stars = json_number(r, "stars")) card_chip(ui, "\u2605 " + format_rounded_number(*stars));
  if (auto forks = json_number(r, "forks"); forks && *forks > 0) card_chip(ui, "\u2442 " + format_rounded_number(*forks));
  if (auto lang = json_text(r, "language"); !lang.empty()) card_chip(ui, lang);
  if (auto open = json_number(r, "open_issues"); open && *open > 0) card_chip(ui, format_rounded_number(*open) + " open");
  if (const json::Value* pushed = json_member(r, "pushed_at")) {
    // The date is formatted before the label is put together, so a value that yields no date does
    // not leave the word "pushed" standing alone.
    const std::string when = format_card_date(*pushed, ui.clock());
    if (!when.empty()) card_label(ui, "pushed " + when);
  }
}

// Serves both the repository list and the single repository card. The column inside the row stacks
// title, description and statistics; it is declared second, so it closes before the row that holds
// it.
void draw_repo_row(CardUi& ui, const json::Value& r) {
  CardRow row(ui);
  CardColumn col(ui);
  draw_repo_title_line(ui, r);
  if (const json::Value* d = json_member(r, "description"); d && d->is_string() && !json_text_of(*d).empty())
    card_label(ui, first_line(json_text_of(*d)));
  draw_repo_stats_line(ui, r);
}

// Topics that are not strings are dropped first. That way the limit of 12 counts pills that are
// really drawn, and no row is opened when there is nothing to put in it.
void draw_topic_pills(CardUi& ui, std::span<const json::Value> topics) {
  std::vector<std::string_view> texts;
  for (const json::Value& t : topics)
    if (t.is_string()) texts.push_back(json_text_of(t));
  if (texts.empty()) return;
  CardRow row(ui, 4.0f);
  for (std::size_t i = 0; i < texts.size() && i < 12; ++i) card_pill(ui, texts[i], card_topic_fill(), card_accent());
}

void draw_tree_entry_row(CardUi& ui, const json::Value& e) {
  CardRow row(ui);
  const bool dir = json_text(e, "type") == "dir";
  card_styled(ui, dir ? "\u25B8" : "\u00B7", ui::proportional_font(12.0f), dir ? card_accent() : card_muted());
  card_styled(ui, json_text(e, "name"), ui::monospace_font(11.5f), card_strong());
  // A size is shown for files only, even if a directory's entry carries one.
  if (auto size = json_number(e, "size"); !dir && size) card_label(ui, format_byte_size(byte_count_of(*size)));
}

void draw_branch_row(CardUi& ui, const json::Value& b) {
  CardRow row(ui);
  card_styled(ui, json_text(b, "name"), ui::monospace_font(12.0f), card_strong());
  card_code_chip(ui, json_text(b, "sha"));
  if (json_true(b, "protected")) card_chip(ui, "protected");
}

void draw_code_hit_row(CardUi& ui, const json::Value& h) {
  CardRow row(ui);
  card_link(ui, json_text(h, "path"), json_text(h, "html_url"), ui::monospace_font(11.5f));
  card_label(ui, json_text(h, "repo"));
}

// --- issues and pull requests ----------------------------------------------------------

void draw_issue_title_line(CardUi& ui, const json::Value& r) {
  CardRow row(ui);
  card_styled(ui, "#" + json_compact(r, "number"), ui::monospace_font(11.0f), card_muted());
  card_link(ui, json_text(r, "title"), json_text(r, "html_url"), ui::proportional_font(12.5f));
  const auto labels = json_list(r, "labels");
  // The limit applies to positions in the list, not to chips drawn: a label that is not a string
  // among the first four uses up its place.
  for (std::size_t i = 0; i < labels.size() && i < 4; ++i)
    if (labels[i].is_string()) card_chip(ui, json_text_of(labels[i]));
}

// Used for list entries and for the cards of a single, opened or updated issue. The state pill
// stands on the left, and the column declared after it takes the title line and the detail line.
void draw_issue_row(CardUi& ui, const json::Value& r) {
  CardRow row(ui);
  const std::string_view state = json_text(r, "state");
  card_tone_pill(ui, state, github_state_color(state));
  CardColumn col(ui);
  draw_issue_title_line(ui, r);
  std::string comments;
  // Zero comments leave the part empty, so the detail line does not say "0 comments".
  if (auto c = json_number(r, "comments"); c && *c > 0) comments = format_rounded_number(*c) + " comments";
  const std::string detail =
      join_dot({json_text(r, "repo"), json_text(r, "author"), member_date_text(ui, r, "updated_at"), comments});
  if (!detail.empty()) card_label(ui, detail);
}

void draw_pull_title_line(CardUi& ui, const json::Value& r) {
  CardRow row(ui);
  card_styled(ui, "#" + json_compact(r, "number"), ui::monospace_font(11.0f), card_muted());
  card_link(ui, json_text(r, "title"), json_text(r, "html_url"), ui::proportional_font(12.5f));
}

void draw_pull_detail_line(CardUi& ui, const json::Value& r) {
  CardRow row(ui, 4.0f);
  // The base branch and the arrow depend on the head branch: without a head, none of the three is
  // drawn, because a lone base would not say what is being merged.
  if (auto head = json_text(r, "head"); !head.empty()) {
    card_code_chip(ui, head);
    card_styled(ui, "\u2190", ui::proportional_font(11.0f), card_muted());
    card_code_chip(ui, json_text(r, "base"));
  }
  const std::string detail = join_dot({json_text(r, "author"), member_date_text(ui, r, "updated_at")});
  if (!detail.empty()) card_label(ui, detail);
}

void draw_pull_row(CardUi& ui, const json::Value& r) {
  CardRow row(ui);
  const std::string_view state = json_text(r, "state");
  // "draft" replaces the state only while the pull request is open. A draft that was closed shows
  // "closed", because that matters more by then.
  if (json_true(r, "draft") && state == "open") card_tone_pill(ui, "draft", card_muted());
  else card_tone_pill(ui, state, github_state_color(state));
  CardColumn col(ui);
  draw_pull_title_line(ui, r);
  draw_pull_detail_line(ui, r);
}

void draw_pull_facts_row(CardUi& ui, const json::Value& r) {
  CardRow row(ui);
  draw_diff_stat(ui, r);
  if (auto f = json_number(r, "changed_files")) card_chip(ui, format_rounded_number(*f) + " files");
  if (auto c = json_number(r, "commits")) card_chip(ui, format_rounded_number(*c) + " commits");
  // GitHub reports null while it is still working out whether a pull request can be merged, so
  // this has three outcomes: true, false, and no pill for anything that is not a boolean. Treating
  // null as false would announce conflicts that may not exist.
  if (const json::Value* m = json_member(r, "mergeable"); m && m->is_boolean()) {
    if (m->get<bool>()) card_tone_pill(ui, "mergeable", card_positive());
    else card_tone_pill(ui, "conflicts", card_negative());
  }
}

void draw_comment_block(CardUi& ui, const json::Value& c) {
  CardColumn col(ui);
  {
    // The inner braces close this row before the excerpt, which would otherwise be laid out beside
    // the author instead of below.
    CardRow meta(ui);
    card_value(ui, json_text(c, "author"));
    card_label(ui, member_date_text(ui, c, "created_at"));
  }
  draw_body_excerpt(ui, c, "body");
}

void draw_merge_result_row(CardUi& ui, const json::Value& r) {
  CardRow row(ui);
  const json::Value* merged = json_member(r, "merged");
  // Only an explicit false counts as not merged; a result without the member is taken as a merge
  // that went through.
  if (merged && merged->is_boolean() && !merged->get<bool>()) card_tone_pill(ui, "not merged", card_negative());
  else card_tone_pill(ui, "merged", card_purple());
  // Seven characters is the usual short form of a commit hash; a shorter text passes unchanged.
  if (auto sha = json_text(r, "sha"); !sha.empty()) card_code_chip(ui, core::truncate_chars(sha, 7));
  card_chip(ui, json_text(r, "method"));
  if (auto msg = json_text(r, "message"); !msg.empty()) card_label(ui, msg);
}

// --- commits, pushes, runs, releases ---------------------------------------------------

void draw_commit_row(CardUi& ui, const json::Value& r) {
  CardRow row(ui);
  card_code_chip(ui, json_text(r, "short"));
  CardColumn col(ui, 1.0f);
  card_link(ui, json_text(r, "message"), json_text(r, "html_url"), ui::proportional_font(12.5f));
  const std::string detail = join_dot({json_text(r, "author"), member_date_text(ui, r, "date")});
  if (!detail.empty()) card_label(ui, detail);
}

// Takes whole numbers from zero up and returns empty text for the rest: 42 gives "run #42", while
// -1, 4.5 or a string gives nothing. The integer is read directly, not through json_number,
// because an identifier must show its exact digits and not a rounded form.
std::string run_number_part(const json::Value& r) {
  const json::Value* n = json_member(r, "run_number");
  if (!n) return {};
  // The unsigned test comes first so that values beyond the signed range are read with the type
  // that can hold them.
  if (n->is_number_unsigned()) return "run #" + std::to_string(n->get<std::uint64_t>());
  if (n->is_number_integer() && n->get<std::int64_t>() >= 0) return "run #" + std::to_string(n->get<std::int64_t>());
  return {};
}

// A pill for the run's outcome, then a column with two rows. Each inner row has its own braces so
// that it ends before the next begins.
void draw_run_row(CardUi& ui, const json::Value& r) {
  CardRow row(ui);
  const Badge b = run_status_badge(json_text(r, "status"), json_text(r, "conclusion"));
  card_tone_pill(ui, b.text, b.colour);
  CardColumn col(ui);
  {
    CardRow title(ui);
    const std::string_view name = json_text(r, "name"), t = json_text(r, "title");
    card_link(ui, name, json_text(r, "html_url"), ui::bold_font(12.5f));
    // The title is left out when it merely repeats the workflow name already shown in the link.
    if (!t.empty() && t != name) card_label(ui, t);
  }
  {
    CardRow detail(ui, 4.0f);
    if (auto v = json_text(r, "branch"); !v.empty()) card_code_chip(ui, v);
    if (auto v = json_text(r, "sha"); !v.empty()) card_code_chip(ui, v);
    if (auto v = json_text(r, "event"); !v.empty()) card_chip(ui, v);
    const std::string parts = join_dot({run_number_part(r), member_date_text(ui, r, "created_at")});
    if (!parts.empty()) card_label(ui, parts);
  }
}

void draw_release_row(CardUi& ui, const json::Value& r) {
  CardRow row(ui);
  const std::string_view tag = json_text(r, "tag"), name = json_text(r, "name");
  card_code_chip(ui, tag);
  // A release may have no name; the tag then serves as the link text, so there is still something
  // to click.
  card_link(ui, name.empty() ? tag : name, json_text(r, "html_url"), ui::proportional_font(12.5f));
  if (json_true(r, "prerelease")) card_tone_pill(ui, "pre-release", card_pink());
  if (json_true(r, "draft")) card_tone_pill(ui, "draft", card_muted());
  std::string assets;
  if (auto a = json_number(r, "assets"); a && *a > 0) assets = format_rounded_number(*a) + " assets";
  const std::string parts = join_dot({assets, member_date_text(ui, r, "published_at")});
  if (!parts.empty()) card_label(ui, parts);
}

// Draws up to three lines: commit, then branch and counts, then a note. The part strings start
// empty and are filled only from members that are present, so a push without byte or deletion
// counts gives a shorter line.
void draw_pushed(CardUi& ui, const json::Value& r) {
  {
    CardRow row(ui);
    card_code_chip(ui, json_text(r, "short"));
    card_link(ui, json_text(r, "message"), json_text(r, "html_url"), ui::proportional_font(12.5f));
  }
  {
    CardRow row(ui, 4.0f);
    card_chip(ui, json_text(r, "branch"));
    if (json_true(r, "created_branch")) card_tone_pill(ui, "new branch", card_positive());
    std::string files, deleted, bytes;
    if (auto f = json_number(r, "files"))
      files = fmt::format("{} file{} written", format_rounded_number(*f), *f == 1.0 ? "" : "s");
    if (auto d = json_number(r, "deleted"); d && *d > 0) deleted = format_rounded_number(*d) + " deleted";
    if (auto b = json_number(r, "bytes")) bytes = format_byte_size(byte_count_of(*b));
    const std::string parts = join_dot({files, deleted, bytes});
    if (!parts.empty()) card_label(ui, parts);
  }
  if (auto note = json_text(r, "note"); !note.empty()) card_label(ui, note);
}

// The total the list cards pass to card_showing_line beside the number of rows. It stays empty
// when the result has none, so the line can tell an unknown total from zero.
std::optional<double> total_seen(const json::Value& r) { return json_number(r, "total_seen"); }

}  // namespace

// The header comes first, then the one branch that matches `kind`. List cards hand their rows to
// list_or_empty when an empty result deserves a sentence, and straight to draw_row_list when it
// does not. The context's references must outlive the call, since the rows read string views out
// of the result.
void draw_github_card(const CardContext& ctx, std::string_view kind) {
  CardUi& ui = ctx.ui;
  const json::Value& r = ctx.result;
  const CardTitles t = github_titles(kind, r);
  // A file result without a path still has content worth drawing, so it goes on with an empty
  // title; for other kinds an empty title means the kind is unknown here.
  if (t.title.empty() && kind != "gh.file") return;
  card_header(ui, "github", t.title, t.subtitle);

  if (kind == "gh.user") {
    draw_account_row(ui, r);
    const CardStat stats[] = {{"public repos", rounded_or_empty(r, "public_repos")},
                              {"followers", rounded_or_empty(r, "followers")}};
    card_stat_grid(ui, stats, 2);
  } else if (kind == "gh.repos") {
    const auto repos = json_list(r, "repos");
    list_or_empty(ui, repos, draw_repo_row, "No repositories.");
    card_showing_line(ui, repos.size(), total_seen(r));
  } else if (kind == "gh.repo") {
    draw_repo_row(ui, r);
    std::string size;
    // The member is in units of 1024 bytes: 2 becomes 2048 before it is formatted.
    if (auto kb = json_number(r, "size_kb")) size = format_byte_size(byte_count_of(*kb * 1024.0));
    const CardStat stats[] = {{"default branch", std::string(json_text(r, "default_branch"))},
                              {"license", std::string(json_text(r, "license"))},
                              {"watchers", rounded_or_empty(r, "watchers")},
                              {"size", size},
                              {"created", member_day_text(r, "created_at")},
                              {"homepage", std::string(json_text(r, "homepage"))}};
    card_stat_grid(ui, stats, 3);
    draw_topic_pills(ui, json_list(r, "topics"));
  } else if (kind == "gh.tree") {
    const auto entries = json_list(r, "entries");
    // The result is read-only and shared with the parse cache, so the sort works on pointers. They
    // point into the array behind `entries` and stay valid for as long as the result does.
    std::vector<const json::Value*> sorted;
    sorted.reserve(entries.size());
    for (const json::Value& e : entries) sorted.push_back(&e);
    relay::sort_directory_entries(sorted);
    for (const json::Value* e : sorted) draw_tree_entry_row(ui, *e);
    card_showing_line(ui, entries.size(), total_seen(r));
  } else if (kind == "gh.file") {
    if (auto note = json_text(r, "note"); !note.empty()) card_label(ui, note);
    // Note, content and link are independent of each other, so a file whose content was not
    // returned can still explain itself and offer the link.
    if (auto content = json_text(r, "content"); !content.empty()) card_log_box(ui, content, 60);
    if (auto url = json_text(r, "html_url"); !url.empty()) card_link(ui, "Open on GitHub", url, ui::proportional_font(11.0f));
  } else if (kind == "gh.branches") {
    draw_row_list(ui, json_list(r, "branches"), draw_branch_row);
  } else if (kind == "gh.code_hits") {
    const auto hits = json_list(r, "hits");
    list_or_empty(ui, hits, draw_code_hit_row, "No matches.");
    card_showing_line(ui, hits.size(), total_seen(r));
  } else if (kind == "gh.issues") {
    const auto issues = json_list(r, "issues");
    list_or_empty(ui, issues, draw_issue_row, "No issues.");
    card_showing_line(ui, issues.size(), total_seen(r));
  } else if (kind == "gh.issue" || kind == "gh.issue_created" || kind == "gh.issue_updated") {
    // The three kinds share one body and differ only in the title from github_titles.
    draw_issue_row(ui, r);
    draw_body_excerpt(ui, r, "body");
    if (auto m = json_text(r, "milestone"); !m.empty()) {
      CardRow row(ui);
      card_label(ui, "Milestone");
      card_chip(ui, m);
    }
  } else if (kind == "gh.comments") {
    draw_row_list(ui, json_list(r, "comments"), draw_comment_block);
  } else if (kind == "gh.commented") {
    CardRow row(ui);
    card_tone_pill(ui, "posted", card_positive());
    card_link(ui, "Open the comment", json_text(r, "html_url"), ui::proportional_font(12.0f));
  } else if (kind == "gh.pulls") {
    list_or_empty(ui, json_list(r, "pulls"), draw_pull_row, "No pull requests.");
  } else if (kind == "gh.pull" || kind == "gh.pull_created") {
    draw_pull_row(ui, r);
    // The facts row takes only what the result carries, so a newly opened pull request with fewer
    // members goes through the same code as a full one.
    draw_pull_facts_row(ui, r);
    draw_body_excerpt(ui, r, "body");
  } else if (kind == "gh.pull_files") {
    {
      // The totals for the whole change stand in a row of their own, closed before the per-file
      // rows begin.
      CardRow row(ui);
      draw_diff_stat(ui, r);
    }
    draw_row_list(ui, json_list(r, "files"), draw_changed_file_row);
  } else if (kind == "gh.diff") {
    card_diff_box(ui, json_text(r, "diff"), 200);
    // The limit in this sentence is fixed text and is not read from the result, so it must be kept
    // in step with whatever sets `truncated`.
    if (json_true(r, "truncated")) card_label(ui, "Clipped at 16 000 characters \u2014 open the PR for the rest.");
  } else if (kind == "gh.merged") {
    draw_merge_result_row(ui, r);
  } else if (kind == "gh.commits") {
    list_or_empty(ui, json_list(r, "commits"), draw_commit_row, "No commits.");
  } else if (kind == "gh.commit") {
    draw_commit_row(ui, r);
    {
      CardRow row(ui);
      draw_diff_stat(ui, r);
    }
    // The commit row above links the `message` member; the longer text comes from `message_full`,
    // and its cut is flagged by "message_full_truncated".
    draw_body_excerpt(ui, r, "message_full");
    const auto files = json_list(r, "files");
    if (!files.empty()) {
      // The files stand apart from the message: a divider precedes every file, the first too.
      draw_row_list(ui, files, [](CardUi& u, const json::Value& f) {
        card_divider(u);
        draw_changed_file_row(u, f);
      }, false);
      // This total is in `files_total`, not in the `total_seen` that the list cards use.
      card_showing_line(ui, files.size(), json_number(r, "files_total"));
    }
  } else if (kind == "gh.pushed") {
    draw_pushed(ui, r);
  } else if (kind == "gh.runs") {
    const auto runs = json_list(r, "runs");
    list_or_empty(ui, runs, draw_run_row, "No runs.");
    card_showing_line(ui, runs.size(), total_seen(r));
  } else if (kind == "gh.rerun") {
    CardRow row(ui);
    // Anything but a true `accepted` shows as refused, a missing member included. This is the
    // reverse of the merge card, where a missing member counts as success.
    if (json_true(r, "accepted")) card_tone_pill(ui, "accepted", card_positive());
    else card_tone_pill(ui, "refused", card_negative());
    if (json_true(r, "failed_only")) card_chip(ui, "failed jobs only");
  } else if (kind == "gh.releases") {
    draw_row_list(ui, json_list(r, "releases"), draw_release_row);
  }
}

}  // namespace drav::cards
