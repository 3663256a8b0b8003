// The frame loop's side of the Billing page's requests: the purchase opens a payment page in
// the browser, the preferences save reports through the window notice.
#include <charconv>
#include <chrono>

#include "agent/relay_client/account/account_calls.h"
#include "agent/relay_client/account/team_calls.h"
#include "agent/relay_client/channel/relay_http.h"
#include "app/app.h"
#include "app/chrome/external_open.h"
#include "app/settings_view/billing.h"
#include "app/window/frame_steps.h"
#include "app/window/x11_wait.h"
#include "drav/core/channel.h"
#include "drav/core/json/value.h"
#include "drav/core/thread.h"
#include "drav/ui/repaint.h"

namespace drav::app {
namespace {

// Caps the whole preferences request, so a relay that stops answering ends as a failed save and
// not as a notice that never comes.
constexpr std::chrono::seconds kPreferencesTimeout{20};

// The one pending preferences save; the frame loop owns it on the GUI thread.
std::optional<core::Receiver<bool>>& preferences_receiver() {
  // One slot for the process. Storing a new receiver drops the previous one, so when two saves
  // overlap, only the later one gets its result shown.
  static std::optional<core::Receiver<bool>> r;
  return r;
}

// Accepts the text only when the number uses all of it: "12" gives 12, while "12x", an empty
// string and a value too large for 64 bits give nullopt. A minus sign passes, a plus sign does
// not.
std::optional<std::int64_t> number(std::string_view s) {
  std::int64_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

}  // namespace

void buy_credits_job(int kind, std::int64_t value) {
  // Kind 0 names a credit pack by its number; any other kind sends the value as an amount in
  // cents.
  const json::Value body = kind == 0 ? json::Value{{"pack", value}} : json::Value{{"amount_cents", value}};
  const auto url = relay::post_relay_json("/v1/billing/buy-credits", body);
  // Only a web page goes to the opener: a file path or another scheme would run on this machine.
  (void)open_external(url && relay::is_checkout_url(*url) ? std::string_view(*url) : kBillingFallbackUrl);
}

// Runs on the worker thread, since the probe and the request can block. A missing answer counts as
// not saved, and so does a status outside 200 to 299, such as 302.
bool save_billing_preferences_job(bool auto_reload, std::int64_t pack, std::int64_t cents) {
  if (!relay::probe_local_relay()) return false;
  core::HttpRequest request;
  request.method = "POST";
  request.url = relay::relay_base_url() + "/v1/billing/preferences";
  request.headers.emplace_back("content-type", "application/json");
  request.body = json::write_value_text(
      json::Value{{"auto_reload", auto_reload}, {"auto_reload_pack", pack}, {"spend_limit_cents", cents}});
  request.total_timeout = kPreferencesTimeout;
  auto answer = relay::send_relay_request(relay::add_relay_auth(std::move(request)));
  return answer && answer->status >= 200 && answer->status <= 299;
}

// The result says whether the request kind belongs to billing, not whether it worked: a malformed
// value is swallowed with true, and false lets the caller try other handlers.
bool apply_billing_request(App& app, std::string_view kind, std::string_view value) {
  if (kind == kBuyCreditsRequest) {
    const bool pack = value.starts_with("pack:");
    // For "pack:3" this reads 3. Without a colon, find gives npos and adding 1 wraps to 0, so the
    // whole text is parsed; the prefix check below then turns it away.
    const auto amount = number(value.substr(value.find(':') + 1));
    if (!amount || !(pack || value.starts_with("amount:"))) return true;
    app.window_notice.set("Opening Stripe checkout\u2026");
    core::spawn_named_or_log("buy-credits", [kind = pack ? 0 : 1, v = *amount] { buy_credits_job(kind, v); });
    return true;
  }
  if (kind != kSaveBillingPreferencesRequest) return false;
  // "auto_reload pack cents", as the page wrote it.
  const auto first = value.find(' '), second = value.rfind(' ');
  // Equal positions mean a single space, so one of the three fields is missing. With "1 3 5000"
  // the spaces are at 1 and 3. A fourth field would end up inside the middle one and fail to
  // parse.
  if (first == std::string_view::npos || first == second) return true;
  const auto flag = number(value.substr(0, first));
  const auto pack = number(value.substr(first + 1, second - first - 1));
  const auto cents = number(value.substr(second + 1));
  if (!flag || !pack || !cents) return true;
  auto [tx, rx] = core::unbounded_channel<bool>();
  // The receiver is in place before the worker starts, so the frame that the worker wakes finds it
  // there.
  preferences_receiver() = std::move(rx);
  core::spawn_named_or_log("billing-preferences", [tx = std::move(tx), on = *flag != 0, p = *pack, c = *cents]() mutable {
    (void)tx.send(save_billing_preferences_job(on, p, c));
    wake_window();
  });
  if (app.settings_view) {
    app.settings_view->account_loaded = false;
    app.settings_view->account_error.reset();
  }
  return true;
}

void billing_preferences_step(App& app, FrameEnv&) {
  auto& rx = preferences_receiver();
  if (!rx) return;
  auto got = rx->try_recv();
  // Empty means the worker is still busy: look again in 150 ms. Other errors mean the sender is
  // gone without an answer, and they fall through to be reported as a failed save.
  if (!got && got.error() == core::TryRecvError::Empty) {
    ui::request_repaint_after(std::chrono::milliseconds(150));
    return;
  }
  const bool saved = got && *got;
  // Emptying the slot makes the notice appear once and stops the polling.
  rx.reset();
  app.window_notice.set(saved ? "Billing preferences saved"
                              : "Couldn't save billing preferences \u2014 check your connection");
}

}  // namespace drav::app
