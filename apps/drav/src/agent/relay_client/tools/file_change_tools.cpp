/*
 * Rewrites, patches and removes files for the agent, and carries the approval prompt, the mask
 * guard, the diff tally and the syntax note that go with such changes. A change passes the stale
 * check, then needs a grant or the user's answer, then passes the stale check again before the
 * disk is touched, because the file may change while the user decides. Afterwards the turn's tally
 * is updated and the file is observed for the journal. The tools share the turn's context, sender,
 * journal and tally through ToolRunState, and answer with a bracketed text while the outcome code
 * goes out by reference.
 */
#include "agent/relay_client/tools/file_change_tools.h"

#include "agent/harness/flags.h"
#include "agent/relay_client/guards/tool_path.h"
#include "agent/relay_client/tools/edit.h"
#include "agent/relay_client/tools/post_edit.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <nlohmann/json.hpp>

#include "agent/relay_client/tools/edit_preview.h"
#include "agent/relay_client/tools/ssh_runner.h"
#include "agent/relay_client/tools/stale_check.h"
#include "agent/relay_client/channel/turn_channel.h"
#include "drav/core/atomic_file.h"
#include "drav/core/file_read.h"
#include "drav/platform/file_io.h"
#include "drav/platform/stale_temps.h"

namespace drav::relay {
namespace fs = std::filesystem;
namespace ev = agent::event;

namespace {

// The guard counts this mask instead of testing for its presence, so a file that already holds the
// literal text can still be edited.
constexpr std::string_view kRedacted = "[REDACTED]";
// Sent with the edit card and the always-allowed event, and also with the approval request of a
// deletion.
constexpr std::uint8_t kEditKind = 2;

// With cwd "/w", "src/a.cpp" becomes "/w/src/a.cpp" while "/etc/x" stays as it is. Nothing is
// normalised, so ".." parts remain in the result.
fs::path resolve(std::string_view path, const fs::path& cwd) {
  fs::path p(path);
  return p.is_absolute() ? p : cwd / p;
}

// Missing or non-array "edits" give an empty list and a count of 0, which apply_edits_to_text
// later turns into an error, so no separate refusal is needed here.
std::vector<Edit> read_edits(const ToolArgs& args, std::size_t& count) {
  std::vector<Edit> edits;
  count = 0;
  if (!args.is_object()) return edits;
  auto it = args.find("edits");
  if (it == args.end() || !it->is_array()) return edits;
  count = it->size();
  for (const auto& e : *it) edits.push_back(Edit{text_arg(e, "old_string"), text_arg(e, "new_string")});
  return edits;
}

// Null when the run keeps no journal; the stale check and the later observation are both handed
// this pointer.
SessionJournal* journal_of(ToolRunState& st) { return st.journal ? &st.journal->journal : nullptr; }

std::string io_error(int os_code) { return os_code ? std::strerror(os_code) : "unknown error"; }

// The stale check: the base version, or the refusal text.
std::variant<std::optional<FileVersion>, std::string> stale_gate(ToolRunState& st, const std::optional<TargetKey>& key,
                                                                 std::string_view path, bool after) {
  // Three results are folded into two: an error becomes the refusal text, while a known version
  // and no version at all both let the caller go on. The `after` flag tells the check made before
  // the approval from the one made after it.
  StaleCheck c = check_file_unchanged(journal_of(st), key, path, st.ctx, after);
  if (auto* e = std::get_if<stale::Error>(&c)) return std::move(e->text);
  if (auto* v = std::get_if<FileVersion>(&c)) return std::optional<FileVersion>(*v);
  return std::optional<FileVersion>{};
}

// Ends the card and hands the text back in one step, so a tool can return a failure in a single
// statement without leaving the card open.
std::string fail_with(ToolRunState& st, std::uint8_t& outcome, std::string text) {
  end_tool_card(outcome, st.sender, kOutcomeFailed);
  return text;
}

std::string remote_refusal(std::string_view tool, std::string_view path, const RemoteTarget& remote) {
  return "<" + std::string(tool) + " is not available on a remote (SSH) session: it would change this computer's " +
         std::string(path) + ", not the file on " + remote.target + ". Use write_file or run_command on the host.>";
}

// Leading line breaks are dropped first, so "\n\nPermission denied\nmore" yields "Permission
// denied" and not an empty reason. Without any line feed, find gives npos and the minimum picks
// the whole text.
std::string first_line(std::string_view s) {
  while (!s.empty() && (s.front() == '\n' || s.front() == '\r')) s.remove_prefix(1);
  return std::string(s.substr(0, std::min(s.find('\n'), s.size())));
}

}  // namespace

std::optional<std::string> write_project_file(const fs::path& target, std::string_view content) {
  // The writer keeps a replaced file's mode and sweeps its killed writers' temporaries itself.
  core::AtomicWriteOptions opts;
  opts.reusable_temp = true;
  auto r = core::replace_file_atomically(target, content, opts);
  // Only the system's reason is returned; the callers add the path and the angle brackets.
  if (!r) return io_error(r.error().os_code);
  return std::nullopt;
}

// The pre-approval is tried first, so it is taken even when a turn-wide grant would have been
// enough. The turn-wide grants are looked at again on each call, which is how an approve-always
// answer reaches the next edit.
bool edit_granted(ToolRunState& st, std::string_view call_id) {
  if (take_preapproved_call(st, call_id)) return true;
  return st.ctx.auto_approve_edits || st.ctx.autonomous || agent::flag_set(st.ctx.hands_off);
}

// Blocks the calling thread until the card is answered. The connection is told that an approval is
// pending before the card is posted, and that it is settled after the answer, whichever way it
// went.
bool ask_edit(ToolRunState& st, const ToolCallSite& site, std::string detail, std::shared_ptr<const EditPreview> preview) {
  // With no way to ask, the change counts as denied and no card or frame is sent.
  if (!st.ctx.can_ask) return false;
  auto [tx, rx] = core::make_channel<ApprovalReply>(1);
  // A closed outbound means the I/O thread has ended; the turn learns that from the inbound side.
  if (site.conn) (void)site.conn->outbound.send(OutboundItem(ClientFrame(client::ApprovalPending{site.id, ApprovalKind::Edit})));
  ev::ApprovalAsked asked{std::move(detail), kEditKind, std::move(tx)};
  asked.preview = std::move(preview);
  agent::post_event(st.sender, std::move(asked));
  // An empty result means the reply side went away without an answer; it is read as a denial
  // below, so a dropped card cannot grant a change.
  const std::optional<ApprovalReply> answer = rx.recv();
  if (site.conn) (void)site.conn->outbound.send(OutboundItem(ClientFrame(client::ApprovalSettled{site.id})));  // an ended I/O thread shows on the inbound side
  const ApprovalReply a = answer.value_or(ApprovalReply::Deny);
  // The flag set here is the one edit_granted reads, so later writes and patches skip the prompt.
  // Deletions do not consult it.
  if (a == ApprovalReply::ApproveAlways) {
    st.ctx.auto_approve_edits = true;
    agent::post_event(st.sender, ev::AlwaysAllowed{kEditKind});
    return true;
  }
  return a == ApprovalReply::ApproveOnce;
}

// Works on a copy and returns at the first edit that fails, so the caller gets either the fully
// patched text or an error, and no half-applied state. Edits run in order on each other's results:
// for "a b", the edits a to b and then b to c fail at the second one, because the text is "b b" by
// then and b matches twice.
Result<std::string> apply_edits_to_text(std::string_view text, const std::vector<Edit>& edits) {
  if (edits.empty()) return fail("<error: edits must not be empty>");
  std::string cur(text);
  for (std::size_t i = 0; i < edits.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    const Edit& e = edits[i];
    if (e.old_string.empty()) return fail("<error: edit " + n + " has an empty old_string>");
    // Counted in the working copy and not in the original text, since an earlier edit may have
    // created or removed a match.
    const std::size_t m = count_occurrences(cur, e.old_string);
    if (m == 0)
      return fail("<error: edit " + n +
                  " not found. Nothing was written \xE2\x80\x94 the whole patch was rejected. Re-read the "
                  "file; old_string must match exactly, including whitespace. Note that earlier edits in "
                  "this same call may have changed the text you are targeting.>");
    if (m > 1)
      return fail("<error: edit " + n + " matches " + std::to_string(m) +
                  " places. Nothing was written. Include more surrounding context so old_string is unique.>");
    // Exactly one match was counted above, so this find succeeds and the position needs no test.
    const std::size_t at = cur.find(e.old_string);
    cur.replace(at, e.old_string.size(), e.new_string);
  }
  return cur;
}

// Compares how often the mask occurs before and after the change, and refuses only when the number
// would grow. A file with two masks may be rewritten with two, but not with three. Tools other
// than the three named here pass through with no refusal.
std::optional<std::string> refuse_redacted_placeholder(std::string_view tool, const ToolArgs& args, bool remote,
                                                       const fs::path& cwd) {
  bool refuse = false;
  if (tool == "write_file") {
    const std::size_t now = count_occurrences(text_arg_view(args, "content"), kRedacted);
    // Content without a mask cannot raise the count, so the file need not be read.
    if (now == 0) return std::nullopt;
    std::size_t before = 0;
    // For a remote session, or a local file that cannot be read as UTF-8, the earlier count stays
    // 0 and a single mask in the content is enough to refuse.
    if (!remote)
      if (auto text = core::read_utf8_file(resolve(text_arg(args, "path"), cwd))) before = count_occurrences(*text, kRedacted);
    refuse = now > before;
  } else if (tool == "apply_patch") {
    std::size_t count = 0, added = 0, removed = 0;
    // Totals are taken over the whole patch, so a mask removed by one edit and put back by another
    // gives 1 against 1 and passes.
    for (const Edit& e : read_edits(args, count)) {
      added += count_occurrences(e.new_string, kRedacted);
      removed += count_occurrences(e.old_string, kRedacted);
    }
    refuse = added > removed;
  } else if (tool == "edit_file") {
    refuse = count_occurrences(text_arg(args, "new_string"), kRedacted) >
             count_occurrences(text_arg(args, "old_string"), kRedacted);
  }
  if (!refuse) return std::nullopt;
  return "<" + std::string(tool) +
         " was not run: the new text contains [REDACTED], which Drav put in place of a secret when it showed you a "
         "file. Writing it would replace the user's real value with the mask. Change only the lines you need with "
         "edit_file, leaving the masked lines out of old_string and new_string, or ask the user to fill the value in.>";
}

void tally_edit_diff(ToolRunState& state, std::string_view path, std::string_view old_text, std::string_view new_text) {
  tally_edit_diff(state, path, line_diff_counts(old_text, new_text));
}

// Updates the turn's totals and posts the diff for display. The line list is moved out of the
// by-value parameter, so it comes last among the event's arguments.
void tally_edit_diff(ToolRunState& state, std::string_view path, LineDiffCounts c) {
  TurnTally& t = *state.tally;
  t.diff_adds += static_cast<std::int32_t>(c.added);
  t.diff_dels += static_cast<std::int32_t>(c.removed);
  t.changed_paths.insert(std::string(path));
  agent::post_event(state.sender, ev::DiffShown{agent::chat::Diff{std::string(path), c.added, c.removed, std::move(c.lines)}});
}

// Returns either an empty string or a note that starts with a line feed, so callers can append it
// to their reply without a test.
std::string syntax_check_note(const ToolCallContext& ctx, bool whole_file, std::string_view path,
                              const EarlierContent& earlier, std::string_view new_text) {
  if (!syntax_check_enabled(harness_flag(ctx.harness).tools)) return {};
  // Without knowing what the file held before, a broken result may not be this change's.
  if (earlier.kind == EarlierContent::Kind::Unknown) return {};
  // Stays empty for a file that did not exist, which keeps a new file apart from one that existed
  // and was empty.
  std::optional<std::string_view> old;
  if (earlier.kind == EarlierContent::Kind::Text) old = earlier.text;
  if (auto note = check_syntax_after_edit(whole_file, path, old, new_text, !ctx.remote)) return "\n" + *note;
  return {};
}

// Handles local and remote targets alike up to the approval, then splits by where the file lives.
// The earlier content is fetched before the write, since the diff and the syntax note need it and
// the write replaces it.
std::string tool_write_file(ToolRunState& st, std::string_view call_id, const ToolArgs& args, const ToolCallSite& site,
                            std::uint8_t& outcome) {
  const std::string path = text_arg(args, "path");
  const std::string_view content = text_arg_view(args, "content");
  const auto key = tool_target_key(args, st.ctx);
  // An empty path would settle as a success with nothing written.
  if (path.empty()) return fail_with(st, outcome, "<error: write_file requires a path>");
  // Checked before the prompt too, so the user is not asked about a write that would be refused
  // anyway.
  auto before = stale_gate(st, key, path, false);
  if (auto* e = std::get_if<std::string>(&before)) return fail_with(st, outcome, std::move(*e));
  const fs::path target = resolve(path, st.ctx.cwd);
  if (!edit_granted(st, call_id)) {
    std::shared_ptr<const EditPreview> preview;
    // A remote file's content is not fetched for the card, so the user sees the path without a
    // diff. A local base that is unusable also leaves the preview null.
    if (!st.ctx.remote) {
      PreviewBase base = read_preview_base(target);
      if (std::holds_alternative<preview_base::NoEarlierFile>(base))
        preview = std::make_shared<EditPreview>(build_edit_preview(path, std::nullopt, content));
      else if (auto* text = std::get_if<std::string>(&base))
        preview = std::make_shared<EditPreview>(build_edit_preview(path, std::string_view(*text), content));
    }
    if (!ask_edit(st, site, path, std::move(preview))) {
      end_tool_card(outcome, st.sender, kOutcomeDenied);
      return "<the user denied this file write>";
    }
  }
  // Repeated because time may have passed at the prompt. The version found by this second check is
  // the one named in the reply.
  auto after = stale_gate(st, key, path, true);
  if (auto* e = std::get_if<std::string>(&after)) return fail_with(st, outcome, std::move(*e));
  const std::string marker = version_label(std::get<std::optional<FileVersion>>(after));

  EarlierContent earlier;
  if (st.ctx.remote) {
    const std::string q = shell_single_quote(path);
    std::string old = run_ssh_command(*st.ctx.remote, "cat -- " + q + " 2>/dev/null", std::nullopt);
    // Output that opens with "<ssh" is taken as the runner's own message, not as file content, so
    // the diff starts from empty text.
    if (old.size() >= 4 && old.starts_with("<ssh")) old.clear();
    earlier = {EarlierContent::Kind::Text, std::move(old)};
    // Without the marker the write did not happen, whatever ssh printed.
    const std::string out = run_ssh_command(*st.ctx.remote, "cat > " + q + " && printf __DRAV_OK", std::string(content));
    // The shell reaches printf only when cat has succeeded. The first line of the output is enough
    // to name the cause.
    if (out.find("__DRAV_OK") == std::string::npos)
      return fail_with(st, outcome, "<error writing " + shown_path(path) + " on " + st.ctx.remote->target + ": " + first_line(out) + ">");
  } else {
    // Missing and Unknown both leave the text empty, so the diff counts every line as added. They
    // differ for the syntax note, which is skipped for Unknown.
    auto old = core::read_utf8_file(target);
    if (old) earlier = {EarlierContent::Kind::Text, std::move(*old)};
    else if (old.error().kind == IoKind::NotFound) earlier = {EarlierContent::Kind::Missing, {}};
    else earlier = {EarlierContent::Kind::Unknown, {}};
    // The error code is not examined: if the directory could not be made, the write below fails
    // and reports its reason.
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (auto err = write_project_file(target, content)) return fail_with(st, outcome, "<error writing " + shown_path(path) + ": " + *err + ">");
  }
  LineDiffCounts counts = line_diff_counts(earlier.text, content);
  // Built before the counts are moved into the tally.
  const std::string tally = ": +" + std::to_string(counts.added) + " -" + std::to_string(counts.removed) + " lines>";
  tally_edit_diff(st, path, std::move(counts));
  // Placed after the write, so the file observed is the new one.
  observe_file_after_access(journal_of(st), key, path, st.ctx, call_id);
  const std::string note = syntax_check_note(st.ctx, true, path, earlier, content);
  return "<wrote " + path + tally + marker + note;
}

// Patches local files only. The edits are worked out in memory before the user is asked, so the
// card shows the exact text that will be written.
std::string tool_apply_patch(ToolRunState& st, std::string_view call_id, const ToolArgs& args, const ToolCallSite& site,
                             std::uint8_t& outcome) {
  const std::string path = text_arg(args, "path");
  const fs::path target = resolve(path, st.ctx.cwd);
  const auto key = tool_target_key(args, st.ctx);
  std::size_t n = 0;
  const std::vector<Edit> edits = read_edits(args, n);
  const std::string detail = path + " (" + std::to_string(n) + " edits)";
  open_tool_card(st.sender, "Apply patch", detail);
  if (st.ctx.remote) {
    end_tool_card(outcome, st.sender, kOutcomeDenied);
    return remote_refusal("apply_patch", path, *st.ctx.remote);
  }
  // The text read here is the base for the edits, the preview, the diff and the syntax note alike.
  auto text = core::read_utf8_file(target);
  if (!text) {
    const std::string why = text.error().kind == IoKind::InvalidData ? "stream did not contain valid UTF-8"
                                                                     : io_error(text.error().os_code);
    return fail_with(st, outcome, "<error reading " + shown_path(path) + ": " + why + ">");
  }
  // Tried ahead of the stale check and the prompt, so a patch that does not fit ends here with the
  // message naming the edit.
  auto changed = apply_edits_to_text(*text, edits);
  if (!changed) return fail_with(st, outcome, std::move(changed.error().message));
  auto before = stale_gate(st, key, path, false);
  if (auto* e = std::get_if<std::string>(&before)) return fail_with(st, outcome, std::move(*e));
  if (!edit_granted(st, call_id)) {
    auto preview = std::make_shared<EditPreview>(build_edit_preview(path, std::string_view(*text), *changed));
    if (!ask_edit(st, site, detail, std::move(preview))) {
      end_tool_card(outcome, st.sender, kOutcomeDenied);
      return "<the user denied this change>";
    }
  }
  // The patched text comes from a read made before the prompt. If the file has changed since and
  // this check reports it, the call stops instead of overwriting that change with older content.
  auto after = stale_gate(st, key, path, true);
  if (auto* e = std::get_if<std::string>(&after)) return fail_with(st, outcome, std::move(*e));
  const std::string marker = version_label(std::get<std::optional<FileVersion>>(after));
  if (auto err = write_project_file(target, *changed)) return fail_with(st, outcome, "<error writing " + shown_path(path) + ": " + *err + ">");
  const LineDiffCounts counts = line_diff_counts(*text, *changed);
  tally_edit_diff(st, path, *text, *changed);
  end_tool_card(outcome, st.sender, kOutcomeOk);
  observe_file_after_access(journal_of(st), key, path, st.ctx, call_id);
  const std::string note = syntax_check_note(st.ctx, false, path, {EarlierContent::Kind::Text, *text}, *changed);
  // The count is the number of edits requested, which equals the number applied, since one failing
  // edit ends the call earlier.
  return "<applied " + std::to_string(n) + " edits to " + path + " (+" + std::to_string(counts.added) + " -" +
         std::to_string(counts.removed) + ")>" + marker + note;
}

// Asks for each deletion unless this very call was pre-approved; approve-always for edits does not
// cover it.
std::string tool_delete_file(ToolRunState& st, std::string_view call_id, const ToolArgs& args, const ToolCallSite& site,
                             std::uint8_t& outcome) {
  const std::string path = text_arg(args, "path");
  const fs::path target = resolve(path, st.ctx.cwd);
  const auto key = tool_target_key(args, st.ctx);
  open_tool_card(st.sender, "Delete file", path);
  if (st.ctx.remote) {
    end_tool_card(outcome, st.sender, kOutcomeDenied);
    return remote_refusal("delete_file", path, *st.ctx.remote);
  }
  std::error_code ec;
  // This test follows symbolic links, so a link that points to a directory is refused as well.
  if (fs::is_directory(target, ec))
    return fail_with(st, outcome, "<error: " + shown_path(path) +
                                      " is a directory. delete_file removes one file. If removing the whole tree is "
                                      "really intended, propose the command to the user instead.>");
  ec.clear();
  (void)fs::status(target, ec);  // only the error counts: a path that cannot be looked at is missing
  if (ec || !fs::exists(fs::symlink_status(target, ec))) return fail_with(st, outcome, "<error: " + shown_path(path) + " does not exist>");
  auto before = stale_gate(st, key, path, false);
  if (auto* e = std::get_if<std::string>(&before)) return fail_with(st, outcome, std::move(*e));
  // The pre-approval is tried first, and a hit skips the prompt through short-circuiting.
  if (!take_preapproved_call(st, call_id) && !request_approval(st, site, kEditKind, "delete " + path, 1)) {
    end_tool_card(outcome, st.sender, kOutcomeDenied);
    return "<the user denied this deletion>";
  }
  auto after = stale_gate(st, key, path, true);
  if (auto* e = std::get_if<std::string>(&after)) return fail_with(st, outcome, std::move(*e));
  const std::string marker = version_label(std::get<std::optional<FileVersion>>(after));
  if (auto removed = platform::remove_file(target); !removed)
    return fail_with(st, outcome, "<error deleting " + shown_path(path) + ": " + io_error(removed.error().os_code) + ">");
  // The path joins the turn's changed files, but no line counts are added and no diff is posted.
  st.tally->changed_paths.insert(path);
  end_tool_card(outcome, st.sender, kOutcomeOk);
  observe_file_after_access(journal_of(st), key, path, st.ctx, call_id);
  return "<deleted " + path + ">" + marker;
}

// The handlers only unpack the call. The names used as keys must stay equal to those
// refuse_redacted_placeholder compares, or the mask guard would let the tool through.
void add_file_change_tools(ToolDispatcher& tools) {
  tools["write_file"] = [](ToolCall& c) { return tool_write_file(c.state, c.id, c.args, c.site, c.outcome); };
  tools["apply_patch"] = [](ToolCall& c) { return tool_apply_patch(c.state, c.id, c.args, c.site, c.outcome); };
  tools["delete_file"] = [](ToolCall& c) { return tool_delete_file(c.state, c.id, c.args, c.site, c.outcome); };
}

std::size_t count_occurrences(std::string_view text, std::string_view needle) {
  // Without this test the loop would not end, because an empty needle is found at every position
  // and the search would not advance.
  if (needle.empty()) return 0;
  std::size_t n = 0;
  // The search resumes behind each match, so "aa" is counted twice in "aaaa" and once in "aaa".
  for (std::size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + needle.size())) ++n;
  return n;
}

}  // namespace drav::relay
