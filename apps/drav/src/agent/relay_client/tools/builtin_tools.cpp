/*
 * Answers the model's named tool calls for planning, tasks, decisions, project notes, web access,
 * images, the browser and the desktop. add_media_tools registers the handlers; each takes a
 * ToolCall, reads its loosely typed arguments and returns the text the model will see. Progress
 * for the user travels separately, as events and tool cards sent through the call's sender, and
 * the result status goes into `call.outcome`. Handlers that reach remote addresses through
 * http_request or the browser, or that control the desktop, ask for approval before they act.
 */
#include "agent/relay_client/tools/builtin_tools.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <variant>

#include "agent/relay_client/tools/browser.h"
#include "agent/relay_client/tools/file_tools.h"
#include "agent/relay_client/tools/http_tool.h"
#include "agent/relay_client/tools/image_attach.h"
#include "agent/relay_client/tools/local_tools.h"
#include "agent/relay_client/tools/project_memory.h"
#include "agent/relay_client/channel/relay_http.h"
#include "agent/relay_client/journal/session_journal.h"
#include "agent/relay_client/guards/url_check.h"
#include "agent/relay_client/tools/web_tools.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "settings/settings_store.h"

namespace drav::relay {
namespace fs = std::filesystem;
namespace ev = agent::event;

namespace {

constexpr std::string_view kDeniedRequest = "<the user denied this request>";

// recall and remember both derive the project from the working folder here, so they have to keep
// using the same id to see the same notes.
std::string project_of(const ToolCallContext& ctx) { return project_id_of_folder(ctx.cwd); }

// Sets the shared flag before posting the event, so whoever handles the event finds the mode
// already on. write_plan reads the same flag.
std::string enter_plan_mode(ToolCall& call) {
  call.state.ctx.plan_mode->store(1);
  agent::post_event(call.state.sender, ev::PlanModeChanged{true});
  return "<plan mode ON. Nothing can change until the user approves a plan. Research now, then present the plan by "
         "CALLING exit_plan_mode. Do NOT write the plan out as a chat message and do not ask for approval in prose "
         "\xE2\x80\x94 only exit_plan_mode actually shows the user a decision and unlocks the work, so a prose plan "
         "just ends your turn with nothing unlocked.>";
}

// Only shows a plan and unlocks nothing. While plan mode is on it posts no event and sends the
// model to exit_plan_mode, which also asks for the user's decision.
std::string write_plan(ToolCall& call) {
  if (agent::flag_set(call.state.ctx.plan_mode))
    return "<you are in PLAN MODE, so write_plan does not unlock anything. Call exit_plan_mode with this same title "
           "and markdown instead \xE2\x80\x94 it shows the plan AND asks the user to approve it.>";
  const std::string title = text_arg(call.args, "title", "Plan");
  agent::post_event(call.state.sender, ev::PlanWritten{title, text_arg(call.args, "markdown"), true});
  return "<plan \"" + title + "\" presented to the user in the side panel>";
}

// Sends a whole new task list built from the valid rows. With "a" done, "b" pending and a row
// without text, the reply is "<task list updated (1/2 done); 1 malformed row(s) dropped>".
std::string update_tasks(ToolCall& call) {
  std::vector<TodoItem> rows;
  std::size_t malformed = 0, done = 0;
  if (call.args.is_object())
    if (auto it = call.args.find("tasks"); it != call.args.end() && it->is_array())
      for (const auto& e : *it) {
        const std::string text(core::trim(text_arg(e, "text")));
        const std::string state = text_arg(e, "state");
        // Stays empty for an unknown state word, which makes the row malformed instead of guessing
        // a state. "completed" is accepted as another word for "done".
        std::optional<TodoStatus> status;
        if (state == "pending") status = TodoStatus::Pending;
        else if (state == "in_progress") status = TodoStatus::InProgress;
        else if (state == "done" || state == "completed") status = TodoStatus::Completed;
        if (text.empty() || !status) {
          ++malformed;
          continue;
        }
        if (*status == TodoStatus::Completed) ++done;
        rows.push_back(TodoItem{text, *status});
      }
  // Covers missing arguments, an empty array and an array of malformed rows. No event is posted in
  // these cases, so an empty list is not sent to the user's view.
  if (rows.empty()) {
    call.outcome = kOutcomeFailed;
    return "<error: update_tasks needs a non-empty `tasks` array of {text, state} objects with state one of "
           "pending|in_progress|done>";
  }
  // Must be read before `rows` is moved into the event on the next line.
  const std::size_t total = rows.size();
  agent::post_event(call.state.sender, ev::TasksChanged{std::move(rows)});
  std::string out = "<task list updated (" + std::to_string(done) + "/" + std::to_string(total) + " done)";
  if (malformed) out += "; " + std::to_string(malformed) + " malformed row(s) dropped";
  return out + ">";
}

// Stores the text as a proposal, not as a settled rule: it is marked as recorded by the model and
// in the Proposed state.
std::string record_decision(ToolCall& call) {
  ToolRunState& st = call.state;
  const std::string text(core::trim(text_arg(call.args, "text")));
  if (text.empty()) {
    end_tool_card(call.outcome, st.sender, kOutcomeFailed);
    return "<error: text must be the user's own words, and must not be empty>";
  }
  const settled::Decision d{decision_key(text), text, DecisionSource::ModelRecorded, unix_millis_now(),
                            DecisionState::Proposed};
  // The journal is optional. Without one the proposal is still posted below, so the user sees it
  // although no line is written.
  if (st.journal) {
    SessionJournal& journal = st.journal->journal;
    journal.ensure_open();
    // The line is stamped with the journal's open turn when one is open.
    (void)journal.append(se::Settled{SettledEvent(d)}, surface_op::None{});  // a failure detaches and logs
  }
  // The pane shows the proposal in its rule note, for the user to keep or dismiss.
  agent::post_event(st.sender, ev::SessionEventUpdate{se::Settled{SettledEvent(d)}});
  end_tool_card(call.outcome, st.sender, kOutcomeOk);
  return "Recorded: " + text;
}

std::string recall(ToolCall& call) {
  open_tool_card(call.state.sender, "Recall", "shared project notes");
  std::string text = tool_recall_project_memory(project_of(call.state.ctx));
  end_tool_card(call.outcome, call.state.sender, kOutcomeOk);
  return text;
}

std::string remember(ToolCall& call) {
  const std::string note = text_arg(call.args, "note");
  // The card shows at most the first 60 characters, while the full note is saved below.
  open_tool_card(call.state.sender, "Remember", std::string(core::truncate_chars(note, 60)));
  std::string text = tool_save_project_memory(project_of(call.state.ctx), call.state.ctx.model, note);
  end_tool_card(call.outcome, call.state.sender, kOutcomeOk);
  return text;
}

std::string web_search(ToolCall& call) {
  const std::string query = text_arg(call.args, "query");
  open_tool_card(call.state.sender, "Web search", "\"" + query + "\"");
  std::string text = tool_web_search(query);
  end_tool_card(call.outcome, call.state.sender, kOutcomeOk);
  return text;
}

std::string web_fetch(ToolCall& call) {
  const std::string url = text_arg(call.args, "url");
  open_tool_card(call.state.sender, "Fetch page", url);
  std::string text = tool_web_fetch(url);
  end_tool_card(call.outcome, call.state.sender, kOutcomeOk);
  return text;
}

// Answers on two channels: the returned text only announces the picture, and the encoded bytes go
// into `call.images`. On a load failure nothing is added there.
std::string view_image(ToolCall& call) {
  const fs::path path = resolve_tool_path(text_arg(call.args, "path"), call.state.ctx.cwd);
  const std::string shown = path.string();
  open_tool_card(call.state.sender, "View image", shown);
  auto att = load_image_for_tool(path, kToolImageBudget);
  if (!att) {
    end_tool_card(call.outcome, call.state.sender, kOutcomeFailed);
    return "<view_image: " + att.error().message + ">";
  }
  std::optional<std::string> note = att->note;
  call.images.push_back(WireImage{std::move(att->media_type), std::move(att->data_b64)});
  end_tool_card(call.outcome, call.state.sender, kOutcomeOk);
  if (note) return "Attached " + shown + " (" + *note + ") \xE2\x80\x94 the image follows this message.";
  return "Attached " + shown + " \xE2\x80\x94 the image follows this message.";
}

// Sorts the URL into three cases: a refusal text ends the call without asking, a remote address
// needs the user's approval, and any other address is requested at once.
std::string http_request(ToolCall& call) {
  ToolRunState& st = call.state;
  const std::string url = text_arg(call.args, "url");
  const std::string method = text_arg(call.args, "method", "GET");
  const std::string detail = method + " " + url;
  open_tool_card(st.sender, "HTTP request", detail);
  const auto verdict = check_http_request_url(url);
  if (const auto* refusal = std::get_if<std::string>(&verdict)) {
    end_tool_card(call.outcome, st.sender, kOutcomeDenied);
    return *refusal;
  }
  if (std::get<UrlVerdict>(verdict).remote && !request_approval(st, call.site, 0, detail, 0)) {
    end_tool_card(call.outcome, st.sender, kOutcomeDenied);
    return std::string(kDeniedRequest);
  }
  // Stays null when the model gives no headers. A body that is not a string is ignored, and the
  // timeout falls back to 15000 ms.
  nlohmann::ordered_json headers;
  std::optional<std::string> body;
  if (call.args.is_object()) {
    if (auto it = call.args.find("headers"); it != call.args.end()) headers = *it;
    if (auto it = call.args.find("body"); it != call.args.end() && it->is_string()) body = it->get<std::string>();
  }
  const std::uint64_t timeout = count_arg(call.args, "timeout_ms").value_or(15'000);
  std::string text = http_request_tool(url, method, headers, body, timeout);
  end_tool_card(call.outcome, st.sender, kOutcomeOk);
  return text;
}

// Whether the page may open without asking; a page that needs a person and is refused gives false.
struct PageGate {
  bool allowed = true;
  // True when the user was asked, whatever the answer. browser_page uses it to decide whether to
  // post a preview.
  bool asked = false;
};
// Milder than http_request: a URL that the check refuses is put to the user here instead of being
// turned down outright.
PageGate gate_page(ToolCall& call, const std::string& url) {
  const auto verdict = check_http_request_url(url);
  // The order matters: std::get would throw if the verdict held a refusal string, so that case is
  // tested first.
  const bool needs_person = std::holds_alternative<std::string>(verdict) || std::get<UrlVerdict>(verdict).remote;
  if (!needs_person) return {true, false};
  return {request_approval(call.state, call.site, 0, "open " + url + " in a browser", 0), true};
}

// Serves both browser_navigate and browser_snapshot. Each call loads the page afresh in a new
// browser, so no page state carries over from one call to the next.
std::string browser_page(ToolCall& call) {
  ToolRunState& st = call.state;
  const std::string url = text_arg(call.args, "url");
  const PageGate gate = gate_page(call, url);
  if (!gate.allowed) {
    end_tool_card(call.outcome, st.sender, kOutcomeDenied);
    return std::string(kDeniedRequest);
  }
  open_tool_card(st.sender, "Open page", url);
  std::string text = browser_tool(url);
  // Tells the model about arguments that had no effect, such as a width, since `url` is the only
  // one read here.
  if (st.ctx.harness.tools)
    if (auto note = unread_arguments_note(call.args, {"url"},
                                     "Open page has no viewport; for a phone-sized capture call browser_screenshot "
                                     "with width and height, then view_image it"))
      text += *note;
  // A page that needed the user's approval is not posted to the preview.
  if (!gate.asked) agent::post_event(st.sender, ev::PreviewPage{url, std::nullopt, false, nullptr});
  end_tool_card(call.outcome, st.sender, kOutcomeOk);
  return text;
}

// Keeps the low 32 bits of a larger number, so 4294967297 becomes 1, where read_pixels would stop
// at the maximum. The screenshot tool clamps the result afterwards.
std::uint32_t low_bits_arg(const ToolArgs& args, std::string_view name, std::uint32_t fallback) {
  if (auto v = count_arg(args, name)) return static_cast<std::uint32_t>(*v);
  return fallback;
}

std::string browser_screenshot(ToolCall& call) {
  ToolRunState& st = call.state;
  const std::string url = text_arg(call.args, "url");
  const std::string path_arg = text_arg(call.args, "path", "screenshot.png");
  const auto verdict = check_http_request_url(url);
  // Checked before approval is requested, so the user is not asked about a capture that its path
  // would rule out anyway.
  auto target = check_screenshot_path(path_arg, st.ctx.cwd, hardened(st.ctx));
  if (!target) {
    end_tool_card(call.outcome, st.sender, kOutcomeDenied);
    return target.error().message;
  }
  bool asked = false;
  if (std::holds_alternative<std::string>(verdict) || std::get<UrlVerdict>(verdict).remote) {
    asked = true;
    if (!request_approval(st, call.site, 0, "open " + url + " in a browser", 0)) {
      end_tool_card(call.outcome, st.sender, kOutcomeDenied);
      return std::string(kDeniedRequest);
    }
  }
  std::error_code ec;
  fs::create_directories(target->parent_path(), ec);  // the tool reports a file it could not write
  open_tool_card(st.sender, "Screenshot page", url);
  const bool strict = hardened(st.ctx);
  // The hardened mode reads sizes leniently, taking "390px" as 390; the other mode takes only what
  // count_arg accepts. Both fall back to 1280 by 800.
  const std::uint32_t width = strict ? read_pixels(call.args, "width", 1280) : low_bits_arg(call.args, "width", 1280);
  const std::uint32_t height = strict ? read_pixels(call.args, "height", 800) : low_bits_arg(call.args, "height", 800);
  std::string text = browser_screenshot_tool(url, *target, width, height);
  std::optional<std::string> written;
  // Recovers the path from the reply: "wrote /w/a.png (5120 bytes, ..." gives "/w/a.png", the text
  // from position 6 up to " (". Failure messages do not start with "wrote ", so they leave
  // `written` empty and attach no image.
  if (text.starts_with("wrote "))
    if (auto open = text.find(" (", 6); open != std::string::npos) {
      written = std::string(core::trim(std::string_view(text).substr(6, open - 6)));
      if (fs::path(*written).extension() == ".png") st.shot = attach_tool_image(written, guarded(st.ctx));
    }
  if (!asked) agent::post_event(st.sender, ev::PreviewPage{url, written, false, nullptr});
  end_tool_card(call.outcome, st.sender, kOutcomeOk);
  return text;
}

// Gives 0 for anything that is not a whole number, including 12.5 and "12". Here the result only
// fills the description shown to the user.
std::int64_t signed_arg(const ToolArgs& args, std::string_view key) {
  if (!args.is_object()) return 0;
  auto it = args.find(std::string(key));
  if (it == args.end() || !it->is_number_integer()) return 0;
  // A value above INT64_MAX would turn negative in the signed conversion below, so it is treated
  // as unusable.
  if (it->is_number_unsigned() && it->get<std::uint64_t>() > std::uint64_t(INT64_MAX)) return 0;
  return it->get<std::int64_t>();
}

std::string desktop_control(ToolCall& call) {
  ToolRunState& st = call.state;
  const std::string action = text_arg(call.args, "action");
  // The same description appears on the card and in the approval question, so the user agrees to
  // exactly what the card says. An unknown action is shown under its own name.
  std::string detail;
  if (action == "screenshot") detail = "capture the whole screen";
  else if (action == "click")
    detail = "click at " + std::to_string(signed_arg(call.args, "x")) + "," + std::to_string(signed_arg(call.args, "y"));
  else if (action == "key") detail = "press " + text_arg(call.args, "keys");
  else if (action == "type") detail = "type " + core::debug_quoted(text_arg(call.args, "text")) + " into whatever is focused";
  else detail = action;
  open_tool_card(st.sender, "Desktop", detail);
  // Listing windows is the one action that skips the question; unknown actions do not.
  if (action != "windows" && !request_approval(st, call.site, 0, "control the desktop: " + detail, 0)) {
    end_tool_card(call.outcome, st.sender, kOutcomeDenied);
    return "<the user denied this desktop action>";
  }
  std::string text = settings::settings_snapshot()->desktop_control
                         ? "<desktop control is not implemented on this operating system yet.>"
                         : "<desktop control is switched off. The user can enable it in Settings \xE2\x96\xB8 AI; you "
                           "cannot enable it yourself.>";
  end_tool_card(call.outcome, st.sender, text.starts_with("<desktop") ? kOutcomeFailed : kOutcomeOk);
  return text;
}

// Adapts the PDF tool to the handler signature. The outcome is handed over by the call, so it is
// not set here.
std::string create_pdf_call(ToolCall& call) { return tool_create_pdf(call.state, call.args, call.outcome); }

}  // namespace

// Reduces a decision to a comparable form, so that wordings differing only in case or spacing
// share one key: "  Use  TABS please " becomes "use tabs please".
std::string decision_key(std::string_view text) {
  std::string joined;
  bool pending_space = false;
  for (const auto c : core::code_points(text)) {
    if (core::is_white_space(c.value)) {
      // A blank is only noted here and written when another character follows, which leaves none
      // at the start or the end.
      pending_space = !joined.empty();
      continue;
    }
    if (pending_space) joined += ' ';
    pending_space = false;
    joined.append(text.substr(c.offset, c.length));
  }
  return core::to_lower(joined);
}

// Reads a pixel count from a number or from text such as " 390px " or "+390". Negative numbers
// give 0, fractions are cut off (390.9 gives 390), oversized values stop at 4294967295, and
// unreadable text such as "1e3" or "-5" gives the fallback.
std::uint32_t read_pixels(const ToolArgs& args, std::string_view name, std::uint32_t fallback) {
  constexpr std::uint64_t kMax = 4'294'967'295u;
  if (!args.is_object()) return fallback;
  auto it = args.find(std::string(name));
  if (it == args.end()) return fallback;
  const auto& v = *it;
  // Must come before the signed case, because the JSON library also counts unsigned values as
  // integers and a huge one would turn negative there.
  if (v.is_number_unsigned()) return std::uint32_t(std::min<std::uint64_t>(v.get<std::uint64_t>(), kMax));
  if (v.is_number_integer()) {
    const auto n = v.get<std::int64_t>();
    return n < 0 ? 0 : std::uint32_t(std::min<std::uint64_t>(std::uint64_t(n), kMax));
  }
  if (v.is_number_float()) {
    const double d = std::trunc(v.get<double>());
    // Written as a negation so that NaN ends here too. The range test below comes before the cast
    // because converting a double that does not fit is undefined.
    if (!(d > 0)) return 0;
    return d >= double(kMax) ? std::uint32_t(kMax) : std::uint32_t(d);
  }
  if (!v.is_string()) return fallback;
  std::string_view t = core::trim(v.get_ref<const std::string&>());
  if (t.ends_with("px")) t.remove_suffix(2);
  t = core::trim(t);
  if (t.starts_with('+')) t.remove_prefix(1);
  if (t.empty()) return fallback;
  std::uint64_t n = 0;
  for (const char c : t) {
    if (c < '0' || c > '9') return fallback;
    // Capping after each digit keeps the next multiplication far from overflow. The loop still
    // visits the remaining characters, so "99999999999x" gives the fallback and not the maximum.
    n = std::min<std::uint64_t>(n * 10 + std::uint64_t(c - '0'), kMax + 1);
  }
  return std::uint32_t(std::min(n, kMax));
}

// These names are what the model calls, and some replies mention them, as "Use view_image" does
// after a screenshot. Renaming one means changing those texts as well.
void add_media_tools(ToolDispatcher& tools) {
  tools["enter_plan_mode"] = enter_plan_mode;
  tools["write_plan"] = write_plan;
  tools["update_tasks"] = update_tasks;
  tools["record_decision"] = record_decision;
  tools["recall"] = recall;
  tools["remember"] = remember;
  tools["web_search"] = web_search;
  tools["web_fetch"] = web_fetch;
  tools["view_image"] = view_image;
  tools["http_request"] = http_request;
  tools["browser_navigate"] = browser_page;
  tools["browser_snapshot"] = browser_page;
  tools["browser_screenshot"] = browser_screenshot;
  tools["desktop_control"] = desktop_control;
  tools["create_pdf"] = create_pdf_call;
}

}  // namespace drav::relay
