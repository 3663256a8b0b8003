/*
 * Runs the tools a relay turn asks for and puts its questions to the user. A call passes through
 * one fixed chain: batch bookkeeping, dispatch, masking of secrets, capping, wrapping as untrusted
 * data, then the journal record and the tally. The order of the text steps matters, as each relies
 * on the one before. The default tool table is shared by the process under a mutex; a runner takes
 * its own copy when built, so later changes reach only runners made after them.
 */
#include "agent/relay_client/turn/turn_tool_runner.h"

#include <algorithm>
#include <mutex>

#include <nlohmann/json.hpp>

#include "agent/relay_client/guards/secret_guard.h"
#include "agent/relay_client/tools/result_cap.h"
#include "agent/relay_client/tools/tool_table.h"
#include "agent/relay_client/turn/known_secrets.h"

namespace drav::relay {
namespace {

// Guards tools_store; each function that touches the store takes this lock first.
std::mutex& tools_mu() {
  static std::mutex m;
  return m;
}
ToolDispatcher& tools_store() {
  static ToolDispatcher t;
  return t;
}

// The journal's key of the file a read_file call names.
std::optional<TargetKey> read_target_key(const ToolArgs& args, const ToolCallContext& ctx) {
  // No path, or an empty one, gives no key, and the read is then not recorded.
  const std::string path = text_arg(args, "path");
  if (path.empty()) return std::nullopt;
  // A remote path is not joined to the local working folder; it is keyed under its target instead.
  if (ctx.remote) return TargetKey{TargetScope(ctx.remote->target), remote_target_path(path)};
  std::filesystem::path p(path);
  if (!p.is_absolute()) p = ctx.cwd / p;
  return TargetKey{TargetScope(target_scope::Local{}), local_target_path(p)};
}

// Restores the thread's project folder however the dispatch ends.
struct ProjectDirScope {
  // Swaps the new folder in and keeps the old one for the destructor. An empty value means the
  // dispatch runs with no project folder.
  explicit ProjectDirScope(std::optional<std::filesystem::path> dir)
      : previous(std::exchange(current_project_dir(), std::move(dir))) {}
  ~ProjectDirScope() { current_project_dir() = std::move(previous); }
  std::optional<std::filesystem::path> previous;
};

}  // namespace

void set_default_turn_tools(ToolDispatcher tools) {
  std::lock_guard g(tools_mu());
  tools_store() = std::move(tools);
}

// Returned by value, so the caller can use the table without holding the lock.
ToolDispatcher default_turn_tools() {
  std::lock_guard g(tools_mu());
  return tools_store();
}

// Adds to the table already stored, where set_default_turn_tools replaces it whole.
void install_turn_tools() {
  std::lock_guard g(tools_mu());
  add_turn_tools(tools_store());
}

TurnToolRunner::TurnToolRunner(ToolCallContext ctx, std::shared_ptr<JournalCell> journal, agent::EventSender events)
    : tools(default_turn_tools()) {
  state.ctx = std::move(ctx);
  state.journal = std::move(journal);
  state.sender = std::move(events);
}

ToolResult TurnToolRunner::run_tool(const ToolRequest& request, const ToolCallSite& site) {
  return turn_tool_runner(*this, request, site);
}
ApprovalAnswer TurnToolRunner::answer_approval(const ApprovalRequest& request) { return turn_tool_approve(*this, request); }
client::AskReply TurnToolRunner::ask_user(const AskRequest& request) { return turn_tool_ask(*this, request); }

// Marks tool output as data for the reader of the result. Text passes unchanged when the switch is
// off, when it is empty, or when the tool's traits say the output is its own.
std::string wrap_untrusted_output(std::string_view tool, std::string text, bool on) {
  if (!on || text.empty() || tool_traits(tool).own_output) return text;
  constexpr std::string_view kClose = "</untrusted-data>";
  std::string out = "<untrusted-data source=\"" + std::string(tool) + "\">\n";
  out.reserve(out.size() + text.size() + kClose.size() + 8);
  std::size_t from = 0;
  // Closing tags inside the text are altered, so the only real one is the one added at the end.
  // The text a</untrusted-data>b becomes a<\/untrusted-data>b; the search goes on after each tag
  // found, and the tail is added below.
  for (std::size_t at; (at = text.find(kClose, from)) != std::string::npos; from = at + kClose.size()) {
    out.append(text, from, at - from);
    out += "<\\/untrusted-data>";
  }
  out.append(text, from, std::string::npos);
  out += '\n';
  out += kClose;
  return out;
}

// Carries out one request from start to finished result on the calling thread. The runner's state
// must have a tally, as it is used without a check.
ToolResult turn_tool_runner(TurnToolRunner& runner, const ToolRequest& request, const ToolCallSite& site) {
  const auto started = std::chrono::steady_clock::now();
  ToolRunState& st = runner.state;
  const ToolCallContext& ctx = st.ctx;
  TurnTally& tally = *st.tally;

  // A batch is the calls of one assistant message.
  if (!site.message.calls.empty()) {
    const std::string& first = site.message.calls.front().call_id;
    // A first call id other than the stored one means a new assistant message, so the earlier
    // batch is closed even if its last call never came.
    if (st.batch_first_id != first) {
      end_tool_batch(st);
      st.batch_first_id = first;
      st.batch_last_id = site.message.calls.back().call_id;
    }
  } else if (st.batch_first_id) {
    // A request that comes without a message's calls belongs to no batch, so an open one is
    // closed.
    end_tool_batch(st);
  }
  tally.tool_call_ids.insert(request.id);
  ++tally.tools_run;

  const ToolArgs args = read_tool_args(request.args);

  ToolCall call{st, site, request.id, request.name, request.args, args, kOutcomeOk, std::nullopt, {}, std::nullopt, false};
  const ToolTraits& traits = tool_traits(request.name);
  std::string text;
  {
    std::optional<std::filesystem::path> project;
    // Remote and review calls get no project folder, so nothing from the local one is applied to
    // them.
    if (!ctx.remote && !ctx.review_root) project = ctx.cwd;
    // Lives only to the end of this block, so the former folder is back before the output is
    // worked on.
    ProjectDirScope scope(std::move(project));
    text = dispatch_tool_call(runner.tools, call);
  }

  // Masking holds whatever the tools switch says: a project's own settings can turn that off.
  // Drav's own secrets go by exact value first, so no pattern leaves a piece of one behind.
  auto [exact, exact_count] = mask_exact_values(std::move(text), known_secret_values());
  auto [masked, count] = mask_tool_output(request.name, args, std::move(exact), true);
  // The sum of both passes is used for the notice to the pane and for the note added to the text.
  count += exact_count;
  text = std::move(masked);
  if (count > 0)
    // A closed pane takes no notice; the masking itself holds either way.
    (void)agent::EventSender(st.sender).send(agent::event::SecretsMasked{masked_secrets_notice(request.name, count)});

  // Capping follows masking, because a secret cut in two would no longer match its exact value.
  // Tools whose traits ask for the whole result skip it.
  if (!traits.whole_result) {
    if (ctx.harness.compaction) {
      // An empty return leaves the text as it is.
      if (auto capped = cap_tool_result_compact(request.name, text, ctx.conversation_id, ctx.turn_id, request.id,
                                                call.own_spill_note))
        text = std::move(*capped);
    } else {
      text = cap_tool_result(text, ctx.conversation_id, ctx.turn_id, request.id, call.own_spill_note);
    }
  }
  // Wrapping follows the cap, so the closing tag cannot be cut off. A denial is not wrapped.
  if (call.outcome != kOutcomeDenied) text = wrap_untrusted_output(request.name, std::move(text), hardened(ctx));
  // Added last, so the note stands outside the wrapped data.
  text = append_masking_note(std::move(text), count);

  // Recorded only when the tool reads files, left an observation and the turn has a journal.
  if (traits.reads_file && call.observation && st.journal)
    if (auto key = read_target_key(args, ctx))
      st.journal->journal.record_fs_observed(request.id, std::move(*key), Observation(*call.observation));

  // For calls a, b, c the batch closes after c. If c never comes, the next message's first call
  // closes it above.
  if (st.batch_last_id == request.id) end_tool_batch(st);

  ToolResult result;
  result.id = request.id;
  // Any outcome other than ok or denied is reported as Failed.
  result.outcome = call.outcome == kOutcomeOk ? ToolOutcome::Ok
                   : call.outcome == kOutcomeDenied ? ToolOutcome::Denied
                                                    : ToolOutcome::Failed;
  result.content = std::move(text);
  const auto elapsed = std::chrono::steady_clock::now() - started;
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
  // Whole seconds and the rest are converted apart and rounded down: 2.3456 s gives 2000 + 345 =
  // 2345 ms.
  result.elapsed_ms = static_cast<std::uint64_t>(secs.count()) * 1000 +
                      static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed - secs).count()) /
                          1'000'000;
  result.images = std::move(call.images);
  // Taken out of the state as it is read, so a shot goes with one result and not with the next as
  // well.
  result.shot = std::exchange(st.shot, std::nullopt);
  if (result.outcome == ToolOutcome::Failed) ++tally.tools_failed;
  if (result.outcome == ToolOutcome::Denied) ++tally.tools_denied;
  return result;
}

ApprovalAnswer turn_tool_approve(TurnToolRunner&, const ApprovalRequest& request) {
  return ApprovalAnswer{request.id, ApprovalReply::Deny, {}};
}

// Blocks the calling thread until each question is answered or one is given up. The pump's loop
// stands still meanwhile, so the cancel flag is watched here.
client::AskReply turn_tool_ask(TurnToolRunner& runner, const AskRequest& request) {
  TurnTally& tally = *runner.state.tally;
  tally.ask_ids.insert(request.id);
  ++tally.questions_asked;
  client::AskReply reply;
  reply.id = request.id;
  // Every question is put in its turn and answered under its own id; a request without any
  // still shows one card, answered as "q".
  const std::size_t count = std::max<std::size_t>(request.questions.size(), 1);
  for (std::size_t i = 0; i < count; ++i) {
    agent::event::QuestionAsked q;
    std::string id = "q";
    if (i < request.questions.size()) {
      const AskQuestion& asked = request.questions[i];
      id = asked.id;
      q.question = asked.question;
      for (const auto& o : asked.options) q.options.push_back(o.label);
    }
    // Room for one message is enough, as a card gives one answer. The sending end travels with the
    // event, so dropping the event ends the wait.
    auto [tx, rx] = core::make_channel<std::string>(1);
    q.reply = std::move(tx);
    // Refused, the event comes back and is dropped with its reply sender, so the wait below ends at once.
    (void)runner.state.sender.send(agent::AgentEvent(std::move(q)));
    std::optional<std::string> answer;
    while (!answer) {
      // Waits in short steps so that a cancel is noticed while no answer comes; a plain timeout
      // just waits again.
      auto got = rx.recv_timeout(runner.ask_poll);
      if (got) answer = std::move(*got);
      else if (got.error() == core::RecvTimeoutError::Disconnected || agent::flag_set(runner.state.ctx.cancelled)) break;
    }
    if (!answer) {
      // One question given up gives up the whole request.
      reply.answers.clear();
      // If the second of three questions is given up, the third is not asked and the first answer
      // is not sent.
      reply.dismissed = true;
      return reply;
    }
    // Answers are added in the order of the questions, each under the id its question came with.
    reply.answers.push_back(AskAnswer{std::move(id), {std::move(*answer)}, std::nullopt});
  }
  return reply;
}

}  // namespace drav::relay
