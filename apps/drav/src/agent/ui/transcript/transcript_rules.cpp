/*
 * Turns chat items and plain strings into the texts, colours and row records that the transcript's
 * cards show, without drawing anything. Tool calls go through tool_row_of into ToolRow records,
 * which tool_runs then splits into single cards and groups; notices go through status_mark_kind
 * and notice_look, which pick a style and cut the text to fit it. No function keeps state between
 * calls, so a result follows from the arguments and, for colours, the current theme. Many results
 * are string views or pointers into the argument, so the items or text passed in must outlive them
 * and stay unchanged meanwhile.
 */
#include "agent/ui/transcript/transcript_rules.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <fmt/format.h>

#include "agent/convo/chat_item.h"
#include "agent/harness/chip_rules.h"
#include "agent/ui/cards/decision_cards.h"
#include "agent/state/pane_state.h"
#include "agent/ui/helpers/text_fit.h"
#include "agent/ui/helpers/text_format.h"
#include "agent/ui/helpers/tool_kind.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "drav/shell/ansi.h"
#include "drav/ui/shortcuts.h"
#include "agent/ui/helpers/palette.h"

namespace drav::agent {

namespace {

bool blank(std::string_view s) { return core::trim(s).empty(); }

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

ui::Rgba failure() { return ui::themed(ui::rgb(179, 36, 47), ui::rgb(224, 108, 117)); }

// Makes a title one line and at most 72 characters.
std::string request_title(std::string_view label) {
  // Flattened before counting, so the limit applies to the line as it will be shown.
  std::string t = flatten_to_one_line(std::string("Select text — ").append(label));
  // Cuts at 71 so that the ellipsis makes 72. The count is in characters, not bytes, so a
  // multi-byte letter is never split.
  if (core::char_count(t) > 72) t = std::string(take_chars(t, 71)) + "…";
  return t;
}

}  // namespace

// The key's hash seeds the hash of the two numbers, so the same salt and index under different key
// words still give different widget ids. The array holds two 64-bit values with no padding, so
// every hashed byte is defined.
std::uint32_t transcript_id(std::string_view key, std::uint64_t salt, std::uint64_t index) {
  const std::array<std::uint64_t, 2> parts{salt, index};
  return ImHashData(parts.data(), sizeof parts, ImHashStr(key.data(), key.size()));
}


bool is_hidden_follow_up(std::string_view user_text) { return core::trim(user_text) == kHiddenFollowUp; }
bool is_skill_use(const chat::Tool& t) { return t.title == "Using skill" && t.status == ToolStatus::Ok; }

SelectTextRequest select_text_request(std::string_view label, std::string_view text) {
  return {request_title(label), std::string(text)};
}

// The inner max keeps the size from going negative in a window under 16 points. A 1000 × 700
// screen gives 660 × 480 at (170, 110); a 400 × 300 one gives 384 × 284 at (8, 8). The corner is
// rounded to whole points.
ui::Rect select_text_window_rect(ui::Vec2 screen) {
  const float w = std::min(660.0f, std::max(screen.x - 16.0f, 0.0f));
  const float h = std::min(480.0f, std::max(screen.y - 16.0f, 0.0f));
  const ui::Vec2 at{std::round((screen.x - w) / 2), std::round((screen.y - h) / 2)};
  return {at, {at.x + w, at.y + h}};
}

SelectTextRequest shell_select_text_request(std::string_view name, std::string_view args, std::string_view output) {
  std::string label(name);
  if (!blank(args)) label.append(" ").append(args);
  return {request_title(label), shell::strip_ansi(output)};
}

// The text repeats the command in full above the output, so a command that the title flattens or
// shortens can still be selected whole.
SelectTextRequest command_select_text_request(std::string_view command, std::string_view output) {
  std::string label = std::string("$ ").append(command);
  std::string text = label + "\n" + shell::strip_ansi(output);
  return {request_title(label), std::move(text)};
}

// Empty when the turn holds no assistant text, so a caller has no window to open.
std::optional<SelectTextRequest> response_select_text_request(std::span<const ChatItem> items, std::size_t index) {
  std::string text = response_text(items, index);
  if (text.empty()) return std::nullopt;
  return SelectTextRequest{request_title("Drav's response"), std::move(text)};
}

// Walks out from the index in both directions until a user item bounds the turn. For user, reply,
// tool, reply, user and index 3, the range is [1, 4) and the two replies are joined.
std::string response_text(std::span<const ChatItem> items, std::size_t index) {
  std::size_t from = std::min(index, items.size());
  while (from > 0 && !items[from - 1].is_user()) --from;
  std::size_t to = index + 1;
  while (to < items.size() && !items[to].is_user()) ++to;
  std::string out;
  for (std::size_t i = from; i < to && i < items.size(); ++i) {
    const auto* a = items[i].as<chat::Assistant>();
    if (!a || blank(a->text)) continue;
    // The separator goes in only once something was written, so skipped blank replies leave no
    // gaps at the start or in the middle.
    if (!out.empty()) out += "\n\n";
    out += core::trim_end(a->text);
  }
  return out;
}

// Stops at the first user item or the end of the list. A reply with blank text still counts as a
// later one here, although response_text leaves it out.
bool is_last_text_of_turn(std::span<const ChatItem> items, std::size_t index) {
  for (std::size_t i = index + 1; i < items.size() && !items[i].is_user(); ++i)
    if (items[i].as<chat::Assistant>()) return false;
  return true;
}

std::string_view leading_digits(std::string_view text) {
  std::size_t n = 0;
  while (n < text.size() && text[n] >= '0' && text[n] <= '9') ++n;
  return text.substr(0, n);
}

PreparedQuestion prepare_question(std::string_view text) {
  constexpr std::string_view kLimit = "If nobody answers within ";
  const std::size_t at = text.find(kLimit);
  if (at == std::string_view::npos) return {text, std::nullopt};
  PreparedQuestion q{core::trim_end(text.substr(0, at)), std::nullopt};
  const std::string_view digits = leading_digits(text.substr(at + kLimit.size()));
  // With no digits after the phrase the limit stays unset, yet the sentence is still cut from the
  // question.
  if (!digits.empty()) q.time_limit = digits;
  return q;
}

// A blank name and a zero count, size or duration each drop out of the line, so an audio item with
// none of them gives an empty string.
std::string audio_meta_line(const chat::Audio& a) {
  std::vector<std::string> parts;
  auto named = [&](std::string_view word, std::string_view value) {
    const std::string_view v = core::trim(value);
    if (v.empty()) return;
    // A value of up to 28 characters is shown whole; a longer one becomes 27 and an ellipsis, 28
    // again.
    std::string shown = core::char_count(v) >= 29 ? std::string(take_chars(v, 27)) + "…" : std::string(v);
    parts.push_back(std::string(word) + " " + shown);
  };
  named("voice", a.voice);
  named("model", a.model);
  if (a.chars != 0) parts.push_back(std::to_string(a.chars) + " characters");
  // Integer division rounds down: 2500 bytes read as "2 kB".
  if (a.bytes != 0) parts.push_back(std::to_string(a.bytes / 1024) + " kB");
  if (a.seconds_est > 0) parts.push_back(fmt::format("~{:.1f} s", a.seconds_est));
  std::string out;
  for (const std::string& p : parts) {
    if (!out.empty()) out += " · ";
    out += p;
  }
  return out;
}

// Accepts both kinds of separator. A path that ends in one has no name after it and comes back
// whole rather than empty.
std::string_view file_name_of(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  if (slash == std::string_view::npos || slash + 1 == path.size()) return path;
  return path.substr(slash + 1);
}

std::string_view folder_of_file(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  if (slash == std::string_view::npos) return {};
  return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

// Copies line by line and returns at the 41st, so a very long output costs no more than its first
// lines.
std::string shell_preview(std::string_view output) {
  std::string out;
  std::size_t line = 0, pos = 0;
  while (true) {
    const std::size_t nl = output.find('\n', pos);
    const std::string_view piece = output.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    // Checked before the piece is appended, when 40 lines are already in the result and another is
    // known to follow.
    if (line == 40) return out + "\n…";
    if (line > 0) out += '\n';
    out += piece;
    ++line;
    if (nl == std::string_view::npos) return out;
    // At most the output's size, which find and substr both accept; the next pass then reads an
    // empty last line.
    pos = nl + 1;
  }
}

// Counts newlines plus one: an empty text is 1 line, and "a\nb\n" is 3.
std::size_t summary_line_count(std::string_view text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
}

// Swings between 0.55 and 1.0, starting at 0.775 for t = 0, so the pulsing element never fades out
// fully.
float approval_pulse_factor(double t) {
  return 0.55f + 0.45f * (0.5f + 0.5f * static_cast<float>(std::sin(2.2 * t)));
}

// The same name gives the same colour in every run, as the hash uses only its bytes and wraps at
// 32 bits. "ab" gives 97 × 31 + 98 = 3105, so index 0. The 5 must match the length of both colour
// tables in worker_avatar_colour.
std::size_t worker_colour_index(std::string_view name) {
  std::uint32_t h = 0;
  for (unsigned char c : name) h = h * 31u + c;
  return h % 5u;
}

ui::Rgba worker_avatar_colour(std::string_view name) {
  static constexpr std::array<ui::Rgba, 5> dark{ui::rgb(201, 142, 242), ui::rgb(142, 199, 242), ui::rgb(134, 227, 167),
                                                ui::rgb(154, 230, 221), ui::rgb(242, 168, 208)};
  static constexpr std::array<ui::Rgba, 5> light{ui::rgb(123, 59, 168), ui::rgb(31, 107, 168), ui::rgb(20, 118, 47),
                                                 ui::rgb(15, 107, 100), ui::rgb(154, 47, 106)};
  const std::size_t i = worker_colour_index(name);
  return ui::is_light_theme() ? light[i] : dark[i];
}

// Takes a whole UTF-8 character, not a byte, and raises it to a capital only when it is an ASCII
// letter: "anna" gives "A". An empty name falls back to "W".
std::string worker_initial(std::string_view name) {
  if (name.empty()) return "W";
  const std::size_t n = core::char_byte_offset(name, 1);
  std::string first(name.substr(0, std::max<std::size_t>(n, 1)));
  if (first.size() == 1 && first[0] >= 'a' && first[0] <= 'z') first[0] = static_cast<char>(first[0] - 'a' + 'A');
  return first;
}

// The number indexes the word table directly, so the table's order matters. Kind 2 with "tests"
// gives "Complete: tests"; a kind above 5 reads as "FAILED" instead of running past the table.
std::string worker_note_label(std::uint8_t kind, std::string_view detail) {
  static constexpr std::array<std::string_view, 6> words{"Started", "Working", "Complete", "Blocked", "Resumed", "FAILED"};
  std::string out(words[std::min<std::size_t>(kind, 5)]);
  if (!detail.empty()) out.append(": ").append(detail);
  return out;
}

ui::Rgba worker_kind_colour(std::uint8_t kind) {
  switch (static_cast<WorkerNoteKind>(kind)) {
    case WorkerNoteKind::Complete:
    case WorkerNoteKind::Blocked: return success_colour();
    case WorkerNoteKind::Failed: return failure();
    default: return ui::muted_text_color();
  }
}

// Leading space is ignored. The numbers are the states that status_word takes, which lets
// notice_look pass a mark straight on to get its colour.
std::uint8_t status_mark_kind(std::string_view text) {
  const std::string_view t = core::trim_start(text);
  // Each mark takes at least three bytes in UTF-8, so a shorter text can't start with one.
  if (t.size() < 3) return 0;
  for (std::string_view m : {"✓", "✦", "✅"})
    if (starts_with(t, m)) return 3;
  for (std::string_view m : {"✗", "❌", "🔒"})
    if (starts_with(t, m)) return 4;
  for (std::string_view m : {"⚠", "⚡"})
    if (starts_with(t, m)) return 5;
  if (starts_with(t, "↻")) return 1;
  return 0;
}

StatusWord status_word(std::uint8_t state) {
  switch (state) {
    case 0: return {"", "Idle", ui::muted_text_color()};
    case 1: return {"", "Running", ui::accent_color()};
    case 2: return {"•", "Needs your approval", success_colour()};
    case 3: return {"✓", "Done", success_colour()};
    case 4: return {"⚠", "Failed", failure()};
    default: return {"⚠", "Degraded", pink_colour()};
  }
}

// Splits at the first newline only: "A\nB\nC" gives "A" and "B\nC". Without a newline the rest is
// empty.
GuardNoteParts guard_note_split(std::string_view text) {
  const std::size_t nl = text.find('\n');
  if (nl == std::string_view::npos) return {core::trim(text), {}};
  return {core::trim(text.substr(0, nl)), core::trim(text.substr(nl + 1))};
}

// The first matching style wins. With events off, only the "✓ " and "▸ " openings are styled, and
// anything else stays plain and muted.
NoticeLook notice_look(std::string_view text, bool events) {
  NoticeLook look;
  look.colour = ui::muted_text_color();
  look.text = text;
  const std::uint8_t mark = status_mark_kind(text);
  // Tests the text itself rather than the mark, so a recovery sign behind leading space doesn't
  // make a guard note.
  if (events && starts_with(text, "↻")) {
    const GuardNoteParts g = guard_note_split(text);
    look.style = NoticeStyle::Guard;
    look.text = g.first;
    look.detail = g.rest;
    return look;
  }
  if ((events && mark == 3) || (!events && starts_with(text, "✓ "))) {
    look.style = NoticeStyle::Success;
    look.colour = success_colour();
    // Skips the mark and whatever punctuation or space follows it, byte by byte. The cast is
    // needed because isalnum is undefined for negative char values. A text with no letter or digit
    // ends up empty.
    std::size_t i = 0;
    while (i < text.size() && !std::isalnum(static_cast<unsigned char>(text[i]))) ++i;
    look.text = text.substr(i);
    return look;
  }
  if (starts_with(text, "▸ ")) {
    look.style = NoticeStyle::Heading;
    // "▸ Setup — 3 steps" gives the heading "Setup" and the detail "3 steps". The lengths come
    // from the literals because these signs take several bytes each.
    const std::string_view rest = text.substr(std::string_view("▸ ").size());
    const std::size_t dash = rest.find(" — ");
    look.heading = dash == std::string_view::npos ? rest : rest.substr(0, dash);
    look.detail = dash == std::string_view::npos ? std::string_view() : rest.substr(dash + std::string_view(" — ").size());
    return look;
  }
  if (events && (mark == 4 || mark == 5)) look.colour = status_word(mark).colour;
  return look;
}

// Fills the row from the call's own status first, then lets a background job it started override
// icon, colour and failure. The row points into the item, so it must not outlive it.
std::optional<ToolRow> tool_row_of(const ChatItem& item, std::size_t index) {
  const auto* t = item.as<chat::Tool>();
  if (!t) return std::nullopt;
  ToolRow r;
  r.title = t->title;
  r.detail = t->detail;
  r.output = t->output;
  r.card = &t->card;
  r.index = index;
  r.running = t->status == ToolStatus::Running;
  r.failed = t->status == ToolStatus::Failed || t->status == ToolStatus::Denied;
  switch (t->status) {
    case ToolStatus::Running:
      r.icon = "✻";
      r.colour = ui::muted_text_color();
      break;
    case ToolStatus::Ok:
      r.icon = "✓";
      r.colour = success_colour();
      break;
    case ToolStatus::Failed:
      r.icon = "⚠";
      r.colour = failure();
      break;
    case ToolStatus::Denied:
      r.icon = "✗";
      r.colour = ui::themed(ui::rgb(192, 39, 44), ui::rgb(224, 85, 85));
      break;
  }
  // Only a call that succeeded shows its job's state; a denied or failed one keeps its own look.
  // Both shared values must exist before they are read.
  if (t->job && t->job->finished && t->job->exit_code && t->status == ToolStatus::Ok) {
    r.job = true;
    // The acquire load comes first so that the relaxed read of the exit code can't move ahead of
    // it. Reading the code before the flag could show a value from before the job ended.
    if (t->job->finished->load(std::memory_order_acquire)) {
      r.job_exit = t->job->exit_code->load(std::memory_order_relaxed);
      // The call's status is Ok here, so the exit code alone decides: 0 is a success, any other
      // value a failure.
      r.failed = r.job_exit != 0;
      r.icon = r.failed ? "⚠" : "✓";
      r.colour = r.failed ? failure() : success_colour();
    } else {
      r.job_running = true;
      r.icon = {};
      r.colour = ui::accent_color();
    }
  }
  return r;
}

// The returned view may lie in the caller's buffer, which has to live as long as the view is used.
std::string_view job_card_status(const ToolRow& row, std::span<char> buf) {
  if (!row.job) return {};
  if (row.job_running) return "RUNNING";
  const auto n = fmt::format_to_n(buf.data(), buf.size(), "exited({})", row.job_exit);
  // format_to_n reports the length the full text would need, so it is capped to the buffer; a
  // short buffer gives a cut text, not an overrun.
  return {buf.data(), std::min(n.size, buf.size())};
}

// Items that aren't tool calls are skipped, so a row's place in the list can differ from its index
// in the transcript.
void tool_rows(std::span<const ChatItem> items, std::size_t start, std::size_t end, std::vector<ToolRow>& out) {
  out.clear();
  for (std::size_t i = start; i < end && i < items.size(); ++i)
    if (auto r = tool_row_of(items[i], i)) out.push_back(*r);
}

bool is_plain_row(const ToolRow& row) {
  return !row.running && !row.failed && !row.has_card() && !row.detail.empty() &&
         classify_tool_name(row.title) == ToolKind::Read;
}

// Two or more plain rows in succession become one group; everything else stands alone. For plain,
// plain, failed, plain the runs are [0, 2) as a group, then [2, 3) and [3, 4). Together the runs
// cover each row once, in order.
void tool_runs(std::span<const ToolRow> rows, std::vector<ToolRun>& out) {
  out.clear();
  std::size_t i = 0;
  while (i < rows.size()) {
    std::size_t j = i;
    while (j < rows.size() && is_plain_row(rows[j])) ++j;
    if (j - i >= 2) {
      out.push_back({i, j, true});
      i = j;
    } else {
      out.push_back({i, i + 1, false});
      ++i;
    }
  }
}

// Negative times count as zero. Seconds are rounded below a minute and cut off above: 12.6 gives
// "13 seconds", 125.9 gives "2m 05s".
std::string thinking_duration_text(double seconds) {
  seconds = std::max(seconds, 0.0);
  if (seconds < 1.5) return "1 second";
  if (seconds < 60) return fmt::format("{:.0f} seconds", seconds);
  const auto whole = static_cast<std::uint64_t>(seconds);
  return fmt::format("{}m {:02}s", whole / 60, whole % 60);
}

// "Thinking" shows only while no text has arrived and auto-open is on. After that the time
// decides: 3 seconds gives "Thought for 3 seconds", 0.2 gives "Thoughts".
std::string thinking_label(bool done, bool text_empty, bool auto_open, double elapsed) {
  if (!done && text_empty && auto_open) return "Thinking";
  if (elapsed >= 0.4) return "Thought for " + thinking_duration_text(elapsed);
  return "Thoughts";
}

std::string usage_token_text(const UsageView& u) {
  // The first count is widened before the addition, so the sum is formed in 64 bits.
  return format_compact_count(std::uint64_t(u.prompt_tokens) + u.completion_tokens) + " tokens";
}

std::string plural_count(std::uint64_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

std::string memories_recalled_text(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " memory recalled" : " memories recalled");
}

// Escapes go before trailing space, since an escape at the very end would hide the space before it
// from the trim.
std::string output_tail(std::string_view output, std::size_t lines) {
  const std::string plain = shell::strip_ansi(output);
  const std::string_view text = core::trim_end(plain);
  if (text.empty()) return {};
  std::size_t start = 0, seen = 0;
  // Scans backwards and stops at the newline before the wanted lines: "a\nb\nc" with 2 lines
  // starts at "b". With fewer newlines than that, start stays 0 and the whole text is returned.
  for (std::size_t i = text.size(); i-- > 0;) {
    if (text[i] == '\n' && ++seen == lines) {
      start = i + 1;
      break;
    }
  }
  // Copied, because the view refers to a local string.
  return std::string(text.substr(start));
}

std::string copy_selection_feedback(std::size_t count) {
  if (count == 0)
    return "Nothing is selected yet — drag across the text, or press " + ui::shortcut_label("A", true, false, false) +
           " for all of it";
  if (count == 1) return "Copied 1 character";
  return "Copied " + std::to_string(count) + " characters";
}

// A setting of 15 gives 13.5; the clamp comes first, so the result stays within 10.5 and 18.5.
float summary_body_size(float font_size) { return std::clamp(font_size, 12.0f, 20.0f) - 1.5f; }

float avatar_initials_size(std::string_view display_name) { return core::char_count(display_name) < 2 ? 9.0f : 7.0f; }


void settled_note_rules(std::span<const SettledGesture> gestures, std::vector<RuleLine>& settled,
                        std::vector<RuleLine>& proposed, std::span<const ConversationRule> rules) {
  std::vector<relay::SettledRule> records;
  records.reserve(rules.size() + gestures.size());
  // Conversation rules go in before the gestures because order decides: a pending gesture replaces
  // the rule under the same key.
  for (const ConversationRule& r : rules) records.push_back({r.key, r.text, !r.proposed});
  for (const SettledGesture& g : gestures)
    if (!g.first) records.push_back({g.key, g.text, true});
  relay::ChipRules chips = relay::chip_rules_text(records);
  // Moves the strings out of the chip lists, which are local and not read again.
  const auto fill = [](std::vector<relay::ChipRuleLine>& from, std::vector<RuleLine>& to) {
    to.clear();
    for (relay::ChipRuleLine& l : from) to.push_back({std::move(l.key), std::move(l.line)});
  };
  fill(chips.pinned, settled);
  fill(chips.other, proposed);
}

}  // namespace drav::agent
