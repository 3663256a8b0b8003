/*
 * Turns composer text, conversation items and measured widths into decisions, labels and rows,
 * without touching the session: what a function needs comes in as arguments and, apart from
 * note_command, which edits the list it is given, the answer goes out as the return value. Text is
 * first told apart as a built-in command, a cloud task or a prompt, and decide_send builds on the
 * same tests. Scans over the conversation items produce facts for other steps, as
 * scan_turn_activity does for waiting_status_text, and the collected prompts have the row type
 * that build_history_entries merges. Nothing has to be called first; the only lasting data are
 * constant tables.
 */
#include "agent/session/composer_rules.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include <fmt/format.h>

#include "agent/convo/chat_item.h"
#include "agent/neighbours.h"
#include "agent/harness/text_helpers.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "drav/platform/child_commands.h"

namespace drav::agent {

namespace {
bool blank(std::string_view s) { return core::trim(s).empty(); }

// Splits at spaces and tabs only; quotes and backslashes mean nothing here, so 'a b' in quotes
// becomes two words. The words are views into the line, which must outlive them.
std::vector<std::string_view> split_blanks(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    // Trailing blanks leave an empty stretch at the end, which must not count as a word.
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}
}  // namespace

bool has_unicode_space(std::string_view text) {
  for (auto c : core::code_points(text))
    if (core::is_white_space(c.value)) return true;
  return false;
}

std::size_t builtin_command_prefix_len(std::string_view text) {
  if (!text.starts_with('/')) return 0;
  // The word's end is kept in bytes though the walk goes by code points, so the result can cut the
  // text without splitting a character. "/plan fix it" gives 5, and "/planner" gives 0 because the
  // whole word must match.
  std::size_t end = 0;
  for (auto c : core::code_points(text)) {
    if (core::is_white_space(c.value)) break;
    end = c.offset + c.length;
  }
  // Holds the same words as builtin_slash_commands; a command added to only one of the two is
  // either not recognised here or not offered in the menu.
  static constexpr std::string_view kWords[] = {"/drav",     "/plan",     "/model",         "/compact",
                                                "/prompts",  "/explorer", "/open-file",     "/conversations",
                                                "/orchestrate-cli", "/orchestrate-agent"};
  const std::string_view word = text.substr(0, end);
  return std::find(std::begin(kWords), std::end(kWords), word) != std::end(kWords) ? end : 0;
}

bool is_cloud_task_text(std::string_view text) {
  const auto t = core::trim(text);
  return t == "&" || (t.starts_with("& ") && !blank(t.substr(2)));
}

// Stricter than is_cloud_task_text: a lone "&" passes there but has no task, so it yields nothing
// here.
std::optional<std::string> cloud_task_of(std::string_view text) {
  const auto t = core::trim(text);
  if (!t.starts_with("& ")) return std::nullopt;
  const auto task = core::trim(t.substr(2));
  if (task.empty()) return std::nullopt;
  return std::string(task);
}

std::string cloud_task_preview(std::string_view task) {
  const std::string one = flatten_to_one_line(task);
  // Counted in characters after flattening, not in bytes. A task of 60 stays whole; one of 61
  // becomes 59 plus the ellipsis, so the result is again 60 long.
  if (core::char_count(one) <= 60) return one;
  return std::string(core::truncate_chars(one, 59)) + "\xE2\x80\xA6";
}

// Text typed in the meantime is kept: it goes on the line below the restored task. A blank box
// adds no empty line.
std::string cloud_task_cancel_text(std::string_view task, std::string_view box) {
  if (blank(box)) return fmt::format("& {}", task);
  return fmt::format("& {}\n{}", task, box);
}

SendDecision decide_send(const SendFacts& f) {
  if (f.ctrl_enter || !f.running) return {true, f.ctrl_enter && !f.running, false};
  const auto t = core::trim(f.text);
  const auto words = split_blanks(t);
  // These are sent without steering the running turn, whatever the classifier says. A lone "&" or
  // "& task" counts by its first word, so "&x" goes on to the checks below.
  if (t.empty() || t.starts_with('/') || (!words.empty() && words.front() == "&") || f.attachments)
    return {true, false, false};
  // With detection off the text counts as natural language, and the user's flip reverses whichever
  // result came out. Detection off and flipped therefore gives a plain send.
  bool natural = f.autodetect ? f.classified_natural : true;
  if (f.flipped) natural = !natural;
  if (!natural) return {true, false, false};
  // While a tool runs the message steers the turn but does not end it, so the tool is not cut
  // short by an ordinary Enter.
  if (f.tool_running) return {true, true, false};
  // Not blank, not a cloud task and no attachments (all ruled out above).
  return {true, true, !is_cloud_task_text(t)};
}

// Walks from the newest item back and stops at the first user message, so a tool left as running
// in an earlier turn does not count.
bool tool_running_since_last_user(const std::vector<ChatItem>& items) {
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    if (it->is_user()) return false;
    if (const auto* tool = it->as<chat::Tool>(); tool && tool->status == ToolStatus::Running) return true;
  }
  return false;
}

InteractiveKind classify_interactive_command(std::string_view line) {
  const auto words = split_blanks(line);
  std::size_t i = 0;
  while (i < words.size()) {
    const auto w = words[i];
    // Steps over what may stand before the program: in "FOO=1 sudo vim a.txt" the first two words
    // are skipped and "vim" is examined. A word starting with '-' is no assignment even with '='
    // in it.
    const bool assignment = w.find('=') != std::string_view::npos && !w.starts_with('-');
    if (assignment || w == "env" || w == "sudo" || w == "command") ++i;
    else break;
  }
  InteractiveKind k;
  // An empty line, or one with only prefixes such as "sudo", has no program and stays None.
  if (i >= words.size()) return k;
  std::string_view prog = words[i];
  // Only the last part of a path is compared, so "/usr/bin/vim" matches "vim".
  if (const auto slash = prog.rfind('/'); slash != std::string_view::npos) prog = prog.substr(slash + 1);
  k.program = std::string(prog);
  // The numbers are the agent codes stored in InteractiveKind and must keep their meaning; the gh
  // case below reuses 3 for copilot.
  static constexpr std::pair<std::string_view, std::uint8_t> kAgents[] = {
      {"codex", 0}, {"claude", 1}, {"opencode", 2}, {"copilot", 3}, {"amp", 4}, {"droid", 5}, {"gemini", 6}};
  for (const auto& [name, kind] : kAgents)
    if (prog == name) {
      k.kind = InteractiveKind::AgentCli;
      k.agent = kind;
      return k;
    }
  // Copilot can also be started through gh, so the word is looked for anywhere in the line.
  if (prog == "gh" && line.find("copilot") != std::string_view::npos) {
    k.kind = InteractiveKind::AgentCli;
    k.agent = 3;
    return k;
  }
  static constexpr std::string_view kFull[] = {"vi",   "vim",  "nvim",  "nano",   "less",    "more",
                                               "man",  "top",  "htop",  "btop",   "tmux",    "emacs",
                                               "ranger", "lazygit", "lazydocker", "k9s"};
  if (std::find(std::begin(kFull), std::end(kFull), prog) != std::end(kFull)) {
    k.kind = InteractiveKind::FullScreen;
    return k;
  }
  if (prog == "ssh") {
    k.kind = InteractiveKind::Remote;
    // Options whose value is the next word. Both are taken together, so that the value is not
    // mistaken for the destination: "ssh -p 22 host" gives the words "-p", "22" and "host", with
    // "host" as destination.
    static constexpr std::string_view kValued[] = {"-p", "-i", "-l", "-o", "-F", "-J", "-W", "-D", "-L", "-R"};
    for (std::size_t j = i + 1; j < words.size(); ++j) {
      k.words.emplace_back(words[j]);
      if (std::find(std::begin(kValued), std::end(kValued), words[j]) != std::end(kValued)) {
        // An option at the very end has no value to take; the check keeps the index inside the
        // list.
        if (j + 1 < words.size()) k.words.emplace_back(words[++j]);
        continue;
      }
      if (!k.destination) k.destination = std::string(words[j]);
    }
    return k;
  }
  // The name was stored before the program was known to be interactive. Clearing it makes a None
  // result equal to a default one, which matters to the member-wise comparison.
  k.program.clear();
  return k;
}

std::vector<std::string> collect_shell_commands(const std::vector<ChatItem>& items) {
  std::vector<std::string> out;
  for (const auto& item : items)
    if (const auto* sh = item.as<chat::Shell>()) out.push_back(sh->command);
  return out;
}

// The items' own times are not used: each row gets the same `now`, and the stable sort later keeps
// them in conversation order.
std::vector<HistoryEntry> collect_user_prompts(const std::vector<ChatItem>& items, std::uint64_t now) {
  std::vector<HistoryEntry> out;
  for (const auto& item : items)
    if (item.is_user() && !blank(item.plain_text())) out.push_back({std::string(item.plain_text()), now, 1});
  return out;
}

std::vector<HistoryEntry> build_history_entries(const std::vector<CommandRecord>& commands,
                                                const std::vector<std::string>& shell_history,
                                                const std::vector<RecentPrompt>& recent,
                                                const std::vector<HistoryEntry>& prompts) {
  // Filled with the conversation's commands before anything else, so a shell line or prompt with
  // the same text gives way to the command's own row.
  std::set<std::string, std::less<>> seen;
  for (const auto& c : commands) seen.insert(c.text);
  std::vector<HistoryEntry> out;
  std::vector<HistoryEntry> shell;
  // Looks at the first 50 shell lines, duplicates included, so fewer than 50 rows may come out.
  for (std::size_t i = 0; i < shell_history.size() && i < 50; ++i)
    if (seen.insert(shell_history[i]).second) shell.push_back({shell_history[i], 0, 0});
  // Added in reverse, so entry 0 ends up last of the shell rows, next to the newer ones. Their
  // time is 0, which puts them at the top after sorting.
  out.insert(out.end(), shell.rbegin(), shell.rend());
  // Commands of this conversation may repeat over time (not in a row); one row each.
  std::set<std::string, std::less<>> listed;
  // Needs a set of its own: `seen` already holds these texts and would reject every one of them.
  for (const auto& c : commands)
    if (listed.insert(c.text).second) out.push_back({c.text, c.time, 0});
  for (const auto& r : recent)
    if (seen.insert(r.text).second) out.push_back({r.text, r.time, 1});
  for (const auto& p : prompts)
    if (seen.insert(p.text).second) out.push_back({p.text, p.time, 1});
  // Must be stable, because the shell rows share time 0 and the prompts may share one time too;
  // their order comes only from how they were added.
  std::stable_sort(out.begin(), out.end(), [](const HistoryEntry& a, const HistoryEntry& b) { return a.time < b.time; });
  return out;
}

void note_command(std::vector<CommandRecord>& history, std::string text, std::uint64_t now) {
  if (!history.empty() && history.back().text == text) return;
  history.push_back({std::move(text), now});
}

std::pair<std::string, std::string> dir_cd_commands(std::string_view name) {
  // A folder really named "~" would otherwise be shown as a command that goes to the home folder,
  // so both forms get "./" in front.
  if (name == "~") return {"cd ./~", "cd -- './~'"};
  // The first text is for reading only and is not quoted; the second is for the shell. "--" ends
  // the options, so a name like "-x" is not read as one.
  return {fmt::format("cd {}", name), "cd -- " + platform::shell_single_quote(name)};
}

// Several reasons may hold at once; the first in this order is shown, so the order decides what
// the user is told. No value means nothing blocks.
std::optional<std::string_view> blocker_reason(const BlockFacts& f) {
  if (f.ssh) return "Tools here run on the remote host over SSH.";
  if (f.interactive) return "A command-line tool is running \xE2\x80\x94 exit it first.";
  if (f.running) return "Finish or stop this turn first.";
  if (f.shell) return "A shell command is still running.";
  if (f.waiting_card) return "Answer the card above first.";
  return std::nullopt;
}

TurnActivity scan_turn_activity(const std::vector<ChatItem>& items) {
  TurnActivity a;
  for (const auto& item : items) {
    if (item.is_user()) {
      // A new user message starts a new turn, so a tool, approval or question left open before it
      // no longer counts.
      a.running_tool.reset();
      a.approval_waiting = a.question_waiting = false;
    } else if (const auto* t = item.as<chat::Tool>()) {
      // A finished tool clears the entry only if the titles match, so another tool ending does not
      // hide the one still running.
      if (t->status == ToolStatus::Running) a.running_tool = std::pair{t->title, t->detail};
      else if (a.running_tool && a.running_tool->first == t->title) a.running_tool.reset();
    } else if (const auto* m = item.as<chat::Assistant>()) {
      if (m->done) a.writing = a.thinking = false;
      else {
        a.writing = !m->text.empty();
        // Thinking counts only until the first text arrives; from then on the same message counts
        // as writing.
        a.thinking = m->text.empty() && !m->thinking.empty();
      }
    } else if (const auto* q = item.as<chat::Question>()) {
      a.question_waiting = !q->answer && !q->abandoned;
    } else if (const auto* ap = item.as<chat::Approval>()) {
      a.approval_waiting = !ap->decided;
    }
  }
  return a;
}

// The order is the priority: a running tool hides a waiting approval, which hides a waiting
// question, then writing, then thinking. The caller's idle text is used when none of these holds.
std::string waiting_status_text(const TurnActivity& a, std::string_view idle, std::size_t detail_chars) {
  if (a.running_tool) {
    const auto detail = core::trim(a.running_tool->second);
    if (detail.empty()) return a.running_tool->first;
    std::string d(core::truncate_chars(detail, detail_chars));
    // The ellipsis is added only when the cut really removed something, which the shorter byte
    // length shows.
    if (d.size() < detail.size()) d += "\xE2\x80\xA6";
    return a.running_tool->first + " \xC2\xB7 " + d;
  }
  if (a.approval_waiting) return "waiting for your approval";
  if (a.question_waiting) return "waiting for your answer";
  if (a.writing) return "writing response";
  if (!a.thinking) return std::string(idle);
  return "thinking";
}

std::string elapsed_text(double secs) {
  secs = std::max(secs, 0.0);
  if (secs < 60.0) return fmt::format("{}s", static_cast<long long>(std::llround(secs)));
  // From a minute on, fractions are dropped and the seconds padded: 125.9 gives "2m 05s".
  const auto whole = static_cast<long long>(secs);
  return fmt::format("{}m {:02}s", whole / 60, whole % 60);
}

std::string preview_chip_label(std::string_view url) {
  if (url.starts_with("http://")) url.remove_prefix(7);
  if (url.starts_with("https://")) url.remove_prefix(8);
  url = url.substr(0, std::min(url.size(), url.find_first_of("/?#")));
  return "Preview \xC2\xB7 " + std::string(url);
}

std::string with_cloud_marker(std::string_view input) {
  // A lone "&" is returned as it is too, so calling this again adds no second marker.
  if (core::trim(input) == "&" || core::trim_start(input).starts_with("& ")) return std::string(input);
  return "& " + std::string(input);
}

GaugeFace gauge_face(float f) {
  GaugeFace g;
  if (f > 0.001f) {
    g.arc = true;
    // The arc has 24 steps, rounded up: 0.5 gives 12, and 0.01 gives 0.24 and so 1. A fraction
    // above 1 is held at 24.
    g.segments = std::max<std::uint32_t>(static_cast<std::uint32_t>(std::ceil(24.0f * std::min(f, 1.0f))), 1);
  }
  g.danger = f > 0.85f;
  // The number appears later than the arc, from 0.02 on, so a value such as 0.01 shows one segment
  // and no percentage. Above 1 it stays at "100%".
  if (f >= 0.02f) g.percent = fmt::format("{:.0f}%", 100.0f * std::min(f, 1.0f));
  return g;
}

ChipFit fit_left_group(const ChipFitInput& in) {
  ChipFit fit{in.folder, in.branch, in.preview, false};
  // How far the labels exceed the room they have. With left 0, limit 315 and fixed 79 there is
  // room for 220; labels of 120, 80 and 100 need 300, so 80 must go.
  float over = (in.folder + in.branch + in.preview) - (in.right_limit - (in.left + 16.0f) - in.fixed);
  auto give = [&over](float& w, float floor_w) {
    if (over <= 0) return;
    // A label already narrower than its floor has no room to give and keeps its width; without the
    // lower bound of 0 it would grow.
    const float room = std::max(0.0f, w - floor_w);
    const float take = std::min(room, over);
    w -= take;
    over -= take;
  };
  // The order decides who shrinks first. For the 80 above, the folder goes from 120 to 60, the
  // preview from 100 to 90, and the branch from 80 to 70 for the last 10.
  give(fit.folder, 60.0f);
  give(fit.preview, 90.0f);
  give(fit.branch, 50.0f);
  // Something is still over after all three reached their floors; up to half a unit is tolerated,
  // so rounding does not drop the labels.
  fit.icons_only = over > 0.5f;
  return fit;
}

bool needs_two_rows(float left, float right, float fixed, float labels, float right_group_width, bool two_rows_now) {
  const float needed = left + 16.0f + fixed + labels;
  float limit = (right - 16.0f) - right_group_width - 4.0f;
  // Going back to one row takes 12 more units of room than staying in it. With a limit of 400 the
  // row splits above 400 and joins again at 388 or less, so a width near the edge does not
  // flicker.
  if (two_rows_now) limit -= 12.0f;
  return needed > limit;
}

bool clicked_outside(const PressFacts& press, BoxF a, BoxF b) {
  // A press without a position cannot be placed, so it does not count as outside.
  if (!press.pressed || !press.pos) return false;
  const auto [x, y] = *press.pos;
  // The edges belong to the box, so a press exactly on a border counts as inside.
  auto outside = [x, y](BoxF r) { return x < r.x0 || x > r.x1 || y < r.y0 || y > r.y1; };
  return outside(a) && outside(b);
}

const std::vector<SlashEntry>& builtin_slash_commands() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. The order is the menu's order when no query is typed.
  static const std::vector<SlashEntry> list = {
      {"/drav", "Open a fresh conversation with the agent", {}, 0},
      {"/orchestrate-agent", "Lead a team of Drav agents to build something", {}, 1},
      {"/orchestrate-cli", "Lead a team of CLI agents (claude/codex) to build", {}, 2},
      {"/conversations", "Browse your past conversations", {}, 3},
      {"/compact", "Summarize earlier turns to free up context (optional: /compact <what to keep>)", {}, 3},
      {"/plan", "Have the agent research the task and propose a plan before changing anything", {}, 4},
      {"/prompts", "Browse and reuse your saved prompts", {}, 5},
      {"/model", "Switch the model for this conversation", {}, 7},
      {"/open-file", "Open any project file in Drav's editor", {}, 6},
      {"/explorer", "Browse the project file tree", {}, 6},
  };
  return list;
}

std::vector<SlashEntry> slash_matches(std::string_view query, const std::vector<SlashEntry>& extra) {
  const std::string q = core::to_lower(query);
  std::vector<SlashEntry> out;
  auto bare = [](std::string_view name) {
    while (name.starts_with('/')) name.remove_prefix(1);
    return name;
  };
  auto consider = [&](const SlashEntry& e) {
    // An empty query keeps every entry. The name is searched without its slashes, so the query
    // should come without one as well.
    if (q.empty() || bare(e.name).find(q) != std::string_view::npos ||
        core::to_lower(e.description).find(q) != std::string::npos)
      out.push_back(e);
  };
  for (const auto& e : builtin_slash_commands()) consider(e);
  for (const auto& e : extra) consider(e);
  // Names that begin with the query move to the front, and both groups keep their order. For "co",
  // "/conversations" and "/compact" come before "/drav", which matches only by its description.
  if (!q.empty() && out.size() >= 2)
    std::stable_partition(out.begin(), out.end(), [&](const SlashEntry& e) { return bare(e.name).starts_with(q); });
  return out;
}

std::vector<PromptSuggestion> suggested_prompts(const std::vector<LibraryPromptRow>& prompts) {
  // Pointers into the caller's list spare copies while sorting; they are used only during this
  // call, and the suggestions own their strings.
  std::vector<const LibraryPromptRow*> rows;
  for (const auto& p : prompts) rows.push_back(&p);
  auto rank = [](const LibraryPromptRow* p) {
    if (p->name == "explain-this-repo") return 0;
    if (p->name == "fix-this-error") return 1;
    if (p->name == "add-a-feature") return 2;
    return 3;
  };
  // Stable, so prompts outside the three favoured names keep the library's order behind them.
  std::stable_sort(rows.begin(), rows.end(), [&](auto* a, auto* b) { return rank(a) < rank(b); });
  std::vector<PromptSuggestion> out;
  for (const auto* p : rows) {
    if (out.size() == 3) break;
    const auto d = core::trim(p->description);
    // A prompt without a description is titled with its command; the text is the command in either
    // case.
    out.push_back({d.empty() ? "/" + p->name : std::string(d), "/" + p->name});
  }
  // The built-in suggestions appear only when the library is empty; one library prompt is enough
  // to replace all three.
  if (!out.empty()) return out;
  return {
      {"Build a web app with backend and frontend",
       "Build a full-stack web app in this project with a backend API and a frontend UI. Scaffold the project, "
       "implement the core flows, and verify it runs locally."},
      {"Create a REST API with authentication",
       "Create a REST API with authentication in this project. Include sign-up/sign-in, protected routes, and a "
       "short README for how to run and test it."},
      {"Build and deploy to Vercel",
       "Help me build this app and deploy it to Vercel. Set up the project for Vercel, add any needed config, and "
       "walk me through the deploy steps."},
  };
}

bool show_free_key_box(std::uint8_t keys_saved, std::optional<std::int64_t> credits,
                       std::optional<std::int64_t> personal) {
  // Both balances must be known; a missing one counts as unknown, not as zero, and hides the box.
  if (keys_saved != 0 || !credits || !personal || *personal == -1) return false;
  std::int64_t sum = 0;
  // A negative personal balance counts as 0, so it cannot use up the credits. That leaves only an
  // overflow upwards, which is held at the maximum and so still reads as having credit.
  if (__builtin_add_overflow(*credits, std::max<std::int64_t>(*personal, 0), &sum))
    sum = std::numeric_limits<std::int64_t>::max();
  return sum < 1;
}

// The suggestions are counted only when there is no recent conversation.
std::string landing_header_count(std::size_t recent, std::size_t suggestions) {
  if (recent == 1) return "1 conversation";
  if (recent > 1) return fmt::format("latest {}", recent);
  return fmt::format("{} prompts", suggestions);
}

std::string plan_task_text(std::string_view input) {
  const auto t = core::trim(input);
  // Another slash command is not taken as a task; it is replaced by the bare "/plan ", whose
  // trailing space lets the user type on.
  if (t.empty() || t.starts_with('/')) return "/plan ";
  return "/plan " + std::string(t);
}

}  // namespace drav::agent
