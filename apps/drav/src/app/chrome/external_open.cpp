/*
 * Hands a target to system programs one after another until one succeeds, asks the user before
 * following a link from a reply, and removes stored connector secrets. Each open ends in
 * open_external_with, which holds the off switch and the refusals. The link dialog works frame by
 * frame: while a link is pending the backdrop is drawn, then the dialog fills a LinkChoice, which
 * is applied straight after. The outcome text is taken from the state at the end of the same call.
 */
#include "app/chrome/external_open.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdlib>

#include "agent/ui/helpers/link_feedback.h"
#include "agent/ui/helpers/pending_kit.h"
#include "app/chrome/panel_parts.h"
#include "app/dialogs/dialog_frame.h"
#include "app/window/toasts.h"
#include "drav/core/log.h"
#include "drav/platform/child_commands.h"
#include "drav/platform/command.h"
#include "drav/ui/fonts.h"
#include "drav/ui/widgets.h"

namespace drav::app {

bool external_open_switched_off() {
  const char* v = std::getenv("DRAV_DISABLE_EXTERNAL_OPEN");
  // Null is ruled out first because a string_view cannot be built from it. Values such as "true"
  // or "01" leave opening on.
  return v != nullptr && std::string_view(v) == "1";
}

std::vector<Launcher> system_launchers() { return {{"xdg-open", {}}, {"gio", {"open"}}}; }

Status open_external(std::string_view target) { return open_external_with(target, system_launchers()); }

Status open_external_with(std::string_view target, const std::vector<Launcher>& launchers) {
  // Switched off counts as success, ahead of the other checks, so a caller that reports the
  // outcome has to ask external_open_switched_off itself.
  if (external_open_switched_off()) return {};
  if (target.starts_with('-')) return fail("refusing to open a target that begins with \"-\"", IoKind::InvalidInput);
  // Without this an empty list would skip the loop and return an Error that was not filled in.
  if (launchers.empty()) return fail("no program to open it with", IoKind::Unsupported);
  Error last;
  for (const auto& l : launchers) {
    auto cmd = platform::scrubbed_command(l.program);
    cmd.args(l.args_before_target).arg(std::string(target));
    cmd.set_stdin(platform::Stdio::null());
    auto out = cmd.output();
    // A launcher that cannot start and one that exits with a failure both pass on to the next.
    // `last` keeps just the newest error, so when both system launchers fail the message is gio's.
    if (!out) {
      last = Error{l.program + " could not run (" + out.error().message + ")", out.error().kind, out.error().os_code};
      continue;
    }
    if (out->status.success()) return {};
    std::string why = l.program + " exited with status " + std::to_string(out->status.code());
    auto err = out->stderr_text;
    while (!err.empty() && (err.back() == '\n' || err.back() == '\r' || err.back() == ' ')) err.pop_back();
    // Trailing line ends and spaces are already gone, so an stderr of blank lines adds no dangling
    // colon. Longer text is cut to 300 bytes.
    if (!err.empty()) why += ": " + err.substr(0, 300);
    last = Error{std::move(why), IoKind::Other, 0};
  }
  return std::unexpected(std::move(last));
}

void open_external_quietly(std::string_view target) {
  if (auto opened = open_external(target); !opened) log::warn("drav::open", opened.error().message);
}

void open_url_with_toast(std::string target, std::string_view success_notice,
                         const std::function<void(std::string)>& toast) {
  // Either way the conditional gives a temporary function object, and binding it to a const
  // reference keeps it alive until the function returns.
  const auto& say = toast ? toast : std::function<void(std::string)>([](std::string t) { push_toast(std::move(t)); });
  // Checked here because open_external answers success when switched off, which would show the
  // success notice though nothing opened.
  if (external_open_switched_off()) {
    say("Not opening " + target + " — external opening is turned off (DRAV_DISABLE_EXTERNAL_OPEN)");
    return;
  }
  if (auto r = open_external(target); !r) say("Couldn't open " + target + " — " + r.error().message);
  else say(std::string(success_notice));
}

ui::Rect link_dialog_rect(float screen_width, float screen_height) {
  // At 1280 by 800 the width is 1240 held to 520, left is 380 and top 176. At 200 wide the width
  // is 220 and left would be -10, so it stops at 0.
  const float w = std::clamp(screen_width - 40, 220.0f, 520.0f);
  const float left = std::max(0.0f, (screen_width - w) / 2);
  const float top = std::max(24.0f, screen_height * 0.22f);
  return ui::Rect{{left, top}, {left + w, top}};
}

void apply_link_choice(LinkState& state, const LinkChoice& choice,
                       const std::function<void(const std::string&)>& open,
                       const std::function<void(const std::string&)>& copy) {
  // Nothing chosen, as on most frames: nothing to copy.
  if (!state.pending_link || !(choice.open || choice.copy || choice.dismissed)) return;
  // A copy, so the callbacks still have the address once the pending link is dropped.
  const std::string address = *state.pending_link;
  if (choice.open) {
    agent::dismiss_pending_link(state);
    if (open) open(address);
  } else if (choice.copy) {
    if (copy) copy(address);
    agent::note_link_result(state);
  } else if (choice.dismissed) {
    agent::blocked_file_link_notice(state);
  }
}

// Submit it before the dialog it lies behind. Begin's result guards just the contents, as End has
// to follow either way, and the pops match the two variables and one colour pushed.
bool modal_backdrop(const char* id, std::uint8_t alpha) {
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(vp->Pos);
  ImGui::SetNextWindowSize(vp->Size);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(0, 0, 0, alpha));
  bool clicked = false;
  constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                      ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing;
  if (ImGui::Begin(id, nullptr, kFlags)) {
    ImGui::InvisibleButton("##backdrop", vp->Size);
    clicked = ImGui::IsItemClicked(ImGuiMouseButton_Left);
  }
  ImGui::End();
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(2);
  return clicked;
}

namespace {

void wrapped_text(std::string_view text, ui::FontId font, ui::Rgba colour, float width) {
  ui::FontScope f(font);
  ImGui::PushStyleColor(ImGuiCol_Text, colour.packed());
  // The wrap position is a window-local x, not a width, so the cursor's x is added.
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
}

}  // namespace

void link_address_box(float width, std::string_view address) {
  const ui::FontId font = ui::proportional_font(12);
  // Text is inset 10 at each side and 8 above and below, hence the 20 here and the 16 further
  // down. It is measured first, at the wrap width it is drawn with, because the box has to be
  // painted beneath it.
  const float inner = std::max(1.0f, width - 20);
  float text_h = 0;
  {
    ui::FontScope f(font);
    text_h = ImGui::CalcTextSize(address.data(), address.data() + address.size(), false, inner).y;
  }
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImVec2 end(at.x + width, at.y + text_h + 16);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(at, end, ui::Rgba{0, 0, 0, 70}.packed(), 6.0f);
  dl->AddRect(at, end, ui::themed(ui::rgb(213, 214, 218), ui::rgb(42, 42, 42)).packed(), 6.0f, 0, 1.0f);
  ImGui::SetCursorScreenPos(ImVec2(at.x + 10, at.y + 8));
  // Never shortened: the whole address, on as many lines as it takes.
  wrapped_text(address, font, ui::themed(ui::rgb(11, 107, 203), ui::rgb(78, 161, 243)), inner);
  // Drawing the text moved the cursor. Going back and placing one Dummy makes the layout count the
  // whole box, padding included.
  ImGui::SetCursorScreenPos(at);
  ImGui::Dummy(ImVec2(width, end.y - at.y));
}

void link_confirmation_contents(float width, std::string_view address, LinkChoice& choice) {
  hold_contents_width(width);
  wrapped_text("Open this link?", ui::proportional_font(15), ui::strong_text_color(), width);
  ImGui::Dummy(ImVec2(0, 4));
  wrapped_text("This address came from the agent's reply. Drav is showing it in full because a link's text can say "
               "anything.",
               ui::proportional_font(11.5f), ui::muted_text_color(), width);
  ImGui::Dummy(ImVec2(0, 10));
  link_address_box(width, address);
  ImGui::Dummy(ImVec2(0, 12));
  const float row_left = ImGui::GetCursorPosX();
  if (dialog_button("Open in browser", ui::success_color(), true)) choice.open = true;
  ImGui::SameLine();
  if (dialog_button("Copy link", ui::strong_text_color(), false)) choice.copy = true;
  const float after_copy = ImGui::GetItemRectMax().x - ImGui::GetWindowPos().x + ImGui::GetStyle().ItemSpacing.x;
  float cancel_w = 0;
  {
    ui::FontScope f(ui::proportional_font(12.5f));
    cancel_w = ImGui::CalcTextSize("Cancel").x + ImGui::GetStyle().FramePadding.x * 2;
  }
  // Cancel sits at the right edge, unless that would overlap "Copy link" in a narrow dialog; then
  // it follows directly after.
  ImGui::SameLine(std::max(after_copy, row_left + width - cancel_w));
  choice.dismissed |= dialog_button("Cancel", ui::themed(ui::rgb(192, 39, 44), ui::rgb(224, 85, 85)), false);
}

std::optional<std::string> confirm_open_link(LinkState& state) {
  if (state.pending_link) {
    LinkChoice choice;
    // The backdrop call stays on the left of ||: swapped, an Escape press would skip drawing it
    // for that frame.
    choice.dismissed = modal_backdrop("##link_backdrop") || escape_pressed_this_frame();
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    const ui::Rect r = link_dialog_rect(vp->Size.x, vp->Size.y);
    const DialogArea area{"##open_link_dialog", DialogLayer::Foreground, {vp->Pos.x + r.min.x, vp->Pos.y + r.min.y}, {}};
    const DialogFrameStyle& style = dialog_frame_style(DialogKind::LinkConfirmation);
    const float inner = r.width() - style.margin_left - style.margin_right;
    show_styled_window(area, style, [&] { link_confirmation_contents(inner, *state.pending_link, choice); });
    apply_link_choice(
        state, choice,
        [&](const std::string& a) { state.notice = agent::link_feedback_text(a, open_external(a)); },
        [](const std::string& a) { ImGui::SetClipboardText(a.c_str()); });
  }
  return agent::take_link_notice(state);
}

std::size_t forget_connector_secrets(const std::vector<std::string>& registry_connector_ids, const SecretStore& store,
                                     const std::function<void()>& clear_caches) {
  constexpr std::string_view kPrefix = "connector:";
  std::vector<std::string> names;
  for (const auto& id : registry_connector_ids) names.push_back(std::string(kPrefix) + id);
  if (store.names)
    for (auto& n : store.names(kPrefix))
      if (n.starts_with(kPrefix)) names.push_back(std::move(n));
  std::sort(names.begin(), names.end());
  // unique drops equal neighbours only, hence the sort. Ids b and a with a stored connector:a give
  // three names, then two.
  names.erase(std::unique(names.begin(), names.end()), names.end());
  std::size_t removed = 0;
  for (const auto& n : names) {
    if (!store.remove) break;
    auto r = store.remove(n);
    if (r && *r) {
      ++removed;
      if (store.bump_generation) store.bump_generation();
    }
  }
  if (clear_caches) clear_caches();
  return removed;
}

}  // namespace drav::app
