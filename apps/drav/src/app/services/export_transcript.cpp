/*
 * Turns a saved conversation into one Markdown document: a table of facts, the plan, a reading
 * guide, the usage table and then the items in order. A turn begins at each user item, and what
 * comes before the first one is turn 0. The items are gone through once to count the tool calls of
 * each turn and once more to write them, with state carried along to mark repeated calls. The
 * small helpers for cells, fences, quotes and dates keep foreign text from breaking the layout,
 * and times are given in UTC.
 */
#include "app/services/export_transcript.h"

#include <fmt/format.h>

#include <unordered_map>

#include "agent/convo/saved_conversation.h"
#include "agent/ui/helpers/text_format.h"
#include "drav/core/civil_date.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"

namespace drav::app {

namespace {

struct Utc {
  core::CivilDate date;
  unsigned h = 0, m = 0, s = 0;
};
// Splits the seconds since 1970 into whole days and a rest. For 90,061 that is day 1 and 3,661
// seconds, so 1970-01-02 at 01:01:01.
Utc utc_of(std::uint64_t epoch) {
  const std::uint64_t secs = epoch % 86'400;
  return {core::civil_from_days(std::int64_t(epoch / 86'400)), unsigned(secs / 3600), unsigned(secs % 3600 / 60),
          unsigned(secs % 60)};
}

std::string fixed(double v, int decimals) { return agent::format_fixed(v, decimals); }

std::string_view source_name(agent::ConversationSource s) {
  switch (s) {
    case agent::ConversationSource::Orchestrator: return "Orchestrator";
    case agent::ConversationSource::Worker: return "Worker";
    case agent::ConversationSource::Remote: return "Remote";
    // This case leaves the switch for the return below, which therefore also answers for a value
    // outside the enum.
    case agent::ConversationSource::App: break;
  }
  return "App";
}

// Returns a view, either of the fixed dash or of the caller's own text, so it must not outlive
// that text.
std::string_view or_dash(std::string_view s) { return s.empty() ? std::string_view("\u2014") : s; }

// Two tool calls count as the same when both parts are equal. The second part is the item's
// detail, or the text from the separate call list where that can be matched up.
struct CallKey {
  std::string title, second;
  bool operator==(const CallKey&) const = default;
};
struct CallKeyHash {
  std::size_t operator()(const CallKey& k) const {
    const std::size_t a = std::hash<std::string>{}(k.title);
    // The first hash is mixed into the second so that the order of the parts matters. A plain xor
    // would give 0 whenever title and second are equal.
    return a ^ (std::hash<std::string>{}(k.second) + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
  }
};

// Ignores case and accepts a word anywhere in the title, so "Read file" and "list_dir" both count.
bool names_a_lookup(std::string_view title) {
  const std::string lower = core::ascii_lower(title);
  for (std::string_view w : {"read", "grep", "search", "list", "glob", "find", "view"})
    if (lower.find(w) != std::string::npos) return true;
  return false;
}

// Who answered an approval, from the notices among the three items after it.
std::string_view who_answered(const std::vector<agent::ChatItem>& items, std::size_t at) {
  // For an approval at index 10 this looks at items 11, 12 and 13, or fewer near the end of the
  // list.
  for (std::size_t i = at + 1; i < items.size() && i <= at + 3; ++i) {
    if (!items[i].is_notice()) continue;
    const std::string lower = core::ascii_lower(items[i].plain_text());
    // The phone is tested first, since a notice such as "Approved from your phone" also holds the
    // word looked for next.
    if (lower.find("phone") != std::string::npos) return " from your phone";
    if (lower.find("approved") != std::string::npos || lower.find("denied") != std::string::npos)
      return " on this computer";
  }
  // No telling notice nearby: the verdict is then printed without saying who gave it.
  return "";
}

std::string_view tool_status(agent::ToolStatus s) {
  switch (s) {
    case agent::ToolStatus::Running: return "running";
    case agent::ToolStatus::Ok: return "ok";
    case agent::ToolStatus::Failed: return "FAILED";
    case agent::ToolStatus::Denied: break;
  }
  return "denied";
}

std::string_view worker_kind(agent::WorkerNoteKind k) {
  switch (k) {
    case agent::WorkerNoteKind::Started: return "Started";
    case agent::WorkerNoteKind::Working: return "Working";
    case agent::WorkerNoteKind::Complete: return "Complete";
    case agent::WorkerNoteKind::Blocked: return "Blocked";
    case agent::WorkerNoteKind::Resumed: return "Resumed";
    case agent::WorkerNoteKind::Failed: break;
  }
  return "FAILED";
}

// One decimal place, so 1,250 ms and 1,260 ms differ only as far as tenths of a second can show.
std::string seconds_of_ms(std::uint64_t ms) { return fixed(double(ms) / 1000.0, 1); }

constexpr std::string_view kGuide =
    "## How to read this\n\nEvery item keeps its index (`[#12]`) so you can find it in `conversation.json`. "
    "`\u21bb repeated \u00d7k in this turn` marks the same tool call happening again inside one turn; "
    "`\u21a9 first seen in turn K` marks a read or search repeated in a later turn with a compaction in between. "
    "Approvals say who answered \u2014 that is INFERRED from the notice Drav recorded next to them, and \"always "
    "allow\" leaves no mark at all, so a card that says nothing about the phone was answered on this computer or "
    "by a standing rule.\n\n";

constexpr std::string_view kUsageIntro =
    "## Usage, turn by turn\n\nA run of rows with the SAME `route_reason`, a rising `legs`, `capped` ticked and "
    "`files` stuck at 0 is a re-plan loop. A turn whose `cached` collapses and whose `in` FALLS while the "
    "transcript grew is the turn after a compaction \u2014 look for \U0001F9E0 above it and for `\u21a9 first seen in "
    "turn K` marks below it.\n\n"
    "| # | ended | model | route | legs | tools | cmds | files | +adds | \u2212dels | in | out | cached | ctx% | ttft s "
    "| total s | capped |\n"
    "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n";

void usage_section(std::string& out, const std::vector<agent::ChatItem>& items) {
  bool any = false;
  std::uint64_t users = 0;
  for (const auto& item : items) {
    if (item.is_user()) ++users;
    const auto* a = item.as<agent::chat::Assistant>();
    if (!a || !a->usage) continue;
    // The heading and table head are written with the first row, so a conversation without usage
    // figures gets no empty section.
    if (!any) out += kUsageIntro;
    any = true;
    const agent::UsageView& u = *a->usage;
    // The 17 cells must stay in the order of the head in kUsageIntro; a new column has to be added
    // in both places. An answer ahead of the first user item is listed under turn 1.
    out += fmt::format("| {} | {} | {} | {} | {} | {} | {} | {} | {} | {} | {} | {} | {} | {} | {} | {} | {} |\n",
                       users == 0 ? 1 : users, format_utc_minutes(u.ended_at_epoch), table_cell(u.model),
                       table_cell(u.route_reason), u.legs, u.tool_calls, u.commands_executed, u.files_changed,
                       u.diff_adds, u.diff_dels, u.prompt_tokens, u.completion_tokens, u.cached_tokens,
                       fixed(u.context_used_pct, 1), seconds_of_ms(u.time_to_first_token_ms),
                       seconds_of_ms(u.total_ms), u.budget_capped ? "\u2713" : "");
  }
  // The blank line ends the table; without it Markdown could take the next line as another row.
  if (any) out += "\n";
}

}  // namespace

// Swaps character for character, so the length stays the same and a CR LF pair becomes two spaces.
std::string single_line(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c == '\r' || c == '\n') c = ' ';
  return out;
}

// A bare pipe would start a new cell and a line break would end the row, so the first is escaped
// and the second becomes a space. Blank text gives a dash so that the cell is visibly empty.
std::string table_cell(std::string_view text) {
  if (core::trim(text).empty()) return "\u2014";
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    if (c == '|') escaped += '\\';
    escaped += c;
  }
  return single_line(escaped);
}

// The fence must be longer than any run of backticks in the text, or the text would close it
// early. Runs of up to two keep the usual three, a run of three gets four and a run of five gets
// six.
std::string fenced_block(std::string_view info, std::string_view text) {
  std::size_t longest = 0, run = 0;
  for (char c : text) {
    run = c == '`' ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  const std::string fence(longest >= 3 ? longest + 1 : 3, '`');
  std::string out;
  // The 3 covers the line breaks after the info word, after the text and after the closing fence.
  out.reserve(text.size() + 2 * fence.size() + info.size() + 3);
  out.append(fence).append(info).append("\n").append(text);
  // The closing fence counts only at the start of a line, so a missing last line break is added.
  if (!text.ends_with('\n')) out += '\n';
  out.append(fence).append("\n");
  return out;
}

std::string format_utc_timestamp(std::uint64_t epoch) {
  // Zero stands for no known time and gives an empty string, where format_utc_minutes gives a
  // dash.
  if (epoch == 0) return {};
  const Utc t = utc_of(epoch);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", t.date.year, t.date.month, t.date.day, t.h, t.m, t.s);
}

// Has no special case for zero, which comes out as 1970-01-01.
std::string format_utc_day(std::uint64_t epoch) {
  const core::CivilDate d = utc_of(epoch).date;
  return fmt::format("{:04}-{:02}-{:02}", d.year, d.month, d.day);
}

std::string format_utc_minutes(std::uint64_t epoch) {
  if (epoch == 0) return "\u2014";
  const Utc t = utc_of(epoch);
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02} UTC", t.date.year, t.date.month, t.date.day, t.h, t.m);
}

// Each line gets its own quote mark, blank ones too, so that a prompt with several paragraphs
// stays one quote. A final line break adds no extra line, and empty text gives nothing.
std::string blockquote_lines(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // The CR is dropped only as part of a CR LF pair; one at the very end of the text, with no LF
    // behind it, is kept.
    if (nl != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    out.append("> ").append(line).append("\n");
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return out;
}

std::string diff_lines_text(const std::vector<agent::DiffLine>& lines) {
  std::string out;
  for (const auto& l : lines) {
    // Minus one is a removed line and one an added line; any other value is written as context,
    // with a leading space.
    out += l.op == -1 ? '-' : l.op == 1 ? '+' : ' ';
    out.append(l.text).append("\n");
  }
  return out;
}

// The call list is optional and holds one list per turn, the first being that of turn 1. Without
// it, repeats are judged by the detail shown on each tool item.
std::string render_transcript_markdown(const agent::SavedConversation& c, std::string_view id,
                                       std::uint64_t exported_at, const std::optional<TurnToolCalls>& calls) {
  using namespace agent;
  std::string out;
  const std::string_view title = core::trim(c.title);
  // The title stands in a heading and not in a table, so it is trimmed but not escaped.
  out += fmt::format("# {}\n\n", title.empty() ? std::string_view("(untitled conversation)") : title);
  out += "| | |\n|---|---|\n";
  out += fmt::format("| conversation id | `{}` |\n", id);
  out += fmt::format("| started | {} |\n", format_utc_minutes(c.created_epoch));
  out += fmt::format("| last saved | {} |\n", format_utc_minutes(c.updated_at));
  out += fmt::format("| exported | {} |\n", format_utc_minutes(exported_at));
  out += fmt::format("| source | {} |\n", source_name(c.source));
  out += fmt::format("| working directory | `{}` |\n", table_cell(c.cwd));
  out += fmt::format("| items | {} |\n", c.items.size());
  if (c.orchestrator) out += "| role | orchestration lead |\n";
  if (!c.worker_panes.empty()) {
    std::string names;
    for (const auto& w : c.worker_panes) names += (names.empty() ? "" : ", ") + w.name;
    out += fmt::format("| workers | {} |\n", table_cell(names));
  }
  if (c.plan_mode) out += "| plan mode | was ON when this was saved |\n";
  if (c.token_ratio > 0)
    out += fmt::format("| token calibration | {} (fragment epoch {}) |\n", fixed(c.token_ratio, 3), c.token_ratio_epoch);
  out += "\n";

  // Each part of the plan is written only if it has text, so a plan with nothing but a title
  // leaves a single heading.
  if (c.plan) {
    const SavedPlan& p = *c.plan;
    out += fmt::format("## Plan \u2014 {} ({})\n\n", table_cell(p.title), p.status.empty() ? "no status" : p.status);
    if (!p.prompt.empty()) out += "The prompt it belongs to:\n\n" + blockquote_lines(p.prompt) + "\n";
    if (!p.file.empty()) out += fmt::format("Document file: `{}`\n\n", table_cell(p.file));
    if (!p.markdown.empty()) out += fenced_block("markdown", p.markdown) + "\n";
  }
  out += kGuide;
  usage_section(out, c.items);
  // Gives the items before the first user message a heading of their own, as no turn heading comes
  // ahead of them.
  if (!c.items.empty() && !c.items.front().is_user()) out += "## Prologue\n\n";

  // First pass: the tool items of each turn.
  std::vector<std::size_t> turn_tools(1, 0);
  // Slot 0 belongs to the time before the first user item and stays 0. The items tool, user, tool,
  // tool, user, tool give 0, 2, 1, so that a slot can be read by turn number.
  for (const auto& item : c.items) {
    if (item.is_user()) turn_tools.push_back(0);
    else if (item.kind() == kTool && turn_tools.size() > 1) ++turn_tools.back();
  }

  std::size_t turn = 0, tools_in_turn = 0;
  // Counts calls within the current turn and is emptied at each user item, whereas first_seen
  // below lives for the whole conversation.
  std::unordered_map<CallKey, std::size_t, CallKeyHash> repeats;
  std::unordered_map<CallKey, std::size_t, CallKeyHash> first_seen;
  // Holds the turn of the latest summary met so far, and stays empty until there is one.
  std::optional<std::size_t> compaction_turn;
  for (std::size_t index = 0; index < c.items.size(); ++index) {
    const ChatItem& item = c.items[index];
    // Counts from 0 over all items, including kinds that write nothing, so the label is the item's
    // true position in the list.
    const std::string label = fmt::format("[#{}]", index);
    switch (item.kind()) {
      case kUser: {
        ++turn;
        repeats.clear();
        tools_in_turn = 0;
        const std::string_view prompt = item.plain_text();
        // Cut to 80 characters before the escaping, so the limit applies to the user's own text
        // and the cut cannot fall between a backslash and its pipe.
        out += fmt::format("\n---\n\n## Turn {} \u2014 {} {}\n\n**You:**\n\n", turn,
                           table_cell(core::truncate_chars(core::trim(prompt), 80)), label);
        out += blockquote_lines(prompt) + "\n";
        break;
      }
      case kImages:
        out += fmt::format(
            "\U0001F5BC {} image(s) attached {} \u2014 thumbnails only (\u226496 px); the full images only ever "
            "travelled on the wire and were never written to disk, so they are not in this export and cannot be.\n\n",
            std::get<kImages>(item).thumbs.size(), label);
        break;
      case kAssistant: {
        const auto& a = std::get<kAssistant>(item);
        out += fmt::format("**Drav:** {}\n\n", label);
        // The answer is written as it is, not fenced, so its own Markdown takes effect. It is
        // closed with a line break and a blank line to keep the next item apart.
        if (!a.text.empty()) {
          out += a.text.view();
          if (!a.text.view().ends_with('\n')) out += '\n';
          out += '\n';
        }
        if (!a.thinking.empty())
          out += fmt::format("<details><summary>Thoughts ({} s)</summary>\n\n{}\n</details>\n\n",
                             fixed(a.think_secs, 0), fenced_block("", a.thinking.view()));
        if (!a.done) out += "\u26a0 this turn was still running when the conversation was saved.\n\n";
        // The outer test asks whether a mark was given at all, the inner one whether it was good.
        if (a.feedback) out += *a.feedback ? "\U0001F44D you marked this answer good.\n\n" : "\U0001F44E you marked this answer bad.\n\n";
        if (a.usage) {
          const UsageView& u = *a.usage;
          out += fmt::format(
              "> \u23f1 {} \u00b7 route: {} \u00b7 legs {} \u00b7 tools {} \u00b7 cmds {} \u00b7 files {} (+{} \u2212{}) "
              "\u00b7 tokens in {} / out {} / cached {} \u00b7 ctx {}% \u00b7 ttft {} s \u00b7 total {} s \u00b7 ended "
              "{}{}\n\n",
              or_dash(u.model), or_dash(u.route_reason), u.legs, u.tool_calls, u.commands_executed, u.files_changed,
              u.diff_adds, u.diff_dels, u.prompt_tokens, u.completion_tokens, u.cached_tokens,
              fixed(u.context_used_pct, 1), seconds_of_ms(u.time_to_first_token_ms), seconds_of_ms(u.total_ms),
              format_utc_minutes(u.ended_at_epoch), u.budget_capped ? " \u00b7 \u26a0 budget capped" : "");
        }
        break;
      }
      case kTasks: {
        out += fmt::format("**Tasks** {}\n\n", label);
        for (const TaskEntry& t : std::get<kTasks>(item).items) {
          // A state other than done or in progress gets the open circle.
          const std::string_view sym = t.state == kTaskDone ? "\u2713" : t.state == kTaskInProgress ? "\u25cf" : "\u25cb";
          out += fmt::format("- {} {}\n", sym, t.text);
        }
        out += "\n";
        break;
      }
      case kTool: {
        const auto& t = std::get<kTool>(item);
        CallKey key{t.title, t.detail};
        if (calls && turn >= 1 && calls->size() >= turn) {
          const auto& list = (*calls)[turn - 1];
          // The list is used only when it has as many calls as the turn has tool items, since
          // otherwise a position could point at the wrong call. Neither number changes during a
          // turn, so one turn never mixes the two kinds of key.
          if (list.size() == turn_tools[turn] && tools_in_turn < list.size()) key.second = list[tools_in_turn].second;
        }
        std::string repeat_mark, first_mark;
        // Counts this call too: the first gives 1 and no mark, the third identical one is marked
        // with 3.
        const std::size_t n = ++repeats[key];
        if (n >= 2) repeat_mark = fmt::format(" \u00b7 \u21bb repeated \u00d7{} in this turn", n);
        // Stores the turn only if the key is new, so the result is the earliest turn in which the
        // call appeared.
        const std::size_t k = first_seen.try_emplace(key, turn).first->second;
        // Needs a lookup, an earlier turn and a summary no older than that turn. A read in turn 2,
        // a summary in turn 4 and the same read in turn 5 gives the mark; without the summary
        // there is none.
        if (k < turn && names_a_lookup(t.title) && compaction_turn && *compaction_turn >= k)
          first_mark = fmt::format(" \u00b7 \u21a9 first seen in turn {}", k);
        out += fmt::format("\U0001F527 **{}** \u2014 {} \u00b7 {}{}{} {}\n\n", table_cell(t.title), table_cell(t.detail),
                           tool_status(t.status), repeat_mark, first_mark, label);
        if (!t.output.empty()) {
          out += fenced_block("", t.output.view());
          // True from 6,000 characters on, because a result that was cut holds exactly that many.
          // A whole result of that length gets the note as well.
          if (core::char_count(t.output.view()) > 5'999)
            out += "*(tail: Drav keeps only the last 6,000 characters of a long tool result in the transcript \u2014 "
                   "the full text, if it was spilled, is under `evicted/`.)*\n";
          out += "\n";
        }
        // Moves on for each tool item, whether or not a call list was used, so that the position
        // keeps matching the list.
        ++tools_in_turn;
        break;
      }
      case kShell: {
        const auto& s = std::get<kShell>(item);
        // A command without a recorded exit code shows a dash, which keeps it apart from exit 0.
        out += fmt::format("**You ran a command** {} \u2014 exit {}\n\n", label,
                           s.exit ? std::to_string(*s.exit) : std::string("\u2014"));
        out += fenced_block("console", "$ " + s.command + "\n" + s.output.str()) + "\n";
        break;
      }
      case kQuestion: {
        const auto& q = std::get<kQuestion>(item);
        out += fmt::format("\u2753 **{}** {}\n\n", table_cell(q.question), label);
        for (std::size_t i = 0; i < q.options.size(); ++i) out += fmt::format("{}. {}\n", i + 1, q.options[i]);
        if (!q.options.empty()) out += "\n";
        // An answer wins over a note about giving up, and the bare sentence is left for a question
        // that has neither.
        if (q.answer) out += fmt::format("\u2192 you answered: {}\n\n", table_cell(*q.answer));
        else if (q.abandoned) out += fmt::format("\u2717 never answered \u2014 {}\n\n", table_cell(*q.abandoned));
        else out += "\u2717 never answered.\n\n";
        break;
      }
      case kApproval: {
        const auto& a = std::get<kApproval>(item);
        std::string verdict;
        // The note about giving up is tested first and wins over any decision. Only a real
        // decision goes on to who_answered, which needs the whole list and this item's index to
        // read the notices that follow.
        if (a.abandoned) verdict = "**never answered** \u2014 " + table_cell(*a.abandoned);
        else if (!a.decided) verdict = "**never answered**";
        else verdict = std::string(*a.decided ? "**Approved**" : "**Denied**") + std::string(who_answered(c.items, index));
        out += fmt::format("\U0001F510 permission asked ({}) \u2014 {} {}\n\n", a.kind, verdict, label);
        out += fenced_block("console", a.command) + "\n";
        break;
      }
      case kDiff: {
        const auto& d = std::get<kDiff>(item);
        out += fmt::format("\u270e `{}` (+{} \u2212{}) {}\n\n", table_cell(d.path), d.adds, d.dels, label);
        // The fence is marked as a diff, so a viewer that knows this kind can colour lines by
        // their first sign.
        out += fenced_block("diff", diff_lines_text(d.lines)) + "\n";
        break;
      }
      case kPdf: {
        const auto& p = std::get<kPdf>(item);
        out += fmt::format("\U0001F4C4 **{}** \u2014 `{}` (rendered by {}) {}\n\n", table_cell(p.title), table_cell(p.path),
                           or_dash(p.backend), label);
        // Folded away, as the source can be long; without any the fold is left out.
        if (!p.markdown.empty())
          out += "<details><summary>The markdown it was rendered from</summary>\n\n" +
                 fenced_block("markdown", p.markdown.view()) + "\n</details>\n\n";
        break;
      }
      case kAudio: {
        const auto& a = std::get<kAudio>(item);
        out += fmt::format(
            "\U0001F50A `{}` {} \u2014 {} characters, voice {}, model {}, {} kB (~{} s). The audio file is on the "
            "machine that made it and is not part of this export.\n\n",
            table_cell(a.path), label, a.chars, table_cell(a.voice), table_cell(a.model), a.bytes / 1024,
            fixed(a.seconds_est, 1));
        break;
      }
      // Flattened to one line here, while who_answered reads the same notices in their plain form.
      case kNotice: out += fmt::format("\u2139 {} {}\n\n", table_cell(item.plain_text()), label); break;
      case kWorkerNote: {
        const auto& w = std::get<kWorkerNote>(item);
        out += fmt::format("\U0001F916 **{}** \u2014 {}: {} {}\n\n", table_cell(w.name), worker_kind(w.kind),
                           table_cell(w.detail), label);
        break;
      }
      case kSummary: {
        // Read by the tool case above for calls in later turns. A later summary overwrites the
        // value, and one before the first user item sets it to 0.
        compaction_turn = turn;
        out += fmt::format(
            "\U0001F9E0 **Compaction summary** {} \u2014 what Drav kept. Everything before this point may have been "
            "dropped from the model's context, so a read repeated after it is Drav looking something up again rather "
            "than Drav ignoring you.\n\n",
            label);
        out += fenced_block("", std::get<kSummary>(item).text.view()) + "\n";
        break;
      }
      // Kinds without a case are left out of the text, but they still use up an index.
      default: break;
    }
  }
  return out;
}

}  // namespace drav::app
