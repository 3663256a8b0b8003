// What each turn update does to the session, in the order the worker sent them; an ending
// stops the rest of the frame's batch.
#include <cmath>

#include "agent/agent_session.h"
#include "agent/around_turn.h"
#include "agent/neighbours.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "settings/session.h"

namespace drav::agent {

namespace ev = event;

namespace {
// A status other than completed or in progress becomes pending.
TaskEntry task_entry_of(const relay::TodoItem& t) {
  TaskEntry e;
  e.text = t.content;
  e.state = t.status == relay::TodoStatus::Completed    ? kTaskDone
            : t.status == relay::TodoStatus::InProgress ? kTaskInProgress
                                                        : kTaskPending;
  return e;
}

// Output, cards and results are matched to a tool by position alone: the newest item still Running
// gets them. The result is null when no tool runs, and it points into the vector, so do not keep
// it across a push.
chat::Tool* last_running_tool(std::vector<ChatItem>& items) {
  for (auto it = items.rbegin(); it != items.rend(); ++it)
    if (auto* t = it->as<chat::Tool>(); t && t->status == ToolStatus::Running) return t;
  return nullptr;
}
}  // namespace

// Payloads are moved out of the batch as they are applied, so its elements must not be read again
// afterwards. Updates behind an ending are left unapplied.
void AgentSession::apply_updates(UiContext& ui, std::vector<AgentEvent>& batch) {
  // Read once per batch: a settings snapshot per output line costs more than the line itself.
  std::optional<bool> tail_note;
  for (auto& u : batch) {
    if (u.ends_turn()) {
      apply_ending(ui, u);
      return;
    }
    // The chain of branches has no final else: an event type without a branch compiles and changes
    // nothing, so a new type needs its branch added here by hand.
    std::visit(
        [&](auto& x) {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<T, ev::RouterPicked>) {
            one_turn_model = std::move(x.model);
          } else if constexpr (std::is_same_v<T, ev::ModelServed>) {
            // With a fixed model chosen, the served name is ignored; the router's pick above is
            // stored whatever the setting.
            if (model == "auto") one_turn_model = std::move(x.model);
          } else if constexpr (std::is_same_v<T, ev::BillingSubject>) {
            billing = x.subject;
          } else if constexpr (std::is_same_v<T, ev::AnswerText> || std::is_same_v<T, ev::ReasoningText>) {
            // Must run before items.back() is read, since the text goes to whatever item is last.
            // Answer and reasoning share one Assistant item but fill separate fields; if the last
            // item is of another kind, the text is dropped.
            open_streaming_item();
            if (auto* a = items.back().as<chat::Assistant>()) {
              if constexpr (std::is_same_v<T, ev::AnswerText>) append_capped_output(a->text.edit(), x.text, "answer");
              else append_capped_output(a->thinking.edit(), x.text, "reasoning");
            }
            scroll_to_latest = true;
          } else if constexpr (std::is_same_v<T, ev::ToolStarted>) {
            update_streaming_item(std::nullopt);
            // Running is the state last_running_tool looks for, so from here on output and cards
            // go to this tool until its result arrives.
            push_item(ChatItem(std::in_place_index<kTool>, chat::Tool{x.title, x.detail, ToolStatus::Running, {}, {}}));
          } else if constexpr (std::is_same_v<T, ev::SkillUsed>) {
            // The names belong to one turn. They are cleared at the first skill use of a new turn,
            // not at its start, so until then the list still holds those of the turn recorded in
            // skills_turn. The skill_uses count is not reset here.
            if (skills_turn != turn_counter) {
              skills_used.clear();
              skills_turn = turn_counter;
            }
            // Needs the name before the next line moves it away.
            note_skill_use(*this, x.name);
            skills_used.push_back(std::move(x.name));
            ++skill_uses;
          } else if constexpr (std::is_same_v<T, ev::ToolOutput>) {
            // Output that arrives while no tool is running is dropped, though the view still
            // scrolls.
            if (auto* t = last_running_tool(items)) {
              t->output += x.text;
              t->output += '\n';
              // Filled by the first output line that finds a running tool, so later lines of the
              // batch reuse the value and a batch without such a line never reads it.
              if (!tail_note) tail_note = current_harness_flags().events;
              keep_output_tail(t->output.edit(), *tail_note);
            }
            scroll_to_latest = true;
          } else if constexpr (std::is_same_v<T, ev::ToolFinished>) {
            if (auto* t = last_running_tool(items)) {
              // Leaving Running takes the tool out of last_running_tool's reach: a later card or
              // output line goes to an older tool still running, or nowhere. An outcome that is
              // neither Ok nor Failed counts as Denied.
              t->status = x.outcome == relay::ToolOutcome::Ok       ? ToolStatus::Ok
                          : x.outcome == relay::ToolOutcome::Failed ? ToolStatus::Failed
                                                                    : ToolStatus::Denied;
              t->job = std::move(x.job);
            }
          } else if constexpr (std::is_same_v<T, ev::ToolCard>) {
            if (auto* t = last_running_tool(items)) t->card = std::move(x.text);
            scroll_to_latest = true;
          } else if constexpr (std::is_same_v<T, ev::SteerTaken>) {
            // The message now becomes a user item in the transcript, so its waiting copy is
            // removed. Dropping the oldest is right only while the worker takes messages in the
            // order they were queued.
            steering->drop_oldest_steering();
            update_streaming_item(std::nullopt);
            push_item(ChatItem::user(std::move(x.text)));
          } else if constexpr (std::is_same_v<T, ev::ApprovalAsked>) {
            update_streaming_item(std::nullopt);
            approval_kind_label(*this, x.action, x.kind, std::nullopt, x.mcp_server);
            PendingApproval p;
            p.summary = x.action;
            // The reply end moves into the session, so the answer can be given in a later frame,
            // after this batch is gone.
            p.reply = std::move(x.reply);
            // Ties the approval to whichever item is last at this point; an extra push before this
            // line would tie it to the wrong one.
            p.item = items.size() - 1;
            p.detail = std::move(x.detail);
            p.preview = std::move(x.preview);
            // Stored before the call below, which is given only the kind and the UI and must find
            // the rest in the session.
            pending_approval = std::move(p);
            mirror_pending_approval(x.kind, ui);
          } else if constexpr (std::is_same_v<T, ev::QuestionAsked>) {
            update_streaming_item(std::nullopt);
            push_item(ChatItem(std::in_place_index<kQuestion>, chat::Question{x.question, x.options, {}, {}}));
            pending_question = x.question;
            // Taken straight after the push, so it is the index of the question just added.
            question_item = items.size() - 1;
            question_reply = std::move(x.reply);
          } else if constexpr (std::is_same_v<T, ev::SpawnRequested>) {
            update_streaming_item(std::nullopt);
            pending_spawn = std::move(x.request);
            scroll_to_latest = true;
          } else if constexpr (std::is_same_v<T, ev::WorkerStarted>) {
            // Counts the workers that already have this name or start with it and a hyphen. With
            // "build" and "build-2" present n is 2, so the next one is called "build-3"; with no
            // such worker the name stays bare.
            std::size_t n = 0;
            for (const auto& w : workers)
              if (w.name == x.name || w.name.starts_with(x.name + "-")) ++n;
            std::string name = n > 0 ? x.name + "-" + std::to_string(n + 1) : x.name;
            // The note shows at most 140 characters, while the worker record below keeps the whole
            // task. The byte sizes differ only if something was cut, so a task of exactly 140
            // characters gets no ellipsis.
            std::string detail(core::truncate_chars(x.task, 140));
            if (detail.size() < x.task.size()) detail += "\xE2\x80\xA6";
            // The name is copied here because the record below takes it by move; swapping the two
            // would leave the note without a name.
            push_item(ChatItem(std::in_place_index<kWorkerNote>, chat::WorkerNote{name, WorkerNoteKind::Started, detail}));
            OrchestrationWorker w;
            w.name = std::move(name);
            w.model = x.settings.model;
            w.task = std::move(x.task);
            w.harness = x.settings.harness;
            w.pane_id = x.pane_id;
            workers.push_back(std::move(w));
          } else if constexpr (std::is_same_v<T, ev::Orchestration>) {
            // The window's pane host answers on the tool's own sender at its next frame.
            pane_requests.push_back(std::move(x.request));
          } else if constexpr (std::is_same_v<T, ev::AgentsSpawned>) {
            update_streaming_item(std::nullopt);
            notice(turn_end_text(10, {std::to_string(x.count)}));
          } else if constexpr (std::is_same_v<T, ev::WorkerPaneOpened>) {
            worker_panes.push_back(std::move(x.pane));
          } else if constexpr (std::is_same_v<T, ev::AlwaysAllowed>) {
            permission_kind_label(*this, x.kind);
          } else if constexpr (std::is_same_v<T, ev::DiffShown>) {
            update_streaming_item(std::nullopt);
            push_item(ChatItem(std::in_place_index<kDiff>, std::move(x.diff)));
          } else if constexpr (std::is_same_v<T, ev::PlanWritten>) {
            update_streaming_item(std::nullopt);
            notice(turn_end_text(12, {x.title}));
            std::string prompt;
            // The plan keeps the text of the newest user item as its prompt. That can be a
            // steering message taken during the turn, since those are pushed as user items too;
            // without a user item the prompt stays empty.
            for (auto it = items.rbegin(); it != items.rend(); ++it)
              if (it->is_user()) {
                prompt = std::string(it->plain_text());
                break;
              }
            plan = SidePanelItem{x.title, x.markdown, std::move(prompt), std::nullopt, false,
                                 static_cast<std::uint8_t>(x.proposed ? 0 : 1)};
          } else if constexpr (std::is_same_v<T, ev::PlanModeChanged>) {
            context.plan_mode = x.on;
            if (!x.on) {
              leave_plan_mode(true);
            } else {
              // The old value has to be read before the store, so that the notice appears only on
              // the change from off to on and a repeated "on" stays silent.
              const bool was_on = flag_set(plan_flag);
              plan_flag->store(1);
              if (!was_on)
                notice("Plan mode ON \xE2\x80\x94 Drav will research and propose, but change nothing until you approve a "
                       "plan. The \xE2\x9C\xA6 Plan chip below turns it off.");
            }
          } else if constexpr (std::is_same_v<T, ev::TokenRatio>) {
            // A ratio outside 0.6 to 1.8, or one that is not finite, is ignored and the earlier
            // value stays: 1.8 is stored, 2.0 is not.
            if (std::isfinite(x.ratio) && x.ratio >= 0.6f && x.ratio <= 1.8f) store_ratio(token_ratio, x.ratio);
          } else if constexpr (std::is_same_v<T, ev::TasksChanged>) {
            update_streaming_item(std::nullopt);
            std::vector<TaskEntry> list;
            for (const auto& t : x.items) list.push_back(task_entry_of(t));
            // Taken before the list is moved into a card, because the notices below still need the
            // count.
            const auto total = list.size();
            // The remembered index is used only if it still lies inside the list and still names a
            // Tasks item; otherwise the update is handled as if there were no current card.
            chat::Tasks* current = current_tasks_item && *current_tasks_item < items.size()
                                       ? items[*current_tasks_item].as<chat::Tasks>()
                                       : nullptr;
            if (current) {
              // Compares the card's old entries with the new list, so it must run before the move
              // on the next line overwrites them.
              auto done = newly_completed_todos(current->items, list);
              current->items = std::move(list);
              for (const auto& d : done)
                notice(turn_end_text(11, {d.text, std::to_string(d.ordinal), std::to_string(total)}));
            } else {
              // Without a current card, the settled flag decides: when on, the newest Tasks item
              // anywhere in the transcript is overwritten; when off, or if there is none, a new
              // card is pushed. Neither path announces completed tasks, as there is no comparison
              // with earlier entries.
              std::optional<std::size_t> last;
              if (current_harness_flags().settled)
                for (std::size_t i = items.size(); i-- > 0;)
                  if (items[i].as<chat::Tasks>()) {
                    last = i;
                    break;
                  }
              if (last) {
                items[*last].as<chat::Tasks>()->items = std::move(list);
              } else {
                push_item(ChatItem(std::in_place_index<kTasks>, chat::Tasks{std::move(list)}));
                last = items.size() - 1;
              }
              current_tasks_item = last;
            }
            scroll_to_latest = true;
          } else if constexpr (std::is_same_v<T, ev::TasksCompleted>) {
            for (const auto& t : x.tasks)
              notice(turn_end_text(11, {t.name, std::to_string(t.position), std::to_string(t.total)}));
          } else if constexpr (std::is_same_v<T, ev::PdfCreated>) {
            update_streaming_item(std::nullopt);
            (void)open_created_pdf(x.pdf.path);  // a file that is no real PDF stays on its card, unopened
            // Comes after the open call, which still needs the path that this move takes away.
            push_item(ChatItem(std::in_place_index<kPdf>, std::move(x.pdf)));
          } else if constexpr (std::is_same_v<T, ev::AudioCreated>) {
            update_streaming_item(std::nullopt);
            play_audio_file(x.audio.path);
            // Keeps a NaN or infinite estimate from reaching the audio item.
            x.audio.seconds_est = finite_or_zero(x.audio.seconds_est);
            push_item(ChatItem(std::in_place_index<kAudio>, std::move(x.audio)));
          } else if constexpr (std::is_same_v<T, ev::HistoryReplaced>) {
            history = std::move(x.messages);
          } else if constexpr (std::is_same_v<T, ev::MemoriesRecalled>) {
            memories = std::move(x.items);
          } else if constexpr (std::is_same_v<T, ev::MemoriesSaved>) {
            // Adds in 64 bits and caps the sum, so 4294967290 plus 10 gives 4294967295 where a
            // 32-bit sum would wrap to 4.
            saved_memories = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{saved_memories} + x.count, UINT32_MAX));
          } else if constexpr (std::is_same_v<T, ev::PreviewPage>) {
            set_preview_page(x.url, std::move(x.label), x.refresh_only, std::move(x.closed));
          } else if constexpr (std::is_same_v<T, ev::RelayNotice>) {
            update_streaming_item(std::nullopt);
            notice(mark_unfinished_summary(std::move(x.text)));
          } else if constexpr (std::is_same_v<T, ev::SecretsMasked>) {
            notice(std::move(x.text));
          } else if constexpr (std::is_same_v<T, ev::SessionEventUpdate>) {
            // The agent's proposal waits in the rule note for the user to keep or dismiss it.
            if (const auto* s = std::get_if<relay::se::Settled>(&x.event))
              if (const auto* d = std::get_if<relay::settled::Decision>(&s->event))
                note_rule(rules, {d->key, d->text, d->state == relay::DecisionState::Proposed});
            // Runs for each session event, including a decision whose rule was noted just above.
            note_harness_event(x.event);
            scroll_to_latest = true;
          } else if constexpr (std::is_same_v<T, ev::ToolsSize>) {
            tools_size = x.chars;
          } else if constexpr (std::is_same_v<T, ev::Compacted>) {
            auto asked = std::exchange(last_compaction, std::nullopt);
            // Zero rows means nothing was compacted, so the context tracker keeps its state.
            if (x.rows == 0) {
              notice("Nothing to compact yet \xE2\x80\x94 the conversation already fits its window.");
            } else {
              context = ContextTracker{};
              notice("Compacted older context to fit " + model_for_notice() + ".");
            }
            (void)asked;  // only cleared here: the notice does not name what was asked
          }
        },
        static_cast<AgentEvent::variant&>(u));
  }
}

}  // namespace drav::agent
