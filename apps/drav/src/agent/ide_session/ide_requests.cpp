// What each editor request does to the open conversation; refusals are one error event.
#include <fmt/format.h>

#include "agent/saved/conversation_store.h"
#include "agent/ide_session/ide_session.h"
#include "agent/state/model_catalogue.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "settings/settings_store.h"
#include "version.h"

namespace drav::agent::ide {

namespace {

// Counted in characters, not bytes, for each attached piece of context on its own.
constexpr std::size_t kContextTextLimit = 200'000;
// Sent when the user allowed a request for the whole conversation but its kind can be allowed only
// once.
constexpr std::string_view kConnectorNote = "Drav always asks before a connector is used \xE2\x80\x94 allowed this once.";

// The ids sent to the editor in Ready. SetModel searches the same menu, so an id offered here is
// one it can find.
std::vector<IdeModelChoice> selectable_models() {
  std::vector<IdeModelChoice> out;
  for (const auto& e : model_menu_entries(true)) out.push_back({e.choice.model_id(), e.label});
  return out;
}

// Falls back in steps. A saved default the catalogue does not know becomes "auto"; if no choice is
// found for it, or the menu has no entry equal to that choice, the fixed automatic entry at the
// end is returned. The caller therefore gets an id and a label in every case.
IdeModelChoice default_model_choice() {
  const auto settings = settings::settings_snapshot();
  const std::string& base = settings->default_model_base;
  const std::string text = model_choice_index(base) ? base : "auto";
  if (auto c = find_model_choice(text, "responsive", std::nullopt)) {
    for (const auto& e : model_menu_entries(false))
      if (e.choice == *c) return {c->model_id(), e.label};
  }
  return {ModelChoice::automatic(0).model_id(), "auto (Balanced)"};
}

}  // namespace

std::string prompt_with_context(std::string text, const std::vector<relay::ContextItem>& context) {
  for (const auto& c : context) {
    std::string label = c.path;
    if (c.range) {
      label = c.range->start == c.range->end ? fmt::format("{} (line {})", c.path, c.range->start)
                                             : fmt::format("{} (lines {}\xE2\x80\x93{})", c.path, c.range->start, c.range->end);
    }
    if (!c.text) {
      text += fmt::format("\n\nFile: `{}`", label);
      continue;
    }
    std::string_view body = *c.text;
    const std::size_t chars = core::char_count(body);
    std::size_t left_out = 0;
    // A selection of 200,050 characters is cut to 200,000 and left_out becomes 50. The count is
    // taken before trailing newlines are dropped, so those are not reported as left out.
    if (chars > kContextTextLimit) {
      body = core::truncate_chars(body, kContextTextLimit);
      left_out = chars - kContextTextLimit;
    }
    while (body.ends_with('\n')) body.remove_suffix(1);
    // Text that itself contains three backticks gets a fence of four, so that an inner
    // three-backtick line does not close the block early.
    const std::string_view fence = body.find("```") != std::string_view::npos ? "````" : "```";
    text += fmt::format("\n\nFrom `{}`:\n{}\n{}\n{}", label, fence, body, fence);
    if (left_out) text += fmt::format("\n({} more characters of this selection were not sent.)", left_out);
  }
  return text;
}

// Needs an open session; handle_prompt checks for one first. The pump runs straight after, so the
// editor hears of the started turn or the queued message without waiting for the next tick.
void IdeSession::send_prompt(std::string text, bool send_now) {
  session->send_or_queue(std::string(core::trim(text)), true, folder, send_now);
  run_prompt_turn();
}

// Turns a prompt away before the session sees it if it is blank, if no conversation is open, or if
// it is exactly one of the sign-in or sign-out commands. In the last case the text is sent back,
// so the editor can restore what the user typed.
void IdeSession::handle_prompt(std::string text, bool send_now) {
  const auto t = core::trim(text);
  if (t.empty()) return emit("empty_prompt", "There is nothing to send.");
  if (!session) return emit("no_conversation", "Open a conversation first.");
  if (t == "/signin" || t == "/login" || t == "/signout" || t == "/logout") {
    emit("desktop_only", "Sign in and out in the Drav app \xE2\x80\x94 this extension uses the Drav app's session.");
    output(ev::Returned{std::move(text)});
    return;
  }
  send_prompt(std::move(text), send_now);
}

// Carries out one request on the main loop's thread. A request that cannot be met emits its error
// and returns before the session is changed. Branches that change the session run the pump
// themselves, and it derives the resulting events by comparing states, so few branches send events
// directly.
void IdeSession::dispatch(Request r) {
  std::visit(
      [&](auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, req::Hello>) {
          std::fprintf(stderr, "drav-ide: %s %s connected (protocol %u, serving %u)\n", x.client.c_str(),
                       x.client_version.c_str(), x.protocol, PROTOCOL_VERSION);
          // Kept for the pump, which sends SkillUsed only to clients of protocol 2 or later. The
          // reply names the version served here, whatever the client asked for.
          client_protocol = x.protocol;
          output(ev::Ready{PROTOCOL_VERSION, std::string(app::version()), host->signed_in(), selectable_models(),
                           default_model_choice()});
        } else if constexpr (std::is_same_v<T, req::Open>) {
          open_conversation(x.cwd, std::move(x.conversation_id));
        } else if constexpr (std::is_same_v<T, req::Resume>) {
          // The current folder is only the fallback; open_conversation prefers the folder saved
          // with the conversation if it still exists.
          open_conversation(folder, std::move(x.conversation_id));
        } else if constexpr (std::is_same_v<T, req::Prompt>) {
          // Context is added before the check for blank text, so a prompt with nothing but
          // attachments is still sent.
          handle_prompt(prompt_with_context(std::move(x.text), x.context), false);
        } else if constexpr (std::is_same_v<T, req::SendNow>) {
          // With text this is a prompt that does not wait its turn. Without text it pushes the
          // message already queued, which needs both a queued message and a running turn.
          if (!core::trim(x.text).empty()) return handle_prompt(std::move(x.text), true);
          if (!session) return emit("no_conversation", "No conversation is open.");
          if (session->queued_message && session->turn_running) {
            session->send_queued_now();
            return run_prompt_turn();
          }
          emit("nothing_queued", "No prompt is waiting to be sent.");
        } else if constexpr (std::is_same_v<T, req::Stop>) {
          if (!session) return emit("no_conversation", "No conversation is open.");
          // A turn that waits for an approval or an answer can be stopped too, although it may not
          // count as running.
          if (!session->turn_running && !session->waits_for_user()) return emit("not_running", "Nothing is running.");
          // Set before the pump runs, since the pump falls back on this flag for the reason in
          // TurnEnd when the session has recorded no ending.
          stop_requested = true;
          session->end_turn_stopped();
          session->save_conversation();
          run_prompt_turn();
        } else if constexpr (std::is_same_v<T, req::Approve>) {
          if (!session) return emit("no_conversation", "No conversation is open.");
          const auto& p = session->pending_approval;
          // The id is the transcript index of the approval card as decimal text, "12" for item 12.
          // A late answer to an earlier card therefore does not match and cannot decide the one
          // now waiting.
          if (!p || x.id != std::to_string(p->item))
            return emit("no_such_approval", fmt::format("Approval {} is not waiting for an answer.", x.id));
          // If the index is out of range or the item is not an approval, the kind is looked up by
          // an empty name.
          const auto* card = p->item < session->items.size() ? session->items[p->item].as<chat::Approval>() : nullptr;
          const auto info = approval_kind_from_name(card ? std::string_view(card->kind) : std::string_view{});
          // Starts from Deny, so only an explicit allow approves. Allow for the conversation
          // becomes ApproveAlways when the kind permits it; otherwise it counts once and the
          // editor gets the note.
          relay::ApprovalReply d = relay::ApprovalReply::Deny;
          bool note = false;
          if (x.allow) {
            d = relay::ApprovalReply::ApproveOnce;
            if (x.scope == IdeApproveScope::Conversation) {
              if (info.conversation_ok) d = relay::ApprovalReply::ApproveAlways;
              else note = true;
            }
          }
          session->apply_phone_approval(d, 2);
          if (note) output(ev::Notice{IdeNoticeKind::Toast, std::string(kConnectorNote), std::nullopt});
          run_prompt_turn();
        } else if constexpr (std::is_same_v<T, req::Answer>) {
          if (!session) return emit("no_conversation", "No conversation is open.");
          if (!session->question_item || x.id != std::to_string(*session->question_item))
            return emit("no_such_question", fmt::format("Question {} is not waiting for an answer.", x.id));
          // Several answers become one text with a line each: "yes" and "with tests" give two
          // lines. An empty list or only blank answers is refused, and the question keeps waiting.
          std::string joined;
          for (std::size_t i = 0; i < x.answers.size(); ++i) {
            if (i) joined += '\n';
            joined += x.answers[i];
          }
          if (core::trim(joined).empty()) return emit("empty_answer", "Type an answer, or pick one of the options.");
          session->answer_pending(std::move(joined));
          run_prompt_turn();
        } else if constexpr (std::is_same_v<T, req::SetModel>) {
          // Searched before the session check, so an unknown id is reported even with no
          // conversation open. The choice is copied out because the menu list lives only as long
          // as the loop.
          std::optional<ModelChoice> found;
          for (const auto& e : model_menu_entries(true))
            if (e.choice.model_id() == x.model) {
              found = e.choice;
              break;
            }
          if (!found) return emit("unknown_model", fmt::format("Drav has no model called {}.", x.model));
          if (!session) return emit("no_conversation", "Open a conversation first.");
          session->set_model(*found);
          run_prompt_turn();
        } else if constexpr (std::is_same_v<T, req::ListConversations>) {
          refresh_conversation_list_now();
          ev::Conversations c;
          const auto list = conversation_list_snapshot();
          // A missing snapshot is treated as an empty list, so the editor still gets its
          // Conversations event.
          for (const auto& e : list ? *list : std::vector<ConversationListEntry>{}) {
            // The file name without its extension is the conversation id, the same text
            // open_conversation turns back into a path.
            const auto stem = e.path.stem().string();
            if (stem.empty()) continue;
            // A time before 1970 gives a negative count, which is sent as 0 because the field is
            // unsigned.
            const auto secs = std::chrono::duration_cast<std::chrono::seconds>(e.time.time_since_epoch()).count();
            c.items.push_back({core::from_utf8_lossy(stem), e.title, e.cwd, host->relative_age(e.time),
                               secs < 0 ? 0 : static_cast<std::uint64_t>(secs), e.last_model, e.turns});
          }
          output(std::move(c));
        } else if constexpr (std::is_same_v<T, req::LeavePlanMode>) {
          if (!session) return emit("no_conversation", "No conversation is open.");
          if (!flag_set(session->plan_flag)) return emit("not_in_plan_mode", "Plan mode is already off.");
          session->leave_plan_mode(false);
          run_prompt_turn();
        } else if constexpr (std::is_same_v<T, req::ListLibrary>) {
          // Needs no open conversation; the folder alone decides what is listed.
          output(ev::Library{host->library_items(folder)});
        } else if constexpr (std::is_same_v<T, req::RunPrompt>) {
          if (!session) return emit("no_conversation", "Open a conversation first.");
          // Shortened to 64 characters for messages only; the lookup below uses the full name. A
          // name of 70 characters is shown as its first 64 and an ellipsis.
          std::string shown(core::truncate_chars(x.name, 64));
          if (shown.size() < x.name.size()) shown += "\xE2\x80\xA6";
          auto loaded = host->load_prompt(folder, x.name, x.inputs);
          // The expanded text takes the normal prompt path, so one that expands to nothing is
          // refused as empty.
          if (auto* text = std::get_if<std::string>(&loaded)) return handle_prompt(std::move(*text), false);
          const auto& f = std::get<PromptLoadFailure>(loaded);
          switch (f.kind) {
            case PromptLoadFailure::Unknown:
              return emit("unknown_prompt", fmt::format("Drav's Library has no prompt called /{} for this folder.", shown));
            case PromptLoadFailure::Disabled:
              return emit("prompt_disabled",
                          fmt::format("/{} is turned off. Turn it on in the Drav app: Settings \xE2\x96\xB8 Library.", shown));
            case PromptLoadFailure::Missing: {
              // Joined with commas: branch and path missing gives "needs inputs you did not give:
              // branch, path".
              std::string names;
              for (const auto& n : f.missing) names += (names.empty() ? "" : ", ") + n;
              return emit("missing_inputs", fmt::format("/{} needs {} you did not give: {}. Nothing was sent.", shown,
                                                        f.missing.size() == 1 ? "an input" : "inputs", names));
            }
            case PromptLoadFailure::Unreadable:
              return emit("prompt_unreadable", fmt::format("Drav could not read the prompt /{}. Nothing was sent.", shown));
          }
        }
      },
      static_cast<Request::variant&>(r));
}

}  // namespace drav::agent::ide
