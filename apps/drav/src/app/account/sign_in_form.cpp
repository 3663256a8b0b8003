#include "app/account/sign_in_form.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>

#include "agent/ui/helpers/transcript_widgets.h"
#include "agent/ui/sign_in_code.h"
#include "app/chrome/external_open.h"
#include "drav/core/thread.h"
#include "drav/core/unicode.h"
#include "drav/ui/focus_handover.h"
#include "drav/ui/color.h"
#include "drav/ui/repaint.h"
#include "drav/ui/widgets.h"


namespace drav::app {
namespace {

SignInDialogButtons g_buttons;

constexpr std::string_view kJobVanished = "Sign-in failed. Please try again.";

ui::Rect item_rect() { return ui::last_item_rect(); }

void colored_text(std::string_view text, ui::FontId font, ui::Rgba colour, float wrap_width = 0) {
  ui::font_text(text, font, colour, wrap_width);
}

void space(float h) { ImGui::Dummy(ImVec2(0, h)); }

// A label that acts on a click, with the pointing hand over it while it is live.
bool text_link(std::string_view text, ui::FontId font, ui::Rgba colour, bool live) {
  colored_text(text, font, colour);
  if (!live) return false;
  if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  return ImGui::IsItemClicked(ImGuiMouseButton_Left);
}

bool filled_button(const char* label, ImVec2 size, ui::Rgba fill, ui::Rgba text) {
  ui::FontScope f(ui::proportional_font(13));
  ImGui::PushStyleColor(ImGuiCol_Button, fill.packed());
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, fill.packed());
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, fill.packed());
  ImGui::PushStyleColor(ImGuiCol_Text, text.packed());
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 6.0f);
  const bool clicked = ImGui::Button(label, size);
  ImGui::PopStyleVar();
  ImGui::PopStyleColor(4);
  return clicked;
}

bool plain_button(const char* label, ImVec2 size, ui::FontId font, ui::Rgba text) {
  ui::FontScope f(font);
  ImGui::PushStyleColor(ImGuiCol_Text, text.packed());
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 6.0f);
  const bool clicked = ImGui::Button(label, size);
  ImGui::PopStyleVar();
  ImGui::PopStyleColor();
  return clicked;
}

void spinner_row(std::string_view text) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(13, 13));
  ui::DrawListPainter p = ui::window_painter();
  agent::paint_dot_spinner(p, ui::muted_text_color(), {at.x + 6.5f, at.y + 6.5f}, 5.0f, ImGui::GetTime());
  ImGui::SameLine(0, 8);
  colored_text(text, ui::proportional_font(11.5f), ui::muted_text_color());
}

void opened_page_notice(AuthForm& form, std::string_view path, std::string_view what) {
  const std::string url = std::string(website_url()) + std::string(path);
  form.error.reset();
  if (auto opened = open_external(url); opened) {
    form.notice = "Opened " + website_host() + std::string(path) + " in your browser \u2014 " + std::string(what);
  } else {
    form.notice.reset();
    form.error = "Couldn't open your browser (" + opened.error().message + ") \u2014 go to " + url;
  }
}

void start_providers_fetch(AuthForm& form) {
  if (form.providers_requested) return;
  form.providers_requested = true;
  auto [tx, rx] = core::make_channel<std::vector<std::string>>(std::nullopt);
  form.providers_rx.emplace(std::move(rx));
  core::spawn_named_or_log("sign-in-providers", [tx = std::move(tx)]() mutable { fetch_auth_providers_job(std::move(tx)); });
}

void take_providers(AuthForm& form) {
  if (!form.providers_rx) return;
  auto got = form.providers_rx->try_recv();
  if (got) {
    form.providers = std::move(*got);
    form.providers_rx.reset();
  } else if (got.error() == core::TryRecvError::Disconnected) {
    form.providers_rx.reset();
  }
}

// The browser job's events of this frame; SignedIn ends the dialog before anything is drawn.
std::optional<SignInOutcome> take_browser_events(AuthForm& form) {
  if (!form.browser_job) return std::nullopt;
  std::vector<BrowserSignInEvent> events;
  for (;;) {
    auto got = form.browser_job->events.try_recv();
    if (!got) break;
    events.push_back(std::move(*got));
  }
  ui::request_repaint_after(std::chrono::milliseconds(250));
  for (BrowserSignInEvent& e : events) {
    switch (e.kind) {
      case BrowserSignInKind::SignedIn:
        take_sign_in_result(form);
        form.error.reset();
        platform::wipe_secret(form.password.str());
        return SignInOutcome{SignInOutcomeKind::SignedIn, std::move(e.text)};
      case BrowserSignInKind::Failed:
        take_sign_in_result(form);
        form.error = std::move(e.text);
        return std::nullopt;
      case BrowserSignInKind::CodeIssued:
        if (form.browser_job) {
          form.browser_job->deadline =
              std::chrono::steady_clock::now() + std::chrono::seconds(clamp_code_expiry(e.code.expires_in));
          form.browser_job->shown_code = shown_sign_in_code(e.code.user_code);
          form.browser_job->code = std::move(e.code);
        }
        break;
    }
  }
  return std::nullopt;
}

std::uint64_t seconds_left(const BrowserSignInJob& job) {
  const auto left = job.deadline - std::chrono::steady_clock::now();
  if (left <= std::chrono::steady_clock::duration::zero()) return 0;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(left).count());
}

SignInOutcome browser_view(AuthForm& form, bool dismissable, ui::Painter* code_painter) {
  const ui::Rgba muted = ui::muted_text_color();
  const float width = ImGui::GetContentRegionAvail().x;
  colored_text("\U0001F310  Sign in with your browser", ui::bold_font(16), ui::strong_text_color());
  space(6);
  static const std::string opened = "We opened " + website_host() + " in your browser \u2014 confirm this code there.";
  colored_text(opened, ui::proportional_font(12), muted, width);
  space(16);
  BrowserSignInJob& job = *form.browser_job;
  if (!job.code) {
    spinner_row("Requesting a sign-in code\u2026");
  } else {
    const float w = ui::text_width(job.shown_code, ui::proportional_font(relay::kSignInCodeSize));
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (width - w) * 0.5f));
    relay::draw_sign_in_code(job.shown_code, code_painter);
    space(10);
    const std::uint64_t left = seconds_left(job);
    char waiting[96];
    std::snprintf(waiting, sizeof waiting, "Waiting for approval\u2026 expires in %llu:%02llu",
                  static_cast<unsigned long long>(left / 60), static_cast<unsigned long long>(left % 60));
    spinner_row(waiting);
    space(6);
    // Only an address the system opener may be given is offered again.
    if (activate_url_may_open(job.code->activate_url)) {
      if (text_link("Browser didn't open? Click to re-open", ui::proportional_font(11.5f), ui::accent_color(), true))
        (void)open_external(job.code->activate_url);
      g_buttons.reopen = item_rect();
    }
  }
  space(14);
  const bool back = plain_button("Use password instead", ImVec2(130, 30), ui::proportional_font(12), muted);
  g_buttons.use_password = item_rect();
  if (back) {
    take_sign_in_result(form);
    return {};
  }
  if (dismissable && ImGui::IsKeyPressed(ImGuiKey_Escape, false)) {
    take_sign_in_result(form);
    return {SignInOutcomeKind::Dismissed, {}};
  }
  return {};
}

SignInOutcome form_view(AuthForm& form, bool dismissable) {
  using ui::rgb;
  using ui::themed;
  start_providers_fetch(form);
  take_providers(form);
  const ui::Rgba primary = ui::strong_text_color();
  const ui::Rgba muted = ui::muted_text_color();
  const float width = ImGui::GetContentRegionAvail().x;
  colored_text(form.create_mode ? "Create your account" : "Welcome to Drav", ui::bold_font(19), primary);
  space(5);
  colored_text(form.create_mode ? "Free forever, with your own provider key. One account for the app and the web."
                                : "The new way to ship software.",
               ui::proportional_font(12.5f), muted, width);
  space(14);
  if (!form.busy && !form.providers.empty()) {
    for (std::size_t i = 0; i < form.providers.size(); ++i) {
      char label[160];
      std::snprintf(label, sizeof label, "Continue with %s##provider%zu", provider_label(form.providers[i]).c_str(), i);
      const bool clicked = plain_button(label, ImVec2(width, 32), ui::proportional_font(13), primary);
      if (i == 0) g_buttons.first_provider = item_rect();
      if (ImGui::IsItemHovered()) ImGui::SetTooltip("Continues in your browser");
      if (clicked) {
        spawn_sign_in_job(form);
        return {};
      }
      space(6);
    }
    space(4);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float half = (width - 40) * 0.5f;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImU32 line = themed(ui::Rgba{33, 34, 36, 89}, ui::Rgba{54, 54, 54, 89}).packed();
    dl->AddLine(ImVec2(at.x, at.y + 8), ImVec2(at.x + half, at.y + 8), line, 1.0f);
    dl->AddLine(ImVec2(at.x + half + 40, at.y + 8), ImVec2(at.x + width, at.y + 8), line, 1.0f);
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + half + 8);
    colored_text("OR", ui::proportional_font(10), muted);
    space(10);
  }
  bool submit = false;
  bool dismissed = false;
  const int read_only = form.busy ? ImGuiInputTextFlags_ReadOnly : 0;
  colored_text("Email", ui::proportional_font(11), muted);
  space(3);
  if (form.focus_email && !form.busy) {
    ui::focus_next_text_field();
    form.focus_email = false;
  }
  auto field = [&](const char* id, std::string& text, std::string_view hint, int flags) {
    ui::FontScope f(ui::proportional_font(13));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(8, (32 - 13) * 0.5f));
    const bool entered = ui::text_field(id, text, hint, false, width, 0, flags | read_only).submitted;
    ImGui::PopStyleVar();
    // Enter takes the caret out of the box: that is a submit.
    if (!form.busy && (entered || (ImGui::IsItemDeactivated() && ImGui::IsKeyPressed(ImGuiKey_Enter, false))))
      submit = true;
  };
  field("auth_email", form.email, "you@example.com", 0);
  g_buttons.email = item_rect();
  space(10);
  colored_text("Password", ui::proportional_font(11), muted);
  space(3);
  field("auth_password", form.password.str(), "\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022",
        ImGuiInputTextFlags_Password);
  if (!form.create_mode) {
    space(6);
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, width - 96));
    const bool forgot = text_link("Forgot password?", ui::proportional_font(11), form.busy ? muted : ui::accent_color(),
                                  !form.busy);
    g_buttons.forgot = item_rect();
    if (forgot) opened_page_notice(form, "/forgot", "enter your email there.");
  } else {
    space(10);
    ui::FontScope f(ui::proportional_font(11.5f));
    ImGui::Checkbox("Send me product updates and offers", &form.marketing_opt_in);
  }
  if (form.error) {
    space(10);
    colored_text("\u2717 " + *form.error, ui::proportional_font(11.5f), themed(rgb(192, 39, 44), rgb(224, 85, 85)),
                 width);
  }
  if (form.notice) {
    space(10);
    colored_text("\u2713 " + *form.notice, ui::proportional_font(11.5f), muted, width);
  }
  space(14);
  {
    const char* label = form.create_mode ? (form.busy ? "Creating\u2026" : "Create account")
                                         : (form.busy ? "Signing in\u2026" : "Continue with email");
    const ui::Rgba fill = form.busy ? ui::control_fill_color() : ui::success_color();
    const ui::Rgba text = form.busy ? muted : themed(rgb(255, 255, 255), rgb(5, 5, 5));
    const float w = std::max(150.0f, ui::text_width(label, ui::proportional_font(13)) + 28);
    ImGui::BeginDisabled(form.busy);
    submit |= filled_button(label, ImVec2(w, 32), fill, text);
    ImGui::EndDisabled();
    g_buttons.primary = item_rect();
    if (dismissable) {
      ImGui::SameLine(0, 8);
      dismissed |= plain_button("Cancel", ImVec2(90, 32), ui::proportional_font(13), muted);
      g_buttons.cancel = item_rect();
    }
  }
  space(10);
  {
    ImGui::BeginDisabled(form.busy);
    const bool browser = plain_button("\U0001F310  Sign in with browser", ImVec2(std::min(width, 244.0f), 30),
                                      ui::proportional_font(13), primary);
    ImGui::EndDisabled();
    g_buttons.browser = item_rect();
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled) && !form.busy)
      ImGui::SetTooltip("Opens %s \u2014 confirm a short code there; no password typed in the app", website_host().c_str());
    if (browser && !form.busy) {
      spawn_sign_in_job(form);
      return {};
    }
  }
  space(12);
  if (text_link(form.create_mode ? "Already have an account? Sign in" : "New to Drav? Create an account",
                ui::proportional_font(12), ui::accent_color(), true)) {
    form.create_mode = !form.create_mode;
    form.error.reset();
  }
  g_buttons.mode_link = item_rect();
  space(6);
  colored_text(dismissable ? "Tab to switch fields \u00B7 Enter to submit \u00B7 Esc to dismiss"
                           : "Tab to switch fields \u00B7 Enter to submit",
               ui::proportional_font(10.5f), themed(ui::Rgba{67, 68, 72, 179}, ui::Rgba{109, 109, 109, 179}));
  if (dismissable && !form.busy && ImGui::IsKeyPressed(ImGuiKey_Escape, false)) dismissed = true;
  if (submit && !form.busy) {
    submit_sign_in_form(form);
    ui::request_repaint_after(std::chrono::milliseconds(0));
  }
  return dismissed ? SignInOutcome{SignInOutcomeKind::Dismissed, {}} : SignInOutcome{};
}

}  // namespace

std::string website_host() { return relay::relay_host_of(website_url()); }

std::string shown_sign_in_code(std::string_view code) {
  if (code.size() != 8 || (static_cast<unsigned char>(code[4]) & 0xC0) == 0x80) return std::string(code);
  return std::string(code.substr(0, 4)) + "-" + std::string(code.substr(4));
}

std::string countdown_text(std::uint64_t seconds) {
  const std::string s = std::to_string(seconds % 60);
  return std::to_string(seconds / 60) + ":" + (s.size() < 2 ? "0" + s : s);
}

std::string provider_label(std::string_view id) {
  if (id == "apple") return "Apple";
  if (id == "github") return "GitHub";
  if (id == "google") return "Google";
  return std::string(id);
}

void take_sign_in_result(AuthForm& form) {
  if (!form.browser_job) return;
  if (form.browser_job->cancel) form.browser_job->cancel->store(true);
  form.browser_job.reset();
}

void spawn_sign_in_job(AuthForm& form) {
  take_sign_in_result(form);
  form.error.reset();
  auto [tx, rx] = core::make_channel<BrowserSignInEvent>(std::nullopt);
  SignInCancel cancel = std::make_shared<std::atomic<bool>>(false);
  form.browser_job.emplace(
      BrowserSignInJob{std::move(rx), std::nullopt, std::chrono::steady_clock::now() + std::chrono::seconds(600), cancel, {}});
  // A thread that cannot start drops its sender, which the dialog reads as a failed job.
  core::spawn_named_or_log("sign-in-browser", [tx = std::move(tx), cancel]() mutable {
    device_sign_in_job(std::move(tx), std::move(cancel));
  });
}

void reset_sign_in_form(AuthForm& form) {
  form.busy = false;
  form.error.reset();
  form.notice.reset();
  form.password_job.reset();
  platform::wipe_secret(form.password.str());
  form.focus_email = true;
  take_sign_in_result(form);
}

void clear_sign_in_form(AuthForm& form) {
  take_sign_in_result(form);
  form.password_job.reset();
  form.busy = false;
  form.error.reset();
  form.notice.reset();
  form.create_mode = false;
  form.marketing_opt_in = false;
  platform::wipe_secret(form.password.str());
  form.email.clear();
}

void submit_sign_in_form(AuthForm& form) {
  if (form.busy) return;
  form.notice.reset();
  std::string email(core::trim(form.email));
  if (email.empty() || form.password.empty()) {
    form.error = "Enter your email and password.";
    return;
  }
  form.error.reset();
  form.busy = true;
  auto [tx, rx] = core::make_channel<PasswordAuthResult>(std::nullopt);
  form.password_job.emplace(std::move(rx));
  // A thread that cannot start drops its sender: the next frame reports the failure.
  core::spawn_named_or_log("sign-in", [tx = std::move(tx), email, password = form.password,
                                       create = form.create_mode, opt_in = form.marketing_opt_in]() mutable {
    password_auth_job(std::move(tx), std::move(email), std::move(password), create, opt_in);
  });
}

std::optional<SignInOutcome> poll_sign_in_form(AuthForm& form) {
  if (form.password_job) {
    auto got = form.password_job->try_recv();
    if (got || got.error() == core::TryRecvError::Disconnected) {
      PasswordAuthResult r = got ? std::move(*got) : PasswordAuthResult{PasswordAuthKind::Failed, std::string(kJobVanished)};
      form.busy = false;
      form.password_job.reset();
      switch (r.kind) {
        case PasswordAuthKind::SignedIn:
          form.error.reset();
          platform::wipe_secret(form.password.str());
          return SignInOutcome{SignInOutcomeKind::SignedIn, std::string(core::trim(form.email))};
        case PasswordAuthKind::ContinueInBrowser: {
          // Account creation with a human check happens on the web site.
          form.create_mode = false;
          const std::string url = std::string(website_url()) + "/signup";
          if (auto opened = open_external(url); opened) {
            form.error.reset();
            form.notice = "Opened " + website_host() +
                          "/signup in your browser \u2014 create your account there (it includes a quick check "
                          "that you're human), then sign in here with the same email and password.";
          } else {
            form.error = r.message + " (Couldn't open your browser: " + opened.error().message + " \u2014 go to " + url +
                         ".)";
          }
          break;
        }
        case PasswordAuthKind::Failed: form.error = r.message; break;
      }
    }
  }
  return take_browser_events(form);
}

SignInOutcome sign_in_dialog(AuthForm& form, bool dismissable, ui::Painter* code_painter) {
  g_buttons = {};
  if (auto done = poll_sign_in_form(form)) return *done;
  return form.browser_job ? browser_view(form, dismissable, code_painter) : form_view(form, dismissable);
}

const SignInDialogButtons& sign_in_dialog_buttons() { return g_buttons; }

}  // namespace drav::app
