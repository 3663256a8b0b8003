/*
 * Turns lines of JSON-RPC text into typed messages and builds the JSON and text the MCP server
 * sends back. An incoming line goes through classify_rpc_line; the params of the opening handshake
 * go to negotiate_client, whose ClientInfo then feeds initialize_result, and replies are wrapped
 * by the two rpc_..._response functions. For an approval, approval_message words the question with
 * ask_action_text and elicitation_params wraps that text as a form request. Nothing here does I/O
 * or takes a lock: the functions work on their arguments and on constants, and the tool catalogue
 * is built once and then only read.
 */
#include "agent/mcp_serve/wire.h"

#include "agent/relay_client/channel/api_run.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"

namespace drav::mcp_serve {

using json::Value;

// Sorts by shape, in this order: parse, version check, method, id. A failed check returns early
// with message set and kind left at its default, so a caller must look at kind before using the
// other fields. For example, {"jsonrpc":"2.0","method":"x"} is a Notification, the same with
// "id":7 is a Request, and {"jsonrpc":"2.0","id":7,"result":{}} is a Response.
RpcMessage classify_rpc_line(std::string_view line) {
  RpcMessage m;
  auto parsed = json::parse_value(line);
  if (!parsed) {
    m.message = "not JSON: " + parsed.error().text();
    return m;
  }
  Value& v = *parsed;
  // Yields null for a missing key and also when the line is valid JSON but no object, so an array
  // or a bare number fails the version check below instead of being searched. The pointers point
  // into parsed and must not outlive it.
  auto member = [&](const char* k) -> Value* {
    if (!v.is_object()) return nullptr;
    auto it = v.find(k);
    return it == v.end() ? nullptr : &*it;
  };
  Value* jsonrpc = member("jsonrpc");
  Value* id = member("id");
  if (jsonrpc == nullptr || !jsonrpc->is_string() || jsonrpc->get_ref<const std::string&>() != "2.0") {
    m.message = "not a JSON-RPC 2.0 message";
    // The id is kept even for a rejected message, so that an error reply can still name the
    // request it answers.
    if (id != nullptr) m.id = *id;
    return m;
  }
  Value* method = member("method");
  if (method != nullptr && method->is_string()) {
    // An explicit null id counts as no id here, so such a message gets no reply as a request
    // would.
    m.kind = id == nullptr || id->is_null() ? RpcMessage::Kind::Notification : RpcMessage::Kind::Request;
    if (id != nullptr) m.id = *id;
    m.method = method->get<std::string>();
    Value* params = member("params");
    // Missing params become an empty object, but params of another type, null included, pass
    // through as sent. Readers still have to test is_object(), as negotiate_client does.
    m.params = params != nullptr ? *params : Value::object();
    return m;
  }
  if (id == nullptr) {
    m.message = "neither a request nor a response";
    return m;
  }
  m.kind = RpcMessage::Kind::Response;
  m.id = *id;
  if (Value* r = member("result")) m.result = *r;
  if (Value* e = member("error")) m.error = *e;
  return m;
}

std::string rpc_result_response(const Value& id, const Value& result) {
  Value v = Value::object();
  v["id"] = id;
  v["jsonrpc"] = "2.0";
  v["result"] = result;
  return json::write_value_text(v);
}

std::string rpc_error_response(const Value& id, std::int64_t code, std::string_view message) {
  Value v = Value::object();
  v["error"] = Value::object({{"code", code}, {"message", std::string(message)}});
  v["id"] = id;
  v["jsonrpc"] = "2.0";
  return json::write_value_text(v);
}

namespace {

// Covers C0 (up to 0x1F), DEL (0x7F) and C1 (0x80 to 0x9F).
bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

// Prefers a string title over name, then copies it without control characters, up to
// kClientNameChars code points. "A\tB" becomes "AB". The choice is made before the cleaning: a
// title that turns out blank leads to the default name, not to name.
std::string client_name_of(const Value& params) {
  const Value* text = nullptr;
  if (params.is_object()) {
    auto ci = params.find("clientInfo");
    if (ci != params.end() && ci->is_object()) {
      auto t = ci->find("title");
      auto n = ci->find("name");
      if (t != ci->end() && t->is_string()) text = &*t;
      else if (n != ci->end() && n->is_string()) text = &*n;
    }
  }
  if (text == nullptr) return std::string(kDefaultClientName);
  const std::string& s = text->get_ref<const std::string&>();
  std::string out;
  std::size_t taken = 0;
  bool blank = true;
  for (std::size_t i = 0; i < s.size() && taken < kClientNameChars;) {
    auto d = core::decode_utf8_char(s, i);
    // A decode length of 0 is taken as one byte, so i moves on in every round and the loop ends.
    std::size_t len = d.length == 0 ? 1 : d.length;
    char32_t cp = d.code_point;
    if (!is_control(cp)) {
      out.append(s, i, len);
      // Counts kept code points, not bytes; dropped control characters don't use up the limit.
      ++taken;
      // One character that survives trimming is enough to make the name usable. Spaces around it
      // are kept.
      if (!core::trim(std::string_view(s).substr(i, len)).empty()) blank = false;
    }
    i += len;
  }
  if (out.empty() || blank) return std::string(kDefaultClientName);
  return out;
}

}  // namespace

ClientInfo negotiate_client(const Value& params) {
  ClientInfo info;
  // Stands unless the client names one of the versions below, so an unknown or absent version is
  // answered with the preferred one.
  info.protocol_version = std::string(kPreferredProtocol);
  if (params.is_object()) {
    auto pv = params.find("protocolVersion");
    if (pv != params.end() && pv->is_string()) {
      const auto& s = pv->get_ref<const std::string&>();
      if (s == "2025-06-18" || s == "2025-03-26" || s == "2024-11-05") info.protocol_version = s;
    }
    auto caps = params.find("capabilities");
    if (caps != params.end() && caps->is_object()) {
      auto el = caps->find("elicitation");
      // Reads the version settled above, so that step must come first. Comparing as text works
      // because year-month-day strings sort by date: "2024-11-05" < "2025-03-26". An empty
      // elicitation object counts as support, null does not.
      info.can_elicit = el != caps->end() && !el->is_null() && info.protocol_version >= kPreferredProtocol;
    }
  }
  info.name = client_name_of(params);
  return info;
}

Value initialize_result(const ClientInfo& info, std::string_view version) {
  Value v = Value::object();
  v["protocolVersion"] = info.protocol_version;
  v["capabilities"] = Value::object({{"tools", Value::object({{"listChanged", false}})}});
  v["serverInfo"] = Value::object({{"name", "drav"}, {"title", "Drav"}, {"version", std::string(version)}});
  v["instructions"] = std::string(kServerInstructions);
  return v;
}

// The tool names and the 50 seconds repeat what build_catalogue declares; change them together.
const std::string_view kServerInstructions =
    "Drav runs a coding agent in a folder on this computer. Start a task with start_task (the folder and what to "
    "do), then read its result with get_task (it can wait up to 50 seconds per call). Tasks run on the user's own "
    "model keys and count as Drav API runs. Drav's tools are read-only unless the user granted the folder more in "
    "Drav \u25B8 Settings \u25B8 Profiles \u25B8 Other apps; where this client supports it, Drav asks the user "
    "before each other change.";

namespace {

Value string_prop(const char* description) {
  Value p = Value::object({{"type", "string"}});
  if (description != nullptr) p["description"] = description;
  return p;
}

// A null required leaves the key out of the schema, which is how list_tasks declares that it takes
// no arguments. Every tool refuses undeclared arguments in its schema.
Value tool(const char* name, const char* title, const char* description, Value properties, Value required,
           Value annotations) {
  Value schema = Value::object({{"type", "object"}, {"properties", std::move(properties)}, {"additionalProperties", false}});
  if (!required.is_null()) schema["required"] = std::move(required);
  return Value::object({{"name", name},
                        {"title", title},
                        {"description", description},
                        {"inputSchema", std::move(schema)},
                        {"annotations", std::move(annotations)}});
}

Value build_catalogue() {
  Value tools = Value::array();
  tools.push_back(tool(
      "start_task", "Start a Drav task",
      "Start Drav's coding agent on a task in a folder on this computer. Returns a task_id at once; read the result "
      "with get_task. Drav reads and searches the folder; it edits files or runs commands only where the user "
      "granted the folder in Drav \u25B8 Settings \u25B8 Profiles \u25B8 Other apps, or approves the action when "
      "asked. Each task is one Drav API run, on the user's own model keys.",
      Value::object({{"folder", string_prop("Absolute path of the folder the task works in.")},
                     {"task", string_prop("What Drav should do, in plain words.")},
                     {"model", string_prop("A Drav model id, or \"auto\" (the default) to let Drav choose.")}}),
      Value::array({"folder", "task"}),
      Value::object({{"title", "Start a Drav task"},
                     {"readOnlyHint", false},
                     {"destructiveHint", false},
                     {"idempotentHint", false},
                     {"openWorldHint", true}})));
  // wait_seconds is optional, since only task_id is required. Its range stands in the description
  // as well as in minimum and maximum.
  tools.push_back(tool(
      "get_task", "Get a Drav task's status and result",
      "A task's status and, once it has ended, its result. wait_seconds (0\u201350) waits for the task to end before "
      "answering; a task still running when the wait is over answers status \"running\".",
      Value::object({{"task_id", string_prop(nullptr)},
                     {"wait_seconds", Value::object({{"type", "integer"},
                                                     {"minimum", 0},
                                                     {"maximum", 50},
                                                     {"description", "How long to wait for the task to end (default 0)."}})}}),
      Value::array({"task_id"}), Value::object({{"title", "Get a Drav task"}, {"readOnlyHint", true}, {"openWorldHint", false}})));
  tools.push_back(tool("cancel_task", "Cancel a Drav task", "Stop a running task. What it already changed stays changed.",
                       Value::object({{"task_id", string_prop(nullptr)}}), Value::array({"task_id"}),
                       Value::object({{"title", "Cancel a Drav task"},
                                      {"readOnlyHint", false},
                                      {"destructiveHint", false},
                                      {"idempotentHint", true},
                                      {"openWorldHint", false}})));
  tools.push_back(tool("list_tasks", "List Drav tasks", "The tasks this server has started, newest first, with their status.",
                       Value::object(), Value(),
                       Value::object({{"title", "List Drav tasks"}, {"readOnlyHint", true}, {"openWorldHint", false}})));
  return Value::object({{"tools", std::move(tools)}});
}

}  // namespace

// Built on the first call; C++ makes that initialization thread-safe, and the reference stays
// valid until static destruction at exit.
const Value& mcp_tool_catalogue() {
  static const Value catalogue = build_catalogue();
  return catalogue;
}

// The defaults are literal text, not taken from task_limit() or ask_limit(), so they must be
// updated by hand. The key prefix does follow its constant.
std::string usage_text(std::string_view version) {
  std::string s = "drav " + std::string(version) + " \u2014 Drav as an MCP server\n\n";
  s += "USAGE: drav mcp serve        run a stdio MCP server (Claude Desktop, Claude Code, Cursor, \u2026)\n\n";
  s += "ENVIRONMENT:\n";
  s += "  DRAV_API_KEY           your Drav API key (" + std::string(relay::kApiKeyPrefix) +
       "\u2026) \u2014 required to start tasks\n";
  s += "  DRAV_MCP_MAX_TASKS     tasks running at once (default 4)\n";
  s += "  DRAV_MCP_TASK_MAX_SECS one task's time limit (default 3600)\n";
  s += "  DRAV_MCP_ASK_SECS      how long a one-off ask waits for you (default 600)\n\n";
  s += "Drav's tools are read-only unless you grant a folder in Drav \u25B8 Settings \u25B8 Profiles \u25B8 Other apps.\n";
  return s;
}

// A kind not listed falls through to the general wording, so a new kind needs its own line to be
// named in the question.
std::string ask_action_text(std::string_view kind) {
  if (kind == "edit") return "change a file";
  if (kind == "command") return "run a command";
  if (kind == "mcp_call") return "call a connector";
  if (kind == "background_command") return "start a command that keeps running";
  // No folder grant covers these, so the question names them instead of "take an action".
  if (kind == "secret_read") return "read a file that may hold secrets";
  if (kind == "destructive_command") return "run a command that can destroy data";
  if (kind == "outside_write") return "change a file outside this folder";
  return "take an action";
}

// With folder "/p" and kind "edit" the question opens "Drav's task in /p wants to change a file:",
// followed by detail unaltered in a paragraph of its own.
std::string approval_message(std::string_view folder, std::string_view kind, std::string_view detail) {
  return "Drav's task in " + std::string(folder) + " wants to " + ask_action_text(kind) + ":\n\n" + std::string(detail) +
         "\n\nAllow this one action? (To let tasks do this in this folder without asking, grant it in Drav \u25B8 "
         "Settings \u25B8 Profiles \u25B8 Other apps.)";
}

// Asks for a single required boolean. The name "allow" appears in both properties and required,
// and is the key under which the client's answer arrives.
Value elicitation_params(std::string_view message) {
  Value allow = Value::object({{"type", "boolean"},
                               {"title", "Allow this one action"},
                               {"description", "Drav does this once; the next change is asked again."}});
  Value schema = Value::object(
      {{"type", "object"}, {"properties", Value::object({{"allow", std::move(allow)}})}, {"required", Value::array({"allow"})}});
  return Value::object({{"message", std::string(message)}, {"requestedSchema", std::move(schema)}});
}

}  // namespace drav::mcp_serve
