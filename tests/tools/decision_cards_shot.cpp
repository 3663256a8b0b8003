// The "decision_cards" scene of ui-shot: every approval kind, a plan question, the tasks card,
// a write diff, a rule note, a PDF and an audio file playing, in four columns.
#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "agent/agent_session.h"
#include "agent/convo/chat_item.h"
#include "agent/relay_client/tools/edit_preview.h"
#include "agent/ui/agent_pane.h"
#include "agent/media/audio_player.h"
#include "agent/ui/cards/card_parts.h"
#include "agent/ui/cards/decision_cards.h"
#include "drav/ui/color.h"
#include "ui_shot.h"

namespace {

using namespace drav;
using namespace drav::agent;

// Shared by the cards of this scene that take a salt, so their index is what tells them apart: the
// scene hands out 1 to 12 without repeats. approval() also uses it to work out a button's id
// again.
constexpr std::uint64_t kSalt = 42;

// Built on the first call and kept, since the card input holds only a pointer to it. The two texts
// differ by a changed line (threads from 4 to 8) and an added one (bell), so the diff has both
// removed and added rows.
const relay::EditPreview& preview() {
  static const relay::EditPreview p = relay::build_edit_preview(
      "src/config.toml", std::string_view("name = \"drav\"\nthreads = 4\nlog = \"info\"\ncolour = true\n"),
      "name = \"drav\"\nthreads = 8\nlog = \"info\"\ncolour = true\nbell = false\n");
  return p;
}

// Draws one approval card and leaves a gap below it. With a preview it also finds two pixels to
// check, not from fixed coordinates but from what was drawn: the allow button through its reported
// rectangle, the added row through the colour of its vertices.
void approval(AgentSession& s, shot::ShotContext& ctx, const char* kind, const char* command, std::size_t index,
              std::size_t count, bool with_preview, bool phone) {
  chat::Approval item;
  item.kind = kind;
  item.command = command;
  ApprovalCardInput in;
  in.item = &item;
  in.index = index;
  in.salt = kSalt;
  in.approval_count = count;
  in.kind = approval_kind_of(kind);
  if (phone) in.phone_marker = index;
  if (with_preview) in.preview = &preview();
  in.width = ImGui::GetContentRegionAvail().x;
  std::map<std::uint32_t, ui::Rect> rects;
  // The callback holds a reference to the local map, so it must be cleared right after the draw;
  // left in place, a later card would write into a map that no longer exists.
  card_parts::set_sense_observer([&](std::uint32_t id, ui::Rect r) { rects[id] = r; });
  ImDrawList* list = ImGui::GetWindowDrawList();
  TranscriptRequests out;
  draw_approval_card(s, in, out);
  card_parts::set_sense_observer({});
  if (with_preview) {
    // The id is rebuilt from the same name, salt and index as the card's, so it has to change
    // along with them. If no such button was reported, no mark is made.
    const auto allow = rects.find(card_parts::sub_id(card_parts::item_id("approval_card", kSalt, index), "allow"));
    if (allow != rects.end()) ctx.mark("primary", allow->second.min.x + 4.0f, allow->second.min.y + 4.0f);
    // The first added row's fill, in the preview's own scroll region: its top-left corner, a
    // little inside.
    const ImU32 added = ui::themed(ui::rgb(223, 245, 230), ui::rgb(14, 43, 28)).packed();
    // The card's drawing has returned, so the current window is the column again. The last child
    // it began is taken as the preview's scroll region, which has a draw list of its own; without
    // any child, the column's own list is searched.
    ImGuiWindow* here = ImGui::GetCurrentWindow();
    ImDrawList* rows = here->DC.ChildWindows.empty() ? list : here->DC.ChildWindows.back()->DrawList;
    for (const ImDrawVert& v : rows->VtxBuffer) {
      // Matches on the exact packed colour, so the shades above must equal those the preview draws
      // with. The first hit in drawing order wins, and without a hit there is no mark.
      if (v.col != added) continue;
      ctx.mark("added_row", v.pos.x + 3.0f, v.pos.y + 8.0f);
      break;
    }
  }
  ImGui::Dummy(ImVec2(0, 14));
}

// The body runs inside the child region, so a width it asks ImGui for is the column's and not the
// window's.
void column(const char* id, float w, const std::function<void()>& body) {
  ImGui::BeginChild(id, ImVec2(w, 0), false, ImGuiWindowFlags_NoScrollbar);
  body();
  ImGui::EndChild();
}

void scene(shot::ShotContext& ctx) {
  // Static because the scene function runs again for each frame, and the cards should meet the
  // same session each time.
  static AgentSession session;
  // Three gaps of 12 points make the 36: with 1236 points available, each column gets 300.
  const float w = (ImGui::GetContentRegionAvail().x - 36.0f) / 4.0f;
  column("approvals_a", w, [&] {
    // The only call with a preview, so "primary" and "added_row" are each marked at most once per
    // frame.
    approval(session, ctx, "edit", "src/config.toml", 1, 1, true, false);
    approval(session, ctx, "command", "cargo test --workspace", 2, 2, false, false);
    // The only card with the phone marker, which approval() sets to the card's own index.
    approval(session, ctx, "background", "npm run dev", 3, 3, false, true);
  });
  ImGui::SameLine(0, 12);
  column("approvals_b", w, [&] {
    approval(session, ctx, "connector", "github.create_issue(\"Crash on start\")", 4, 4, false, false);
    approval(session, ctx, "secret", ".env", 5, 5, false, false);
    approval(session, ctx, "danger", "git push --force origin main", 6, 6, false, false);
    approval(session, ctx, "outside", "/etc/hosts", 7, 7, false, false);
  });
  ImGui::SameLine(0, 12);
  column("questions", w, [&] {
    static chat::Question plan{"The plan is ready. Carry it out?",
                               {"Approve \xE2\x80\x94 carry it out (recommended)", "Keep planning"}, {}, {}};
    static std::string typed;
    QuestionCardInput in;
    in.item = &plan;
    in.index = 8;
    in.salt = kSalt;
    in.question = plan.question;
    in.time_limit = "5";
    in.waiting = true;
    in.selected = 0;
    in.typed = &typed;
    in.width = ImGui::GetContentRegionAvail().x;
    TranscriptRequests out;
    draw_questions_card(in, out);
    ImGui::Dummy(ImVec2(0, 10));
    static chat::Question answered{"Which port?", {"3000", "8080"}, std::string("8080"), {}};
    in.item = &answered;
    in.index = 9;
    in.question = answered.question;
    // The input struct is reused from the question above, so without this the answered card would
    // inherit its limit of "5".
    in.time_limit.reset();
    draw_questions_card(in, out);
    ImGui::Dummy(ImVec2(0, 10));
    static const std::vector<TaskEntry> tasks = {{kTaskDone, "Read the config loader"},
                                                 {kTaskInProgress, "Add the bell setting with its default"},
                                                 {kTaskPending, "Test the new setting"}};
    draw_tasks_card(kSalt, 10, tasks, false, ui::themed(ui::rgb(233, 234, 237), ui::rgb(30, 30, 30)),
                    ImGui::GetContentRegionAvail().x);
  });
  ImGui::SameLine(0, 12);
  column("files", w, [&] {
    static const std::vector<DiffLine> lines = {{0, "[settings]"}, {-1, "threads = 4"}, {1, "threads = 8"},
                                                {1, "bell = false"}};
    // The counts agree with the lines passed in: two are tagged 1 for added, one is tagged -1 for
    // removed, and the one tagged 0 is context.
    draw_diff_card("src/config.toml", 2, 1, kSalt, true, lines, ImGui::GetContentRegionAvail().x);
    ImGui::Dummy(ImVec2(0, 10));
    static const std::vector<RuleLine> settled = {{"tabs", "Indent with four spaces"}};
    static const std::vector<RuleLine> proposed = {{"tests", "Run the tests before each commit"}};
    TranscriptRequests out;
    draw_settled_rules_note(settled, proposed, out, ImGui::GetContentRegionAvail().x);
    draw_saved_to_memory_row(2, ImGui::GetContentRegionAvail().x);
    ImGui::Dummy(ImVec2(0, 10));
    static const chat::Pdf pdf{"/home/ada/projects/drav/out/report.pdf", "builtin", "# Report", "report.pdf"};
    FileCardInput pin{11, kSalt, "report.pdf", "via built-in renderer", "/home/ada/projects/drav/out",
                      ImGui::GetContentRegionAvail().x};
    draw_pdf_card(pdf, pin, out);
    ImGui::Dummy(ImVec2(0, 14));
    static const chat::Audio audio{"/home/ada/projects/drav/out/reply.wav", "alloy", "tts-1", 230, 96000, 62.0f};
    // The player state is set on the first frame only, before the audio card is drawn. It is a
    // made-up state, 21 seconds into 62, so no sound has to be played for the card to show
    // progress.
    if (ctx.frame() == 0) {
      AudioPlayerState playing;
      playing.path = audio.path;
      playing.status = AudioStatus::Playing;
      playing.duration_known = true;
      playing.duration_secs = 62.0f;
      playing.position_secs = 21.0f;
      show_audio_player_state(playing);
    }
    // The caption is written by hand and must follow the audio item above: 96000 bytes / 1024 is
    // 93.75, shown as 94 KB, and 62 seconds is 1:02.
    FileCardInput ain{12, kSalt, "reply.wav", "alloy \xC2\xB7 tts-1 \xC2\xB7 230 chars \xC2\xB7 94 KB \xC2\xB7 ~1:02",
                      "/home/ada/projects/drav/out", ImGui::GetContentRegionAvail().x};
    draw_audio_card(audio, ain);
    ImGui::Dummy(ImVec2(0, 10));
    chat::Approval done;
    done.command = "cargo build";
    done.decided = true;
    draw_approval_outcome_chip(done, 300);
    done.command = "rm -rf target";
    done.decided = false;
    draw_approval_outcome_chip(done, 300);
    done.command = "npm publish";
    // decided is still false from the chip before, so the abandoned text is what sets this third
    // outcome apart from a refusal.
    done.abandoned = "No answer before the turn ended";
    draw_approval_outcome_chip(done, 300);
  });
}

}  // namespace

// Kept outside the unnamed namespace so that another source file can call it; the scene itself
// stays private to this one.
void register_decision_card_scenes() { drav::shot::register_scene("decision_cards", scene); }
