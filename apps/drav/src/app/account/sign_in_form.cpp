#include "app/account/sign_in_form.h"

#include <imgui.h>

#include "agent/relay_client/channel/relay_http.h"
#include "drav/core/json/value.h"
#include "drav/core/thread.h"
#include "drav/core/unicode.h"
#include "drav/ui/color.h"
#include "drav/ui/repaint.h"
#include "drav/ui/widgets.h"
#include "settings/session.h"

namespace drav::app {
namespace {

constexpr std::string_view kUnreachable = "Couldn't reach the Drav relay. Check your connection and try again.";

json::Value parse_object(std::string_view body) {
  auto v = json::parse_value(body);
  if (!v || !v->is_object()) return json::Value::object();
  return std::move(*v);
}

std::optional<std::string> string_field(const json::Value& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::string saved_session_failure(std::string_view error) {
  return "Signed in, but Drav couldn't save your session (" + std::string(error) +
         "). Check that Drav can write to its data folder, then try again.";
}

}  // namespace

PasswordAuthResult password_auth_request(std::string_view path, std::string_view email, std::string_view password,
                                         bool marketing_opt_in) {
  if (!relay::probe_local_relay()) return {PasswordAuthKind::Failed, std::string(kUnreachable)};
  json::Value body = json::Value::object();
  body["email"] = std::string(email);
  body["marketing_opt_in"] = marketing_opt_in;
  body["password"] = std::string(password);
  core::HttpRequest request;
  request.method = "POST";
  request.url = relay::relay_base_url() + std::string(path);
  request.headers.emplace_back("content-type", "application/json");
  request.body = json::write_value_text(body);
  request.total_timeout = std::chrono::seconds(30);
  request = relay::add_relay_auth(std::move(request));
  auto answer = relay::send_relay_request(request);
  if (!answer) return {PasswordAuthKind::Failed, "Couldn't reach the Drav relay: " + answer.error().message};
  const json::Value fields = parse_object(answer->body);
  const long status = answer->status;
  if (status == 400 && string_field(fields, "error") == "captcha_required")
    return {PasswordAuthKind::ContinueInBrowser,
            string_field(fields, "message").value_or("Create your account in your browser, then sign in here.")};
  if (status < 200 || status > 299)
    return {PasswordAuthKind::Failed,
            string_field(fields, "message").value_or("Sign-in failed (" + relay::http_status_text(status) + ").")};
  const auto token = string_field(fields, "token");
  if (!token || token->empty()) return {PasswordAuthKind::Failed, "Unexpected response from the relay."};
  if (auto saved = settings::save_session(*token, email); !saved)
    return {PasswordAuthKind::Failed, saved_session_failure(saved.error().message)};
  return {PasswordAuthKind::SignedIn, {}};
}

void password_auth_job(core::Sender<PasswordAuthResult> tx, std::string email, std::string password, bool create_mode,
                       bool marketing_opt_in) {
  auto result = create_mode ? password_auth_request("/v1/auth/signup", email, password, marketing_opt_in)
                            : password_auth_request("/v1/auth/signin", email, password, false);
  (void)tx.try_send(std::move(result));  // a form closed meanwhile has dropped its end
  ui::request_repaint_after(std::chrono::milliseconds(0));
}

void take_sign_in_result(AuthForm&) {}

std::optional<SignInOutcome> poll_sign_in_form(AuthForm& form) {
  if (!form.password_job) return std::nullopt;
  auto got = form.password_job->try_recv();
  if (!got && got.error() == core::TryRecvError::Empty) return std::nullopt;
  PasswordAuthResult r = got ? std::move(*got) : PasswordAuthResult{PasswordAuthKind::Failed, "Sign-in failed. Please try again."};
  form.busy = false;
  form.password_job.reset();
  switch (r.kind) {
    case PasswordAuthKind::SignedIn:
      form.error.reset();
      form.password.clear();
      return SignInOutcome{SignInOutcomeKind::SignedIn, std::string(core::trim(form.email))};
    case PasswordAuthKind::ContinueInBrowser:
      // Account creation with a human check happens on the web site.
      form.create_mode = false;
      form.error.reset();
      form.notice = r.message;
      return std::nullopt;
    case PasswordAuthKind::Failed:
      form.error = r.message;
      return std::nullopt;
  }
  return std::nullopt;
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
  auto started = core::spawn_named("sign-in", [tx = std::move(tx), email, password = form.password,
                                               create = form.create_mode, opt_in = form.marketing_opt_in]() mutable {
    password_auth_job(std::move(tx), std::move(email), std::move(password), create, opt_in);
  });
  if (!started) {
    form.busy = false;
    form.password_job.reset();
    form.error = "Sign-in failed. Please try again.";
  }
}

namespace {

void colored_text(std::string_view text, ui::FontId font, ui::Rgba colour, float wrap_width = 0) {
  ui::FontScope f(font);
  ImGui::PushStyleColor(ImGuiCol_Text, colour.packed());
  if (wrap_width > 0) ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + wrap_width);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  if (wrap_width > 0) ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
}

void space(float h) { ImGui::Dummy(ImVec2(0, h)); }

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

}  // namespace

SignInOutcome sign_in_dialog(AuthForm& form, bool dismissable) {
  if (auto done = poll_sign_in_form(form)) return *done;
  using ui::rgb;
  using ui::themed;
  const ui::Rgba primary = ui::strong_text_color();
  const ui::Rgba muted = ui::muted_text_color();
  const float width = ImGui::GetContentRegionAvail().x;
  colored_text(form.create_mode ? "Create your account" : "Welcome to Drav", ui::bold_font(19), primary);
  space(5);
  colored_text(form.create_mode ? "Free forever, with your own provider key. One account for the app and the web."
                                : "The new way to ship software.",
               ui::proportional_font(12.5f), muted, width);
  space(14);
  bool submit = false;
  bool dismissed = false;
  const int read_only = form.busy ? ImGuiInputTextFlags_ReadOnly : 0;
  colored_text("Email", ui::proportional_font(11), muted);
  space(3);
  if (form.focus_email && !form.busy) {
    ImGui::SetKeyboardFocusHere();
    form.focus_email = false;
  }
  {
    ui::FontScope f(ui::proportional_font(13));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(8, (32 - 13) * 0.5f));
    submit |= ui::text_field("auth_email", form.email, "you@example.com", false, width, 0, read_only).submitted;
    ImGui::PopStyleVar();
  }
  space(10);
  colored_text("Password", ui::proportional_font(11), muted);
  space(3);
  {
    ui::FontScope f(ui::proportional_font(13));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(8, (32 - 13) * 0.5f));
    submit |= ui::text_field("auth_password", form.password, "\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022", false,
                             width, 0, ImGuiInputTextFlags_Password | read_only)
                  .submitted;
    ImGui::PopStyleVar();
  }
  if (form.create_mode) {
    space(10);
    ui::FontScope f(ui::proportional_font(11.5f));
    ImGui::Checkbox("Send me product updates and offers", &form.marketing_opt_in);
  }
  const ui::Rgba error_colour = themed(rgb(192, 39, 44), rgb(224, 85, 85));
  if (form.error) {
    space(10);
    colored_text("\u2717 " + *form.error, ui::proportional_font(11.5f), error_colour, width);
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
    if (dismissable) {
      ImGui::SameLine(0, 8);
      ImGui::PushStyleColor(ImGuiCol_Text, muted.packed());
      ui::FontScope f(ui::proportional_font(13));
      dismissed |= ImGui::Button("Cancel", ImVec2(90, 32));
      ImGui::PopStyleColor();
    }
  }
  space(12);
  {
    ui::FontScope f(ui::proportional_font(12));
    ImGui::PushStyleColor(ImGuiCol_Text, ui::accent_color().packed());
    const char* link = form.create_mode ? "Already have an account? Sign in" : "New to Drav? Create an account";
    ImGui::TextUnformatted(link);
    ImGui::PopStyleColor();
    if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) {
      form.create_mode = !form.create_mode;
      form.error.reset();
    }
  }
  space(6);
  colored_text(dismissable ? "Tab to switch fields \u00B7 Enter to submit \u00B7 Esc to dismiss"
                           : "Tab to switch fields \u00B7 Enter to submit",
               ui::proportional_font(10.5f), themed(ui::Rgba{67, 68, 72, 179}, ui::Rgba{109, 109, 109, 179}));
  if (submit && !form.busy) {
    submit_sign_in_form(form);
    ui::request_repaint_after(std::chrono::milliseconds(0));
  }
  if (form.busy) ui::request_repaint_after(std::chrono::milliseconds(250));
  return dismissed ? SignInOutcome{SignInOutcomeKind::Dismissed, {}} : SignInOutcome{};
}

}  // namespace drav::app
