/*
 * Takes one tool call from its raw arguments to its result text. read_tool_args turns the JSON
 * into a value; dispatch_tool_call then sends the call through the gates of run_gates and, if none
 * refuses, to the handler found by name or to the file readers. A gate that needs a person goes
 * through request_approval, which blocks until an answer arrives, and leaves the call's id in the
 * run state so that the tool need not ask again. Cards and approval events go to the pane through
 * the event sender, approval frames to the relay through the call's connection.
 */
#include "agent/relay_client/tools/turn_executor.h"

#include "agent/mcp/sources.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "agent/relay_client/guards/danger.h"
#include "agent/relay_client/tools/file_change_tools.h"
#include "agent/relay_client/tools/file_tools.h"
#include "agent/relay_client/tools/local_tools.h"
#include "agent/relay_client/tools/mcp_tool.h"
#include "agent/relay_client/guards/readonly.h"
#include "agent/relay_client/guards/secret_guard.h"
#include "agent/relay_client/guards/tool_path.h"
#include "agent/relay_client/channel/turn_channel.h"
#include "drav/core/json/document.h"

namespace drav::relay {
namespace fs = std::filesystem;
namespace ev = agent::event;

namespace {

// Every tool the desktop knows, the ones it runs and the ones the relay answers; a tool left
// out would have its output wrapped as untrusted data and its card plain.
const std::map<std::string_view, ToolTraits>& known_tool_traits() {
  // Built once on first use. A trait that is not named keeps its default, so a new tool that
  // changes files or runs commands must say so here, or the gates that test for that pass it by.
  static const std::map<std::string_view, ToolTraits> table{
      {"apply_patch", {.changes_files = true, .own_output = true, .blocked_in_plan_mode = true}},
      {"ask_user", {.answered_by_server = true, .asks_user = true, .own_output = true, .card = {CardForm::None}}},
      {"await_command", {}},
      {"browser_navigate", {}},
      {"browser_screenshot", {.own_output = true}},
      {"browser_snapshot", {}},
      {"call_mcp_tool", {.calls_mcp = true, .blocked_in_plan_mode = true}},
      {"create_pdf", {.own_output = true, .blocked_in_plan_mode = true}},
      {"delete_file", {.changes_files = true, .own_output = true, .blocked_in_plan_mode = true}},
      {"desktop_control", {.blocked_in_plan_mode = true}},
      {"drive_run_workflow", {.blocked_in_plan_mode = true}},
      {"edit_file", {.changes_files = true, .own_output = true, .blocked_in_plan_mode = true}},
      {"enter_plan_mode", {.own_output = true}},
      {"exit_plan_mode", {.own_output = true}},
      {"find_files", {}},
      {"glob", {}},
      {"grep", {}},
      {"http_request", {}},
      {"list_dir", {}},
      {"list_panes", {}},
      {"mcp_list_tools", {.whole_result = true}},
      {"mcp_resources", {}},
      {"open_pane", {.own_output = true, .blocked_in_plan_mode = true}},
      {"process_kill", {.own_output = true, .blocked_in_plan_mode = true}},
      {"process_list", {}},
      {"read_agent", {}},
      {"read_file", {.reads_file = true, .whole_result = true}},
      {"read_pane", {}},
      {"recall", {.card = {CardForm::Text, "Recall", "shared project notes"}}},
      {"record_decision", {.own_output = true}},
      {"remember", {.own_output = true, .card = {CardForm::ShortArg, "Remember", "note"}}},
      {"run_command", {.runs_command = true, .blocked_in_plan_mode = true}},
      {"send_agent", {.own_output = true, .blocked_in_plan_mode = true}},
      {"send_keys", {.own_output = true, .blocked_in_plan_mode = true}},
      {"skill", {.own_output = true}},
      {"spawn_agent", {.own_output = true, .blocked_in_plan_mode = true}},
      {"todo_write", {.answered_by_server = true, .own_output = true, .card = {CardForm::None}}},
      {"tool_search",
       {.answered_by_server = true, .own_output = true, .card = {CardForm::Arg, "Loading a tool", "query"}}},
      {"update_tasks", {.own_output = true}},
      {"view_image", {.own_output = true}},
      {"web_fetch", {.card = {CardForm::Arg, "Fetch page", "url"}}},
      {"web_search", {.card = {CardForm::QuotedArg, "Web search", "query"}}},
      {"write_file", {.changes_files = true, .own_output = true, .blocked_in_plan_mode = true}},
      {"write_plan", {.own_output = true}},
      {"write_stdin", {.blocked_in_plan_mode = true}},
  };
  return table;
}

// Two kinds of restricted task end up here; the presence of a review root decides which
// explanation the model gets.
std::string unavailable_text(const ToolCall& call) {
  if (call.state.ctx.review_root)
    return "<" + call.name +
           " is unavailable: this is a read-only pull-request review. It can read, list and search the files of the "
           "pull request's tree and nothing else \xE2\x80\x94 no commands, no edits, no network. Work with the tools "
           "you were given, and say plainly what you could not check.>";
  return "<" + call.name +
         " is unavailable: this task was started by another app through Drav's MCP server, which gives it read-only "
         "tools unless the user granted this folder more in Drav \xE2\x96\xB8 Settings \xE2\x96\xB8 Profiles "
         "\xE2\x96\xB8 Other apps. Work with the tools you were given, and say plainly what you could not do.>";
}

// The gates in order; a text ends the call with it.
std::optional<std::string> run_gates(ToolCall& call) {
  // Cheap checks that need nobody come first and the ones that may ask a person last, so nobody is
  // asked about a call that would be refused anyway. An empty result lets the call run.
  ToolRunState& st = call.state;
  const ToolCallContext& ctx = st.ctx;
  const ToolTraits& traits = tool_traits(call.name);

  // Before any guard: open(2) stops at a NUL where the guards would read on.
  if (auto text = control_character_refusal(call.args))
    return refuse_call(call, "Not run \xE2\x80\x94 a control character in its path", std::move(*text));

  // Without an allow list every tool name passes this gate.
  if (ctx.tool_allow && std::find(ctx.tool_allow->begin(), ctx.tool_allow->end(), call.name) == ctx.tool_allow->end())
    return refuse_call(call, "Not available to this task", unavailable_text(call));

  // A review may only touch its own tree, so the path arguments are checked even for tools on its
  // allow list.
  if (ctx.review_root)
    if (auto text = tool_path_args(call.args, ctx.cwd, *ctx.review_root))
      return refuse_call(call, "Outside the review's tree", std::move(*text));

  if (traits.runs_command && ctx.remote && flag_arg(call.args, "run_in_background"))
    return refuse_call(call, "Not run \xE2\x80\x94 background jobs run on this computer",
                       "<run_command was not run: run_in_background is not available on a remote (SSH) session "
                       "\xE2\x80\x94 a background job would start on this computer, not on " +
                           ctx.remote->target + ". Run the command in the foreground instead.>");

  if (traits.runs_command) {
    // The folder is settled before the danger and secret checks, because both judge the command by
    // where it will run.
    auto checked = check_run_workdir(call.args, ctx.cwd, ctx.remote);
    if (checked.refusal) return refuse_call(call, "Not run \xE2\x80\x94 no such folder", std::move(*checked.refusal));
    call.run_folder = std::move(checked.workdir);
  }

  // Results are masked whatever the tools switch says, so the mask is never written back either.
  if (auto text = refuse_redacted_placeholder(call.name, call.args, ctx.remote.has_value(), ctx.cwd))
    return refuse_call(call, "Not written \xE2\x80\x94 it would overwrite a secret", std::move(*text));

  // The guards below hold whatever the tools switch says: they always go to a person.
  if (traits.calls_mcp && !ctx.can_ask) {
    // With nobody to ask, an MCP call ends here. With somebody, this gate lets it through without
    // asking.
    const std::string server = text_arg(call.args, "server");
    return refuse_call(call, no_answerer_text(server), mcp_call_refusal(server, text_arg(call.args, "tool")));
  }
  if (traits.runs_command) {
    const std::string command = text_arg(call.args, "command");
    std::optional<std::string> workspace;
    // The call's folder is a path on this computer, so a remote command is classified without a
    // workspace.
    if (!ctx.remote) workspace = ctx.cwd.string();
    std::optional<std::string> run_folder;
    if (call.run_folder) run_folder = call.run_folder->string();
    // A dangerous command needs one approval only: the return in this branch skips the secret-file
    // question below.
    if (auto danger = classify_dangerous_command(command, workspace, run_folder)) {
      if (!ctx.can_ask)
        return refuse_call(call, "Not run \xE2\x80\x94 it cannot be undone",
                           danger_refusal_unattended("run_command", command, *danger));
      std::string detail = danger_approval_note(command, *danger);
      // The folder is added to the card only when it differs from the project's, where the person
      // would not expect it.
      if (call.run_folder && *call.run_folder != ctx.cwd) detail += "\n# runs in " + call.run_folder->string();
      // Kind 5 is always put to a person, and scope 2 matches neither of the two auto-approval
      // switches, so even "always" covers this one call.
      if (!request_approval(st, call.site, 5, std::move(detail), 2))
        return refuse_call(call, "Not run \xE2\x80\x94 declined", "<the user denied this command>");
      // Lets take_preapproved_call recognise this very call later, so the person is not asked
      // twice.
      st.preapproved_call = call.id;
      return std::nullopt;
    }
    // A command naming a secret file asks whatever the auto-approval: it would bring the
    // credentials into the conversation as a read would.
    ToolArgs only = ToolArgs::object();
    // Only the command text is handed over, so no other argument of the call can influence the
    // check. Relative paths in it are resolved against the folder it runs in.
    only["command"] = command;
    const std::string base = call.run_folder ? call.run_folder->string() : ctx.cwd.string();
    if (auto path = check_command_secret_paths("run_command", only, base)) {
      if (!ctx.can_ask)
        return refuse_call(call, "Not run \xE2\x80\x94 it names a secret file",
                           "<run_command was not run: it names " + *path +
                               ", which holds credentials, and Drav asks a person before a command like that runs. "
                               "This turn runs with nobody to ask, so the command was refused. Work without its "
                               "values, and say plainly that you could not read it.>");
      if (!request_approval(st, call.site, 4,
                            command + "\n# names " + *path +
                                " \xE2\x80\x94 its secret values are masked before the model sees them",
                            2))
        return refuse_call(call, "Not run \xE2\x80\x94 declined", "<the user denied this command>");
      st.preapproved_call = call.id;
    }
    // The remaining gates concern file tools, so a command is done here.
    return std::nullopt;
  }
  // Applies to local changes only, as the project folder is a local path.
  if (!ctx.remote && traits.changes_files) {
    if (auto path = outside_project_target(call.name, call.args, ctx.cwd)) {
      const std::string project = ctx.cwd.string();
      if (!ctx.can_ask)
        return refuse_call(call, "Not changed \xE2\x80\x94 outside this project",
                           check_outside_project(call.name, *path, project));
      if (!request_approval(st, call.site, 6, outside_project_approval_note(call.name, *path, project), 2))
        return refuse_call(call, "Not changed \xE2\x80\x94 declined", outside_project_denied_text(call.name, *path));
      // The approval given here also covers the tool's own edit question for this call.
      st.preapproved_call = call.id;
    }
    return std::nullopt;
  }
  // What is left is the secret check for tools that read a file; everything else may run.
  if (!traits.reads_file) return std::nullopt;
  if (auto path = check_read_secret_path(call.args, ctx.cwd.string())) {
    if (!ctx.can_ask)
      return refuse_call(call, "Not read \xE2\x80\x94 it holds secrets",
                         "<read_file was not run: " + *path +
                             " holds credentials, and Drav asks a person before a file like that is read into a "
                             "conversation. This turn runs with nobody to ask, so the read was refused. Work without "
                             "its values, and say plainly that you could not read it.>");
    if (!request_approval(st, call.site, 4, *path + " \xE2\x80\x94 its secret values are masked before the model sees it",
                          2))
      return refuse_call(call, "Not read \xE2\x80\x94 declined",
                         "<read_file was not run: the user declined to let you read " + *path +
                             ", which holds credentials. Do not try to read it another way; work without its values, "
                             "or ask the user for the one setting you need.>");
  }
  return std::nullopt;
}

}  // namespace

// An unlisted name gets default traits instead of an error, so callers need no null check. Both
// statics last for the whole run, which keeps the returned reference valid.
const ToolTraits& tool_traits(std::string_view name) {
  static const ToolTraits kUnknown;
  const auto& table = known_tool_traits();
  auto it = table.find(name);
  return it == table.end() ? kUnknown : it->second;
}

// Maps the finer local kinds to the relay's four: 6, a change outside the project, travels as an
// edit, while 4 (secrets) and 5 (destructive commands) fall to the default.
ApprovalKind wire_approval_kind(std::uint8_t kind) {
  switch (kind) {
    case 1: return ApprovalKind::BackgroundCommand;
    case 2:
    case 6: return ApprovalKind::Edit;
    case 3: return ApprovalKind::McpCall;
    default: return ApprovalKind::Command;
  }
}

void open_tool_card(const agent::EventSender& sender, std::string title, std::string detail) {
  agent::post_event(sender, ev::ToolStarted{std::move(title), std::move(detail)});
}

// The slot keeps the exact outcome code, while the card shows only three states: any code other
// than ok or denied appears as failed.
void end_tool_card(std::uint8_t& slot, const agent::EventSender& sender, std::uint8_t outcome) {
  slot = outcome;
  const ToolOutcome o = outcome == kOutcomeOk ? ToolOutcome::Ok
                        : outcome == kOutcomeDenied ? ToolOutcome::Denied
                                                    : ToolOutcome::Failed;
  agent::post_event(sender, ev::ToolFinished{o});
}

// Opens and closes a card at once, so the person sees that the call was refused and why. The text
// is returned unchanged for the caller to pass on as the call's result.
std::string refuse_call(ToolCall& call, std::string label, std::string text) {
  open_tool_card(call.state.sender, std::move(label), call.name);
  end_tool_card(call.outcome, call.state.sender, kOutcomeDenied);
  return text;
}

// Returns true when the call may go ahead. `kind` decides whether settings may answer in the
// person's place, and `scope` picks the setting: 0 for commands, 1 for edits, anything else for
// neither. The calling thread waits here for the answer.
bool request_approval(ToolRunState& state, const ToolCallSite& site, std::uint8_t kind, std::string detail,
                      std::uint8_t scope, std::optional<std::string> mcp_server) {
  ToolCallContext& ctx = state.ctx;
  // Secret reads, destructive commands and changes outside the project always go to a person;
  // MCP calls do too while the tool hardening is on.
  const bool always_asks = kind >= 4 || (kind == 3 && hardened(ctx));
  if (!always_asks) {
    // With kind 2 and scope 1, auto_approve_edits is enough. With kind 5, this block is never
    // entered, whatever the settings.
    const bool by_scope = (scope == 0 && ctx.auto_approve_commands) || (scope == 1 && ctx.auto_approve_edits);
    if (by_scope || ctx.autonomous || agent::flag_set(ctx.hands_off)) return true;
  }
  // Nobody can answer: waiting would hold the turn for ever.
  if (!ctx.can_ask) return false;

  auto [tx, rx] = core::make_channel<ApprovalReply>(1);
  // The relay hears that the call is waiting before the question is posted, and hears that it is
  // settled whatever the answer was, so the two frames stay paired.
  send_frame(site, client::ApprovalPending{site.id, wire_approval_kind(kind)});
  ev::ApprovalAsked asked{std::move(detail), kind, std::move(tx)};
  asked.mcp_server = std::move(mcp_server);
  agent::post_event(state.sender, std::move(asked));
  const std::optional<ApprovalReply> answer = rx.recv();
  send_frame(site, client::ApprovalSettled{site.id});

  // No answer at all, as when the asking side goes away, counts as a refusal.
  const ApprovalReply a = answer.value_or(ApprovalReply::Deny);
  if (a == ApprovalReply::ApproveOnce) return true;
  if (a != ApprovalReply::ApproveAlways) return false;
  // "Always" changes a setting only for kinds below 3. For MCP calls, secrets, destructive
  // commands and outside changes it approves just this call. The setting lives in the run's
  // context, so later calls with that context pass without a question.
  if (kind < 3) {
    if (scope == 1) ctx.auto_approve_edits = true;
    if (scope == 0) ctx.auto_approve_commands = true;
    agent::post_event(state.sender, ev::AlwaysAllowed{kind});
  }
  return true;
}

// Empties the slot whether or not the id matches, so an approval cannot linger for a later call.
// With "c1" stored, asking for "c2" returns false, and asking for "c1" after that does too.
bool take_preapproved_call(ToolRunState& state, std::string_view id) {
  auto taken = std::exchange(state.preapproved_call, std::nullopt);
  return taken && *taken == id;
}

// Reports the batch's agents before the counter is cleared, and posts nothing for a batch that
// spawned none. The reset lets the next batch start fresh, including its question about spawning.
void end_tool_batch(ToolRunState& state) {
  if (state.batch_spawn_count > 0) agent::post_event(state.sender, ev::AgentsSpawned{state.batch_spawn_count});
  state.batch_first_id.reset();
  state.batch_last_id.reset();
  state.batch_spawned.clear();
  state.batch_spawn_count = 0;
  state.batch_spawn_asked = false;
}

// The MCP sources read the same slot, so the project's own servers join a turn's list.
std::optional<fs::path>& current_project_dir() { return agent::mcp::sources_folder_slot(); }

// The fallback stands in for a missing key and also for a value that is not a string: a number is
// not converted.
std::string text_arg(const ToolArgs& args, std::string_view key, std::string_view fallback) {
  if (args.is_object())
    if (auto it = args.find(std::string(key)); it != args.end() && it->is_string()) return it->get<std::string>();
  return std::string(fallback);
}

// The view points into `args`, so it is valid only while that value lives unchanged. It avoids
// copying a large text such as a file's content.
std::string_view text_arg_view(const ToolArgs& args, std::string_view key) {
  if (args.is_object())
    if (auto it = args.find(std::string(key)); it != args.end() && it->is_string())
      return it->get_ref<const std::string&>();
  return {};
}

// Accepts whole numbers from 0 up. -1, "3" and 3.0 all give none, since the last is held as a
// floating-point value.
std::optional<std::uint64_t> count_arg(const ToolArgs& args, std::string_view key) {
  if (!args.is_object()) return std::nullopt;
  auto it = args.find(std::string(key));
  if (it == args.end() || !it->is_number_integer()) return std::nullopt;
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  const auto v = it->get<std::int64_t>();
  // Refused before the cast, which would turn -1 into the largest 64-bit number.
  if (v < 0) return std::nullopt;
  return static_cast<std::uint64_t>(v);
}

// Only a real JSON true counts; the string "true" and the number 1 are read as false.
bool flag_arg(const ToolArgs& args, std::string_view key) {
  if (!args.is_object()) return false;
  auto it = args.find(std::string(key));
  return it != args.end() && it->is_boolean() && it->get<bool>();
}

namespace {

// The number as the arguments' readers take it: "-0" is written as an integer, so counts read
// it as zero.
ToolArgs number_arg(const json::Reader& r) {
  if (r.num_class() == json::NumClass::U64) return r.u64();
  if (r.num_class() == json::NumClass::I64) return r.i64();
  if (r.str() == "-0") return std::int64_t{0};
  // Whatever fits neither integer class becomes a double, which count_arg does not accept as a
  // count.
  return r.f64();
}

}  // namespace

// Malformed JSON gives an empty object, never a half-filled one, so a tool sees its arguments as
// missing instead of cut short. The top level may still be an array or a plain value, which is why
// the readers above test is_object first.
ToolArgs read_tool_args(std::string_view text) {
  // A leading byte-order mark is not part of the arguments.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  // Built token by token, each decoded string moved in: a whole file's content in the
  // arguments exists once beside the arguments' text, not three times.
  json::Reader r(text);
  ToolArgs root;
  // These pointers lead into the tree itself. They stay valid because values are added only to the
  // innermost container: an array that grows may move its elements, but none of those is open at
  // that moment.
  std::vector<ToolArgs*> open;  // the arrays and objects being filled, innermost last
  std::string key;
  // Puts a value where the reader now stands: at the root, under the last key read, or at the end
  // of the array. Inside an object it assigns, so a repeated key overwrites the earlier value. The
  // reference returned is to the value in its final place.
  auto place = [&](ToolArgs value) -> ToolArgs& {
    if (open.empty()) return root = std::move(value);
    ToolArgs& in = *open.back();
    if (in.is_object()) return in[key] = std::move(value);
    return in.emplace_back(std::move(value));
  };
  for (;;) {
    switch (r.next()) {
      case json::Reader::Token::Error: return ToolArgs::object();
      case json::Reader::Token::End: return root;
      // The empty container is placed first and then filled through its pointer, so a finished
      // subtree is never copied into its parent.
      case json::Reader::Token::BeginObject: open.push_back(&place(ToolArgs::object())); break;
      case json::Reader::Token::BeginArray: open.push_back(&place(ToolArgs::array())); break;
      case json::Reader::Token::EndObject:
      case json::Reader::Token::EndArray: open.pop_back(); break;
      case json::Reader::Token::Key: key = r.take_str(); break;
      case json::Reader::Token::String: place(r.take_str()); break;
      case json::Reader::Token::Number: place(number_arg(r)); break;
      case json::Reader::Token::True: place(true); break;
      case json::Reader::Token::False: place(false); break;
      case json::Reader::Token::Null: place(nullptr); break;
    }
  }
}

// The gates run before any handler is looked up, so each tool reached from here has passed them. A
// refusal becomes the call's result, and its card has already been closed by refuse_call.
std::string dispatch_tool_call(const ToolDispatcher& tools, ToolCall& call) {
  if (auto refused = run_gates(call)) return std::move(*refused);
  // Such a call should have been answered by the relay and has no handler to fall back on, so it
  // ends as failed instead of reaching the file readers.
  if (tool_traits(call.name).answered_by_server) {
    end_tool_card(call.outcome, call.state.sender, kOutcomeFailed);
    return "<" + call.name + " is answered by Drav's server, which did not answer it>";
  }
  if (auto it = tools.find(call.name); it != tools.end()) return it->second(call);
  // The file readers answer every other name, unknown ones included.
  return run_local_file_tool(call);
}

void send_frame(const ToolCallSite& site, ClientFrame f) {
  // Without a connection the frame is dropped quietly, so request_approval works the same with or
  // without a relay.
  if (!site.conn) return;
  (void)site.conn->outbound.send(OutboundItem(std::move(f)));  // an ended I/O thread shows on the inbound side
}

}  // namespace drav::relay
