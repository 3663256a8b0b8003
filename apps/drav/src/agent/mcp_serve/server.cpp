/*
 * Serves MCP over JSON-RPC lines: one loop reads the input, answers the light methods itself and
 * gives each tools/call its own thread, so a call that waits does not hold up the reading. Replies
 * and the server's own questions leave through one ClientConnection, whose output lock keeps lines
 * whole. A question parks a ReplySlot under its id, and the read loop hands the client's answer to
 * that slot. At the end of input the order matters: waiting questions are released first, then new
 * starts are barred, then tasks are stopped and the workers given time to finish.
 */
#include "agent/mcp_serve/server.h"

#include <csignal>
#include <cstdio>
#include <system_error>
#include <thread>

#include <unistd.h>

#include "agent/mcp/provider_keys.h"
#include "agent/mcp_serve/entry.h"
#include "drav/platform/process_tree.h"
#include "drav/core/json/document.h"
#include "drav/core/thread.h"
#include "drav/core/unicode.h"
#include "drav/platform/command.h"
#include "settings/settings_store.h"
#include "startup/session_secrets.h"
#include "version.h"

namespace drav::mcp_serve {

using json::Value;
using namespace std::chrono_literals;

// ---- reply slots and the client link ----

void ReplySlot::put(RpcReply r) {
  {
    std::lock_guard g(mu_);
    // The first reply wins: a second one, or one that comes after close(), is dropped, so what a
    // waiter has seen cannot change.
    if (reply_ || closed_) return;
    reply_ = std::move(r);
  }
  cv_.notify_all();
}

void ReplySlot::close() {
  {
    std::lock_guard g(mu_);
    closed_ = true;
  }
  cv_.notify_all();
}

// Blocks until put() or close() signals, or the clock passes the limit. A reply stored before
// close() is still returned, because close() leaves reply_ in place.
std::optional<RpcReply> ReplySlot::wait(const core::Clock& clock, std::chrono::milliseconds limit) {
  std::unique_lock lk(mu_);
  wait_until_on(cv_, lk, clock, clock.steady_now() + limit, [&] { return reply_.has_value() || closed_; });
  return reply_;
}

ClientInfo ClientConnection::info() const {
  std::lock_guard g(info_mu_);
  return info_;
}

void ClientConnection::set_info(ClientInfo info) {
  std::lock_guard g(info_mu_);
  info_ = std::move(info);
}

// The line feed joins the text in one buffer before the lock is taken, so another thread's line
// cannot land between them and the lock covers just the write.
void ClientConnection::write_rpc_line(std::string_view text) {
  std::string line;
  line.reserve(text.size() + 1);
  line.append(text);
  line.push_back('\n');
  std::lock_guard g(out_mu_);
  (void)platform::write_all(out_fd_, line);
}

// Gives "drav-1", "drav-2" and so on; the atomic counter keeps ids distinct when several tasks ask
// at once.
std::string ClientConnection::new_request_id() { return "drav-" + std::to_string(next_request_.fetch_add(1)); }

void ClientConnection::add_pending(const std::string& id, std::shared_ptr<ReplySlot> slot) {
  std::lock_guard g(pending_mu_);
  pending_[id] = std::move(slot);
}

// Finding and removing happen under one lock, so a slot goes to a single taker. A repeated or late
// reply gets null and is ignored by the read loop.
std::shared_ptr<ReplySlot> ClientConnection::take_pending(const std::string& id) {
  std::lock_guard g(pending_mu_);
  auto it = pending_.find(id);
  if (it == pending_.end()) return nullptr;
  auto slot = std::move(it->second);
  pending_.erase(it);
  return slot;
}

void ClientConnection::clear_pending() {
  std::map<std::string, std::shared_ptr<ReplySlot>> gone;
  {
    std::lock_guard g(pending_mu_);
    // The slots are swapped out and closed after the lock is released, so a woken waiter that
    // calls take_pending() is not held up by this loop.
    gone.swap(pending_);
  }
  for (auto& [id, slot] : gone) slot->close();
}

// ---- elicitation ----

AskVerdict verdict_of_reply(const std::optional<RpcReply>& reply) {
  // No reply means the limit passed or the connection closed; both count as expired, which the
  // task can tell apart from a refusal.
  if (!reply) return AskVerdict::Expired;
  if (reply->error) return AskVerdict::Denied;
  if (!reply->result || !reply->result->is_object()) return AskVerdict::Denied;
  const Value& r = *reply->result;
  auto action = r.find("action");
  if (action == r.end() || !action->is_string() || action->get_ref<const std::string&>() != "accept")
    return AskVerdict::Denied;
  auto content = r.find("content");
  if (content == r.end() || !content->is_object()) return AskVerdict::Denied;
  // Approval takes both steps: action "accept" and a true boolean.
  // {"action":"accept","content":{"allow":true}} approves, while "allow":"true", "allow":false or
  // no allow at all is a denial.
  auto allow = content->find("allow");
  if (allow != content->end() && allow->is_boolean() && allow->get<bool>()) return AskVerdict::Approved;
  return AskVerdict::Denied;
}

AskVerdict request_elicitation(ClientConnection& conn, const std::string& message, std::chrono::milliseconds limit) {
  Value params = elicitation_params(message);
  std::string id = conn.new_request_id();
  auto slot = std::make_shared<ReplySlot>();
  // The slot is registered before the request is written, since the read loop may receive the
  // answer before this thread reaches wait(). The slot keeps an early reply until then.
  conn.add_pending(id, slot);
  Value req = Value::object({{"jsonrpc", "2.0"}, {"id", id}, {"method", "elicitation/create"}, {"params", std::move(params)}});
  conn.write_rpc_line(json::write_value_text(req));
  // This blocks the calling thread, not the read loop that must deliver the answer. The id is
  // withdrawn afterwards, so that after a timeout a late answer finds no slot and the map does not
  // keep the entry.
  auto reply = slot->wait(conn.clock(), limit);
  (void)conn.take_pending(id);
  return verdict_of_reply(reply);
}

// ---- relay runs ----

std::expected<ApiRun, StartError> RelayBackedRuns::open_relay_run(const std::string& api_key, const std::string& key) {
  auto r = relay::open_api_run(api_key, relay::api_run_request_body("mcp", key));
  if (!r) return std::unexpected(StartError{r.error().code, r.error().message});
  return *r;
}

bool RelayBackedRuns::close_relay_run(const std::string& token, const std::string& run_id, const std::string& ending) {
  // A failed close is noted and passed back as false, not retried.
  bool ok = relay::close_api_run(token, run_id, ending);
  if (!ok)
    server_note("the relay did not record run " + run_id + "'s end (" + ending + "); its token expires on its own");
  return ok;
}

bool RelayBackedRuns::has_own_model_keys() { return !agent::mcp::saved_provider_keys().empty(); }

// ---- tools/call ----

Value tool_call_result(const std::string& text, Value value, bool is_error) {
  // The same answer goes out twice: as text to read and as structured data. A failed tool call is
  // still a JSON-RPC result, marked by isError.
  return Value::object({{"content", Value::array({Value::object({{"type", "text"}, {"text", text}})})},
                        {"structuredContent", std::move(value)},
                        {"isError", is_error}});
}

Value unknown_task_result(const std::string& task_id) {
  return tool_call_result("No task " + task_id + " was started by this server (tasks live as long as the server does).",
                          Value::object({{"error", "unknown_task"}, {"task_id", task_id}}), true);
}

namespace {

// The pointer refers into `args` and is valid just as long as that value lives unchanged.
const Value* argument(const Value& args, const char* key) {
  if (!args.is_object()) return nullptr;
  auto it = args.find(key);
  return it == args.end() ? nullptr : &*it;
}

// A missing or wrongly typed argument becomes empty text, which the task functions then judge: an
// empty folder is refused, an empty model becomes "auto".
std::string text_argument(const Value& args, const char* key) {
  const Value* v = argument(args, key);
  return v != nullptr && v->is_string() ? v->get<std::string>() : std::string();
}

// The last member named `key` of a held object, as a repeated key counts on the wire.
const json::Node* last_member(const json::Node* n, std::string_view key) {
  if (n == nullptr || !n->is_object()) return nullptr;
  const json::Node* found = nullptr;
  for (const auto& m : n->object())
    if (m.key == key) found = &m.value;
  return found;
}

// A standing grant outranks asking, so a granted folder reads as allowed even when the client can
// also be asked.
std::string permission_text(bool granted, bool ask) {
  if (granted) return "allowed by your folder permission";
  if (ask) return "asked of you each time";
  return "not available (grant the folder in Drav \u25B8 Settings \u25B8 Profiles \u25B8 Other apps)";
}

std::string text_or_unknown(const Value& v, const char* key) {
  auto it = v.find(key);
  return it != v.end() && it->is_string() ? it->get<std::string>() : "?";
}

bool flag(const Value& v, const char* key) {
  auto it = v.find(key);
  return it != v.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

// For example 20 gives 20 and 70 gives 50, while -5, 2.5 and "20" give 0, which means no waiting.
// A bad value is not an error.
std::uint64_t read_wait_seconds(const Value& args, std::string_view line) {
  const Value* v = argument(args, "wait_seconds");
  if (v == nullptr) return 0;
  if (v->is_number_unsigned()) return std::min<std::uint64_t>(v->get<std::uint64_t>(), 50);
  if (!v->is_number_float() || line.empty()) return 0;
  // Beyond 64 bits the value reads as a double; its lexeme tells a whole number from 1e20.
  json::Document doc;
  auto root = doc.parse(line);
  if (!root) return 0;
  // Follows params, arguments, wait_seconds in the raw line. A missing step yields null, which the
  // next last_member() call passes on. Digits alone, such as a 1 with thirty zeros, mean a huge
  // whole number and so the cap of 50; a point, sign or exponent gives 0.
  const json::Node* w = last_member(last_member(last_member(*root, "params"), "arguments"), "wait_seconds");
  if (w == nullptr || w->kind != json::Kind::Number || w->str.empty()) return 0;
  for (char c : w->str)
    if (c < '0' || c > '9') return 0;
  return 50;
}

// Runs on a worker thread, as start_task launches a process and get_task may block for up to 50
// seconds. The error side is used for an unknown tool name alone; other failures come back as
// results with isError set.
std::expected<Value, ToolCallError> handle_tools_call(McpTaskServer& server, const Value& params, std::string_view line) {
  Value args = Value::object();
  std::string name;
  if (params.is_object()) {
    if (auto it = params.find("arguments"); it != params.end()) args = *it;
    if (auto it = params.find("name"); it != params.end() && it->is_string()) name = it->get<std::string>();
  }
  TaskTable& table = *server.table;
  if (name == "start_task") {
    StartRequest req;
    ClientInfo info = server.client->info();
    req.client = info.name;
    // Whether the client can be asked is taken from the connection now and fixed for this task's
    // lifetime.
    req.can_ask = info.can_elicit;
    req.api_key = server.api_key;
    req.folder = text_argument(args, "folder");
    req.task = text_argument(args, "task");
    req.model = text_argument(args, "model");
    // Grants are fetched for each start, so a changed setting applies to the next task without a
    // server restart; running tasks keep what they began with.
    if (server.folder_grants) req.grants = server.folder_grants();
    // The asker shares ownership of the connection, because the task's reader thread goes on using
    // it after this call has returned.
    req.asker = std::make_shared<ElicitingAsker>(server.client);
    auto r = start_task(server.table, std::move(req));
    if (!r)
      return tool_call_result(r.error().message, Value::object({{"error", r.error().code}, {"message", r.error().message}}),
                              true);
    const Value& a = *r;
    Value perms = a.contains("permissions") ? a["permissions"] : Value::object();
    bool ask = flag(perms, "ask");
    std::string text = "Started task " + text_or_unknown(a, "task_id") + " in " + text_or_unknown(a, "folder") +
                       ". Read its result with get_task (wait_seconds up to 50). Drav may read and search here; "
                       "editing files: " +
                       permission_text(flag(perms, "edit"), ask) +
                       "; running commands: " + permission_text(flag(perms, "run"), ask) + ".";
    return tool_call_result(text, a, false);
  }
  if (name == "get_task" || name == "cancel_task") {
    std::string id = text_argument(args, "task_id");
    auto status = name == "get_task" ? get_task(table, id, read_wait_seconds(args, line)) : cancel_task(table, id);
    if (!status) return unknown_task_result(id);
    return tool_call_result(task_result_text(*status), *status, false);
  }
  if (name == "list_tasks") {
    Value all = list_tasks(table);
    // Counted before `all` is moved into the call below, since the order in which arguments are
    // evaluated is not fixed.
    std::size_t n = all["tasks"].size();
    return tool_call_result(std::to_string(n) + " task(s) started by this server.", std::move(all), false);
  }
  return std::unexpected(ToolCallError{-32602, "unknown tool: " + name});
}

// ---- the read loop ----

namespace {

constexpr std::string_view kBusy = "Drav's MCP server is busy; try again in a moment.";

// Own ids are strings and match as they are; a numeric id is turned into its JSON text, so 7 looks
// up "7".
std::string reply_key(const Value& id) {
  return id.is_string() ? id.get<std::string>() : json::write_value_text(id);
}

// Everything is owned by the worker, because the loop's line and message are gone by the time it
// runs. The count drops after the reply is written, so a shutdown that sees zero knows the replies
// were sent or had failed.
void tools_call_worker(std::shared_ptr<McpTaskServer> server, Value id, Value params, std::string line,
                       std::shared_ptr<std::atomic<std::int64_t>> in_flight) {
  auto r = handle_tools_call(*server, params, line);
  server->client->write_rpc_line(r ? rpc_result_response(id, *r) : rpc_error_response(id, r.error().code, r.error().message));
  in_flight->fetch_sub(1);
}

}  // namespace

void mcp_server_loop(int in_fd, const std::shared_ptr<McpTaskServer>& server) {
  // Shared with the workers, since one that outlasts the shutdown wait below still has to
  // decrement it.
  auto in_flight = std::make_shared<std::atomic<std::int64_t>>(0);
  ClientConnection& client = *server->client;
  {
    LineReader reader(in_fd, 8192);
    while (auto raw = reader.next_line()) {
      // A view into `raw`, good for this round of the loop; a worker gets its own copy.
      std::string_view line = core::trim(*raw);
      if (line.empty()) continue;
      RpcMessage m = classify_rpc_line(line);
      switch (m.kind) {
        case RpcMessage::Kind::Invalid:
          // Without an id there is nobody to address an error to, so the problem goes to the error
          // stream instead.
          if (m.id.is_null()) server_note("ignored a line that is not JSON-RPC (" + m.message + ")");
          else client.write_rpc_line(rpc_error_response(m.id, -32600, m.message));
          break;
        case RpcMessage::Kind::Notification: break;
        case RpcMessage::Kind::Response:
          if (auto slot = client.take_pending(reply_key(m.id))) slot->put(RpcReply{std::move(m.result), std::move(m.error)});
          break;
        case RpcMessage::Kind::Request:
          if (m.method == "ping") {
            client.write_rpc_line(rpc_result_response(m.id, Value::object()));
          } else if (m.method == "initialize") {
            ClientInfo info = negotiate_client(m.params);
            server_note(info.name + " connected (protocol " + info.protocol_version + ", one-off asks " +
                        (info.can_elicit ? "on" : "off") + ")");
            Value result = initialize_result(info, server->version);
            // Stored before the answer is written, so a client that waits for this answer before
            // calling a tool has its name and asking ability in place.
            client.set_info(std::move(info));
            client.write_rpc_line(rpc_result_response(m.id, result));
          } else if (m.method == "tools/list") {
            client.write_rpc_line(rpc_result_response(m.id, mcp_tool_catalogue()));
          } else if (m.method == "tools/call") {
            // fetch_add returns the count before this call: at 31 the call becomes the 32nd and
            // runs, at 32 it is refused. Each path that does not start a worker must take its
            // increment back.
            if (in_flight->fetch_add(1) >= kMaxInFlightCalls) {
              in_flight->fetch_sub(1);
              client.write_rpc_line(rpc_error_response(m.id, -32000, kBusy));
              break;
            }
            // The id is copied, not moved, because the busy reply below needs it if the thread
            // cannot start.
            if (!core::spawn_named("mcp-tools-call", [server, id = m.id, params = std::move(m.params),
                                                      text = std::string(line), in_flight]() mutable {
                  tools_call_worker(server, std::move(id), std::move(params), std::move(text), in_flight);
                })) {
              in_flight->fetch_sub(1);
              client.write_rpc_line(rpc_error_response(m.id, -32000, kBusy));
            }
          } else {
            client.write_rpc_line(rpc_error_response(m.id, -32601, "method not found: " + m.method));
          }
          break;
      }
    }
  }
  // Done first, so tasks waiting for an answer are released at once and do not sit out their ask
  // limit.
  client.clear_pending();
  server_note("the client closed the connection \u2014 stopping every running task");
  // Set before the sweep, which takes the table lock: a task registered earlier is found by the
  // sweep, and one that comes later sees the flag under the same lock and backs out.
  server->table->stopping.store(true, std::memory_order_release);
  stop_all_tasks(*server->table);
  core::Clock& clock = server->table->clock;
  const bool real = &clock == &core::system_clock();
  // Calls blocked in get_task wake as the sweep sets outcomes, so the wait is normally short. The
  // deadline keeps a stuck call from holding the process open.
  auto deadline = clock.steady_now() + 35s;
  while (in_flight->load() != 0 && clock.steady_now() < deadline) std::this_thread::sleep_for(real ? 20ms : 2ms);
  stop_all_tasks(*server->table);
}

int serve_mcp(std::shared_ptr<TaskLauncher> launcher, std::shared_ptr<RelayRunService> runs) {
  // A task or client that went away makes writes fail instead of ending the server.
  std::signal(SIGPIPE, SIG_IGN);
  auto server = std::make_shared<McpTaskServer>();
  server->version = std::string(app::version());
  if (auto key = app::credential_env_var("DRAV_API_KEY")) {
    std::string k(core::trim(*key));
    // A blank key counts as none. The server still starts without one, so the client gets the
    // explanation as a tool result.
    if (!k.empty()) server->api_key = std::move(k);
  }
  if (!server->api_key)
    server_note("no DRAV_API_KEY in this server's environment \u2014 every start_task will answer with where to get one");
  core::Clock& clock = core::system_clock();
  // Descriptor 1 carries protocol lines, which is why notes go to the error stream.
  server->client = std::make_shared<ClientConnection>(1, clock);
  if (!launcher) launcher = std::make_shared<ProcessLauncher>(clock);
  if (!runs) runs = std::make_shared<RelayBackedRuns>();
  server->table = std::make_shared<TaskTable>(std::move(runs), std::move(launcher), clock);
  server->folder_grants = [] { return settings::load_settings_file().mcp_folders; };
  mcp_server_loop(0, server);
  return 0;
}

// The whole argument list, "task" included, is passed to task_entry. Help and wrong usage both
// print to the error stream; help exits with 0, anything unknown with 2.
int run_mcp_server(const std::vector<std::string>& args, TaskEntry task_entry) {
  std::string word = args.empty() ? std::string() : args[0];
  if (word == "task" && task_entry != nullptr) return task_entry(args);
  if (word == "serve") {
    if (args.size() > 1 && (args[1] == "-h" || args[1] == "help" || args[1] == "--help")) {
      std::fputs(usage_text(app::version()).c_str(), stderr);
      return 0;
    }
    // Task processes take back their own orphans; what one killed leaves comes back here, and
    // the server ends it, on a signal too.
    (void)platform::adopt_orphans();
    platform::end_descendants_on_stop_signal();
    const int code = serve_mcp(nullptr, nullptr);
    platform::end_descendants();
    return code;
  }
  std::fputs(usage_text(app::version()).c_str(), stderr);
  return 2;
}

}  // namespace drav::mcp_serve
