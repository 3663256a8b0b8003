// Keeping the editor's copy of the transcript in step: one fingerprint per reported item, and
// the smallest event that tells each change.
#include <sys/stat.h>

#include <fstream>

#include "agent/ide_session/ide_session.h"
#include "drav/core/siphash.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"

namespace drav::agent::ide {

namespace {

// Compared with a user message after trimming; a match is sent as a hidden item instead of a user
// message, so the wording must equal the stored prompt exactly.
constexpr std::string_view kKeepGoing = "Keep going \xE2\x80\x94 finish the remaining work.";
// In bytes, 512 KiB. A file of exactly this size is still attached; one byte more and the diff
// goes out without file text.
constexpr std::uint64_t kDiffFileLimit = 524'288;

std::uint8_t tool_flag(ToolStatus s) { return static_cast<std::uint8_t>(s); }
// Converts by number, so both enums must list their states in the same order with the same values.
IdeToolStatus ide_tool_status(ToolStatus s) { return static_cast<IdeToolStatus>(static_cast<std::uint8_t>(s)); }

// Any state other than done or in progress reads as pending, so an unexpected value still shows as
// a task.
IdeTaskState task_state(std::uint8_t s) {
  return s == kTaskDone ? IdeTaskState::Done : s == kTaskInProgress ? IdeTaskState::InProgress : IdeTaskState::Pending;
}
std::vector<IdeTask> tasks_of(const chat::Tasks& t) {
  std::vector<IdeTask> out;
  out.reserve(t.items.size());
  for (const auto& e : t.items) out.push_back({e.text, task_state(e.state)});
  return out;
}
std::vector<IdeDiffLine> diff_lines_of(const chat::Diff& d) {
  std::vector<IdeDiffLine> out;
  out.reserve(d.lines.size());
  for (const auto& l : d.lines) out.push_back({l.op, l.text});
  return out;
}
std::string audio_title(const chat::Audio& a) { return a.voice.empty() ? "Sound" : "Voice: " + a.voice; }

// The labels are indexed by the enum's number, so their order must follow WorkerNoteKind. A value
// past the table gives an empty label rather than an out-of-range read.
std::string_view worker_state_label(WorkerNoteKind k) {
  static constexpr std::array<std::string_view, 6> labels = {"Started", "Working", "Complete",
                                                             "Blocked", "Resumed", "FAILED"};
  const auto i = static_cast<std::size_t>(k);
  return i < labels.size() ? labels[i] : std::string_view{};
}

// Undecided is 2, approved 1 and denied 0; settled() tests for the 2, so the two must change
// together.
std::uint8_t approval_flag(const chat::Approval& a) {
  if (!a.decided) return 2;  // pending
  return *a.decided ? 1 : 0;
}

// Splits into lines; the line feed ends a line and a carriage return before it belongs to the end.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  // A final line feed adds no empty line: "a\r\nb\n" gives "a" and "b", and empty text gives no
  // lines. A last line without a line feed is kept as it is, carriage return included.
  while (at < text.size()) {
    auto nl = text.find('\n', at);
    if (nl == std::string_view::npos) {
      out.push_back(text.substr(at));
      break;
    }
    auto line = text.substr(at, nl - at);
    if (line.ends_with('\r')) line.remove_suffix(1);
    out.push_back(line);
    at = nl + 1;
  }
  return out;
}

}  // namespace

// Once this is true, sync_transcript never compares the item again, so a kind may count as settled
// only when nothing the editor needs can still change.
bool ItemFingerprint::settled() const {
  switch (kind) {
    case Fixed: return true;
    case Message: return flag != 0;
    case ToolRun: return flag != static_cast<std::uint8_t>(ToolStatus::Running);
    case ShellRun: return flag != 0;
    case Question: return flag != 0;
    case Approval: return flag != 2;
    // Task lists can change at any time, so they are hashed again on each sync.
    case Hashed: return false;
  }
  return false;
}

std::uint64_t text_head_hash(std::string_view text) {
  const auto head = text.substr(0, core::floor_char_boundary(text, std::min<std::size_t>(text.size(), 128)));
  core::SipHasher13 h;
  h.update(head);
  // The byte 0xff never occurs in UTF-8, so it marks the end of the text unambiguously.
  h.update_byte(0xff);
  return h.finish();
}

// What is left out of the fingerprint cannot trigger an update: a change is noticed only if it
// alters the kind, the flag, a or b.
ItemFingerprint ide_item_kind(const ChatItem& item) {
  using F = ItemFingerprint;
  switch (item.kind()) {
    case kAssistant: {
      const auto& a = *item.as<chat::Assistant>();
      // Only lengths in bytes are kept. They double as the offsets from which sync_transcript cuts
      // the next delta.
      return {F::Message, a.done ? std::uint8_t{1} : std::uint8_t{0}, a.text.size(), a.thinking.size()};
    }
    case kTool: {
      const auto& t = *item.as<chat::Tool>();
      // The hash of the head, beside the length, lets a replaced output be told from one that
      // merely grew.
      return {F::ToolRun, tool_flag(t.status), t.output.size(), text_head_hash(t.output)};
    }
    case kShell: {
      const auto& s = *item.as<chat::Shell>();
      return {F::ShellRun, s.exit ? std::uint8_t{1} : std::uint8_t{0}, s.output.size(), 0};
    }
    case kQuestion: {
      const auto& q = *item.as<chat::Question>();
      return {F::Question, (q.answer || q.abandoned) ? std::uint8_t{1} : std::uint8_t{0}, 0, 0};
    }
    case kApproval: return {F::Approval, approval_flag(*item.as<chat::Approval>()), 0, 0};
    case kTasks: {
      core::SipHasher13 h;
      for (const auto& e : item.as<chat::Tasks>()->items) {
        h.update(e.text);
        // Keeps neighbouring texts apart: without a separator, characters moving from one task to
        // the next could hash alike.
        h.update_byte(0xff);
        h.update_byte(e.state);
      }
      return {F::Hashed, 0, h.finish(), 0};
    }
    case kUser: case kImages: case kDiff: case kPdf: case kAudio: case kNotice: case kWorkerNote: case kSummary:
      return {F::Fixed, 0, 0, 0};
    // The hash of no input is a constant, so an item of an unlisted kind is reported once and then
    // always compares equal.
    default: return {F::Hashed, 0, core::SipHasher13().finish(), 0};
  }
}

std::string tool_output_preview(std::string_view output) {
  // The limit counts characters, not bytes, so multi-byte text is not cut short.
  const auto n = core::char_count(output);
  if (n <= 400) return std::string(output);
  // The last 400 characters, found from the end.
  std::size_t at = output.size();
  // Stepping back one byte and then down to a boundary moves exactly one character. More than 400
  // characters exist here, so the position cannot run below zero. An output of 401 characters
  // loses its first and gains an ellipsis.
  for (int k = 0; k < 400; ++k) at = core::floor_char_boundary(output, at - 1);
  return "\xE2\x80\xA6" + std::string(output.substr(at));
}

IdeUsage usage_of(const UsageView& u) {
  // Filled by position, so the order here must follow the fields of IdeUsage.
  return {u.model, u.prompt_tokens, u.completion_tokens, u.cached_tokens, u.tool_calls, u.files_changed, u.total_ms,
          u.context_used_pct};
}

// Several card names share one editor kind but differ in scope: "edit" and "outside" both show as
// Edit, yet only "edit" may be allowed for the whole conversation.
ApprovalKindInfo approval_kind_from_name(std::string_view name) {
  using K = IdeApprovalKind;
  if (name == "command") return {K::Command, "command", true};
  if (name == "background") return {K::Background, "background", true};
  if (name == "edit") return {K::Edit, "edit", true};
  if (name == "outside") return {K::Edit, "outside", false};
  if (name == "secret") return {K::Command, "secret", false};
  if (name == "danger") return {K::Command, "danger", false};
  if (name == "connector") return {K::Connector, "connector", false};
  if (name == "mcp_server") return {K::Connector, "mcp_server", false};
  // An unknown name falls back to a command card with the narrowest scope, so a new kind must be
  // listed above before it can offer more.
  return {K::Command, {}, false};
}

// Finds where the added lines now stand in the file and puts the removed ones back. With kept "a",
// removed "b", added "B", kept "c" and the file "a\nB\nc\n", the match is at line index 1 and the
// result is "a\nb\nc\n".
std::optional<std::string> diff_before_text(const std::vector<DiffLine>& lines, std::string_view file) {
  // Shape: [kept] removed* added* [kept].
  std::size_t i = 0;
  std::optional<std::string_view> lead, trail;
  std::vector<std::string_view> removed, added;
  if (i < lines.size() && lines[i].op != 1 && lines[i].op != -1) lead = lines[i++].text;
  while (i < lines.size() && lines[i].op == -1) removed.push_back(lines[i++].text);
  while (i < lines.size() && lines[i].op == 1) added.push_back(lines[i++].text);
  if (i < lines.size() && lines[i].op != 1 && lines[i].op != -1) trail = lines[i++].text;
  // Lines left over mean another shape, such as two separate changes or more than one kept line on
  // a side, and no before text is built.
  if (i != lines.size()) return std::nullopt;

  const auto flines = split_lines(file);
  std::optional<std::size_t> found;
  // The end position is included so that a pure removal at the end of the file is found: with kept
  // "a", removed "b" and the file now "a", nothing was added and the match is at 1, past the last
  // line.
  for (std::size_t k = 0; k <= flines.size(); ++k) {
    if (k + added.size() > flines.size()) break;
    bool ok = true;
    for (std::size_t j = 0; ok && j < added.size(); ++j) ok = flines[k + j] == added[j];
    if (!ok) continue;
    // A missing leading line means the change began at the top of the file, so only position 0
    // will do. The trailing line below works the same way for the end.
    if (lead ? (k == 0 || flines[k - 1] != *lead) : k != 0) continue;
    const std::size_t after = k + added.size();
    if (trail ? (after >= flines.size() || flines[after] != *trail) : after != flines.size()) continue;
    // With kept "a", added "x", kept "b" and the file holding a, x, b twice, either place could be
    // the change, so neither is chosen.
    if (found) return std::nullopt;  // more than one place
    found = k;
  }
  if (!found) return std::nullopt;
  std::vector<std::string_view> out(flines.begin(), flines.begin() + static_cast<std::ptrdiff_t>(*found));
  out.insert(out.end(), removed.begin(), removed.end());
  out.insert(out.end(), flines.begin() + static_cast<std::ptrdiff_t>(*found + added.size()), flines.end());
  // split_lines dropped the line ends, so the rebuilt text is joined with one separator picked
  // from the file.
  const std::string_view sep = file.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
  std::string text;
  for (std::size_t j = 0; j < out.size(); ++j) {
    if (j) text += sep;
    text += out[j];
  }
  // Restores the final line end that the joining leaves out. An empty result stays empty instead
  // of becoming one blank line.
  if (file.ends_with('\n') && !out.empty()) text += sep;
  return text;
}

// The open session's own working folder wins; the folder field is the fallback when there is no
// session or it names none.
std::filesystem::path IdeSession::conversation_folder() const {
  if (session && !session->working_folder.empty()) return session->working_folder;
  return folder;
}

// Adds the file's present text, and the rebuilt earlier text where possible. When the file does
// not qualify, the event still goes out with its lines and counts alone.
std::optional<ev::Diff> IdeSession::diff_event(std::size_t i, const chat::Diff& d) const {
  ev::Diff e{static_cast<std::uint32_t>(i), d.path, d.adds, d.dels, diff_lines_of(d), std::nullopt, std::nullopt};
  std::filesystem::path p(d.path);
  if (p.is_relative()) p = conversation_folder() / p;
  struct stat st {};
  // Neither a folder nor a link, and small enough to hold twice.
  if (::lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > kDiffFileLimit)
    return e;
  std::ifstream in(p, std::ios::binary);
  // One byte beyond the limit is requested, so a file that grew after the size check shows up as
  // too long and is not sent cut off.
  std::string text(kDiffFileLimit + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (text.size() > kDiffFileLimit || !core::is_valid_utf8(text)) return e;
  // A shortened diff ends in an ellipsis line that is not part of the file, so matching it would
  // be meaningless. The after text is still sent.
  const bool cut = d.lines.size() >= 61 && d.lines.back().op == 0 && d.lines.back().text == "\xE2\x80\xA6";
  if (!cut) e.before = diff_before_text(d.lines, text);
  e.after = std::move(text);
  return e;
}

// Gives an item's whole present state, used when no smaller event fits. Unlike diff_event, its
// diff form reads nothing from disk.
IdeItem IdeSession::encode_item(const ChatItem& it) const {
  switch (it.kind()) {
    case kUser: {
      const auto t = it.plain_text();
      // The item is hidden rather than skipped, so the editor's indexes still line up with the
      // session's.
      if (core::trim(t) == kKeepGoing) return item::Hidden{};
      return item::User{std::string(t)};
    }
    case kImages: return item::Images{static_cast<std::uint32_t>(it.as<chat::Images>()->thumbs.size())};
    case kAssistant: {
      const auto& a = *it.as<chat::Assistant>();
      item::Assistant x{a.text.str(), a.thinking.str(), a.done, std::nullopt};
      if (a.usage) x.usage = usage_of(*a.usage);
      return x;
    }
    case kTool: {
      const auto& t = *it.as<chat::Tool>();
      return item::Tool{t.title, t.detail, ide_tool_status(t.status), t.output.str()};
    }
    case kShell: {
      const auto& s = *it.as<chat::Shell>();
      return item::Shell{s.command, s.output.str(), s.exit};
    }
    case kQuestion: {
      const auto& q = *it.as<chat::Question>();
      return item::Question{q.question, q.options, q.answer, q.abandoned};
    }
    case kApproval: {
      const auto& a = *it.as<chat::Approval>();
      return item::Approval{approval_kind_from_name(a.kind).editor, a.command, a.decided};
    }
    case kTasks: return item::Tasks{tasks_of(*it.as<chat::Tasks>())};
    case kDiff: {
      const auto& d = *it.as<chat::Diff>();
      return item::Diff{d.path, d.adds, d.dels, diff_lines_of(d)};
    }
    case kPdf: {
      const auto& p = *it.as<chat::Pdf>();
      return item::Artifact{IdeArtifactKind::Pdf, p.path, p.title};
    }
    case kAudio: {
      const auto& a = *it.as<chat::Audio>();
      return item::Artifact{IdeArtifactKind::Audio, a.path, audio_title(a)};
    }
    case kNotice: return item::Notice{IdeNoticeKind::Info, std::string(it.plain_text())};
    case kWorkerNote: {
      const auto& w = *it.as<chat::WorkerNote>();
      return item::Notice{IdeNoticeKind::Worker,
                          w.name + " \xC2\xB7 " + std::string(worker_state_label(w.kind)) + " \xE2\x80\x94 " + w.detail};
    }
    case kSummary: return item::Notice{IdeNoticeKind::Summary, it.as<chat::Summary>()->text.str()};
    default: return item::User{std::string(it.plain_text())};
  }
}

// Reports an item's first appearance, which may be at any stage, so one call can send several
// events. sync_transcript also uses it when the item at a known index has changed kind.
void IdeSession::report_new_item(std::size_t i, const ChatItem& it, std::vector<IdeEvent>& out) {
  const auto index = static_cast<std::uint32_t>(i);
  // The index in decimal also serves as the id that links later output, end and settled events to
  // this item.
  const std::string id = std::to_string(i);
  auto whole = [&] { out.push_back(ev::Item{index, encode_item(it)}); };
  switch (it.kind()) {
    case kUser: {
      const auto t = it.plain_text();
      if (core::trim(t) == kKeepGoing) whole();
      else out.push_back(ev::User{index, std::string(t)});
      return;
    }
    case kAssistant: {
      const auto& a = *it.as<chat::Assistant>();
      // An answer with nothing in it yet sends no event. Its fingerprint still records lengths of
      // 0, so the first text later goes out as a delta from offset 0.
      if (a.done || !a.text.empty() || !a.thinking.empty()) whole();
      return;
    }
    case kTool: {
      const auto& t = *it.as<chat::Tool>();
      out.push_back(ev::ToolStart{id, index, t.title, t.detail});
      // A tool already finished when first seen gives start, output and end in that order. The
      // output event has the full text; the end event has only the preview.
      if (!t.output.empty()) out.push_back(ev::ToolOutput{id, t.output.str()});
      if (t.status != ToolStatus::Running)
        out.push_back(ev::ToolEnd{id, ide_tool_status(t.status), tool_output_preview(t.output)});
      return;
    }
    case kTasks: out.push_back(ev::Tasks{index, tasks_of(*it.as<chat::Tasks>())}); return;
    case kQuestion: {
      const auto& q = *it.as<chat::Question>();
      // Only the question the session is waiting on is sent as one to answer. An unanswered one at
      // any other index goes out as a plain item.
      const bool pending = session && session->question_item == i;
      if (!q.answer && !q.abandoned && pending) out.push_back(ev::Question{id, index, {IdeQuestion{q.question, q.options}}});
      else whole();
      return;
    }
    case kApproval: {
      const auto& a = *it.as<chat::Approval>();
      const bool pending = session && session->pending_approval && session->pending_approval->item == i;
      if (!a.decided && pending) {
        const auto info = approval_kind_from_name(a.kind);
        std::vector<IdeApprovalOption> options = {IdeApprovalOption::Allow, IdeApprovalOption::Deny};
        // A "command" card offers three choices, while a "danger" card offers just allow and deny.
        if (info.conversation_ok) options.push_back(IdeApprovalOption::AllowForConversation);
        out.push_back(ev::Approval{id, index, info.editor, a.command, std::move(options)});
      } else {
        whole();
      }
      return;
    }
    case kDiff:
      if (auto d = diff_event(i, *it.as<chat::Diff>())) out.push_back(std::move(*d));
      return;
    case kPdf: {
      const auto& p = *it.as<chat::Pdf>();
      out.push_back(ev::Artifact{index, IdeArtifactKind::Pdf, p.path, p.title});
      return;
    }
    case kAudio: {
      const auto& a = *it.as<chat::Audio>();
      out.push_back(ev::Artifact{index, IdeArtifactKind::Audio, a.path, audio_title(a)});
      return;
    }
    case kNotice: out.push_back(ev::Notice{IdeNoticeKind::Info, std::string(it.plain_text()), index}); return;
    case kSummary: out.push_back(ev::Notice{IdeNoticeKind::Summary, it.as<chat::Summary>()->text.str(), index}); return;
    // Images, shell runs and worker notes have no start event of their own and are sent whole.
    default: whole(); return;
  }
}

// Requires an open session. sent_items[i] describes items[i] as last reported, so the order is
// fixed: drop removed items, update known ones, then append new ones.
void IdeSession::sync_transcript(std::vector<IdeEvent>& out) {
  const auto& items = session->items;
  if (items.size() < sent_items.size()) {
    // If 10 items were reported and 7 remain, the editor is told to keep 7, and anything added
    // later at index 7 counts as new. Shrinking first also keeps the loop below within items.
    sent_items.resize(items.size());
    out.push_back(ev::Truncate{static_cast<std::uint32_t>(items.size())});
  }
  for (std::size_t i = 0; i < sent_items.size(); ++i) {
    ItemFingerprint& f = sent_items[i];
    if (f.settled()) continue;
    const ChatItem& it = items[i];
    const ItemFingerprint g = ide_item_kind(it);
    if (g == f) continue;
    const auto index = static_cast<std::uint32_t>(i);
    const std::string id = std::to_string(i);
    // Another kind at the same index means the item was replaced, so the old lengths and flags
    // mean nothing for it.
    if (g.kind != f.kind) {
      report_new_item(i, it, out);
    } else if (g.kind == ItemFingerprint::Message) {
      const auto& a = *it.as<chat::Assistant>();
      // Deltas assume text that only grows. If either part shrank, or an old length now falls
      // inside a character, the whole item is sent. Going from 5 to 9 bytes sends the 4 bytes from
      // offset 5.
      const bool fits = g.a >= f.a && g.b >= f.b && core::is_char_boundary(a.text, f.a) && core::is_char_boundary(a.thinking, f.b);
      if (!fits) {
        out.push_back(ev::Item{index, encode_item(it)});
      } else {
        if (g.a > f.a) out.push_back(ev::AssistantDelta{index, std::string(a.text.view().substr(f.a))});
        if (g.b > f.b) out.push_back(ev::ThinkingDelta{index, std::string(a.thinking.view().substr(f.b))});
        // Finishing comes after the last deltas. The usage event tells it when there is usage;
        // otherwise the whole item carries the done mark.
        if (g.flag && !f.flag) {
          if (a.usage) out.push_back(ev::Usage{index, usage_of(*a.usage)});
          else out.push_back(ev::Item{index, encode_item(it)});
        }
      }
    } else if (g.kind == ItemFingerprint::ToolRun) {
      const auto& t = *it.as<chat::Tool>();
      // Growth inside the first 128 bytes changes the head itself: the old head is compared
      // with the same stretch of the new text, so a short output that grew is still a delta.
      const bool same_head = g.a >= f.a && core::is_char_boundary(t.output, f.a) &&
                             text_head_hash(t.output.view().substr(0, f.a)) == f.b;
      if (same_head) {
        // Equal lengths with the same head mean only the status changed, so no output is sent.
        if (g.a > f.a) out.push_back(ev::ToolOutput{id, std::string(t.output.view().substr(f.a))});
      } else {
        out.push_back(ev::Item{index, encode_item(it)});
      }
      // Sent after the output in both branches, so the end event follows the last text.
      if (t.status != ToolStatus::Running && g.flag != f.flag)
        out.push_back(ev::ToolEnd{id, ide_tool_status(t.status), tool_output_preview(t.output)});
    } else if (g.kind == ItemFingerprint::ShellRun) {
      // Output growth and exit both resend the full command, output and exit code, as no delta is
      // used for shell runs.
      out.push_back(ev::Item{index, encode_item(it)});
    } else if (g.kind == ItemFingerprint::Question) {
      const auto& q = *it.as<chat::Question>();
      if (q.answer) out.push_back(ev::Settled{id, IdeSettledOutcome::Answered, *q.answer});
      else if (q.abandoned) out.push_back(ev::Settled{id, IdeSettledOutcome::Abandoned, *q.abandoned});
    } else if (g.kind == ItemFingerprint::Approval) {
      const auto& a = *it.as<chat::Approval>();
      // Abandonment is tested first, so an approval that also holds a decision is reported as
      // abandoned.
      if (a.abandoned) out.push_back(ev::Settled{id, IdeSettledOutcome::Abandoned, *a.abandoned});
      else out.push_back(ev::Settled{id, a.decided.value_or(false) ? IdeSettledOutcome::Approved : IdeSettledOutcome::Denied,
                                     std::nullopt});
    } else if (g.kind == ItemFingerprint::Hashed && it.kind() == kTasks) {
      out.push_back(ev::Tasks{index, tasks_of(*it.as<chat::Tasks>())});
    }
    // Stored after the events are queued, since the branches above need the old lengths to cut
    // their deltas.
    f = g;
  }
  for (std::size_t i = sent_items.size(); i < items.size(); ++i) {
    report_new_item(i, items[i], out);
    // Taken from the same state that was just reported, so the next sync sends only what changed
    // since. Items already settled are skipped from then on.
    sent_items.push_back(ide_item_kind(items[i]));
  }
}

}  // namespace drav::agent::ide
