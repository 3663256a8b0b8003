// The routing-table entries of run_command and the job tools.
#include <nlohmann/json.hpp>

#include "agent/relay_client/guards/danger.h"
#include "agent/relay_client/tools/jobs.h"
#include "agent/relay_client/tools/local_tools.h"

namespace drav::relay {
namespace ev = agent::event;

namespace {

// A job number: a non-negative JSON integer, anything else 0 (ids start at 1).
std::uint64_t job_id_arg(const ToolArgs& args) { return count_arg(args, "job_id").value_or(0); }

std::string start_background(ToolCall& call) {
  ToolRunState& st = call.state;
  const std::string command = text_arg(call.args, "command");
  open_tool_card(st.sender, "Start background job", command);
  // A preapproval for this call id is tried first, so the user is asked only when there is none.
  // The folder note is added to the prompt alone; the job gets the command text as it came.
  if (!take_preapproved_call(st, call.id) &&
      !request_approval(st, call.site, 1, command + run_folder_note(st.ctx, call.run_folder), 0)) {
    end_tool_card(call.outcome, st.sender, kOutcomeDenied);
    return "<the user denied this command>";
  }
  // Without a run folder of its own the job starts in the turn's working folder, and the answer
  // names whichever was used.
  const std::filesystem::path folder = call.run_folder ? *call.run_folder : st.ctx.cwd;
  auto id = start_background_job(st.ctx.conversation_id, command, folder);
  call.outcome = kOutcomeOk;
  // The card stays the job's: it shows the job running and then how it ended.
  agent::post_event(st.sender, ev::ToolFinished{ToolOutcome::Ok, id ? job_end_watch(*id) : std::nullopt});
  if (!id) return id.error().message;
  const std::string n = std::to_string(*id);
  return "job_id=" + n + " started in " + folder.string() + "\nIt is running now. Use await_command(job_id=" + n +
         ", pattern=\"<readiness line>\") to wait for it, process_list to see it, process_kill to stop it.";
}

// The flag picks the path before a card is opened, since each path opens its own. The foreground
// run also gets the place for its own spill note, which a background job does not need because it
// answers at once.
std::string run_command(ToolCall& call) {
  if (flag_arg(call.args, "run_in_background")) return start_background(call);
  return tool_run_command(call.state, call.id, call.args, call.run_folder, call.site, call.outcome,
                          &call.own_spill_note);
}

// Waits for a job within a time budget and gives back its output under a header line that tells
// the model what to do next. A job that is still running at the end of the budget is a normal
// answer, not an error.
std::string await_command(ToolCall& call) {
  ToolRunState& st = call.state;
  const std::uint64_t id = job_id_arg(call.args);
  open_tool_card(st.sender, "Await job", "job " + std::to_string(id));
  std::uint64_t timeout = kAwaitDefaultMs;
  // A missing or unusable timeout_ms leaves the default; a larger one than allowed is cut to the
  // limit rather than refused.
  if (auto t = count_arg(call.args, "timeout_ms")) timeout = std::min(*t, kAwaitLargestMs);
  std::optional<std::string> pattern;
  if (call.args.is_object())
    if (auto it = call.args.find("pattern"); it != call.args.end() && it->is_string()) pattern = it->get<std::string>();
  auto res = job_await(id, timeout, pattern);
  end_tool_card(call.outcome, st.sender, kOutcomeOk);
  if (!res) return res.error().message;
  // Links are looked for in the output just read, so a server that prints its address while being
  // awaited gets its preview event at this point.
  if (auto links = job_preview_links(id, st.ctx.conversation_id, res->output))
    agent::post_event(st.sender, ev::PreviewPage{links->link, std::nullopt, false, links->finished});
  const std::string n = std::to_string(id);
  std::string header;
  // Exit is tested before the match: a job that printed the pattern and then ended is reported as
  // exited, with its code. In the matched text the number is the budget, so a match after 200 ms
  // of a 5000 ms wait still says 5000ms.
  if (res->exited) header = "job " + n + " exited, exit_code=" + std::to_string(res->exit_code);
  else if (res->matched) header = "job " + n + " is running; matched pattern after " + std::to_string(timeout) + "ms budget";
  else
    header = "job " + n + " is STILL RUNNING (no match within " + std::to_string(timeout) +
             "ms) \xE2\x80\x94 this is not a failure; await again or move on";
  return header + "\n" + res->output;
}

std::string process_list(ToolCall& call) {
  open_tool_card(call.state.sender, "List jobs", "");
  end_tool_card(call.outcome, call.state.sender, kOutcomeOk);
  const auto jobs = list_jobs();
  if (jobs.empty()) return "<no background jobs>";
  std::string out;
  for (const auto& j : jobs) {
    if (!out.empty()) out += "\n";
    // The test is whether a code is present, not its value: a job that ended with 0 shows
    // "exited(0)", and only one without a code shows "running".
    const std::string state = j.exit_code ? "exited(" + std::to_string(*j.exit_code) + ")" : "running";
    out += "job " + std::to_string(j.id) + "  " + state + "  " + std::to_string(j.elapsed_secs) + "s  " + j.folder +
           "  " + j.command;
  }
  return out;
}

std::string process_kill(ToolCall& call) {
  const std::uint64_t id = job_id_arg(call.args);
  open_tool_card(call.state.sender, "Stop job", "job " + std::to_string(id));
  end_tool_card(call.outcome, call.state.sender, kOutcomeOk);
  auto res = job_kill(id);
  if (!res) return res.error().message;
  return "job " + std::to_string(id) + " stopped";
}

// Input to a job can be a command to an interpreter it runs, so it is asked about as one.
std::string write_stdin(ToolCall& call) {
  ToolRunState& st = call.state;
  const std::uint64_t id = job_id_arg(call.args);
  const std::string data = text_arg(call.args, "data");
  open_tool_card(st.sender, "Write to job", "job " + std::to_string(id));
  std::optional<std::string> workspace;
  // The working folder is handed to the danger check as workspace only for a local turn; a remote
  // turn passes none.
  if (!st.ctx.remote) workspace = st.ctx.cwd.string();
  bool approved;
  if (auto danger = classify_dangerous_command(data, workspace, std::nullopt)) {
    // With nobody to ask, dangerous input is refused here and never reaches the job. The refusal
    // text goes to the model in place of a prompt.
    if (!st.ctx.can_ask) {
      end_tool_card(call.outcome, st.sender, kOutcomeDenied);
      return danger_refusal_unattended("write_stdin", data, *danger);
    }
    approved = request_approval(st, call.site, 5, danger_approval_note(data, *danger), 2);
  } else {
    // Harmless-looking input is asked about too, with the whole data shown, so both branches must
    // set approved before the write below.
    approved = request_approval(st, call.site, 0, "write to job " + std::to_string(id) + ": " + data, 0);
  }
  if (!approved) {
    end_tool_card(call.outcome, st.sender, kOutcomeDenied);
    return "<the user denied this command>";
  }
  end_tool_card(call.outcome, st.sender, kOutcomeOk);
  // A returned value is the error text, an empty one means success. The count below is in bytes,
  // so "é" and a newline make 3. No newline is added here; the sender has to put it into data.
  if (auto err = job_write_stdin(id, data)) return *err;
  return "wrote " + std::to_string(data.size()) + " bytes to job " + std::to_string(id);
}

}  // namespace

// The keys are the names the model calls. The text returned by start_background names
// await_command, process_list and process_kill, so a renamed key has to be changed there as well.
void add_command_tools(ToolDispatcher& tools) {
  tools["run_command"] = run_command;
  tools["await_command"] = await_command;
  tools["process_list"] = process_list;
  tools["process_kill"] = process_kill;
  tools["write_stdin"] = write_stdin;
}

}  // namespace drav::relay
