#include "agent/relay_client/tools/mcp_tool.h"

#include <algorithm>
#include <array>

#include <nlohmann/json.hpp>

#include "agent/mcp/mcp_client.h"
#include "drav/core/json/document.h"
#include "drav/core/utf8.h"
#include "logsink/events.h"

namespace drav::relay {
namespace ev = agent::event;

namespace {

constexpr std::array<std::string_view, kConnectorKinds> kKinds = {
    "gh.user", "gh.repos", "gh.repo", "gh.branches", "gh.commits", "gh.commit", "gh.tree", "gh.file", "gh.issues",
    "gh.issue", "gh.comments", "gh.issue_created", "gh.commented", "gh.issue_updated", "gh.pulls", "gh.pull",
    "gh.pull_files", "gh.diff", "gh.pull_created", "gh.merged", "gh.runs", "gh.rerun", "gh.releases", "gh.code_hits",
    "gh.pushed",
    "vc.user", "vc.teams", "vc.projects", "vc.project", "vc.project_created", "vc.deployments", "vc.deployment",
    "vc.logs", "vc.redeployed", "vc.promoted", "vc.cancelled", "vc.deleted", "vc.env", "vc.env_set", "vc.env_deleted",
    "vc.domains", "vc.domain_added", "vc.domain_removed", "vc.aliases",
    "av.quote", "av.symbols", "av.series", "av.overview", "av.earnings", "av.financials", "av.news", "av.movers",
    "av.fx_rate", "av.indicator", "av.market_status", "av.economic", "av.commodity", "av.calendar",
    "st.balance", "st.customers", "st.customer", "st.charges", "st.charge", "st.payment_intents", "st.payment_intent",
    "st.subscriptions", "st.subscription", "st.invoices", "st.invoice", "st.products", "st.product", "st.prices",
    "st.price", "st.payment_link", "st.refunds", "st.refund", "st.payouts", "st.disputes", "st.events",
    "st.balance_transactions",
    "sh.shop", "sh.products", "sh.product", "sh.count", "sh.orders", "sh.order", "sh.customers", "sh.customer",
    "sh.collections",
};

bool is_client_failure(std::string_view text) { return text.starts_with("<mcp:") || text.starts_with("<no MCP"); }

std::string state_word(std::string_view note) {
  if (note.starts_with("<mcp: needs reconnect")) return "needs_reconnect";
  if (note.starts_with("<mcp: turned off")) return "turned_off";
  if (note.starts_with("<no MCP")) return "unknown_source";
  return "failed";
}

std::string inner_text(const ToolArgs& args, std::string_view key) {
  if (!args.is_object()) return {};
  auto it = args.find("arguments");
  if (it == args.end()) return {};
  return text_arg(*it, key);
}

}  // namespace

std::optional<std::string> connector_card_kind(std::string_view text) {
  // Only an object can be a card; anything else is not worth reading.
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos || text[first] != '{') return std::nullopt;
  // Reads the top-level "kind" while checking the whole text, without building the document:
  // results can be megabytes. The last "kind" wins, as in a parsed document.
  json::Reader reader(text);
  std::optional<std::string> kind;
  bool want = false;
  for (;;) {
    const json::Reader::Token t = reader.next();
    if (t == json::Reader::Token::Error) return std::nullopt;
    if (t == json::Reader::Token::End) break;
    if (t == json::Reader::Token::Key) {
      if (reader.depth() == 1) want = reader.str() == "kind";
      continue;
    }
    if (t == json::Reader::Token::EndObject || t == json::Reader::Token::EndArray || !want) continue;
    // The value right after a top-level "kind": a string names the card, anything else clears it.
    if (t == json::Reader::Token::String) kind = std::string(reader.str());
    else kind.reset();
    want = false;
  }
  if (!kind || std::find(kKinds.begin(), kKinds.end(), *kind) == kKinds.end()) return std::nullopt;
  return kind;
}

std::optional<std::string> mcp_source_state_text(std::string_view server, std::string_view tool) {
  auto client = mcp::mcp_client();
  if (client->find_mcp_source(server)) return std::nullopt;
  std::string note = client->mcp_source_not_found_note(server);
  logsink::log_mcp_event(server, tool, 0, note.size(), 0, state_word(note));
  return note;
}

std::string mcp_call_approval_detail(std::string_view server, std::string_view tool) {
  auto source = mcp::mcp_client()->find_mcp_source(server);
  if (source && source->connector) return source->display_name + " wants to: " + std::string(tool);
  return "call " + std::string(tool) + " on the MCP server '" + std::string(server) + "'";
}

std::string no_answerer_text(std::string_view server) {
  auto source = mcp::mcp_client()->find_mcp_source(server);
  if (source && !source->connector) return "Not run \xE2\x80\x94 nobody to approve it";
  return "Not sent \xE2\x80\x94 nobody to ask";
}

std::string mcp_call_refusal(std::string_view server, std::string_view tool) {
  auto source = mcp::mcp_client()->find_mcp_source(server);
  const std::string detail = mcp_call_approval_detail(server, tool);
  // A server at an address is not a program here: the refusal says where the call would go.
  if (source && !source->connector)
    return "<call_mcp_tool was not run: " + detail +
           (source->host.empty() ? std::string(" runs a program the user registered on this machine")
                                 : " sends the user's request to " + source->host) +
           ", and Drav asks a person to approve every MCP call. "
           "This turn has nobody here to approve it, so it was refused. Do the work without it, and say plainly in "
           "your answer what you could not do.>";
  return "<call_mcp_tool was not run: " + detail +
         " sends the user's data outside Drav, and Drav asks a person before every connector call. This turn has "
         "nobody to ask, so it was refused. Do the work without it, and say plainly in your answer what you could "
         "not do.>";
}

std::string tool_mcp_call(ToolRunState& state, std::string_view tool_name, const ToolArgs& args,
                          const ToolCallSite& site, std::uint8_t& outcome) {
  const std::string server = text_arg(args, "server");
  auto client = mcp::mcp_client();
  if (tool_name == "call_mcp_tool") {
    const std::string tool = text_arg(args, "tool");
    open_tool_card(state.sender, "MCP call", server + " \xC2\xB7 " + tool);
    if (auto note = mcp_source_state_text(server, tool)) {
      end_tool_card(outcome, state.sender, kOutcomeFailed);
      return std::move(*note);
    }
    auto source = client->find_mcp_source(server);
    std::optional<std::string> user_server;
    if (source && !source->connector) user_server = std::move(source->host);
    if (!request_approval(state, site, 3, mcp_call_approval_detail(server, tool), 2, std::move(user_server))) {
      end_tool_card(outcome, state.sender, kOutcomeDenied);
      return "<the user denied this MCP call>";
    }
    std::string arguments = "null";
    if (args.is_object())
      if (auto it = args.find("arguments"); it != args.end()) arguments = it->dump();
    mcp::McpCallAnswer answer = client->mcp_call_tool(server, tool, arguments, state.ctx.cwd);
    if (answer.audio) {
      agent::chat::Audio audio;
      audio.path = answer.audio->path;
      audio.voice = inner_text(args, "voice_id");
      audio.model = inner_text(args, "model_id");
      audio.chars = core::char_count(inner_text(args, "text"));
      audio.bytes = answer.audio->bytes;
      audio.seconds_est = answer.audio->seconds_est;
      agent::post_event(state.sender, ev::AudioCreated{std::move(audio)});
    }
    if (connector_card_kind(answer.text)) agent::post_event(state.sender, ev::ToolCard{answer.text});
    const bool failed = answer.is_error || is_client_failure(answer.text);
    end_tool_card(outcome, state.sender, failed ? kOutcomeFailed : kOutcomeOk);
    return std::move(answer.text);
  }
  std::string text;
  if (tool_name == "mcp_resources") {
    open_tool_card(state.sender, "MCP resource", server);
    text = client->mcp_resources(server, text_arg(args, "uri"));
  } else {
    open_tool_card(state.sender, "MCP tools", server);
    text = client->mcp_list_tools(server);
  }
  end_tool_card(outcome, state.sender, is_client_failure(text) ? kOutcomeFailed : kOutcomeOk);
  return text;
}

}  // namespace drav::relay
