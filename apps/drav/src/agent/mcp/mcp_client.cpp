#include "agent/mcp/mcp_client.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <set>

#include <nlohmann/json.hpp>

#include "agent/relay_client/wire/records/stdio_reply.h"
#include "drav/core/channel.h"
#include "drav/core/file_read.h"
#include "drav/core/json/value.h"
#include "drav/core/thread.h"
#include "drav/core/unicode.h"
#include "drav/platform/command.h"
#include "drav/platform/process_tree.h"
#include "settings/data_dirs.h"
#include "settings/settings_store.h"

namespace drav::mcp {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

std::string folded(std::string_view s) {
  std::string out(core::trim(s));
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// A settings file as an editor saved it: a leading byte-order mark is not part of the JSON.
json settings_json_of(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  return drav::json::parse_value(text).value_or(json());
}

std::set<std::string> disabled_library_keys() {
  std::set<std::string> out;
  auto text = core::read_whole_file(settings::config_dir() / "library.json", 4u << 20);
  if (!text) return out;
  const json doc = settings_json_of(*text);
  if (!doc.is_object()) return out;
  if (auto it = doc.find("disabled"); it != doc.end() && it->is_array())
    for (const auto& k : *it)
      if (k.is_string()) out.insert(k.get<std::string>());
  return out;
}

std::optional<StdioServer> parse_entry(const std::string& name, const json& v) {
  if (!v.is_object()) return std::nullopt;
  StdioServer s;
  s.name = name;
  if (auto it = v.find("command"); it != v.end() && it->is_string()) s.command = std::string(core::trim(it->get<std::string>()));
  if (auto it = v.find("args"); it != v.end() && it->is_array())
    s.args = settings::json_string_items(it->get_ref<const json::array_t&>());
  const bool from_keystore = v.contains("env_from_keystore") && v["env_from_keystore"].is_boolean() &&
                             v["env_from_keystore"].get<bool>();
  // Values kept in the key store are not in the file; the client that reads them is not here yet.
  if (auto it = v.find("env"); it != v.end() && it->is_object() && !from_keystore)
    for (const auto& [k, val] : it->items())
      if (val.is_string()) s.env.emplace_back(k, val.get<std::string>());
  if (auto it = v.find("url"); it != v.end() && it->is_string()) s.url = std::string(core::trim(it->get<std::string>()));
  if (s.url.empty())
    if (auto it = v.find("serverUrl"); it != v.end() && it->is_string())
      s.url = std::string(core::trim(it->get<std::string>()));
  if (s.command.empty() && s.url.empty()) return std::nullopt;
  return s;
}

// What one request gave: its result, or the failure text.
struct RpcAnswer {
  std::optional<json> result;
  std::string error;
};

RpcAnswer one_shot(const StdioServer& s, std::string_view method, const json& params,
                   const std::optional<fs::path>& cwd, std::uint64_t timeout_ms) {
  if (s.command.empty()) return {std::nullopt, "<mcp: " + s.name + " is a remote server, which this client cannot reach>"};
  platform::Command cmd(s.command);
  cmd.args(s.args).own_process_group().scrub_secrets();
  for (const auto& [k, v] : s.env) cmd.env(k, v);
  if (cwd && !cwd->empty()) {
    std::error_code ec;
    if (fs::is_directory(*cwd, ec)) cmd.current_dir(*cwd);
  }
  cmd.set_stdin(platform::Stdio::piped()).set_stdout(platform::Stdio::piped()).set_stderr(platform::Stdio::null());
  auto child = cmd.spawn();
  if (!child) return {std::nullopt, "<mcp: could not start " + s.name + ": " + child.error().message + ">"};

  auto [tx, rx] = core::make_channel<relay::StdioReply>(std::optional<std::size_t>(1));
  auto reader = core::spawn_named_joinable("mcp-stdio", [fd = child->stdout_pipe.release(), tx = std::move(tx)]() mutable {
    relay::stdio_reply_reader(platform::UniqueFd(fd), std::move(tx));
  });
  auto stop = [&] {
    platform::kill_process_tree(child->pid(), child->start_time());
    (void)child->wait();  // only reaps the killed tree's head; how it ended is not wanted
    if (reader) reader->join();
  };
  if (!reader) {
    stop();
    return {std::nullopt, "<mcp: could not read from " + s.name + ">"};
  }

  json init = {{"jsonrpc", "2.0"},
               {"id", 1},
               {"method", "initialize"},
               {"params",
                {{"protocolVersion", "2025-06-18"},
                 {"capabilities", json::object()},
                 {"clientInfo", {{"name", "drav"}, {"version", "1"}}}}}};
  json initialized = {{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}};
  json request = {{"jsonrpc", "2.0"}, {"id", 2}, {"method", std::string(method)}};
  if (!params.is_null()) request["params"] = params;
  const std::string out = init.dump() + "\n" + initialized.dump() + "\n" + request.dump() + "\n";
  (void)platform::write_all(child->stdin_pipe.get(), out);  // a server that stops reading gives no answer below

  auto got = rx.recv_timeout(std::chrono::milliseconds(timeout_ms));
  stop();
  if (!got) return {std::nullopt, "<mcp: " + s.name + " did not answer " + std::string(method) + " in time>"};
  switch (got->kind) {
    case relay::StdioReply::Kind::Result: return {got->result.get(), {}};
    case relay::StdioReply::Kind::ServerError:
    case relay::StdioReply::Kind::ReadFailed: return {std::nullopt, got->error};
    case relay::StdioReply::Kind::Closed: break;
  }
  return {std::nullopt, "<mcp: " + s.name + " ended without answering " + std::string(method) + ">"};
}

std::string content_text(const json& result) {
  std::string out;
  auto add = [&out](std::string_view piece) {
    if (!out.empty()) out += '\n';
    out += piece;
  };
  if (auto it = result.find("content"); it != result.end() && it->is_array()) {
    for (const auto& c : *it) {
      if (!c.is_object()) continue;
      const std::string type = c.value("type", std::string());
      if (type == "text" && c.contains("text") && c["text"].is_string()) add(c["text"].get<std::string>());
      else if (type == "resource" && c.contains("resource") && c["resource"].is_object() &&
               c["resource"].contains("text") && c["resource"]["text"].is_string())
        add(c["resource"]["text"].get<std::string>());
      else add("[" + (type.empty() ? std::string("unknown") : type) + " content]");
    }
  }
  if (out.empty())
    if (auto it = result.find("structuredContent"); it != result.end() && !it->is_null()) out = it->dump();
  return out;
}

}  // namespace

std::vector<StdioServer> parse_mcp_servers_map(std::string_view text) {
  std::map<std::string, StdioServer> by_name;
  const json doc = settings_json_of(text);
  if (!doc.is_object()) return {};
  for (const char* top : {"mcpServers", "servers"}) {
    auto it = doc.find(top);
    if (it == doc.end() || !it->is_object()) continue;
    for (const auto& [name, entry] : it->items())
      if (auto s = parse_entry(name, entry)) by_name[name] = std::move(*s);
  }
  std::vector<StdioServer> out;
  for (auto& [_, s] : by_name) out.push_back(std::move(s));
  return out;
}

std::vector<StdioServer> configured_mcp_servers() {
  auto text = core::read_whole_file(settings::config_dir() / "mcp.json", 4u << 20);
  if (!text) return {};
  auto servers = parse_mcp_servers_map(*text);
  const auto disabled = disabled_library_keys();
  for (auto& s : servers) s.enabled = !disabled.contains("mcp:" + s.name);
  return servers;
}

std::vector<StdioServer> StdioMcpClient::servers() const { return fixed_ ? *fixed_ : configured_mcp_servers(); }

std::optional<McpSource> StdioMcpClient::find_mcp_source(std::string_view name) {
  const std::string want = folded(name);
  for (const auto& s : servers())
    if (s.enabled && folded(s.name) == want) return McpSource{s.name, s.name, false};
  return std::nullopt;
}

std::string StdioMcpClient::mcp_source_not_found_note(std::string_view name) {
  const std::string want = folded(name);
  std::string on, off;
  for (const auto& s : servers()) {
    if (!s.enabled && folded(s.name) == want)
      return "<mcp: turned off \xE2\x80\x94 the MCP server \"" + s.name +
             "\" is set up on this computer but turned off. Only the person can turn it on, in Settings \xE2\x96\xB8 "
             "Library; you cannot. Do the work without it, and tell them it is off.>";
    std::string& list = s.enabled ? on : off;
    if (!list.empty()) list += ", ";
    list += s.name;
  }
  return "<no MCP server named \"" + std::string(core::trim(name)) + "\". Configured: " + (on.empty() ? "none" : on) +
         ". Turned off: " + (off.empty() ? "none" : off) + ".>";
}

std::string StdioMcpClient::mcp_list_tools(std::string_view server) {
  const auto all = servers();
  if (core::trim(server).empty()) {
    if (all.empty()) return "<no MCP servers are set up on this computer>";
    std::string out = "MCP sources:";
    for (const auto& s : all) out += "\n- " + s.name + ": " + (s.enabled ? "ready" : "turned off");
    return out;
  }
  auto source = find_mcp_source(server);
  if (!source) return mcp_source_not_found_note(server);
  const auto it = std::find_if(all.begin(), all.end(), [&](const StdioServer& s) { return s.name == source->name; });
  auto answer = one_shot(*it, "tools/list", json(), std::nullopt, reply_timeout_ms);
  if (!answer.result) return answer.error;
  std::string out = "Tools of " + source->name + ":";
  if (auto t = answer.result->find("tools"); t != answer.result->end() && t->is_array())
    for (const auto& tool : *t) {
      if (!tool.is_object() || !tool.contains("name") || !tool["name"].is_string()) continue;
      out += "\n- " + tool["name"].get<std::string>();
      if (tool.contains("description") && tool["description"].is_string())
        out += ": " + tool["description"].get<std::string>();
    }
  return out;
}

std::string StdioMcpClient::mcp_resources(std::string_view server, std::string_view uri) {
  auto source = find_mcp_source(server);
  if (!source) return mcp_source_not_found_note(server);
  const auto all = servers();
  const auto it = std::find_if(all.begin(), all.end(), [&](const StdioServer& s) { return s.name == source->name; });
  if (uri.empty()) {
    auto answer = one_shot(*it, "resources/list", json(), std::nullopt, reply_timeout_ms);
    if (!answer.result) return answer.error;
    std::string out = "Resources of " + source->name + ":";
    if (auto r = answer.result->find("resources"); r != answer.result->end() && r->is_array())
      for (const auto& res : *r) {
        if (!res.is_object() || !res.contains("uri") || !res["uri"].is_string()) continue;
        out += "\n- " + res["uri"].get<std::string>();
        if (res.contains("name") && res["name"].is_string()) out += " (" + res["name"].get<std::string>() + ")";
      }
    return out;
  }
  auto answer = one_shot(*it, "resources/read", json{{"uri", std::string(uri)}}, std::nullopt, reply_timeout_ms);
  if (!answer.result) return answer.error;
  std::string out;
  if (auto c = answer.result->find("contents"); c != answer.result->end() && c->is_array())
    for (const auto& part : *c) {
      if (!part.is_object()) continue;
      if (!out.empty()) out += '\n';
      if (part.contains("text") && part["text"].is_string()) out += part["text"].get<std::string>();
      else out += "[binary content " + part.value("mimeType", std::string("unknown")) + "]";
    }
  return out;
}

McpCallAnswer StdioMcpClient::mcp_call_tool(std::string_view server, std::string_view tool,
                                            std::string_view arguments_json, const fs::path& cwd) {
  McpCallAnswer a;
  auto source = find_mcp_source(server);
  if (!source) {
    a.text = mcp_source_not_found_note(server);
    return a;
  }
  const auto all = servers();
  const auto it = std::find_if(all.begin(), all.end(), [&](const StdioServer& s) { return s.name == source->name; });
  json params = {{"name", std::string(tool)}};
  const json args = drav::json::parse_value(arguments_json).value_or(json());
  params["arguments"] = args.is_object() ? args : json::object();
  auto answer = one_shot(*it, "tools/call", params, cwd, reply_timeout_ms);
  if (!answer.result) {
    a.text = answer.error;
    return a;
  }
  a.text = content_text(*answer.result);
  if (auto e = answer.result->find("isError"); e != answer.result->end() && e->is_boolean()) a.is_error = e->get<bool>();
  return a;
}

namespace {
std::mutex g_client_mu;
std::shared_ptr<McpClient>& client_slot() {
  static std::shared_ptr<McpClient> c;
  return c;
}
}  // namespace

std::shared_ptr<McpClient> mcp_client() {
  std::lock_guard lock(g_client_mu);
  auto& c = client_slot();
  if (!c) c = std::make_shared<StdioMcpClient>();
  return c;
}

void set_mcp_client(std::shared_ptr<McpClient> client) {
  std::lock_guard lock(g_client_mu);
  client_slot() = std::move(client);
}

}  // namespace drav::mcp
