/*
 * Fetches the account's cloud jobs on a worker thread and shows them in a panel at the window's
 * right edge. Each step first polls the channel, which either collects a finished listing or
 * starts a fetch when one is due, and then draws from the panel's stored jobs, error and loading
 * flag. The worker touches none of that state; it hands its result over through the channel alone.
 * Clicks come back as an answer, which the step turns into a clipboard copy, a toast or a closed
 * panel.
 */
#include "app/chrome/cloud_jobs.h"

#include <imgui.h>

#include "agent/relay_client/account/cloud_jobs.h"
#include "app/chrome/panel_parts.h"
#include "app/window/toasts.h"
#include "drav/core/json/value.h"
#include "drav/core/thread.h"
#include "drav/ui/widgets.h"
#include "settings/session.h"

namespace drav::app {

namespace {

// A missing key, a value that is not a string and a non-object all give an empty string, so one
// odd field does not spoil the whole listing.
std::string text_field_of(const json::Value& o, const char* key) {
  if (!o.is_object()) return {};
  auto it = o.find(key);
  if (it == o.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

ImVec4 v4(ui::Rgba c) { return ImGui::ColorConvertU32ToFloat4(c.packed()); }

}  // namespace

// Accepts both shapes by pointing at the array inside the parsed value, which must therefore
// outlive the loop. For {"jobs":[{"id":"a"},7]} the 7 is skipped and one job comes back with id
// "a" and its other fields empty. An empty array is a successful, empty list, while an object
// without "jobs" is an error.
CloudJobList parse_cloud_jobs(std::string_view body) {
  auto v = json::parse_value(body);
  if (!v) return fail("the relay's job list did not read");
  const json::Value* list = &*v;
  if (v->is_object()) {
    auto it = v->find("jobs");
    if (it == v->end()) return fail("the relay's job list did not read");
    list = &*it;
  }
  if (!list->is_array()) return fail("the relay's job list did not read");
  std::vector<CloudJob> out;
  for (const auto& item : *list) {
    if (!item.is_object()) continue;
    CloudJob j;
    j.id = text_field_of(item, "id");
    j.status = text_field_of(item, "status");
    j.title = text_field_of(item, "title");
    j.repo = text_field_of(item, "repo");
    j.created_at = text_field_of(item, "created_at");
    out.push_back(std::move(j));
  }
  return out;
}

CloudJobList list_cloud_jobs() {
  // Checked first, so a signed-out user gets the sign-in text without a request being made.
  if (!settings::relay_token()) return fail(kCloudJobsSignIn);
  auto tasks = relay::list_cloud_jobs();
  if (!tasks) return fail(tasks.error().message);
  std::vector<CloudJob> out;
  out.reserve(tasks->size());
  // The relay's state becomes the status text that picks the dot and colour. Repo and creation
  // time stay empty, and the card then leaves out its repo label.
  for (auto& t : *tasks) out.push_back(CloudJob{std::move(t.id), std::move(t.state), std::move(t.title), {}, {}});
  return out;
}

// The static lives until the program ends, so callers may keep the reference. The lister ignores
// the token it is passed, because list_cloud_jobs looks it up itself.
const CloudJobSource& relay_cloud_job_source() {
  static const CloudJobSource source{
      [] { return settings::relay_token(); },
      [](const std::string&) { return list_cloud_jobs(); },
  };
  return source;
}

// Replaces the panel's receiver, so callers check that no fetch is running first; otherwise the
// earlier result would be lost. The lister is copied into the thread, and an empty one falls back
// to list_cloud_jobs.
void start_cloud_jobs_fetch(CloudJobsPanel& panel, const CloudJobLister& lister) {
  auto [tx, rx] = core::bounded_channel<CloudJobList>(1);
  panel.fetch = std::move(rx);
  panel.loading = true;
  auto started = core::spawn_named("cloud-jobs", [tx = std::move(tx), lister]() mutable {
    // The only send into a slot of one; it fails only when the panel has dropped its end.
    (void)tx.try_send(lister ? lister() : list_cloud_jobs());
  });
  if (!started) {
    // Without a worker no result can arrive, so the receiver has to go or the panel would stay in
    // its loading state. The last fetch time is untouched, which lets a later poll try again.
    panel.fetch.reset();
    panel.loading = false;
    panel.error = "could not start the fetch: " + started.error().message;
  }
}

void poll_cloud_jobs(CloudJobsPanel& panel, double now, const CloudJobLister& lister) {
  if (panel.fetch) {
    auto got = panel.fetch->try_recv();
    // Only an empty channel means the worker is still busy. A channel closed without a result
    // passes on to the cleanup below and leaves the last fetch time as it was.
    if (!got && got.error() == core::TryRecvError::Empty) return;
    panel.loading = false;
    if (got) {
      if (*got) {
        panel.jobs = std::move(**got);
        panel.error.reset();
      } else {
        // The jobs of the last good listing are kept here; the drawing code shows the error in
        // their place until a listing succeeds.
        panel.error = got->error().message;
      }
      // Set for failures too, so an unreachable relay is asked again after the interval and not on
      // every frame.
      panel.last_fetch = now;
    }
    panel.fetch.reset();
    return;
  }
  // The interval runs from the arrival of the last result: one collected at 100 allows the next
  // fetch from 108 on.
  if (panel.last_fetch == 0 || now - panel.last_fetch >= kCloudJobsRefetchSeconds) start_cloud_jobs_fetch(panel, lister);
}

std::string_view job_status_dot(std::string_view s) {
  // The comparison is case-sensitive, so "Running" would get the plain dot. Waiting jobs have a
  // mark of their own but share the muted colour with finished or unknown ones.
  if (s == "queued" || s == "pending" || s == "created") return "▷";
  if (s == "launching" || s == "running" || s == "claimed") return "●";
  return "·";
}

ui::Rgba job_status_colour(std::string_view s) {
  if (s == "launching" || s == "running" || s == "claimed") return ui::accent_color();
  return ui::muted_text_color();
}

ui::Rect cloud_jobs_panel_rect(ui::Rect w) {
  // A 700 wide window gives 280; from 800 on the width stays at 320. A 1000 by 700 window at the
  // origin gives x from 680 to 1000 and y from 35 to 700.
  const float width = std::min(0.4f * w.width(), 320.0f);
  return ui::Rect{{w.max.x - width, w.min.y + 35}, {w.max.x, w.max.y}};
}

std::string job_id_copied_text(std::string_view id) {
  return "Job id copied: " + std::string(id) + " — progress also arrives on Telegram";
}

namespace {

// The title doubles as the child window's ImGui id, so two cards with the same title must not be
// drawn in one parent.
void status_card(const char* title, std::string_view second, ui::Rgba title_colour) {
  ImGui::PushStyleColor(ImGuiCol_ChildBg, v4(ui::raised_card_fill_color()));
  ImGui::PushStyleColor(ImGuiCol_Border, v4(ui::border_color()));
  ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 10);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(14, 12));
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 12);
  ImGui::BeginChild(title, ImVec2(ImGui::GetContentRegionAvail().x - 12, 0),
                    ImGuiChildFlags_Border | ImGuiChildFlags_AutoResizeY | ImGuiChildFlags_AlwaysUseWindowPadding);
  {
    ui::FontScope f(ui::bold_font(12.5f));
    ImGui::TextColored(v4(title_colour), "%s", title);
  }
  if (!second.empty()) {
    ImGui::Dummy(ImVec2(0, 3));
    ui::FontScope f(ui::proportional_font(11));
    ImGui::PushStyleColor(ImGuiCol_Text, v4(ui::muted_text_color()));
    ImGui::PushTextWrapPos(0);
    // Both ends are passed because a string_view need not end in a null character.
    ImGui::TextUnformatted(second.data(), second.data() + second.size());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
  }
  ImGui::EndChild();
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor(2);
}

bool job_card(const CloudJob& job, int index) {
  // Every card names its child "job", so the index is what keeps their ids apart.
  ImGui::PushID(index);
  ImGui::PushStyleColor(ImGuiCol_ChildBg, v4(ui::raised_card_fill_color()));
  ImGui::PushStyleColor(ImGuiCol_Border, v4(ui::border_color()));
  ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 10);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(12, 10));
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 12);
  ImGui::BeginChild("job", ImVec2(ImGui::GetContentRegionAvail().x - 12, 0),
                    ImGuiChildFlags_Border | ImGuiChildFlags_AutoResizeY | ImGuiChildFlags_AlwaysUseWindowPadding);
  const ui::Rgba sc = job_status_colour(job.status);
  {
    ui::FontScope f(ui::proportional_font(12));
    ImGui::TextColored(v4(sc), "%s", std::string(job_status_dot(job.status)).c_str());
  }
  ImGui::SameLine();
  {
    ui::FontScope f(ui::proportional_font(11));
    ImGui::TextColored(v4(sc), "%s", job.status.c_str());
  }
  if (!job.repo.empty()) {
    ui::FontScope f(ui::proportional_font(10.5f));
    const float w = ImGui::CalcTextSize(job.repo.c_str()).x;
    // Right-aligns the repo. If it is wider than the card the offset becomes 0, which SameLine
    // takes as directly after the status.
    ImGui::SameLine(std::max(0.0f, ImGui::GetWindowContentRegionMax().x - w));
    ImGui::TextColored(v4(ui::muted_text_color()), "%s", job.repo.c_str());
  }
  ImGui::Dummy(ImVec2(0, 2));
  {
    ui::FontScope f(ui::proportional_font(12.5f));
    ImGui::TextColored(v4(ui::strong_text_color()), "%s", job.title.c_str());
  }
  {
    ui::FontScope f(ui::proportional_font(10));
    ImGui::TextColored(v4(ui::muted_text_color()), "%s", job.id.c_str());
  }
  ImGui::EndChild();
  // After EndChild the child itself is the last item, so the hover test covers the whole card and
  // not just its last text.
  const bool hovered = ImGui::IsItemHovered();
  const bool clicked = hovered && ImGui::IsMouseReleased(ImGuiMouseButton_Left);
  if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor(2);
  ImGui::PopID();
  return clicked;
}

}  // namespace

CloudJobsAnswer draw_cloud_jobs_panel(ui::Rect r, CloudJobsPanel& panel, const CloudJobLister& lister) {
  CloudJobsAnswer out;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(ImVec2(r.min.x, r.min.y), ImVec2(r.max.x, r.max.y), ui::panel_fill_color().packed());
  dl->AddRectFilled(ImVec2(r.min.x, r.min.y), ImVec2(r.min.x + 1, r.max.y), ui::border_color().packed());
  // Leaves before the body child is begun, so there is no EndChild to match; only the background
  // is drawn in that frame.
  if (escape_pressed_this_frame()) {
    out.close = true;
    return out;
  }
  ImGui::SetCursorScreenPos(ImVec2(r.min.x + 14, r.min.y + 12));
  ImGui::BeginChild("##cloud_jobs_body", ImVec2(r.width() - 26, r.height() - 24), ImGuiChildFlags_None,
                    ImGuiWindowFlags_NoBackground);
  // Header: tile with the cloud, title, Refresh and close at the right end.
  const ImVec2 row = ImGui::GetCursorScreenPos();
  const float row_w = ImGui::GetContentRegionAvail().x;
  const float cy = row.y + 20;
  ImDrawList* cdl = ImGui::GetWindowDrawList();
  const ImVec2 tile(row.x + 13, cy - 13);
  cdl->AddRectFilled(tile, ImVec2(tile.x + 26, tile.y + 26), ui::accent_color().faded(0.16f).packed(), 7);
  const ImVec2 c(tile.x + 13, tile.y + 13);
  cdl->AddCircleFilled(ImVec2(c.x - 3, c.y + 1.5f), 3.6f, ui::accent_color().packed());
  cdl->AddCircleFilled(ImVec2(c.x + 3, c.y + 1.5f), 3.2f, ui::accent_color().packed());
  cdl->AddCircleFilled(ImVec2(c.x, c.y - 1.5f), 4.2f, ui::accent_color().packed());
  {
    ui::DrawListPainter p(cdl);
    paint_text_left(p, tile.x + 36, cy, "Cloud jobs", ui::bold_font(13.5f), ui::strong_text_color());
  }
  const ImVec2 close_min(row.x + row_w - 22, cy - 11);
  ImGui::SetCursorScreenPos(close_min);
  if (ImGui::InvisibleButton("jobs_close", ImVec2(22, 22))) out.close = true;
  const ImU32 xcol = (ImGui::IsItemHovered() ? ui::strong_text_color() : ui::muted_text_color()).packed();
  cdl->AddLine(ImVec2(close_min.x + 7, close_min.y + 7), ImVec2(close_min.x + 15, close_min.y + 15), xcol, 1.4f);
  cdl->AddLine(ImVec2(close_min.x + 7, close_min.y + 15), ImVec2(close_min.x + 15, close_min.y + 7), xcol, 1.4f);
  {
    ui::FontScope f(ui::proportional_font(11.5f));
    const float bw = ImGui::CalcTextSize("Refresh").x + 16;
    ImGui::SetCursorScreenPos(ImVec2(close_min.x - 6 - bw, cy - 11));
    if (ImGui::Button("Refresh##jobs_refresh", ImVec2(bw, 22))) {
      panel.last_fetch = 0;
      // A click during a running fetch starts no second one, which would drop the first one's
      // receiver.
      if (!panel.fetch) start_cloud_jobs_fetch(panel, lister);
    }
  }
  // The header was placed by screen position, so the cursor is put back by hand, 54 below the
  // row's top.
  ImGui::SetCursorScreenPos(ImVec2(row.x, row.y + 40 + 2 + 12));
  {
    ui::FontScope f(ui::proportional_font(11));
    ImGui::PushStyleColor(ImGuiCol_Text, v4(ui::muted_text_color()));
    ImGui::PushTextWrapPos(0);
    ImGui::TextUnformatted("Background tasks on Drav's cloud workers. Telegram gets progress.");
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
  }
  ImGui::Dummy(ImVec2(0, 12));
  // The order of the cases matters. Old jobs stay visible during a refetch, a retry with no jobs
  // shows loading instead of the last error, and an error hides any jobs still held.
  if (panel.loading && panel.jobs.empty()) {
    status_card("Loading…", "", ui::muted_text_color());
  } else if (panel.error) {
    status_card("Could not reach the relay", *panel.error, ui::success_color());
  } else if (!panel.jobs.empty()) {
    // The list has its own child so that it scrolls while the header stays in place.
    ImGui::BeginChild("##cloud_jobs_list", ImVec2(0, 0), ImGuiChildFlags_None, ImGuiWindowFlags_NoBackground);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6, 6));
    // Cards are all one height, so only those in view are laid out.
    ImGuiListClipper clipper;
    clipper.Begin(int(panel.jobs.size()));
    while (clipper.Step())
      for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i)
        if (job_card(panel.jobs[std::size_t(i)], i)) out.copy_id = panel.jobs[std::size_t(i)].id;
    clipper.End();
    ImGui::PopStyleVar();
    ImGui::EndChild();
  } else {
    status_card("No running cloud jobs", "Use the ☁ chip in the agent footer while a turn runs to hand it to the cloud.",
                ui::strong_text_color());
  }
  ImGui::EndChild();
  return out;
}

bool cloud_jobs_panel_step(CloudJobsPanel& panel, double now, const CloudJobLister& lister) {
  // Polling comes before drawing, so a listing that has just arrived is shown in the same frame.
  poll_cloud_jobs(panel, now, lister);
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const ui::Rect r = cloud_jobs_panel_rect(ui::Rect{{vp->Pos.x, vp->Pos.y}, {vp->Pos.x + vp->Size.x, vp->Pos.y + vp->Size.y}});
  ImGui::SetNextWindowPos(ImVec2(r.min.x, r.min.y));
  ImGui::SetNextWindowSize(ImVec2(r.width(), r.height()));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
  CloudJobsAnswer a;
  if (ImGui::Begin("##cloud_jobs_panel", nullptr,
                   ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                       ImGuiWindowFlags_NoBackground))
    a = draw_cloud_jobs_panel(r, panel, lister);
  // ImGui needs End even when Begin returned false. The answer then keeps its defaults and the
  // panel stays open.
  ImGui::End();
  ImGui::PopStyleVar(3);
  if (a.copy_id) {
    ImGui::SetClipboardText(a.copy_id->c_str());
    push_toast_text(job_id_copied_text(*a.copy_id));
  }
  return !a.close;
}

}  // namespace drav::app
